// What each program the logon run starts costs, measured by the real Velm.exe /S and written into
// its record: programs that burn known amounts of processor time and then show a window, a
// program whose child does the burning, one that writes 5 MB; the run's process after its window
// has gone (the single-instance semaphore let go, no window shown, the programs outliving it), and
// a session that ends while it measures. The programs are tests/tools/cost_probe.exe.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/commands.h"
#include "core/logonimpact.h"
#include "core/priority.h"
#include "core/timeline.h"
#include "support/commandfiles.h"
#include "support/scopedenv.h"
#include "support/wintest.h"
#include "ui/umain.h"

using namespace wintest;

namespace {

// What cost_probe.exe wrote into its marker: per mode, the processor time it burned, when its work
// was done (a FILETIME) and its process id.
struct ProbeMark {
    uint64_t Burned = 0;
    uint64_t Ready = 0;
    DWORD Pid = 0;
};

std::map<std::string, ProbeMark> Marks(const std::string& Marker) {
    std::map<std::string, ProbeMark> marks;
    std::istringstream lines(FileText(Marker));
    std::string mode, burned, ready, pid;
    while (lines >> mode >> burned >> ready >> pid) {
        ProbeMark m;
        m.Burned = std::strtoull(burned.substr(burned.find('=') + 1).c_str(), nullptr, 10);
        m.Ready = std::strtoull(ready.substr(ready.find('=') + 1).c_str(), nullptr, 10);
        m.Pid = static_cast<DWORD>(std::strtoul(pid.substr(pid.find('=') + 1).c_str(), nullptr, 10));
        marks[mode] = m;
    }
    return marks;
}

bool Running(DWORD Pid) {
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, Pid);
    if (!h)
        return false;
    const bool running = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    CloseHandle(h);
    return running;
}

void EndProcess(DWORD Pid) {
    if (HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, Pid)) {
        TerminateProcess(h, 0);
        WaitForSingleObject(h, 5000);
        CloseHandle(h);
    }
}

// Velmora's processes get a local application data folder of the test's own, and a marker file.
class LogonCost : public ::testing::Test {
protected:
    std::string RecordPath() const { return local_ / "Velmora\\logons.txt"; }
    std::string Marker() const { return local_ / "marker.txt"; }

    std::vector<TLogonRun> ReadRecord() const {
        std::string text;
        if (!ReadFileBytes(RecordPath(), text))
            return {};
        return ParseLogonRecord(text);
    }

    CommandRecord Probe(const std::string& Args, const std::string& Caption, const std::string& Marker) const {
        return {ckProgram, HKLM_ROOT, ToolExe("cost_probe"), Args + " \"" + Marker + "\"", kNormalPriority, Caption};
    }
    CommandRecord Probe(const std::string& Args, const std::string& Caption) const {
        return Probe(Args, Caption, Marker());
    }

    // Runs /S until it has measured everything and ended; the last run of its record.
    TLogonRun RunToTheEnd(DWORD Ms = 90000) {
        Process p = app_.Start("/S");
        EXPECT_TRUE(p.Valid());
        EXPECT_TRUE(p.Wait(Ms));
        EXPECT_EQ(p.ExitCode(), 0u);
        p.Kill();
        std::vector<TLogonRun> runs = ReadRecord();
        return runs.empty() ? TLogonRun() : runs.back();
    }

    VelmCopy app_;
    TempDir local_{"local"};
    ScopedEnv env_{"LOCALAPPDATA", local_.Path().substr(0, local_.Path().size() - 1)};
};

// Processor time of a row within a third of what its program burned.
void ExpectNear(uint32_t Measured, uint64_t Burned, const char* What) {
    EXPECT_GE(Measured * 3, Burned * 2) << What << ": " << Measured << " ms measured, " << Burned << " ms burned";
    EXPECT_LE(Measured * 3, Burned * 4) << What << ": " << Measured << " ms measured, " << Burned << " ms burned";
}

}  // namespace

