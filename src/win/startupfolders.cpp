#include "win/startupfolders.h"

#include <windows.h>
#include <shlobj.h>

#include "core/cmdline.h"
#include "core/scannedentries.h"
#include "core/fileio.h"
#include "core/listplaces.h"
#include "win/executable.h"
#include "win/registry.h"

namespace {

// Read from the process environment as it is now; an unset variable is empty text.
std::string Env(const char* Name) {
    char Small[512];
    DWORD N = GetEnvironmentVariableA(Name, Small, sizeof Small);
    if (N == 0)
        return std::string();
    if (N < sizeof Small)
        return std::string(Small, N);
    std::string Value(N, '\0');
    N = GetEnvironmentVariableA(Name, Value.data(), N);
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

std::vector<std::string> StartupFoldersFor(uint32_t Platform, uint32_t Major, uint32_t Minor) {
    uint8_t Kind = OSKindFor(Platform, Major, Minor);
    std::vector<std::string> Folders = StartupFolderTable(Kind, Env);
    if (Kind == osOther && Platform == kPlatformNT && Major >= 6) {
        std::string Common = ShellFolder(CSIDL_COMMON_STARTUP);
        std::string User = ShellFolder(CSIDL_STARTUP);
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

TListPlaces ListPlacesOn(const std::string& Folder) {
    const OSVERSIONINFOA info = RunningVersion();
    TListPlaces places;
    places.Folder = WithTrailingBackslash(Folder);
    places.OsKind = OSKindFor(info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion);
    places.StartupFolders = StartupFoldersFor(info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion);
    return places;
}

TListPlaces ListPlacesWithoutShell(const std::string& Folder) {
    const OSVERSIONINFOA info = RunningVersion();
    TListPlaces places;
    places.Folder = WithTrailingBackslash(Folder);
    places.OsKind = OSKindFor(info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion);
    places.StartupFolders = StartupFolderTable(places.OsKind, Env);
    return places;
}

void CreateStorageFolders(const TListPlaces& Places) {
    const std::string root = Places.StorageRoot();
    if (!DirectoryExists(root))
        CreateDirectoryA(root.c_str(), nullptr);
    for (size_t n = 0; n < Places.StartupFolders.size(); ++n) {
        const std::string folder = root + "\\" + std::to_string(n);
        if (!DirectoryExists(folder))
            CreateDirectoryA(folder.c_str(), nullptr);
    }
}
