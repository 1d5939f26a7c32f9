/*
 * Exercises TIniFile, which parses INI text into ordered sections of lines, answers reads by
 * section and key, and writes values back into that structure before turning it into text again.
 * Reads are checked on literal text loaded through the Parsed helper. Writes are checked against
 * SaveToText, which ends every line in CRLF and every section with an empty line. The fixture at
 * the end repeats a save and a load against a real file kept in a directory of its own.
 */
#include "core/inifile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// Builds a TIniFile from literal text so each test starts from an exact file content.
TIniFile Parsed(const std::string& Text) {
    TIniFile ini;
    ini.LoadFromText(Text);
    return ini;
}

TEST(IniFileRead, OptionsFileAsWritten) {
    // The header "[]" opens the section with the empty name, and the Commands key is read from it.
    TIniFile ini = Parsed("[]\r\nCommands=work.dat\r\n\r\n[Columns]\r\n0=150\r\n1=90\r\n2=0x64\r\n3=abc\r\n\r\n");
    EXPECT_EQ(ini.ReadString("", "Commands", "comms.dat"), "work.dat");
    EXPECT_EQ(ini.ReadInteger("Columns", "0", 150), 150);
    EXPECT_EQ(ini.ReadInteger("Columns", "1", 150), 90);
    // A 0x prefix is read as hexadecimal: 0x64 gives 100.
    EXPECT_EQ(ini.ReadInteger("Columns", "2", 150), 100);
    EXPECT_EQ(ini.ReadInteger("Columns", "3", 150), 150);  // letters
    EXPECT_EQ(ini.ReadInteger("Columns", "4", 150), 150);  // missing
}

TEST(IniFileRead, SectionsAndKeysIgnoreCase) {
    TIniFile ini = Parsed("[columns]\n0=80\n[]\ncommands=a.dat\n");
    EXPECT_EQ(ini.ReadInteger("Columns", "0", 150), 80);
    EXPECT_EQ(ini.ReadString("", "Commands", "comms.dat"), "a.dat");
    EXPECT_EQ(ini.ReadString("COLUMNS", "0", "x"), "80");
}

// Keys above the first header belong to no section, so even the empty-named section does not see
// them.
TEST(IniFileRead, LinesBeforeFirstHeaderAreIgnored) {
    TIniFile ini = Parsed("Commands=other.dat\r\n[Columns]\r\n0=10\r\n");
    EXPECT_EQ(ini.ReadString("", "Commands", "comms.dat"), "comms.dat");
    EXPECT_FALSE(ini.ValueExists("", "Commands"));
    EXPECT_EQ(ini.ReadInteger("Columns", "0", 150), 10);
}

TEST(IniFileRead, UnnamedSectionIsOrdinary) {
    // "[ ]" trims to the empty name as well, and is the same section as "[]".
    TIniFile ini = Parsed("[]\nA=1\n[Other]\nA=2\n[ ]\nB=3\n");
    EXPECT_EQ(ini.ReadString("", "A", ""), "1");
    EXPECT_EQ(ini.ReadString("", "B", ""), "3");
    EXPECT_EQ(ini.ReadString("Other", "A", ""), "2");
    // A key of one section is not found in another, so the default comes back.
    EXPECT_EQ(ini.ReadString("Other", "B", "none"), "none");
    EXPECT_EQ(ini.ReadString("Missing", "A", "def"), "def");
}

// Blanks and tabs are trimmed around headers, keys and values. A line whose first non-blank
// character is a semicolon is a comment, and only the first equals sign separates key from value.
TEST(IniFileRead, TrimsSplitsAtFirstEqualsAndSkipsComments) {
    TIniFile ini = Parsed(
        "  \t[  Sec  ]\t\r\n"
        "; comment=1\r\n"
        "   ;indented comment\r\n"
        "\t key \t=\t value with = inside \x01\r\n"
        "empty=\r\n"
        "=no key\r\n"
        "Spaced Key = x\r\n");
    EXPECT_EQ(ini.ReadString("Sec", "key", ""), "value with = inside");
    EXPECT_EQ(ini.ReadString("Sec", "empty", "def"), "");  // present, so not the default
    // A line that starts with an equals sign has the empty key.
    EXPECT_EQ(ini.ReadString("Sec", "", "def"), "no key");
    EXPECT_EQ(ini.ReadString("Sec", "Spaced Key", ""), "x");
    EXPECT_FALSE(ini.ValueExists("Sec", "; comment"));
    EXPECT_FALSE(ini.ValueExists("Sec", "comment"));
}

