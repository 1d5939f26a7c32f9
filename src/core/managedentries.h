// A scanned startup entry against the commands Velmora manages: whether it is one of them that
// its program put back into Windows' place, and the row the entry lists show for it.
#pragma once

#include <string>

#include "core/commands.h"
#include "core/scannedentries.h"

// The managed command that a scanned entry is, when it has come back into Windows' place: a
// registry command of the same Root (and view) whose Caption is the value's name, or a start-menu
// command of the same Folder whose FileName is the file's name. Null when there is none, and for an
// entry marked emNotAnsi. The list's cursor is left where it was.
TCommand* ManagedCommandOf(TCommandList& Commands, const TRegStartItem& Item);
TCommand* ManagedCommandOf(TCommandList& Commands, const TStartMenuItem& Item);

// True when Run data, cut as take-over cuts it, starts the program Command starts: the program
// paths are the same, without case; the parameters do not count. Split is SplitCommandLine with
// the file system's answer bound in.
bool StartsSameProgram(const TCommand& Command,
                       const std::string& RunData,
                       void (*Split)(const std::string& Data, std::string& FileName, std::string& Params));

// The marks a row of the "Registry Items" or "Start Menu Items" list shows after an entry's name;
// BackAs is the managed command the entry came back as (null: none). Without a mark a Run value's
// row stays "Name (Data)" and a file's row its name.
std::string RegItemRow(const TRegStartItem& Item, const TCommand* BackAs);
std::string StartMenuItemRow(const TStartMenuItem& Item, const TCommand* BackAs);
// The row of an entry marked emNotAnsi as the list shows it: its true name (and data) in UTF-16,
// with the same marks. Such an entry is never one Velmora manages.
std::u16string RegItemRowWide(const TRegStartItem& Item);
std::u16string StartMenuItemRowWide(const TStartMenuItem& Item);
