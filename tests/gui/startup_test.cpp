// Velm.exe /S end to end: the progress window, the commands run in list order with their
// classes and parameters, options.ini naming the command file, and the run's end.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <optional>

#include "core/cmdline.h"
#include "core/commands.h"
#include "core/fileio.h"
#include "core/journal.h"
#include "core/priority.h"
#include "core/timeline.h"
#include "core/windowsplaces.h"
#include "support/commandfiles.h"
#include "support/permissions.h"
#include "support/probelog.h"
#include "support/scopedenv.h"
#include "support/wintest.h"
#include "win/handles.h"
#include "win/listlock.h"

using namespace wintest;

namespace {

using CommandData = CommandRecord;

// Builds a program command that starts the probe executable from HKLM_ROOT with Params as its only
// argument, so each start can be told apart in the probe log by Arg1. The caption "Probe " +
// Params keeps captions distinct too. Enabled defaults to 1; passing 0 gives a command the run
// must skip.
CommandData Program(const std::string& Params, int32_t Priority, uint8_t Enabled = 1) {
    return {ckProgram, HKLM_ROOT, ProbeExe(), Params, Priority, "Probe " + Params, Enabled};
}

// An internal command with origin 0. The delay length in milliseconds goes in the slot Program
// uses for the priority class. The caption is what the progress window shows, followed by " ...".
CommandData Delay(int32_t Ms, const std::string& Caption = "Delay") {
    return {ckInternal, 0, "", "", Ms, Caption};
}

// Also internal, told apart from Delay only by kWaitUntilReadyCommand in the origin slot. Ms is
// the longest it waits, as the last test's cases use it.
CommandData WaitUntilReady(int32_t Ms) {
    return {ckInternal, kWaitUntilReadyCommand, "", "", Ms, "Wait until ready"};
}

// The FILETIME stamps tools/ready_probe.exe wrote into its marker file (0 when missing).
uint64_t MarkerStamp(const std::string& Path, const std::string& Name) {
    // Returns 0 both when the file cannot be read and when "Name=" does not occur, so callers
    // treat 0 as absent. Otherwise the digits after the first "Name=" are parsed, and stoull stops
    // at the first non-digit.
    std::string text;
    if (!ReadFileBytes(Path, text))
        return 0;
    size_t at = text.find(Name + "=");
    return at == std::string::npos ? 0 : std::stoull(text.substr(at + Name.size() + 1));
}

// FILETIME counts 100-nanosecond ticks, so dividing the difference by 10000 gives milliseconds:
// 15,000,000 ticks apart is 1500 ms. Casting before subtracting lets a To earlier than From come
// out negative instead of wrapping.
long long MsBetween(uint64_t From, uint64_t To) {
    return (static_cast<long long>(To) - static_cast<long long>(From)) / 10000;
}

void WriteCommands(const std::string& Path, const std::vector<CommandData>& Data) {
    WriteCommandFile(Path, Data);
}

// Waits for the logon run to end by itself; its exit code.
DWORD WaitForEnd(Process& P) {
    // Allows up to 30 seconds for the run to end on its own. A miss is recorded but the exit code
    // is still read, and Kill follows so a copy still running does not carry on into the next
    // case.
    EXPECT_TRUE(P.Wait(30000));
    DWORD code = P.ExitCode();
    P.Kill();
    return code;
}

// The caption label and the percent label, left to right.
std::pair<HWND, HWND> Labels(HWND Form) {
    // The progress form is expected to hold exactly two Static children. Any other count yields a
    // pair of nulls, which callers catch with ASSERT_NE on the caption.
    std::vector<HWND> statics = Children(Form, "Static");
    if (statics.size() != 2)
        return {nullptr, nullptr};
    auto left = [](HWND W) {
        RECT r;
        GetWindowRect(W, &r);
        return r.left;
    };
    // Sorting by the screen left edge puts the caption label first and the percent label second,
    // whatever order the children come in.
    std::sort(statics.begin(), statics.end(), [&](HWND a, HWND b) { return left(a) < left(b); });
    return {statics[0], statics[1]};
}

// Only changes are kept: polling "33%" three times and then "66%" records ["33%", "66%"]. A text
// that comes back after another text is appended again.
void AppendChanged(std::vector<std::string>& Seen, const std::string& Text) {
    if (Seen.empty() || Seen.back() != Text)
        Seen.push_back(Text);
}

RECT ClientRectOf(HWND Control, HWND Form) {
    RECT r;
    GetWindowRect(Control, &r);
    // A null source window means screen coordinates. The RECT is read as its two corner POINTs and
    // mapped into the form's client area, so the layout checks compare client pixels.
    MapWindowPoints(nullptr, Form, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

}  // namespace

TEST(StartupRun, StartsTheProgramsInListOrderWithTheirClassesAndParameters) {
    // The list mixes every priority class, a 200 ms Delay and a disabled command between programs.
    VelmCopy app;
    ProbeLog log;
    WriteCommands(app.File("comms.dat"), {
                                             Program("-one", kIdlePriority),
                                             Delay(200),
                                             Program("-two", kHighPriority),
                                             Program("-off", kNormalPriority, 0),
                                             Program("-three", kAboveNormalPriority),
                                             Program("-four", kBelowNormalPriority),
                                             Program("-five", kRealtimePriority),
                                             Program("-six", kNormalPriority),
                                         });
    Process p = app.Start("/S");
    ASSERT_TRUE(p.Valid());
    EXPECT_EQ(WaitForEnd(p), 0u);
    // Six records are expected: the Delay starts nothing and "-off" is disabled, so only the six
    // enabled programs reach the probe log.
    ASSERT_TRUE(log.WaitForRecords(6));

    const std::pair<const char*, int32_t> expected[] = {
        {"-one", kIdlePriority},         {"-two", kHighPriority},      {"-three", kAboveNormalPriority},
        {"-four", kBelowNormalPriority}, {"-five", kRealtimePriority}, {"-six", kNormalPriority},
    };
    // Records in ByCreation order are matched index by index against list order. Each command line
    // must be the quoted probe path, one blank, then the parameter.
    std::vector<ProbeRecord> records = log.ByCreation();
    ASSERT_EQ(records.size(), std::size(expected)) << "the disabled command started nothing";
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].Arg1, expected[i].first);
        EXPECT_EQ(records[i].Priority, static_cast<DWORD>(expected[i].second)) << expected[i].first;
        EXPECT_EQ(records[i].CommandLine, "\"" + ProbeExe() + "\" " + expected[i].first);
    }
}

