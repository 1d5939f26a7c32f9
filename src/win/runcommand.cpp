#include "win/runcommand.h"

#include <objbase.h>
#include <winternl.h>
#include <shlobj.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "core/filenames.h"
#include "core/listplaces.h"
#include "core/priority.h"
#include "core/quietspan.h"
#include "core/wholenumber.h"
#include "win/com.h"
#include "win/handles.h"
#include "win/processlist.h"
#include "win/runutils.h"
#include "win/systemfunction.h"

namespace {

// How often a program without windows is looked at while it is waited for (see TQuietSpan).
constexpr DWORD kQuietPollMs = 50;

// The processor time a process has used, in ms: from the system's list of processes, or from
// GetProcessTimes where the list cannot be had (out of date under Wine for another process).
class TCpuMeter {
public:
    explicit TCpuMeter(HANDLE Process) : process_(Process), id_(GetProcessId(Process)) {}

    uint64_t Ms() {
        if (id_ != 0 && list_.Take())
            for (const TListedProcess& p : list_.Processes)
                if (p.Id == id_)
                    return p.Cpu / 10000;
        FILETIME created, exited, kernel, user;
        if (!GetProcessTimes(process_, &created, &exited, &kernel, &user))
            return 0;
        return (Value(kernel) + Value(user)) / 10000;
    }

private:
    static uint64_t Value(const FILETIME& T) {
        return (static_cast<uint64_t>(T.dwHighDateTime) << 32) | T.dwLowDateTime;
    }

    HANDLE process_;
    DWORD id_;
    TProcessList list_;
};

TOutcome WaitForQuietCpu(HANDLE Process, DWORD Longest) {
    const DWORD start = GetTickCount();
    TCpuMeter cpu(Process);
    TQuietSpan quiet;
    quiet.Look(0, cpu.Ms());
    for (;;) {
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= Longest)
            return TOutcome::GaveUp;
        if (WaitForSingleObject(Process, std::min(kQuietPollMs, Longest - elapsed)) != WAIT_TIMEOUT)
            return TOutcome::Ready;  // it ended, or cannot be watched: nothing left to wait for
        if (quiet.Look(GetTickCount() - start, cpu.Ms()))
            return TOutcome::Ready;
    }
}

TCommandResult FromLaunch(TLaunch& Launch, UniqueKernelHandle& Previous) {
    TCommandResult result;
    switch (Launch.Result) {
        case TLaunch::lrProcess: result.Outcome = TOutcome::Started; break;
        case TLaunch::lrShell: result.Outcome = TOutcome::ShellStarted; break;
        case TLaunch::lrNotFound: result.Outcome = TOutcome::NotFound; break;
        case TLaunch::lrNeedsElevation:
            result.Outcome = TOutcome::Skipped;
            result.Detail = "it needs administrator rights";
            break;
        case TLaunch::lrFailed:
            result.Outcome = TOutcome::Skipped;
            result.Detail = Launch.Problem;
            break;
    }
    result.Problem = std::move(Launch.Problem);
    result.ProcessId = Launch.ProcessId;
    Previous = std::move(Launch.Process);
    return result;
}

// Text up to the first 0 byte; the buffer is terminated at its end whatever the call wrote.
std::string BufferText(char* Buffer, size_t Size) {
    Buffer[Size - 1] = '\0';
    return Buffer;
}

}  // namespace

DWORD DelayTime(const TCommand& Command) {
    if (Command.Enabled == 0 || Command.Kind != ckInternal || Command.Origin != kDelayCommand)
        return 0;
    return static_cast<DWORD>(std::clamp<int32_t>(Command.Value, 0, kMaxDelayTime));
}

DWORD LongestReadyWait(const TCommand& Command) {
    if (Command.Enabled == 0 || Command.Kind != ckInternal || Command.Origin != kWaitUntilReadyCommand)
        return 0;
    return static_cast<DWORD>(std::clamp<int32_t>(Command.Value, 0, kMaxDelayTime));
}

