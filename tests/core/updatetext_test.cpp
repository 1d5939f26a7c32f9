#include "core/updatetext.h"

#include <gtest/gtest.h>

namespace {

using List = std::vector<std::string>;

TEST(UpdateText, ServerList) {
    struct Case {
        std::string Text;
        List Expected;
    };
    const Case cases[] = {
        {"A;B;", {"A", "B"}},
        {"A;;B;", {"A", "", "B"}},
        {"", {}},
        {"A;B", {"A", "B"}},  // last entry without its ";"
        {"A;B;x", {"A", "B", "x"}},
        {"A;B;\r\n", {"A", "B"}},  // a line break after the last ";" makes no entry
        {"A;B\r\n", {"A", "B"}},
        {" http://a.example ;\r\nhttp://b.example;\t", {"http://a.example", "http://b.example"}},
        {";", {""}},
        {"   ", {}},
        {"\r\n", {}},
        {"http://x.example/a b;", {"http://x.example/a b"}},  // inner spaces stay
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseServerList(c.Text), c.Expected) << "text \"" << c.Text << "\"";
}

TEST(UpdateText, VersionFile) {
    struct Case {
        std::string Body;
        std::string Latest, Info, Download;
        int Fields;
        bool Complete;
    };
    const Case cases[] = {
        {"0.9;I;D;", "0.9", "I", "D", 3, true},
        {"0.9;I;D;anything;more", "0.9", "I", "D", 3, true},
        {"0.9;I;D", "0.9", "I", "", 2, true},  // the download link lost its ";": empty
        {"0.9;I", "0.9", "", "", 1, false},
        {"0.9;", "0.9", "", "", 1, false},
        {"0.9", "", "", "", 0, false},
        {"", "", "", "", 0, false},
        {";;;", "", "", "", 3, true},
        // Taken byte for byte: a byte-order mark or a space makes the version differ.
        {"\xEF\xBB\xBF"
         "0.9;I;D;",
         "\xEF\xBB\xBF"
         "0.9",
         "I", "D", 3, true},
        {" 0.9;http://i.example/ ;D;\r\n", " 0.9", "http://i.example/ ", "D", 3, true},
    };
    for (const Case& c : cases) {
        TVersionAnswer a = ParseVersionFile(c.Body);
        EXPECT_EQ(a.Latest, c.Latest) << "body \"" << c.Body << "\"";
        EXPECT_EQ(a.Info, c.Info) << "body \"" << c.Body << "\"";
        EXPECT_EQ(a.Download, c.Download) << "body \"" << c.Body << "\"";
        EXPECT_EQ(a.FieldsFound, c.Fields) << "body \"" << c.Body << "\"";
        EXPECT_EQ(a.Complete, c.Complete) << "body \"" << c.Body << "\"";
    }
}

TEST(UpdateText, WebLinks) {
    for (const char* yes : {"http://x.example/", "https://x.example/a?b", "HTTP://X", "Https://x", "http://"})
        EXPECT_TRUE(IsWebLink(yes)) << yes;
    for (const char* no : {"", "http", "http:/x", "ftp://x", "file:///C:/Windows/x.exe", "C:\\Windows\\x.exe",
                           "mailto:a@b", " http://x", "javascript:alert(1)", "\\\\server\\share\\x.exe"})
        EXPECT_FALSE(IsWebLink(no)) << no;
}

TEST(UpdateText, ServerListUsable) {
    EXPECT_FALSE(ServerListUsable({}));
    EXPECT_FALSE(ServerListUsable({"", "ftp://a", "a.example"}));
    EXPECT_TRUE(ServerListUsable({"", "a.example", "https://b.example"}));
}

}  // namespace
