// The Startup folders and the places of a list on the Windows version Wine reports.
#include "win/startupfolders.h"

#include <gtest/gtest.h>
#include <shlobj.h>
#include <windows.h>

#include <string>

#include "core/fileio.h"
#include "core/listplaces.h"
#include "support/wintest.h"
#include "win/handles.h"

using namespace wintest;

namespace {

// Returns an empty string when the variable is unset, because the buffer starts zeroed.
std::string Env(const char* Name) {
    char Value[1024] = {};
    GetEnvironmentVariableA(Name, Value, sizeof Value);
    return Value;
}

// Appends a backslash so the result compares directly with the entries of StartupFolders, which
// end in one; a failed lookup is recorded but the test goes on with an empty path.
std::string Shell(int Csidl) {
    char Path[MAX_PATH] = {};
    EXPECT_TRUE(SUCCEEDED(SHGetFolderPathA(nullptr, Csidl, nullptr, SHGFP_TYPE_CURRENT, Path)));
    return std::string(Path) + "\\";
}

class StartupFoldersTest : public ::testing::Test {
protected:
    TempDir App{"velmapp"};
};

TEST_F(StartupFoldersTest, ShellFoldersOnCurrentWindows) {
    // GetVersionExA needs the structure's size filled in before the call.
    OSVERSIONINFOA V = {};
    V.dwOSVersionInfoSize = sizeof V;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    GetVersionExA(&V);
#pragma GCC diagnostic pop
    ASSERT_GE(V.dwMajorVersion, 6u) << "Wine reports Windows 7 unless told otherwise";

    // Left over from a system with more folders: untouched.
    ASSERT_TRUE(CreateDirectoryA((App / "startmenu").c_str(), nullptr));
    // Folder 7 has no Startup folder on this system, so CreateStorageFolders must leave it and its
    // file alone.
    ASSERT_TRUE(CreateDirectoryA((App / "startmenu\\7").c_str(), nullptr));
    ASSERT_TRUE(WriteFileBytes(App / "startmenu\\7\\kept.lnk", "x"));
    TListPlaces Places = ListPlacesOn(App.Path());
    CreateStorageFolders(Places);

    EXPECT_EQ(Places.Folder, App.Path());
    EXPECT_EQ(Places.OsKind, osOther);
    // Three folders here: the common one, the user's one, and the one under windir, in that order,
    // matching storage folders 0, 1 and 2.
    ASSERT_EQ(Places.StartupFolders.size(), 3u);
    EXPECT_EQ(Places.StartupFolders[0], Shell(CSIDL_COMMON_STARTUP));
    EXPECT_EQ(Places.StartupFolders[1], Shell(CSIDL_STARTUP));
    EXPECT_EQ(Places.StartupFolders[2], Env("windir") + "\\Start Menu\\Programs\\Startup\\");
    for (const char* N : {"0", "1", "2", "7"})
        EXPECT_TRUE(DirectoryExists(App / "startmenu\\" + N)) << N;
    EXPECT_TRUE(FileExists(App / "startmenu\\7\\kept.lnk"));
    // The Startup folders are real here: the scans can list them.
    EXPECT_TRUE(DirectoryExists(Places.StartupFolders[0]));
    EXPECT_TRUE(DirectoryExists(Places.StartupFolders[1]));

    // A second run finds everything in place; without the shell the folders are as many.
    Places = ListPlacesOn(App.Path());
    CreateStorageFolders(Places);
    EXPECT_EQ(Places.StartupFolders.size(), 3u);
    EXPECT_TRUE(DirectoryExists(App / "startmenu\\2"));
    EXPECT_EQ(ListPlacesWithoutShell(App.Path()).StartupFolders.size(), 3u);
}

// Wine takes the version for new processes from HKCU\Software\Wine "Version".
class WineVersionGuard {
public:
    // Remembers any earlier "Version" value so the destructor can put it back, or deletes the
    // value if there was none.
    explicit WineVersionGuard(const char* Version) {
        RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, Key.Put(),
                        nullptr);
        DWORD Size = sizeof Old;
        HadOld = RegQueryValueExA(Key.Get(), "Version", nullptr, nullptr, reinterpret_cast<BYTE*>(Old), &Size) ==
                 ERROR_SUCCESS;
        // The length counts the terminating null, as REG_SZ data is stored with it.
        Set = RegSetValueExA(Key.Get(), "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(Version),
                             static_cast<DWORD>(strlen(Version) + 1)) == ERROR_SUCCESS;
    }
    ~WineVersionGuard() {
        if (HadOld)
            RegSetValueExA(Key.Get(), "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(Old),
                           static_cast<DWORD>(strlen(Old) + 1));
        else
            RegDeleteValueA(Key.Get(), "Version");
    }
    // Lets the test stop when the version could not be written, since the probe would then not see
    // Windows XP.
    bool Set = false;

private:
    UniqueKey Key;
    bool HadOld = false;
    char Old[64] = {};
};

TEST_F(StartupFoldersTest, EnvironmentPathsOnWindowsXP) {
    std::string Out = App / "probe.txt";
    // No backslash before a closing quote: it would escape the quote.
    std::string Args = "\"" + App.Path().substr(0, App.Path().size() - 1) + "\" \"" + Out + "\"";
    std::string Report;
    {
        // The guard lives only for this block, so the second probe below runs after the value is
        // restored.
        WineVersionGuard Xp("winxp");
        ASSERT_TRUE(Xp.Set);
        // The probe runs as a new process because Wine applies the version only to processes
        // started after the value is set.
        Process P = Process::Start(ToolExe("startup_probe"), Args);
        ASSERT_TRUE(P.Valid());
        ASSERT_TRUE(P.Wait(30000));
        EXPECT_EQ(P.ExitCode(), 0u);
    }
    ASSERT_TRUE(ReadFileBytes(Out, Report));
    // On Windows XP the report lists just two folders, both built from environment variables, with
    // no third folder under windir.
    std::string Expected =
        "OSKind=0\n"
        "Folder0=" +
        Env("ALLUSERSPROFILE") +
        "\\Start Menu\\Programs\\Startup\\\n"
        "Folder1=" +
        Env("HOMEDRIVE") + Env("HOMEPATH") + "\\Start Menu\\Programs\\Startup\\\n";
    EXPECT_EQ(Report, Expected);
    EXPECT_TRUE(DirectoryExists(App / "startmenu\\0"));
    EXPECT_TRUE(DirectoryExists(App / "startmenu\\1"));
    // With only two Startup folders, no storage folder 2 is made.
    EXPECT_FALSE(DirectoryExists(App / "startmenu\\2"));

    // The value is gone again: the next process sees Windows 7 once more.
    ASSERT_TRUE(DeleteFileA(Out.c_str()));
    Process P = Process::Start(ToolExe("startup_probe"), Args);
    ASSERT_TRUE(P.Wait(30000));
    ASSERT_TRUE(ReadFileBytes(Out, Report));
    // The first nine characters are the OSKind line with its newline.
    EXPECT_EQ(Report.substr(0, 9), "OSKind=6\n");
}

}  // namespace
