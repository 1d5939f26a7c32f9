// Where the running program is, and the system's words for an error code.
#include "win/executable.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "core/fileio.h"

namespace {

TEST(Executable, PathAndFolder) {
    char own[MAX_PATH * 4] = {};
    DWORD n = GetModuleFileNameA(nullptr, own, sizeof own);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(ExecutablePath(), std::string(own, n));
    const std::string folder = ExecutableFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '\\');
    EXPECT_EQ(folder + ExecutablePath().substr(folder.size()), ExecutablePath());
    EXPECT_EQ(ExecutablePath().find('\\', folder.size()), std::string::npos);
    EXPECT_TRUE(DirectoryExists(folder));
}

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

TEST(SystemErrorText, FileErrorsEndInOneFullStop) {
    SetLastError(ERROR_ACCESS_DENIED);
    const std::string text = LastSystemErrorText();
    EXPECT_EQ(text, SystemErrorText(ERROR_ACCESS_DENIED) + ".");
}

}  // namespace
