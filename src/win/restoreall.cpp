#include "win/restoreall.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "core/appfiles.h"
#include "core/journal.h"
#include "core/profilepaths.h"
#include "core/trustpaths.h"
#include "core/scannedentries.h"
#include "core/fileio.h"
#include "core/stringutils.h"
#include "win/commandstore.h"
#include "win/executable.h"
#include "win/handles.h"
#include "win/listlock.h"
#include "win/profiles.h"
#include "win/registry.h"
#include "win/selfregistration.h"
#include "win/settle.h"
#include "win/startupfolders.h"
#include "win/takeover.h"
#include "win/userplaces.h"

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
            // The keeping of removed entries is no storage folder: what it holds is the user's way
            // back, and it stays after the list has gone.
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != "." && name != ".." &&
                name != kRemovedFolderName)
                RemoveDirectoryA((root + "\\" + name).c_str());
        } while (FindNextFileA(find.Get(), &found));
    }
    find.Close();
    RemoveDirectoryA(root.c_str());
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

namespace {

constexpr char kAsSystemWhy[] = "this uninstall runs as the system account";

// The commands of an opened list given back, first to last; what stays is named in Problems.
// Velmora's files in the list's folder go when everything went back.
void RestoreOpenedList(TCommandStore& Store,
                       TRegistry& Registry,
                       const TListPlaces& Places,
                       const TUserReach& Reach,
                       std::vector<std::string>& Problems) {
    // A Startup file's step in flight moves between the storage folders and its Startup folder.
    CreateStorageFolders(Places);
    TRestoreAllReport settled;
    if (!SettleStepBeforeRestoring(Store, Registry, Places, settled)) {
        Problems.insert(Problems.end(), settled.Problems.begin(), settled.Problems.end());
        return;
    }
    const size_t before = Problems.size();
    TCommandList& list = Store.List();
    // The main window's views, which nobody looks at here.
    TRegList regList;
    TStartMenuList startMenuList;
    // Commands that stay are passed over: each command is tried once, first to last.
    int32_t position = 1;
    while (position <= list.Count()) {
        TCommand& command = *list.GoTo(position);
        const bool userPlace = Places.InUserPlace(command.Kind, command.Origin);
        if (userPlace && command.Kind == ckProgram && !Reach.Registry) {
            Problems.push_back("Cannot unmanage \"" + command.Caption +
                               "\" here: it belongs to the user who managed it (HKEY_CURRENT_USER), and " +
                               Reach.RegistryWhy);
            ++position;
            continue;
        }
        if (userPlace && command.Kind == ckStartMenu && !Reach.StartupFolder) {
            Problems.push_back("Cannot unmanage \"" + command.Caption +
                               "\" here: it belongs to the user who managed it (the user's Startup folder), and " +
                               Reach.StartupFolderWhy);
            ++position;
            continue;
        }
        try {
            UnmanageCommands(list, regList, startMenuList, Registry, Places, {&command});
        } catch (const std::exception& e) {
            Problems.push_back(e.what());
            ++position;
        } catch (...) {
            Problems.push_back("A managed entry could not be put back");
            ++position;
        }
    }
    if (Problems.size() != before)
        return;
    try {
        Store.RemoveEmptyList();
        if (!Places.ForUser())
            DeleteIfThere(Places.Folder + kServerListFileName);
        RemoveEmptyStorageFolders(Places);
        // A user's own folder goes when nothing else of Velmora's is in it (the record of the
        // logon runs stays with the user).
        if (Places.ForUser())
            RemoveDirectoryA(Places.Folder.c_str());
    } catch (const std::exception& e) {
        Problems.push_back(e.what());
    }
}

// Opens Store, naming in Problems why it cannot be read; false then.
bool OpenStore(TCommandStore& Store, std::vector<std::string>& Problems) {
    const size_t before = Problems.size();
    // options.ini or the command file unreadable: which entries are managed is unknown, so
    // nothing may be taken for done.
    Store.Notify = [&Problems](const std::string& Text, bool Error) {
        if (Error)
            Problems.push_back(Text);
    };
    Store.Open();
    Store.Notify = nullptr;
    return Problems.size() == before && !Store.KeptOff();
}

// One list the uninstall gives back, with the user whose places its user entries go to.
struct TListToRestore {
    TListPlaces Places;
    std::optional<TProfile> User;
    std::unique_ptr<TCommandStore> Store;
    TListLock Lock;
};

// Whose list it is, for the note.
std::string ListName(const TListToRestore& List) {
    if (!List.Places.ForUser())
        return "the list for everyone in " + List.Places.Folder;
    return "the own list of " + AccountNameOf(List.Places.UserSid) + " in " + List.Places.Folder;
}

// The lists on this computer: the machine's first, then every profile's that has one.
std::vector<std::unique_ptr<TListToRestore>> ListsOnThisComputer(const TListPlaces& Machine,
                                                                 const std::string& UninstallingSid) {
    std::vector<std::unique_ptr<TListToRestore>> lists;
    auto machine = std::make_unique<TListToRestore>();
    machine->Places = Machine;
    machine->Places.UserSid = UninstallingSid;
    if (!UninstallingSid.empty() && !IsServiceAccountSid(UninstallingSid))
        machine->User = ProfileOf(UninstallingSid);
    // A step in flight on an older list's entry of a user's place kept that entry in the user's
    // own keeping, never in the running account's.
    machine->Places.UserFolder = machine->User ? ProfileListFolder(*machine->User, Machine.OsKind) : std::string();
    lists.push_back(std::move(machine));
    for (const TProfile& profile : ProfilesOfThisComputer()) {
        const std::string folder = ProfileListFolder(profile, Machine.OsKind);
        if (folder.empty())
            continue;
        auto list = std::make_unique<TListToRestore>();
        list->Places = Machine;
        list->Places.Folder = folder;
        list->Places.Owner = TListOwner::User;
        list->Places.UserSid = profile.Sid;
        // The user's keeping of removed entries is the one inside the user's list folder.
        list->Places.UserFolder = folder;
        list->User = profile;
        lists.push_back(std::move(list));
    }
    return lists;
}

// Takes every list's lock and reads every list; false, with the reason in Problems, when one
// cannot be taken or read: then nothing may be tried.
bool TakeAndReadEveryList(std::vector<std::unique_ptr<TListToRestore>>& Lists, std::vector<std::string>& Problems) {
    for (auto& list : Lists) {
        if (list->Lock.Take(list->Places) != TListLock::Held) {
            Problems.push_back(list->Lock.Why() + " It holds " + ListName(*list) + ". No entry was put back.");
            return false;
        }
    }
    for (auto& list : Lists) {
        list->Store = std::make_unique<TCommandStore>(list->Places.Folder);
        // A step cut short here is settled only with the places of the user it belongs to.
        const TListPlaces& places = list->Places;
        list->Store->OwnerOf = [&places](const TJournal& Journal) {
            return places.ForUser() || places.InUserPlace(Journal.Kind, Journal.Origin) ? places.UserSid
                                                                                        : std::string();
        };
        if (!OpenStore(*list->Store, Problems)) {
            Problems.push_back("Velmora cannot read " + ListName(*list) + ". No entry was put back.");
            return false;
        }
    }
    return true;
}

// Reaches the user places of Profile for a list's restore: the user's registry becomes the one
// Registry's HKEY_CURRENT_USER stands for, and that user's own Startup folder replaces the running
// process's in Places.
TUserReach ReachUser(const std::optional<TProfile>& Profile,
                     TUserHive& Hive,
                     TRegistry& Registry,
                     TListPlaces& Places,
                     const std::string& NoUserWhy) {
    TUserReach reach;
    if (!Profile) {
        reach.Registry = reach.StartupFolder = false;
        reach.RegistryWhy = reach.StartupFolderWhy = NoUserWhy;
        return reach;
    }
    const std::optional<size_t> own = UserStartupFolderOf(Places.OsKind);
    std::string why;
    if (!Hive.Open(*Profile, why)) {
        reach.Registry = false;
        reach.RegistryWhy = "the registry of " + Profile->Folder + " cannot be reached: " + why;
    } else if (!Hive.KeepsWrites()) {
        reach.Registry = false;
        reach.RegistryWhy = "the registry file of " + Profile->Folder +
                            " does not keep what is written into it while it is loaded for the time being";
    } else {
        Registry.SetUserHive(Hive.Root());
    }
    // The Startup folder as the profile's registry names it, else Windows' default for it.
    std::optional<std::string> startup;
    if (Hive.Root())
        startup = ProfileShellFolder(Hive.Root(), "Startup", Profile->Folder);
    if (!startup)
        startup = DefaultStartupFolderOf(Profile->Folder, Places.OsKind);
    if (startup->empty()) {
        reach.StartupFolder = false;
        reach.StartupFolderWhy = "Velmora cannot tell where the Startup folder of " + Profile->Folder + " is";
    } else if (IsNetworkPath(*startup) ||
               (!DriveRootOf(*startup).empty() && GetDriveTypeA(DriveRootOf(*startup).c_str()) == DRIVE_REMOTE)) {
        reach.StartupFolder = false;
        reach.StartupFolderWhy = "that user's Startup folder " + *startup + " is on a network share";
    } else if (own && Places.HasStartupFolder(*own)) {
        Places.StartupFolders[*own] = WithTrailingBackslash(*startup);
    }
    return reach;
}

}  // namespace

