// The record of the logon runs: what each run of "Velm.exe /S" did, command by command, kept for
// the user in a small text file so that the main window can show the last logons.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What carrying out one command came to.
enum class TOutcome : uint8_t {
    Started,        // started as a process (ProcessId)
    ShellStarted,   // handed to the shell, which tells no process
    NotFound,       // the program or the stored file was not there
    Disabled,       // not enabled: nothing done
    Delayed,        // a Delay waited its time
    Ready,          // "Wait until ready": the previous program became ready
    GaveUp,         // "Wait until ready": the longest wait passed first
    NothingToWait,  // "Wait until ready" with no program started just before it
    Skipped,        // not run, for the reason in Detail
    NoAction,       // an internal command or kind this Velmora does not know
};

// How much a program weighs on the logon, by the thresholds Windows' Task Manager uses.
enum class TImpact : uint8_t { NotMeasured, Low, Medium, High };

// Whether a measured program became ready: for input (a program with windows), or quiet (one
// without); NotReady when it did not within the time it was measured.
enum class TReadiness : uint8_t { Unknown, Ready, NotReady };

// What Velmora measured of a program it started, from its start until it and every process it
// started had ended, or for its first minute.
struct TProgramCost {
    bool Measured = false;   // false: no figures at all ("Not measured")
    uint32_t CpuMs = 0;      // processor time, user and kernel, of the program and its processes
    bool DiskKnown = false;  // false where the system gives no I/O counters
    uint64_t ReadBytes = 0;
    uint64_t WriteBytes = 0;
    TReadiness Ready = TReadiness::Unknown;
    uint32_t ReadyMs = 0;  // from the program's start, when Ready
    TImpact Impact = TImpact::NotMeasured;

    bool operator==(const TProgramCost&) const = default;
};

// The list a command came from: the machine's (Velmora's folder) or the user's own.
constexpr const char* kMachineList = "machine";
constexpr const char* kUserList = "user";

struct TTimelineEntry {
    std::string Caption;
    uint8_t Kind = 0;      // the command's Kind
    uint32_t StartMs = 0;  // from the run's beginning
    uint32_t EndMs = 0;
    TOutcome Outcome = TOutcome::NoAction;
    uint32_t ProcessId = 0;
    std::string Detail;  // why a command was skipped; empty otherwise
    // What ties the row to its command: its list (empty in a record of an older Velmora), its
    // Origin and its FileName.
    std::string List;  // kMachineList or kUserList
    uint32_t Origin = 0;
    std::string Program;
    TProgramCost Cost;

    bool operator==(const TTimelineEntry&) const = default;
};

// How far the measuring of a run's programs got.
enum class TMeasuring : uint8_t {
    None,      // a record of a Velmora that measured nothing
    Pending,   // the window has closed, the programs are still being measured
    Done,      // every program measured to its end or for its first minute
    CutShort,  // the session ended first: the figures are what there was by then
};

struct TLogonRun {
    uint64_t Began = 0;    // UTC, in 100 ns steps since 1601 (a Windows FILETIME)
    uint32_t TotalMs = 0;  // from the beginning to the end of the run
    std::string Note;      // why the run started nothing at all; empty otherwise
    std::vector<TTimelineEntry> Commands;
    TMeasuring Measuring = TMeasuring::None;
    uint32_t MeasuredMs = 0;  // from the beginning until the last measurement ended

    bool operator==(const TLogonRun&) const = default;
};

// How many runs the record keeps: the newest last.
constexpr size_t kKeptLogonRuns = 20;
// The record's folder below %LOCALAPPDATA% and its file name.
constexpr const char* kTimelineFolder = "Velmora";
constexpr const char* kTimelineFileName = "logons.txt";

// The record's text (version 2, the README describes it): a header line, then per run one "run"
// line followed by one "cmd" line per command. Fields are tab-separated; tabs, line breaks and
// backslashes in texts are escaped.
std::string FormatLogonRecord(const std::vector<TLogonRun>& Runs);

// Reads what FormatLogonRecord wrote, and the record of version 1 (its rows without list,
// origin, program and figures). Lines that cannot be read are passed over, and anything that is
// not such a record gives no runs: a damaged record costs the runs it damaged, never the logon
// run that appends to it.
std::vector<TLogonRun> ParseLogonRecord(std::string_view Text);

// Appends Run and drops the oldest runs beyond Keep.
void AddLogonRun(std::vector<TLogonRun>& Runs, TLogonRun Run, size_t Keep = kKeptLogonRuns);
// Puts Run in the place of the run that began at the same time (the same run written before
// its programs were measured); appends it as AddLogonRun does when there is none.
void ReplaceLogonRun(std::vector<TLogonRun>& Runs, TLogonRun Run, size_t Keep = kKeptLogonRuns);

// Whether a row has figures to show: a program's row in a run whose programs were measured
// (rows of older records, and Delays, have none).
bool HasCostColumns(const TLogonRun& Run, const TTimelineEntry& Entry);
// The figures in words, as the "Last logon" view and its text copy show them: "1520 ms";
// "4.8 MB" or "unknown" (no I/O counters); "1600 ms", "not within 60 s" or "unknown"; "High",
// "Medium", "Low" or "Not measured". Empty for a row that was not measured.
std::string CpuText(const TProgramCost& Cost);
std::string DiskText(const TProgramCost& Cost);
std::string ReadyText(const TProgramCost& Cost);
std::string ImpactText(TImpact Impact);

// The outcome in words, as the "Last logon" view and its text copy show it ("started (process
// 1234)", "ready after 1500 ms", "skipped: ...").
std::string OutcomeText(const TTimelineEntry& Entry);

// The command's caption with the list it came from, as the "Last logon" view and the text copy
// show it: "Mail (your own)" for one of the user's own list, the caption alone otherwise.
std::string CaptionWithList(const TTimelineEntry& Entry);

// A run as plain text for a bug report; BeganText is the run's beginning as the reader's clock
// shows it.
std::string LogonRunText(const TLogonRun& Run, const std::string& BeganText);
