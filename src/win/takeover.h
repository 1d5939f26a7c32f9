// Taking startup entries into Velmora's keeping and giving them back, and the rules the main
// window applies around that, as plain functions over the lists (no window needed).
//
// An entry is never lost: on manage the new command reaches the list's Persist hook before the
// Run value is deleted or the file leaves its Startup folder; on unmanage the value or file is
// back in its place before the command leaves the list and Persist runs. Before either step the
// list's journal names it, and it is cleared when the step is done, so that a crash in between is
// settled at the next start (win/settle.h). A failure raises an error that says why
// (ERegistryException, EFileError) and leaves that entry as it was.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/commands.h"
#include "core/listplaces.h"
#include "core/scannedentries.h"

class TRegistry;

// Cuts Run data into program path and parameters, asking the file system whether a prefix names
// an existing file (environment references expanded for that test).
void SplitCommandLine(const std::string& Data, std::string& FileName, std::string& Params);

// Manage one scanned entry, in two halves with the list's Persist between them: the new command
// is filled from its entry (a Run value is read again through Registry: it may have changed since
// the scan) and appended enabled with Normal priority, Persist runs, and only then is the Run
// value deleted or the file moved into its storage folder, so that the entry is never only in
// memory. A failure takes the command out again; a Run value whose data the ANSI code page can no
// longer hold raises and makes no command. A registry command keeps the value's type and data as
// taken (TCommand::Taken), which the list's Persist saves beside the command file with it.
void ManageRegItem(TCommandList& Commands, TRegStartItem& Item, TRegistry& Registry);
void ManageStartMenuItem(TCommandList& Commands, TStartMenuItem& Item, const TListPlaces& Places);

// Puts a command's entry back: writes its Run value through Registry (what RunValueToRestore gives:
// the type and data it was taken from while the command still starts what they start, else the
// plain join of its program and parameters) or moves its file from the storage folder of Places
// back into its Startup folder. Internal commands: nothing.
void Restore(TCommand& Command, TRegistry& Registry, const TListPlaces& Places);

// Unmanages Command, one of Commands: the journal names it, Restore puts its entry back,
// Restored (when given) sees the command, the command leaves the list, Persist runs, and the
// journal goes. A failing Restore leaves the command in the list and raises.
void UnmanageCommand(TCommandList& Commands,
                     TCommand& Command,
                     TRegistry& Registry,
                     const TListPlaces& Places,
                     const std::function<void(const TCommand&)>& Restored = {});

// The main window's Manage and Unmanage, over the items its rows carry (any order; an item that
// is not in the list is passed over). The items are taken in the order of their list, so that
// the new commands follow the entries' order. An error stops the pass: the entries handled before
// it keep their new state, the failing one stays as it was, and the caller rebuilds its views.
//
// An entry that came back into Windows' place after it was managed (the same Run value name in the
// same root and view, the same file name in the same Startup folder) is taken into the command it
// was managed as instead of making a second one: the command gets the entry's program and
// parameters and keeps its place, priority, Enabled state and caption; the command is persisted
// before the entry leaves Windows' place. A new command of an entry Task Manager keeps disabled
// is disabled.
//
// An entry marked emNotAnsi is passed over and stays listed: its name or data cannot be kept in
// the command list, nor named to the ...A calls that would move it. Its true text (a Run value as
// "name (data)") is added to Refused, when given, before anything moves.
//
// Manage on "Registry Items": Velmora's own value is passed over and stays listed.
void ManageRegItems(TCommandList& Commands,
                    TRegList& RegList,
                    TRegistry& Registry,
                    const std::vector<TRegStartItem*>& Items,
                    std::vector<std::wstring>* Refused = nullptr);
// Manage on "Start Menu Items".
void ManageStartMenuItems(TCommandList& Commands,
                          TStartMenuList& StartMenuList,
                          const TListPlaces& Places,
                          const std::vector<TStartMenuItem*>& Items,
                          std::vector<std::wstring>* Refused = nullptr);
// Unmanage: restore each command, list its entry again (a start-menu file by FileName and Origin,
// a Run value by Caption, the data written back and Origin; a Delay nowhere), then delete it.
// Given DropInstead, a command whose entry is back in Windows' place is not restored over it:
// DropInstead is asked, and the command is deleted when it answers true, else left as it is.
// Without it such a command goes to Restore, which refuses what it must not overwrite.
void UnmanageCommands(TCommandList& Commands,
                      TRegList& RegList,
                      TStartMenuList& StartMenuList,
                      TRegistry& Registry,
                      const TListPlaces& Places,
                      const std::vector<TCommand*>& Selected,
                      const std::function<bool(const TCommand&)>& DropInstead = {});

// Whether a command's entry is in Windows' place again: its Run value exists (any data), or its
// file is in its Startup folder.
bool EntryIsBack(const TCommand& Command, TRegistry& Registry, const TListPlaces& Places);

// Whether the logon run leaves an enabled registry command to Windows: its Run value is back,
// names the same program, and Task Manager does not keep it disabled. Opens keys for reading only.
bool StartedByWindows(const TCommand& Command, TRegistry& Registry);
