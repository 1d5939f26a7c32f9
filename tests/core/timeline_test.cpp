#include "core/timeline.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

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
        TLogonRun run;
        run.Commands.push_back({"c", 2, 1, 2, o, 0, ""});
        EXPECT_EQ(ParseLogonRecord(FormatLogonRecord({run})), std::vector<TLogonRun>{run}) << int(o);
    }
}

TEST(LogonRecord, TextsCannotBreakTheLayout) {
    TLogonRun run = SampleRun(1);
    const std::string text = FormatLogonRecord({run});
    // One header, one run line, one line per command: no text starts a line of its own.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2 + static_cast<long>(run.Commands.size()));
    EXPECT_NE(text.find("Tab\\there, line\\r\\nbreak and back\\\\slash"), std::string::npos);
}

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
    std::vector<TLogonRun> runs = ParseLogonRecord(header + "run\t1\t2\r\ncmd\t1\t0\t1\tlater-word\t9\tA\\qB\\\t\r\n");
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_EQ(runs[0].Commands.size(), 1u);
    EXPECT_EQ(runs[0].Commands[0].Outcome, TOutcome::NoAction);
    EXPECT_EQ(runs[0].Commands[0].Caption, "AqB\\");
}

TEST(LogonRecord, KeepsTheNewestRuns) {
    std::vector<TLogonRun> runs;
    for (uint64_t i = 1; i <= 21; ++i)
        AddLogonRun(runs, SampleRun(i));
    ASSERT_EQ(runs.size(), kKeptLogonRuns);
    EXPECT_EQ(runs.front().Began, 2u);
    EXPECT_EQ(runs.back().Began, 21u);

    std::vector<TLogonRun> few = {SampleRun(1), SampleRun(2), SampleRun(3)};
    AddLogonRun(few, SampleRun(4), 2);
    ASSERT_EQ(few.size(), 2u);
    EXPECT_EQ(few[0].Began, 3u);
    EXPECT_EQ(few[1].Began, 4u);
}

TEST(LogonRecord, TextCopyNamesEveryCommandWithItsTimesAndOutcome) {
    TLogonRun run = SampleRun(1);
    run.Commands.resize(2);
    run.Commands.push_back({"Net", 1, 1530, 1600, TOutcome::GaveUp, 0, ""});
    EXPECT_EQ(LogonRunText(run, "17.12.2026 08:00:01"),
              "Logon of 17.12.2026 08:00:01: 3 commands in 4200 ms\r\n"
              "1. Mail: 0 - 15 ms, started (process 4321)\r\n"
              "2. Wait for mail: 15 - 1530 ms, ready after 1515 ms\r\n"
              "3. Net: 1530 - 1600 ms, gave up after 70 ms\r\n");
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

    EXPECT_EQ(LogonRunText(TLogonRun{1, 40, "Nothing was started: C:\\V may be changed by others", {}}, "then"),
              "Logon of then: 0 commands in 40 ms\r\nNothing was started: C:\\V may be changed by others\r\n");
}

// The logon run starts two lists: a command of the user's own list says so in a ninth field, which
// a record of an older Velmora (eight fields) lacks and an older reader passes over; the text copy
// names the list.
TEST(LogonRecord, ACommandOfTheUsersOwnListSaysSo) {
    TLogonRun run = SampleRun(5);
    run.Commands[1].OwnList = true;
    const std::string text = FormatLogonRecord({run});
    EXPECT_NE(text.find("\tWait for mail\t\town\r\n"), std::string::npos) << text;
    EXPECT_EQ(ParseLogonRecord(text), std::vector<TLogonRun>{run});

    const std::string older = "Velmora logon record 1\r\nrun\t5\t10\t\r\ncmd\t1\t0\t15\tstarted\t4321\tMail\t\r\n";
    const std::vector<TLogonRun> read = ParseLogonRecord(older);
    ASSERT_EQ(read.size(), 1u);
    ASSERT_EQ(read[0].Commands.size(), 1u);
    EXPECT_FALSE(read[0].Commands[0].OwnList);

    const std::string copy = LogonRunText(run, "today");
    EXPECT_NE(copy.find("2. Wait for mail (your own): "), std::string::npos) << copy;
    EXPECT_NE(copy.find("1. Mail: "), std::string::npos) << copy;
}
