// The record of the logon runs and the "Last logon" view, through the real Velm.exe: what a /S run
// writes into %LOCALAPPDATA%\Velmora\, how many runs it keeps, a record folder that cannot be
// written, and the view that shows the record, read from outside as a screen reader would.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "core/commands.h"
#include "core/priority.h"
#include "core/timeline.h"
#include "support/commandfiles.h"
#include "support/probelog.h"
#include "support/scopedenv.h"
#include "support/wintest.h"
#include "ui/resource.h"
#include "ui/ulastlogon.h"
#include "ui/umain.h"

using namespace wintest;

namespace {

uint64_t Now() {
    FILETIME t;
    GetSystemTimeAsFileTime(&t);
    return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

// Velmora's processes get a local application data folder of the test's own.
class LogonRecord : public ::testing::Test {
protected:
    std::string RecordPath() const { return local_ / "Velmora\\logons.txt"; }

    std::vector<TLogonRun> ReadRecord() const {
        std::string text;
        if (!ReadFileBytes(RecordPath(), text))
            return {};
        return ParseLogonRecord(text);
    }

    void RunStartup() {
        Process p = app_.Start("/S");
        ASSERT_TRUE(p.Valid());
        ASSERT_TRUE(p.Wait(60000));
        EXPECT_EQ(p.ExitCode(), 0u);
        p.Kill();
    }

    VelmCopy app_;
    TempDir local_{"local"};
    ScopedEnv env_{"LOCALAPPDATA", local_.Path().substr(0, local_.Path().size() - 1)};
};

CommandRecord Program(const std::string& Params, uint8_t Enabled = 1) {
    return {ckProgram, HKLM_ROOT, ProbeExe(), Params, kNormalPriority, "Probe " + Params, Enabled};
}

CommandRecord Internal(uint32_t Code, int32_t Ms, const std::string& Caption) {
    return {ckInternal, Code, "", "", Ms, Caption};
}

std::string RowText(const TTimelineEntry& E) {
    return E.Caption + "\t" + OutcomeText(E) + "\t" + std::to_string(E.StartMs) + " - " + std::to_string(E.EndMs) +
           " ms";
}

}  // namespace

TEST_F(LogonRecord, RunRecordsEachCommandWithItsOutcomeAndTimesInOrder) {
    ProbeLog log;
    WriteCommandFile(app_.File("comms.dat"), {
                                                 Program("-one"),
                                                 Internal(kWaitUntilReadyCommand, 5000, "Wait until ready"),
                                                 Internal(kDelayCommand, 300, "Delay"),
                                                 Program("-off", 0),
                                                 Internal(9, 100000, "From a newer Velmora"),
                                             });
    const uint64_t before = Now();
    ASSERT_NO_FATAL_FAILURE(RunStartup());
    const uint64_t after = Now();
    ProbeRecord one;
    ASSERT_TRUE(log.WaitForRecords(1));
    ASSERT_TRUE(log.Find("-one", one));

    std::vector<TLogonRun> runs = ReadRecord();
    ASSERT_EQ(runs.size(), 1u);
    const TLogonRun& run = runs[0];
    EXPECT_GE(run.Began, before);
    EXPECT_LE(run.Began, after);
    EXPECT_TRUE(run.Note.empty());
    const std::tuple<const char*, uint8_t, TOutcome> expected[] = {
        {"Probe -one", ckProgram, TOutcome::Started},
        {"Wait until ready", ckInternal, TOutcome::Ready},  // the probe ends at once
        {"Delay", ckInternal, TOutcome::Delayed},
        {"Probe -off", ckProgram, TOutcome::Disabled},
        {"From a newer Velmora", ckInternal, TOutcome::NoAction},
    };
    ASSERT_EQ(run.Commands.size(), std::size(expected));
    uint32_t previousEnd = 0;
    for (size_t i = 0; i < run.Commands.size(); ++i) {
        const TTimelineEntry& c = run.Commands[i];
        const auto& [caption, kind, outcome] = expected[i];
        EXPECT_EQ(c.Caption, caption) << i;
        EXPECT_EQ(c.Kind, kind) << i;
        EXPECT_EQ(c.Outcome, outcome) << i;
        EXPECT_GE(c.StartMs, previousEnd) << i;
        EXPECT_GE(c.EndMs, c.StartMs) << i;
        previousEnd = c.EndMs;
    }
    EXPECT_EQ(run.Commands[0].ProcessId, one.Pid);
    EXPECT_GE(run.Commands[2].EndMs - run.Commands[2].StartMs, 290u);
    EXPECT_GE(run.TotalMs, previousEnd);
}

TEST_F(LogonRecord, KeepsTheLastTwentyRunsAndDropsTheOldest) {
    std::vector<TLogonRun> old;
    for (uint64_t i = 1; i <= kKeptLogonRuns; ++i)
        old.push_back(TLogonRun{i, 10, "", {{"Old", ckInternal, 0, 10, TOutcome::Delayed, 0, ""}}});
    CreateDirectoryA((local_ / "Velmora").c_str(), nullptr);
    ASSERT_TRUE(WriteFileBytes(RecordPath(), FormatLogonRecord(old)));
    WriteCommandFile(app_.File("comms.dat"), {Internal(kDelayCommand, 0, "Newest")});
    ASSERT_NO_FATAL_FAILURE(RunStartup());

    std::vector<TLogonRun> runs = ReadRecord();
    ASSERT_EQ(runs.size(), kKeptLogonRuns);
    EXPECT_EQ(runs.front().Began, 2u) << "the oldest went";
    EXPECT_EQ(runs[kKeptLogonRuns - 2].Began, kKeptLogonRuns);
    ASSERT_EQ(runs.back().Commands.size(), 1u);
    EXPECT_EQ(runs.back().Commands[0].Caption, "Newest");
}

TEST_F(LogonRecord, RecordThatCannotBeWrittenLeavesTheRunUnchanged) {
    // A file where the record's folder belongs: the folder cannot be made, nothing can be written.
    ASSERT_TRUE(WriteFileBytes(local_ / "Velmora", "in the way"));
    ProbeLog log;
    WriteCommandFile(app_.File("comms.dat"),
                     {Program("-first"), Internal(kDelayCommand, 100, "Delay"), Program("-second")});
    ASSERT_NO_FATAL_FAILURE(RunStartup());
    ASSERT_TRUE(log.WaitForRecords(2));
    std::vector<ProbeRecord> records = log.ByCreation();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].Arg1, "-first");
    EXPECT_EQ(records[1].Arg1, "-second");
    std::string inTheWay;
    ASSERT_TRUE(ReadFileBytes(local_ / "Velmora", inTheWay));
    EXPECT_EQ(inTheWay, "in the way");
}

