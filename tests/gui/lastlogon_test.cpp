// The record of the logon runs and the "Last logon" view, through the real Velm.exe: what a /S run
// writes into %LOCALAPPDATA%\Velmora\, how many runs it keeps, a record folder that cannot be
// written, and the view that shows the record, read from outside as a screen reader would.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "core/commands.h"
#include "core/logonimpact.h"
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

// Packs the two halves of the system time into one 64-bit FILETIME count of 100-nanosecond
// intervals. The tests use it to bracket a run's Began stamp and to date written runs, so
// 36000000000 such units is one hour.
uint64_t Now() {
    FILETIME t;
    GetSystemTimeAsFileTime(&t);
    return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

// Velmora's processes get a local application data folder of the test's own.
class LogonRecord : public ::testing::Test {
protected:
    // The record sits under the test's own local application data folder, because env_ points
    // LOCALAPPDATA there for every Velm.exe the test starts.
    std::string RecordPath() const { return local_ / "Velmora\\logons.txt"; }

    // A missing or unreadable record gives an empty list. A test that expects runs then fails on
    // the count instead of on a parse.
    std::vector<TLogonRun> ReadRecord() const {
        std::string text;
        if (!ReadFileBytes(RecordPath(), text))
            return {};
        return ParseLogonRecord(text);
    }

    // Runs the logon pass as /S does, within 60 seconds, and expects exit code 0. Its ASSERTs only
    // leave this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test too.
    void RunStartup() {
        Process p = app_.Start("/S");
        ASSERT_TRUE(p.Valid());
        ASSERT_TRUE(p.Wait(60000));
        EXPECT_EQ(p.ExitCode(), 0u);
        p.Kill();
    }

    // The program copy whose comms.dat and options.ini the tests write and read.
    VelmCopy app_;
    TempDir local_{"local"};
    // Built from local_, so it must stay declared after it. The last character of the path is cut
    // off before it becomes LOCALAPPDATA.
    ScopedEnv env_{"LOCALAPPDATA", local_.Path().substr(0, local_.Path().size() - 1)};
};

// A probe program started from the machine root with caption "Probe " plus its parameters. Enabled
// 0 makes the logon run skip it, and the record then shows it as Disabled.
CommandRecord Program(const std::string& Params, uint8_t Enabled = 1) {
    return {ckProgram, HKLM_ROOT, ProbeExe(), Params, kNormalPriority, "Probe " + Params, Enabled};
}

// The slot that holds the priority for a program carries the milliseconds for an internal command,
// for example 300 for a Delay. Code selects which internal action runs.
CommandRecord Internal(uint32_t Code, int32_t Ms, const std::string& Caption) {
    return {ckInternal, Code, "", "", Ms, Caption};
}

// A row as the view's list holds it: caption, outcome and times; for a measured program also its
// processor time, disk, time until ready and impact.
std::string RowText(const TLogonRun& Run, const TTimelineEntry& E) {
    // Tab-separated in the view's column order. For example, a row from an older record gives
    // "Mail\tstarted (process 1234)\t0 - 40 ms". The four cost columns are appended only when
    // HasCostColumns allows them for this run and entry.
    std::string text =
        E.Caption + "\t" + OutcomeText(E) + "\t" + std::to_string(E.StartMs) + " - " + std::to_string(E.EndMs) + " ms";
    if (HasCostColumns(Run, E))
        text += "\t" + CpuText(E.Cost) + "\t" + DiskText(E.Cost) + "\t" + ReadyText(E.Cost) + "\t" +
                ImpactText(E.Cost.Impact);
    return text;
}

// The view's line above the rows for Run.
std::string TotalText(const TLogonRun& Run) {
    // For example, an unmeasured three-command run of 2500 ms gives just "Total 2500 ms for 3
    // commands". A pending measurement wins over a settled one. "at least" and the cut-short
    // remark are added only when LogonSettled and Measuring say so.
    std::string text =
        "Total " + std::to_string(Run.TotalMs) + " ms for " + std::to_string(Run.Commands.size()) + " commands";
    const TLogonSettled settled = LogonSettled(Run);
    if (Run.Measuring == TMeasuring::Pending)
        text += "; the programs are still being measured";
    else if (settled.Measured)
        text += "; the last program was ready after " + std::string(settled.AtLeast ? "at least " : "") +
                std::to_string(settled.Ms) + " ms" +
                (Run.Measuring == TMeasuring::CutShort ? " (the session ended before the last measurement)" : "");
    return text;
}

}  // namespace

