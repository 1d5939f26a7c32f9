// Giving every managed entry back before an uninstall, against the prefix's real Run keys and
// Startup folders: what goes back, what stays when an entry is blocked, and that a list that
// cannot be read is not touched.
#include "win/restoreall.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "core/fileio.h"
#include "core/takenrunvalues.h"
#include "support/entriesfixture.h"
#include "support/commandfiles.h"
#include "win/executable.h"
#include "win/handles.h"
#include "win/selfregistration.h"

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

}  // namespace
