/*
 * Tests for cutting a command line into program and parameters, joining the two back either always
 * quoted or quoted only where needed, and spotting environment variable references. CheckSplits
 * passes each case to SplitCommandLine with a file test built from a set of path strings, so a
 * case names which files exist without touching a disk. The round-trip tests join and then split,
 * which ties the two directions to the same spacing rules.
 */
#include "core/cmdline.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// The lambda holds its own copy of the set, so the returned test still works after the caller's
// temporary set is gone.
std::function<bool(const std::string&)> Files(std::set<std::string> Existing) {
    return [Existing](const std::string& Path) { return Existing.count(Path) > 0; };
}

struct SplitCase {
    std::string Data;
    std::set<std::string> Existing;
    std::string FileName, Params;
};

void CheckSplits(const std::vector<SplitCase>& Cases) {
    for (const SplitCase& c : Cases) {
        // Both outputs start as "stale", so each case also proves that SplitCommandLine assigns
        // them, even when the expected result is empty.
        std::string file = "stale", params = "stale";
        SplitCommandLine(c.Data, file, params, Files(c.Existing));
        EXPECT_EQ(file, c.FileName) << "data [" << c.Data << "]";
        EXPECT_EQ(params, c.Params) << "data [" << c.Data << "]";
    }
}

// As these cases show, a quoted name ends at its closing quote and an unclosed quote makes the
// rest of the data the file name. After an unquoted name up to two spaces are dropped, and after a
// closing quote one is. Only the space separates, never a tab.
TEST(SplitCommandLine, BasicForms) {
    CheckSplits({
        {"\"C:\\Program Files\\A\\a.exe\" -min", {}, "C:\\Program Files\\A\\a.exe", "-min"},
        {"C:\\WINDOWS\\x.exe /background", {}, "C:\\WINDOWS\\x.exe", "/background"},
        {"C:\\Program Files\\A\\a.exe", {"C:\\Program Files\\A\\a.exe"}, "C:\\Program Files\\A\\a.exe", ""},
        {"rundll32.exe shell32.dll,Control_RunDLL", {}, "rundll32.exe", "shell32.dll,Control_RunDLL"},
        {"C:\\x.exe  -p", {}, "C:\\x.exe", "-p"},
        {"C:\\x.exe   -p", {}, "C:\\x.exe", " -p"},
        {"\"C:\\x.exe\"  -p", {}, "C:\\x.exe", " -p"},
        {"\"C:\\a b\\x.exe -p", {}, "C:\\a b\\x.exe -p", ""},
        {"", {}, "", ""},
        {"C:\\x.exe", {}, "C:\\x.exe", ""},
        {"C:\\x.exe ", {}, "C:\\x.exe", ""},
        {"\"C:\\x.exe\"", {}, "C:\\x.exe", ""},
        {"\"C:\\x.exe\" ", {}, "C:\\x.exe", ""},
        {"\"\" -p", {}, "", "-p"},
        {"\"C:\\x.exe\"-p", {}, "C:\\x.exe", "-p"},
        {"x.exe\t-p", {}, "x.exe\t-p", ""},  // only the space separates
        {"x.exe -a \"b c\"  d ", {}, "x.exe", "-a \"b c\"  d "},
    });
}

// Only all-blank data gives two empty results; otherwise the leading spaces go before the file
// name is read.
TEST(SplitCommandLine, LeadingSpacesAreSkipped) {
    CheckSplits({
        {"   ", {}, "", ""},
        {"  C:\\x.exe -p", {}, "C:\\x.exe", "-p"},
        {"  \"C:\\a b\\x.exe\" -p", {}, "C:\\a b\\x.exe", "-p"},
        {" \"C:\\a b\\x.exe", {}, "C:\\a b\\x.exe", ""},
        {"  C:\\Program Files\\a.exe", {"C:\\Program Files\\a.exe"}, "C:\\Program Files\\a.exe", ""},
    });
}

