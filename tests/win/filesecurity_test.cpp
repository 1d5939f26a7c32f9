// The owner and access of the files Velmora moves, through the real calls on real files. Wine
// shows an access list as Unix permission bits and every file as its Unix user's, so what these
// tests can see is the access a file keeps or loses (Everyone's write, o+w); the owner decision
// is tested on descriptors shaped as Windows has them (TrustDecision.*).
#include "win/filesecurity.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>

#include "support/permissions.h"
#include "support/wintest.h"
#include "win/trust.h"

using namespace wintest;

namespace {

bool Contains(const std::vector<std::string>& Paths, const std::string& Path) {
    return std::find(Paths.begin(), Paths.end(), Path) != Paths.end();
}

TEST(FileSecurity, StoredAndRestoredFilesKeepNothingOfWhatTheirOldFolderLetOthersDo) {
    TempDir dir("filesecurity");
    struct Case {
        const char* what;
        DWORD (*give)(const std::string&);
    };
    const Case cases[] = {{"stored", SecureStoredFile}, {"restored", GiveFolderAccess}};
    for (const Case& c : cases) {
        const std::string path = dir / (std::string(c.what) + ".lnk");
        ASSERT_TRUE(WriteFileBytes(path, "shortcut bytes"));
        ASSERT_TRUE(GrantEveryoneWrite(path));
        ASSERT_TRUE(EveryoneMayWrite(path));
        EXPECT_EQ(c.give(path), static_cast<DWORD>(ERROR_SUCCESS)) << c.what;
        EXPECT_FALSE(EveryoneMayWrite(path)) << c.what;
        EXPECT_EQ(FileText(path), "shortcut bytes") << c.what;
        EXPECT_EQ(c.give(dir / "missing.lnk"), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << c.what;
    }
}

TEST(FileSecurity, AStartWithRightsMendsTheFilesOfTheStorageFoldersOnly) {
    TempDir dir("mend");
    const std::string app = dir.Path();
    for (const char* folder : {"startmenu", "startmenu\\0", "startmenu\\1", "startmenu\\1\\inner", "startmenu\\old"})
        ASSERT_TRUE(CreateDirectoryA((app + folder).c_str(), nullptr)) << folder;
    const std::string unsafe = app + "startmenu\\0\\Notes.lnk";
    const std::string asMade = app + "startmenu\\1\\tray.lnk";
    // What the logon run never starts stays as it is.
    const std::string untouched[] = {app + "startmenu\\old\\left.lnk", app + "startmenu\\1\\inner\\deep.lnk",
                                     app + "readme.txt"};
    ASSERT_TRUE(WriteFileBytes(asMade, "as made"));
    for (const std::string& path : {unsafe, untouched[0], untouched[1], untouched[2]}) {
        ASSERT_TRUE(WriteFileBytes(path, "x")) << path;
        ASSERT_TRUE(GrantEveryoneWrite(path)) << path;
    }
    std::optional<TTrustProblem> before = CheckLogonTrust(app, "comms.dat", "");
    ASSERT_TRUE(before.has_value());
    EXPECT_EQ(before->Path, unsafe);

    const TMendedFiles mended = MendStoredFiles(app);
    EXPECT_TRUE(mended.Failed.empty()) << (mended.Failed.empty() ? "" : mended.Failed.front());
    EXPECT_TRUE(Contains(mended.Mended, unsafe));
    // Under Wine every file is its Unix user's, whom no other user's logon accepts as owner: a
    // file as made is mended too. On Windows a file Velmora stored is left as it is.
    EXPECT_TRUE(Contains(mended.Mended, asMade));
    EXPECT_FALSE(EveryoneMayWrite(unsafe));
    for (const std::string& path : untouched) {
        EXPECT_FALSE(Contains(mended.Mended, path)) << path;
        EXPECT_TRUE(EveryoneMayWrite(path)) << path;
    }
    EXPECT_FALSE(CheckLogonTrust(app, "comms.dat", "").has_value());

    // Without storage folders there is nothing to mend.
    TempDir empty("mend-empty");
    const TMendedFiles none = MendStoredFiles(empty.Path());
    EXPECT_TRUE(none.Mended.empty());
    EXPECT_TRUE(none.Failed.empty());
}

}  // namespace
