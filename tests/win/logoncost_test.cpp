// The measuring of started programs without the logon run around it: programs started through the
// launcher with the measuring as its hook, each row filled in with what its program cost.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>

#include "core/logonimpact.h"
#include "support/probelog.h"
#include "support/wintest.h"
#include "win/logoncost.h"
#include "win/runutils.h"

using namespace wintest;

namespace {

class Measuring : public ::testing::Test {
protected:
    uint32_t Ms() const {
        return static_cast<uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began_).count());
    }

    // Starts Program with Params as the logon run would, for the row Entry of run_.
    TLaunch Start(TLogonCost& Cost, size_t Entry, const std::string& Program, const std::string& Params) {
        TLaunch launch =
            RunWithPriority(Program, Params, NORMAL_PRIORITY_CLASS, "", kDefaultShow, "", TLaunchUi::Silent, &Cost);
        Cost.Started(Entry, launch.Result == TLaunch::lrProcess ? launch.ProcessId : 0);
        return launch;
    }

    std::chrono::steady_clock::time_point began_ = std::chrono::steady_clock::now();
    TempDir dir_{"cost"};
};

}  // namespace

TEST_F(Measuring, EachStartedProgramGetsItsFiguresAndAProgramNeverReadyRunsOutOfTime) {
    // Long enough for the burner to burn and end on a busy machine, which gives it a share of a
    // processor only.
    TLogonCost cost([this] { return Ms(); }, 6000);
    TLogonRun run;
    run.Commands.resize(3);
    run.TotalMs = 1;
    const std::string marker = dir_ / "marker.txt";
    TLaunch burner = Start(cost, 0, ToolExe("cost_probe"), "burn 400 \"" + marker + "\"");
    ASSERT_EQ(burner.Result, TLaunch::lrProcess);
    // Never reads its message queue, and outlives the measuring.
    TLaunch slow = Start(cost, 2, ToolExe("ready_probe"), "20000 \"" + (dir_ / "ready.txt") + "\" never");
    ASSERT_EQ(slow.Result, TLaunch::lrProcess);
    EXPECT_TRUE(cost.Measuring());
    cost.Wait();
    cost.FillIn(run);
    TerminateProcess(slow.Process.Get(), 0);

    EXPECT_EQ(run.Measuring, TMeasuring::Done);
    EXPECT_GE(run.MeasuredMs, 6000u);
    const TProgramCost& b = run.Commands[0].Cost;
    ASSERT_TRUE(b.Measured);
    EXPECT_GE(b.CpuMs, 400u * 2 / 3);
    EXPECT_LE(b.CpuMs, 400u * 4 / 3);
    EXPECT_EQ(b.Impact, TImpact::Medium);
    EXPECT_EQ(b.Ready, TReadiness::Ready) << "it ended";
    EXPECT_FALSE(run.Commands[1].Cost.Measured) << "a row without a program";
    const TProgramCost& s = run.Commands[2].Cost;
    ASSERT_TRUE(s.Measured);
    EXPECT_EQ(s.Ready, TReadiness::NotReady);
    EXPECT_EQ(s.Impact, TImpact::Low);
    EXPECT_EQ(ReadyText(s), "not within 60 s");
}

TEST_F(Measuring, WhatTheShellStartsOrWhatFailsToStartIsNotMeasured) {
    TLogonCost cost([this] { return Ms(); }, 2000);
    // A batch file goes to the shell: no process of Velmora's own.
    const std::string batch = dir_ / "quick.bat";
    ASSERT_TRUE(WriteFileBytes(batch, "@exit 0\r\n"));
    TLaunch shell = Start(cost, 0, batch, "");
    EXPECT_EQ(shell.Result, TLaunch::lrShell);
    // A process of another id than the one the launcher handed over is not taken.
    TLaunch probe =
        RunWithPriority(ProbeExe(), "-x", NORMAL_PRIORITY_CLASS, "", kDefaultShow, "", TLaunchUi::Silent, &cost);
    ASSERT_EQ(probe.Result, TLaunch::lrProcess);
    cost.Started(1, probe.ProcessId + 4);
    EXPECT_FALSE(cost.Measuring());
    cost.Wait();
    TLogonRun run;
    run.Commands.resize(2);
    cost.FillIn(run);
    EXPECT_FALSE(run.Commands[0].Cost.Measured);
    EXPECT_FALSE(run.Commands[1].Cost.Measured);
}

TEST_F(Measuring, EveryProgramGoesIntoAJobOfItsOwnBeforeItRuns) {
    TLogonCost cost([this] { return Ms(); }, 2000);
    TLaunch first = Start(cost, 0, ToolExe("cost_probe"), "window 0 1500 \"" + (dir_ / "m.txt") + "\"");
    ASSERT_EQ(first.Result, TLaunch::lrProcess);
    BOOL inJob = FALSE;
    ASSERT_TRUE(IsProcessInJob(first.Process.Get(), nullptr, &inJob));
    EXPECT_TRUE(inJob);
    cost.Wait();
}

TEST_F(Measuring, StopEndsTheMeasuringWithWhatItHas) {
    TLogonCost cost([this] { return Ms(); }, 60000);
    TLaunch longer = Start(cost, 0, ToolExe("cost_probe"), "window 300 20000 \"" + (dir_ / "m.txt") + "\"");
    ASSERT_EQ(longer.Result, TLaunch::lrProcess);
    ASSERT_TRUE(WaitUntil([&] { return FileText(dir_ / "m.txt").find("window") != std::string::npos; }));
    Sleep(300);
    const auto stopAt = std::chrono::steady_clock::now();
    cost.Stop();
    cost.Wait();
    EXPECT_LT(std::chrono::steady_clock::now() - stopAt, std::chrono::seconds(15)) << "not the whole minute";
    TLogonRun run;
    run.Commands.resize(1);
    cost.FillIn(run);
    TerminateProcess(longer.Process.Get(), 0);
    EXPECT_EQ(run.Measuring, TMeasuring::CutShort);
    ASSERT_TRUE(run.Commands[0].Cost.Measured);
    EXPECT_EQ(run.Commands[0].Cost.Ready, TReadiness::Ready);
    EXPECT_GE(run.Commands[0].Cost.CpuMs, 200u);
}
