/*
 * Turns the measured figures of a logon run into ratings and times. ImpactOf rates one program's
 * cost against the High and Medium thresholds. LogonSettled walks a run's timeline for the latest
 * moment a measured program became ready. RowsOfCommands pairs each managed command with the
 * timeline row it started, and ImpactCellText turns such a row into the cell text.
 */
#include "core/logonimpact.h"

#include <algorithm>

TImpact ImpactOf(const TProgramCost& Cost) {
    if (!Cost.Measured)
        return TImpact::NotMeasured;
    // Unknown disk bytes count as zero, so such a program is rated by processor time alone.
    const uint64_t disk = Cost.DiskKnown ? Cost.ReadBytes + Cost.WriteBytes : 0;
    // High lies strictly above a limit, while Medium starts at the limit itself: CpuMs 1000 with
    // no disk bytes is Medium, and 1001 is High. Either figure alone is enough to reach a level.
    if (Cost.CpuMs > kHighCpuMs || disk > kHighDiskBytes)
        return TImpact::High;
    if (Cost.CpuMs >= kMediumCpuMs || disk >= kMediumDiskBytes)
        return TImpact::Medium;
    return TImpact::Low;
}

TLogonSettled LogonSettled(const TLogonRun& Run) {
    TLogonSettled settled;
    settled.Ms = Run.TotalMs;
    // Any measuring state except None counts as measured, Pending included. With None the run's
    // own TotalMs is returned unchanged.
    settled.Measured = Run.Measuring != TMeasuring::None;
    if (!settled.Measured)
        return settled;
    for (const TTimelineEntry& c : Run.Commands) {
        if (!c.Cost.Measured)
            continue;
        // A Ready program counts at its start plus ReadyMs. A NotReady one counts with its whole
        // measuring minute and sets AtLeast, so StartMs 2000 gives 62000. Any other readiness
        // counts at the start itself.
        uint64_t at = c.StartMs;
        if (c.Cost.Ready == TReadiness::Ready) {
            at += c.Cost.ReadyMs;
        } else if (c.Cost.Ready == TReadiness::NotReady) {
            at += kMeasureMs;
            settled.AtLeast = true;
        }
        // The result only ever grows from TotalMs, and it is clamped to the uint32 range so that a
        // huge sum cannot wrap.
        settled.Ms = static_cast<uint32_t>(std::min<uint64_t>(std::max<uint64_t>(settled.Ms, at), UINT32_MAX));
    }
    return settled;
}

std::vector<const TTimelineEntry*> RowsOfCommands(const TLogonRun& Run,
                                                  const std::vector<const TCommand*>& Commands,
                                                  std::string_view List) {
    // Rows stay null for commands of other kinds and for unmatched commands. The taken flags keep
    // one run row from going to two commands, and commands claim rows in list order.
    std::vector<const TTimelineEntry*> rows(Commands.size(), nullptr);
    std::vector<bool> taken(Run.Commands.size(), false);
    // A row of a record written before the lists were told apart came from the machine's list.
    auto sameList = [&](const TTimelineEntry& Row) {
        return Row.List == List || (Row.List.empty() && List == kMachineList);
    };
    for (size_t i = 0; i < Commands.size(); ++i) {
        const TCommand& command = *Commands[i];
        if (command.Kind != ckStartMenu && command.Kind != ckProgram)
            continue;
        // The first free matching row becomes the fallback. A later row whose caption also matches
        // replaces it and ends the search.
        size_t chosen = Run.Commands.size();
        for (size_t r = 0; r < Run.Commands.size(); ++r) {
            const TTimelineEntry& row = Run.Commands[r];
            if (taken[r] || row.Kind != command.Kind || row.Origin != command.Origin ||
                row.Program != command.FileName || row.Program.empty() || !sameList(row))
                continue;
            if (chosen == Run.Commands.size())
                chosen = r;
            if (row.Caption == command.Caption) {
                chosen = r;
                break;
            }
        }
        if (chosen < Run.Commands.size()) {
            taken[chosen] = true;
            rows[i] = &Run.Commands[chosen];
        }
    }
    return rows;
}

std::string ImpactCellText(const TLogonRun& Run, const TTimelineEntry* Row) {
    // The cell stays empty for a null row, for a run still Pending, and for a row that
    // HasCostColumns rejects.
    if (!Row || Run.Measuring == TMeasuring::Pending || !HasCostColumns(Run, *Row))
        return std::string();
    return ImpactText(Row->Cost.Impact);
}
