/*
 * Tests the logon-impact helpers. ImpactOf grades one program's measured cost. LogonSettled works
 * out when logon settled from each program's readiness. RowsOfCommands pairs the current commands
 * with the rows of a recorded run. ImpactCellText gives the main window's impact cell. The three
 * local helpers build costs, timeline rows and commands, and their defaults set up every case
 * below.
 */
#include "core/logonimpact.h"

#include <gtest/gtest.h>

namespace {

// A cost made here is always marked measured. The disk byte counts take part in grading only when
// DiskKnown is true.
TProgramCost Measured(uint32_t CpuMs, bool DiskKnown = false, uint64_t Read = 0, uint64_t Written = 0) {
    TProgramCost cost;
    cost.Measured = true;
    cost.CpuMs = CpuMs;
    cost.DiskKnown = DiskKnown;
    cost.ReadBytes = Read;
    cost.WriteBytes = Written;
    return cost;
}

// By default a row belongs to the machine list and its Outcome is Started, so it counts as a
// started program unless a test changes it.
TTimelineEntry Row(const std::string& Caption,
                   uint8_t Kind,
                   uint32_t Origin,
                   const std::string& Program,
                   const std::string& List = kMachineList) {
    TTimelineEntry row;
    row.Caption = Caption;
    row.Kind = Kind;
    row.Origin = Origin;
    row.Program = Program;
    row.List = List;
    row.Outcome = TOutcome::Started;
    return row;
}

TCommand Command(const std::string& Caption, uint8_t Kind, uint32_t Origin, const std::string& FileName) {
    TCommand c;
    c.Caption = Caption;
    c.Kind = Kind;
    c.Origin = Origin;
    c.FileName = FileName;
    return c;
}

}  // namespace

// The cases pin each edge. For CPU, 299 ms is Low, 300 to 1000 ms is Medium and 1001 ms is High.
// For disk, read plus write is summed: 150 KB + 150 KB − 1 is Low, 300 KB is Medium, 3 MB is still
// Medium and 3 MB + 1 byte is High. The grade follows whichever of CPU or disk is worse, so 1500
// ms with no bytes is High. A default, unmeasured cost grades NotMeasured.
TEST(LogonImpact, ThresholdsAreTaskManagers) {
    const uint64_t kb = 1024, mb = 1024 * 1024;
    const std::pair<TProgramCost, TImpact> cases[] = {
        {TProgramCost{}, TImpact::NotMeasured},
        {Measured(0), TImpact::Low},
        {Measured(299), TImpact::Low},
        {Measured(300), TImpact::Medium},
        {Measured(1000), TImpact::Medium},
        {Measured(1001), TImpact::High},
        // Disk counts where it is known, reads and writes together.
        {Measured(10, true, 150 * kb, 150 * kb - 1), TImpact::Low},
        {Measured(10, true, 150 * kb, 150 * kb), TImpact::Medium},
        {Measured(10, true, 0, 3 * mb), TImpact::Medium},
        {Measured(10, true, 1, 3 * mb), TImpact::High},
        {Measured(10, true, 2 * mb, 2 * mb), TImpact::High},
        // Unknown disk figures are no figures.
        {Measured(10, false, 9 * mb, 9 * mb), TImpact::Low},
        {Measured(1500, true, 0, 0), TImpact::High},
    };
    for (const auto& [cost, impact] : cases)
        EXPECT_EQ(ImpactOf(cost), impact) << cost.CpuMs << " ms, " << cost.ReadBytes + cost.WriteBytes << " bytes";
}

TEST(LogonImpact, LogonIsSettledWhenItsLastProgramIsReady) {
    TLogonRun run;
    run.TotalMs = 800;
    run.Commands = {Row("A", ckProgram, 0, "a.exe"), Row("B", ckProgram, 0, "b.exe"), Row("C", ckProgram, 0, "c.exe")};
    run.Commands[1].StartMs = 300;
    run.Commands[2].StartMs = 700;
    // An older record: the run's own time.
    TLogonSettled settled = LogonSettled(run);
    EXPECT_FALSE(settled.Measured);
    EXPECT_EQ(settled.Ms, 800u);

    run.Measuring = TMeasuring::Done;
    run.Commands[0].Cost = Measured(10);
    run.Commands[0].Cost.Ready = TReadiness::Ready;
    run.Commands[0].Cost.ReadyMs = 2500;
    run.Commands[1].Cost = Measured(10);
    run.Commands[1].Cost.Ready = TReadiness::Ready;
    run.Commands[1].Cost.ReadyMs = 1000;
    // Only the commands marked Ready count. The latest ReadyMs wins, 2500 over 1000, even though
    // that command started first. Command C has no measured cost yet, so it is left out.
    settled = LogonSettled(run);
    EXPECT_TRUE(settled.Measured);
    EXPECT_FALSE(settled.AtLeast);
    EXPECT_EQ(settled.Ms, 2500u);

    // Not ready within its minute: at least the minute after its start.
    run.Commands[2].Cost = Measured(10);
    // One NotReady command makes the result a lower bound: its StartMs plus kMeasureMs, 700 +
    // kMeasureMs.
    run.Commands[2].Cost.Ready = TReadiness::NotReady;
    settled = LogonSettled(run);
    EXPECT_TRUE(settled.AtLeast);
    EXPECT_EQ(settled.Ms, 700 + kMeasureMs);

    // Nothing ready before the run's end: the run's end.
    TLogonRun quick;
    quick.TotalMs = 5000;
    quick.Measuring = TMeasuring::Done;
    quick.Commands = {Row("A", ckProgram, 0, "a.exe")};
    quick.Commands[0].Cost = Measured(1);
    quick.Commands[0].Cost.Ready = TReadiness::Ready;
    quick.Commands[0].Cost.ReadyMs = 30;
    // A ReadyMs of 30 is earlier than the run's TotalMs of 5000, so the run's end is the answer.
    EXPECT_EQ(LogonSettled(quick).Ms, 5000u);
}