TEST_F(LogonRecord, RunRecordsEachCommandWithItsOutcomeAndTimesInOrder) {
    ProbeLog log;
    // Five commands cover every outcome the run can give: started, ready, delayed, disabled, and
    // no action for an internal code the run does not act on.
    WriteCommandFile(app_.File("comms.dat"), {
                                                 Program("-one"),
                                                 Internal(kWaitUntilReadyCommand, 5000, "Wait until ready"),
                                                 Internal(kDelayCommand, 300, "Delay"),
                                                 Program("-off", 0),
                                                 Internal(9, 100000, "From a newer Velmora"),
                                             });
    // The run's Began stamp must fall between these two readings.
    const uint64_t before = Now();
    ASSERT_NO_FATAL_FAILURE(RunStartup());
    const uint64_t after = Now();
    ProbeRecord one;
    // The probe's own log gives the process id that the record must name for the first command.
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
    // Each command must start no earlier than the previous one ended, so the record is checked to
    // be sequential, not merely in order.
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
    // The 300 ms delay is allowed 10 ms below its nominal length.
    EXPECT_GE(run.Commands[2].EndMs - run.Commands[2].StartMs, 290u);
    // The total must cover at least the end of the last command.
    EXPECT_GE(run.TotalMs, previousEnd);
}

