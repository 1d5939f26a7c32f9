/*
 * Tests the logon record: a text log of past logon runs, with one line per run and one per
 * command. Version 2 adds the list, origin, program and measured cost columns. FormatLogonRecord
 * and ParseLogonRecord must round-trip, and parsing damaged text drops only the lines it cannot
 * read. AddLogonRun and ReplaceLogonRun keep the newest kKeptLogonRuns runs. LogonRunText,
 * OutcomeText and the Cpu, Disk, Ready and Impact text functions build the wording of the text
 * copy. SampleRun builds runs with only the first version's fields, and MeasuredRun adds cost
 * figures.
 */
#include "core/timeline.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Six commands, one per outcome of interest, with times running up to TotalMs. One caption holds a
// tab, CRLF and a backslash to test escaping, one note holds a tab, and one caption is empty.
TLogonRun SampleRun(uint64_t Began) {
    TLogonRun run;
    run.Began = Began;
    run.TotalMs = 4200;
    run.Commands = {
        {"Mail", 1, 0, 15, TOutcome::Started, 4321, ""},
        {"Wait for mail", 2, 15, 1530, TOutcome::Ready, 0, ""},
        {"Tab\there, line\r\nbreak and back\\slash", 0, 1530, 1531, TOutcome::NotFound, 0, ""},
        {"Delay", 2, 1531, 4200, TOutcome::Delayed, 0, ""},
        {"Old", 1, 4200, 4200, TOutcome::Skipped, 0, "its step was not\tsettled"},
        {"", 7, 4200, 4200, TOutcome::NoAction, 0, ""},
    };
    return run;
}

}  // namespace

// Covers no runs, a default run, a begin time of UINT64_MAX, and a run with a note holding a tab
// and CRLF but no commands.
TEST(LogonRecord, WhatIsWrittenReadsBackTheSame) {
    const std::vector<std::vector<TLogonRun>> cases = {
        {},
        {TLogonRun{}},
        {SampleRun(133000000000000000ull), SampleRun(UINT64_MAX)},
        {TLogonRun{7, 12, "Nothing was started:\tC:\\Velmora\r\nmay be changed by others", {}}},
    };
    for (const auto& runs : cases) {
        const std::string text = FormatLogonRecord(runs);
        EXPECT_EQ(ParseLogonRecord(text), runs) << text;
    }
    // Every outcome keeps its word.
    for (TOutcome o :
         {TOutcome::Started, TOutcome::ShellStarted, TOutcome::NotFound, TOutcome::Disabled, TOutcome::Delayed,
          TOutcome::Ready, TOutcome::GaveUp, TOutcome::NothingToWait, TOutcome::Skipped, TOutcome::NoAction}) {
        // Each outcome in turn is written as its word and must parse back to the same enum value.
        TLogonRun run;
        run.Commands.push_back({"c", 2, 1, 2, o, 0, ""});
        EXPECT_EQ(ParseLogonRecord(FormatLogonRecord({run})), std::vector<TLogonRun>{run}) << int(o);
    }
}

// Checks that escaping keeps every text inside its own line and field.
TEST(LogonRecord, TextsCannotBreakTheLayout) {
    TLogonRun run = SampleRun(1);
    const std::string text = FormatLogonRecord({run});
    // One header, one run line, one line per command: no text starts a line of its own.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2 + static_cast<long>(run.Commands.size()));
    // Tab, CR, LF and backslash are written as \t, \r, \n and \\, so the raw characters never
    // reach the file.
    EXPECT_NE(text.find("Tab\\there, line\\r\\nbreak and back\\\\slash"), std::string::npos);
}

