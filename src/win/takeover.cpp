#include "win/takeover.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>

#include "core/cmdline.h"
#include "core/filenames.h"
#include "core/fileio.h"
#include "core/journal.h"
#include "core/managedentries.h"
#include "core/priority.h"
#include "core/windowsplaces.h"
#include "core/stringutils.h"
#include "core/takenrunvalues.h"
#include "win/filesecurity.h"
#include "win/keeping.h"
#include "win/registry.h"
#include "win/entryscans.h"
#include "win/widetext.h"

namespace {

bool FileExistsExpanded(const std::string& Path) {
    if (!HasEnvReference(Path))
        return FileExists(Path);
    char expanded[MAX_PATH * 2];
    DWORD n = ExpandEnvironmentStringsA(Path.c_str(), expanded, sizeof expanded);
    return n > 0 && n <= sizeof expanded && FileExists(expanded);
}

// The Startup folder a start-menu command belongs to. A list made on another Windows family may
// name an index this one lacks, and a command file from anywhere may name a path instead of a
// file: no path is made up for either.
const std::string& StartupFolderOf(const TCommand& Command, const TListPlaces& Places, const char* Action) {
    if (!Places.HasStartupFolder(Command.Origin))
        throw EFileError(std::string("Cannot ") + Action + " " + Quoted(Command.FileName, '\'') +
                         ": this Windows has no Startup folder " + std::to_string(Command.Origin));
    if (!IsBareFileName(Command.FileName))
        throw EFileError(std::string("Cannot ") + Action + " " + Quoted(Command.FileName, '\'') +
                         ": its file name is not the name of a file in a Startup folder");
    return Places.StartupFolders[Command.Origin];
}

constexpr char kNotAnsiReason[] =
    "its command holds characters that the ANSI code page of this Windows cannot hold, and Velmora's command list "
    "keeps only ANSI text";

// The items of Wanted that List holds, each once, in the list's order.
template <class T>
std::vector<T*> InListOrder(const TTypedList<T>& List, const std::vector<T*>& Wanted) {
    const std::unordered_set<const T*> wanted(Wanted.begin(), Wanted.end());
    std::vector<T*> ordered;
    for (T* item : List)
        if (wanted.count(item))
            ordered.push_back(item);
    return ordered;
}

// Takes Item, which List holds, out of it.
template <class T>
void DeleteItem(TTypedList<T>& List, const T* Item) {
    if (const int32_t position = PositionOf(List, Item)) {
        List.GoTo(position);
        List.DeleteCurrent();
    }
}

// Takes Command (just appended, then persisted) out of the list again.
void DropCommand(TCommandList& Commands, TCommand* Command) {
    DeleteItem(Commands, Command);
}

// A start-menu command's Caption is its file name; nothing changes yet.
void ReadStartupFile(TCommand& Command, const TListPlaces& Places) {
    StartupFolderOf(Command, Places, "manage");
    Command.Caption = Command.FileName;
}

// A registry command's FileName and Params from its Run value, read again: the value may have
// changed since the scan (a new type raises here). Nothing changes yet.
void ReadRunValue(TCommand& Command, TRegistry& Registry) {
    if (!OpenRunKeyOf(Registry, Command.Origin))
        throw ERegistryException(Formatted("Failed to get data for '%s'", Command.Caption));
    // A value deleted since the scan would make a command that starts nothing and whose restore
    // writes a value that never was.
    if (!Registry.ValueExists(Command.Caption))
        throw ERegistryException("Cannot manage " + Quoted(Command.Caption, '\'') +
                                 ": the Run value is no longer there");
    // Read in UTF-16: an ANSI read would hand over a path with "?" in place of what the code page
    // lacks, and the value would then be deleted for a command that starts nothing.
    std::wstring wide;
    DWORD type = REG_NONE;
    if (!Registry.TryReadStringW(AnsiToWide(Command.Caption), wide, &type))
        throw ERegistryException(Formatted("Invalid data type for '%s'", Command.Caption));
    std::string data;
    if (!ToAnsiExactly(wide, data))
        throw ERegistryException("Cannot manage " + Quoted(Command.Caption, '\'') + ": " + kNotAnsiReason);
    SplitCommandLine(data, Command.FileName, Command.Params);
    // Kept beside the list, so that Unmanage writes back exactly this.
    Command.Taken = TRunValueData{static_cast<uint32_t>(type), data};
    // An empty value starts nothing at logon: as a command it would start nothing either, and
    // its restore would write data the value never had.
    if (Command.FileName.empty())
        throw ERegistryException("Cannot manage " + Quoted(Command.Caption, '\'') + ": the Run value names no program");
}

// The file leaves the Startup folder for its storage folder.
void StoreStartupFile(TCommand& Command, const TListPlaces& Places) {
    std::string from = StartupFolderOf(Command, Places, "manage") + Command.FileName;
    std::string to = Places.StoredFilePath(Command.Origin, Command.FileName);
    // A plain move: it never overwrites a stored file.
    if (MoveFileA(from.c_str(), to.c_str())) {
        // What this cannot do now, the next start with administrator rights mends.
        SecureStoredFile(to);
        return;
    }
    DWORD error = GetLastError();
    std::string why;
    if (FileExists(to))
        why = "a file of that name is already stored in " + Quoted(Places.StorageFolder(Command.Origin), '\'');
    else if (!FileExists(from))
        why = "it is no longer in " + Quoted(Places.StartupFolders[Command.Origin], '\'');
    else
        why = SystemErrorText(error);
    throw EFileError("Cannot manage " + Quoted(Command.FileName, '\'') + ": " + why);
}

void DeleteRunValue(TCommand& Command, TRegistry& Registry) {
    if (!OpenRunKeyOf(Registry, Command.Origin))
        throw ERegistryException(Formatted("Failed to delete value '%s'", Command.Caption));
    // A value already gone is fine: the entry is in the command now.
    if (!Registry.DeleteValue(Command.Caption) && Registry.ValueExists(Command.Caption))
        throw ERegistryException(Formatted("Failed to delete value '%s'", Command.Caption));
    Registry.Flush();
}

// Read fills New from its entry, Remove takes the entry from its Windows place; the list is
// persisted between the two, so that a crash leaves the entry in its place, in the command file,
// or in both, and the journal written first names it, so that the next start settles it into
// exactly one place.
template <class ReadEntry, class RemoveEntry>
void Manage(TCommandList& Commands,
            std::unique_ptr<TCommand> New,
            uint8_t Enabled,
            ReadEntry&& Read,
            RemoveEntry&& Remove) {
    Read(*New);
    New->Enabled = Enabled;
    TCommand* command = New.get();
    Commands.Append(New.release());
    try {
        Commands.BeginStep(JournalOf(TJournalStep::TakeOver, Commands.Count(), Commands.Count(), *command));
        Commands.PersistNow();
    } catch (...) {
        DropCommand(Commands, command);
        Commands.EndStep();
        throw;
    }
    try {
        Remove(*command);
    } catch (...) {
        // The entry is still where Windows finds it: the command must not stay as well.
        DropCommand(Commands, command);
        Commands.PersistNow();
        Commands.EndStep();
        throw;
    }
    Commands.EndStep();
}

// Takes a came-back entry into the command it was managed as: Read gives the command the entry's
// program, the list is persisted, and only then Remove takes the entry from Windows' place. The
// command keeps its place, priority, Enabled and caption; a failure gives it its old program back.
template <class ReadEntry, class RemoveEntry>
void Fold(TCommandList& Commands, TCommand& Command, ReadEntry&& Read, RemoveEntry&& Remove) {
    const std::string oldFileName = Command.FileName, oldParams = Command.Params;
    const std::optional<TRunValueData> oldTaken = Command.Taken;
    auto undo = [&] {
        Command.FileName = oldFileName;
        Command.Params = oldParams;
        Command.Taken = oldTaken;
    };
    try {
        Read(Command);
        Commands.PersistNow();
    } catch (...) {
        undo();
        throw;
    }
    try {
        Remove(Command);
    } catch (...) {
        undo();
        Commands.PersistNow();
        throw;
    }
}

// The Startup file replaces the stored one of the same name: it is the program's own newer copy.
void StoreStartupFileOver(TCommand& Command, const std::string& Name, const TListPlaces& Places) {
    std::string from = StartupFolderOf(Command, Places, "manage") + Name;
    std::string to = Places.StoredFilePath(Command.Origin, Command.FileName);
    if (MoveFileExA(from.c_str(), to.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH)) {
        SecureStoredFile(to);
        return;
    }
    DWORD error = GetLastError();
    throw EFileError("Cannot manage " + Quoted(Name, '\'') + ": " +
                     (FileExists(from) ? SystemErrorText(error)
                                       : "it is no longer in " + Quoted(Places.StartupFolders[Command.Origin], '\'')));
}

bool IsListed(const TRegList& List, const std::string& Name, uint32_t Root) {
    for (const TRegStartItem* item : List)
        if (item->Root == Root && item->Key == rkRun && !(item->Marks & emNotAnsi) && SameEntryName(item->Name, Name))
            return true;
    return false;
}

}  // namespace

