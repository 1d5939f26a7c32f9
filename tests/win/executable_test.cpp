// Where the running program is, paths as Windows compares them, and the system's words for an
// error code.
#include "win/executable.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "core/fileio.h"

namespace {

// ExecutablePath is checked against GetModuleFileNameA called here. The buffer is four times
// MAX_PATH so that a long path still fits, and n counts the characters copied without the
// terminating null.
TEST(Executable, PathAndFolder) {
    char own[MAX_PATH * 4] = {};
    DWORD n = GetModuleFileNameA(nullptr, own, sizeof own);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(ExecutablePath(), std::string(own, n));
    const std::string folder = ExecutableFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '\\');
    // The folder must be a prefix of the path, so the folder joined with the rest of the path
    // gives the path back.
    EXPECT_EQ(folder + ExecutablePath().substr(folder.size()), ExecutablePath());
    // No backslash follows the folder, so the folder ends at the last backslash and what remains
    // is the bare file name.
    EXPECT_EQ(ExecutablePath().find('\\', folder.size()), std::string::npos);
    EXPECT_TRUE(DirectoryExists(folder));
}

TEST(Executable, SamePathAsWindowsComparesNames) {
    const std::string folder = ExecutableFolder();
    struct Case {
        std::string a, b;
        bool same;
    } cases[] = {
        {ExecutablePath(), ExecutablePath(), true},
        {folder + "comms.dat", folder + "COMMS.DAT", true},
        {folder + "comms.dat", folder + "sub\\..\\comms.dat", true},
        {folder + "comms.dat", folder + "comms.da", false},
        {folder + "comms.dat", folder + "comms.dat.bak", false},
        {folder, folder + ".", false},  // a trailing backslash is part of the name
    };
    // Each failing pair is streamed into the message, so one loop can report which case broke.
    for (const Case& c : cases)
        EXPECT_EQ(SamePath(c.a, c.b), c.same) << c.a << " / " << c.b;
    // Made full against the current folder.
    char current[MAX_PATH * 4] = {};
    // GetCurrentDirectoryA returns 0 on failure. The folder it gives usually has no trailing
    // backslash unless it is a drive root such as C:\, which is why one is added only when
    // missing.
    ASSERT_GT(GetCurrentDirectoryA(sizeof current, current), 0u);
    std::string here = current;
    if (here.back() != '\\')
        here += '\\';
    // A relative name is made full against the current folder before comparing, so "x.dat" matches
    // the full path spelled "X.dat".
    EXPECT_TRUE(SamePath("x.dat", here + "X.dat"));
    // SameTextAsWindows ignores case, but a trailing space still makes the texts differ.
    EXPECT_TRUE(SameTextAsWindows("\"C:\\Velm.exe\" /S", "\"c:\\VELM.EXE\" /s"));
    EXPECT_FALSE(SameTextAsWindows("Velm", "Velm "));
}

// A system message is expected with its line break and final full stop removed, so it can be put
// inside a sentence. A code with no message falls back to "system error" and the code in decimal:
// 0x2000FFFF is 0x20000000 (536870912) plus 0xFFFF (65535), which is 536936447.
TEST(SystemErrorText, ReadsAsPartOfASentence) {
    for (DWORD code : {DWORD(ERROR_FILE_NOT_FOUND), DWORD(ERROR_ACCESS_DENIED), DWORD(ERROR_SHARING_VIOLATION)}) {
        const std::string text = SystemErrorText(code);
        ASSERT_FALSE(text.empty()) << code;
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
        EXPECT_NE(text.back(), '.') << text;
        EXPECT_NE(text.back(), ' ') << text;
    }
    // A code the system has no message for still reads as something.
    EXPECT_EQ(SystemErrorText(0x2000FFFF), "system error 536936447");
}

// LastSystemErrorText reads the thread's last error, so SetLastError must come right before it.
// Any API call in between could replace the code.
TEST(SystemErrorText, FileErrorsEndInOneFullStop) {
    SetLastError(ERROR_ACCESS_DENIED);
    const std::string text = LastSystemErrorText();
    EXPECT_EQ(text, SystemErrorText(ERROR_ACCESS_DENIED) + ".");
}

}  // namespace