// Unlike the Run values record, this parser reads what it can. LF line ends are accepted. A
// command line before any run, a line with too few fields or out-of-range numbers, an unknown line
// and a cut last line are each skipped alone.
TEST(LogonRecord, DamagedLinesCostOnlyThemselves) {
    const std::string header = "Velmora logon record 1\r\n";
    struct Case {
        const char* what;
        std::string text;
        size_t runs;
        size_t commandsOfLast;
    };
    const Case cases[] = {
        {"not a record", "something else\r\nrun\t1\t2\r\n", 0, 0},
        {"empty", "", 0, 0},
        {"header only, no line end", "Velmora logon record 1", 0, 0},
        {"plain newlines", "Velmora logon record 1\nrun\t1\t2\ncmd\t1\t0\t1\tstarted\t9\tA\t\n", 1, 1},
        {"command before any run", header + "cmd\t1\t0\t1\tstarted\t9\tA\t\r\nrun\t1\t2\r\n", 1, 0},
        {"negative and oversized numbers",
         header + "run\t1\t2\r\ncmd\t1\t-1\t1\tstarted\t9\tA\t\r\ncmd\t256\t0\t1\tstarted\t9\tA\t\r\n"
                  "cmd\t1\t0\t4294967296\tstarted\t9\tA\t\r\ncmd\t1\t0\t1\tstarted\t9\tB\t\r\n",
         1, 1},
        {"too few fields", header + "run\t1\r\nrun\t1\t2\r\ncmd\t1\t0\t1\tstarted\t9\tA\r\n", 1, 0},
        {"unknown lines and outcomes", header + "run\t1\t2\r\nnote\tx\r\ncmd\t1\t0\t1\tlater-word\t9\tA\t\r\n", 1, 1},
        {"a cut last line", header + "run\t1\t2\r\ncmd\t1\t0\t1\tstar", 1, 0},
        {"a run line without its note", header + "run\t1\t2\r\ncmd\t1\t0\t1\tstarted\t9\tA\t\r\n", 1, 1},
    };
    for (const Case& c : cases) {
        std::vector<TLogonRun> runs = ParseLogonRecord(c.text);
        ASSERT_EQ(runs.size(), c.runs) << c.what;
        if (!runs.empty()) {
            EXPECT_EQ(runs.back().Commands.size(), c.commandsOfLast) << c.what;
        }
    }
    // An unknown outcome word keeps the command as NoAction. In the caption, the unknown escape \q
    // reads as q and a lone trailing backslash is kept.
    std::vector<TLogonRun> runs = ParseLogonRecord(header + "run\t1\t2\r\ncmd\t1\t0\t1\tlater-word\t9\tA\\qB\\\t\r\n");
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_EQ(runs[0].Commands.size(), 1u);
    EXPECT_EQ(runs[0].Commands[0].Outcome, TOutcome::NoAction);
    EXPECT_EQ(runs[0].Commands[0].Caption, "AqB\\");
}

// After 21 adds only the newest kKeptLogonRuns remain, so Began 1 is the one dropped.
TEST(LogonRecord, KeepsTheNewestRuns) {
    std::vector<TLogonRun> runs;
    for (uint64_t i = 1; i <= 21; ++i)
        AddLogonRun(runs, SampleRun(i));
    ASSERT_EQ(runs.size(), kKeptLogonRuns);
    EXPECT_EQ(runs.front().Began, 2u);
    EXPECT_EQ(runs.back().Began, 21u);

    std::vector<TLogonRun> few = {SampleRun(1), SampleRun(2), SampleRun(3)};
    // An explicit limit of 2 drops the two oldest of the four runs.
    AddLogonRun(few, SampleRun(4), 2);
    ASSERT_EQ(few.size(), 2u);
    EXPECT_EQ(few[0].Began, 3u);
    EXPECT_EQ(few[1].Began, 4u);
}