TEST_F(LogonRecord, LastLogonViewShowsTheChosenRunRowByRowAndCopiesItAsText) {
    // An earlier run with a note and a skipped command, then a real run on top of it.
    const TLogonRun earlier{Now() - 36000000000ull,
                            2500,
                            "",
                            {{"Mail", ckProgram, 0, 40, TOutcome::Started, 1234, ""},
                             {"Wait for mail", ckInternal, 40, 2040, TOutcome::GaveUp, 0, ""},
                             {"Old tool", ckStartMenu, 2040, 2041, TOutcome::Skipped, 0, "its file never arrived"},
                             {"Chat", ckProgram, 2041, 2500, TOutcome::NotFound, 0, ""}}};
    CreateDirectoryA((local_ / "Velmora").c_str(), nullptr);
    ASSERT_TRUE(WriteFileBytes(RecordPath(), FormatLogonRecord({earlier})));
    ProbeLog log;
    WriteCommandFile(app_.File("comms.dat"),
                     {Program("-one"), Internal(kWaitUntilReadyCommand, 3000, "Wait until ready"),
                      Internal(kDelayCommand, 700, "Delay"), Program("-two"), Program("-off", 0)});
    ASSERT_NO_FATAL_FAILURE(RunStartup());
    std::vector<TLogonRun> runs = ReadRecord();
    ASSERT_EQ(runs.size(), 2u);
    const TLogonRun& latest = runs[1];

    Process p = app_.Start();
    ASSERT_TRUE(p.Valid());
    HWND main = WaitForTopWindow(p.Id(), TFMain::kClassName);
    ASSERT_NE(main, nullptr);
    PostMessageA(main, WM_COMMAND, IDM_LASTLOGON1, 0);
    HWND view = WaitForTopWindow(p.Id(), TFLastLogon::kClassName);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(WindowText(view), "Last logon");
    HWND rows = GetDlgItem(view, TFLastLogon::IDC_LBROWS);
    HWND chooser = GetDlgItem(view, TFLastLogon::IDC_CBRUNS);
    ASSERT_TRUE(WaitUntil([&] { return ListBoxCount(rows) == static_cast<int>(latest.Commands.size()); }));

    auto expectRows = [&](const TLogonRun& Run) {
        ASSERT_EQ(ListBoxCount(rows), static_cast<int>(Run.Commands.size()));
        for (size_t i = 0; i < Run.Commands.size(); ++i)
            EXPECT_EQ(ListBoxText(rows, static_cast<int>(i)), RowText(Run.Commands[i])) << i;
        EXPECT_EQ(
            WindowText(GetDlgItem(view, TFLastLogon::IDC_LTOTAL)),
            "Total " + std::to_string(Run.TotalMs) + " ms for " + std::to_string(Run.Commands.size()) + " commands");
    };
    // The newest run first, with the real outcomes of this run.
    expectRows(latest);
    EXPECT_EQ(SendMessageA(chooser, CB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(SendMessageA(chooser, CB_GETCURSEL, 0, 0), 0);
    ProbeRecord one;
    ASSERT_TRUE(log.Find("-one", one));
    EXPECT_EQ(ListBoxText(rows, 0).substr(0, ListBoxText(rows, 0).rfind('\t')),
              "Probe -one\tstarted (process " + std::to_string(one.Pid) + ")");
    EXPECT_EQ(latest.Commands[1].Outcome, TOutcome::Ready);
    SaveScreenshot(view, "last-logon");

    // "Copy as text": the whole run, one line per command.
    Click(GetDlgItem(view, TFLastLogon::IDC_BCOPY));
    std::string copied;
    ASSERT_TRUE(WaitUntil([&] {
        if (!OpenClipboard(nullptr))
            return false;
        if (HANDLE h = GetClipboardData(CF_TEXT)) {
            if (const char* text = static_cast<const char*>(GlobalLock(h))) {
                copied = text;
                GlobalUnlock(h);
            }
        }
        CloseClipboard();
        return copied.find("5. ") != std::string::npos;
    }));
    const std::string body = LogonRunText(latest, "X");
    EXPECT_EQ(copied.substr(0, 9), "Logon of ");
    EXPECT_EQ(copied.substr(copied.find(": 5 commands")), body.substr(body.find(": 5 commands")));

    // The earlier run through the chooser.
    SendMessageA(chooser, CB_SETCURSEL, 1, 0);
    PostMessageA(view, WM_COMMAND, MAKEWPARAM(TFLastLogon::IDC_CBRUNS, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(chooser));
    ASSERT_TRUE(WaitUntil([&] { return ListBoxText(rows, 0) == RowText(earlier.Commands[0]); }));
    expectRows(earlier);
    SaveScreenshot(view, "last-logon-earlier");

    // Enter leaves the view open; Escape (IDCANCEL, the Close button's id too) closes it.
    DWORD_PTR answer = 0;
    SendMessageTimeoutA(view, WM_COMMAND, IDOK, 0, SMTO_ABORTIFHUNG, 5000, &answer);
    EXPECT_TRUE(IsWindowVisible(view));
    PostMessageA(view, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(view); }));
    PostMessageA(main, WM_CLOSE, 0, 0);
    EXPECT_TRUE(p.Wait(15000));
    p.Kill();
}