// Fills the record with exactly kKeptLogonRuns old runs, dated 1 to kKeptLogonRuns. One more run
// must push out the run dated 1 and keep the rest in order.
TEST_F(LogonRecord, KeepsTheLastTwentyRunsAndDropsTheOldest) {
    std::vector<TLogonRun> old;
    for (uint64_t i = 1; i <= kKeptLogonRuns; ++i)
        old.push_back(TLogonRun{i, 10, "", {{"Old", ckInternal, 0, 10, TOutcome::Delayed, 0, ""}}});
    // The temporary folder starts empty, so the record's folder is made before the record is
    // written. The result is not checked.
    CreateDirectoryA((local_ / "Velmora").c_str(), nullptr);
    ASSERT_TRUE(WriteFileBytes(RecordPath(), FormatLogonRecord(old)));
    WriteCommandFile(app_.File("comms.dat"), {Internal(kDelayCommand, 0, "Newest")});
    ASSERT_NO_FATAL_FAILURE(RunStartup());

    std::vector<TLogonRun> runs = ReadRecord();
    // After the run: the front is the run dated 2, the second-last is the run dated
    // kKeptLogonRuns, and the last is the new run.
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
    // Both probes must still start, in command order, despite the failed record.
    ASSERT_TRUE(log.WaitForRecords(2));
    std::vector<ProbeRecord> records = log.ByCreation();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].Arg1, "-first");
    EXPECT_EQ(records[1].Arg1, "-second");
    std::string inTheWay;
    // The file in the way is left untouched.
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

    // Started without /S, so the main window opens instead of the logon pass.
    Process p = app_.Start();
    ASSERT_TRUE(p.Valid());
    HWND main = WaitForTopWindow(p.Id(), TFMain::kClassName);
    ASSERT_NE(main, nullptr);
    // Posted as the menu item would send it, so the view opens from outside without a click.
    PostMessageA(main, WM_COMMAND, IDM_LASTLOGON1, 0);
    HWND view = WaitForTopWindow(p.Id(), TFLastLogon::kClassName);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(WindowText(view), "Last logon");
    HWND rows = GetDlgItem(view, TFLastLogon::IDC_LBROWS);
    HWND chooser = GetDlgItem(view, TFLastLogon::IDC_CBRUNS);
    // The view fills its rows after it opens. The test waits until the count matches the newest
    // run.
    ASSERT_TRUE(WaitUntil([&] { return ListBoxCount(rows) == static_cast<int>(latest.Commands.size()); }));

    auto expectRows = [&](const TLogonRun& Run) {
        ASSERT_EQ(ListBoxCount(rows), static_cast<int>(Run.Commands.size()));
        for (size_t i = 0; i < Run.Commands.size(); ++i)
            EXPECT_EQ(ListBoxText(rows, static_cast<int>(i)), RowText(Run, Run.Commands[i])) << i;
        EXPECT_EQ(WindowText(GetDlgItem(view, TFLastLogon::IDC_LTOTAL)), TotalText(Run));
    };
    // The newest run first, with the real outcomes of this run.
    expectRows(latest);
    // The chooser lists both runs, the newest at index 0 and selected.
    EXPECT_EQ(SendMessageA(chooser, CB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(SendMessageA(chooser, CB_GETCURSEL, 0, 0), 0);
    ProbeRecord one;
    ASSERT_TRUE(log.Find("-one", one));
    const std::string first = ListBoxText(rows, 0);
    // Compares only the first two tab-separated fields, caption and outcome. The times differ from
    // run to run, but the process id must match the probe's.
    EXPECT_EQ(first.substr(0, first.find('\t', first.find('\t') + 1)),
              "Probe -one\tstarted (process " + std::to_string(one.Pid) + ")");
    // The probe ended at once: measured, ready when it ended, and of little weight.
    EXPECT_EQ(latest.Measuring, TMeasuring::Done);
    EXPECT_TRUE(latest.Commands[0].Cost.Measured);
    EXPECT_EQ(latest.Commands[0].Cost.Impact, TImpact::Low);
    EXPECT_EQ(latest.Commands[1].Outcome, TOutcome::Ready);
    SaveScreenshot(view, "last-logon");

    // "Copy as text": the whole run, one line per command. The clipboard is emptied first, so that
    // what an earlier test copied cannot pass for it.
    if (OpenClipboard(nullptr)) {
        // Emptied first, so that text copied by an earlier test cannot pass for this copy.
        EmptyClipboard();
        CloseClipboard();
    }
    Click(GetDlgItem(view, TFLastLogon::IDC_BCOPY));
    std::string copied;
    // Polls the clipboard until the text holds "5. ". The test takes this as the sign that the
    // copy of the five-command run has arrived.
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
    // The heading differs from what LogonRunText builds with "X", so the copy's start is checked
    // separately. The rest is compared from ": 5 commands" on.
    const std::string body = LogonRunText(latest, "X");
    EXPECT_EQ(copied.substr(0, 9), "Logon of ");
    EXPECT_EQ(copied.substr(copied.find(": 5 commands")), body.substr(body.find(": 5 commands")));

    // The earlier run through the chooser.
    SendMessageA(chooser, CB_SETCURSEL, 1, 0);
    // CB_SETCURSEL does not notify the parent, so the selection change is posted by hand as the
    // combo box would.
    PostMessageA(view, WM_COMMAND, MAKEWPARAM(TFLastLogon::IDC_CBRUNS, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(chooser));
    ASSERT_TRUE(WaitUntil([&] { return ListBoxText(rows, 0) == RowText(earlier, earlier.Commands[0]); }));
    expectRows(earlier);
    SaveScreenshot(view, "last-logon-earlier");

    // Enter leaves the view open; Escape (IDCANCEL, the Close button's id too) closes it.
    DWORD_PTR answer = 0;
    // Sent, not posted, so the command has been handled before visibility is checked.
    SendMessageTimeoutA(view, WM_COMMAND, IDOK, 0, SMTO_ABORTIFHUNG, 5000, &answer);
    EXPECT_TRUE(IsWindowVisible(view));
    PostMessageA(view, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(view); }));
    PostMessageA(main, WM_CLOSE, 0, 0);
    EXPECT_TRUE(p.Wait(15000));
    p.Kill();
}

