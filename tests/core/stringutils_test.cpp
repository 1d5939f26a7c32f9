#include "core/stringutils.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(StringUtils, CharsMatch) {
    EXPECT_TRUE(CharsMatch('a', 'a', true));
    EXPECT_FALSE(CharsMatch('a', 'A', true));
    EXPECT_TRUE(CharsMatch('a', 'A', false));
    EXPECT_TRUE(CharsMatch('Z', 'z', false));
    EXPECT_FALSE(CharsMatch('a', 'b', false));
    // Bytes 32 apart that are not letters, and letters above 127, match only themselves.
    EXPECT_FALSE(CharsMatch('@', '`', false));
    EXPECT_FALSE(CharsMatch('[', '{', false));
    EXPECT_FALSE(CharsMatch('\xC4', '\xE4', false));
    EXPECT_TRUE(CharsMatch('\xC4', '\xC4', false));
}

TEST(StringUtils, CopyRange) {
    const std::string s = "abcdef";
    EXPECT_EQ(CopyRange(s, 2, 4), "bcd");
    EXPECT_EQ(CopyRange(s, 1, 6), "abcdef");
    EXPECT_EQ(CopyRange(s, 3, 3), "c");
    EXPECT_EQ(CopyRange(s, 3, 2), "");
    EXPECT_EQ(CopyRange(s, 1, -2), "");  // what a failed search (-1) leads to
    // Out-of-range positions are clamped, never read past the string.
    EXPECT_EQ(CopyRange(s, 0, 3), "abc");
    EXPECT_EQ(CopyRange(s, 4, 99), "def");
    EXPECT_EQ(CopyRange(s, 7, 9), "");
    EXPECT_EQ(CopyRange(s, -5, -2), "");
    EXPECT_EQ(CopyRange("", 1, 1), "");
}

TEST(StringUtils, SearchFrom) {
    const std::string s = "A;B;;C";
    EXPECT_EQ(SearchFrom(s, ";"), 2);
    EXPECT_EQ(SearchFrom(s, ";", 2), 2);
    EXPECT_EQ(SearchFrom(s, ";", 3), 4);
    EXPECT_EQ(SearchFrom(s, ";", 5), 5);
    EXPECT_EQ(SearchFrom(s, ";", 6), -1);
    EXPECT_EQ(SearchFrom(s, ";", 7), -1);  // beyond the end
    EXPECT_EQ(SearchFrom(s, ";", 1000), -1);
    EXPECT_EQ(SearchFrom("", ";", 1), -1);
    EXPECT_EQ(SearchFrom("aaa", "aa", 2), 2);
    EXPECT_EQ(SearchFrom("abc", "bcd", 1), -1);  // would run past the end
    EXPECT_EQ(SearchFrom("abc", "", 1), -1);
}

TEST(StringUtils, SearchFromLetterCase) {
    EXPECT_EQ(SearchFrom("xxHTTPxx", "http", 1, true), -1);
    EXPECT_EQ(SearchFrom("xxHTTPxx", "http", 1, false), 3);
    EXPECT_EQ(SearchFrom("xxHTTPxx", "http", 1), -1);  // the short forms are case-sensitive
    EXPECT_EQ(SearchFrom("xxHTTPxx", "HTTP"), 3);
}

TEST(StringUtils, SearchFromBadStart) {
    for (int start : {0, -1, -42}) {
        try {
            SearchFrom("abc", ";", start);
            ADD_FAILURE() << "no error for start " << start;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot start string search from " + std::to_string(start));
        }
    }
    EXPECT_THROW(SearchFrom("", ";", 0, false), std::runtime_error);
}

TEST(StringUtils, AsciiCase) {
    struct Case {
        const char* A;
        const char* B;
        bool Same;
    } const cases[] = {
        {"Desktop.INI", "desktop.ini", true},
        {".EXE", ".exe", true},
        {"", "", true},
        {".ex", ".exe", false},  // a prefix is not the same text
        {".exe", ".ex", false},
        {"@[", "`{", false},      // 32 apart but no letters
        {"\xC4", "\xE4", false},  // case above 127 depends on the code page
    };
    for (const Case& c : cases)
        EXPECT_EQ(SameTextAscii(c.A, c.B), c.Same) << c.A << " / " << c.B;
    EXPECT_EQ(LowerAscii("Run\xC4[Z]@"), "run\xC4[z]@");
    EXPECT_EQ(AsciiLower('Q'), 'q');
    EXPECT_EQ(AsciiLower('q'), 'q');
}

TEST(StringUtils, Trimmed) {
    EXPECT_EQ(Trimmed("  a b \t\r\n"), "a b");
    EXPECT_EQ(Trimmed(std::string("\x01x\x1F\x00", 4)), "x");  // control bytes count as blanks
    EXPECT_EQ(Trimmed(" \t "), "");
    EXPECT_EQ(Trimmed(""), "");
    EXPECT_EQ(Trimmed("\xA0x\xA0"), "\xA0x\xA0");  // a code-page space is text
    const std::string line = "[ x ]";
    EXPECT_EQ(Trimmed(std::string_view(line).substr(1, 3)), "x");
}

TEST(StringUtils, WithoutFullStop) {
    // A system message ends in a full stop and a line break; a sentence goes on after it.
    EXPECT_EQ(WithoutFullStop("Access is denied.\r\n"), "Access is denied");
    EXPECT_EQ(WithoutFullStop("Not Found"), "Not Found");
    EXPECT_EQ(WithoutFullStop("v1.2 failed..  \n"), "v1.2 failed");  // only the end changes
    EXPECT_EQ(WithoutFullStop(" \r\n."), "");
}

TEST(StringUtils, MessagePieces) {
    EXPECT_EQ(Quoted("C:\\a b\\comms.dat"), "\"C:\\a b\\comms.dat\"");
    EXPECT_EQ(Quoted("Tool", '\''), "'Tool'");
    EXPECT_EQ(Quoted(""), "\"\"");
    EXPECT_EQ(Formatted("Failed to set data for '%s'", "Velmora"), "Failed to set data for 'Velmora'");
    // Only the first %s is a place for the name.
    EXPECT_EQ(Formatted("%s and %s", "x"), "x and %s");
    EXPECT_EQ(Formatted("no place", "x"), "no place");
}

}  // namespace