// A command finds its row by kind, origin, program file and list. The caption only decides between
// rows of the same program.
TEST(LogonImpact, EachCommandFindsTheRowItStarted) {
    TLogonRun run;
    run.Measuring = TMeasuring::Done;
    run.Commands = {
        Row("Mail", ckProgram, HKLM_ROOT, "C:\\mail.exe"),
        Row("Delay", ckInternal, 0, ""),
        Row("Tool (old name)", ckProgram, HKCU_ROOT, "C:\\tool.exe"),
        Row("Tool twice", ckProgram, HKCU_ROOT, "C:\\tool.exe"),
        Row("Tray", ckStartMenu, 1, "Tray.lnk"),
        Row("Mine", ckProgram, HKLM_ROOT, "C:\\mine.exe", kUserList),
    };
    const TCommand mail = Command("Mail", ckProgram, HKLM_ROOT, "C:\\mail.exe");
    const TCommand delay = Command("Delay", ckInternal, 0, "");
    const TCommand toolTwice = Command("Tool twice", ckProgram, HKCU_ROOT, "C:\\tool.exe");
    const TCommand toolRenamed = Command("Tool", ckProgram, HKCU_ROOT, "C:\\tool.exe");
    const TCommand trayOtherFolder = Command("Tray", ckStartMenu, 0, "Tray.lnk");
    const TCommand mine = Command("Mine", ckProgram, HKLM_ROOT, "C:\\mine.exe");
    const TCommand added = Command("New", ckProgram, HKLM_ROOT, "C:\\new.exe");
    // "Tool twice" is listed before the renamed "Tool". It still takes row 3 by its caption, and
    // the renamed command gets the row that is left over, row 2.
    const std::vector<const TCommand*> commands = {&mail, &delay, &toolTwice, &toolRenamed, &trayOtherFolder,
                                                   &mine, &added};
    const std::vector<const TTimelineEntry*> rows = RowsOfCommands(run, commands, kMachineList);
    ASSERT_EQ(rows.size(), commands.size());
    EXPECT_EQ(rows[0], &run.Commands[0]);
    EXPECT_EQ(rows[1], nullptr) << "a Delay starts no program";
    // Of two rows of the same program the caption decides, and the other goes to the other command.
    EXPECT_EQ(rows[2], &run.Commands[3]);
    EXPECT_EQ(rows[3], &run.Commands[2]);
    EXPECT_EQ(rows[4], nullptr) << "another Startup folder";
    EXPECT_EQ(rows[5], nullptr) << "the user's list";
    EXPECT_EQ(rows[6], nullptr) << "added since";
    // The same command does find its row when the user's list is asked for.
    EXPECT_EQ(RowsOfCommands(run, {&mine}, kUserList)[0], &run.Commands[5]);

    // A row of a record written before the lists were told apart is the machine list's.
    run.Commands[0].List.clear();
    // A row with an empty List is read as the machine list's, so it matches under kMachineList but
    // not under kUserList.
    EXPECT_EQ(RowsOfCommands(run, {&mail}, kMachineList)[0], &run.Commands[0]);
    EXPECT_EQ(RowsOfCommands(run, {&mail}, kUserList)[0], nullptr);
}

// The impact shows only when Measuring is Done or CutShort. A row that did not start shows "Not
// measured". An internal command, a missing row, or a Pending or None measuring shows an empty
// cell.
TEST(LogonImpact, ImpactCellOfTheMainWindow) {
    TLogonRun run;
    run.Commands = {Row("A", ckProgram, 0, "a.exe"), Row("B", ckProgram, 0, "b.exe"), Row("D", ckInternal, 0, "")};
    run.Commands[0].Cost = Measured(1500);
    run.Commands[0].Cost.Impact = TImpact::High;
    run.Commands[1].Outcome = TOutcome::NotFound;
    const TTimelineEntry* a = &run.Commands[0];
    const TTimelineEntry* b = &run.Commands[1];
    const TTimelineEntry* d = &run.Commands[2];
    const struct {
        TMeasuring Measuring;
        const TTimelineEntry* Row;
        const char* Text;
    } cases[] = {
        {TMeasuring::Done, a, "High"}, {TMeasuring::CutShort, a, "High"}, {TMeasuring::Done, b, "Not measured"},
        {TMeasuring::Done, d, ""},     {TMeasuring::Done, nullptr, ""},   {TMeasuring::Pending, a, ""},
        {TMeasuring::None, a, ""},
    };
    for (const auto& c : cases) {
        run.Measuring = c.Measuring;
        EXPECT_EQ(ImpactCellText(run, c.Row), c.Text) << static_cast<int>(c.Measuring);
    }
}