namespace {

// Opens the main window of App and its Last logon view; the view, or null.
HWND OpenLastLogon(const VelmCopy& App, Process& P) {
    // P receives the started process even when a later step fails. The caller then still holds it.
    P = App.Start();
    if (!P.Valid())
        return nullptr;
    HWND main = WaitForTopWindow(P.Id(), TFMain::kClassName);
    if (!main)
        return nullptr;
    PostMessageA(main, WM_COMMAND, IDM_LASTLOGON1, 0);
    return WaitForTopWindow(P.Id(), TFLastLogon::kClassName);
}

// Closes the view first, then every main window of the process, and still kills the process after
// the wait.
void CloseAll(Process& P, HWND View) {
    PostMessageA(View, WM_COMMAND, IDCANCEL, 0);
    WaitUntil([&] { return !IsWindow(View); });
    for (HWND w : TopWindows(P.Id(), TFMain::kClassName))
        PostMessageA(w, WM_CLOSE, 0, 0);
    EXPECT_TRUE(P.Wait(15000));
    P.Kill();
}

// The caption is everything before the first tab, or the whole row when there is no tab.
std::vector<std::string> Captions(HWND Rows) {
    std::vector<std::string> captions;
    for (int i = 0; i < ListBoxCount(Rows); ++i) {
        const std::string text = ListBoxText(Rows, i);
        captions.push_back(text.substr(0, text.find('\t')));
    }
    return captions;
}

// A started program that lasts 5 ms, with process id 100 plus Start and file C:\Caption.exe. For
// example, Sync at 20 gets process 120. Impact comes from ImpactOf, so expected ratings follow the
// program's own rule.
TTimelineEntry Measured(const std::string& Caption,
                        uint32_t Start,
                        uint32_t CpuMs,
                        TReadiness Ready,
                        uint32_t ReadyMs,
                        bool DiskKnown = false,
                        uint64_t Disk = 0) {
    TTimelineEntry e{Caption,     ckProgram, Start,        Start + 5, TOutcome::Started,
                     100 + Start, "",        kMachineList, HKLM_ROOT, "C:\\" + Caption + ".exe"};
    e.Cost.Measured = true;
    e.Cost.CpuMs = CpuMs;
    e.Cost.DiskKnown = DiskKnown;
    e.Cost.WriteBytes = Disk;
    e.Cost.Ready = Ready;
    e.Cost.ReadyMs = ReadyMs;
    e.Cost.Impact = ImpactOf(e.Cost);
    return e;
}

}  // namespace