void SplitCommandLine(const std::string& Data, std::string& FileName, std::string& Params) {
    SplitCommandLine(Data, FileName, Params, FileExistsExpanded);
}

void Restore(TCommand& Command, TRegistry& Registry, const TListPlaces& Places) {
    switch (Command.Kind) {
        case ckStartMenu: {
            std::string to = StartupFolderOf(Command, Places, "unmanage") + Command.FileName;
            std::string from = Places.StoredFilePath(Command.Origin, Command.FileName);
            if (MoveFileA(from.c_str(), to.c_str())) {
                GiveFolderAccess(to);
                break;
            }
            DWORD error = GetLastError();
            std::string why;
            if (FileExists(to))
                why = "a file of that name is already in " + Quoted(Places.StartupFolders[Command.Origin], '\'');
            else if (!FileExists(from))
                why = "its stored file " + Quoted(from, '\'') + " is missing";
            else
                why = SystemErrorText(error);
            throw EFileError("Cannot unmanage " + Quoted(Command.FileName, '\'') + ": " + why);
        }
        case ckProgram: {
            // Without the Run key open the write fails (OpenRunKeyOf leaves none open), also for an
            // Origin that names no place this Velmora knows: never a write into another view.
            OpenRunKeyOf(Registry, Command.Origin);
            // As it was taken over, or the plain join of an edited command.
            const TRunValueData value = RunValueToRestore(Command);
            // A value of that name written again since the take-over is never written over: when it
            // starts the command's program with its parameters (however quoted) the entry is back
            // already; otherwise it is in the way.
            if (Registry.ValueExists(Command.Caption)) {
                std::string present;
                if (Registry.TryReadString(Command.Caption, present) &&
                    SplitsInto(present, Command.FileName, Command.Params))
                    break;
                throw ERegistryException("Cannot unmanage " + Quoted(Command.Caption, '\'') +
                                         ": a Run value of that name with other data is already there");
            }
            if (value.Type == REG_EXPAND_SZ)
                Registry.WriteExpandString(Command.Caption, value.Data);
            else
                Registry.WriteString(Command.Caption, value.Data);
            Registry.Flush();
            break;
        }
        default: break;
    }
}

