#include "win/startupfolders.h"

#include <windows.h>
#include <shlobj.h>

#include "core/cmdline.h"
#include "core/scannedentries.h"
#include "core/fileio.h"
#include "core/listplaces.h"
#include "win/executable.h"
#include "win/registry.h"
#include "win/userplaces.h"

namespace {

// Read from the process environment as it is now; an unset variable is empty text.
std::string Env(const char* Name) {
    char small[512];
    DWORD n = GetEnvironmentVariableA(Name, small, sizeof small);
    if (n == 0)
        return std::string();
    if (n < sizeof small)
        return std::string(small, n);
    std::string value(n, '\0');
    n = GetEnvironmentVariableA(Name, value.data(), n);
    value.resize(n < value.size() ? n : value.size());
    return value;
}

// The shell's folder with a trailing backslash; empty when the shell does not know it.
std::string ShellFolder(int Csidl) {
    char path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(nullptr, Csidl, nullptr, SHGFP_TYPE_CURRENT, path)) || !path[0])
        return std::string();
    std::string s = path;
    if (s.back() != '\\')
        s += '\\';
    return s;
}

// The user's own folder of Velmora's files below %LOCALAPPDATA% (the shell's local application
// data folder when the variable is not set, and AskShell allows), ending in a backslash; empty
// when there is none.
std::string UserVelmoraFolder(bool AskShell) {
    std::string base = Env("LOCALAPPDATA");
    if (base.empty() && AskShell) {
        char folder[MAX_PATH] = {};
        if (SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder)))
            base = folder;
    }
    if (base.empty())
        return base;
    return WithTrailingBackslash(base) + "Velmora\\";
}

}  // namespace

std::vector<std::string> StartupFoldersFor(uint32_t Platform, uint32_t Major, uint32_t Minor) {
    uint8_t kind = OSKindFor(Platform, Major, Minor);
    std::vector<std::string> folders = StartupFolderTable(kind, Env);
    if (kind == osOther && Platform == kPlatformNT && Major >= 6) {
        std::string common = ShellFolder(CSIDL_COMMON_STARTUP);
        std::string user = ShellFolder(CSIDL_STARTUP);
        if (!common.empty())
            folders[0] = common;
        if (!user.empty())
            folders[1] = user;
    }
    return folders;
}

namespace {

OSVERSIONINFOA RunningVersion() {
    // The ANSI record, 148 bytes; a failed call leaves platform 0, which is osOther.
    OSVERSIONINFOA info = {};
    info.dwOSVersionInfoSize = sizeof info;
    static_assert(sizeof(OSVERSIONINFOA) == 148);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    GetVersionExA(&info);
#pragma GCC diagnostic pop
    return info;
}

}  // namespace

TListPlaces ListPlacesOn(const std::string& Folder) {
    const OSVERSIONINFOA info = RunningVersion();
    TListPlaces places;
    places.Folder = WithTrailingBackslash(Folder);
    places.OsKind = OSKindFor(info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion);
    places.StartupFolders = StartupFoldersFor(info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion);
    places.UserSid = ProcessUserSid();
    places.UserFolder = UserVelmoraFolder(true);
    return places;
}

TListPlaces ListPlacesWithoutShell(const std::string& Folder) {
    const OSVERSIONINFOA info = RunningVersion();
    TListPlaces places;
    places.Folder = WithTrailingBackslash(Folder);
    places.OsKind = OSKindFor(info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion);
    places.StartupFolders = StartupFolderTable(places.OsKind, Env);
    places.UserSid = ProcessUserSid();
    places.UserFolder = UserVelmoraFolder(false);
    return places;
}

void CreateStorageFolders(const TListPlaces& Places) {
    // A user's list lives in a folder of the profile that may not exist yet.
    if (Places.ForUser() && !Places.Folder.empty() && !DirectoryExists(Places.Folder))
        CreateDirectoryA(Places.Folder.c_str(), nullptr);
    const std::string root = Places.StorageRoot();
    if (!DirectoryExists(root))
        CreateDirectoryA(root.c_str(), nullptr);
    for (size_t n : Places.StoredStartupFolders()) {
        const std::string folder = root + "\\" + std::to_string(n);
        if (!DirectoryExists(folder))
            CreateDirectoryA(folder.c_str(), nullptr);
    }
}
