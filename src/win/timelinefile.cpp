#include "win/timelinefile.h"

#include <windows.h>
#include <shlobj.h>

#include "core/fileio.h"
#include "core/filenames.h"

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

// Reads the record, lets Change change its runs and writes it back whole.
template <class F>
bool RewriteRecord(const std::string& Path, F&& Change) {
    if (Path.empty())
        return false;
    CreateDirectoryA(DirectoryOf(Path).c_str(), nullptr);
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
