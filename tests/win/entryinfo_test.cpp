// Which program a startup entry starts, found as the logon finds it, and whether it is there, is
// gone, or is on a drive that is away now; and one look at an entry, as the window's background
// thread makes it.
#include "win/entryinfo.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <string>
#include <unordered_map>

#include "support/networkdrive.h"
#include "support/wintest.h"

using namespace wintest;

namespace {

std::wstring Wide(const std::string& Text) {
    return std::wstring(Text.begin(), Text.end());
}

std::string Narrow(const std::wstring& Text) {
    std::string out;
    for (wchar_t c : Text)
        out += static_cast<char>(c);
    return out;
}

std::string Lower(std::string Text) {
    std::transform(Text.begin(), Text.end(), Text.begin(),
                   [](unsigned char c) { return static_cast<char>(tolower(c)); });
    return Text;
}

// A folder with a blank in its name, holding a program, a batch file and a DLL (whose bytes do not
// matter: only whether it is there).
class EntryInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = WinPath(std::string(VELM_BIN_DIR) + "/entryinfo") + "\\";
        RemoveTree(root_);
        CreateDirectoryA(root_.c_str(), nullptr);
        CreateDirectoryA((root_ + "x y").c_str(), nullptr);
        // A real program, unsigned: the test's probe.
        ASSERT_TRUE(CopyFileA(WinPath(std::string(VELM_BIN_DIR) + "/tools/probe.exe").c_str(),
                              (root_ + "x y\\prog.exe").c_str(), FALSE));
        ASSERT_TRUE(WriteFileBytes(root_ + "x y\\start.bat", "@echo off\r\n"));
        ASSERT_TRUE(WriteFileBytes(root_ + "x y\\lib.dll", "MZ"));
        char system[MAX_PATH] = {};
        GetSystemDirectoryA(system, MAX_PATH);
        system_ = system;
    }
    void TearDown() override { RemoveTree(root_); }

    std::string root_, system_;
};

TEST_F(EntryInfoTest, TheProgramOfRunDataIsFoundAsTheLogonFindsIt) {
    SetEnvironmentVariableA("VELM_ENTRYINFO", root_.substr(0, root_.size() - 1).c_str());
    const std::string dir = root_ + "x y\\";
    struct Case {
        std::string Data;
        std::string Program;  // compared without case
        TProgramState State;
    } cases[] = {
        {"\"" + dir + "prog.exe\" /a \"b c\"", dir + "prog.exe", TProgramState::Found},
        {"\"" + dir + "prog.exe\"", dir + "prog.exe", TProgramState::Found},
        // Unquoted with a blank: the shortest prefix that names a file, as CreateProcess reads it.
        {dir + "prog.exe /a", dir + "prog.exe", TProgramState::Found},
        // Without its extension, as CreateProcess adds ".exe".
        {dir + "prog /a", dir + "prog.exe", TProgramState::Found},
        {"\"" + dir + "prog\" /a", dir + "prog.exe", TProgramState::Found},
        // Nothing there: the first word, which is not there either.
        {root_ + "no such\\app.exe /bg", root_ + "no", TProgramState::NotFound},
        {"%VELM_ENTRYINFO%\\x y\\prog.exe -min", dir + "prog.exe", TProgramState::Found},
        {"  \t\"" + dir + "prog.exe\"\t ", dir + "prog.exe", TProgramState::Found},
        // A bare name: the system folder first, ".exe" added when it has none.
        {"notepad.exe /p", system_ + "\\notepad.exe", TProgramState::Found},
        {"notepad", system_ + "\\notepad.exe", TProgramState::Found},
        {"velmnosuchprogram.exe", "velmnosuchprogram.exe", TProgramState::NotFound},
        // rundll32 runs the DLL: that is what must be there.
        {"rundll32.exe \"" + dir + "lib.dll\",Entry x", dir + "lib.dll", TProgramState::Found},
        {"rundll32 " + root_ + "gone.dll,Entry", root_ + "gone.dll", TProgramState::NotFound},
        {"\"" + system_ + "\\rundll32.exe\" \"" + dir + "lib.dll\",Entry", dir + "lib.dll", TProgramState::Found},
        {"", "", TProgramState::NotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Data);
        const std::wstring program = ProgramOfRunData(Wide(c.Data));
        EXPECT_EQ(Lower(Narrow(program)), Lower(c.Program));
        EXPECT_EQ(ProgramStateOf(program), c.State);
    }
    SetEnvironmentVariableA("VELM_ENTRYINFO", nullptr);
}

