#include "win/runutils.h"

#include <shellapi.h>

#include <vector>

#include "core/fileio.h"
#include "core/filenames.h"
#include "win/executable.h"
#include "core/priority.h"
#include "core/stringutils.h"
#include "core/trustpaths.h"
#include "win/com.h"
#include "win/handles.h"
#include "win/launchmessages.h"

namespace {

// Run values and shortcut targets often read %ProgramFiles%\... or %windir%\...; Windows expands
// them before it starts the program, and so does Velmora.
std::string ExpandEnvironment(const std::string& Text) {
    if (Text.find('%') == std::string::npos)
        return Text;
    DWORD n = ExpandEnvironmentStringsA(Text.c_str(), nullptr, 0);
    if (n == 0)
        return Text;
    std::string out(n, '\0');
    n = ExpandEnvironmentStringsA(Text.c_str(), out.data(), n);
    if (n == 0 || n > out.size())
        return Text;
    out.resize(n - 1);
    return out;
}

std::string EnvironmentValue(const char* Name) {
    std::vector<char> value(MAX_PATH);
    for (;;) {
        DWORD n = GetEnvironmentVariableA(Name, value.data(), static_cast<DWORD>(value.size()));
        if (n < value.size())
            return std::string(value.data(), n);
        value.resize(n);
    }
}

std::string SystemFolderOf(UINT(WINAPI* Get)(LPSTR, UINT)) {
    char folder[MAX_PATH];
    UINT n = Get(folder, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::string(folder, n) : std::string();
}

// A bare name ("ctfmon.exe", "rundll32") is looked up as Windows looks up a Run value's program:
// in the system folder, the Windows folder and PATH, never in Velmora's own folder or the current
// folder, where a program of that name could have been put to be started in its place. The full
// path when it is found, empty otherwise.
std::string SearchBareName(const std::string& FileName, const std::string& OwnFolder) {
    std::string folders;
    for (const std::string& folder :
         ProgramSearchFolders(SystemFolderOf(GetSystemDirectoryA), SystemFolderOf(GetWindowsDirectoryA),
                              EnvironmentValue("PATH"), OwnFolder.empty() ? ExecutableFolder() : OwnFolder))
        folders += (folders.empty() ? "" : ";") + folder;
    std::vector<char> found(MAX_PATH);
    for (;;) {
        DWORD n = SearchPathA(folders.c_str(), FileName.c_str(), ".exe", static_cast<DWORD>(found.size()), found.data(),
                              nullptr);
        if (n == 0)
            return std::string();
        if (n < found.size())
            return std::string(found.data(), n);
        found.resize(n + 1);
    }
}

bool IsPriorityClass(DWORD Value) {
    for (const TPriorityClass& c : kPriorityClasses)
        if (static_cast<DWORD>(c.Value) == Value)
            return true;
    return false;
}

}  // namespace

bool HasExtension(const std::string& FileName, const char* Extension) {
    return SameTextAscii(ExtensionOf(FileName), Extension);
}

void ShellOpen(const std::string& Target) {
    // The shell may hand the start to an extension that lives in COM.
    UseCom();
    ShellExecuteA(nullptr, "open", Target.c_str(), "", nullptr, SW_SHOWNORMAL);
}

bool ShellRun(const std::string& FileName, const std::string& Params, const std::string& WorkDir, int ShowCmd) {
    std::string dir = WorkDir.empty() ? DirectoryOf(FileName) : WorkDir;
    UseCom();
    HINSTANCE r = ShellExecuteA(nullptr, "open", FileName.c_str(), Params.c_str(), dir.c_str(), ShowCmd);
    if (reinterpret_cast<INT_PTR>(r) == SE_ERR_FNF)
        ShowMsgFmt("File not found: \"%s\"", FileName.c_str());
    return reinterpret_cast<INT_PTR>(r) > 32;
}

namespace {

// CreateProcess's answer for a program whose manifest asks for administrator rights that the
// caller lacks (ERROR_ELEVATION_REQUIRED, which the MinGW headers do not name).
constexpr DWORD kElevationRequired = 740;

std::string NotFoundText(const std::string& FileName) {
    return "File not found: " + Quoted(FileName);
}

// A start that asks nothing: no "Open with", no error box, no message of Velmora's. What went
// wrong is told in the result.
TLaunch SilentShellLaunch(const std::string& FileName,
                          const std::string& Params,
                          const std::string& WorkDir,
                          int ShowCmd) {
    const std::string dir = WorkDir.empty() ? DirectoryOf(FileName) : WorkDir;
    UseCom();
    SHELLEXECUTEINFOA info = {};
    info.cbSize = sizeof info;
    // The run's thread ends soon after the last start: the shell finishes its start before it
    // returns.
    info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.lpVerb = "open";
    info.lpFile = FileName.c_str();
    info.lpParameters = Params.c_str();
    info.lpDirectory = dir.c_str();
    info.nShow = ShowCmd;
    TLaunch launch;
    if (ShellExecuteExA(&info)) {
        launch.Result = TLaunch::lrShell;
        return launch;
    }
    DWORD error = GetLastError();
    // The shell's own code says more than the last error, which may be left over from a step it
    // tried on its way (Wine leaves "bad EXE format" behind a file that nothing opens).
    switch (reinterpret_cast<INT_PTR>(info.hInstApp)) {
        case SE_ERR_FNF: error = ERROR_FILE_NOT_FOUND; break;
        case SE_ERR_PNF: error = ERROR_PATH_NOT_FOUND; break;
        case SE_ERR_ACCESSDENIED: error = ERROR_ACCESS_DENIED; break;
        case SE_ERR_NOASSOC:
        case SE_ERR_ASSOCINCOMPLETE: error = ERROR_NO_ASSOCIATION; break;
        default: break;
    }
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
        launch.Result = TLaunch::lrNotFound;
        launch.Problem = NotFoundText(FileName);
    } else {
        launch.Result = TLaunch::lrFailed;
        launch.Problem = "Windows cannot open " + Quoted(FileName) + ": " + SystemErrorText(error);
    }
    return launch;
}

TLaunch ShellLaunch(const std::string& FileName,
                    const std::string& Params,
                    const std::string& WorkDir,
                    int ShowCmd,
                    TLaunchUi Ui) {
    if (Ui == TLaunchUi::Silent)
        return SilentShellLaunch(FileName, Params, WorkDir, ShowCmd);
    TLaunch launch;
    launch.Result = ShellRun(FileName, Params, WorkDir, ShowCmd) ? TLaunch::lrShell : TLaunch::lrNotFound;
    return launch;
}

// A program that is not there: a box, or (Silent) only the result's text.
TLaunch NotFound(const std::string& FileName, TLaunchUi Ui) {
    TLaunch launch;
    launch.Problem = NotFoundText(FileName);
    if (Ui == TLaunchUi::Boxes)
        ShowMsg(launch.Problem);
    return launch;
}

}  // namespace