// Tests the wording of the text copy, command by command.
TEST(LogonRecord, TextCopyNamesEveryCommandWithItsTimesAndOutcome) {
    TLogonRun run = SampleRun(1);
    run.Commands.resize(2);
    run.Commands.push_back({"Net", 1, 1530, 1600, TOutcome::GaveUp, 0, ""});
    // The header counts commands and uses TotalMs. Durations are end minus start: 1530 - 15 = 1515
    // for the ready wait, and 1600 - 1530 = 70 for giving up.
    EXPECT_EQ(LogonRunText(run, "17.12.2026 08:00:01"),
              "Logon of 17.12.2026 08:00:01: 3 commands in 4200 ms\r\n"
              "1. Mail: 0 - 15 ms, started (process 4321)\r\n"
              "2. Wait for mail: 15 - 1530 ms, ready after 1515 ms\r\n"
              "3. Net: 1530 - 1600 ms, gave up after 70 ms\r\n");
    // Delayed reports end minus start, 210 - 10 = 200 ms. A Skipped outcome appends its note after
    // "skipped: ".
    const std::pair<TTimelineEntry, const char*> outcomes[] = {
        {{"", 1, 0, 0, TOutcome::ShellStarted, 0, ""}, "started by the shell"},
        {{"", 1, 0, 0, TOutcome::NotFound, 0, ""}, "not found"},
        {{"", 1, 0, 0, TOutcome::Disabled, 0, ""}, "disabled"},
        {{"", 2, 10, 210, TOutcome::Delayed, 0, ""}, "waited 200 ms"},
        {{"", 2, 0, 0, TOutcome::NothingToWait, 0, ""}, "no program to wait for"},
        {{"", 1, 0, 0, TOutcome::Skipped, 0, "not settled"}, "skipped: not settled"},
        {{"", 2, 0, 0, TOutcome::NoAction, 0, ""}, "nothing to do"},
        // A clock that went back never gives a negative time.
        {{"", 2, 50, 10, TOutcome::Ready, 0, ""}, "ready after 0 ms"},
    };
    for (const auto& [entry, text] : outcomes)
        EXPECT_EQ(OutcomeText(entry), text);

    // With no commands, the run's note becomes the line after the header.
    EXPECT_EQ(LogonRunText(TLogonRun{1, 40, "Nothing was started: C:\\V may be changed by others", {}}, "then"),
              "Logon of then: 0 commands in 40 ms\r\nNothing was started: C:\\V may be changed by others\r\n");
}

// The logon run starts two lists: the list field says which one a command came from, "user" for
// the user's own; a record of an older Velmora has no such field, and its rows are the machine's.
// The text copy names the user's own commands.
TEST(LogonRecord, ACommandOfTheUsersOwnListSaysSo) {
    // Every row is set to the machine list first, so exactly one row, the second, belongs to the
    // user's list.
    TLogonRun run = SampleRun(5);
    for (TTimelineEntry& c : run.Commands)
        c.List = kMachineList;
    run.Commands[1].List = kUserList;
    const std::string text = FormatLogonRecord({run});
    // The list field follows the caption and the empty note field.
    EXPECT_NE(text.find("\tWait for mail\t\tuser\t"), std::string::npos) << text;
    EXPECT_NE(text.find("\tMail\t\tmachine\t"), std::string::npos) << text;
    EXPECT_EQ(ParseLogonRecord(text), std::vector<TLogonRun>{run});

    // A record without list fields still parses, and its rows are never counted as the user's.
    const std::string older = "Velmora logon record 1\r\nrun\t5\t10\t\r\ncmd\t1\t0\t15\tstarted\t4321\tMail\t\r\n";
    const std::vector<TLogonRun> read = ParseLogonRecord(older);
    ASSERT_EQ(read.size(), 1u);
    ASSERT_EQ(read[0].Commands.size(), 1u);
    EXPECT_NE(read[0].Commands[0].List, kUserList);
    EXPECT_EQ(LogonRunText(read[0], "then").find("(your own)"), std::string::npos);

    const std::string copy = LogonRunText(run, "today");
    EXPECT_NE(copy.find("2. Wait for mail (your own): "), std::string::npos) << copy;
    EXPECT_NE(copy.find("1. Mail: "), std::string::npos) << copy;
}

