// The user's record of logon runs on disk: written whole, and shared by two runs at once.
#include "win/timelinefile.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <thread>

#include "support/processes.h"

using namespace wintest;

namespace {

TLogonRun RunBegun(uint64_t Began, TMeasuring Measuring = TMeasuring::Done) {
    TLogonRun run;
    run.Began = Began;
    run.TotalMs = 900;
    run.Measuring = Measuring;
    run.Commands = {{"Mail", 1, 0, 40, TOutcome::Started, 120, "", kMachineList}};
    return run;
}

// A logon run that still measures writes its figures in while the run of the next logon adds its
// own, over and over: neither write may lose what the other wrote.
TEST(LogonRecordFile, ARunWritingItsFiguresInWhileAnotherIsAddedLosesNeither) {
    TempDir dir("velm-record");
    const std::string path = dir / "Velmora\\logons.txt";
    TLogonRun measured = RunBegun(1000, TMeasuring::Pending);
    ASSERT_TRUE(AppendLogonRun(path, measured));
    constexpr uint64_t kAdded = 15;
    std::thread next([&] {
        for (uint64_t i = 1; i <= kAdded; ++i)
            EXPECT_TRUE(AppendLogonRun(path, RunBegun(1000 + i)));
    });
    measured.Measuring = TMeasuring::Done;
    for (uint32_t i = 1; i <= 40; ++i) {
        measured.MeasuredMs = i;
        EXPECT_TRUE(ReplaceLogonRunIn(path, measured));
    }
    next.join();
    const std::vector<TLogonRun> runs = LoadLogonRuns(path);
    ASSERT_EQ(runs.size(), kAdded + 1);
    for (size_t i = 0; i < runs.size(); ++i)
        EXPECT_EQ(runs[i].Began, 1000 + i) << "the runs in the order they began";
    EXPECT_EQ(runs[0].MeasuredMs, 40u) << "the last figures written in";
    EXPECT_EQ(runs[0].Measuring, TMeasuring::Done);
}

}  // namespace
