/*
 * Tests the record that keeps Run values as they were when commands were taken over, and how those
 * values are matched to commands and rebuilt. FormatTakenRunValues and ParseTakenRunValues must
 * round-trip exactly, and the parser refuses any text it would not write itself.
 * AttachTakenRunValues fills each program command's Taken from the entries, and TakenRunValuesOf
 * gathers them back in list order. RunValueToRestore gives back the taken data while the command
 * still starts what that data starts; otherwise it returns a plain join of FileName and Params.
 * The Taken helper splits data the way take-over does, and a given set of paths answers the
 * file-existence question.
 */
#include "core/takenrunvalues.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/cmdline.h"

namespace {

constexpr uint32_t kHkcu = HKCU_ROOT;
constexpr uint32_t kHklm = HKLM_ROOT;
// A third origin, distinct from both roots, so tests can show that entries with one caption stay
// apart when their origins differ.
constexpr uint32_t kHklm32 = 0x80000202u;

// Fields go in aggregate order: origin, caption, then the run value data as type and data.
TTakenRunValue Entry(uint32_t Origin, const std::string& Caption, uint32_t Type, const std::string& Data) {
    return {Origin, Caption, {Type, Data}};
}

// The returned pointer lets a test read the command's Taken after AttachTakenRunValues has run on
// the whole list.
TCommand* AddProgram(TCommandList& List,
                     uint32_t Origin,
                     const std::string& Caption,
                     const std::string& FileName,
                     const std::string& Params) {
    TCommand* c = List.NewCommand(ckProgram);
    c->Origin = Origin;
    c->Caption = Caption;
    c->FileName = FileName;
    c->Params = Params;
    return c;
}

// A command as take-over makes it of Data, with Existing the files that exist then.
TCommand Taken(const std::string& Data, uint32_t Type, const std::set<std::string>& Existing = {}) {
    TCommand c;
    c.Kind = ckProgram;
    c.Origin = kHkcu;
    c.Caption = "Value";
    // Which path counts as existing decides where an unquoted program path with blanks ends. The
    // shapes with and without a matching Existing entry differ only in this.
    SplitCommandLine(Data, c.FileName, c.Params, [&](const std::string& Path) { return Existing.count(Path) > 0; });
    // Keeps the original data beside the split, so RunValueToRestore can tell whether FileName and
    // Params still start what the data started.
    c.Taken = TRunValueData{Type, Data};
    return c;
}

TEST(TakenRunValues, TheFileBesideTheCommandFile) {
    // The record's path is the command file's full path with ".runvalues" appended; any existing
    // extension stays.
    EXPECT_EQ(TakenRunValuesPathOf("C:\\Program Files\\Velmora\\comms.dat"),
              "C:\\Program Files\\Velmora\\comms.dat.runvalues");
    EXPECT_EQ(TakenRunValuesPathOf("work"), "work.runvalues");
}

TEST(TakenRunValues, WrittenAsPlainLinesAndReadBackTheSame) {
    // The caption holds a '%'. The data holds a tab, a %x% reference and a trailing blank, all of
    // which must survive escaping.
    const std::vector<TTakenRunValue> one = {Entry(kHkcu, "Tray 100%", kRunValueString, "C:\\t.exe\t-x %x% ")};
    // Each entry is four lines in a fixed order: Origin, Caption, Type, Data, each ending in CRLF.
    // Origin is written in decimal, so kHkcu appears as 2147483649. '%' becomes %25 and a tab
    // becomes %09, while the trailing blank is kept as it is.
    EXPECT_EQ(FormatTakenRunValues(one),
              "Velmora Run values as taken 1\r\nCount=1\r\nOrigin=2147483649\r\nCaption=Tray 100%25\r\nType=1\r\n"
              "Data=C:\\t.exe%09-x %25x%25 \r\n");
    // An empty list still writes the header and Count=0, so "no entries" and "no record" stay
    // different.
    EXPECT_EQ(FormatTakenRunValues({}), "Velmora Run values as taken 1\r\nCount=0\r\n");

    // Edge entries: an empty caption, a byte above 0x7F, and data with CRLF and a fake "Count=9"
    // line. Also an origin with all bits set, a caption of "=", and control bytes.
    const std::vector<TTakenRunValue> many = {
        Entry(kHkcu, "", kRunValueString, "a.exe"),
        Entry(kHklm32, "Caf\xE9", kRunValueExpandString, "%ProgramFiles%\\Caf\xE9\\c.exe"),
        Entry(kHklm, "Lines", kRunValueString, "x.exe\r\nCount=9\r\n"),
        Entry(0xFFFFFFFFu, "=", kRunValueString, "\x01\x7F\xFF"),
    };
    const std::string text = FormatTakenRunValues(many);
    // Every output byte is printable ASCII or CR/LF, so no data byte, not even an embedded CRLF,
    // can start a line of its own.
    for (unsigned char c : text)
        EXPECT_TRUE((c >= 0x20 && c <= 0x7E) || c == '\r' || c == '\n') << int(c);
    const auto back = ParseTakenRunValues(text);
    ASSERT_TRUE(back.has_value());
    // Equality covers order, origin, caption, type and every data byte.
    EXPECT_EQ(*back, many);
    EXPECT_EQ(ParseTakenRunValues(FormatTakenRunValues({})), std::vector<TTakenRunValue>{});
}

// The parser is all or nothing: any departure from the exact layout yields no value rather than
// the entries read so far.
TEST(TakenRunValues, ParseTakesNothingOfAFileVelmoraDidNotWriteSo) {
    const std::string header = "Velmora Run values as taken 1\r\n";
    const std::string entry = "Origin=2147483649\r\nCaption=A\r\nType=1\r\nData=a.exe\r\n";
    ASSERT_TRUE(ParseTakenRunValues(header + "Count=1\r\n" + entry).has_value());
    // Each text breaks one rule. Rejected cases include a missing final CRLF and a lone LF,
    // leading zeros, and a count that does not match the entries. Also rejected: duplicate
    // entries, keys out of order, types other than the two string types, and escapes of bytes that
    // need none or in lower case. So are an escaped zero byte, a cut escape, raw tabs or high
    // bytes, origins past 32 bits, and blanks or missing '='.
    const std::string damaged[] = {
        "",
        header,
        "Velmora Run values as taken 2\r\nCount=0\r\n",
        header + "Count=0",                      // no line end
        header + "Count=0\r\n\r\n",              // something after the last entry
        header + "Count=0\n",                    // LF alone
        header + "Count=00\r\n",                 // leading zero
        header + "Count=-1\r\n",                 //
        header + "Count=2\r\n" + entry,          // one entry short
        header + "Count=1\r\n" + entry + entry,  // one too many
        header + "Count=99999999\r\n" + entry,   // more than the file can hold
        header + "Count=2\r\n" + entry + entry,  // the same entry twice
        header + "Count=1\r\nCaption=A\r\nOrigin=2147483649\r\nType=1\r\nData=a.exe\r\n",  // out of order
        header + "Count=1\r\nOrigin=2147483649\r\nCaption=A\r\nType=1\r\n",                // no Data
        header + "Count=1\r\nOrigin=2147483649\r\nCaption=A\r\nType=4\r\nData=a.exe\r\n",  // REG_DWORD
        header + "Count=1\r\nOrigin=2147483649\r\nCaption=A\r\nType=0\r\nData=a.exe\r\n",
        header + "Count=1\r\nOrigin=2147483649\r\nCaption=A\r\nType=1\r\nData=a%2Fb.exe\r\n",  // "/" escaped
        header + "Count=1\r\nOrigin=2147483649\r\nCaption=A\r\nType=1\r\nData=a%09%0a\r\n",    // lower case
        header + "Count=1\r\nOrigin=2147483649\r\nCaption=A\r\nType=1\r\nData=a%00b\r\n",      // a zero byte
        header + "Count=1\r\nOrigin=2147483649\r\nCaption=A\r\nType=1\r\nData=a%2\r\n",
        header + "Count=1\r\nOrigin=2147483649\r\nCaption=A\r\nType=1\r\nData=a\tb\r\n",  // raw tab
        header + "Count=1\r\nOrigin=2147483649\r\nCaption=A\xE9\r\nType=1\r\nData=a\r\n",
        header + "Count=1\r\nOrigin=4294967296\r\nCaption=A\r\nType=1\r\nData=a.exe\r\n",
        header + "Count=1\r\nOrigin= 1\r\nCaption=A\r\nType=1\r\nData=a.exe\r\n",
        header + "Count=1\r\nOrigin=2147483649\r\nCaption A\r\nType=1\r\nData=a.exe\r\n",
    };
    // The streamed text names the failing case when an expectation does not hold.
    for (const std::string& text : damaged)
        EXPECT_FALSE(ParseTakenRunValues(text).has_value()) << text;
}

// Matching is by origin and caption. Among several entries for one command, the one whose data
// starts the command's program and parameters wins, and otherwise the last one does.
TEST(TakenRunValues, EachRegistryCommandGetsTheEntryOfItsOriginAndCaption) {
    TCommandList list;
    // machine and wow share caption and command line but differ in origin. The expectations show
    // each gets only the entry of its own origin.
    TCommand* machine = AddProgram(list, kHklm, "Agent", "C:\\a.exe", "-m");
    TCommand* wow = AddProgram(list, kHklm32, "Agent", "C:\\a.exe", "-m");
    TCommand* twice = AddProgram(list, kHkcu, "Twice", "C:\\t.exe", "-new");
    TCommand* edited = AddProgram(list, kHkcu, "Edited", "C:\\e2.exe", "");
    TCommand* none = AddProgram(list, kHkcu, "None", "n.exe", "");
    // An internal command and a start-menu command with a caption that matches an entry get
    // nothing: only program commands take entries.
    TCommand* delay = list.NewCommand(ckInternal);
    delay->Caption = "Agent";
    delay->Origin = kHklm;
    TCommand* file = list.NewCommand(ckStartMenu);
    file->Caption = file->FileName = "Agent";
    file->Origin = 1;
    const std::vector<TTakenRunValue> entries = {
        Entry(kHklm32, "Agent", kRunValueString, "C:\\a.exe  -m"),
        Entry(kHkcu, "Twice", kRunValueString, "C:\\t.exe -new"),
        Entry(kHkcu, "Twice", kRunValueString, "C:\\t.exe -old"),
        Entry(kHklm, "Agent", kRunValueExpandString, "\"C:\\a.exe\" -m"),
        Entry(kHkcu, "Edited", kRunValueString, "C:\\e1.exe"),
        Entry(kHkcu, "Edited", kRunValueString, "C:\\e0.exe"),
    };
    AttachTakenRunValues(list, entries);
    // The kHklm entry reaches machine even though its quoting differs from wow's entry, because
    // origin, not the data's shape, picks the entry.
    EXPECT_EQ(machine->Taken, (TRunValueData{kRunValueExpandString, "\"C:\\a.exe\" -m"})) << "root and view count";
    EXPECT_EQ(wow->Taken, (TRunValueData{kRunValueString, "C:\\a.exe  -m"}));
    // Of the two "Twice" entries, only "-new" matches the command's Params, so it is chosen over
    // the later "-old".
    EXPECT_EQ(twice->Taken, (TRunValueData{kRunValueString, "C:\\t.exe -new"})) << "the one that starts it";
    // Neither "Edited" entry names C:\e2.exe, so the later one, e0, is chosen.
    EXPECT_EQ(edited->Taken, (TRunValueData{kRunValueString, "C:\\e0.exe"})) << "none starts it: the last one";
    EXPECT_FALSE(none->Taken.has_value());
    EXPECT_FALSE(delay->Taken.has_value());
    EXPECT_FALSE(file->Taken.has_value());

    // Written back in list order, each once; a command's new caption goes with it.
    AddProgram(list, kHklm, "Agent", "C:\\a.exe", "-m")->Taken = machine->Taken;
    edited->Caption = "Renamed";
    // Output follows list order, and an origin and caption pair appears once, from its first
    // command. The caption comes from the command, so the rename is written while the taken data
    // stays.
    EXPECT_EQ(TakenRunValuesOf(list), (std::vector<TTakenRunValue>{
                                          Entry(kHklm, "Agent", kRunValueExpandString, "\"C:\\a.exe\" -m"),
                                          Entry(kHklm32, "Agent", kRunValueString, "C:\\a.exe  -m"),
                                          Entry(kHkcu, "Twice", kRunValueString, "C:\\t.exe -new"),
                                          Entry(kHkcu, "Renamed", kRunValueString, "C:\\e0.exe"),
                                      }));
}

// HoldsAll compares whole entries, type included, and an empty second list is always held. Joined
// appends only entries of the second list not already present: {a, b} joined with {b, b2} gives a,
// b, b2.
TEST(TakenRunValues, OneHoldsAllOfAnotherAndJoinedKeepsEachOnce) {
    const TTakenRunValue a = Entry(kHkcu, "A", 1, "a.exe"), b = Entry(kHkcu, "B", 1, "b.exe"),
                         b2 = Entry(kHkcu, "B", 2, "b.exe");
    EXPECT_TRUE(HoldsAll({a, b}, {b}));
    EXPECT_TRUE(HoldsAll({a}, {}));
    EXPECT_FALSE(HoldsAll({a, b}, {b2})) << "the type counts";
    EXPECT_EQ(Joined({a, b}, {b, b2}), (std::vector<TTakenRunValue>{a, b, b2}));
}

// Every shape of Run data a program may write comes back exactly, type and all, as long as the
// command starts what it started when it was taken over.
TEST(RunValueToRestore, AnUneditedCommandGetsItsValueBackExactly) {
    struct Shape {
        const char* what;
        std::string data;
        uint32_t type;
        std::set<std::string> existing;
    };
    const Shape shapes[] = {
        {"quoted path, quoted parameters",
         "\"C:\\Program Files\\A\\a.exe\" -c \"C:\\My Files\\a.cfg\"",
         kRunValueString,
         {}},
        {"quoted path without blanks", "\"C:\\Tools\\tray.exe\" -min", kRunValueString, {}},
        {"unquoted path with spaces that exists",
         "C:\\Program Files\\A\\a.exe -min",
         kRunValueString,
         {"C:\\Program Files\\A\\a.exe"}},
        {"unquoted path with spaces that does not", "C:\\Program Files\\NoSuch App\\app.exe /bg", kRunValueString, {}},
        {"rundll32", "rundll32.exe a.dll,Entry x", kRunValueString, {}},
        {"expandable", "%ProgramFiles%\\Vendor\\agent.exe -q", kRunValueExpandString, {}},
        {"a literal %x% in a plain string", "C:\\Tools\\p.exe --label %x%", kRunValueString, {}},
        {"expandable without a reference", "C:\\p.exe 50% to 60%", kRunValueExpandString, {}},
        {"trailing blanks", "C:\\Tools\\t.exe -t   ", kRunValueString, {}},
        {"no parameters", "C:\\Tools\\solo.exe", kRunValueString, {}},
        {"no parameters, existing path with spaces",
         "C:\\Program Files\\A\\a.exe",
         kRunValueString,
         {"C:\\Program Files\\A\\a.exe"}},
        {"tab after the program", "C:\\Tools\\tab.exe\t/x", kRunValueString, {}},
        {"tab after a quoted program", "\"C:\\Tools\\tab.exe\"\t/x\t/y", kRunValueString, {}},
        {"leading blanks", "  C:\\Tools\\l.exe -l", kRunValueString, {}},
        {"two blanks after the program", "C:\\Tools\\w.exe  -w", kRunValueString, {}},
        {"quotes without a closing one", "\"C:\\a b\\x.exe -p", kRunValueString, {}},
    };
    // FileName and Params are exactly what splitting the data gave, so the taken data comes back
    // byte for byte. That includes leading and trailing blanks, tabs, doubled blanks and unclosed
    // quotes, which a plain join would alter.
    for (const Shape& s : shapes) {
        const TCommand c = Taken(s.data, s.type, s.existing);
        EXPECT_EQ(RunValueToRestore(c), (TRunValueData{s.type, s.data})) << s.what;
    }
}

TEST(RunValueToRestore, AnEditedOrUnknownCommandGetsThePlainJoin) {
    struct Case {
        const char* what;
        TCommand command;
        TRunValueData restored;
    };
    // Changes program and parameters but keeps Taken, as an edit in the list would.
    auto edited = [](TCommand C, const std::string& FileName, const std::string& Params) {
        C.FileName = FileName;
        C.Params = Params;
        return C;
    };
    // A command without Taken stands for one never taken over, or one with no matching entry.
    auto without = [](TCommand C) {
        C.Taken.reset();
        return C;
    };
    auto withTaken = [](TCommand C, uint32_t Type, const std::string& Data) {
        C.Taken = TRunValueData{Type, Data};
        return C;
    };
    const TCommand unquoted = Taken("C:\\Program Files\\NoSuch App\\app.exe /bg", kRunValueString);
    const TCommand literal = Taken("C:\\Tools\\p.exe --label %x%", kRunValueString);
    // When the taken data is not used, the join quotes a program path containing blanks and leaves
    // out the blank when Params is empty. It writes an expandable type when the text holds a %...%
    // reference, even if the entry was a plain string. Entries of another type, entries starting
    // another program, and an empty entry are all ignored in favour of the join.
    const Case cases[] = {
        {"parameters edited",
         edited(unquoted, "C:\\Program Files\\NoSuch App\\app.exe", "/quiet"),
         {kRunValueString, "\"C:\\Program Files\\NoSuch App\\app.exe\" /quiet"}},
        {"parameters cleared",
         edited(Taken("\"C:\\Tools\\t.exe\" -t", kRunValueString), "C:\\Tools\\t.exe", ""),
         {kRunValueString, "C:\\Tools\\t.exe"}},
        {"program edited, the reference stays",
         edited(literal, "C:\\Tools\\q.exe", "--label %x%"),
         {kRunValueExpandString, "C:\\Tools\\q.exe --label %x%"}},
        {"no entry", without(literal), {kRunValueExpandString, "C:\\Tools\\p.exe --label %x%"}},
        {"no entry, no parameters", without(Taken("solo.exe", kRunValueString)), {kRunValueString, "solo.exe"}},
        {"an entry of another type",
         withTaken(literal, 4, "C:\\Tools\\p.exe --label %x%"),
         {kRunValueExpandString, "C:\\Tools\\p.exe --label %x%"}},
        {"an entry that starts another program",
         withTaken(literal, kRunValueString, "C:\\evil.exe --label %x%"),
         {kRunValueExpandString, "C:\\Tools\\p.exe --label %x%"}},
        {"an empty entry",
         withTaken(without(Taken("\"\"", kRunValueString)), kRunValueString, ""),
         {kRunValueString, "\"\""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunValueToRestore(c.command), c.restored) << c.what;

    // An edit that only moves the cut between program and parameters still starts what the data
    // starts: the data goes back as it was.
    EXPECT_EQ(RunValueToRestore(edited(unquoted, "C:\\Program Files\\NoSuch App\\app.exe", "/bg")), *unquoted.Taken);
}

}  // namespace