void ManageRegItem(TCommandList& Commands, TRegStartItem& Item, TRegistry& Registry) {
    auto command = std::make_unique<TCommand>();
    command->Kind = ckProgram;
    command->Origin = Item.Root;
    command->Caption = Item.Name;
    command->Value = kNormalPriority;
    // What Windows was not starting, the logon run does not start either.
    Manage(
        Commands, std::move(command), (Item.Marks & emDisabledInWindows) ? 0 : 1,
        [&](TCommand& C) { ReadRunValue(C, Registry); }, [&](TCommand& C) { DeleteRunValue(C, Registry); });
}

void ManageStartMenuItem(TCommandList& Commands, TStartMenuItem& Item, const TListPlaces& Places) {
    auto command = std::make_unique<TCommand>();
    command->Kind = ckStartMenu;
    command->Origin = static_cast<uint32_t>(Item.Folder);
    command->FileName = Item.Name;
    command->Value = kNormalPriority;
    Manage(
        Commands, std::move(command), (Item.Marks & emDisabledInWindows) ? 0 : 1,
        [&](TCommand& C) { ReadStartupFile(C, Places); }, [&](TCommand& C) { StoreStartupFile(C, Places); });
}

void FoldRegItem(TCommandList& Commands, TCommand& Command, TRegistry& Registry) {
    Fold(
        Commands, Command, [&](TCommand& C) { ReadRunValue(C, Registry); },
        [&](TCommand& C) { DeleteRunValue(C, Registry); });
}

void FoldStartMenuItem(TCommandList& Commands, TCommand& Command, TStartMenuItem& Item, const TListPlaces& Places) {
    Fold(
        Commands, Command, [&](TCommand& C) { StartupFolderOf(C, Places, "manage"); },
        [&](TCommand& C) { StoreStartupFileOver(C, Item.Name, Places); });
}

bool EntryIsBack(const TCommand& Command, TRegistry& Registry, const TListPlaces& Places) {
    switch (Command.Kind) {
        case ckProgram: return OpenRunKeyOf(Registry, Command.Origin, true) && Registry.ValueExists(Command.Caption);
        case ckStartMenu:
            return Places.HasStartupFolder(Command.Origin) && IsBareFileName(Command.FileName) &&
                   FileExists(Places.StartupFolders[Command.Origin] + Command.FileName);
        default: return false;
    }
}

