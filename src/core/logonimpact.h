// What the measured figures of a logon mean: the impact of each program by the thresholds
// Windows' Task Manager uses, the time until the last program of a run was ready (the chart of
// the last logons), and which row of a run each managed command started (the main window's
// "Impact" column).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/commands.h"
#include "core/timeline.h"

// A program is measured from its start until it and every process it started have ended, for
// at most this long: Task Manager rates a program by its first minute too.
constexpr uint32_t kMeasureMs = 60000;

// High: more than 1 s of processor time or more than 3 MB of disk; Medium: from 300 ms or 300 KB.
constexpr uint32_t kHighCpuMs = 1000;
constexpr uint64_t kHighDiskBytes = 3 * 1024 * 1024;
constexpr uint32_t kMediumCpuMs = 300;
constexpr uint64_t kMediumDiskBytes = 300 * 1024;

// The impact of a measured program: by its processor time, and by its disk bytes (read and
// written) where they are known. NotMeasured for a cost that was not measured.
TImpact ImpactOf(const TProgramCost& Cost);

// How long a logon took until its last program was ready, from the run's beginning: the latest
// readiness of its measured programs, and never less than the run itself took. A program that was
// not ready within its minute counts with its whole minute (AtLeast then); an older record, which
// has no figures, gives the run's own time (Measured false).
struct TLogonSettled {
    uint32_t Ms = 0;
    bool AtLeast = false;
    bool Measured = false;
};
TLogonSettled LogonSettled(const TLogonRun& Run);

// For each of Commands (a list whose rows were written with the list name List), the row of Run
// that it started: the same kind, origin, program and list; where several rows would do, the one
// with the command's caption, else the first not taken. Null where Run has none (a command
// added since, a record of an older Velmora) and for commands that start no program.
std::vector<const TTimelineEntry*> RowsOfCommands(const TLogonRun& Run,
                                                  const std::vector<const TCommand*>& Commands,
                                                  std::string_view List);

// The main window's "Impact" cell for a command whose row of the last logon Run is Row: the row's
// rating, "Not measured" for a program the run did not start or could not measure; empty for no
// row, while the run is still measuring, and for a record without figures.
std::string ImpactCellText(const TLogonRun& Run, const TTimelineEntry* Row);
