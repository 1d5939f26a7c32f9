// The record of a removed entry: written as plain lines, read back byte for byte, refused when it
// is anything Velmora did not write; the UTF-16 bytes of a Run value's text.
#include "core/removedentries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TRemovedEntry RunSample() {
    TRemovedEntry e;
    e.Kind = TRemovedKind::RunValue;
    e.Origin = 0x80000001u;
    e.Name = "Updater";
    e.Type = 2;
    e.Data = RunValueBytes(u"%ProgramFiles%\\A\\a.exe -min");
    e.When = "2024-05-01 12:30:05";
    e.Why = "Removed from Windows' startup place";
    return e;
}

TEST(RemovedEntry, RoundTripsEveryByteAndShape) {
    std::vector<TRemovedEntry> cases;
    cases.push_back(RunSample());
    TRemovedEntry e = RunSample();
    e.Name = "";  // the Run key's default value
    e.Type = 1;
    e.Data = std::string("\x00\x01\xFF\r\n%", 6);  // data need not even be text
    cases.push_back(e);
    e = TRemovedEntry();
    e.Kind = TRemovedKind::StartupFile;
    e.Origin = 1;
    e.Name = "Mail \xC4\xF6 100%.lnk";
    e.Folder = "C:\\Users\\ann\\Start Menu\\Programs\\Startup\\";
    e.When = "2024-05-01 12:30:06";
    e.Why = "line\r\nbreak";
    cases.push_back(e);
    for (const TRemovedEntry& c : cases) {
        const std::string text = FormatRemovedEntry(c);
        for (char ch : text)
            EXPECT_TRUE(ch == '\r' || ch == '\n' || (ch >= 0x20 && ch <= 0x7E)) << int(static_cast<unsigned char>(ch));
        EXPECT_EQ(ParseRemovedEntry(text), c) << text;
    }
    EXPECT_EQ(FormatRemovedEntry(RunSample()),
              "Velmora removed entry 1\r\nKind=run value\r\nOrigin=2147483649\r\nName=Updater\r\nType=2\r\n"
              "Data=2500500072006F006700720061006D00460069006C006500730025005C0041005C0061002E00"
              "65007800650020002D006D0069006E000000\r\nFolder=\r\nWhen=2024-05-01 12:30:05\r\nWhy=Removed from "
              "Windows' startup "
              "place\r\n");
}

TEST(RemovedEntry, RefusesWhatItDidNotWrite) {
    const std::string good = FormatRemovedEntry(RunSample());
    auto replaced = [&](const std::string& From, const std::string& To) {
        std::string s = good;
        s.replace(s.find(From), From.size(), To);
        return s;
    };
    TRemovedEntry file = RunSample();
    file.Kind = TRemovedKind::StartupFile;
    file.Name = "";
    const std::string cases[] = {
        "",
        good.substr(0, good.size() - 2),           // the last line without its end
        good + "More=1\r\n",                       // a line too many
        replaced("Kind=run value", "Kind=other"),  // a kind it does not know
        replaced("Origin=2147483649", "Origin=0x1"),
        replaced("Type=2", "Type=-2"),
        replaced("Data=25", "Data=2"),  // half a byte
        replaced("Data=25", "Data=zz"),
        replaced("Name=Updater", "Name=Up%41"),  // an escape of a byte written as itself
        replaced("\r\nName=", "\r\nname="),
        FormatRemovedEntry(file),  // a file needs a name
    };
    for (const std::string& c : cases)
        EXPECT_FALSE(ParseRemovedEntry(c)) << c;
}

TEST(RemovedEntry, RunValueBytesAndTheirText) {
    EXPECT_EQ(RunValueBytes(u""), std::string(2, '\0'));
    EXPECT_EQ(RunValueBytes(u"A\u0414"), std::string("A\0\x14\x04\0\0", 6));
    EXPECT_EQ(RunValueText(RunValueBytes(u"C:\\x.exe -p")), u"C:\\x.exe -p");
    // Up to the first zero; an odd byte at the end is no character.
    EXPECT_EQ(RunValueText(std::string("a\0\0\0b\0", 6)), u"a");
    EXPECT_EQ(RunValueText(std::string("a\0b", 3)), u"a");
}

TEST(RemovedEntry, KeptFolderNames) {
    EXPECT_EQ(KeptFolderName("2024-05-01 12:30:05", 1), "2024-05-01 123005");
    EXPECT_EQ(KeptFolderName("2024-05-01 12:30:05", 3), "2024-05-01 123005 (3)");
}

}  // namespace
