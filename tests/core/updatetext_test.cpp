/*
 * Table-driven tests for the text rules behind the update check. They cover splitting the
 * ';'-separated server list, reading the three fields of a version file and naming what an
 * incomplete one lacks, and deciding which links may be opened and which entries count as server
 * addresses. They also cover choosing whether a downloaded server list replaces, is shown beside,
 * is kept as, or is refused against the local one. Each test walks an array of cases and streams
 * the failing input with the expectation, so one bad case does not hide the others.
 */
#include "core/updatetext.h"

#include <gtest/gtest.h>

namespace {

using List = std::vector<std::string>;

// Entries are split at each ';', and surrounding blanks and line breaks are trimmed while inner
// spaces stay. A field closed by a ';' stays even when empty, so ";" gives one empty entry. The
// tail after the last ';' becomes an entry only if something is left after trimming, so "   "
// gives none. Example: "A;B;\r\n" gives A and B, because the trailing "\r\n" trims to nothing.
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

// A field counts only once a ';' closes it, and FieldsFound stops at 3, ignoring anything after.
// An unclosed tail is dropped but sets Unterminated when it holds more than blanks. Complete needs
// the first two fields closed, even when they are empty, as in ";;;". Example: "0.9;I;D" closes
// two fields, so Download stays empty, Complete is true and the leftover "D" sets Unterminated.
TEST(UpdateText, VersionFile) {
    struct Case {
        std::string Body;
        std::string Latest, Info, Download;
        int Fields;
        bool Complete;
        bool Unterminated;
    };
    const Case cases[] = {
        {"0.9;I;D;", "0.9", "I", "D", 3, true, false},
        {"0.9;I;D;anything;more", "0.9", "I", "D", 3, true, false},
        {"0.9;I;D", "0.9", "I", "", 2, true, true},  // the download link lost its ";": empty
        {"0.9;I;\r\n", "0.9", "I", "", 2, true, false},
        {"0.9;I", "0.9", "", "", 1, false, true},
        {"0.9;", "0.9", "", "", 1, false, false},
        {"0.9", "", "", "", 0, false, true},
        {"", "", "", "", 0, false, false},
        {" \t", "", "", "", 0, false, false},
        {";;;", "", "", "", 3, true, false},
        // Taken byte for byte: a byte-order mark or a space makes the version differ.
        {"\xEF\xBB\xBF"
         "0.9;I;D;",
         "\xEF\xBB\xBF"
         "0.9",
         "I", "D", 3, true, false},
        {" 0.9;http://i.example/ ;D;\r\n", " 0.9", "http://i.example/ ", "D", 3, true, false},
    };
    for (const Case& c : cases) {
        // Every field is compared for every case, so a body whose value lands in the wrong field
        // fails even when the counts are right.
        TVersionAnswer a = ParseVersionFile(c.Body);
        EXPECT_EQ(a.Latest, c.Latest) << "body \"" << c.Body << "\"";
        EXPECT_EQ(a.Info, c.Info) << "body \"" << c.Body << "\"";
        EXPECT_EQ(a.Download, c.Download) << "body \"" << c.Body << "\"";
        EXPECT_EQ(a.FieldsFound, c.Fields) << "body \"" << c.Body << "\"";
        EXPECT_EQ(a.Complete, c.Complete) << "body \"" << c.Body << "\"";
        EXPECT_EQ(a.Unterminated, c.Unterminated) << "body \"" << c.Body << "\"";
    }
}

// The text is empty only when all three fields are closed; "0.9;I;D" is Complete in the parse yet
// still gets a message. The message names the first missing piece and everything after it. An
// unterminated field is reported as its missing ';' rather than as missing content. Example:
// "0.9;I" closes only the version and leaves "I" open, so the text names the ';' after the
// information link and the download link.
TEST(UpdateText, IncompleteAnswerNamesWhatIsMissing) {
    const std::string lead = "The update server's answer is incomplete: ";
    struct Case {
        std::string Body;
        std::string Missing;  // empty: the answer is complete
    };
    const Case cases[] = {
        {"0.9;I;D;", ""},
        {"0.9;I;D;more", ""},
        {"0.9;I;D", "the final \";\" is missing."},
        {"0.9;I;D \r\n", "the final \";\" is missing."},
        {"0.9;I;", "the download link is missing."},
        {"0.9;I;\r\n", "the download link is missing."},
        {"0.9;I", "the \";\" after the information link and the download link are missing."},
        {"0.9;", "the information link and the download link are missing."},
        {"0.9", "the \";\" after the version, the information link and the download link are missing."},
        {"", "the version, the information link and the download link are missing."},
    };
    for (const Case& c : cases) {
        // The parsed answer is passed straight in, so each case exercises ParseVersionFile and
        // IncompleteAnswerText in sequence.
        const std::string text = IncompleteAnswerText(ParseVersionFile(c.Body));
        // Building the expectation from the shared lead means every non-empty message must open
        // with the same sentence start.
        EXPECT_EQ(text, c.Missing.empty() ? "" : lead + c.Missing) << "body \"" << c.Body << "\"";
    }
}

TEST(UpdateText, WebLinks) {
    for (const char* yes : {"http://x.example/", "https://x.example/a?b", "HTTP://X", "Https://x", "http://"})
        EXPECT_TRUE(IsWebLink(yes)) << yes;
    for (const char* no : {"", "http", "http:/x", "ftp://x", "file:///C:/Windows/x.exe", "C:\\Windows\\x.exe",
                           "mailto:a@b", " http://x", "javascript:alert(1)", "\\\\server\\share\\x.exe"})
        EXPECT_FALSE(IsWebLink(no)) << no;
}

// IsOpenableLink adds to the web-link rule a ban on quotes, blanks, control characters and 0x7F
// anywhere in the link. Percent escapes, '&' and bytes above 0x7F stay allowed.
TEST(UpdateText, LinksThatMayBeOpened) {
    for (const char* yes : {"http://x.example/", "https://x.example/a?b=1&c=%22", "HTTP://X", "https://x/\xE4"})
        EXPECT_TRUE(IsOpenableLink(yes)) << yes;
    // Not a web link, or a quote, blank or control character that could split or hide it.
    for (const char* no : {"", "ftp://x", "file:///C:/x.exe", "http://x.example/a b", "http://x\" --new-window",
                           "http://x/'y'", "http://x\t", "http://x\r\n", "http://x\x7F", " http://x", "http://x/\x01"})
        EXPECT_FALSE(IsOpenableLink(no)) << no;
}

TEST(UpdateText, ServerAddresses) {
    const std::string longest = "http://x.example/" + std::string(kMaxServerAddress - 17, 'a');
    ASSERT_EQ(longest.size(), kMaxServerAddress);
    struct Case {
        std::string Text;
        bool Address;
    };
    const Case cases[] = {
        {"http://x.example", true},
        {"https://x.example:8080/velm", true},
        {"http://127.0.0.1:1234", true},
        {longest, true},
        {longest + "a", false},
        {"http://", false},
        {"https:///update", false},
        {"http://?a", false},
        {"x.example", false},
        {"ftp://x.example", false},
        {"http://x.example/a b", false},
        {"http://x.example\"", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsServerAddress(c.Text), c.Address) << c.Text.substr(0, 40);
}

// A list is accepted only when it is non-empty and every entry passes IsServerAddress. One empty,
// non-http, bare-host, overlong or spaced entry spoils the whole list.
TEST(UpdateText, ServerListFromTheNetworkIsTakenOnlyWhenEveryEntryIsAnAddress) {
    const std::string tooLong = "http://x.example/" + std::string(kMaxServerAddress, 'a');
    struct Case {
        List Servers;
        bool Acceptable;
    };
    const Case cases[] = {
        {{"http://a.example"}, true},
        {{"http://a.example", "https://b.example/velm"}, true},
        {{}, false},
        {{""}, false},
        {{"http://a.example", "", "https://b.example"}, false},
        {{"http://a.example", "ftp://b.example"}, false},
        {{"a.example", "https://b.example"}, false},
        {{"http://a.example", tooLong}, false},
        {{"http://a.example", "http://b.example/x y"}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ServerListAcceptable(c.Servers), c.Acceptable) << ::testing::PrintToString(c.Servers).substr(0, 80);
    // The rule sees the entries as the list parser gives them: a line break at the end is fine.
    EXPECT_TRUE(ServerListAcceptable(ParseServerList("http://a.example;https://b.example;\r\n")));
    // Here ";;" yields an empty entry, which spoils the list just as in the table above.
    EXPECT_FALSE(ServerListAcceptable(ParseServerList("http://a.example;;https://b.example;")));
}

// The typed text is trimmed of surrounding blanks and line breaks and wins only when it is then a
// server address. Otherwise the selected entry is returned unchanged, even when it is no address
// itself, as the "A" case shows.
TEST(UpdateText, TypedServerIsUsedWhenItIsAnAddress) {
    struct Case {
        std::string Typed, Selected, Chosen;
    };
    const Case cases[] = {
        {"http://typed.example", "http://listed.example", "http://typed.example"},
        {"  https://typed.example/velm \r\n", "http://listed.example", "https://typed.example/velm"},
        {"http://listed.example", "http://listed.example", "http://listed.example"},
        // Not an address: the chosen entry, as before (empty when none is chosen).
        {"typed.example", "http://listed.example", "http://listed.example"},
        {"", "http://listed.example", "http://listed.example"},
        {"A", "A", "A"},
        {"ftp://typed.example", "", ""},
        {"http://typed.example/a b", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChosenServer(c.Typed, c.Selected), c.Chosen) << "typed \"" << c.Typed << "\"";
}

TEST(UpdateText, AnswerIsOverHttpsOnlyWhenAskedAndAnsweredOverHttps) {
    struct Case {
        std::string Request, Answered;
        bool OverHttps;
    };
    const Case cases[] = {
        {"https://velmora.example/update/servers.txt", "https://velmora.example/update/servers.txt", true},
        {"HTTPS://velmora.example/update/servers.txt", "https://velmora.example/update/servers.txt", true},
        // Moved to another secure address by the secure server itself.
        {"https://velmora.example/update/servers.txt", "https://www.velmora.example/servers.txt", true},
        {"http://velmora.example/update/servers.txt", "http://velmora.example/update/servers.txt", false},
        // Redirected from https to http: the last hop was plain.
        {"https://velmora.example/update/servers.txt", "http://velmora.example/update/servers.txt", false},
        // Redirected from http to https: the redirection itself came in the clear.
        {"http://velmora.example/update/servers.txt", "https://elsewhere.example/servers.txt", false},
        // Where the answer came from is unknown.
        {"https://velmora.example/update/servers.txt", "", false},
        {"", "https://velmora.example/update/servers.txt", false},
        {"httpsx://velmora.example/", "httpsx://velmora.example/", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AnsweredOverHttps(c.Request, c.Answered), c.OverHttps) << c.Request << " -> " << c.Answered;
}

// Read as a rule: an unacceptable list is Refused whatever else holds. An acceptable one over
// https is Replace even when it equals the local list. Over plain http it is only shown when it
// differs, and kept when it is the same.
TEST(UpdateText, ServerListReplacesTheLocalOneOnlyWhenItCameOverHttps) {
    using U = TServerListUse;
    struct Case {
        bool Acceptable, OverHttps, SameAsLocal;
        U Use;
    };
    const Case cases[] = {
        {true, true, false, U::Replace},
        {true, true, true, U::Replace},
        {true, false, false, U::Show},
        {true, false, true, U::Keep},
        // An entry that is no address spoils the list, however it came.
        {false, true, false, U::Refuse},
        {false, true, true, U::Refuse},
        {false, false, false, U::Refuse},
        {false, false, true, U::Refuse},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecideServerListUse(c.Acceptable, c.OverHttps, c.SameAsLocal), c.Use)
            << "acceptable " << c.Acceptable << " https " << c.OverHttps << " same " << c.SameAsLocal;
}

}  // namespace
