#include "core/trustpaths.h"

#include <gtest/gtest.h>

namespace {

TEST(TrustPaths, CommandsValueIsUsedOnlyWhenItNamesAFileInVelmorasFolder) {
    struct Case {
        const char* value;
        const char* used;
    };
    const Case cases[] = {
        {"comms.dat", "comms.dat"},
        {"work.dat", "work.dat"},
        {"my list (backup).dat", "my list (backup).dat"},
        {"no-extension", "no-extension"},
        {".dat", ".dat"},
        {"..\\outside\\evil.dat", "comms.dat"},
        {"../outside/evil.dat", "comms.dat"},
        {"sub\\work.dat", "comms.dat"},
        {"sub/work.dat", "comms.dat"},
        {"C:\\lists\\work.dat", "comms.dat"},
        {"\\\\server\\share\\work.dat", "comms.dat"},
        {"C:work.dat", "comms.dat"},
        {"work.dat:stream", "comms.dat"},
        {"..", "comms.dat"},
        {"work..dat", "comms.dat"},
        {"", "comms.dat"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CommandFileNameOf(c.value), c.used) << c.value;
        EXPECT_EQ(IsOwnFolderFileName(c.value), std::string(c.used) == c.value) << c.value;
    }
}

TEST(TrustPaths, ParentFoldersFromTheRootDown) {
    struct Case {
        const char* folder;
        std::vector<std::string> parents;
    };
    const Case cases[] = {
        {"C:\\Program Files\\Velmora", {"C:\\", "C:\\Program Files"}},
        {"C:\\Program Files\\Velmora\\", {"C:\\", "C:\\Program Files"}},
        {"c:\\a\\b\\c", {"c:\\", "c:\\a", "c:\\a\\b"}},
        {"C:\\Velmora", {"C:\\"}},
        {"C:\\", {}},
        {"\\\\server\\share\\tools\\Velmora", {"\\\\server\\share\\", "\\\\server\\share\\tools"}},
        {"\\\\server\\share", {}},
        {"\\\\?\\D:\\Velmora", {"\\\\?\\D:\\"}},
        {"Velmora", {}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParentFolders(c.folder), c.parents) << c.folder;
}

TEST(TrustPaths, LogonRunChecksParentsFolderFilesAndNumberedStorageFolders) {
    std::vector<TTrustPath> paths =
        LogonTrustPaths("C:\\Program Files\\Velmora\\", "work.dat", {"0", "2", "old", "1x", "10", ""});
    std::vector<std::pair<std::string, TTrustKind>> got;
    for (const TTrustPath& p : paths)
        got.emplace_back(p.Path, p.Kind);
    const std::vector<std::pair<std::string, TTrustKind>> expected = {
        {"C:\\", TTrustKind::Parent},
        {"C:\\Program Files", TTrustKind::Parent},
        {"C:\\Program Files\\Velmora", TTrustKind::Folder},
        {"C:\\Program Files\\Velmora\\options.ini", TTrustKind::File},
        {"C:\\Program Files\\Velmora\\work.dat", TTrustKind::File},
        {"C:\\Program Files\\Velmora\\startmenu", TTrustKind::Folder},
        {"C:\\Program Files\\Velmora\\startmenu\\0", TTrustKind::Folder},
        {"C:\\Program Files\\Velmora\\startmenu\\2", TTrustKind::Folder},
        {"C:\\Program Files\\Velmora\\startmenu\\10", TTrustKind::Folder},
    };
    EXPECT_EQ(got, expected);

    // Velmora at the root of a drive: the root is its folder, with nothing above it.
    paths = LogonTrustPaths("D:\\", "comms.dat", {});
    ASSERT_EQ(paths.size(), 4u);
    EXPECT_EQ(paths[0].Path, "D:\\");
    EXPECT_EQ(paths[0].Kind, TTrustKind::Folder);
    EXPECT_EQ(paths[1].Path, "D:\\options.ini");
}

TEST(TrustPaths, BareProgramNamesAreLookedForInTheSystemTheWindowsFolderAndAbsolutePathEntries) {
    struct Case {
        const char* path;
        const char* own;
        std::vector<std::string> folders;
    };
    const std::string sys = "C:\\Windows\\system32", win = "C:\\Windows";
    const Case cases[] = {
        {"", "C:\\Velmora\\", {sys, win}},
        {"C:\\Tools;D:\\Bin\\", "C:\\Velmora\\", {sys, win, "C:\\Tools", "D:\\Bin"}},
        // the current folder in all its spellings, and relative entries
        {".;;bin;.\\x;C:rel;C:\\Tools", "C:\\Velmora\\", {sys, win, "C:\\Tools"}},
        // Velmora's own folder, however it is written
        {"c:\\velmora;C:\\Velmora\\;C:\\Velmora\\sub", "C:\\Velmora\\", {sys, win, "C:\\Velmora\\sub"}},
        {"\"C:\\Program Files\\Tool\";\\\\srv\\share\\bin",
         "C:\\Velmora\\",
         {sys, win, "C:\\Program Files\\Tool", "\\\\srv\\share\\bin"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProgramSearchFolders(sys + "\\", win, c.path, c.own), c.folders) << c.path;
}

}  // namespace
