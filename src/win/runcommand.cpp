#include "win/runcommand.h"

#include <objbase.h>
#include <shlobj.h>

#include <algorithm>

#include "core/filenames.h"
#include "core/locations.h"
#include "win/handles.h"
#include "win/runutils.h"
#include "win/startup_locations.h"

namespace {

constexpr uint32_t kDelayCommand = 0;  // Origin of the one internal command
constexpr int32_t kLongestDelay = 1000000;

// Text up to the first 0 byte; the buffer is terminated at its end whatever the call wrote.
std::string BufferText(char* Buffer, size_t Size) {
    Buffer[Size - 1] = '\0';
    return Buffer;
}

}  // namespace

DWORD DelayTime(const TCommand& Command) {
    if (Command.Enabled == 0 || Command.Kind != ckInternal || Command.Origin != kDelayCommand)
        return 0;
    return static_cast<DWORD>(std::clamp<int32_t>(Command.Value, 0, kLongestDelay));
}

void ResolveShortcut(const std::string& Path,
                     std::string& Target,
                     std::string& Arguments,
                     std::string& WorkDir,
                     int& ShowCmd) {
    ComPtr<IShellLinkA> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, link.PutVoid())))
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

void RunCommand(TCommand& Command) {
    if (Command.Enabled == 0)
        return;
    switch (Command.Kind) {
        case ckStartMenu: {
            // A command file from elsewhere may name a path instead of a stored file, or a
            // Startup folder this Windows lacks: nothing outside the storage folders is started.
            if (!IsBareFileName(Command.FileName) || Command.Origin >= StartupFolderCount())
                break;
            // The command's own Params play no part: a shortcut carries its arguments.
            std::string path = StoredFilePath(Command.Origin, Command.FileName);
            std::string target = path, arguments, workDir;
            int show = kDefaultShow;
            if (HasExtension(path, ".lnk"))
                ResolveShortcut(path, target, arguments, workDir, show);
            RunWithPriority(target, arguments, static_cast<DWORD>(Command.Value), workDir, show);
            break;
        }
        case ckProgram: RunWithPriority(Command.FileName, Command.Params, static_cast<DWORD>(Command.Value)); break;
        case ckInternal:
            if (DWORD ms = DelayTime(Command))
                Sleep(ms);
            break;
        default: break;
    }
}