TRestoreAllReport RestoreAll(TRegistry& Registry, const TListPlaces& Places, bool UserPlacesReachable) {
    TUserReach reach;
    if (!UserPlacesReachable) {
        reach.Registry = reach.StartupFolder = false;
        reach.RegistryWhy = reach.StartupFolderWhy = kAsSystemWhy;
    }
    return RestoreAll(Registry, Places, reach);
}

TRestoreAllReport RestoreAll(TRegistry& Registry, const TListPlaces& Places, const TUserReach& Reach) {
    TRestoreAllReport report;
    TCommandStore store(Places.Folder);
    if (OpenStore(store, report.Problems))
        RestoreOpenedList(store, Registry, Places, Reach, report.Problems);
    try {
        RemoveOwnRunValue(Registry);
    } catch (const std::exception&) {
        // The package removes the value it wrote in any case.
    }
    return report;
}

TRestoreAllReport RestoreEveryList(TRegistry& Registry,
                                   const TListPlaces& Machine,
                                   const std::string& UninstallingSid) {
    TRestoreAllReport report;
    std::vector<std::unique_ptr<TListToRestore>> lists = ListsOnThisComputer(Machine, UninstallingSid);
    if (!TakeAndReadEveryList(lists, report.Problems)) {
        report.NothingTried = true;
        return report;
    }
    const std::string noUserWhy = UninstallingSid.empty() || IsServiceAccountSid(UninstallingSid)
                                      ? std::string(kAsSystemWhy)
                                      : "the profile of " + UninstallingSid + " is not on this computer";
    for (auto& list : lists) {
        std::vector<std::string> problems;
        {
            TUserHive hive;
            TListPlaces places = list->Places;
            const TUserReach reach = ReachUser(list->User, hive, Registry, places, noUserWhy);
            RestoreOpenedList(*list->Store, Registry, places, reach, problems);
            // Every key of the user's hive is closed before it is unloaded.
            Registry.CloseKey();
            Registry.SetUserHive(nullptr);
            std::string why;
            if (!hive.Close(why))
                problems.push_back(why);
        }
        if (list->Places.ForUser()) {
            report.UserNotes.push_back({list->Places.Folder, problems});
            for (const std::string& problem : problems)
                report.Problems.push_back("In " + ListName(*list) + ": " + problem);
        } else {
            report.Problems.insert(report.Problems.end(), problems.begin(), problems.end());
        }
    }
    try {
        RemoveOwnRunValue(Registry);
    } catch (const std::exception&) {
        // The package removes the value it wrote in any case.
    }
    return report;
}