TEST(StartupRun, WithoutCommandsTheWindowClosesAtOnceAndTheExitCodeIsZero) {
    struct Case {
        const char* what;
        bool writeFile;
    };
    // Both a missing comms.dat and a zero-byte one must end with exit code 0. Each case gets its
    // own copy, so the first case leaves no file behind for the second.
    for (const Case& c : {Case{"no command file", false}, Case{"an empty command file", true}}) {
        VelmCopy app;
        if (c.writeFile) {
            ASSERT_TRUE(WriteFileBytes(app.File("comms.dat"), ""));
        }
        Process p = app.Start("/S");
        ASSERT_TRUE(p.Valid());
        EXPECT_EQ(WaitForEnd(p), 0u) << c.what;
    }
}

TEST(StartupRun, CommandsKeyOfOptionsIniNamesTheFileToRun) {
    struct Case {
        const char* options;  // nullptr: no options.ini
        const char* runs;
    };
    // The first two cases show the key is read in the section with the empty name "[]", even after
    // another section, and matched in any case with blanks around it. A key before the first
    // header, or under another name, leaves the run on comms.dat.
    const Case cases[] = {
        {"[]\r\nCommands=work.dat\r\n", "-work"},
        {"[Columns]\r\n0=100\r\n\r\n[]\r\n  commands = work.dat  \r\n", "-work"},
        {"Commands=work.dat\r\n[]\r\n", "-comms"},  // before the first header: ignored
        {"[]\r\nOther=work.dat\r\n", "-comms"},
        {nullptr, "-comms"},
    };
    for (const Case& c : cases) {
        VelmCopy app;
        ProbeLog log;
        // Both lists exist in every case, so the probe argument that shows up tells which file was
        // run.
        WriteCommands(app.File("comms.dat"), {Program("-comms", kNormalPriority)});
        WriteCommands(app.File("work.dat"), {Program("-work", kNormalPriority)});
        if (c.options) {
            ASSERT_TRUE(WriteFileBytes(app.File("options.ini"), c.options));
        }
        Process p = app.Start("/S");
        ASSERT_TRUE(p.Valid());
        EXPECT_EQ(WaitForEnd(p), 0u);
        ASSERT_TRUE(log.WaitForRecords(1)) << (c.options ? c.options : "no options.ini");
        EXPECT_EQ(log.Records().front().Arg1, c.runs) << (c.options ? c.options : "no options.ini");
    }
}