// For an unquoted name containing spaces, runs of words are tried from the shortest, each ending
// just before a space, and the first run that the file test accepts becomes the file. If none is
// accepted, the cut falls at the first space.
TEST(SplitCommandLine, UnquotedPathWithSpaces) {
    const std::string app = "C:\\Program Files\\App\\app.exe";
    CheckSplits({
        {app + " -min", {app}, app, "-min"},
        {app + "  -min", {app}, app, "-min"},
        {app + " -min -tray now", {app}, app, "-min -tray now"},
        // Nothing exists: cut at the first space.
        {app + " -min", {}, "C:\\Program", "Files\\App\\app.exe -min"},
        // Like Windows, the shortest run of words naming a file wins.
        {app + " -min", {"C:\\Program", app}, "C:\\Program", "Files\\App\\app.exe -min"},
        {"C:\\My App\\a b.exe x y", {"C:\\My App\\a b.exe", "C:\\My App\\a b.exe x"}, "C:\\My App\\a b.exe", "x y"},
        // A run of words ends before a space, never in one.
        {"C:\\a  b.exe -p", {"C:\\a ", "C:\\a  b.exe"}, "C:\\a  b.exe", "-p"},
    });
}

// The whole data is tried as a file before any run of words, and the spaces at its start are not
// stripped for this test.
TEST(SplitCommandLine, WholeDataFirst) {
    const std::string app = "C:\\Program Files\\App\\app.exe";
    CheckSplits({
        {app + " -min", {app, app + " -min"}, app + " -min", ""},
        // An existing file whose name begins with spaces is taken as it stands.
        {" C:\\x.exe", {" C:\\x.exe"}, " C:\\x.exe", ""},
    });
}

// A null file test acts as if no file exists, so the cut falls at the first space.
TEST(SplitCommandLine, NoFileTest) {
    std::string file, params;
    SplitCommandLine("C:\\Program Files\\App\\app.exe -min", file, params, nullptr);
    EXPECT_EQ(file, "C:\\Program");
    EXPECT_EQ(params, "Files\\App\\app.exe -min");
}

// The quoted form always ends the file with a quote and a space, even when there are no
// parameters.
TEST(CommandData, QuotedCommandData) {
    EXPECT_EQ(QuotedCommandData("C:\\Tools\\tray.exe", "-min"), "\"C:\\Tools\\tray.exe\" -min");
    EXPECT_EQ(QuotedCommandData("C:\\Tools\\tray.exe", ""), "\"C:\\Tools\\tray.exe\" ");
}

// When the file exists, splitting the quoted join gives back the exact parameters, including
// quotes and a trailing blank.
TEST(CommandData, RestoreThenManageGivesTheSameCommand) {
    const std::pair<std::string, std::string> commands[] = {
        {"C:\\Program Files\\A\\a.exe", "-min"},        {"C:\\Tools\\upd.exe", "/quiet"},      {"C:\\x.exe", ""},
        {"rundll32.exe", "shell32.dll,Control_RunDLL"}, {"C:\\x.exe", "\"quoted arg\" tail "},
    };
    for (const auto& [file, params] : commands) {
        std::string f, p;
        SplitCommandLine(QuotedCommandData(file, params), f, p, Files({file}));
        EXPECT_EQ(f, file);
        EXPECT_EQ(p, params);
    }
}

