/*
 * Reports what the running process may do: its token's elevation type and state, whether a
 * folder's access list lets its token add entries, whether the machine Run key opens for setting
 * values, and a program start through the runas verb. The two elevation queries and RunElevated
 * read the test hook from the environment on every call. When the hook is set, they report a
 * limited administrator, and RunElevated hands the request to RunForTest, which records it in a
 * file and answers it from the hook's list without any prompt. CanWriteFolder and
 * CanWriteMachineRunKey ignore the hook.
 */
#include "win/processrights.h"

#include <aclapi.h>
#include <shellapi.h>

#include <cstdio>
#include <vector>

#include "core/windowsplaces.h"
#include "win/handles.h"

namespace {

// The hook's parsed value: Answers is the text before the first colon, Record the file name after
// it.
struct TTestHook {
    bool Active = false;
    std::string Answers;  // comma-separated
    std::string Record;
};

TTestHook ReadTestHook() {
    TTestHook hook;
    char value[MAX_PATH * 2];
    // GetEnvironmentVariableA returns 0 when the variable is missing, and the needed size (at
    // least sizeof value) when it does not fit; in both cases the hook stays inactive.
    DWORD n = GetEnvironmentVariableA(kElevationTestHook, value, sizeof value);
    if (n == 0 || n >= sizeof value)
        return hook;
    const std::string text(value, n);
    const size_t colon = text.find(':');
    hook.Active = true;
    // Without a colon the whole value is the answers and Record stays empty, so LinesIn counts 0
    // and AppendRecord opens no file.
    hook.Answers = text.substr(0, colon);
    if (colon != std::string::npos)
        hook.Record = text.substr(colon + 1);
    return hook;
}

// The answer to the request after the Asked ones before it.
bool Accepts(const std::string& Answers, size_t Asked) {
    // Skips Asked commas to reach the wanted answer; when the commas run out the loop stops at the
    // last answer, which is then taken again. Example: "accept,decline" with Asked 3 stops at
    // offset 7 and compares "decline", so the request is declined.
    size_t at = 0;
    for (size_t i = 0; i < Asked; ++i) {
        const size_t comma = Answers.find(',', at);
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    // With no further comma, find gives npos and the length runs past the end, which compare
    // clamps to the rest of the text; only an exact "accept" counts.
    return Answers.compare(at, Answers.find(',', at) - at, "accept") == 0;
}

// Counts the requests already recorded: each AppendRecord line ends in a newline, so the count of
// '\n' is the index of the next answer. A missing file gives 0.
size_t LinesIn(const std::string& File) {
    UniqueFileHandle f(CreateFileA(File.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    size_t lines = 0;
    char buffer[4096];
    DWORD got = 0;
    while (f && ReadFile(f.Get(), buffer, sizeof buffer, &got, nullptr) && got > 0)
        for (DWORD i = 0; i < got; ++i)
            lines += buffer[i] == '\n';
    return lines;
}

void AppendRecord(const std::string& File, const std::string& Line) {
    // OPEN_ALWAYS creates the record on the first request; FILE_APPEND_DATA makes every write land
    // at the end.
    UniqueFileHandle f(CreateFileA(File.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!f)
        return;
    const std::string data = Line + "\r\n";
    DWORD written = 0;
    WriteFile(f.Get(), data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
}

// What the test hook does in place of the consent prompt.
TElevatedLaunch RunForTest(const TTestHook& Hook,
                           const char* Verb,
                           const std::string& Program,
                           const std::string& Parameters) {
    // The answer is chosen before this request is appended, so the first call reads answer 0.
    const bool accept = Accepts(Hook.Answers, LinesIn(Hook.Record));
    AppendRecord(Hook.Record, std::string(Verb) + "|" + Program + "|" + Parameters);
    TElevatedLaunch launch;
    if (!accept) {
        launch.Result = TElevatedLaunch::Declined;
        launch.Error = ERROR_CANCELLED;
        return launch;
    }
    // Program is quoted as the command line's first token so that a path with spaces stays one
    // argument.
    std::string commandLine = "\"" + Program + "\"" + (Parameters.empty() ? "" : " " + Parameters);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    // Removed from this process's environment, which the child inherits because no environment
    // block is passed, so the started copy runs as an ordinary one; later reads of the hook in
    // this process find it inactive too.
    SetEnvironmentVariableA(kElevationTestHook, nullptr);
    const BOOL started =
        CreateProcessA(Program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
    // A failed CreateProcessA leaves Result at its default Failed, with the system's error code.
    launch.Error = started ? 0 : GetLastError();
    if (!started)
        return launch;
    // Nothing waits for the new copy: its handles go at once.
    UniqueKernelHandle thread(pi.hThread), process(pi.hProcess);
    launch.Result = TElevatedLaunch::Started;
    return launch;
}

}  // namespace

// Any failure to open or query the token gives Default, as does a type other than Full or Limited.
TElevationType ProcessElevationType() {
    if (ReadTestHook().Active)
        return TElevationType::Limited;
    UniqueKernelHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Put()))
        return TElevationType::Default;
    TOKEN_ELEVATION_TYPE type = TokenElevationTypeDefault;
    DWORD size = 0;
    if (!GetTokenInformation(token.Get(), TokenElevationType, &type, sizeof type, &size))
        return TElevationType::Default;
    switch (type) {
        case TokenElevationTypeFull: return TElevationType::Full;
        case TokenElevationTypeLimited: return TElevationType::Limited;
        default: return TElevationType::Default;
    }
}

bool ProcessIsElevated() {
    if (ReadTestHook().Active)
        return false;
    UniqueKernelHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Put()))
        return false;
    TOKEN_ELEVATION elevation = {};
    DWORD size = 0;
    if (!GetTokenInformation(token.Get(), TokenElevation, &elevation, sizeof elevation, &size))
        return false;
    return elevation.TokenIsElevated != 0;
}

bool CanWriteFolder(const std::string& Folder) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // AccessCheck needs the owner and group in the descriptor as well as the access list, so all
    // three are asked for; owned frees the descriptor when this returns.
    if (GetNamedSecurityInfoA(Folder.c_str(), SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    const UniqueLocal<PSECURITY_DESCRIPTOR> owned(descriptor);

    // AccessCheck asks for an impersonation token: the process's own, duplicated.
    UniqueKernelHandle process, token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, process.Put()) ||
        !DuplicateToken(process.Get(), SecurityImpersonation, token.Put()))
        return false;
    // Maps any generic rights named in the access list to the file-specific ones before they are
    // compared with wanted.
    GENERIC_MAPPING mapping = {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
    DWORD wanted = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY;
    PRIVILEGE_SET privileges = {};
    DWORD privilegesSize = sizeof privileges;
    DWORD granted = 0;
    BOOL allowed = FALSE;
    if (!AccessCheck(descriptor, token.Get(), wanted, &mapping, &privileges, &privilegesSize, &granted, &allowed))
        return false;
    // Both rights must be among those granted.
    return allowed && (granted & wanted) == wanted;
}

bool CanWriteMachineRunKey() {
    UniqueKey key;
    // Only opening with KEY_SET_VALUE is tried; nothing is written, and the key is closed when key
    // goes. kRunKeyPath is passed from its second character on.
    return RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRunKeyPath + 1, 0, KEY_SET_VALUE, key.Put()) == ERROR_SUCCESS;
}

TElevatedLaunch RunElevated(const std::string& Program, const std::string& Parameters, HWND Owner) {
    const TTestHook hook = ReadTestHook();
    if (hook.Active)
        return RunForTest(hook, "runas", Program, Parameters);

    SHELLEXECUTEINFOA info = {};
    info.cbSize = sizeof info;
    // SEE_MASK_NOASYNC makes ShellExecuteExA return only once the start is done;
    // SEE_MASK_FLAG_NO_UI keeps error dialogs away, so failures come back only as the last error.
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.hwnd = Owner;
    info.lpVerb = "runas";
    info.lpFile = Program.c_str();
    info.lpParameters = Parameters.empty() ? nullptr : Parameters.c_str();
    info.nShow = SW_SHOWNORMAL;
    TElevatedLaunch launch;
    if (ShellExecuteExA(&info)) {
        launch.Result = TElevatedLaunch::Started;
        return launch;
    }
    launch.Error = GetLastError();
    // A No at the consent prompt shows as ERROR_CANCELLED; every other error is Failed, with its
    // code.
    launch.Result = launch.Error == ERROR_CANCELLED ? TElevatedLaunch::Declined : TElevatedLaunch::Failed;
    return launch;
}