namespace {

// Field order is: measured flag (always true here), processor ms, disk known, bytes read, bytes
// written, readiness, ready ms and impact.
TProgramCost Cost(uint32_t CpuMs,
                  bool DiskKnown,
                  uint64_t Read,
                  uint64_t Written,
                  TReadiness Ready,
                  uint32_t ReadyMs,
                  TImpact Impact) {
    return {true, CpuMs, DiskKnown, Read, Written, Ready, ReadyMs, Impact};
}

// A run of this version: rows tied to their commands, measured programs among them.
TLogonRun MeasuredRun(uint64_t Began, TMeasuring Measuring) {
    TLogonRun run;
    run.Began = Began;
    run.TotalMs = 900;
    run.Measuring = Measuring;
    // Only a pending run has no measured time yet.
    run.MeasuredMs = Measuring == TMeasuring::Pending ? 0 : 61000;
    // The rows cover: unknown disk with known readiness, known disk with a program never ready,
    // and a shell start and a delay with no cost. The last row has readiness Unknown.
    run.Commands = {
        {"Mail", 1, 0, 15, TOutcome::Started, 4321, "", kMachineList, 0x80000002u, "C:\\Mail\\mail.exe",
         Cost(1520, false, 0, 0, TReadiness::Ready, 1600, TImpact::High)},
        {"Tray\tapp", 0, 15, 30, TOutcome::Started, 4400, "", kUserList, 1, "Tray app.lnk",
         Cost(120, true, 4096, 5u << 20, TReadiness::NotReady, 0, TImpact::High)},
        {"Docs", 0, 30, 31, TOutcome::ShellStarted, 0, "", kMachineList, 0, "notes.txt", {}},
        {"Delay", 2, 31, 900, TOutcome::Delayed, 0, "", kMachineList, 0, "", {}},
        {"Cut", 1, 900, 900, TOutcome::Started, 4500, "", kMachineList, 0x80000001u, "C:\\cut.exe",
         Cost(40, false, 0, 0, TReadiness::Unknown, 0, TImpact::Low)},
    };
    return run;
}

}  // namespace

// Mixing measured runs with a first-version sample run still writes the version 2 header, and
// everything reads back equal.
TEST(LogonRecord, FiguresAndWhatTiesARowToItsCommandReadBackTheSame) {
    const std::vector<TLogonRun> runs = {MeasuredRun(1, TMeasuring::Pending), MeasuredRun(2, TMeasuring::Done),
                                         MeasuredRun(3, TMeasuring::CutShort), SampleRun(4)};
    const std::string text = FormatLogonRecord(runs);
    EXPECT_EQ(text.substr(0, text.find('\r')), "Velmora logon record 2");
    EXPECT_EQ(ParseLogonRecord(text), runs) << text;
}

// Exact text of version 2, with only the first three rows of the measured run kept.
TEST(LogonRecord, ColumnsOfTheSecondVersionAreThoseTheReadmeNames) {
    TLogonRun run = MeasuredRun(133000000000000000ull, TMeasuring::Done);
    run.Commands.resize(3);
    // Unknown disk figures are written as "?" for read and written, and NotReady as "never". A row
    // without a cost leaves all five cost fields empty. Origin is written in decimal, and
    // backslashes in the program path are escaped.
    EXPECT_EQ(
        FormatLogonRecord({run}),
        "Velmora logon record 2\r\n"
        "run\t133000000000000000\t900\t\tdone\t61000\r\n"
        "cmd\t1\t0\t15\tstarted\t4321\tMail\t\tmachine\t2147483650\tC:\\\\Mail\\\\mail.exe\t1520\t?\t?\t1600\thigh\r\n"
        "cmd\t0\t15\t30\tstarted\t4400\tTray\\tapp\t\tuser\t1\tTray app.lnk\t120\t4096\t5242880\tnever\thigh\r\n"
        "cmd\t0\t30\t31\tshell\t0\tDocs\t\tmachine\t0\tnotes.txt\t\t\t\t\t\r\n");
}