TLaunch LaunchAfterRefusal(DWORD Error,
                           const std::string& File,
                           const std::string& Params,
                           const std::string& WorkDir,
                           int ShowCmd,
                           TLaunchUi Ui) {
    // The shell would show the consent prompt: at logon nobody asked for it, and Windows itself
    // starts no Run value that needs one.
    if (Error == kElevationRequired && Ui == TLaunchUi::Silent) {
        TLaunch launch;
        launch.Result = TLaunch::lrNeedsElevation;
        launch.Problem = "Not started, it needs administrator rights: " + Quoted(File);
        return launch;
    }
    // Asked only now, when the start failed: a program that is there costs no extra look. The
    // shell has the last word all the same; silent, it alone says whether the file was found.
    if (Ui == TLaunchUi::Boxes && !FileExists(File))
        ShowMsg(NotFoundText(File));
    return ShellLaunch(File, Params, WorkDir, ShowCmd, Ui);
}

TLaunch RunWithPriority(const std::string& FileName,
                        const std::string& Params,
                        DWORD Priority,
                        const std::string& WorkDir,
                        int ShowCmd,
                        const std::string& OwnFolder,
                        TLaunchUi Ui,
                        TProcessStartHook* Hook) {
    std::string file = ExpandEnvironment(FileName);
    std::string dir = ExpandEnvironment(WorkDir);
    // A shortcut's "Start in" folder may have gone with an uninstall or a moved profile; the
    // program then runs in its own folder, never in whatever folder Velmora happens to be in.
    if (!dir.empty() && !DirectoryExists(dir))
        dir.clear();
    int shellShow = ShowCmd == kDefaultShow ? SW_SHOWNORMAL : ShowCmd;

    // A bare name goes to nobody else to look up: the shell and CreateProcess would both look in
    // Velmora's own folder first.
    if (!file.empty() && DirectoryOf(file).empty()) {
        std::string found = SearchBareName(file, OwnFolder);
        if (found.empty())
            return NotFound(file, Ui);
        file = found;
    }

    // Batch files always go through the shell.
    if (HasExtension(file, ".bat"))
        return ShellLaunch(file, Params, dir, shellShow, Ui);

    if (dir.empty())
        dir = DirectoryOf(file);

    STARTUPINFOA si = {};
    si.cb = sizeof si;
    if (ShowCmd != kDefaultShow) {
        si.dwFlags = STARTF_USESHOWWINDOW;
        si.wShowWindow = static_cast<WORD>(ShowCmd);
    }

    // The program's own path comes first, as a C program takes its first word for its name.
    std::string cmd = "\"" + file + "\"";
    if (!Params.empty())
        cmd += " " + Params;
    std::vector<char> cmdBuf(cmd.begin(), cmd.end());
    cmdBuf.push_back('\0');

    // Only a priority class may go into the creation flags: a damaged command file must not be
    // able to start a program suspended or under a debugger. Anything else starts as Normal.
    const DWORD priority = IsPriorityClass(Priority) ? Priority : NORMAL_PRIORITY_CLASS;
    // Started suspended, so that the class is in place before the program runs its first
    // instruction: some systems (Wine) ignore the class in the creation flags, and a class set
    // after the start would come too late for what the program does first. Normal is what every
    // system gives anyway: those programs start at once, without the extra round trips, unless a
    // hook wants the process before it runs.
    const bool fixUp = priority != NORMAL_PRIORITY_CLASS || Hook;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(file.c_str(), cmdBuf.data(), nullptr, nullptr, TRUE, priority | (fixUp ? CREATE_SUSPENDED : 0),
                        nullptr, dir.empty() ? nullptr : dir.c_str(), &si, &pi))
        return LaunchAfterRefusal(GetLastError(), file, Params, dir, shellShow, Ui);
    UniqueKernelHandle process(pi.hProcess), thread(pi.hThread);
    if (fixUp) {
        // A class that cannot be set is no reason to keep the program from starting.
        if (priority != NORMAL_PRIORITY_CLASS && GetPriorityClass(process.Get()) != priority)
            SetPriorityClass(process.Get(), priority);
        if (Hook)
            Hook->Suspended(process.Get(), pi.dwProcessId);
        // Never left suspended: a process that cannot be resumed is ended and started by the shell.
        if (ResumeThread(thread.Get()) == static_cast<DWORD>(-1)) {
            TerminateProcess(process.Get(), 1);
            return ShellLaunch(file, Params, dir, shellShow, Ui);
        }
    }
    TLaunch launch;
    launch.Result = TLaunch::lrProcess;
    launch.ProcessId = pi.dwProcessId;
    launch.Process = std::move(process);
    return launch;
}
