#include "win/takeover.h"

#include <windows.h>

#include <algorithm>
#include <memory>

#include "core/cmdline.h"
#include "core/fileio.h"
#include "core/locations.h"
#include "win/registry.h"

namespace {

std::string Quoted(const std::string& S) {
    return "'" + S + "'";
}

std::string SystemErrorText(DWORD Code) {
    char* Buffer = nullptr;
    DWORD N =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, Code, 0, reinterpret_cast<char*>(&Buffer), 0, nullptr);
    std::string Text = N ? std::string(Buffer, N) : "system error " + std::to_string(Code);
    LocalFree(Buffer);
    while (!Text.empty() && (Text.back() == '\n' || Text.back() == '\r' || Text.back() == ' ' || Text.back() == '.'))
        Text.pop_back();
    return Text;
}

bool FileExistsExpanded(const std::string& Path) {
    if (!HasEnvReference(Path))
        return FileExists(Path);
    char Expanded[MAX_PATH * 2];
    DWORD N = ExpandEnvironmentStringsA(Path.c_str(), Expanded, sizeof Expanded);
    return N > 0 && N <= sizeof Expanded && FileExists(Expanded);
}

// The Startup folder a start-menu command belongs to. A list made on another Windows family may
// name an index this one lacks: no path is made up for it.
const std::string& StartupFolderOf(const TCommand& Command, const char* Action) {
    if (Command.Origin >= StartupFolders.size())
        throw EFileError(std::string("Cannot ") + Action + " " + Quoted(Command.FileName) +
                         ": this Windows has no Startup folder " + std::to_string(Command.Origin));
    return StartupFolders[Command.Origin];
}

// Opens the Run key of the command's root; false when it cannot be opened with full access.
bool OpenRunKey(TRegistry& R, const TCommand& Command) {
    R.SetRootKey(RootKeyOf(Command.Origin));
    return R.OpenKey(kRunKeyPath, true);
}

std::string Formatted(const char* Pattern, const std::string& Name) {
    std::string S = Pattern;
    S.replace(S.find("%s"), 2, Name);
    return S;
}

// Takes Command (just appended, then persisted) out of the list again.
void DropCommand(TCommandList& Commands, TCommand* Command) {
    for (int32_t P = Commands.Count(); P >= 1; --P) {
        if (Commands.GoTo(P) == Command) {
            Commands.DeleteCurrent();
            return;
        }
    }
}

void Manage(TCommandList& Commands, std::unique_ptr<TCommand> New) {
    ReadEntry(*New);
    New->Enabled = 1;
    TCommand* Command = New.get();
    Commands.Append(New.release());
    try {
        Commands.PersistNow();
    } catch (...) {
        DropCommand(Commands, Command);
        throw;
    }
    try {
        RemoveEntry(*Command);
    } catch (...) {
        // The entry is still where Windows finds it: the command must not stay as well.
        DropCommand(Commands, Command);
        Commands.PersistNow();
        throw;
    }
}

std::vector<int> Ascending(std::vector<int> Rows) {
    std::sort(Rows.begin(), Rows.end());
    Rows.erase(std::unique(Rows.begin(), Rows.end()), Rows.end());
    return Rows;
}

}  // namespace

void SplitCommandLine(const std::string& Data, std::string& FileName, std::string& Params) {
    SplitCommandLine(Data, FileName, Params, FileExistsExpanded);
}

void ReadEntry(TCommand& Command) {
    switch (Command.Kind) {
        case ckStartMenu:
            StartupFolderOf(Command, "manage");
            Command.Caption = Command.FileName;
            break;
        case ckProgram: {
            TRegistry& R = SharedReg();
            if (!OpenRunKey(R, Command))
                throw ERegistryException(Formatted("Failed to get data for '%s'", Command.Caption));
            // Read again: the value may have changed since the scan (a new type raises here).
            std::string Data = R.ReadString(Command.Caption);
            SplitCommandLine(Data, Command.FileName, Command.Params);
            break;
        }
        default: break;
    }
}

