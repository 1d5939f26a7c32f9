/*
 * Finds where the running Windows keeps its Startup folders and gets Velmora's storage folders
 * ready, and writes and reads Velmora's own Run value under HKEY_LOCAL_MACHINE. RunningVersion's
 * platform and version feed OSKindFor and StartupFoldersFor, which build on StartupFolderTable
 * with Env and, from NT 6 on, swap in the shell's folders. InitStartupFolders stores the results
 * in the shared OSKind and StartupFolders. StartupFolderCount reads StartupFolders when it is set,
 * else works the count out afresh.
 */
#include "win/startup_locations.h"

#include <windows.h>
#include <shlobj.h>

#include "core/cmdline.h"
#include "core/entries.h"
#include "core/fileio.h"
#include "core/locations.h"
#include "win/executable.h"
#include "win/registry.h"

namespace {

// Read from the process environment as it is now; an unset variable is empty text.
std::string Env(const char* Name) {
    char Small[512];
    DWORD N = GetEnvironmentVariableA(Name, Small, sizeof Small);
    if (N == 0)
        return std::string();
    // N counts the terminator when the buffer is too small: a 600-character value returns 601
    // here, then 600 from the second call.
    if (N < sizeof Small)
        return std::string(Small, N);
    std::string Value(N, '\0');
    N = GetEnvironmentVariableA(Name, Value.data(), N);
    // If the variable grew between the two calls, the second call returns a larger size and writes
    // nothing, so the length is clamped to the buffer.
    Value.resize(N < Value.size() ? N : Value.size());
    return Value;
}

// The shell's folder with a trailing backslash; empty when the shell does not know it.
std::string ShellFolder(int Csidl) {
    char Path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(nullptr, Csidl, nullptr, SHGFP_TYPE_CURRENT, Path)) || !Path[0])
        return std::string();
    std::string S = Path;
    if (S.back() != '\\')
        S += '\\';
    return S;
}

}  // namespace

std::string OwnRunData(const std::string& ExePath) {
    // The quotes keep a path with spaces as one program; "C:\A B\x.exe" becomes "\"C:\A B\x.exe\"
    // /S".
    return "\"" + ExePath + "\" /S";
}

void SelfRegister(TRegistry& Registry) {
    // Without the key open the write fails (OpenRunKey leaves none open): the caller is told.
    OpenRunKey(Registry, HKEY_LOCAL_MACHINE);
    Registry.WriteString(kOwnValueName, OwnRunData(ExecutablePath()));
}

TOwnRunTarget OwnRunTarget(TRegistry& Registry, const std::string& ExePath, std::string& Data) {
    Data.clear();
    if (!OpenRunKey(Registry, HKEY_LOCAL_MACHINE))
        return TOwnRunTarget::None;
    DWORD type = REG_NONE;
    if (!Registry.TryReadString(kOwnValueName, Data, &type))
        return TOwnRunTarget::Other;  // not text: whatever it is, it is not this copy's
    std::string program, params;
    // The split is guided by a test that a path names an existing file that is not a directory.
    SplitCommandLine(Data, program, params, [](const std::string& Path) {
        const DWORD attributes = GetFileAttributesA(Path.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    });
    if (program.empty())
        return TOwnRunTarget::None;
    return SamePath(program, ExePath) ? TOwnRunTarget::ThisCopy : TOwnRunTarget::Other;
}

std::vector<std::string> StartupFoldersFor(uint32_t Platform, uint32_t Major, uint32_t Minor) {
    uint8_t Kind = OSKindFor(Platform, Major, Minor);
    std::vector<std::string> Folders = StartupFolderTable(Kind, Env);
    if (Kind == osOther && Platform == kPlatformNT && Major >= 6) {
        std::string Common = ShellFolder(CSIDL_COMMON_STARTUP);
        std::string User = ShellFolder(CSIDL_STARTUP);
        // Each shell folder replaces the table's entry only when the shell knows it; otherwise the
        // table's path stays.
        if (!Common.empty())
            Folders[0] = Common;
        if (!User.empty())
            Folders[1] = User;
    }
    return Folders;
}

namespace {

OSVERSIONINFOA RunningVersion() {
    // The ANSI record, 148 bytes; a failed call leaves platform 0, which is osOther.
    OSVERSIONINFOA Info = {};
    Info.dwOSVersionInfoSize = sizeof Info;
    static_assert(sizeof(OSVERSIONINFOA) == 148);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    GetVersionExA(&Info);
#pragma GCC diagnostic pop
    return Info;
}

}  // namespace

size_t StartupFolderCount() {
    if (!StartupFolders.empty())
        return StartupFolders.size();
    const OSVERSIONINFOA Info = RunningVersion();
    // The table alone gives the count, since the shell's folders only replace entries and never
    // add any.
    return StartupFolderTable(OSKindFor(Info.dwPlatformId, Info.dwMajorVersion, Info.dwMinorVersion), Env).size();
}

void InitStartupFolders() {
    const OSVERSIONINFOA Info = RunningVersion();
    OSKind = OSKindFor(Info.dwPlatformId, Info.dwMajorVersion, Info.dwMinorVersion);
    StartupFolders = StartupFoldersFor(Info.dwPlatformId, Info.dwMajorVersion, Info.dwMinorVersion);

    std::string Root = StorageRoot();
    // The root is made first because CreateDirectoryA does not make parent folders.
    if (!DirectoryExists(Root))
        CreateDirectoryA(Root.c_str(), nullptr);
    for (size_t N = 0; N < StartupFolders.size(); ++N) {
        // Storage folder N holds the files of StartupFolders[N]; a folder that already exists is
        // left as it is.
        std::string Folder = Root + "\\" + std::to_string(N);
        if (!DirectoryExists(Folder))
            CreateDirectoryA(Folder.c_str(), nullptr);
    }
}
