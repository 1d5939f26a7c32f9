// The check a start-menu command's FileName passes before Velmora makes a path of it.
#include "core/filenames.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each row pairs a name with the answer IsBareFileName must give. A name is refused if it holds a
// separator, a drive or stream colon, a wildcard, a quote, an angle bracket, a pipe, a tab or a
// zero byte. It is also refused if it ends in a dot or a blank, is made only of dots, or is a
// reserved device name standing alone or before a dot or blank. COM0, COM10, CON1 and NULL pass
// because only the whole device name counts.
TEST(FileNames, OnlyABareNameStaysInItsFolder) {
    struct Case {
        std::string Name;
        bool Bare;
    } Cases[] = {
        {"Notes.lnk", true},
        {"a", true},
        {" leading blank.lnk", true},
        {"two.dots..lnk", true},
        {".hidden", true},
        {"Caf\xe9.lnk", true},
        {"CONSOLE.lnk", true},  // a device name only as a whole
        {"CON1.lnk", true},
        {"COM0.lnk", true},
        {"COM10", true},
        {"LPT.txt", true},
        {"NULL", true},
        {"xCON", true},
        {"", false},
        {".", false},
        {"..", false},
        {"...", false},
        {"..\\..\\Windows\\evil.exe", false},
        {"sub\\x.lnk", false},
        {"sub/x.lnk", false},
        {"C:x.lnk", false},
        {"x.lnk:stream", false},
        {"\\\\server\\share\\x.lnk", false},
        {"x.lnk.", false},
        {"x.lnk ", false},
        {"x.lnk. .", false},
        {"CON", false},
        {"con", false},
        {"Con.lnk", false},
        {"CON .lnk", false},
        {"PRN", false},
        {"aux.txt", false},
        {"NUL.tar.gz", false},
        {"COM1", false},
        {"com9.lnk", false},
        {"LPT1", false},
        {"lpt5.dat", false},
        {"wild*.lnk", false},
        {"what?.lnk", false},
        {"a\"b", false},
        {"a<b", false},
        {"a>b", false},
        {"a|b", false},
        {"tab\there", false},
        {std::string("zero\0.lnk", 9), false},
    };
    // The name is printed between quotes so a failing row shows its blanks.
    for (const Case& K : Cases)
        EXPECT_EQ(IsBareFileName(K.Name), K.Bare) << '"' << K.Name << '"';
}

// DirectoryOf keeps everything up to and including the last backslash or colon. ExtensionOf starts
// at the last dot only if that dot comes after that point, so a dot inside a folder name or before
// a stream colon gives no extension.
TEST(Locations, DirectoryAndExtension) {
    struct Case {
        std::string Path, Directory, Extension;
    };
    const Case cases[] = {
        {"C:\\Tools\\tray.exe", "C:\\Tools\\", ".exe"},
        {"C:\\Tools\\run.BAT", "C:\\Tools\\", ".BAT"},
        {"C:tray.exe", "C:", ".exe"},
        {"tray.exe", "", ".exe"},
        {"tray", "", ""},
        {"C:\\my.folder\\tray", "C:\\my.folder\\", ""},  // the dot belongs to the folder
        {"C:\\my.dir:stream", "C:\\my.dir:", ""},
        {"C:\\Tools\\archive.tar.gz", "C:\\Tools\\", ".gz"},
        {"C:\\Tools\\.hidden", "C:\\Tools\\", ".hidden"},
        {"C:\\Tools\\", "C:\\Tools\\", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DirectoryOf(c.Path), c.Directory) << c.Path;
        EXPECT_EQ(ExtensionOf(c.Path), c.Extension) << c.Path;
    }
}

}  // namespace