void RemoveEntry(TCommand& Command) {
    switch (Command.Kind) {
        case ckStartMenu: {
            std::string From = StartupFolderOf(Command, "manage") + Command.FileName;
            std::string To = StoredFilePath(Command.Origin, Command.FileName);
            // A plain move: it never overwrites a stored file.
            if (MoveFileA(From.c_str(), To.c_str()))
                break;
            DWORD Error = GetLastError();
            std::string Why;
            if (FileExists(To))
                Why = "a file of that name is already stored in " + Quoted(StorageFolder(Command.Origin));
            else if (!FileExists(From))
                Why = "it is no longer in " + Quoted(StartupFolders[Command.Origin]);
            else
                Why = SystemErrorText(Error);
            throw EFileError("Cannot manage " + Quoted(Command.FileName) + ": " + Why);
        }
        case ckProgram: {
            TRegistry& R = SharedReg();
            if (!OpenRunKey(R, Command))
                throw ERegistryException(Formatted("Failed to delete value '%s'", Command.Caption));
            // A value already gone is fine: the entry is in the command now.
            if (!R.DeleteValue(Command.Caption) && R.ValueExists(Command.Caption))
                throw ERegistryException(Formatted("Failed to delete value '%s'", Command.Caption));
            break;
        }
        default: break;
    }
}

void TakeOver(TCommand& Command) {
    ReadEntry(Command);
    RemoveEntry(Command);
}

void Restore(TCommand& Command) {
    switch (Command.Kind) {
        case ckStartMenu: {
            std::string To = StartupFolderOf(Command, "unmanage") + Command.FileName;
            std::string From = StoredFilePath(Command.Origin, Command.FileName);
            if (MoveFileA(From.c_str(), To.c_str()))
                break;
            DWORD Error = GetLastError();
            std::string Why;
            if (FileExists(To))
                Why = "a file of that name is already in " + Quoted(StartupFolders[Command.Origin]);
            else if (!FileExists(From))
                Why = "its stored file " + Quoted(From) + " is missing";
            else
                Why = SystemErrorText(Error);
            throw EFileError("Cannot unmanage " + Quoted(Command.FileName) + ": " + Why);
        }
        case ckProgram: {
            TRegistry& R = SharedReg();
            // Without the Run key open the write must fail, not land in a key opened earlier.
            if (!OpenRunKey(R, Command))
                R.CloseKey();
            std::string Data = QuotedCommandData(Command.FileName, Command.Params);
            // Data with a %NAME% reference came from an expandable value: keep it working.
            if (HasEnvReference(Data))
                R.WriteExpandString(Command.Caption, Data);
            else
                R.WriteString(Command.Caption, Data);
            break;
        }
        default: break;
    }
}

void ManageRegItem(TCommandList& Commands, TRegStartItem& Item) {
    auto Command = std::make_unique<TCommand>();
    Command->Kind = ckProgram;
    Command->Origin = Item.Root;
    Command->Caption = Item.Name;
    Command->Value = 32;  // Normal
    Manage(Commands, std::move(Command));
}

void ManageStartMenuItem(TCommandList& Commands, TStartMenuItem& Item) {
    auto Command = std::make_unique<TCommand>();
    Command->Kind = ckStartMenu;
    Command->Origin = static_cast<uint32_t>(Item.Folder);
    Command->FileName = Item.Name;
    Command->Value = 32;
    Manage(Commands, std::move(Command));
}

void ManageRegItems(TCommandList& Commands, TRegList& RegList, const std::vector<int>& Rows) {
    int Removed = 0;
    for (int Row : Ascending(Rows)) {
        int32_t Position = Row - Removed + 1;
        TRegStartItem* Item = RegList.GoTo(Position);
        if (Item->Name == kOwnValueName)
            continue;
        ManageRegItem(Commands, *Item);
        RegList.GoTo(Position);
        RegList.DeleteCurrent();
        ++Removed;
    }
}

void ManageStartMenuItems(TCommandList& Commands, TStartMenuList& StartMenuList, const std::vector<int>& Rows) {
    int Removed = 0;
    for (int Row : Ascending(Rows)) {
        int32_t Position = Row - Removed + 1;
        ManageStartMenuItem(Commands, *StartMenuList.GoTo(Position));
        StartMenuList.GoTo(Position);
        StartMenuList.DeleteCurrent();
        ++Removed;
    }
}

void UnmanageCommands(TCommandList& Commands,
                      TRegList& RegList,
                      TStartMenuList& StartMenuList,
                      const std::vector<int>& Rows) {
    int Removed = 0;
    for (int Row : Ascending(Rows)) {
        int32_t Position = Row - Removed + 1;
        TCommand* Command = Commands.GoTo(Position);
        Restore(*Command);
        if (Command->Kind == ckStartMenu)
            StartMenuList.AddItem(Command->FileName, static_cast<int32_t>(Command->Origin));
        else if (Command->Kind == ckProgram)
            RegList.AddItem(Command->Caption, QuotedCommandData(Command->FileName, Command->Params), Command->Origin);
        Commands.GoTo(Position);
        Commands.DeleteCurrent();
        Commands.PersistNow();
        ++Removed;
    }
}
