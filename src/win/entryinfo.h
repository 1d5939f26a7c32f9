// What Velmora finds out about a startup entry's program off the window's thread: a shortcut's
// target and arguments (through the shell, on a single-threaded COM apartment), whether the
// program is there (found as the logon would find it), and its publisher and signature. Each
// program is looked at once and kept; the window is told as results come in.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/entrycolumns.h"

// One look: the entry's Run data, or the full path of its file (a shortcut or the program
// itself). Key names the entry's program for the window's cache.
struct TEntryInfoJob {
    std::wstring Key;
    bool File = false;
    std::wstring Text;
};

struct TEntryInfo {
    std::wstring Command;  // a shortcut's target and arguments; empty for everything else
    TProgramState Program = TProgramState::Unknown;
    std::wstring Publisher;
};
using TEntryInfos = std::unordered_map<std::wstring, TEntryInfo>;

// The program Run data starts, as the logon would find it: a quoted path or the longest
// unquoted prefix that names a file, environment references expanded, a bare name searched in
// the system folder, the Windows folder and PATH, and for rundll32 the DLL it loads. Empty for
// data that names none.
std::wstring ProgramOfRunData(const std::wstring& Data);
// Whether a program is there: Found, NotFound, or DriveNotAvailable when its drive (a removable
// or network drive, a share) is not there now. A 32-bit Velmora looks into the 64-bit system
// folder where a 64-bit Windows would start the program from.
TProgramState ProgramStateOf(const std::wstring& Path);

// One look, on the calling thread (COM initialised for a shortcut). Publishers caches the
// publisher per program path.
TEntryInfo LookAt(const TEntryInfoJob& Job, std::unordered_map<std::wstring, std::wstring>& Publishers);

class TEntryInfoReader {
public:
    // Message is posted to Window (wParam and lParam 0) whenever results are ready to Take.
    TEntryInfoReader(HWND Window, UINT Message);
    ~TEntryInfoReader();
    TEntryInfoReader(const TEntryInfoReader&) = delete;
    TEntryInfoReader& operator=(const TEntryInfoReader&) = delete;

    // Queues looks; the thread starts at the first.
    void Add(std::vector<TEntryInfoJob> Jobs);
    std::vector<std::pair<std::wstring, TEntryInfo>> Take();

private:
    void Run();

    HWND window_;
    UINT message_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<TEntryInfoJob> jobs_;
    std::vector<std::pair<std::wstring, TEntryInfo>> results_;
    bool posted_ = false;
    bool stop_ = false;
    std::thread thread_;
};
