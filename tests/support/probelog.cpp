/*
 * Reads the probe's log as tab-separated name=value records, one per CRLF-ended line. A ProbeLog
 * points this process's log variable at a fresh temporary file while it lives. Each query rereads
 * and reparses the whole file, so records written by other processes appear without any signal.
 */
#include "support/probelog.h"

#include <algorithm>
#include <cstdlib>

namespace wintest {

namespace {

constexpr const char* kLogVariable = "VELM_PROBE_LOG";

// A field matches only at the line's start or right after a tab, so "arg1" never matches inside a
// longer name. For "pid=12\tcmd=a b", pid is found at 0 and at moves to 4, so the field ends at
// the tab and gives "12". cmd is found at 6 and at moves to 11; with Last the field runs to the
// line's end and keeps any tabs.
std::string Field(const std::string& Line, const std::string& Name, bool Last = false) {
    std::string key = Name + "=";
    size_t at = Line.compare(0, key.size(), key) == 0 ? 0 : Line.find("\t" + key);
    if (at == std::string::npos)
        return std::string();
    at += at == 0 ? key.size() : key.size() + 1;
    size_t end = Last ? std::string::npos : Line.find('\t', at);
    return Line.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

ProbeRecord ParseRecord(const std::string& Line) {
    ProbeRecord r;
    // A missing field gives an empty string, which these conversions turn into 0.
    r.Pid = static_cast<DWORD>(std::strtoul(Field(Line, "pid").c_str(), nullptr, 10));
    r.Created = std::strtoull(Field(Line, "created").c_str(), nullptr, 10);
    r.Priority = static_cast<DWORD>(std::strtoul(Field(Line, "priority").c_str(), nullptr, 10));
    r.Show = std::atoi(Field(Line, "show").c_str());
    r.Argc = std::atoi(Field(Line, "argc").c_str());
    r.Arg1 = Field(Line, "arg1");
    r.Cwd = Field(Line, "cwd");
    r.Exe = Field(Line, "exe");
    r.ParentExe = Field(Line, "parent");
    r.CommandLine = Field(Line, "cmd", true);
    return r;
}

}  // namespace

std::string ProbeExe() {
    return ToolExe("probe");
}

std::string ProbeDir() {
    std::string exe = ProbeExe();
    // The trailing backslash is kept. With no backslash, npos + 1 wraps to 0 and the result is
    // empty.
    return exe.substr(0, exe.find_last_of('\\') + 1);
}

ProbeLog::ProbeLog() : dir_("probelog") {
    path_ = dir_ / "probe.log";
    char buf[MAX_PATH * 4];
    DWORD n = GetEnvironmentVariableA(kLogVariable, buf, sizeof buf);
    // When the value is too long for buf, n is the size it would need rather than its length, so
    // only a value that fits counts as present.
    hadValue_ = n > 0 && n < sizeof buf;
    if (hadValue_)
        oldValue_.assign(buf, n);
    SetEnvironmentVariableA(kLogVariable, path_.c_str());
}

ProbeLog::~ProbeLog() {
    SetEnvironmentVariableA(kLogVariable, hadValue_ ? oldValue_.c_str() : nullptr);
}

std::vector<ProbeRecord> ProbeLog::Records() const {
    return ProbeRecordsIn(path_);
}

std::vector<ProbeRecord> ProbeRecordsIn(const std::string& LogFile) {
    std::vector<ProbeRecord> records;
    std::string data;
    // A log file not yet written yields no records.
    if (!ReadFileBytes(LogFile, data))
        return records;
    size_t start = 0;
    for (;;) {
        size_t end = data.find("\r\n", start);
        if (end == std::string::npos)
            break;  // a line still being written
        records.push_back(ParseRecord(data.substr(start, end - start)));
        start = end + 2;
    }
    return records;
}

bool ProbeLog::WaitForRecords(size_t Count, DWORD Ms) const {
    return WaitUntil([&] { return Records().size() >= Count; }, Ms);
}

std::vector<ProbeRecord> ProbeLog::ByCreation() const {
    std::vector<ProbeRecord> records = Records();
    // stable_sort keeps log order among records with equal creation times.
    std::stable_sort(records.begin(), records.end(),
                     [](const ProbeRecord& a, const ProbeRecord& b) { return a.Created < b.Created; });
    return records;
}

bool ProbeLog::Find(const std::string& Arg1, ProbeRecord& Record) const {
    // When several records share Arg1, the first in log order wins.
    for (const ProbeRecord& r : Records())
        if (r.Arg1 == Arg1) {
            Record = r;
            return true;
        }
    return false;
}

}  // namespace wintest