// CRLF, a bare LF and a bare CR all end a line, and the doubled line end between a and b only adds
// an empty line.
TEST(IniFileRead, AnyLineEnd) {
    for (const char* eol : {"\r\n", "\n", "\r"}) {
        std::string e = eol;
        TIniFile ini = Parsed("[S]" + e + "a=1" + e + e + "b=2" + e + "[T]" + e + "c=3");
        EXPECT_EQ(ini.ReadString("S", "a", ""), "1") << "eol " << int(eol[0]);
        EXPECT_EQ(ini.ReadString("S", "b", ""), "2");
        EXPECT_EQ(ini.ReadString("T", "c", ""), "3");
    }
}

// A header needs a leading "[" and a trailing "]" on the same line. Otherwise the line stays in
// the current section: as a key line if it has an equals sign, and as a carried-along line if not.
TEST(IniFileRead, HeaderNeedsBothBrackets) {
    TIniFile ini = Parsed("[S]\n[\n[x=1\nx]=2\n[T]\n");
    ASSERT_EQ(ini.Sections().size(), 2u);
    EXPECT_EQ(ini.ReadString("S", "[x", ""), "1");
    EXPECT_EQ(ini.ReadString("S", "x]", ""), "2");
    // Section S holds the lone "[", then "[x=1" and "x]=2". The empty [T] still counts as a
    // section.
    ASSERT_EQ(ini.Sections()[0].Lines.size(), 3u);
    EXPECT_FALSE(ini.Sections()[0].Lines[0].IsKey);  // "[" alone is carried along
    EXPECT_EQ(ini.Sections()[0].Lines[0].Value, "[");
}

// An integer is an optional sign followed by decimal digits, or by 0x and hex digits, and it must
// fit a signed 32-bit value once the sign is applied. So 0x7FFFFFFF is accepted but 0x80000000 is
// not. Anything else gives the caller's default, including blanks inside, a fraction or a $
// prefix.
TEST(IniFileRead, IntegerForms) {
    struct Case {
        const char* Text;
        int32_t Expected;
    };
    const Case cases[] = {
        {"0", 0},
        {"120", 120},
        {"-5", -5},
        {"+7", 7},
        {"0x64", 100},
        {"0X64", 100},
        {"0xff", 255},
        {"-0x10", -16},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"0x7FFFFFFF", 2147483647},
        // Everything below is not an integer: the default (-1) comes back.
        {"2147483648", -1},
        {"-2147483649", -1},
        {"0x80000000", -1},
        {"99999999999999999999", -1},
        {"", -1},
        {"abc", -1},
        {"12a", -1},
        {"1 2", -1},
        {"0x", -1},
        {"0xg1", -1},
        {"$64", -1},
        {"-", -1},
        {"1.5", -1},
    };
    for (const Case& c : cases) {
        TIniFile ini = Parsed(std::string("[S]\nk=") + c.Text + "\n");
        EXPECT_EQ(ini.ReadInteger("S", "k", -1), c.Expected) << "value \"" << c.Text << "\"";
    }
}

// Starting from an empty file, sections appear in the order of their first write and keys in the
// order they are written.
TEST(IniFileWrite, NewFileLayout) {
    TIniFile ini;
    ini.WriteString("", "Commands", "comms.dat");
    for (int i = 0; i < 5; ++i)
        ini.WriteInteger("Columns", std::to_string(i), 150);
    // Each line ends in CRLF, and each section ends with an empty line, the last one included.
    EXPECT_EQ(ini.SaveToText(),
              "[]\r\nCommands=comms.dat\r\n\r\n[Columns]\r\n0=150\r\n1=150\r\n2=150\r\n3=150\r\n4=150\r\n\r\n");
}