TEST_F(LogonCost, ProgramsWithWindowsAreRatedByTheProcessorTimeTheyBurned) {
    const struct {
        const char* Caption;
        uint64_t Burn;
        TImpact Impact;
    } expected[] = {{"Heavy", 1500, TImpact::High}, {"Middle", 500, TImpact::Medium}, {"Light", 0, TImpact::Low}};
    // A marker of its own for each, which says when its window showed.
    std::vector<CommandRecord> commands;
    for (const auto& e : expected)
        commands.push_back(
            Probe("window " + std::to_string(e.Burn) + " 2500", e.Caption, local_ / (std::string(e.Caption) + ".txt")));
    WriteCommandFile(app_.File("comms.dat"), commands);
    const TLogonRun run = RunToTheEnd();
    ASSERT_EQ(run.Commands.size(), 3u);
    EXPECT_EQ(run.Measuring, TMeasuring::Done);
    EXPECT_GE(run.MeasuredMs, run.TotalMs);

    for (size_t i = 0; i < 3; ++i) {
        const TTimelineEntry& row = run.Commands[i];
        SCOPED_TRACE(row.Caption);
        EXPECT_EQ(row.Outcome, TOutcome::Started);
        EXPECT_EQ(row.List, kMachineList);
        EXPECT_EQ(row.Origin, HKLM_ROOT);
        EXPECT_EQ(row.Program, ToolExe("cost_probe"));
        ASSERT_TRUE(row.Cost.Measured);
        EXPECT_EQ(row.Cost.Impact, expected[i].Impact) << row.Cost.CpuMs << " ms";
        if (expected[i].Burn > 0)
            ExpectNear(row.Cost.CpuMs, expected[i].Burn, row.Caption.c_str());
        // Ready for input once the window shows: after the burn, and not only when the window goes
        // 2.5 s later (the run looks every tenth of a second; a busy machine may delay a look).
        ASSERT_EQ(row.Cost.Ready, TReadiness::Ready);
        EXPECT_GE(row.Cost.ReadyMs, expected[i].Burn);
        const std::map<std::string, ProbeMark> marks = Marks(local_ / (row.Caption + ".txt"));
        ASSERT_EQ(marks.count("window"), 1u);
        const uint64_t started = run.Began + uint64_t{row.StartMs} * 10000;
        ASSERT_GT(marks.at("window").Ready, started);
        const uint64_t shownAfterMs = (marks.at("window").Ready - started) / 10000;
        EXPECT_LT(row.Cost.ReadyMs, shownAfterMs + 1000) << "its window showed after " << shownAfterMs << " ms";
    }
    // What a program with a window costs under Wine when it burns nothing (kept in the test's
    // output for the record).
    RecordProperty("idle_window_cpu_ms", static_cast<int>(run.Commands[2].Cost.CpuMs));
    std::printf("a windowed program that burns nothing: %u ms of processor time, ready after %u ms\n",
                run.Commands[2].Cost.CpuMs, run.Commands[2].Cost.ReadyMs);
}

TEST_F(LogonCost, AProgramIsMeasuredWithTheChildItLeavesTheBurningTo) {
    WriteCommandFile(app_.File("comms.dat"), {Probe("parent 700", "Launcher")});
    const TLogonRun run = RunToTheEnd();
    ASSERT_EQ(run.Commands.size(), 1u);
    const std::map<std::string, ProbeMark> marks = Marks(Marker());
    ASSERT_EQ(marks.count("parent"), 1u);
    ASSERT_EQ(marks.count("burn"), 1u) << "the child ran";
    const TProgramCost& cost = run.Commands[0].Cost;
    ASSERT_TRUE(cost.Measured);
    // The launcher ended at once: the time is its child's.
    ExpectNear(cost.CpuMs, marks.at("burn").Burned, "launcher and child");
    EXPECT_EQ(cost.Impact, TImpact::Medium);
    EXPECT_EQ(cost.Ready, TReadiness::Ready);
    EXPECT_GE(cost.ReadyMs, 700u * 2 / 3) << "ready only when its child has done its work";
}

TEST_F(LogonCost, FiveMegabytesWrittenAreRatedHighWhereTheSystemCountsDisk) {
    const std::string written = local_ / "written.bin";
    WriteCommandFile(app_.File("comms.dat"), {Probe("write 5242880 \"" + written + "\"", "Writer")});
    const TLogonRun run = RunToTheEnd();
    ASSERT_EQ(run.Commands.size(), 1u);
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(written, bytes));
    EXPECT_EQ(bytes.size(), 5242880u);
    const TProgramCost& cost = run.Commands[0].Cost;
    ASSERT_TRUE(cost.Measured);
    EXPECT_LT(cost.CpuMs, kHighCpuMs) << "writing is no work for the processor";
    EXPECT_EQ(cost.Ready, TReadiness::Ready);
    if (!cost.DiskKnown) {
        EXPECT_EQ(cost.Impact, ImpactOf(cost)) << "rated by its processor time alone";
        EXPECT_EQ(DiskText(cost), "unknown");
        GTEST_SKIP() << "Wine keeps no I/O account in a job and counts none in its list of processes: the disk "
                        "figures and the rating by them show on Windows only";
    }
    EXPECT_GE(cost.WriteBytes, 5242880u);
    EXPECT_EQ(cost.Impact, TImpact::High);
}

