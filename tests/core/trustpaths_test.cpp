/*
 * Tests the path rules the logon run uses before trusting files. They cover which command file
 * name options may name, and the parent folders above the program folder. They also cover the
 * ordered list of folders and files to check with their kinds, how network paths are told apart,
 * and where bare program names are searched for. CommandFileNameOf falls back to "comms.dat" for
 * any value that is not a plain name in its own folder. CommandFileNameFault gives the rejection
 * reason used when a list is opened or saved. LogonTrustPaths lists parents first, then the
 * folder, its files and the numbered storage folders.
 */
#include "core/trustpaths.h"

#include <gtest/gtest.h>

#include "core/filenames.h"

namespace {

// Relative paths, separators, drive prefixes, streams, "..", doubled dots inside a name and the
// empty string all fall back to the default. A name without ".dat", or ".dat" alone, is still kept
// here.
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
        // IsOwnFolderFileName is true exactly when CommandFileNameOf keeps the value as it is.
        EXPECT_EQ(IsOwnFolderFileName(c.value), std::string(c.used) == c.value) << c.value;
    }
}

// Open Commands and Save Commands As keep the list in Velmora's folder under the chosen file's
// name, and options.ini names it for the logon run: only a name that is a command file there, and
// that Commands= takes back as itself, is accepted.
TEST(TrustPaths, OnlyACommandFileNameMayNameAListInVelmorasFolder) {
    // Each string is one fragment of a reason, matched by find, so a case only fixes which rule
    // rejected the name.
    const char* const device = "device";
    const char* const dat = "ends in \".dat\"";
    const char* const plain = "no plain file name";
    const char* const dots = "\"..\"";
    const char* const end = "end of a file name";
    const char* const begins = "begins with a blank";
    struct Case {
        const char* name;
        const char* why;  // a part of the reason; empty: accepted
    };
    // Device names are rejected whatever follows them, even a blank before the dot or further
    // dots. COM0 and CONSOLE are not among them. Names with a trailing dot or blank are rejected
    // because Windows would open another file.
    const Case cases[] = {
        {"comms.dat", ""},
        {"work.DAT", ""},
        {"my list (backup).dat", ""},
        {"COM0.dat", ""},
        {"CONSOLE.dat", ""},
        {"nul-list.dat", ""},
        {"a.b.dat", ""},
        // Velmora's other files, and files of no list at all.
        {"options.ini", dat},
        {"comms.dat.journal", dat},
        {"Velm.exe", dat},
        {"update servers.txt", dat},
        {"no-extension", dat},
        {"list.dat2", dat},
        // Windows drops a trailing dot or blank: "options.ini." is options.ini.
        {"options.ini.", end},
        {"comms.dat.", end},
        {"comms.dat ", end},
        {"comms.dat. .", end},
        // Devices, whatever their extension.
        {"CON", device},
        {"NUL", device},
        {"COM1", device},
        {"CON.dat", device},
        {"nul.dat", device},
        {"Lpt9.dat", device},
        {"AUX .dat", device},
        {"prn.list.dat", device},
        // What Commands= would not take back as itself.
        {"..", dots},
        {"a..b.dat", dots},
        {"..dat", dots},
        {" comms.dat", begins},
        {"..\\outside.dat", plain},
        {"sub\\work.dat", plain},
        {"sub/work.dat", plain},
        {"C:work.dat", plain},
        {"work.dat:stream", plain},
        {"a*b.dat", plain},
        {"a?b.dat", plain},
        {"a\"b.dat", plain},
        {"a|b.dat", plain},
        {"a<b>.dat", plain},
        {"tab\tname.dat", plain},
        {"", "no file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string fault = CommandFileNameFault(c.name);
        // An accepted name must also survive CommandFileNameOf and IsBareFileName unchanged, so
        // what options.ini names is what the logon run reads back.
        if (*c.why == '\0') {
            EXPECT_EQ(fault, "");
            // What is accepted is what options.ini names and the logon run reads back.
            EXPECT_EQ(CommandFileNameOf(c.name), c.name);
            EXPECT_TRUE(IsBareFileName(c.name));
        } else {
            EXPECT_NE(fault.find(c.why), std::string::npos) << fault;
        }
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

// Numbered storage folders are only those whose names are all digits. They keep the given order
// ("2" before "10"), and "old", "1x" and "" are left out. The folder itself is listed without its
// trailing backslash.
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
        {"C:\\Program Files\\Velmora\\work.dat.runvalues", TTrustKind::File},
        {"C:\\Program Files\\Velmora\\startmenu", TTrustKind::Folder},
        {"C:\\Program Files\\Velmora\\startmenu\\0", TTrustKind::Folder},
        {"C:\\Program Files\\Velmora\\startmenu\\2", TTrustKind::Folder},
        {"C:\\Program Files\\Velmora\\startmenu\\10", TTrustKind::Folder},
    };
    EXPECT_EQ(got, expected);

    // Velmora at the root of a drive: the root is its folder, with nothing above it.
    paths = LogonTrustPaths("D:\\", "comms.dat", {});
    ASSERT_EQ(paths.size(), 5u);
    EXPECT_EQ(paths[0].Path, "D:\\");
    EXPECT_EQ(paths[0].Kind, TTrustKind::Folder);
    EXPECT_EQ(paths[1].Path, "D:\\options.ini");
}

// The executable comes right after the folder, whatever its name. Each storage folder is followed
// by its files, and folders with non-numeric names are skipped with their files. A numbered folder
// with no files is still listed.
TEST(TrustPaths, LogonRunAlsoChecksVelmExeAndEveryStoredFile) {
    const std::string app = "C:\\Program Files\\Velmora";
    std::vector<TTrustPath> paths =
        LogonTrustPaths(app + "\\", app + "\\Velm.exe", "work.dat",
                        {{"0", {"Notes.lnk", "tray.exe"}}, {"old", {"x.lnk"}}, {"2", {}}, {"1x", {"y.lnk"}}});
    std::vector<std::pair<std::string, TTrustKind>> got;
    for (const TTrustPath& p : paths)
        got.emplace_back(p.Path, p.Kind);
    const std::vector<std::pair<std::string, TTrustKind>> expected = {
        {"C:\\", TTrustKind::Parent},
        {"C:\\Program Files", TTrustKind::Parent},
        {app, TTrustKind::Folder},
        {app + "\\Velm.exe", TTrustKind::File},
        {app + "\\options.ini", TTrustKind::File},
        {app + "\\work.dat", TTrustKind::File},
        {app + "\\work.dat.runvalues", TTrustKind::File},
        {app + "\\startmenu", TTrustKind::Folder},
        {app + "\\startmenu\\0", TTrustKind::Folder},
        {app + "\\startmenu\\0\\Notes.lnk", TTrustKind::File},
        {app + "\\startmenu\\0\\tray.exe", TTrustKind::File},
        {app + "\\startmenu\\2", TTrustKind::Folder},
    };
    EXPECT_EQ(got, expected);

    // At the root of a drive, and a Velm.exe of another name.
    got.clear();
    for (const TTrustPath& p : LogonTrustPaths("D:\\", "D:\\velm-1.2.exe", "comms.dat", {{"1", {"n.lnk"}}}))
        got.emplace_back(p.Path, p.Kind);
    const std::vector<std::pair<std::string, TTrustKind>> atRoot = {
        {"D:\\", TTrustKind::Folder},
        {"D:\\velm-1.2.exe", TTrustKind::File},
        {"D:\\options.ini", TTrustKind::File},
        {"D:\\comms.dat", TTrustKind::File},
        {"D:\\comms.dat.runvalues", TTrustKind::File},
        {"D:\\startmenu", TTrustKind::Folder},
        {"D:\\startmenu\\1", TTrustKind::Folder},
        {"D:\\startmenu\\1\\n.lnk", TTrustKind::File},
    };
    EXPECT_EQ(got, atRoot);
}

TEST(TrustPaths, NetworkSharesAreToldByTheirNames) {
    struct Case {
        const char* path;
        bool network;
        const char* driveRoot;
    };
    const Case cases[] = {
        {"\\\\server\\share\\Velmora", true, ""},
        {"\\\\server\\share\\", true, ""},
        {"//server/share/Velmora", true, ""},
        {"\\\\?\\UNC\\server\\share\\Velmora", true, ""},
        {"\\\\?\\unc\\server\\share", true, ""},
        {"\\\\.\\UNC\\server\\share", true, ""},
        {"\\\\?\\C:\\Program Files\\Velmora", false, "C:\\"},
        {"\\\\.\\d:\\Velmora", false, "d:\\"},
        {"\\\\?\\Volume{12345678-0000-0000-0000-000000000000}\\Velmora", false, ""},
        {"\\\\?\\UNCLE\\x", false, ""},
        {"C:\\Program Files\\Velmora", false, "C:\\"},
        {"x:\\", false, "x:\\"},
        {"X:relative", false, "X:\\"},
        {"\\Program Files", false, ""},
        {"Velmora", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsNetworkPath(c.path), c.network) << c.path;
        EXPECT_EQ(DriveRootOf(c.path), c.driveRoot) << c.path;
    }

    struct Device {
        const char* path;
        bool network;
    };
    // Device paths under Mup, LanmanRedirector or WebDavRedirector are network in any letter case.
    // A longer name such as Mupx is not.
    const Device devices[] = {
        {"\\Device\\Mup\\server\\share\\Velmora", true},
        {"\\device\\mup\\;LanmanRedirector\\;X:0000000000012345\\server\\share", true},
        {"\\Device\\LanmanRedirector\\server\\share", true},
        {"\\Device\\WebDavRedirector\\server\\DavWWWRoot", true},
        {"\\Device\\HarddiskVolume2\\Program Files\\Velmora", false},
        {"\\Device\\Mupx\\server", false},
        {"", false},
    };
    for (const Device& d : devices)
        EXPECT_EQ(IsNetworkDevicePath(d.path), d.network) << d.path;
}

// The system folder (without its trailing backslash) and the Windows folder always come first,
// then the absolute PATH entries in order. Empty, "." and relative entries are dropped, as is the
// program's own folder in any case or with a trailing backslash. Subfolders of it are kept. Quotes
// and trailing backslashes are removed, and UNC entries are kept.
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
