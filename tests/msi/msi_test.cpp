// The Windows Installer package as an administrator deploys it, under Wine's msiexec in the test
// prefix: a silent install with a prepared command list, an upgrade to a newer package that must
// leave Velmora's data alone, and uninstalls that give every managed entry back, or keep what
// cannot go back in the folder; a prepared list that is no command list, and an upgrade that
// fails, stop the install.
//
// The package is the one scripts/build msi made; the newer one is made by the test's setup from
// the same source with a higher version, and so is the failing one (tests/msi/make-failing-msi).
#include <gtest/gtest.h>
#include <objbase.h>
#include <shlobj.h>
#include <windows.h>
// Windows Installer's headers need windows.h first.
#include <msi.h>
#include <msiquery.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/commands.h"
#include "core/fileio.h"
#include "core/takenrunvalues.h"
#include "support/commandfiles.h"
#include "support/otherprofile.h"
#include "support/wintest.h"
#include "ui/aboutlinks.h"
#include "version.h"
#include "win/handles.h"
#include "win/installreport.h"
#include "win/listlock.h"
#include "win/profiles.h"
#include "win/restoreall.h"
#include "win/userplaces.h"
#include "win/runcommand.h"

using namespace wintest;

namespace {

constexpr uint32_t kUserFolder = 1;  // the user's Startup folder on NT 6 and later
const char* const kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

std::string ShellFolder(int Csidl) {
    char Path[MAX_PATH] = {};
    SHGetFolderPathA(nullptr, Csidl, nullptr, SHGFP_TYPE_CURRENT, Path);
    return std::string(Path) + "\\";
}

std::string RunData(HKEY Root, const std::string& Name) {
    std::string Data;
    DWORD Type = 0;
    if (!ReadRunValue(Root, Name, Data, &Type))
        return "(missing)";
    return Type == REG_SZ ? Data : "(type " + std::to_string(Type) + ") " + Data;
}

// Every file below Folder (relative name -> bytes).
void Collect(const std::string& Folder, const std::string& Prefix, std::map<std::string, std::string>& Files) {
    WIN32_FIND_DATAA Found;
    UniqueFindHandle Find(FindFirstFileA((Folder + "*").c_str(), &Found));
    if (!Find)
        return;
    do {
        const std::string Name = Found.cFileName;
        if (Name == "." || Name == "..")
            continue;
        if (Found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            Collect(Folder + Name + "\\", Prefix + Name + "\\", Files);
        else
            Files[Prefix + Name] = FileText(Folder + Name);
    } while (FindNextFileA(Find.Get(), &Found));
}

std::map<std::string, std::string> FilesBelow(const std::string& Folder) {
    std::map<std::string, std::string> Files;
    Collect(Folder, "", Files);
    return Files;
}

// Programs and Features: the entries named Velmora, each as "version|publisher|home page", or
// as the product code.
std::vector<std::string> ProgramsAndFeaturesEntries(bool Codes = false) {
    std::vector<std::string> Entries;
    HKEY Key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_READ | KEY_WOW64_64KEY, &Key) != ERROR_SUCCESS)
        return Entries;
    UniqueKey Owner(Key);
    char Sub[256];
    for (DWORD I = 0;; ++I) {
        DWORD Size = sizeof Sub;
        if (RegEnumKeyExA(Key, I, Sub, &Size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        auto Read = [&](const char* Name) {
            char Data[512] = {};
            DWORD N = sizeof Data - 1;
            return RegGetValueA(Key, Sub, Name, RRF_RT_REG_SZ, nullptr, Data, &N) == ERROR_SUCCESS ? std::string(Data)
                                                                                                   : std::string();
        };
        if (Read("DisplayName") == "Velmora")
            Entries.push_back(Codes ? std::string(Sub)
                                    : Read("DisplayVersion") + "|" + Read("Publisher") + "|" + Read("URLInfoAbout"));
    }
    return Entries;
}

// The first column of every row Query gives in the package at Path, as text.
std::vector<std::string> TableColumn(const std::string& Package, const std::string& Query) {
    std::vector<std::string> Values;
    MSIHANDLE Database = 0;
    if (MsiOpenDatabaseA(Package.c_str(), MSIDBOPEN_READONLY, &Database) != ERROR_SUCCESS) {
        ADD_FAILURE() << "cannot open " << Package;
        return Values;
    }
    MSIHANDLE View = 0;
    if (MsiDatabaseOpenViewA(Database, Query.c_str(), &View) == ERROR_SUCCESS &&
        MsiViewExecute(View, 0) == ERROR_SUCCESS) {
        MSIHANDLE Record = 0;
        while (MsiViewFetch(View, &Record) == ERROR_SUCCESS) {
            char Text[1024] = {};
            DWORD Size = sizeof Text;
            MsiRecordGetStringA(Record, 1, Text, &Size);
            Values.push_back(Text);
            MsiCloseHandle(Record);
        }
        MsiViewClose(View);
    } else {
        ADD_FAILURE() << "cannot run " << Query;
    }
    MsiCloseHandle(View);
    MsiCloseHandle(Database);
    return Values;
}

class PackageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { CoInitialize(nullptr); }
    static void TearDownTestSuite() { CoUninitialize(); }

    void SetUp() override {
        ASSERT_TRUE(FileExists(Package)) << Package << " is missing: scripts/build msi makes it";
        ASSERT_TRUE(FileExists(Upgrade)) << Upgrade << " is missing: the test's setup makes it";
        ASSERT_TRUE(FileExists(Failing)) << Failing << " is missing: the test's setup makes it";
        char Programs[MAX_PATH] = {};
        ExpandEnvironmentStringsA("%ProgramW6432%\\Velmora\\", Programs, sizeof Programs);
        InstallDir = Programs;
        ASSERT_TRUE(ProgramsAndFeaturesEntries().empty()) << "a Velmora is installed in the prefix already";
        ASSERT_FALSE(DirectoryExists(InstallDir)) << InstallDir << " is there already";
        StartupFile = ShellFolder(CSIDL_STARTUP) + kNotesName;
        StoredFile = InstallDir + "startmenu\\" + std::to_string(kUserFolder) + "\\" + kNotesName;
        ASSERT_EQ(RunData(HKEY_CURRENT_USER, "Velm Pkg User"), "(missing)");
        ASSERT_EQ(RunData(HKEY_LOCAL_MACHINE, "Velm Pkg Machine"), "(missing)");
        ASSERT_FALSE(FileExists(StartupFile));
    }

    void TearDown() override {
        // Whatever a failed test left: the package, the entries it may have given back, the folder.
        for (const std::string& Code : ProgramsAndFeaturesEntries(true))
            Msiexec("/x " + Code + " /qn");
        DeleteRunValue(HKEY_CURRENT_USER, "Velm Pkg User");
        DeleteRunValue(HKEY_LOCAL_MACHINE, "Velm Pkg Machine");
        DeleteRunValue(HKEY_LOCAL_MACHINE, kOwnRunValue);
        DeleteFileA(StartupFile.c_str());
        RemoveTree(InstallDir);
    }

    // msiexec's exit code; ~0 when it does not end within two minutes.
    static DWORD Msiexec(const std::string& Args) {
        char System[MAX_PATH] = {};
        GetSystemDirectoryA(System, sizeof System);
        Process P = Process::Start(std::string(System) + "\\msiexec.exe", Args);
        if (!P.Valid() || !P.Wait(120000))
            return ~0u;
        return P.ExitCode();
    }

    // Two Run values and a Startup file under management, as a prepared list holds them: no Run
    // values file comes with it, so each value goes back as the plain join of its command (quotes
    // only around a path with a blank).
    std::vector<CommandRecord> Managed() const {
        return {
            {ckProgram, HKCU_ROOT, "C:\\Tools\\tray.exe", "-min", 32, "Velm Pkg User", 1},
            {ckInternal, 0, "", "", 2000, "Delay", 1},
            {ckProgram, HKLM_ROOT, "C:\\Program Files\\Sync\\sync.exe", "/background", 16384, "Velm Pkg Machine", 1},
            {ckStartMenu, kUserFolder, kNotesName, "", 32, kNotesName, 1},
        };
    }
    // The stored file in its storage folder: the entry has left the Startup folder.
    void StoreStartupFile() {
        ASSERT_TRUE(CreateDirectoryA((InstallDir + "startmenu").c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryA((InstallDir + "startmenu\\" + std::to_string(kUserFolder)).c_str(), nullptr));
        ASSERT_TRUE(WriteFileBytes(StoredFile, kNotes));
    }

    // The Start-menu shortcuts named Velmora. Windows puts a per-machine package's into the
    // all-users Programs folder; Wine's msiexec puts it into the user's.
    static std::vector<std::string> MenuShortcuts() {
        std::vector<std::string> Found;
        for (int Csidl : {CSIDL_COMMON_PROGRAMS, CSIDL_PROGRAMS})
            if (FileExists(ShellFolder(Csidl) + "Velmora.lnk"))
                Found.push_back(ShellFolder(Csidl) + "Velmora.lnk");
        return Found;
    }

    void ExpectInstalled(const std::string& Version) {
        EXPECT_TRUE(FileExists(InstallDir + "Velm.exe"));
        EXPECT_EQ(RunData(HKEY_LOCAL_MACHINE, kOwnRunValue), "\"" + InstallDir + "Velm.exe\" /S");
        const std::vector<std::string> Shortcuts = MenuShortcuts();
        ASSERT_EQ(Shortcuts.size(), 1u);
        std::string Target, Arguments, WorkDir;
        int Show = 0;
        ResolveShortcut(Shortcuts[0], Target, Arguments, WorkDir, Show);
        EXPECT_EQ(Target, InstallDir + "Velm.exe");
        EXPECT_EQ(ProgramsAndFeaturesEntries(),
                  std::vector<std::string>{Version + "|" + VELM_COMPANY + "|" + std::string(kHomePage)});
    }

    void ExpectEverythingOfVelmoraGone() {
        EXPECT_FALSE(DirectoryExists(InstallDir)) << ::testing::PrintToString(FilesBelow(InstallDir));
        EXPECT_EQ(RunData(HKEY_LOCAL_MACHINE, kOwnRunValue), "(missing)");
        EXPECT_TRUE(MenuShortcuts().empty());
        EXPECT_TRUE(ProgramsAndFeaturesEntries().empty());
    }

    const std::string Package = WinPath(VELM_MSI_PACKAGE);
    const std::string Upgrade = WinPath(VELM_MSI_UPGRADE);
    const std::string Failing = WinPath(VELM_MSI_FAILING);
    static constexpr const char* kNotesName = "Velm Pkg Notes.txt";
    const std::string kNotes = std::string("notes \x01\x00\xff", 9);
    std::string InstallDir;
    std::string StartupFile;
    std::string StoredFile;
    TempDir Share{"velmshare"};
};

TEST_F(PackageTest, FleetInstallUpgradeAndUninstallGiveEveryEntryBack) {
    WriteCommandFile(Share / "office.dat", Managed());
    const std::string Prepared = FileText(Share / "office.dat");
    ASSERT_EQ(Msiexec("/i \"" + Package + "\" /qn COMMANDLIST=\"" + (Share / "office.dat") + "\""), 0u);
    ExpectInstalled(VELM_VERSION_STRING);
    EXPECT_EQ(FileText(InstallDir + "comms.dat"), Prepared);

    // The entries are under management: the Run values are not there, the file is stored.
    StoreStartupFile();
    ASSERT_TRUE(WriteFileBytes(InstallDir + "options.ini", "[]\r\nCommands=comms.dat\r\n\r\n[Columns]\r\n0=90\r\n"));
    ASSERT_TRUE(WriteFileBytes(InstallDir + "update servers.txt", "http://updates.example/\r\n"));
    auto Data = FilesBelow(InstallDir);
    Data.erase("Velm.exe");

    // A newer package with another prepared list: Velmora's data stays exactly as it was.
    WriteCommandFile(Share / "other.dat", {{ckInternal, 0, "", "", 1, "Other", 1}});
    ASSERT_EQ(Msiexec("/i \"" + Upgrade + "\" /qn COMMANDLIST=\"" + (Share / "other.dat") + "\""), 0u);
    ExpectInstalled(VELM_MSI_UPGRADE_VERSION);
    auto After = FilesBelow(InstallDir);
    EXPECT_EQ(After.erase("Velm.exe"), 1u);
    EXPECT_EQ(After, Data);
    EXPECT_EQ(RunData(HKEY_CURRENT_USER, "Velm Pkg User"), "(missing)");
    EXPECT_EQ(RunData(HKEY_LOCAL_MACHINE, "Velm Pkg Machine"), "(missing)");
    EXPECT_FALSE(FileExists(StartupFile));

    ASSERT_EQ(Msiexec("/x \"" + Upgrade + "\" /qn"), 0u);
    EXPECT_EQ(RunData(HKEY_CURRENT_USER, "Velm Pkg User"), "C:\\Tools\\tray.exe -min");
    EXPECT_EQ(RunData(HKEY_LOCAL_MACHINE, "Velm Pkg Machine"), "\"C:\\Program Files\\Sync\\sync.exe\" /background");
    EXPECT_EQ(FileText(StartupFile), kNotes);
    ExpectEverythingOfVelmoraGone();
}

TEST_F(PackageTest, AnEntryThatCannotGoBackKeepsTheFolderWithItsCommandAndStoredFile) {
    ASSERT_EQ(Msiexec("/i \"" + Package + "\" /qn"), 0u);
    ExpectInstalled(VELM_VERSION_STRING);
    EXPECT_FALSE(FileExists(InstallDir + "comms.dat"));
    const std::vector<CommandRecord> Managed = {this->Managed()[0], this->Managed()[3]};
    WriteCommandFile(InstallDir + "comms.dat", Managed);
    StoreStartupFile();
    // Its name is taken in the Startup folder by somebody else's file.
    ASSERT_TRUE(WriteFileBytes(StartupFile, "another program's file"));

    // The uninstall itself succeeds; what could not go back stays.
    ASSERT_EQ(Msiexec("/x \"" + Package + "\" /qn"), 0u);
    EXPECT_EQ(RunData(HKEY_CURRENT_USER, "Velm Pkg User"), "C:\\Tools\\tray.exe -min");
    EXPECT_EQ(FileText(StartupFile), "another program's file");
    EXPECT_EQ(FileText(StoredFile), kNotes);
    EXPECT_EQ(ReadCommandFile(InstallDir + "comms.dat"), std::vector<CommandRecord>{Managed[1]});
    const std::string Note = FileText(InstallDir + kNotRestoredNoteName);
    EXPECT_NE(Note.find(InstallDir), std::string::npos) << Note;
    EXPECT_NE(Note.find(kNotesName), std::string::npos) << Note;
    EXPECT_FALSE(FileExists(InstallDir + "Velm.exe"));
    EXPECT_EQ(RunData(HKEY_LOCAL_MACHINE, kOwnRunValue), "(missing)");
    EXPECT_TRUE(ProgramsAndFeaturesEntries().empty());
}

// A kill left the Startup file's restore in flight: the file is back in its Startup folder, its
// command still in the list, and the journal beside it. The uninstall settles that step first, gives
// every entry back, and nothing of Velmora stays.
TEST_F(PackageTest, TheUninstallSettlesAStepLeftInFlightAndLeavesNothingBehind) {
    ASSERT_EQ(Msiexec("/i \"" + Package + "\" /qn"), 0u);
    WriteCommandFile(InstallDir + "comms.dat", Managed());
    ASSERT_TRUE(WriteFileBytes(InstallDir + "options.ini", "[]\r\nCommands=comms.dat\r\n"));
    ASSERT_TRUE(WriteFileBytes(StartupFile, kNotes));
    ASSERT_TRUE(
        WriteFileBytes(InstallDir + "comms.dat.journal", JournalText(TJournalStep::Restore, Managed()[3], 4, 4)));

    ASSERT_EQ(Msiexec("/x \"" + Package + "\" /qn"), 0u);
    EXPECT_EQ(RunData(HKEY_CURRENT_USER, "Velm Pkg User"), "C:\\Tools\\tray.exe -min");
    EXPECT_EQ(RunData(HKEY_LOCAL_MACHINE, "Velm Pkg Machine"), "\"C:\\Program Files\\Sync\\sync.exe\" /background");
    EXPECT_EQ(FileText(StartupFile), kNotes);
    ExpectEverythingOfVelmoraGone();
}

// Windows hands COMMANDLIST on to the part of a per-machine install that runs with the installer's
// rights (where the custom action formats its command line) only when SecureCustomProperties lists
// it; the upgrade's properties must stay listed beside it.
TEST_F(PackageTest, SecureCustomPropertiesListsTheCommandListAndEveryUpgradeProperty) {
    const std::vector<std::string> Rows =
        TableColumn(Package, "SELECT `Value` FROM `Property` WHERE `Property` = 'SecureCustomProperties'");
    ASSERT_EQ(Rows.size(), 1u) << ::testing::PrintToString(Rows);
    std::set<std::string> Listed;
    std::istringstream Names(Rows[0]);
    for (std::string Name; std::getline(Names, Name, ';');)
        Listed.insert(Name);
    EXPECT_EQ(Listed, (std::set<std::string>{"COMMANDLIST", "WIX_UPGRADE_DETECTED", "WIX_DOWNGRADE_DETECTED"}));
    const std::vector<std::string> UpgradeProperties = TableColumn(Package, "SELECT `ActionProperty` FROM `Upgrade`");
    EXPECT_EQ(UpgradeProperties.size(), 2u);
    for (const std::string& Property : UpgradeProperties)
        EXPECT_EQ(Listed.count(Property), 1u) << Property;
}

// The older version is removed inside the install, right after InstallInitialize, before anything
// of the newer one is in place: a failure later on makes Windows' rollback put it back.
TEST_F(PackageTest, TheOlderVersionIsRemovedInsideTheInstall) {
    const std::vector<std::string> Actions =
        TableColumn(Package, "SELECT `Action` FROM `InstallExecuteSequence` ORDER BY `Sequence`");
    const auto Initialize = std::find(Actions.begin(), Actions.end(), "InstallInitialize");
    ASSERT_NE(Initialize, Actions.end());
    ASSERT_NE(Initialize + 1, Actions.end());
    EXPECT_EQ(*(Initialize + 1), "RemoveExistingProducts") << ::testing::PrintToString(Actions);
}

// A file that is not a command list (here a program) is refused by Velm.exe's /commandlist, and the
// install fails and is rolled back.
TEST_F(PackageTest, AFileThatIsNotACommandListStopsTheInstall) {
    char System[MAX_PATH] = {};
    GetSystemDirectoryA(System, sizeof System);
    ASSERT_TRUE(CopyFileTo(std::string(System) + "\\hostname.exe", Share / "office.dat"));
    const DWORD Code = Msiexec("/i \"" + Package + "\" /qn COMMANDLIST=\"" + (Share / "office.dat") + "\"");
    EXPECT_NE(Code, 0u);
    EXPECT_NE(Code, ~0u);
    EXPECT_FALSE(FileExists(InstallDir + "comms.dat"));
    ExpectEverythingOfVelmoraGone();
}

// An upgrade whose last step fails (a package only this test uses) changes nothing of Velmora's data
// and gives no entry back; the older package then installs again over that data as it was, and the
// newer one upgrades it. Windows' rollback also puts the older version itself back; Wine's msiexec
// undoes only the steps of the failed install, not the older version's removal inside it, so here
// the older version is gone after the failure until it is installed again.
TEST_F(PackageTest, AFailedUpgradeKeepsVelmorasDataAndEveryEntryManaged) {
    WriteCommandFile(Share / "office.dat", Managed());
    ASSERT_EQ(Msiexec("/i \"" + Package + "\" /qn COMMANDLIST=\"" + (Share / "office.dat") + "\""), 0u);
    StoreStartupFile();
    ASSERT_TRUE(WriteFileBytes(InstallDir + "options.ini", "[]\r\nCommands=comms.dat\r\n"));
    ASSERT_TRUE(WriteFileBytes(InstallDir + "update servers.txt", "http://updates.example/\r\n"));
    auto Data = FilesBelow(InstallDir);
    Data.erase("Velm.exe");
    auto ExpectDataAndEntriesAsTheyWere = [&] {
        auto Now = FilesBelow(InstallDir);
        Now.erase("Velm.exe");
        EXPECT_EQ(Now, Data);
        EXPECT_EQ(RunData(HKEY_CURRENT_USER, "Velm Pkg User"), "(missing)");
        EXPECT_EQ(RunData(HKEY_LOCAL_MACHINE, "Velm Pkg Machine"), "(missing)");
        EXPECT_FALSE(FileExists(StartupFile));
    };

    const DWORD Code = Msiexec("/i \"" + Failing + "\" /qn");
    EXPECT_NE(Code, 0u);
    EXPECT_NE(Code, ~0u);
    ExpectDataAndEntriesAsTheyWere();
    for (const std::string& Entry : ProgramsAndFeaturesEntries())
        EXPECT_EQ(Entry.rfind(std::string(VELM_VERSION_STRING) + "|", 0), 0u) << Entry;

    ASSERT_EQ(Msiexec("/i \"" + Package + "\" /qn"), 0u);
    ExpectInstalled(VELM_VERSION_STRING);
    ExpectDataAndEntriesAsTheyWere();
    ASSERT_EQ(Msiexec("/i \"" + Upgrade + "\" /qn"), 0u);
    ExpectInstalled(VELM_MSI_UPGRADE_VERSION);
    ExpectDataAndEntriesAsTheyWere();

    ASSERT_EQ(Msiexec("/x \"" + Upgrade + "\" /qn"), 0u);
    EXPECT_EQ(RunData(HKEY_CURRENT_USER, "Velm Pkg User"), "C:\\Tools\\tray.exe -min");
    EXPECT_EQ(FileText(StartupFile), kNotes);
    ExpectEverythingOfVelmoraGone();
}

// The uninstall gives back the list for everyone and the own list of every profile on the computer:
// the test's own user (logged on) and a second user the test makes (a profile folder, a registry
// file written with RegSaveKey, an entry in ProfileList), whose registry file Velm.exe loads for the
// time being. Each user's Run value goes into that user's registry, each stored file into that
// profile's Startup folder, byte for byte.
TEST_F(PackageTest, TheUninstallGivesBackTheListOfEveryProfile) {
    OtherProfile other("S-1-5-21-1111-2222-3333-1003");
    ASSERT_EQ(other.Saved(), ERROR_SUCCESS);
    const bool hiveKeepsWrites = other.HiveKeepsWrites();
    const std::optional<TProfile> mine = ProfileOf(ProcessUserSid());
    ASSERT_TRUE(mine);
    const std::string myList = mine->Folder + "\\AppData\\Local\\Velmora\\";
    ASSERT_FALSE(FileExists(myList + "comms.dat")) << "a list of the prefix's user was left behind";
    // Whatever of the test user's list the uninstall left.
    struct Cleanup {
        std::string list;
        ~Cleanup() {
            for (const char* name : {"comms.dat", "comms.dat.journal", "options.ini", kNotRestoredNoteName})
                DeleteFileA((list + name).c_str());
            RemoveTree(list + "startmenu\\");
        }
    } cleanup{myList};
    const std::string theirNotes = std::string("their notes \x02\x00", 14);
    const std::string myData = "\"C:\\Tools\\tray.exe\" -min";
    const std::string theirData = "\"C:\\Tools\\theirs.exe\" -t";
    const CommandRecord theirs = {ckProgram, HKCU_ROOT, "C:\\Tools\\theirs.exe", "-t", 32, "Velm Pkg Theirs", 1};
    const CommandRecord theirFile = {ckStartMenu, kUserFolder, "Velm Pkg Theirs.txt", "", 32, "Velm Pkg Theirs.txt", 1};

    ASSERT_EQ(Msiexec("/i \"" + Package + "\" /qn"), 0u);
    WriteCommandFile(InstallDir + "comms.dat", {Managed()[2]});
    MakeFolders(myList + "startmenu\\1");
    WriteCommandFile(myList + "comms.dat", {Managed()[0], Managed()[3]});
    // The Run values as they were taken, kept beside each list: they go back byte for byte.
    ASSERT_TRUE(WriteFileBytes(TakenRunValuesPathOf(myList + "comms.dat"),
                               FormatTakenRunValues({{HKCU_ROOT, "Velm Pkg User", {REG_SZ, myData}}})));
    ASSERT_TRUE(WriteFileBytes(myList + "startmenu\\1\\" + kNotesName, kNotes));
    MakeFolders(other.ListFolder() + "startmenu\\1");
    WriteCommandFile(other.ListFolder() + "comms.dat", {theirs, theirFile});
    ASSERT_TRUE(WriteFileBytes(TakenRunValuesPathOf(other.ListFolder() + "comms.dat"),
                               FormatTakenRunValues({{HKCU_ROOT, "Velm Pkg Theirs", {REG_SZ, theirData}}})));
    ASSERT_TRUE(WriteFileBytes(other.ListFolder() + "startmenu\\1\\Velm Pkg Theirs.txt", theirNotes));

    ASSERT_EQ(Msiexec("/x \"" + Package + "\" /qn"), 0u);
    EXPECT_EQ(RunData(HKEY_LOCAL_MACHINE, "Velm Pkg Machine"), "\"C:\\Program Files\\Sync\\sync.exe\" /background");
    EXPECT_EQ(RunData(HKEY_CURRENT_USER, "Velm Pkg User"), myData);
    EXPECT_EQ(FileText(StartupFile), kNotes);
    EXPECT_FALSE(FileExists(myList + "comms.dat"));
    EXPECT_FALSE(FileExists(TakenRunValuesPathOf(myList + "comms.dat")));
    EXPECT_FALSE(DirectoryExists(myList + "startmenu"));
    EXPECT_EQ(FileText(other.Startup() + "\\Velm Pkg Theirs.txt"), theirNotes);
    EXPECT_EQ(RunData(HKEY_CURRENT_USER, "Velm Pkg Theirs"), "(missing)") << "not into this user's registry";
    if (hiveKeepsWrites) {
        EXPECT_EQ(other.RunData("Velm Pkg Theirs"), theirData);
        EXPECT_FALSE(DirectoryExists(other.ListFolder()));
    } else {
        // Wine 8 drops what is written into a registry file loaded for the time being: the value
        // stays in that user's list, and the note in that user's folder says so.
        EXPECT_EQ(other.RunData("Velm Pkg Theirs"), "(missing)");
        EXPECT_EQ(ReadCommandFile(other.ListFolder() + "comms.dat"), std::vector<CommandRecord>{theirs});
        EXPECT_NE(FileText(other.ListFolder() + kNotRestoredNoteName).find("Velm Pkg Theirs"), std::string::npos);
        // The administrator who uninstalls finds the same in Velmora's own folder, which holds
        // nothing else any more.
        const auto left = FilesBelow(InstallDir);
        ASSERT_EQ(left.size(), 1u) << ::testing::PrintToString(left);
        EXPECT_NE(left.begin()->second.find(other.ListFolder()), std::string::npos);
        ASSERT_TRUE(DeleteFileA((InstallDir + kNotRestoredNoteName).c_str()));
        ASSERT_TRUE(RemoveDirectoryA(InstallDir.c_str()));
    }
    ExpectEverythingOfVelmoraGone();
}

// A Velmora window left open (here the test holds the lock of the list for everyone as Velm.exe
// does) means /restoreall could try nothing: the uninstall stops before anything is removed, with the
// reason for its message; UNINSTALLANYWAY=1 uninstalls all the same and leaves the list and the note.
TEST_F(PackageTest, AnOpenVelmoraStopsTheUninstallAndUninstallAnywayLeavesTheList) {
    ASSERT_EQ(Msiexec("/i \"" + Package + "\" /qn"), 0u);
    WriteCommandFile(InstallDir + "comms.dat", {Managed()[2]});
    TListLock open;
    ASSERT_EQ(open.Take(InstallDir), TListLock::Held);

    const DWORD stopped = Msiexec("/x \"" + Package + "\" /qn");
    EXPECT_NE(stopped, 0u);
    EXPECT_NE(stopped, ~0u);
    ExpectInstalled(VELM_VERSION_STRING);
    EXPECT_EQ(ReadCommandFile(InstallDir + "comms.dat"), std::vector<CommandRecord>{Managed()[2]});
    EXPECT_EQ(RunData(HKEY_LOCAL_MACHINE, "Velm Pkg Machine"), "(missing)");
    char why[1024] = {};
    DWORD size = sizeof why - 1;
    EXPECT_EQ(RegGetValueA(HKEY_CURRENT_USER, kRestoreCheckKey, kRestoreCheckValue, RRF_RT_REG_SZ, nullptr, why, &size),
              ERROR_SUCCESS);
    EXPECT_NE(std::string(why).find("Another copy of Velmora is open"), std::string::npos) << why;

    ASSERT_EQ(Msiexec("/x \"" + Package + "\" /qn UNINSTALLANYWAY=1"), 0u);
    EXPECT_FALSE(FileExists(InstallDir + "Velm.exe"));
    EXPECT_TRUE(ProgramsAndFeaturesEntries().empty());
    EXPECT_EQ(ReadCommandFile(InstallDir + "comms.dat"), std::vector<CommandRecord>{Managed()[2]});
    EXPECT_NE(FileText(InstallDir + kNotRestoredNoteName).find("No entry was put back"), std::string::npos);
    EXPECT_EQ(RunData(HKEY_LOCAL_MACHINE, "Velm Pkg Machine"), "(missing)");
    HKEY answer = nullptr;
    EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, kRestoreCheckKey, 0, KEY_READ, &answer), ERROR_SUCCESS)
        << "the check's answer is of no more use once Velmora is gone";
    if (answer)
        RegCloseKey(answer);
    RegDeleteKeyValueA(HKEY_CURRENT_USER, kRestoreCheckKey, kRestoreCheckValue);
}

}  // namespace
