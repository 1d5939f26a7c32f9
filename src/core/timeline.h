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

struct TTimelineEntry {
    std::string Caption;
    uint8_t Kind = 0;      // the command's Kind
    uint32_t StartMs = 0;  // from the run's beginning
    uint32_t EndMs = 0;
    TOutcome Outcome = TOutcome::NoAction;
    uint32_t ProcessId = 0;
    std::string Detail;    // why a command was skipped; empty otherwise
    bool OwnList = false;  // from the user's own list; otherwise from the list for everyone

    bool operator==(const TTimelineEntry&) const = default;
};

struct TLogonRun {
    uint64_t Began = 0;    // UTC, in 100 ns steps since 1601 (a Windows FILETIME)
    uint32_t TotalMs = 0;  // from the beginning to the end of the run
    std::string Note;      // why the run started nothing at all; empty otherwise
    std::vector<TTimelineEntry> Commands;

    bool operator==(const TLogonRun&) const = default;
};

// How many runs the record keeps: the newest last.
constexpr size_t kKeptLogonRuns = 20;
// The record's folder below %LOCALAPPDATA% and its file name.
constexpr const char* kTimelineFolder = "Velmora";
constexpr const char* kTimelineFileName = "logons.txt";

// The record's text: a header line, then per run one "run" line followed by one "cmd" line per
// command. Fields are tab-separated; tabs, line breaks and backslashes in texts are escaped. A
// command of the user's own list has a ninth field "own"; readers that know eight pass over it.
std::string FormatLogonRecord(const std::vector<TLogonRun>& Runs);

// Reads what FormatLogonRecord wrote. Lines that cannot be read are passed over, and anything
// that is not such a record gives no runs: a damaged record costs the runs it damaged, never the
// logon run that appends to it.
std::vector<TLogonRun> ParseLogonRecord(std::string_view Text);

// Appends Run and drops the oldest runs beyond Keep.
void AddLogonRun(std::vector<TLogonRun>& Runs, TLogonRun Run, size_t Keep = kKeptLogonRuns);

// The outcome in words, as the "Last logon" view and its text copy show it ("started (process
// 1234)", "ready after 1500 ms", "skipped: ...").
std::string OutcomeText(const TTimelineEntry& Entry);

// The command's caption with the list it came from, as the "Last logon" view and the text copy
// show it: "Mail (your own)" for one of the user's own list, the caption alone otherwise.
std::string CaptionWithList(const TTimelineEntry& Entry);

// A run as plain text for a bug report; BeganText is the run's beginning as the reader's clock
// shows it.
std::string LogonRunText(const TLogonRun& Run, const std::string& BeganText);