// A record of the Velmora before this one: read, shown with its rows as they were, and kept when
// the next logon run writes the record anew.
TEST_F(LogonRecord, OlderRecordIsStillReadAndShownWithoutTheNewColumns) {
    CreateDirectoryA((local_ / "Velmora").c_str(), nullptr);
    // A version 1 record written by hand: a run line and three command lines without the cost
    // fields.
    ASSERT_TRUE(WriteFileBytes(RecordPath(),
                               "Velmora logon record 1\r\n"
                               "run\t133000000000000000\t2500\t\r\n"
                               "cmd\t1\t0\t40\tstarted\t1234\tMail\t\r\n"
                               "cmd\t2\t40\t2040\tgave-up\t0\tWait for mail\t\r\n"
                               "cmd\t1\t2041\t2500\tnot-found\t0\tChat\t\r\n"));
    WriteCommandFile(app_.File("comms.dat"), {Program("-new")});
    ProbeLog log;
    ASSERT_NO_FATAL_FAILURE(RunStartup());
    std::vector<TLogonRun> runs = ReadRecord();
    ASSERT_EQ(runs.size(), 2u);
    // The old run is read intact and kept in front of the new run.
    EXPECT_EQ(runs[0].Began, 133000000000000000ull);
    ASSERT_EQ(runs[0].Commands.size(), 3u);
    EXPECT_EQ(runs[0].Measuring, TMeasuring::None);
    std::string text;
    ASSERT_TRUE(ReadFileBytes(RecordPath(), text));
    // Writing the record again raises its heading to version 2.
    EXPECT_EQ(text.substr(0, text.find('\r')), "Velmora logon record 2");

    Process p;
    HWND view = OpenLastLogon(app_, p);
    ASSERT_NE(view, nullptr);
    HWND rows = GetDlgItem(view, TFLastLogon::IDC_LBROWS);
    HWND chooser = GetDlgItem(view, TFLastLogon::IDC_CBRUNS);
    // The newest run, with one command, is shown first. Index 1 selects the older run.
    ASSERT_TRUE(WaitUntil([&] { return ListBoxCount(rows) == 1; }));
    SendMessageA(chooser, CB_SETCURSEL, 1, 0);
    PostMessageA(view, WM_COMMAND, MAKEWPARAM(TFLastLogon::IDC_CBRUNS, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(chooser));
    ASSERT_TRUE(WaitUntil([&] { return ListBoxCount(rows) == 3; }));
    EXPECT_EQ(ListBoxText(rows, 0), "Mail\tstarted (process 1234)\t0 - 40 ms");
    // The outcome text comes from the times: 2040 - 40 = 2000 ms.
    EXPECT_EQ(ListBoxText(rows, 1), "Wait for mail\tgave up after 2000 ms\t40 - 2040 ms");
    EXPECT_EQ(ListBoxText(rows, 2), "Chat\tnot found\t2041 - 2500 ms");
    // Measuring is None, so the total line has no measurement clause.
    EXPECT_EQ(WindowText(GetDlgItem(view, TFLastLogon::IDC_LTOTAL)), "Total 2500 ms for 3 commands");
    SaveScreenshot(view, "last-logon-older-record");
    CloseAll(p, view);
}

// The rows sort by each column (a figure the biggest first, a second click the other way round),
// and the chart of the last logons chooses the logon that is clicked.
TEST_F(LogonRecord, LastLogonViewSortsByAnyColumnAndItsChartChoosesALogon) {
    std::vector<TLogonRun> runs;
    for (uint64_t i = 0; i < 4; ++i) {
        // Four runs an hour apart. Mail's time until ready grows by 1000 ms per run, so the newest
        // run, shown first, has 7000 ms.
        TLogonRun run{133000000000000000ull + i * 36000000000ull, 900, "", {}, TMeasuring::Done, 9000};
        run.Commands = {
            Measured("Mail", 0, 1500, TReadiness::Ready, 4000 + 1000 * static_cast<uint32_t>(i)),
            Measured("Chat", 10, 40, TReadiness::NotReady, 0),
            Measured("Sync", 20, 320, TReadiness::Ready, 900, true, 5u << 20),
            {"Delay", ckInternal, 30, 900, TOutcome::Delayed, 0, "", kMachineList},
            Measured("Tray", 900, 120, TReadiness::Ready, 200, true, 2048),
        };
        runs.push_back(run);
    }
    // The oldest from a Velmora that measured nothing.
    runs.front().Measuring = TMeasuring::None;
    // The oldest run carries no cost at all, as an older Velmora would have written it.
    for (TTimelineEntry& e : runs.front().Commands)
        e.Cost = TProgramCost();
    CreateDirectoryA((local_ / "Velmora").c_str(), nullptr);
    ASSERT_TRUE(WriteFileBytes(RecordPath(), FormatLogonRecord(runs)));

    Process p;
    HWND view = OpenLastLogon(app_, p);
    ASSERT_NE(view, nullptr);
    HWND rows = GetDlgItem(view, TFLastLogon::IDC_LBROWS);
    HWND header = GetDlgItem(view, TFLastLogon::IDC_HCOLUMNS);
    ASSERT_TRUE(WaitUntil([&] { return ListBoxCount(rows) == 5; }));
    using V = std::vector<std::string>;
    EXPECT_EQ(Captions(rows), (V{"Mail", "Chat", "Sync", "Delay", "Tray"})) << "the run's order first";
    // 5u << 20 bytes is shown as "5.0 MB".
    EXPECT_EQ(ListBoxText(rows, 2), "Sync\tstarted (process 120)\t20 - 25 ms\t320 ms\t5.0 MB\t900 ms\tHigh");
    // 900 - 30 = 870 ms waited, with no cost columns for an internal command.
    EXPECT_EQ(ListBoxText(rows, 3), "Delay\twaited 870 ms\t30 - 900 ms");

    // Clicks the middle of the column's header item. The wait result is ignored, because the order
    // check that follows reports any failure.
    auto sortBy = [&](int Column) {
        const std::vector<std::string> before = Captions(rows);
        const RECT r = HeaderItemRect(header, Column);
        ASSERT_GT(r.right, r.left);
        ClickAt(header, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        WaitUntil([&] { return Captions(rows) != before; }, 3000);
    };
    // Worked from the newest run. Processor: 1500, 320, 120, 40, then Delay with no figure. A
    // second click reverses the figures but leaves Delay last. Disk: 5 MB, 2048 bytes, then
    // unknown. Ready: Chat, which is not ready, first, then 7000, 900, 200. Command sorts by name.
    // Timeline restores the run's order.
    const struct {
        int Column;
        V Order;
    } clicks[] = {
        {TFLastLogon::kProcessor, {"Mail", "Sync", "Tray", "Chat", "Delay"}},
        {TFLastLogon::kProcessor, {"Chat", "Tray", "Sync", "Mail", "Delay"}},
        {TFLastLogon::kDisk, {"Sync", "Tray", "Mail", "Chat", "Delay"}},
        {TFLastLogon::kReady, {"Chat", "Mail", "Sync", "Tray", "Delay"}},
        {TFLastLogon::kImpact, {"Mail", "Sync", "Chat", "Tray", "Delay"}},
        {TFLastLogon::kCommand, {"Chat", "Delay", "Mail", "Sync", "Tray"}},
        {TFLastLogon::kTimeline, {"Mail", "Chat", "Sync", "Delay", "Tray"}},
    };
    for (const auto& c : clicks) {
        sortBy(c.Column);
        EXPECT_EQ(Captions(rows), c.Order) << "column " << c.Column;
    }
    SaveScreenshot(view, "last-logon-chart");

    // The chart has a slot per kept logon, the oldest on the left: a click on the first chooses it.
    HWND chart = GetDlgItem(view, TFLastLogon::IDC_PCHART);
    HWND chooser = GetDlgItem(view, TFLastLogon::IDC_CBRUNS);
    RECT area;
    GetClientRect(chart, &area);
    // The first slot begins after the scale, 48 pixels in at 96 DPI, and is a twentieth of the
    // rest wide.
    ClickAt(chart, 48 + (area.right - 56) / 40, area.bottom / 2);
    // The newest run sits at chooser index 0, so the oldest of four is index 3.
    EXPECT_TRUE(WaitUntil([&] { return SendMessageA(chooser, CB_GETCURSEL, 0, 0) == 3; }, 5000));
    // Its total line is that of runs[0], the unmeasured run.
    EXPECT_TRUE(WaitUntil([&] { return WindowText(GetDlgItem(view, TFLastLogon::IDC_LTOTAL)) == TotalText(runs[0]); }));
    SaveScreenshot(view, "last-logon-chart-oldest");
    CloseAll(p, view);
}

// "Managed Items" shows each program's impact at the last logon: rated, not measured, or nothing
// for a command the last logon did not have; its width goes into options.ini under key 6.
TEST_F(LogonRecord, ManagedItemsShowTheImpactOfTheLastLogon) {
    const CommandRecord heavy = {ckProgram, HKLM_ROOT, "C:\\Heavy\\heavy.exe", "", kNormalPriority, "Heavy"};
    const CommandRecord light = {ckProgram, HKCU_ROOT, "C:\\Light\\light.exe", "-tray", kNormalPriority, "Light"};
    const CommandRecord off = {ckProgram, HKLM_ROOT, "C:\\Off\\off.exe", "", kNormalPriority, "Off", 0};
    const CommandRecord added = {ckProgram, HKLM_ROOT, "C:\\New\\new.exe", "", kNormalPriority, "New"};
    WriteCommandFile(app_.File("comms.dat"), {heavy, light, Internal(kDelayCommand, 1000, "Delay"), off, added});
    // The last logon lacks "New". Off appears only as disabled.
    TLogonRun last{133000000000000000ull, 1200, "", {}, TMeasuring::Done, 61000};
    // Entries are matched to commands by program file. Light is also given the user root of its
    // command.
    TTimelineEntry h = Measured("Heavy", 0, 2400, TReadiness::Ready, 3000);
    h.Program = heavy.FileName;
    TTimelineEntry l = Measured("Light", 10, 90, TReadiness::Ready, 300);
    l.Origin = HKCU_ROOT;
    l.Program = light.FileName;
    TTimelineEntry o{"Off", ckProgram, 20, 20, TOutcome::Disabled, 0, "", kMachineList, HKLM_ROOT, off.FileName};
    last.Commands = {h, l, {"Delay", ckInternal, 20, 1020, TOutcome::Delayed, 0, "", kMachineList}, o};
    CreateDirectoryA((local_ / "Velmora").c_str(), nullptr);
    ASSERT_TRUE(WriteFileBytes(RecordPath(), FormatLogonRecord({last})));

    Process p = app_.Start();
    ASSERT_TRUE(p.Valid());
    HWND main = WaitForTopWindow(p.Id(), TFMain::kClassName);
    ASSERT_NE(main, nullptr);
    HWND lv = GetDlgItem(main, TFMain::IDC_LVCOMMS);
    // All five commands show, including the Delay and the one added since the last logon.
    ASSERT_TRUE(WaitUntil([&] { return ListViewCount(lv) == 5; }));
    HWND headerOfList = reinterpret_cast<HWND>(SendMessageA(lv, LVM_GETHEADER, 0, 0));
    EXPECT_EQ(SendMessageA(headerOfList, HDM_GETITEMCOUNT, 0, 0), TFMain::kColumnCount);
    // Heavy and Light are rated. The Delay gets nothing. Off, present but never started, is "Not
    // measured". New gets nothing, since the last logon did not have it.
    const char* expected[] = {"High", "Low", "", "Not measured", ""};
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(ListViewText(lv, row, TFMain::kImpactColumn), expected[row]) << row;
    SaveScreenshot(main, "main-impact-column");

    // The new width must reach options.ini when the window closes.
    SendMessageA(lv, LVM_SETCOLUMNWIDTH, TFMain::kImpactColumn, 90);
    PostMessageA(main, WM_CLOSE, 0, 0);
    ASSERT_TRUE(p.Wait(15000));
    p.Kill();
    const std::string options = FileText(app_.File("options.ini"));
    EXPECT_NE(options.find("6=90"), std::string::npos) << options;
    // Key 5 must keep its own width of 150 next to the new key 6.
    EXPECT_NE(options.find("\n5=150\r\n"), std::string::npos) << "key 5 keeps the Publisher column's width" << options;
}