TOutcome WaitUntilReady(HANDLE Process, DWORD Longest) {
    const DWORD start = GetTickCount();
    switch (WaitForInputIdle(Process, Longest)) {
        case 0: return TOutcome::Ready;
        case WAIT_TIMEOUT: return TOutcome::GaveUp;
        default: break;
    }
    // No message queue to become idle: a program without windows.
    const DWORD elapsed = GetTickCount() - start;
    return elapsed >= Longest ? TOutcome::GaveUp : WaitForQuietCpu(Process, Longest - elapsed);
}

void ResolveShortcut(const std::string& Path,
                     std::string& Target,
                     std::string& Arguments,
                     std::string& WorkDir,
                     int& ShowCmd) {
    ComPtr<IShellLinkA> link;
    if (!UseCom() ||
        FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, link.PutVoid())))
        return;
    ComPtr<IPersistFile> file;
    if (FAILED(link->QueryInterface(IID_IPersistFile, file.PutVoid())))
        return;

    // A path that does not fit is not converted at all (the call fails instead of overrunning).
    WCHAR widePath[MAX_PATH];
    if (MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, Path.c_str(), -1, widePath, MAX_PATH) == 0)
        return;
    // A link that does not load reports an empty target below, which the launcher reports.
    file->Load(widePath, STGM_READ);

    char buf[MAX_PATH] = {};
    WIN32_FIND_DATAA fd = {};
    link->GetPath(buf, MAX_PATH, &fd, SLGP_UNCPRIORITY);
    Target = BufferText(buf, sizeof buf);

    buf[0] = '\0';
    link->GetArguments(buf, MAX_PATH);
    Arguments = BufferText(buf, sizeof buf);

    buf[0] = '\0';
    link->GetWorkingDirectory(buf, MAX_PATH);
    WorkDir = BufferText(buf, sizeof buf);

    int show = SW_SHOWNORMAL;
    if (SUCCEEDED(link->GetShowCmd(&show)))
        ShowCmd = show;
}

TCommandResult RunCommand(TCommand& Command,
                          const TListPlaces& Places,
                          UniqueKernelHandle& Previous,
                          TLaunchUi Ui,
                          TProcessStartHook* Hook) {
    // Whatever this command does, the process before it is of no more use after it.
    UniqueKernelHandle previous = std::move(Previous);
    TCommandResult result;
    if (Command.Enabled == 0) {
        result.Outcome = TOutcome::Disabled;
        return result;
    }
    switch (Command.Kind) {
        case ckStartMenu: {
            // A command file from elsewhere may name a path instead of a stored file, or a
            // Startup folder this Windows lacks: nothing outside the storage folders is started.
            if (!IsBareFileName(Command.FileName) || !Places.HasStartupFolder(Command.Origin))
                break;
            // The command's own Params play no part: a shortcut carries its arguments.
            std::string path = Places.StoredFilePath(Command.Origin, Command.FileName);
            std::string target = path, arguments, workDir;
            int show = kDefaultShow;
            if (HasExtension(path, ".lnk"))
                ResolveShortcut(path, target, arguments, workDir, show);
            TLaunch launch = RunWithPriority(target, arguments, static_cast<DWORD>(Command.Value), workDir, show,
                                             Places.Folder, Ui, Hook);
            return FromLaunch(launch, Previous);
        }
        case ckProgram: {
            TLaunch launch = RunWithPriority(Command.FileName, Command.Params, static_cast<DWORD>(Command.Value), "",
                                             kDefaultShow, Places.Folder, Ui, Hook);
            return FromLaunch(launch, Previous);
        }
        case ckInternal:
            if (Command.Origin == kDelayCommand) {
                if (DWORD ms = DelayTime(Command))
                    Sleep(ms);
                result.Outcome = TOutcome::Delayed;
            } else if (Command.Origin == kWaitUntilReadyCommand) {
                result.Outcome =
                    previous ? WaitUntilReady(previous.Get(), LongestReadyWait(Command)) : TOutcome::NothingToWait;
            }
            break;
        default: break;
    }
    return result;
}

TCommandResult RunCommand(TCommand& Command, const TListPlaces& Places) {
    UniqueKernelHandle none;
    return RunCommand(Command, Places, none);
}