// Version 1 fields are read as they are, and the new fields stay empty or unmeasured.
TEST(LogonRecord, TheFirstVersionIsStillReadWithoutTheNewFields) {
    const std::string v1 =
        "Velmora logon record 1\r\n"
        "run\t7\t2500\t\r\n"
        "cmd\t1\t0\t40\tstarted\t1234\tMail\t\r\n"
        "cmd\t2\t40\t2040\tgave-up\t0\tWait for mail\t\r\n";
    const std::vector<TLogonRun> runs = ParseLogonRecord(v1);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].Measuring, TMeasuring::None);
    ASSERT_EQ(runs[0].Commands.size(), 2u);
    const TTimelineEntry& mail = runs[0].Commands[0];
    EXPECT_EQ(mail.Caption, "Mail");
    EXPECT_EQ(mail.ProcessId, 1234u);
    EXPECT_EQ(mail.List, "");
    EXPECT_EQ(mail.Program, "");
    EXPECT_FALSE(mail.Cost.Measured);
    // An unmeasured row has no cost columns to show.
    EXPECT_FALSE(HasCostColumns(runs[0], mail));
    // Written again it becomes version 2 and reads back the same.
    EXPECT_EQ(ParseLogonRecord(FormatLogonRecord(runs)), runs);
    // A line of version 1 in a record of version 2 is too short to be one of its lines.
    const std::vector<TLogonRun> mixed = ParseLogonRecord(
        "Velmora logon record 2\r\nrun\t1\t2\t\t\t\r\n"
        "cmd\t1\t0\t40\tstarted\t1234\tMail\t\r\n");
    // The run line is kept but the short command line is dropped, so a row's field count must
    // match its header's version.
    ASSERT_EQ(mixed.size(), 1u);
    EXPECT_TRUE(mixed[0].Commands.empty());
}

// Each case varies the five cost fields of one otherwise valid row.
TEST(LogonRecord, FiguresThatCannotBeReadCountAsUnknownOrNotMeasured) {
    const std::string head =
        "Velmora logon record 2\r\nrun\t1\t2\t\tdone\t70\r\ncmd\t1\t0\t1\tstarted\t9\tA\t\tmachine\t0\tp\t";
    struct Case {
        const char* fields;  // cpu, read, written, ready, impact
        TProgramCost cost;
    };
    // Both disk figures must be non-negative numbers or disk counts as unknown, with both values
    // zero. "?" gives readiness Unknown, "never" gives NotReady, and a number gives Ready. An
    // unknown impact word gives NotMeasured while the row still counts as measured. A processor
    // time that is not a number voids the whole cost.
    const Case cases[] = {
        {"\t\t\t\t", {}},
        {"x\t1\t2\t3\thigh", {}},
        {"12\t1\t2\t3\tlow", Cost(12, true, 1, 2, TReadiness::Ready, 3, TImpact::Low)},
        {"12\t1\t?\t3\tlow", Cost(12, false, 0, 0, TReadiness::Ready, 3, TImpact::Low)},
        {"12\t-1\t2\t?\tmedium", Cost(12, false, 0, 0, TReadiness::Unknown, 0, TImpact::Medium)},
        {"12\t?\t?\tnever\tlater-word", Cost(12, false, 0, 0, TReadiness::NotReady, 0, TImpact::NotMeasured)},
        {"12x\t?\t?\t5ms\t", Cost(0, false, 0, 0, TReadiness::Unknown, 0, TImpact::NotMeasured)},
    };
    for (const Case& c : cases) {
        const std::vector<TLogonRun> runs = ParseLogonRecord(head + c.fields + "\r\n");
        ASSERT_EQ(runs.size(), 1u) << c.fields;
        ASSERT_EQ(runs[0].Commands.size(), 1u) << c.fields;
        TProgramCost expected = c.cost;
        if (std::string(c.fields).rfind("12x", 0) == 0)
            expected = {};  // a processor time that is no number: not measured at all
        // Measuring and MeasuredMs come from the run line whatever happens to the row.
        EXPECT_EQ(runs[0].Commands[0].Cost, expected) << c.fields;
        EXPECT_EQ(runs[0].Measuring, TMeasuring::Done);
        EXPECT_EQ(runs[0].MeasuredMs, 70u);
    }
}