TEST(IniFileWrite, ExistingFileKeepsItsShape) {
    // Keys replaced where they stand, new keys at the end of their section, other sections and
    // carried-along lines kept; comments and blank lines dropped.
    TIniFile ini = Parsed(
        "; Velmora settings\r\n"
        "[columns]\r\n"
        "2=80\r\n"
        "0 = 40\r\n"
        "note without equals\r\n"
        "\r\n"
        "[Other]\r\n"
        "x=1\r\n"
        "[]\r\n"
        "Commands=old.dat\r\n"
        "Extra=keep me\r\n");
    ini.WriteString("", "Commands", "new.dat");
    const int widths[] = {10, 20, 30, 40, 50};
    for (int i = 0; i < 5; ++i)
        ini.WriteInteger("Columns", std::to_string(i), widths[i]);
    // The header keeps its own case, and "0 = 40" is rewritten without blanks. Keys 1, 3 and 4
    // follow the carried-along line.
    EXPECT_EQ(ini.SaveToText(),
              "[columns]\r\n2=30\r\n0=10\r\nnote without equals\r\n1=20\r\n3=40\r\n4=50\r\n\r\n"
              "[Other]\r\nx=1\r\n\r\n"
              "[]\r\nCommands=new.dat\r\nExtra=keep me\r\n\r\n");
}

TEST(IniFileWrite, NewSectionGoesToTheEnd) {
    TIniFile ini = Parsed("[Columns]\r\n0=1\r\n");
    ini.WriteString("", "Commands", "comms.dat");
    EXPECT_EQ(ini.SaveToText(), "[Columns]\r\n0=1\r\n\r\n[]\r\nCommands=comms.dat\r\n\r\n");
}

TEST(IniFileWrite, RepeatedSectionBecomesOne) {
    // The later header matches A without regard to case, so its lines join the first section
    // instead of forming a new one.
    TIniFile ini = Parsed("[A]\nk=1\n[B]\nm=2\n[a]\nk=3\nn=4\n");
    EXPECT_EQ(ini.ReadString("A", "k", ""), "1");  // the first k wins
    EXPECT_EQ(ini.ReadString("A", "n", ""), "4");
    ini.WriteString("A", "k", "5");
    // Only the first k is replaced, and the [a] header is not written again.
    EXPECT_EQ(ini.SaveToText(), "[A]\r\nk=5\r\nk=3\r\nn=4\r\n\r\n[B]\r\nm=2\r\n\r\n");
}

// Saving normalizes trimming and line ends, so a second parse and save gives the same text.
TEST(IniFileWrite, WrittenTextReadsBackTheSame) {
    TIniFile ini = Parsed(" [ S ] \n a = b=c \nloose line\n[]\n=v\n");
    std::string once = ini.SaveToText();
    TIniFile again = Parsed(once);
    EXPECT_EQ(again.SaveToText(), once);
    EXPECT_EQ(again.ReadString("S", "a", ""), "b=c");
    EXPECT_EQ(again.ReadString("", "", "x"), "v");
}

class IniFileOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        // The directory is named after the running test so tests share no files. Removing it first
        // clears anything an interrupted run left behind.
        Dir = std::filesystem::temp_directory_path() /
              ("velm_ini_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(Dir);
        std::filesystem::create_directories(Dir);
        Path = (Dir / "options.ini").string();
    }
    void TearDown() override { std::filesystem::remove_all(Dir); }

    // Reads the file in binary mode so the CRLF line ends are compared exactly as written.
    std::string FileText() const {
        std::ifstream in(Path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::filesystem::path Dir;
    std::string Path;
};

// Loading a missing file throws nothing, leaves no sections, and makes every read return its
// default.
TEST_F(IniFileOnDisk, MissingFileReadsAsEmpty) {
    TIniFile ini = Parsed("[Old]\na=1\n");
    ini.LoadFromFile(Path);  // forgets what it held before
    EXPECT_TRUE(ini.Sections().empty());
    EXPECT_EQ(ini.ReadString("", "Commands", "comms.dat"), "comms.dat");
}

TEST_F(IniFileOnDisk, SaveThenLoad) {
    TIniFile ini;
    ini.WriteString("", "Commands", "work.dat");
    ini.WriteInteger("Columns", "3", 77);
    ini.SaveToFile(Path);
    EXPECT_EQ(FileText(), "[]\r\nCommands=work.dat\r\n\r\n[Columns]\r\n3=77\r\n\r\n");

    TIniFile back;
    back.LoadFromFile(Path);
    EXPECT_EQ(back.ReadString("", "Commands", "comms.dat"), "work.dat");
    EXPECT_EQ(back.ReadInteger("Columns", "3", 150), 77);

    // Saving again replaces the file rather than appending to it.
    back.WriteInteger("Columns", "3", 78);
    back.SaveToFile(Path);
    EXPECT_EQ(FileText(), "[]\r\nCommands=work.dat\r\n\r\n[Columns]\r\n3=78\r\n\r\n");
}

}  // namespace
