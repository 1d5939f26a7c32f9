// Giving every managed entry back before an uninstall, against the prefix's real Run keys and
// Startup folders: what goes back, what stays when an entry is blocked, and that a list that
// cannot be read is not touched.
#include "win/restoreall.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/fileio.h"
#include "core/profilepaths.h"
#include "core/takenrunvalues.h"
#include "support/entriesfixture.h"
#include "support/commandfiles.h"
#include "support/otherprofile.h"
#include "support/registryfixtures.h"
#include "win/executable.h"
#include "win/handles.h"
#include "win/listlock.h"
#include "win/profiles.h"
#include "win/selfregistration.h"
#include "win/userplaces.h"

using namespace wintest;

namespace {

constexpr uint32_t kUserFolder = 1;  // the user's Startup folder on NT 6 and later

class RestoreAllTest : public StartupEntriesTest {
protected:
    void SetUp() override {
        StartupEntriesTest::SetUp();
        Track(HKEY_CURRENT_USER, "Velm RA User");
        Track(HKEY_LOCAL_MACHINE, "Velm RA Machine");
        Track(HKEY_LOCAL_MACHINE, kOwnRunValue);
        TrackFile(Places.StartupFolders.at(kUserFolder) + "Velm RA Notes.txt");
        TrackFile(Places.StoredFilePath(kUserFolder, "Velm RA Notes.txt"));
    }