// A free drive letter: "C" through "Z" that Windows has no drive for.
char FreeLetter() {
    const DWORD drives = GetLogicalDrives();
    for (char letter = 'Z'; letter > 'C'; --letter)
        if (!(drives & (1u << (letter - 'A'))))
            return letter;
    return 0;
}

TEST_F(EntryInfoTest, AProgramOnADriveThatIsAwayIsNeverNotFound) {
    const char letter = FreeLetter();
    ASSERT_NE(letter, 0);
    const std::string away = std::string(1, letter) + ":\\Tools\\app.exe";
    EXPECT_EQ(ProgramStateOf(Wide(away)), TProgramState::DriveNotAvailable) << away;
    EXPECT_EQ(ProgramStateOf(ProgramOfRunData(Wide("\"" + away + "\" /x"))), TProgramState::DriveNotAvailable);

    // A network drive: there while its share is, away when the share is gone; a file missing
    // on a share that is there is not found.
    CreateDirectoryA((root_ + "share").c_str(), nullptr);
    ASSERT_TRUE(WriteFileBytes(root_ + "share\\app.exe", "MZ"));
    {
        NetworkDrive drive(root_ + "share");
        ASSERT_TRUE(drive.Mapped());
        EXPECT_EQ(ProgramStateOf(Wide(drive.Root() + "app.exe")), TProgramState::Found);
        EXPECT_EQ(ProgramStateOf(Wide(drive.Root() + "other.exe")), TProgramState::NotFound);
        RemoveTree(root_ + "share");
        EXPECT_EQ(ProgramStateOf(Wide(drive.Root() + "app.exe")), TProgramState::DriveNotAvailable);
    }
    EXPECT_EQ(ProgramStateOf(L"C:\\velm-no-such-folder\\app.exe"), TProgramState::NotFound);
}

TEST_F(EntryInfoTest, ALookNamesTheProgramsStateAndPublisherAndCachesIt) {
    std::unordered_map<std::wstring, std::wstring> publishers;
    const TEntryInfo found = LookAt({L"R1", false, Wide("\"" + root_ + "x y\\prog.exe\" /a")}, publishers);
    EXPECT_EQ(found.Program, TProgramState::Found);
    EXPECT_EQ(found.Publisher, L"not signed");
    EXPECT_TRUE(found.Command.empty()) << "a Run value's command is its data, shown as it is";
    EXPECT_EQ(publishers.size(), 1u);

    const TEntryInfo gone = LookAt({L"R2", false, Wide(root_ + "gone.exe")}, publishers);
    EXPECT_EQ(gone.Program, TProgramState::NotFound);
    EXPECT_EQ(gone.Publisher, L"") << "nothing to say of a file that is not there";
    EXPECT_EQ(publishers.size(), 1u);

    // A Startup file that is a program itself.
    const TEntryInfo file = LookAt({L"F1", true, Wide(root_ + "x y\\prog.exe")}, publishers);
    EXPECT_EQ(file.Program, TProgramState::Found);
    EXPECT_EQ(file.Publisher, L"not signed");

    // A batch file is no form a signature can have: not signed, never "not valid".
    const TEntryInfo batch = LookAt({L"F2", true, Wide(root_ + "x y\\start.bat")}, publishers);
    EXPECT_EQ(batch.Program, TProgramState::Found);
    EXPECT_EQ(batch.Publisher, L"not signed");
}

}  // namespace