// A run whose Began is already present is replaced where it stands, and the other runs keep their
// places.
TEST(LogonRecord, ARunWrittenAgainTakesThePlaceOfItsFirstWrite) {
    std::vector<TLogonRun> runs = {SampleRun(1), MeasuredRun(2, TMeasuring::Pending), SampleRun(3)};
    ReplaceLogonRun(runs, MeasuredRun(2, TMeasuring::Done));
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1], MeasuredRun(2, TMeasuring::Done));
    EXPECT_EQ(runs[2].Began, 3u);
    // Gone meanwhile (20 newer runs): it comes at the end, and the oldest goes.
    std::vector<TLogonRun> full;
    // A full record of runs begun 10 to 29. The run begun 2 is not among them, so it is appended
    // and the run begun 10 drops out.
    for (uint64_t i = 10; i < 10 + kKeptLogonRuns; ++i)
        full.push_back(SampleRun(i));
    ReplaceLogonRun(full, MeasuredRun(2, TMeasuring::Done));
    ASSERT_EQ(full.size(), kKeptLogonRuns);
    EXPECT_EQ(full.front().Began, 11u);
    EXPECT_EQ(full.back().Began, 2u);
}

TEST(LogonRecord, FiguresInWordsAndInTheTextCopy) {
    // Disk shows read plus written. (300 * 1024 + 1000) bytes is 308200, which is about 300.98 KB
    // and shows as "301 KB". 1048575 + 1 bytes is exactly 1 MB. An unmeasured cost gives empty
    // texts.
    const std::pair<TProgramCost, std::vector<std::string>> cases[] = {
        {{}, {"", "", "", "Not measured"}},
        {Cost(1520, false, 0, 0, TReadiness::Ready, 1600, TImpact::High), {"1520 ms", "unknown", "1600 ms", "High"}},
        {Cost(0, true, 0, 0, TReadiness::NotReady, 0, TImpact::Low), {"0 ms", "0 KB", "not within 60 s", "Low"}},
        {Cost(310, true, 300 * 1024, 1000, TReadiness::Unknown, 0, TImpact::Medium),
         {"310 ms", "301 KB", "unknown", "Medium"}},
        {Cost(5, true, 1024 * 1024 - 1, 1, TReadiness::Ready, 0, TImpact::Low), {"5 ms", "1.0 MB", "0 ms", "Low"}},
        {Cost(5, true, 0, 5u << 20, TReadiness::Ready, 7, TImpact::High), {"5 ms", "5.0 MB", "7 ms", "High"}},
    };
    for (const auto& [cost, texts] : cases) {
        EXPECT_EQ(CpuText(cost), texts[0]);
        EXPECT_EQ(DiskText(cost), texts[1]);
        EXPECT_EQ(ReadyText(cost), texts[2]);
        EXPECT_EQ(ImpactText(cost.Impact), texts[3]);
    }

    const TLogonRun run = MeasuredRun(1, TMeasuring::Done);
    EXPECT_EQ(
        LogonRunText(run, "then"),
        "Logon of then: 5 commands in 900 ms\r\n"
        "The last program was ready after at least 60015 ms\r\n"
        "1. Mail: 0 - 15 ms, started (process 4321); processor 1520 ms, disk unknown, ready after 1600 ms, "
        "impact High\r\n"
        "2. Tray\tapp (your own): 15 - 30 ms, started (process 4400); processor 120 ms, disk 5.0 MB, ready after not "
        "within 60 s, impact High\r\n"
        "3. Docs: 30 - 31 ms, started by the shell; impact Not measured\r\n"
        "4. Delay: 31 - 900 ms, waited 869 ms\r\n"
        "5. Cut: 900 - 900 ms, started (process 4500); processor 40 ms, disk unknown, ready after unknown, "
        "impact Low\r\n");

    // The second line says how far the measuring got; a run of an older Velmora has none.
    const std::pair<TMeasuring, std::string> seconds[] = {
        {TMeasuring::Pending, "The programs were still being measured"},
        {TMeasuring::CutShort,
         "The last program was ready after at least 60015 ms (the session ended before the last measurement)"},
        {TMeasuring::None, "1. Mail: 0 - 15 ms, started (process 4321)"},
    };
    // Compares the start of the line after the header. For TMeasuring::None no measuring line is
    // added, so that line is the first command's.
    for (const auto& [measuring, second] : seconds) {
        const std::string text = LogonRunText(MeasuredRun(1, measuring), "then");
        const size_t from = text.find("\r\n") + 2;
        EXPECT_EQ(text.substr(from, text.find("\r\n", from) - from).substr(0, second.size()), second);
    }
}
