// Taking startup entries into Velmora's keeping and giving them back, and the rules the main
// window applies around that, as plain functions over the lists (no window needed).
//
// An entry is never lost: on manage the new command reaches the list's Persist hook before the
// Run value is deleted or the file leaves its Startup folder; on unmanage the value or file is
// back in its place before the command leaves the list and Persist runs. A failure raises an
// error that says why (ERegistryException, EFileError) and leaves that entry as it was.
#pragma once

#include <string>
#include <vector>

#include "core/commands.h"
#include "core/entries.h"

// Cuts Run data into program path and parameters, asking the file system whether a prefix names
// an existing file (environment references expanded for that test).
void SplitCommandLine(const std::string& Data, std::string& FileName, std::string& Params);

// The two halves of TakeOver, with the command list's Persist between them in the manage
// operations. ReadEntry fills the command from its entry (a registry command's FileName and
// Params from the Run value, read again; a start-menu command's Caption) and changes nothing;
// RemoveEntry deletes the Run value or moves the file into its storage folder.
void ReadEntry(TCommand& Command);
void RemoveEntry(TCommand& Command);
void TakeOver(TCommand& Command);

// Manage one scanned entry: appends a new enabled command of Normal priority for it, calls the
// list's Persist, and only then deletes the Run value or moves the file into its storage folder,
// so that the entry is never only in memory. A failure takes the command out again.
void ManageRegItem(TCommandList& Commands, TRegStartItem& Item);
void ManageStartMenuItem(TCommandList& Commands, TStartMenuItem& Item);

// Puts a command's entry back: writes its Run value (REG_EXPAND_SZ when the data holds a %NAME%
// reference) or moves its file back into its Startup folder. Internal commands: nothing.
void Restore(TCommand& Command);

// The main window's Manage and Unmanage, over 0-based rows of its views (any order; each row
// once). Rows are taken in ascending order; every entry taken out shifts the later ones, so the
// row r is at position r - removed + 1. An error stops the pass: the entries handled before it
// keep their new state, the failing one stays as it was, and the caller rebuilds its views.
//
// Manage on "Registry Items": Velmora's own value is passed over and stays listed.
void ManageRegItems(TCommandList& Commands, TRegList& RegList, const std::vector<int>& Rows);
// Manage on "Start Menu Items".
void ManageStartMenuItems(TCommandList& Commands, TStartMenuList& StartMenuList, const std::vector<int>& Rows);
// Unmanage: restore each command, list its entry again (a start-menu file by FileName and Origin,
// a Run value by Caption, the data written back and Origin; a Delay nowhere), then delete it.
void UnmanageCommands(TCommandList& Commands,
                      TRegList& RegList,
                      TStartMenuList& StartMenuList,
                      const std::vector<int>& Rows);