    // The three entries under management as a command file holds them, with a Delay between.
    std::vector<CommandRecord> Managed() const {
        return {
            {ckProgram, HKCU_ROOT, "C:\\Tools\\tray.exe", "-min", 32, "Velm RA User", 1},
            {ckInternal, 0, "", "", 500, "Delay", 1},
            {ckProgram, HKLM_ROOT, "C:\\Program Files\\B\\b.exe", "/quiet /x", 128, "Velm RA Machine", 0},
            {ckStartMenu, kUserFolder, "Velm RA Notes.txt", "", 32, "Velm RA Notes.txt", 1},
        };
    }
    // The Run values as they were taken over, beside the list Velmora saved.
    void PutTakenValues(const std::string& ListName,
                        const std::string& UserData,
                        const std::string& MachineData,
                        uint32_t MachineType = REG_SZ) {
        ASSERT_TRUE(WriteFileBytes(TakenRunValuesPathOf(App / ListName),
                                   FormatTakenRunValues({{HKCU_ROOT, "Velm RA User", {REG_SZ, UserData}},
                                                         {HKLM_ROOT, "Velm RA Machine", {MachineType, MachineData}}})));
    }
    // The stored file, and the list in the command file options.ini names.
    void PutUnderManagement(const std::string& ListName) {
        ASSERT_TRUE(WriteFileBytes(Places.StoredFilePath(kUserFolder, "Velm RA Notes.txt"), kNotes));
        WriteCommandFile(App / ListName, Managed());
        ASSERT_NO_FATAL_FAILURE(PutTakenValues(ListName, kUserData, kMachineData));
        ASSERT_TRUE(WriteFileBytes(App / "options.ini", "[]\r\nCommands=" + ListName + "\r\n"));
        ASSERT_TRUE(WriteFileBytes(App / "update servers.txt", "http://updates.example/\r\n"));
    }
    std::string RunData(HKEY Root, const std::string& Name, DWORD* Type = nullptr) {
        std::string Data;
        return ReadRunValue(Root, Name, Data, Type) ? Data : "(missing)";
    }
    const std::string kNotes = std::string("notes \x01\x00\xff", 9);
    const std::string kUserData = "\"C:\\Tools\\tray.exe\" -min";
    const std::string kMachineData = "\"C:\\Program Files\\B\\b.exe\" /quiet /x";
};

TEST_F(RestoreAllTest, EveryEntryGoesBackAndVelmorasFilesGo) {
    PutUnderManagement("office.dat");
    // Velmora's own value as this executable registered it.
    PutRunValue(HKEY_LOCAL_MACHINE, kOwnRunValue, OwnRunData(ExecutablePath()));

    TRestoreAllReport Report = RestoreAll(Registry, Places);
    EXPECT_TRUE(Report.AllBack()) << ::testing::PrintToString(Report.Problems);

    DWORD Type = 0;
    EXPECT_EQ(RunData(HKEY_CURRENT_USER, "Velm RA User", &Type), kUserData);
    EXPECT_EQ(Type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(RunData(HKEY_LOCAL_MACHINE, "Velm RA Machine"), kMachineData);
    EXPECT_EQ(FileText(Places.StartupFolders[kUserFolder] + "Velm RA Notes.txt"), kNotes);
    EXPECT_EQ(RunData(HKEY_LOCAL_MACHINE, kOwnRunValue), "(missing)");
    // Nothing of Velmora's is left in its folder.
    for (const char* Name :
         {"office.dat", "office.dat.runvalues", "options.ini", "update servers.txt", kNotRestoredNoteName})
        EXPECT_FALSE(FileExists(App / Name)) << Name;
    EXPECT_FALSE(DirectoryExists(Places.StorageRoot()));
}

TEST_F(RestoreAllTest, ABlockedEntryStaysWithItsStoredFileAndTheOthersGoBack) {
    PutUnderManagement("comms.dat");
    // A file of the same name is in the Startup folder again; it is somebody else's.
    const std::string Blocker = Places.StartupFolders[kUserFolder] + "Velm RA Notes.txt";
    ASSERT_TRUE(WriteFileBytes(Blocker, "another program's file"));
    // Another copy of Velmora registered itself since: its value is not this one's to remove.
    const std::string OtherCopy = "\"C:\\Other\\Velm.exe\" /S";
    PutRunValue(HKEY_LOCAL_MACHINE, kOwnRunValue, OtherCopy);

    TRestoreAllReport Report = RestoreAll(Registry, Places);
    ASSERT_EQ(Report.Problems.size(), 1u) << ::testing::PrintToString(Report.Problems);
    EXPECT_NE(Report.Problems[0].find("Velm RA Notes.txt"), std::string::npos) << Report.Problems[0];

    EXPECT_EQ(RunData(HKEY_CURRENT_USER, "Velm RA User"), kUserData);
    EXPECT_EQ(RunData(HKEY_LOCAL_MACHINE, "Velm RA Machine"), kMachineData);
    EXPECT_EQ(FileText(Blocker), "another program's file");
    EXPECT_EQ(FileText(Places.StoredFilePath(kUserFolder, "Velm RA Notes.txt")), kNotes);
    // The list keeps exactly the command that did not go back, and the rest of Velmora's files stay.
    EXPECT_EQ(ReadCommandFile(App / "comms.dat"), std::vector<CommandRecord>{Managed()[3]});
    EXPECT_EQ(FileText(App / "options.ini"), "[]\r\nCommands=comms.dat\r\n");
    EXPECT_EQ(FileText(App / "update servers.txt"), "http://updates.example/\r\n");
    EXPECT_EQ(RunData(HKEY_LOCAL_MACHINE, kOwnRunValue), OtherCopy);

    // The note names the folder and the entry, and goes once a later run gets everything back.
    ReportRestoreAll(Places.Folder, Report);
    const std::string Note = FileText(App / kNotRestoredNoteName);
    EXPECT_NE(Note.find(App.Path()), std::string::npos) << Note;
    EXPECT_NE(Note.find("Velm RA Notes.txt"), std::string::npos) << Note;
    ASSERT_TRUE(DeleteFileA(Blocker.c_str()));
    Report = RestoreAll(Registry, Places);
    EXPECT_TRUE(Report.AllBack()) << ::testing::PrintToString(Report.Problems);
    ReportRestoreAll(Places.Folder, Report);
    EXPECT_EQ(FileText(Blocker), kNotes);
    EXPECT_FALSE(FileExists(App / kNotRestoredNoteName));
    EXPECT_FALSE(FileExists(App / "comms.dat"));
}

// Commands that can never go back as they are end the run all the same, each named once, and
// stay in the list: a machine value of the caption's name that starts another program, and a
// Startup-file command from a foreign list whose file name is a path.
TEST_F(RestoreAllTest, CommandsThatCannotGoBackEndTheRunAndStay) {
    const std::string Theirs = "\"C:\\Vendor\\agent.exe\" -tray";
    PutRunValue(HKEY_LOCAL_MACHINE, "Velm RA Machine", Theirs);
    const std::vector<CommandRecord> Stuck = {
        {ckProgram, HKLM_ROOT, "C:\\Added\\mine.exe", "", 32, "Velm RA Machine", 1},
        {ckStartMenu, kUserFolder, "..\\..\\evil.lnk", "", 32, "evil.lnk", 1},
    };
    std::vector<CommandRecord> Records = Stuck;
    Records.push_back(Managed()[0]);
    WriteCommandFile(App / "comms.dat", Records);
    ASSERT_NO_FATAL_FAILURE(PutTakenValues("comms.dat", kUserData, kMachineData));
    ASSERT_TRUE(WriteFileBytes(App / "options.ini", "[]\r\nCommands=comms.dat\r\n"));

    TRestoreAllReport Report = RestoreAll(Registry, Places);
    ASSERT_EQ(Report.Problems.size(), 2u) << ::testing::PrintToString(Report.Problems);
    EXPECT_NE(Report.Problems[0].find("Velm RA Machine"), std::string::npos) << Report.Problems[0];
    EXPECT_NE(Report.Problems[1].find("evil.lnk"), std::string::npos) << Report.Problems[1];
    EXPECT_EQ(RunData(HKEY_LOCAL_MACHINE, "Velm RA Machine"), Theirs);
    EXPECT_EQ(RunData(HKEY_CURRENT_USER, "Velm RA User"), kUserData);
    EXPECT_EQ(ReadCommandFile(App / "comms.dat"), Stuck);
}

// The values go back as they were taken over, type and all; a list without the file beside it (a
// prepared list, or one of an older Velmora) gives its programs back by the plain join.
TEST_F(RestoreAllTest, RunValuesGoBackAsTheyWereTakenOrByThePlainJoin) {
    struct Case {
        const char* what;
        bool kept;
        std::string userData, machineData;
        DWORD machineType;
    };
    const Case cases[] = {
        {"kept beside the list", true, "C:\\Tools\\tray.exe  -min", kMachineData, REG_EXPAND_SZ},
        {"a prepared list", false, "C:\\Tools\\tray.exe -min", kMachineData, REG_SZ},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CreateStorageFolders(Places);
        ASSERT_NO_FATAL_FAILURE(PutUnderManagement("comms.dat"));
        if (c.kept) {
            ASSERT_NO_FATAL_FAILURE(PutTakenValues("comms.dat", c.userData, c.machineData, c.machineType));
        } else {
            ASSERT_TRUE(DeleteFileA(TakenRunValuesPathOf(App / "comms.dat").c_str()));
        }
        const TRestoreAllReport report = RestoreAll(Registry, Places);
        EXPECT_TRUE(report.AllBack()) << ::testing::PrintToString(report.Problems);
        DWORD type = 0;
        EXPECT_EQ(RunData(HKEY_CURRENT_USER, "Velm RA User", &type), c.userData);
        EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
        EXPECT_EQ(RunData(HKEY_LOCAL_MACHINE, "Velm RA Machine", &type), c.machineData);
        EXPECT_EQ(type, c.machineType);
        EXPECT_FALSE(FileExists(App / "comms.dat"));
        EXPECT_FALSE(FileExists(App / "comms.dat.runvalues"));
        DeleteRunValue(HKEY_CURRENT_USER, "Velm RA User");
        DeleteRunValue(HKEY_LOCAL_MACHINE, "Velm RA Machine");
        DeleteFileA((Places.StartupFolders[kUserFolder] + "Velm RA Notes.txt").c_str());
    }
}

TEST_F(RestoreAllTest, AsTheSystemAccountTheUsersOwnEntriesStayManaged) {
    PutUnderManagement("comms.dat");
    // The system account's HKEY_CURRENT_USER and Startup folder are not the managing user's.
    TRestoreAllReport Report = RestoreAll(Registry, Places, false);
    ASSERT_EQ(Report.Problems.size(), 2u) << ::testing::PrintToString(Report.Problems);
    EXPECT_NE(Report.Problems[0].find("\"Velm RA User\""), std::string::npos) << Report.Problems[0];
    EXPECT_NE(Report.Problems[1].find("\"Velm RA Notes.txt\""), std::string::npos) << Report.Problems[1];

    EXPECT_EQ(RunData(HKEY_LOCAL_MACHINE, "Velm RA Machine"), kMachineData);
    EXPECT_EQ(RunData(HKEY_CURRENT_USER, "Velm RA User"), "(missing)");
    EXPECT_FALSE(FileExists(Places.StartupFolders[kUserFolder] + "Velm RA Notes.txt"));
    EXPECT_EQ(FileText(Places.StoredFilePath(kUserFolder, "Velm RA Notes.txt")), kNotes);
    EXPECT_EQ(ReadCommandFile(App / "comms.dat"), (std::vector<CommandRecord>{Managed()[0], Managed()[3]}));
    EXPECT_FALSE(RunsAsLocalSystem());
}

// A kill in the middle of a step leaves the Startup file in its folder while its command is still
// in the list, or only the journal of a finished step: settled first, every entry goes back and
// nothing of Velmora's stays.
TEST_F(RestoreAllTest, AStepLeftInFlightIsSettledFirstAndTheJournalGoes) {
    const CommandRecord notes = Managed()[3];
    struct Case {
        const char* what;
        TJournalStep step;
        bool inList;  // the command file still holds the Startup file's command
    } cases[] = {
        {"a restore cut before the command left the list", TJournalStep::Restore, true},
        {"a take-over cut before the file moved", TJournalStep::TakeOver, true},
        {"a restore done but for its journal", TJournalStep::Restore, false},
    };
    const std::string inStartup = Places.StartupFolders[kUserFolder] + "Velm RA Notes.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The storage folders, as every start of Velmora makes them (the case before removed them).
        CreateStorageFolders(Places);
        std::vector<CommandRecord> list = Managed();
        if (!c.inList)
            list.pop_back();
        WriteCommandFile(App / "comms.dat", list);
        ASSERT_NO_FATAL_FAILURE(PutTakenValues("comms.dat", kUserData, kMachineData));
        ASSERT_TRUE(WriteFileBytes(App / "options.ini", "[]\r\nCommands=comms.dat\r\n"));
        ASSERT_TRUE(WriteFileBytes(inStartup, kNotes));
        ASSERT_TRUE(WriteFileBytes(App / "comms.dat.journal", JournalText(c.step, notes, 4, 4)));

        TRestoreAllReport report = RestoreAll(Registry, Places);
        EXPECT_TRUE(report.AllBack()) << ::testing::PrintToString(report.Problems);
        EXPECT_EQ(RunData(HKEY_CURRENT_USER, "Velm RA User"), kUserData);
        EXPECT_EQ(RunData(HKEY_LOCAL_MACHINE, "Velm RA Machine"), kMachineData);
        EXPECT_EQ(FileText(inStartup), kNotes);
        for (const char* name : {"comms.dat", "comms.dat.journal", "comms.dat.runvalues", "options.ini"})
            EXPECT_FALSE(FileExists(App / name)) << name;
        EXPECT_FALSE(DirectoryExists(Places.StorageRoot()));

        DeleteRunValue(HKEY_CURRENT_USER, "Velm RA User");
        DeleteRunValue(HKEY_LOCAL_MACHINE, "Velm RA Machine");
        DeleteFileA(inStartup.c_str());
    }
}

// A step that cannot be settled now (its journal names a Startup folder this Windows lacks) would
// lose its journal to the next step's: nothing moves, and the report says why.
TEST_F(RestoreAllTest, AStepThatCannotBeSettledLeavesEveryEntryAsItIs) {
    PutUnderManagement("comms.dat");
    const std::string list = FileText(App / "comms.dat");
    CommandRecord elsewhere = Managed()[3];
    elsewhere.Origin = 99;
    const std::string journal = JournalText(TJournalStep::TakeOver, elsewhere, 5, 5);
    ASSERT_TRUE(WriteFileBytes(App / "comms.dat.journal", journal));

    TRestoreAllReport report = RestoreAll(Registry, Places);
    ASSERT_EQ(report.Problems.size(), 1u) << ::testing::PrintToString(report.Problems);
    EXPECT_NE(report.Problems[0].find("while it was managing \"Velm RA Notes.txt\", and cannot finish that step now"),
              std::string::npos)
        << report.Problems[0];
    EXPECT_NE(report.Problems[0].find("No entry was put back."), std::string::npos) << report.Problems[0];
    EXPECT_EQ(RunData(HKEY_CURRENT_USER, "Velm RA User"), "(missing)");
    EXPECT_EQ(RunData(HKEY_LOCAL_MACHINE, "Velm RA Machine"), "(missing)");
    EXPECT_FALSE(FileExists(Places.StartupFolders[kUserFolder] + "Velm RA Notes.txt"));
    EXPECT_EQ(FileText(Places.StoredFilePath(kUserFolder, "Velm RA Notes.txt")), kNotes);
    EXPECT_EQ(FileText(App / "comms.dat"), list);
    EXPECT_EQ(FileText(App / "comms.dat.journal"), journal);
}

TEST_F(RestoreAllTest, AListThatCannotBeReadIsNotTouched) {
    PutUnderManagement("comms.dat");
    const std::string List = FileText(App / "comms.dat");
    TRestoreAllReport Report;
    {
        // Another program holds the command file open without sharing it.
        UniqueFileHandle Lock(CreateFileA((App / "comms.dat").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(Lock);
        Report = RestoreAll(Registry, Places);
    }
    ASSERT_EQ(Report.Problems.size(), 1u) << ::testing::PrintToString(Report.Problems);
    EXPECT_NE(Report.Problems[0].find("cannot read its command file"), std::string::npos) << Report.Problems[0];
    EXPECT_EQ(RunData(HKEY_CURRENT_USER, "Velm RA User"), "(missing)");
    EXPECT_EQ(RunData(HKEY_LOCAL_MACHINE, "Velm RA Machine"), "(missing)");
    EXPECT_FALSE(FileExists(Places.StartupFolders[kUserFolder] + "Velm RA Notes.txt"));
    EXPECT_EQ(FileText(Places.StoredFilePath(kUserFolder, "Velm RA Notes.txt")), kNotes);
    EXPECT_EQ(FileText(App / "comms.dat"), List);
    EXPECT_TRUE(FileExists(App / "options.ini"));
}

// The uninstall over every list on the computer: the list for everyone, the own list of the
// test's user (whose profile is loaded: HKEY_USERS\<SID> is its HKEY_CURRENT_USER) and the own
// list of a second user whose profile is not loaded.
class RestoreEveryListTest : public RestoreAllTest {
protected:
    void SetUp() override {
        RestoreAllTest::SetUp();
        me_ = ProcessUserSid();
        const std::optional<TProfile> mine = ProfileOf(me_);
        ASSERT_TRUE(mine) << "ProfileList names the test's user " << me_;
        myList_ = UserListFolderOf(std::string(), mine->Folder, Places.OsKind);
        ASSERT_FALSE(FileExists(myList_ + "comms.dat")) << "a list of the prefix's user was left behind";
        ASSERT_EQ(other_.Saved(), ERROR_SUCCESS) << "RegSaveKey";
        // RegLoadKey takes the file RegSaveKey wrote, and its values read back (Windows and Wine).
        ASSERT_EQ(other_.RunData(OtherProfile::kPresent), "present");
        // Whether a registry file loaded for the time being keeps what is written into it:
        // Windows' does; Wine 8 drops it when the file is unloaded, and Velmora then leaves that
        // user's Run values managed, named in the note.
        TUserHive hive;
        std::string why;
        ASSERT_TRUE(hive.Open(other_.Profile(), why)) << why;
        ASSERT_TRUE(hive.LoadedHere());
        hiveKeepsWrites_ = hive.KeepsWrites();
        ASSERT_TRUE(hive.Close(why)) << why;
        Track(HKEY_CURRENT_USER, "Velm RA Older");
        TrackFile(Places.StartupFolders.at(kUserFolder) + "Velm RA Mine.txt");
    }
    void TearDown() override {
        for (const char* name : {"comms.dat", "comms.dat.journal", "options.ini", kNotRestoredNoteName})
            DeleteFileA((myList_ + name).c_str());
        DeleteFileA((myList_ + "startmenu\\1\\Velm RA Mine.txt").c_str());
        RestoreAllTest::TearDown();
    }

    // Every list under management: the machine's (with an older list's command of the user's
    // registry), the test user's own and the other user's own, each with a stored file.
    void PutEveryListUnderManagement() {
        PutUnderManagement("comms.dat");
        std::vector<CommandRecord> machine = Managed();
        machine.push_back(older_);
        WriteCommandFile(App / "comms.dat", machine);

        MakeFolders(myList_ + "startmenu\\1");
        WriteCommandFile(myList_ + "comms.dat", {mine_, mineFile_});
        ASSERT_TRUE(WriteFileBytes(myList_ + "startmenu\\1\\Velm RA Mine.txt", kNotes));

        MakeFolders(other_.ListFolder() + "startmenu\\1");
        WriteCommandFile(other_.ListFolder() + "comms.dat", {theirs_, theirFile_});
        ASSERT_TRUE(WriteFileBytes(other_.ListFolder() + "startmenu\\1\\Velm RA Theirs.txt", kTheirNotes));
        Track(HKEY_CURRENT_USER, mine_.Caption);
    }

    const std::string kOtherSid = "S-1-5-21-1111-2222-3333-1002";
    const std::string kTheirNotes = std::string("their notes \x02\x00", 14);
    const CommandRecord older_ = {ckProgram, HKCU_ROOT, "C:\\Tools\\older.exe", "-old", 32, "Velm RA Older", 1};
    const CommandRecord mine_ = {ckProgram, HKCU_ROOT, "C:\\Tools\\mine.exe", "-m", 32, "Velm RA Mine", 1};
    const CommandRecord mineFile_ = {ckStartMenu, kUserFolder, "Velm RA Mine.txt", "", 32, "Velm RA Mine.txt", 1};
    const CommandRecord theirs_ = {ckProgram, HKCU_ROOT, "C:\\Tools\\theirs.exe", "-t", 32, "Velm RA Theirs", 1};
    const CommandRecord theirFile_ = {ckStartMenu, kUserFolder, "Velm RA Theirs.txt", "", 32, "Velm RA Theirs.txt", 1};
    std::string me_, myList_;
    OtherProfile other_{kOtherSid};
    bool hiveKeepsWrites_ = false;
};

TEST_F(RestoreEveryListTest, EveryUsersEntriesGoBackIntoThatUsersOwnPlaces) {
    PutEveryListUnderManagement();
    TRestoreAllReport report = RestoreEveryList(Registry, Places, me_);
    EXPECT_FALSE(report.NothingTried);
    if (hiveKeepsWrites_) {
        EXPECT_TRUE(report.AllBack()) << ::testing::PrintToString(report.Problems);
    } else {
        ASSERT_EQ(report.Problems.size(), 1u) << ::testing::PrintToString(report.Problems);
        EXPECT_NE(report.Problems[0].find("\"Velm RA Theirs\""), std::string::npos) << report.Problems[0];
        EXPECT_NE(report.Problems[0].find("does not keep what is written into it"), std::string::npos);
    }

    // The machine's list, as before, and its older command of a user's place to the uninstalling user.
    EXPECT_EQ(RunData(HKEY_LOCAL_MACHINE, "Velm RA Machine"), kMachineData);
    EXPECT_EQ(RunData(HKEY_CURRENT_USER, "Velm RA User"), kUserData);
    EXPECT_EQ(RunData(HKEY_CURRENT_USER, "Velm RA Older"), "C:\\Tools\\older.exe -old");
    EXPECT_EQ(FileText(Places.StartupFolders[kUserFolder] + "Velm RA Notes.txt"), kNotes);
    EXPECT_FALSE(FileExists(App / "comms.dat"));
    // The test user's own list, into the loaded profile: HKEY_CURRENT_USER and the own Startup folder.
    EXPECT_EQ(RunData(HKEY_CURRENT_USER, "Velm RA Mine"), "C:\\Tools\\mine.exe -m");
    EXPECT_EQ(FileText(Places.StartupFolders[kUserFolder] + "Velm RA Mine.txt"), kNotes);
    EXPECT_FALSE(FileExists(myList_ + "comms.dat"));
    EXPECT_FALSE(DirectoryExists(myList_ + "startmenu"));
    // The other user's, into that profile's Startup folder and that user's registry file, and
    // nothing of theirs in this user's places.
    EXPECT_EQ(FileText(other_.Startup() + "\\Velm RA Theirs.txt"), kTheirNotes);
    EXPECT_FALSE(FileExists(Places.StartupFolders[kUserFolder] + "Velm RA Theirs.txt"));
    EXPECT_EQ(RunData(HKEY_CURRENT_USER, "Velm RA Theirs"), "(missing)");
    if (hiveKeepsWrites_) {
        EXPECT_EQ(other_.RunData("Velm RA Theirs"), "C:\\Tools\\theirs.exe -t");
        EXPECT_FALSE(FileExists(other_.ListFolder() + "comms.dat"));
        EXPECT_FALSE(DirectoryExists(other_.ListFolder())) << "an emptied folder of the user's goes";
    } else {
        // Kept in that user's list, the note in that user's folder says what stayed and why.
        EXPECT_EQ(other_.RunData("Velm RA Theirs"), "(missing)");
        EXPECT_EQ(ReadCommandFile(other_.ListFolder() + "comms.dat"), std::vector<CommandRecord>{theirs_});
        ReportRestoreAll(Places.Folder, report);
        const std::string note = FileText(other_.ListFolder() + kNotRestoredNoteName);
        EXPECT_NE(note.find("Velm RA Theirs"), std::string::npos) << note;
        EXPECT_NE(note.find(other_.ListFolder()), std::string::npos) << note;
        // The note in Velmora's folder says that what stayed is in that user's list, not here.
        const std::string machineNote = FileText(App / kNotRestoredNoteName);
        EXPECT_NE(machineNote.find("In the own list of"), std::string::npos) << machineNote;
        EXPECT_NE(machineNote.find("stays in its list"), std::string::npos) << machineNote;
        EXPECT_EQ(machineNote.find("is kept in this folder"), std::string::npos) << machineNote;
    }
    EXPECT_EQ(other_.RunData(OtherProfile::kPresent), "present") << "the rest of the user's registry is as it was";
    // The hive was unloaded again: Windows could load it at that user's next logon.
    UniqueKey stillLoaded;
    EXPECT_NE(RegOpenKeyExA(HKEY_USERS, ("Velmora restore " + kOtherSid).c_str(), 0, KEY_READ, stillLoaded.Put()),
              ERROR_SUCCESS);
}

// The user's keeping of removed entries lies inside the folder of the user's own list, beside
// the numbered storage folders: when the list has gone back whole, its files and storage folders
// go, and what the user removed stays kept, byte for byte, with the folders that hold it.
TEST_F(RestoreEveryListTest, TheUsersKeepingOfRemovedEntriesStaysWhenTheUsersListGoes) {
    PutEveryListUnderManagement();
    const std::string kept = myList_ + "startmenu\\removed\\2024-05-01 123010\\";
    const std::string record = "Kind=Run value\r\nName=Velm RA Kept\r\n";
    MakeFolders(kept);
    ASSERT_TRUE(WriteFileBytes(kept + "entry.txt", record));
    ASSERT_TRUE(WriteFileBytes(kept + "Velm RA Kept.txt", kNotes));

    const TRestoreAllReport report = RestoreEveryList(Registry, Places, me_);
    EXPECT_FALSE(report.NothingTried);
    EXPECT_EQ(RunData(HKEY_CURRENT_USER, "Velm RA Mine"), "C:\\Tools\\mine.exe -m");
    EXPECT_FALSE(FileExists(myList_ + "comms.dat")) << "the list went back whole";
    EXPECT_FALSE(DirectoryExists(myList_ + "startmenu\\1")) << "its emptied storage folder goes";
    EXPECT_EQ(FileText(kept + "entry.txt"), record);
    EXPECT_EQ(FileText(kept + "Velm RA Kept.txt"), kNotes);

    for (const char* name : {"entry.txt", "Velm RA Kept.txt"})
        DeleteFileA((kept + name).c_str());
    for (const std::string& folder : {kept, myList_ + "startmenu\\removed\\", myList_ + "startmenu\\"})
        RemoveDirectoryA(folder.c_str());
}

// An uninstall by the system account on behalf of nobody (a fleet's): an older list's command of a
// user's place has no user to go to and stays, named; every user's own list still goes back.
TEST_F(RestoreEveryListTest, AnOlderListsUserCommandStaysWhenAServiceAccountUninstalls) {
    PutEveryListUnderManagement();
    for (const std::string& uninstalling : {std::string("S-1-5-18"), std::string()}) {
        SCOPED_TRACE(uninstalling);
        const TRestoreAllReport report = RestoreEveryList(Registry, Places, uninstalling);
        // The user's Run values and Startup file of the list for everyone stay, the machine's go back;
        // under Wine the other user's Run value stays too (see the fixture), named after these.
        ASSERT_EQ(report.Problems.size(), hiveKeepsWrites_ ? 3u : 4u) << ::testing::PrintToString(report.Problems);
        EXPECT_NE(report.Problems[0].find("\"Velm RA User\""), std::string::npos) << report.Problems[0];
        EXPECT_NE(report.Problems[1].find("\"Velm RA Notes.txt\""), std::string::npos) << report.Problems[1];
        EXPECT_NE(report.Problems[2].find("\"Velm RA Older\""), std::string::npos) << report.Problems[2];
        EXPECT_EQ(ReadCommandFile(App / "comms.dat"), (std::vector<CommandRecord>{Managed()[0], Managed()[3], older_}));
        EXPECT_EQ(RunData(HKEY_LOCAL_MACHINE, "Velm RA Machine"), kMachineData);
        EXPECT_EQ(RunData(HKEY_CURRENT_USER, "Velm RA Older"), "(missing)");
        EXPECT_EQ(other_.RunData("Velm RA Theirs"),
                  hiveKeepsWrites_ ? "C:\\Tools\\theirs.exe -t" : std::string("(missing)"));
        EXPECT_EQ(FileText(other_.Startup() + "\\Velm RA Theirs.txt"), kTheirNotes);
        EXPECT_EQ(RunData(HKEY_CURRENT_USER, "Velm RA Mine"), "C:\\Tools\\mine.exe -m");
        EXPECT_FALSE(FileExists(myList_ + "comms.dat"));
    }
}

// A list held by an open Velmora (here: the other user's own, by its lock) means nothing can be
// tried: no entry of any list moves, and the package's check says why before the uninstall.
TEST_F(RestoreEveryListTest, AListHeldByAnOpenVelmoraMeansNothingIsTried) {
    PutEveryListUnderManagement();
    TListPlaces theirs = Places;
    theirs.Folder = other_.ListFolder();
    theirs.Owner = TListOwner::User;
    theirs.UserSid = kOtherSid;
    TListLock held;
    ASSERT_EQ(held.Take(theirs), TListLock::Held);
    std::string why;
    TRestoreAllReport report;
    std::thread([&] {
        why = WhyNothingCanBeRestored(Places);
        report = RestoreEveryList(Registry, Places, me_);
    }).join();
    EXPECT_NE(why.find(other_.ListFolder()), std::string::npos) << why;
    EXPECT_TRUE(report.NothingTried);
    EXPECT_FALSE(report.AllBack());
    EXPECT_EQ(RunData(HKEY_LOCAL_MACHINE, "Velm RA Machine"), "(missing)");
    EXPECT_EQ(RunData(HKEY_CURRENT_USER, "Velm RA Mine"), "(missing)");
    EXPECT_EQ(other_.RunData("Velm RA Theirs"), "(missing)");
    EXPECT_TRUE(FileExists(App / "comms.dat"));
    EXPECT_TRUE(FileExists(myList_ + "comms.dat"));

    held.Release();
    std::thread([&] { why = WhyNothingCanBeRestored(Places); }).join();
    EXPECT_EQ(why, "");
}

}  // namespace
