// A program for the launcher tests to start: it appends one line about how it was started to the
// file named by VELM_PROBE_LOG (else probe.log beside itself) and ends at once. Parameters do not
// matter to it, so it can be started with any command line. The line holds tab-separated
// name=value fields; the command line comes last, as it may hold anything but a line break.
#include <windows.h>

#include <tlhelp32.h>

#include <cstdio>
#include <string>

namespace {

std::string OwnPath() {
    char path[MAX_PATH * 4] = {};
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path - 1);
    return std::string(path, n);
}

std::string LogPath() {
    char buf[MAX_PATH * 4] = {};
    DWORD n = GetEnvironmentVariableA("VELM_PROBE_LOG", buf, sizeof buf);
    if (n > 0 && n < sizeof buf)
        return buf;
    std::string own = OwnPath();
    return own.substr(0, own.find_last_of('\\') + 1) + "probe.log";
}

std::string Number(unsigned long long Value) {
    return std::to_string(Value);
}

// The file name of the program that started this one ("explorer.exe"), empty when it has gone.
std::string ParentName() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return std::string();
    DWORD parent = 0;
    std::string name;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
        if (entry.th32ProcessID == GetCurrentProcessId())
            parent = entry.th32ParentProcessID;
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more && parent; more = Process32Next(snapshot, &entry))
        if (entry.th32ProcessID == parent)
            name = entry.szExeFile;
    CloseHandle(snapshot);
    return name;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // Read first: the launcher has had the least time to correct a class it could not set at once.
    DWORD priority = GetPriorityClass(GetCurrentProcess());

    STARTUPINFOA si = {};
    si.cb = sizeof si;
    GetStartupInfoA(&si);
    int show = (si.dwFlags & STARTF_USESHOWWINDOW) ? si.wShowWindow : -1;

    FILETIME created, exited, kernel, user;
    unsigned long long createdAt = 0;
    if (GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        createdAt = (static_cast<unsigned long long>(created.dwHighDateTime) << 32) | created.dwLowDateTime;

    char cwd[MAX_PATH * 4] = {};
    GetCurrentDirectoryA(sizeof cwd, cwd);

    std::string line = "pid=" + Number(GetCurrentProcessId()) + "\tcreated=" + Number(createdAt) +
                       "\tpriority=" + Number(priority) + "\tshow=" + std::to_string(show) +
                       "\targc=" + std::to_string(__argc) + "\targ1=" + (__argc > 1 ? __argv[1] : "") + "\tcwd=" + cwd +
                       "\texe=" + OwnPath() + "\tparent=" + ParentName() + "\tcmd=" + GetCommandLineA() + "\r\n";

    // Several probes may write at the same moment: each line goes out in one appending write.
    HANDLE log = CreateFileA(LogPath().c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log == INVALID_HANDLE_VALUE)
        return 1;
    DWORD written = 0;
    WriteFile(log, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(log);
    return 0;
}