// The window goes when the last command has run; the process lets go of "Velm" at once and
// measures on without a window to show, and what it started outlives it.
TEST_F(LogonCost, AfterItsWindowTheRunMeasuresUnseenWithoutHoldingVelmoraAndWhatItStartedOutlivesIt) {
    ScopedEnv shorter("VELM_TEST_MEASURE_MS", "6000");
    WriteCommandFile(app_.File("comms.dat"), {Probe("window 0 30000", "Stays")});
    Process p = app_.Start("/S");
    ASSERT_TRUE(p.Valid());
    HWND form = WaitForTopWindow(p.Id(), "TFStartup");
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(form); }, 15000));
    ASSERT_TRUE(WaitUntil([&] { return Marks(Marker()).count("window") == 1; }));
    const DWORD probe = Marks(Marker()).at("window").Pid;

    // Measuring: no window to see, "Velm" gone, the record written once already.
    EXPECT_FALSE(p.Wait(500)) << "it measures for a few seconds more";
    EXPECT_TRUE(TopWindows(p.Id(), nullptr, true).empty());
    EXPECT_EQ(TopWindows(p.Id(), "TFMeasuring").size(), 1u) << "a hidden window for the end of the session";
    UniqueKernelHandle semaphore(OpenSemaphoreA(SYNCHRONIZE, FALSE, "Velm"));
    EXPECT_FALSE(semaphore) << "the main window and /restoreall would be told that Velmora runs";
    std::vector<TLogonRun> runs = ReadRecord();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].Measuring, TMeasuring::Pending);
    EXPECT_FALSE(runs[0].Commands[0].Cost.Measured);

    // The main window starts meanwhile, as after any logon run.
    Process main = app_.Start();
    ASSERT_TRUE(main.Valid());
    HWND mainForm = WaitForTopWindow(main.Id(), TFMain::kClassName);
    EXPECT_NE(mainForm, nullptr) << "not \"Velmora is already running\"";
    if (mainForm)
        PostMessageA(mainForm, WM_CLOSE, 0, 0);
    EXPECT_TRUE(main.Wait(15000));
    main.Kill();

    ASSERT_TRUE(p.Wait(20000));
    EXPECT_EQ(p.ExitCode(), 0u);
    p.Kill();
    EXPECT_TRUE(Running(probe)) << "a job closes without ending its processes";
    EndProcess(probe);
    runs = ReadRecord();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].Measuring, TMeasuring::Done);
    const TProgramCost& cost = runs[0].Commands[0].Cost;
    ASSERT_TRUE(cost.Measured);
    EXPECT_EQ(cost.Ready, TReadiness::Ready);
    EXPECT_EQ(cost.Impact, TImpact::Low);
}

// A logoff or shutdown while it measures: Windows asks every top-level window whether the session
// may end; the run writes what it has and ends at once. Wine's "wineboot --end-session" asks the
// same way.
TEST_F(LogonCost, SessionThatEndsWhileItMeasuresEndsItWithWhatItHas) {
    WriteCommandFile(app_.File("comms.dat"), {Probe("window 600 30000", "Long")});
    Process p = app_.Start("/S");
    ASSERT_TRUE(p.Valid());
    ASSERT_TRUE(WaitUntil([&] { return Marks(Marker()).count("window") == 1; }, 20000));
    const DWORD probe = Marks(Marker()).at("window").Pid;
    ASSERT_TRUE(WaitUntil([&] { return TopWindows(p.Id(), "TFMeasuring").size() == 1; }));
    // Ready and measured at least once since.
    Sleep(500);

    Process endSession = Process::Start("C:\\windows\\system32\\wineboot.exe", "--end-session");
    ASSERT_TRUE(endSession.Valid()) << "error " << GetLastError();
    const bool ended = p.Wait(15000);
    EXPECT_TRUE(endSession.Wait(30000));
    endSession.Kill();
    EndProcess(probe);
    ASSERT_TRUE(ended) << "it measures for a minute otherwise";
    p.Kill();
    const std::vector<TLogonRun> runs = ReadRecord();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].Measuring, TMeasuring::CutShort);
    const TProgramCost& cost = runs[0].Commands[0].Cost;
    ASSERT_TRUE(cost.Measured);
    EXPECT_EQ(cost.Ready, TReadiness::Ready);
    ExpectNear(cost.CpuMs, 600, "what it had by then");
    EXPECT_EQ(cost.Impact, TImpact::Medium);
}