TEST(StartupRun, ProgressWindowShowsEachCommandBeforeItRuns) {
    struct Case {
        int count;
        std::vector<std::string> percents;
    };
    // Each percent is the number of commands shown so far times 100 over the count, rounded down.
    // For 7 commands, 2*100/7 = 28.57 gives "28%" and 6*100/7 gives "85%"; the last is always
    // "100%".
    const Case cases[] = {
        {3, {"33%", "66%", "100%"}},
        {7, {"14%", "28%", "42%", "57%", "71%", "85%", "100%"}},
    };
    for (const Case& c : cases) {
        VelmCopy app;
        std::vector<CommandData> delays;
        std::vector<std::string> captions;
        for (int i = 1; i <= c.count; ++i) {
            // 300 ms per step keeps each caption and percent on screen across many 10 ms polls.
            delays.push_back(Delay(300, "Step " + std::to_string(i)));
            captions.push_back("Step " + std::to_string(i) + " ...");
        }
        WriteCommands(app.File("comms.dat"), delays);
        Process p = app.Start("/S");
        ASSERT_TRUE(p.Valid());
        HWND form = WaitForTopWindow(p.Id(), "TFStartup");
        ASSERT_NE(form, nullptr);
        auto [caption, percent] = Labels(form);
        ASSERT_NE(caption, nullptr);

        // Velmora sleeps through each Delay; its texts can still be read from here meanwhile.
        std::vector<std::string> seenCaptions, seenPercents;
        // Polls every 10 ms until the process ends or the form is gone. Only texts ending in "%"
        // or " ..." are recorded, so blank or other texts in between are not counted.
        while (!p.Wait(10) && IsWindow(form)) {
            std::string cap = WindowText(caption), per = WindowText(percent);
            if (!per.empty() && per.back() == '%')
                AppendChanged(seenPercents, per);
            if (cap.size() > 4 && cap.substr(cap.size() - 4) == " ...")
                AppendChanged(seenCaptions, cap);
        }
        EXPECT_EQ(seenPercents, c.percents);
        EXPECT_EQ(seenCaptions, captions);
        EXPECT_EQ(WaitForEnd(p), 0u);
    }
}

