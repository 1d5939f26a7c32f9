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
    std::string data;
    if (Registry.TryReadString(kOwnValueName, data) && SameTextAsWindows(data, OwnRunData(ExecutablePath())))
        Registry.DeleteValue(kOwnValueName);
}

// Only empty folders go: a file that is still stored keeps its folder.
void RemoveEmptyStorageFolders(const TListPlaces& Places) {
    const std::string root = Places.StorageRoot();
    WIN32_FIND_DATAA found;
    UniqueFindHandle find(FindFirstFileA((root + "\\*").c_str(), &found));
    if (find) {
        do {
            const std::string name = found.cFileName;
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != "." && name != "..")
                RemoveDirectoryA((root + "\\" + name).c_str());
        } while (FindNextFileA(find.Get(), &found));
    }
    find.Close();
    RemoveDirectoryA(root.c_str());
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
    UniqueKernelHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Put()))
        return false;
    DWORD size = 0;
    GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    if (size == 0 || !GetTokenInformation(token.Get(), TokenUser, buffer.data(), size, &size))
        return false;
    return IsWellKnownSid(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, WinLocalSystemSid);
}

TRestoreAllReport RestoreAll(TRegistry& Registry, const TListPlaces& Places, bool UserPlacesReachable) {
    TRestoreAllReport report;
    TCommandStore store(Places.Folder);
    // options.ini or the command file unreadable: which entries are managed is unknown, so
    // nothing may be taken for done.
    store.Notify = [&report](const std::string& Text, bool Error) {
        if (Error)
            report.Problems.push_back(Text);
    };
    store.Open();
    // A Startup file's step in flight moves between the storage folders and its Startup folder.
    if (report.AllBack() && !store.KeptOff())
        CreateStorageFolders(Places);
    if (report.AllBack() && !store.KeptOff() && SettleStepBeforeRestoring(store, Registry, Places, report)) {
        TCommandList& list = store.List();
        // The main window's views, which nobody looks at here.
        TRegList regList;
        TStartMenuList startMenuList;
        // Commands that stay are passed over: each command is tried once, first to last.
        int32_t position = 1;
        while (position <= list.Count()) {
            TCommand& command = *list.GoTo(position);
            if (!UserPlacesReachable && InUserPlace(command, Places)) {
                report.Problems.push_back(
                    "Cannot unmanage \"" + command.Caption + "\" here: it belongs to the user who managed it (" +
                    (command.Kind == ckProgram ? "HKEY_CURRENT_USER" : "the user's Startup folder") +
                    "), and this uninstall runs as the system account");
                ++position;
                continue;
            }
            try {
                UnmanageCommands(list, regList, startMenuList, Registry, Places, {&command});
            } catch (const std::exception& e) {
                report.Problems.push_back(e.what());
                ++position;
            } catch (...) {
                report.Problems.push_back("A managed entry could not be put back");
                ++position;
            }
        }
        if (report.AllBack()) {
            try {
                store.RemoveEmptyList();
                DeleteIfThere(Places.Folder + kServerListFileName);
                RemoveEmptyStorageFolders(Places);
            } catch (const std::exception& e) {
                report.Problems.push_back(e.what());
            }
        }
    }
    try {
        RemoveOwnRunValue(Registry);
    } catch (const std::exception&) {
        // The package removes the value it wrote in any case.
    }
    return report;
}

void ReportRestoreAll(const std::string& Folder, const TRestoreAllReport& Report) {
    const std::string notePath = Folder + kNotRestoredNoteName;
    if (Report.AllBack()) {
        DeleteFileA(notePath.c_str());
        return;
    }
    std::string text =
        "Velmora could not put every startup entry back in its place. What did not go back is kept "
        "in this folder, " +
        Folder + ": the command file names it, and the folder \"" + kStorageFolderName +
        "\" holds its Startup files.\r\n"
        "Install Velmora into this folder again to see and unmanage these entries.\r\n\r\n";
    for (const std::string& problem : Report.Problems)
        text += problem + "\r\n";
    try {
        WriteFileAtomic(notePath, text);
    } catch (const std::exception&) {
        // The event log below still says it.
    }
    if (HANDLE log = RegisterEventSourceA(nullptr, "Velmora")) {
        const char* strings[] = {text.c_str()};
        ReportEventA(log, EVENTLOG_WARNING_TYPE, 0, 1, nullptr, 1, 0, strings, nullptr);
        DeregisterEventSource(log);
    }
}