std::string WhyNothingCanBeRestored(const TListPlaces& Machine) {
    std::vector<std::unique_ptr<TListToRestore>> lists = ListsOnThisComputer(Machine, std::string());
    std::vector<std::string> problems;
    if (TakeAndReadEveryList(lists, problems))
        return std::string();
    std::string why;
    for (const std::string& problem : problems)
        why += (why.empty() ? "" : " ") + problem;
    return why;
}

std::string ProfileListFolder(const TProfile& Profile, uint8_t OsKind) {
    auto hasList = [](const std::string& Folder) {
        return !Folder.empty() && (FileExists(Folder + kDefaultCommandFile) || FileExists(Folder + kOptionsFileName));
    };
    const std::string usual = UserListFolderOf(std::string(), Profile.Folder, OsKind);
    // Where the profile's registry puts its local application data, when that is elsewhere
    // inside the profile.
    if (hasList(usual))
        return usual;
    std::string named;
    {
        TUserHive hive;
        std::string why;
        if (hive.Open(Profile, why))
            if (const std::optional<std::string> local =
                    ProfileShellFolder(hive.Root(), "Local AppData", Profile.Folder))
                named = UserListFolderOf(*local, Profile.Folder, OsKind);
        std::string closeWhy;
        hive.Close(closeWhy);
    }
    return hasList(named) ? named : std::string();
}