TEST(StartupRun, ProgressWindowLooksAsDesigned) {
    VelmCopy app;
    // One 3-second Delay keeps the window up to be inspected. With a single command, waiting for
    // "100%" means the caption already shows that command.
    WriteCommands(app.File("comms.dat"), {Delay(3000)});
    Process p = app.Start("/S");
    ASSERT_TRUE(p.Valid());
    HWND form = WaitForTopWindow(p.Id(), "TFStartup");
    ASSERT_NE(form, nullptr);
    auto [caption, percent] = Labels(form);
    ASSERT_NE(caption, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return WindowText(percent) == "100%"; }));

    EXPECT_EQ(WindowText(form), "Velmora Starting...");
    EXPECT_EQ(WindowText(caption), "Delay ...");
    EXPECT_TRUE(GetWindowLongA(form, GWL_EXSTYLE) & WS_EX_TOPMOST);
    LONG style = GetWindowLongA(form, GWL_STYLE);
    EXPECT_FALSE(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
    RECT client;
    GetClientRect(form, &client);
    // The client size and the control offsets below are exact pixel values. The centre checks
    // allow 1 pixel because halving an odd width truncates.
    EXPECT_EQ(client.right, 295);
    EXPECT_EQ(client.bottom, 46);
    RECT window;
    GetWindowRect(form, &window);
    EXPECT_NEAR((window.left + window.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
    EXPECT_NEAR((window.top + window.bottom) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 1);

    HWND bar = FindChild(form, PROGRESS_CLASSA);
    ASSERT_NE(bar, nullptr);
    RECT b = ClientRectOf(bar, form);
    EXPECT_EQ(b.left, 8);
    EXPECT_EQ(b.top, 24);
    EXPECT_EQ(b.right - b.left, 249);
    EXPECT_EQ(b.bottom - b.top, 17);
    RECT cap = ClientRectOf(caption, form), per = ClientRectOf(percent, form);
    EXPECT_EQ(cap.left, 8);
    EXPECT_EQ(cap.top, 8);
    EXPECT_EQ(per.left, 264);
    EXPECT_EQ(per.top, 24);

    SaveScreenshot(nullptr, "startup-window");
    EXPECT_EQ(WaitForEnd(p), 0u);
}

TEST(StartupRun, CloseRequestDuringTheRunIsIgnoredUntilTheEnd) {
    VelmCopy app;
    ProbeLog log;
    WriteCommands(app.File("comms.dat"), {Delay(1000), Program("-after", kNormalPriority)});
    Process p = app.Start("/S");
    ASSERT_TRUE(p.Valid());
    HWND form = WaitForTopWindow(p.Id(), "TFStartup");
    ASSERT_NE(form, nullptr);
    // A system-menu close and a plain WM_CLOSE are both posted during the 1-second Delay. The run
    // must still end with 0 and start "-after", which happens only if neither message ended it
    // early.
    PostMessageA(form, WM_SYSCOMMAND, SC_CLOSE, 0);
    PostMessageA(form, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForEnd(p), 0u);
    ASSERT_TRUE(log.WaitForRecords(1));
    EXPECT_EQ(log.Records().front().Arg1, "-after");
}

// A program that is not there, and a file Windows will not open, hold nothing up: no box comes,
// the window tells each in place of the caption for a moment, the next command starts at once,
// and the logon record says what came of each.
TEST(StartupRun, AMissingProgramIsToldInTheWindowAndTheRunGoesOn) {
    VelmCopy app;
    ProbeLog log;
    TempDir local("local");
    // LOCALAPPDATA points at a temporary folder, given without its final character, so the logon
    // record the run writes can be read back from local below.
    ScopedEnv env("LOCALAPPDATA", local.Path().substr(0, local.Path().size() - 1));
    const std::string missing = app.File("gone.exe");
    const std::string document = app.File("notes.velmnoassoc");
    ASSERT_TRUE(WriteFileBytes(document, "a file of a type nothing opens"));
    // The order is a missing exe, a program, an 800 ms Delay, a document of an unassociated type,
    // then another program. The Delay separates the two failure messages in the caption.
    WriteCommands(app.File("comms.dat"), {
                                             {ckProgram, HKLM_ROOT, missing, "", kNormalPriority, "Gone"},
                                             Program("-after", kNormalPriority),
                                             Delay(800),
                                             {ckProgram, HKLM_ROOT, document, "", kNormalPriority, "Notes"},
                                             Program("-last", kNormalPriority),
                                         });
    Process p = app.Start("/S");
    ASSERT_TRUE(p.Valid());
    HWND form = WaitForTopWindow(p.Id(), "TFStartup");
    ASSERT_NE(form, nullptr);
    const HWND caption = Labels(form).first;
    ASSERT_NE(caption, nullptr);

    // The run ends by itself; meanwhile no box ever asks anything.
    const std::string notFound = "File not found: \"" + missing + "\"";
    std::vector<std::string> seen;
    bool boxSeen = false;
    // Any message box counts as a failure, but it is pressed away with OK so it cannot hold up the
    // run and hang this loop.
    while (!p.Wait(10) && IsWindow(form)) {
        MessageBoxInfo box;
        if (FindMessageBox(p.Id(), box)) {
            boxSeen = true;
            ADD_FAILURE() << "a box: " << box.Text;
            PressButton(box.Wnd, "OK");
        }
        const std::string text = WindowText(caption);
        // The screenshot is taken once, on the first poll that shows the not-found text, after 100
        // ms for painting.
        if (text == notFound && (seen.empty() || seen.back() != text)) {
            Sleep(100);  // painted
            SaveScreenshot(form, "startup-not-found");
        }
        AppendChanged(seen, text);
    }
    EXPECT_FALSE(boxSeen);
    EXPECT_EQ(WaitForEnd(p), 0u);
    EXPECT_NE(std::find(seen.begin(), seen.end(), notFound), seen.end()) << ::testing::PrintToString(seen);
    // The cannot-open text is matched only by its prefix, since the reason after ": " comes from
    // Windows.
    const auto cannotOpen = std::find_if(seen.begin(), seen.end(), [&](const std::string& Text) {
        return Text.rfind("Windows cannot open \"" + document + "\": ", 0) == 0;
    });
    EXPECT_NE(cannotOpen, seen.end()) << ::testing::PrintToString(seen);

    // The two failures start no process, so the log must list exactly "-after" and "-last", in
    // that order.
    ASSERT_TRUE(log.WaitForRecords(2));
    std::vector<std::string> started;
    for (const ProbeRecord& r : log.ByCreation())
        started.push_back(r.Arg1);
    EXPECT_EQ(started, (std::vector<std::string>{"-after", "-last"}));

    std::string text;
    ASSERT_TRUE(ReadFileBytes(local / "Velmora\\logons.txt", text));
    const std::vector<TLogonRun> runs = ParseLogonRecord(text);
    ASSERT_EQ(runs.size(), 1u);
    const std::vector<TTimelineEntry>& entries = runs[0].Commands;
    // There is one entry per command, with the Delay at index 2. The missing file is NotFound, the
    // document at index 3 is Skipped with Windows' reason as its detail, and both probes are
    // Started.
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].Outcome, TOutcome::NotFound);
    EXPECT_EQ(entries[1].Outcome, TOutcome::Started);
    EXPECT_EQ(entries[3].Outcome, TOutcome::Skipped);
    EXPECT_EQ(entries[3].Detail.rfind("Windows cannot open", 0), 0u) << entries[3].Detail;
    EXPECT_EQ(entries[4].Outcome, TOutcome::Started);
}