bool StartedByWindows(const TCommand& Command, TRegistry& Registry) {
    if (Command.Kind != ckProgram || Command.Enabled == 0)
        return false;
    std::string data;
    DWORD type = REG_NONE;
    if (!OpenRunKeyOf(Registry, Command.Origin, true) || !Registry.TryReadString(Command.Caption, data, &type) ||
        type == REG_NONE)
        return false;
    if (!StartsSameProgram(Command, data, SplitCommandLine))
        return false;
    // Task Manager may keep the value from starting: then only Velmora starts the program.
    return !IsDisabledInWindows(Registry, Command);
}

void ManageRegItems(TCommandList& Commands,
                    TRegList& RegList,
                    TRegistry& Registry,
                    const std::vector<TRegStartItem*>& Items,
                    std::vector<std::wstring>* Refused) {
    const std::vector<TRegStartItem*> ordered = InListOrder(RegList, Items);
    // Named before anything moves, so that an error later in the pass does not hide them.
    if (Refused)
        for (const TRegStartItem* item : ordered)
            if (item->Marks & emNotAnsi)
                Refused->push_back(AsWide(item->WideName) + L" (" + AsWide(item->WideData) + L")");
    for (TRegStartItem* item : ordered) {
        // A RunOnce or policy value is Windows' or the administrator's: listed, never taken.
        if (item->Name == kOwnValueName || (item->Marks & emNotAnsi) || item->Key != rkRun)
            continue;
        if (TCommand* existing = ManagedCommandOf(Commands, *item))
            FoldRegItem(Commands, *existing, Registry);
        else
            ManageRegItem(Commands, *item, Registry);
        DeleteItem(RegList, item);
    }
}

void ManageStartMenuItems(TCommandList& Commands,
                          TStartMenuList& StartMenuList,
                          const TListPlaces& Places,
                          const std::vector<TStartMenuItem*>& Items,
                          std::vector<std::wstring>* Refused) {
    const std::vector<TStartMenuItem*> ordered = InListOrder(StartMenuList, Items);
    if (Refused)
        for (const TStartMenuItem* item : ordered)
            if (item->Marks & emNotAnsi)
                Refused->push_back(AsWide(item->WideName));
    for (TStartMenuItem* item : ordered) {
        if (item->Marks & emNotAnsi)
            continue;
        if (TCommand* existing = ManagedCommandOf(Commands, *item))
            FoldStartMenuItem(Commands, *existing, *item, Places);
        else
            ManageStartMenuItem(Commands, *item, Places);
        DeleteItem(StartMenuList, item);
    }
}

void UnmanageCommand(TCommandList& Commands,
                     TCommand& Command,
                     TRegistry& Registry,
                     const TListPlaces& Places,
                     const std::function<void(const TCommand&)>& Restored) {
    const int32_t position = PositionOf(Commands, &Command);
    if (position == 0)
        return;
    Commands.BeginStep(JournalOf(TJournalStep::Restore, position, Commands.Count(), Command));
    try {
        Restore(Command, Registry, Places);
    } catch (...) {
        Commands.EndStep();
        throw;
    }
    if (Restored)
        Restored(Command);
    DeleteItem(Commands, &Command);
    // Should this save fail, the journal stays: the next start finds the entry back in its place
    // and takes the command out of the file.
    Commands.PersistNow();
    Commands.EndStep();
}

void UnmanageCommands(TCommandList& Commands,
                      TRegList& RegList,
                      TStartMenuList& StartMenuList,
                      TRegistry& Registry,
                      const TListPlaces& Places,
                      const std::vector<TCommand*>& Selected,
                      const std::function<bool(const TCommand&)>& DropInstead) {
    for (TCommand* command : InListOrder(Commands, Selected)) {
        if (DropInstead && EntryIsBack(*command, Registry, Places)) {
            // Windows starts the program from its own entry again: nothing is written over it,
            // and the command is only dropped when the user agrees.
            if (DropInstead(*command))
                RemoveCommand(Commands, *command, Places, kWhyRemovedInstead);
            continue;
        }
        UnmanageCommand(Commands, *command, Registry, Places, [&](const TCommand& Restored) {
            if (Restored.Kind == ckStartMenu)
                StartMenuList.AddItem(Restored.FileName, static_cast<int32_t>(Restored.Origin));
            else if (Restored.Kind == ckProgram && !IsListed(RegList, Restored.Caption, Restored.Origin))
                // A value that was back already with the same data is listed once.
                RegList.AddItem(Restored.Caption, RunValueToRestore(Restored).Data, Restored.Origin);
        });
    }
}