namespace {

// UsersLists: some lines are of users' own lists, which are kept in those users' folders.
std::string NoteText(const std::string& Folder, const std::vector<std::string>& Problems, bool UsersLists) {
    std::string text =
        UsersLists ? "Velmora could not put every startup entry back in its place. What did not go back stays in its "
                     "list: a line below that begins \"In the own list of\" names a user's own list and its folder; "
                     "every other line is of the list for everyone, in this folder, " +
                         Folder + ". A list's command file names what stayed, and the folder \"" + kStorageFolderName +
                         "\" beside it holds its Startup files.\r\n"
                         "Install Velmora again to see and unmanage these entries: into this folder for the list for "
                         "everyone; each user sees their own list in their own Velmora.\r\n\r\n"
                   : "Velmora could not put every startup entry back in its place. What did not go back is kept in "
                     "this folder, " +
                         Folder + ": the command file names it, and the folder \"" + kStorageFolderName +
                         "\" holds its Startup files.\r\n"
                         "Install Velmora into this folder again to see and unmanage these entries.\r\n\r\n";
    for (const std::string& problem : Problems)
        text += problem + "\r\n";
    return text;
}

void WriteNote(const std::string& Folder, const std::vector<std::string>& Problems, bool UsersLists) {
    const std::string notePath = Folder + kNotRestoredNoteName;
    if (Problems.empty()) {
        DeleteFileA(notePath.c_str());
        return;
    }
    try {
        WriteFileAtomic(notePath, NoteText(Folder, Problems, UsersLists));
    } catch (const std::exception&) {
        // The event log still says it.
    }
}

}  // namespace

void ReportRestoreAll(const std::string& Folder, const TRestoreAllReport& Report) {
    const bool usersLists = std::any_of(Report.UserNotes.begin(), Report.UserNotes.end(),
                                        [](const TRestoreAllReport::TUserNote& N) { return !N.Problems.empty(); });
    WriteNote(Folder, Report.Problems, usersLists);
    for (const TRestoreAllReport::TUserNote& note : Report.UserNotes)
        // A user's folder that went with the list needs no note.
        if (DirectoryExists(note.Folder))
            WriteNote(note.Folder, note.Problems, false);
    if (Report.AllBack())
        return;
    const std::string text = NoteText(Folder, Report.Problems, usersLists);
    if (HANDLE log = RegisterEventSourceA(nullptr, "Velmora")) {
        const char* strings[] = {text.c_str()};
        ReportEventA(log, EVENTLOG_WARNING_TYPE, 0, 1, nullptr, 1, 0, strings, nullptr);
        DeregisterEventSource(log);
    }
}
