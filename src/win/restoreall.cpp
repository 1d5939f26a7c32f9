#include "win/restoreall.h"

#include <windows.h>

#include "core/appfiles.h"
#include "core/scannedentries.h"
#include "core/fileio.h"
#include "core/stringutils.h"
#include "win/commandstore.h"
#include "win/executable.h"
#include "win/handles.h"
#include "win/registry.h"
#include "win/selfregistration.h"
#include "win/settle.h"
#include "win/startupfolders.h"
#include "win/takeover.h"

namespace {

// Another copy elsewhere may have registered itself since: its value stays.
void RemoveOwnRunValue(TRegistry& Registry) {
    if (!OpenRunKey(Registry, HKEY_LOCAL_MACHINE))
        return;
    std::string Data;
    if (Registry.TryReadString(kOwnValueName, Data) && SameTextAsWindows(Data, OwnRunData(ExecutablePath())))
        Registry.DeleteValue(kOwnValueName);
}

// Only empty folders go: a file that is still stored keeps its folder.
void RemoveEmptyStorageFolders(const TListPlaces& Places) {
    const std::string Root = Places.StorageRoot();
    WIN32_FIND_DATAA Found;
    UniqueFindHandle Find(FindFirstFileA((Root + "\\*").c_str(), &Found));
    if (Find) {
        do {
            const std::string Name = Found.cFileName;
            if ((Found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && Name != "." && Name != "..")
                RemoveDirectoryA((Root + "\\" + Name).c_str());
        } while (FindNextFileA(Find.Get(), &Found));
    }
    Find.Close();
    RemoveDirectoryA(Root.c_str());
}

// A Run value of HKEY_CURRENT_USER, or a file of the user's own Startup folder (the second one of
// every family that has more than one).
bool InUserPlace(const TCommand& Command, const TListPlaces& Places) {
    return (Command.Kind == ckProgram && Command.Origin == HKCU_ROOT) ||
           (Command.Kind == ckStartMenu && Command.Origin == 1 && Places.StartupFolders.size() > 1);
}

void DeleteIfThere(const std::string& Path) {
    if (!DeleteFileA(Path.c_str()) && FileExists(Path))
        throw EFileError("Cannot delete \"" + Path + "\": " + LastSystemErrorText());
}

// A step that a crash cut in two is settled first, as the main window's start would: its entry is
// then in one place, and its command is given back like any other or has gone already. One that
// cannot be settled now stops the run before any entry moves, since every step would write its
// own journal over the one still needed. A journal that cannot be read names nothing to settle:
// the run's steps replace it, and it goes with the list.
bool SettleStepBeforeRestoring(TCommandStore& Store,
                               TRegistry& Registry,
                               const TListPlaces& Places,
                               TRestoreAllReport& Report) {
    const TSettleOutcome outcome = SettleStepInFlight(Store.List(), Store.JournalPath(), Registry, Places);
    if (outcome.Result != TSettleOutcome::Unsettled)
        return true;
    std::string what = "an entry";
    if (outcome.Journal)
        what = Quoted(outcome.Journal->Kind == ckStartMenu ? outcome.Journal->FileName : outcome.Journal->Caption);
    const bool takeOver = outcome.Journal && outcome.Journal->Step == TJournalStep::TakeOver;
    Report.Problems.push_back(
        std::string("Velmora was stopped while it was ") + (takeOver ? "managing " : "unmanaging ") + what +
        ", and cannot finish that step now: " + WithoutFullStop(outcome.Why) + ". No entry was put back.");
    return false;
}

}  // namespace

bool RunsAsLocalSystem() {
    UniqueKernelHandle Token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, Token.Put()))
        return false;
    DWORD Size = 0;
    GetTokenInformation(Token.Get(), TokenUser, nullptr, 0, &Size);
    std::vector<BYTE> Buffer(Size);
    if (Size == 0 || !GetTokenInformation(Token.Get(), TokenUser, Buffer.data(), Size, &Size))
        return false;
    return IsWellKnownSid(reinterpret_cast<TOKEN_USER*>(Buffer.data())->User.Sid, WinLocalSystemSid);
}

TRestoreAllReport RestoreAll(TRegistry& Registry, const TListPlaces& Places, bool UserPlacesReachable) {
    TRestoreAllReport Report;
    TCommandStore Store(Places.Folder);
    // options.ini or the command file unreadable: which entries are managed is unknown, so
    // nothing may be taken for done.
    Store.Notify = [&Report](const std::string& Text, bool Error) {
        if (Error)
            Report.Problems.push_back(Text);
    };
    Store.Open();
    // A Startup file's step in flight moves between the storage folders and its Startup folder.
    if (Report.AllBack() && !Store.KeptOff())
        CreateStorageFolders(Places);
    if (Report.AllBack() && !Store.KeptOff() && SettleStepBeforeRestoring(Store, Registry, Places, Report)) {
        TCommandList& List = Store.List();
        // The main window's views, which nobody looks at here.
        TRegList RegList;
        TStartMenuList StartMenuList;
        // Commands that stay are passed over: each command is tried once, first to last.
        int32_t Position = 1;
        while (Position <= List.Count()) {
            TCommand& Command = *List.GoTo(Position);
            if (!UserPlacesReachable && InUserPlace(Command, Places)) {
                Report.Problems.push_back(
                    "Cannot unmanage \"" + Command.Caption + "\" here: it belongs to the user who managed it (" +
                    (Command.Kind == ckProgram ? "HKEY_CURRENT_USER" : "the user's Startup folder") +
                    "), and this uninstall runs as the system account");
                ++Position;
                continue;
            }
            try {
                UnmanageCommands(List, RegList, StartMenuList, Registry, Places, {&Command});
            } catch (const std::exception& E) {
                Report.Problems.push_back(E.what());
                ++Position;
            } catch (...) {
                Report.Problems.push_back("A managed entry could not be put back");
                ++Position;
            }
        }
        if (Report.AllBack()) {
            try {
                Store.RemoveEmptyList();
                DeleteIfThere(Places.Folder + kServerListFileName);
                RemoveEmptyStorageFolders(Places);
            } catch (const std::exception& E) {
                Report.Problems.push_back(E.what());
            }
        }
    }
    try {
        RemoveOwnRunValue(Registry);
    } catch (const std::exception&) {
        // The package removes the value it wrote in any case.
    }
    return Report;
}

void ReportRestoreAll(const std::string& Folder, const TRestoreAllReport& Report) {
    const std::string NotePath = Folder + kNotRestoredNoteName;
    if (Report.AllBack()) {
        DeleteFileA(NotePath.c_str());
        return;
    }
    std::string Text =
        "Velmora could not put every startup entry back in its place. What did not go back is kept "
        "in this folder, " +
        Folder + ": the command file names it, and the folder \"" + kStorageFolderName +
        "\" holds its Startup files.\r\n"
        "Install Velmora into this folder again to see and unmanage these entries.\r\n\r\n";
    for (const std::string& Problem : Report.Problems)
        Text += Problem + "\r\n";
    try {
        WriteFileAtomic(NotePath, Text);
    } catch (const std::exception&) {
        // The event log below still says it.
    }
    if (HANDLE Log = RegisterEventSourceA(nullptr, "Velmora")) {
        const char* Strings[] = {Text.c_str()};
        ReportEventA(Log, EVENTLOG_WARNING_TYPE, 0, 1, nullptr, 1, 0, Strings, nullptr);
        DeregisterEventSource(Log);
    }
}