// A list that cannot be read ends the run before it starts anything: the window says why for a few
// seconds, as a refusal is said, and no box waits for an answer.
TEST(StartupRun, AListThatCannotBeReadIsToldInTheWindowWithoutABox) {
    VelmCopy app;
    ProbeLog log;
    WriteCommands(app.File("comms.dat"), {Program("-never", kNormalPriority)});
    // Another program holds the file open without sharing it.
    UniqueFileHandle lock(CreateFileA(app.File("comms.dat").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    // The handle was opened with share mode 0, so no other open of comms.dat can succeed while
    // lock lives; the run cannot read its list.
    ASSERT_TRUE(lock);
    Process p = app.Start("/S");
    ASSERT_TRUE(p.Valid());
    HWND form = WaitForTopWindow(p.Id(), "TFStartup");
    ASSERT_NE(form, nullptr);
    std::string told;
    // The message is looked for in whichever Static label contains the list's path, and it must
    // begin with "Velmora started nothing. ".
    ASSERT_TRUE(WaitUntil([&] {
        for (HWND label : Children(form, "Static"))
            if (WindowText(label).find(app.File("comms.dat")) != std::string::npos)
                told = WindowText(label);
        return !told.empty();
    }));
    EXPECT_EQ(told.rfind("Velmora started nothing. ", 0), 0u) << told;
    SaveScreenshot(form, "startup-list-unreadable");
    MessageBoxInfo box;
    EXPECT_FALSE(FindMessageBox(p.Id(), box)) << box.Text;
    // Gone by itself after a few seconds, or at once when closed.
    EXPECT_FALSE(p.Wait(2000));
    PostMessageA(form, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForEnd(p), 1u);
    EXPECT_FALSE(log.WaitForRecords(1, 500));
}

TEST(StartupRun, AProgramWhoseRunValueIsBackIsLeftToWindows) {
    VelmCopy app;
    ProbeLog log;
    const std::string name = "Velm Probe Back";
    // The probe put its Run value back (other parameters, same program); Windows starts it.
    ASSERT_TRUE(WriteRunValue(HKEY_CURRENT_USER, name, "\"" + ProbeExe() + "\" -from-windows", REG_SZ));
    // Deletes the Run value when the test leaves by any path, including a failed ASSERT.
    struct Cleanup {
        std::string name;
        ~Cleanup() { DeleteRunValue(HKEY_CURRENT_USER, name); }
    } cleanup{name};
    // Two commands share the value's name. The HKCU_ROOT one matches the Run value that is back,
    // so the run leaves it to Windows. The HKLM_ROOT one differs in root and is started with
    // "-machine".
    CommandData back = {ckProgram, HKCU_ROOT, ProbeExe(), "-back", kNormalPriority, name, 1};
    CommandData sameNameOtherRoot = {ckProgram, HKLM_ROOT, ProbeExe(), "-machine", kNormalPriority, name, 1};
    WriteCommands(app.File("comms.dat"),
                  {Program("-first", kNormalPriority), back, sameNameOtherRoot, Program("-last", kNormalPriority)});
    Process p = app.Start("/S");
    ASSERT_TRUE(p.Valid());
    EXPECT_EQ(WaitForEnd(p), 0u);
    ASSERT_TRUE(log.WaitForRecords(3));
    // The three records cover "-first", "-machine" and "-last". The extra 300 ms lets a wrong
    // start of "-back" reach the log before it is read.
    Sleep(300);  // a start of the managed program would have been logged by now
    std::vector<std::string> started;
    for (const ProbeRecord& r : log.ByCreation())
        started.push_back(r.Arg1);
    EXPECT_EQ(started, (std::vector<std::string>{"-first", "-machine", "-last"}));
}

// A take-over cut in two by a kill is settled before the run starts anything; a step that may not
// be settled now (another copy holds the list's lock) keeps its command from starting.
TEST(StartupRun, SettlesAStepLeftInFlightAndNeverStartsAnUnsettledOne) {
    const char kName[] = "VelmS settle";
    struct Case {
        const char* what;
        bool lockHeld;
        std::vector<std::string> started;
        bool valueAfter, commandAfter, journalAfter;
    };
    const Case cases[] = {
        {"settled: the take-over is finished", false, {"-one", "-two", "-three"}, false, true, false},
        {"another copy holds the lock", true, {"-one", "-three"}, true, true, true},
    };
    // Each case rebuilds the whole scene: list, journal, Run value and, in the second case, the
    // lock.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VelmCopy app;
        ProbeLog log;
        // The second command becomes an HKCU_ROOT program named kName, so the Run value written
        // below is the one its take-over concerns.
        CommandData taken = Program("-two", kNormalPriority);
        taken.Origin = HKCU_ROOT;
        taken.Caption = kName;
        WriteCommands(app.File("comms.dat"),
                      {Program("-one", kNormalPriority), taken, Program("-three", kNormalPriority)});
        // Killed after the save of the take-over of the second command: its Run value is still
        // there, and Windows would start it too.
        ASSERT_TRUE(WriteFileBytes(app.File("comms.dat.journal"),
                                   FormatJournal(JournalOf(TJournalStep::TakeOver, 2, 3, CommandOf(taken)))));
        // The Run value is left in place, as the kill would have left it. RemoveValue deletes it
        // at the end of each iteration, whatever the outcome.
        ASSERT_TRUE(WriteRunValue(HKEY_CURRENT_USER, kName, QuotedCommandData(taken.FileName, taken.Params)));
        struct RemoveValue {
            const char* Name;
            ~RemoveValue() { DeleteRunValue(HKEY_CURRENT_USER, Name); }
        } removeValue{kName};

        UniqueKernelHandle lock;
        if (c.lockHeld) {
            // The mutex is created already owned, under ListLockName(app.Dir()), so the run finds
            // the list's lock held and may not settle the step. The handle is released when lock
            // leaves scope at the end of the iteration.
            lock.Attach(CreateMutexA(nullptr, TRUE, ListLockName(app.Dir()).c_str()));
            ASSERT_TRUE(lock);
        }
        Process p = app.Start("/S");
        ASSERT_TRUE(p.Valid());
        EXPECT_EQ(WaitForEnd(p), 0u);
        ASSERT_TRUE(log.WaitForRecords(c.started.size()));
        Sleep(300);
        std::vector<std::string> started;
        for (const ProbeRecord& r : log.ByCreation())
            started.push_back(r.Arg1);
        // When settled, "-two" starts, its value is gone and the journal is removed. When locked,
        // "-two" does not start, and the value and journal stay. In both cases the command remains
        // in a three-entry list.
        EXPECT_EQ(started, c.started);

        std::string data;
        EXPECT_EQ(ReadRunValue(HKEY_CURRENT_USER, kName, data), c.valueAfter);
        const std::vector<CommandData> after = ReadCommandFile(app.File("comms.dat"));
        EXPECT_EQ(std::find(after.begin(), after.end(), taken) != after.end(), c.commandAfter);
        EXPECT_EQ(after.size(), 3u);
        EXPECT_EQ(FileExists(app.File("comms.dat.journal")), c.journalAfter);
    }
}

// The same for a "(32-bit)" value, which lives in the 32-bit view of the machine's Run key: the run
// settles its step there; a run that may only read that key (a standard user's) leaves the step
// for one that may write it, and starts nothing of that command.
TEST(StartupRun, SettlesAStepOfA32BitRunValueLeftInFlight) {
    const char kName[] = "VelmS settle32";
    struct Case {
        const char* what;
        bool readOnly;
        std::vector<std::string> started;
        bool valueAfter, journalAfter;
    };
    const Case cases[] = {
        {"settled: the take-over is finished", false, {"-one", "-two", "-three"}, false, false},
        {"the Run key may only be read", true, {"-one", "-three"}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VelmCopy app;
        ProbeLog log;
        CommandData taken = Program("-two", kNormalPriority);
        // HKLM32_ROOT pairs with the KEY_WOW64_32KEY writes and reads below, which put the value
        // in the 32-bit view of the machine's Run key.
        taken.Origin = HKLM32_ROOT;
        taken.Caption = kName;
        WriteCommands(app.File("comms.dat"),
                      {Program("-one", kNormalPriority), taken, Program("-three", kNormalPriority)});
        ASSERT_TRUE(WriteFileBytes(app.File("comms.dat.journal"),
                                   FormatJournal(JournalOf(TJournalStep::TakeOver, 2, 3, CommandOf(taken)))));
        ASSERT_TRUE(WriteRunValue(HKEY_LOCAL_MACHINE, kName, QuotedCommandData(taken.FileName, taken.Params), REG_SZ,
                                  KEY_WOW64_32KEY));
        struct RemoveValue {
            const char* Name;
            ~RemoveValue() { DeleteRunValue(HKEY_LOCAL_MACHINE, Name, KEY_WOW64_32KEY); }
        } removeValue{kName};

        // locked is declared after removeValue, so it is destroyed first and the value can be
        // deleted once write access is back. It is also reset explicitly before the value is read
        // back.
        std::optional<ReadOnlyKey> locked;
        if (c.readOnly) {
            locked.emplace(HKEY_LOCAL_MACHINE, kRunKey, KEY_WOW64_32KEY);
            // Applied() must hold, or the read-only case would not restrict anything.
            ASSERT_TRUE(locked->Applied());
        }
        Process p = app.Start("/S");
        ASSERT_TRUE(p.Valid());
        EXPECT_EQ(WaitForEnd(p), 0u);
        ASSERT_TRUE(log.WaitForRecords(c.started.size()));
        Sleep(300);
        std::vector<std::string> started;
        for (const ProbeRecord& r : log.ByCreation())
            started.push_back(r.Arg1);
        EXPECT_EQ(started, c.started);
        locked.reset();

        std::string data;
        EXPECT_EQ(ReadRunValue(HKEY_LOCAL_MACHINE, kName, data, nullptr, KEY_WOW64_32KEY), c.valueAfter);
        const std::vector<CommandData> after = ReadCommandFile(app.File("comms.dat"));
        // The command stays in the list in both cases. Only the value and the journal differ: both
        // gone when settled, both kept when the key may only be read.
        EXPECT_NE(std::find(after.begin(), after.end(), taken), after.end()) << "the command stays";
        EXPECT_EQ(after.size(), 3u);
        EXPECT_EQ(FileExists(app.File("comms.dat.journal")), c.journalAfter);
    }
}

// probe, Wait until ready, probe: the second starts when the first has become ready for input,
// or when the wait's Value has passed for a program that never does.
TEST(StartupRun, WaitUntilReadyStartsTheNextProgramWhenThePreviousIsReady) {
    struct Case {
        const char* what;
        int busyMs;  // before the first probe reads its queue
        bool never;  // it ends after busyMs without ever reading it
        int32_t longest;
        long long atLeastMs, belowMs;  // from the first probe's start to the second's
    };
    // With 10000 ms as the longest wait, the first probe is ready at 1500 ms, so the gap must fall
    // between 1500 and 8000 ms. With a 2500 ms limit and a probe that is never ready, the gap must
    // be between 2500 and 7500 ms, so the wait ends on its limit before the probe's 8000 ms end.
    const Case cases[] = {
        {"ready after 1.5 s", 1500, false, 10000, 1500, 8000},
        {"never ready", 8000, true, 2500, 2500, 7500},
    };
    for (const Case& c : cases) {
        VelmCopy app;
        ProbeLog log;
        const std::string marker = app.File("ready.txt");
        // ready_probe gets its busy time, the quoted marker path, and "never" when it must end
        // without reading its queue. The "created" and "ready" stamps read below come from that
        // marker.
        const std::string params = std::to_string(c.busyMs) + " \"" + marker + "\"" + (c.never ? " never" : "");
        WriteCommands(app.File("comms.dat"),
                      {{ckProgram, HKLM_ROOT, ToolExe("ready_probe"), params, kNormalPriority, "Slow"},
                       WaitUntilReady(c.longest),
                       Program("-after", kNormalPriority)});
        Process p = app.Start("/S");
        ASSERT_TRUE(p.Valid());
        EXPECT_EQ(WaitForEnd(p), 0u) << c.what;
        ASSERT_TRUE(log.WaitForRecords(1)) << c.what;
        const uint64_t created = MarkerStamp(marker, "created");
        ASSERT_NE(created, 0u) << c.what;
        // The first log record's Created stamp is taken as the start of "-after" and ends the
        // measured span.
        const uint64_t after = log.Records().front().Created;
        EXPECT_GE(MsBetween(created, after), c.atLeastMs) << c.what;
        EXPECT_LT(MsBetween(created, after), c.belowMs) << c.what;
        if (!c.never) {
            const uint64_t ready = MarkerStamp(marker, "ready");
            ASSERT_NE(ready, 0u);
            // In the ready case, the second program's creation must not come before the "ready"
            // stamp.
            EXPECT_GE(after, ready) << "the next program starts only once the first reads its queue";
        }
    }
}