// The plain join quotes only what needs it, never ends in a blank it was not given, and splits
// back into the same program and parameters, whichever files exist.
TEST(CommandData, PlainCommandDataQuotesOnlyWhatNeedsItAndSplitsBack) {
    // Quoting is only needed for an empty file name, a name with a space, or parameters that start
    // with a blank. Without the quotes, the split would drop that blank as one of the two it
    // removes.
    struct Case {
        std::string file, params, data;
    };
    const Case cases[] = {
        {"C:\\Tools\\tray.exe", "-min", "C:\\Tools\\tray.exe -min"},
        {"C:\\Tools\\tray.exe", "", "C:\\Tools\\tray.exe"},
        {"C:\\Program Files\\A\\a.exe", "-min", "\"C:\\Program Files\\A\\a.exe\" -min"},
        {"C:\\Program Files\\A\\a.exe", "", "\"C:\\Program Files\\A\\a.exe\""},
        {"rundll32.exe", "a.dll,Entry x", "rundll32.exe a.dll,Entry x"},
        {"C:\\x.exe", " -p", "\"C:\\x.exe\"  -p"},  // unquoted, the split would drop the first blank
        {"C:\\x.exe", "-p  ", "C:\\x.exe -p  "},
        {"C:\\tab.exe\t/x", "", "C:\\tab.exe\t/x"},  // only the space separates
        {"", "-p", "\"\" -p"},
        {"%ProgramFiles%\\A\\a.exe", "-q", "%ProgramFiles%\\A\\a.exe -q"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlainCommandData(c.file, c.params), c.data) << c.file << "|" << c.params;
        EXPECT_TRUE(SplitsInto(c.data, c.file, c.params)) << c.data;
        std::string f, p;
        SplitCommandLine(c.data, f, p, Files({c.file}));
        EXPECT_EQ(f, c.file) << c.data;
        EXPECT_EQ(p, c.params) << c.data;
    }
}

// SplitsInto is true when some set of existing files would make the data split into exactly this
// file and these parameters. "C:\Program Files\A" is rejected because no space follows it in the
// data, and a trailing blank must match too.
TEST(CommandData, SplitsIntoTellsWhetherDataStartsThatProgramWithThoseParameters) {
    struct Case {
        std::string data, file, params;
        bool splits;
    };
    const Case cases[] = {
        {"\"C:\\Program Files\\A\\a.exe\" -min", "C:\\Program Files\\A\\a.exe", "-min", true},
        {"C:\\Program Files\\A\\a.exe -min", "C:\\Program Files\\A\\a.exe", "-min", true},
        {"C:\\Program Files\\A\\a.exe -min", "C:\\Program", "Files\\A\\a.exe -min", true},
        {"C:\\Program Files\\A\\a.exe", "C:\\Program Files\\A\\a.exe", "", true},
        {"C:\\x.exe  -p", "C:\\x.exe", "-p", true},
        {"C:\\x.exe -p ", "C:\\x.exe", "-p ", true},
        {"C:\\x.exe -p ", "C:\\x.exe", "-p", false},
        {"C:\\x.exe -p", "C:\\y.exe", "-p", false},
        {"C:\\x.exe -p", "C:\\x.exe", "-q", false},
        {"C:\\Program Files\\A\\a.exe -min", "C:\\Program Files\\A", "a.exe -min", false},
        {"", "", "", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitsInto(c.data, c.file, c.params), c.splits) << c.data << " | " << c.file << " | " << c.params;
}

// These cases accept a reference only as %name% where the name is non-empty and holds no space,
// tab, backslash, colon or quote and does not start with '='. A "%%" pair does not stop a later
// reference from counting, as in "50%%windir%".
TEST(CommandData, HasEnvReference) {
    for (const char* yes :
         {"%SystemRoot%\\system32\\x.exe", "\"%ProgramFiles%\\A\\a.exe\" -min", "%ProgramFiles(x86)%\\a.exe",
          "C:\\x.exe %windir%", "%% %windir%", "50%%windir%", "%x%", "%USER_NAME-2%"})
        EXPECT_TRUE(HasEnvReference(yes)) << yes;
    for (const char* no : {"", "C:\\x.exe", "%", "%%", "100%", "50% to 60%", "a%b", "%a b%", "x %1 y", "%=x%",
                           "\"%a\\b%\"", "%a:b%", "C:\\50%\\x\\60%", "%a\tb%"})
        EXPECT_FALSE(HasEnvReference(no)) << no;
}

}  // namespace
