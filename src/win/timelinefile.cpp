#include "win/timelinefile.h"

#include <windows.h>
#include <shlobj.h>

#include "core/fileio.h"
#include "core/filenames.h"
#include "win/handles.h"

namespace {

// A record is a few kilobytes; anything far bigger is not one Velmora wrote, and is not read.
constexpr uint64_t kLargestRecord = 4u << 20;

std::string LocalAppData() {
    char buf[MAX_PATH * 2];
    DWORD n = GetEnvironmentVariableA("LOCALAPPDATA", buf, sizeof buf);
    if (n > 0 && n < sizeof buf)
        return std::string(buf, n);
    char folder[MAX_PATH] = {};
    if (SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder)))
        return folder;
    return std::string();
}

}  // namespace

std::string LogonRecordPath() {
    std::string base = LocalAppData();
    if (base.empty())
        return base;
    if (base.back() != '\\')
        base += '\\';
    return base + kTimelineFolder + "\\" + kTimelineFileName;
}

std::vector<TLogonRun> LoadLogonRuns(const std::string& Path) {
    WIN32_FILE_ATTRIBUTE_DATA info;
    if (Path.empty() || !GetFileAttributesExA(Path.c_str(), GetFileExInfoStandard, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        ((static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow) > kLargestRecord)
        return {};
    try {
        std::string text;
        if (ReadWholeFile(Path, text))
            return ParseLogonRecord(text);
    } catch (const EFileError&) {
        // A record that cannot be read shows as no record: the view says so.
    }
    return {};
}

namespace {

// Two runs of one user can write the record at the same time: a logon run that still measures
// writes its figures in while the run of the next logon adds its own. Each reading, change and
// writing is one whole under a mutex named by the record's path, or one would write back a record
// without the other's run. A record that stays locked (a hung run) is written without the lock
// rather than hold up a logon.
class TRecordLock {
public:
    explicit TRecordLock(const std::string& Path) {
        std::string name = "Local\\Velmora logon record " + Path;
        for (size_t i = sizeof "Local\\" - 1; i < name.size(); ++i)
            if (name[i] == '\\')
                name[i] = '/';
        mutex_.Attach(CreateMutexA(nullptr, FALSE, name.c_str()));
        if (mutex_) {
            const DWORD r = WaitForSingleObject(mutex_.Get(), 5000);
            held_ = r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
        }
    }
    ~TRecordLock() {
        if (held_)
            ReleaseMutex(mutex_.Get());
    }
    TRecordLock(const TRecordLock&) = delete;
    TRecordLock& operator=(const TRecordLock&) = delete;

private:
    UniqueKernelHandle mutex_;
    bool held_ = false;
};

// Reads the record, lets Change change its runs and writes it back whole.
template <class F>
bool RewriteRecord(const std::string& Path, F&& Change) {
    if (Path.empty())
        return false;
    CreateDirectoryA(DirectoryOf(Path).c_str(), nullptr);
    const TRecordLock lock(Path);
    std::vector<TLogonRun> runs = LoadLogonRuns(Path);
    Change(runs);
    try {
        WriteFileAtomic(Path, FormatLogonRecord(runs));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

bool AppendLogonRun(const std::string& Path, const TLogonRun& Run) {
    return RewriteRecord(Path, [&](std::vector<TLogonRun>& Runs) { AddLogonRun(Runs, Run); });
}

bool ReplaceLogonRunIn(const std::string& Path, const TLogonRun& Run) {
    return RewriteRecord(Path, [&](std::vector<TLogonRun>& Runs) { ReplaceLogonRun(Runs, Run); });
}

uint64_t FileTimeNow() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}
