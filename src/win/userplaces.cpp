/*
 * Tells who the running user is and where that user's own list lives. ProcessUserSid takes the
 * test hook's value before the process token, and DesktopUserSid reads the token of the process
 * owning the shell window; both turn the token's user into SID text through TokenUserSid.
 * UserListFolder takes %LOCALAPPDATA% and %USERPROFILE%, falling back to the shell's folders, and
 * UserListPlaces builds the user's places on a copy of the machine's.
 */
#include "win/userplaces.h"

#include <windows.h>
#include <sddl.h>
#include <shlobj.h>

#include <vector>

#include "core/profilepaths.h"
#include "win/handles.h"

namespace {

std::string Env(const char* Name) {
    char value[MAX_PATH * 2];
    // When the value does not fit, GetEnvironmentVariableA returns the size it needs, not a
    // length, so an n at or above the buffer's 520 bytes counts as unknown, like a missing
    // variable's 0.
    const DWORD n = GetEnvironmentVariableA(Name, value, sizeof value);
    return n > 0 && n < sizeof value ? std::string(value, n) : std::string();
}

std::string ShellFolder(int Csidl) {
    char path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(nullptr, Csidl, nullptr, SHGFP_TYPE_CURRENT, path)))
        return std::string();
    return path;
}

// The SID of the user Process runs for.
std::string TokenUserSid(HANDLE Process) {
    UniqueKernelHandle token;
    if (!OpenProcessToken(Process, TOKEN_QUERY, token.Put()))
        return std::string();
    DWORD size = 0;
    // The first call, with no buffer, only learns the size; a size of 0 means the token could not
    // be read.
    GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    if (size == 0 || !GetTokenInformation(token.Get(), TokenUser, buffer.data(), size, &size))
        return std::string();
    char* text = nullptr;
    if (!ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text))
        return std::string();
    const UniqueLocal<char*> owned(text);
    return text;
}

}  // namespace

std::string ProcessUserSid() {
    const std::string faked = Env(kUserSidTestHook);
    if (!faked.empty())
        return faked;
    return TokenUserSid(GetCurrentProcess());
}

std::string DesktopUserSid() {
    HWND shell = GetShellWindow();
    DWORD processId = 0;
    // Without a shell window there is no desktop user: the result is empty, not this process's own
    // SID.
    if (!shell || !GetWindowThreadProcessId(shell, &processId) || processId == 0)
        return std::string();
    UniqueKernelHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    if (!process)
        return std::string();
    return TokenUserSid(process.Get());
}

std::string AccountNameOf(const std::string& Sid) {
    PSID sid = nullptr;
    if (!ConvertStringSidToSidA(Sid.c_str(), &sid))
        return Sid;
    const UniqueLocal<PSID> owned(sid);
    char name[256], domain[256];
    DWORD nameSize = sizeof name, domainSize = sizeof domain;
    SID_NAME_USE use;
    // An empty name counts as no name, so the caller still gets the SID.
    if (!LookupAccountSidA(nullptr, sid, name, &nameSize, domain, &domainSize, &use) || !name[0])
        return Sid;
    return name;
}

bool IsServiceAccountSid(const std::string& Sid) {
    return Sid == "S-1-5-18" || Sid == "S-1-5-19" || Sid == "S-1-5-20";
}

std::string UserListFolder(uint8_t OsKind) {
    std::string localAppData = Env("LOCALAPPDATA");
    std::string profile = Env("USERPROFILE");
    // Windows XP sets neither variable for every process.
    if (localAppData.empty())
        localAppData = ShellFolder(CSIDL_LOCAL_APPDATA);
    if (profile.empty())
        profile = ShellFolder(CSIDL_PROFILE);
    return UserListFolderOf(localAppData, profile, OsKind);
}

TListPlaces UserListPlaces(const TListPlaces& Machine) {
    // Copying Machine keeps its Windows and Startup folders and OsKind; only the user's own fields
    // below change.
    TListPlaces places = Machine;
    places.Folder = UserListFolder(Machine.OsKind);
    places.Owner = TListOwner::User;
    places.UserRoot = HKCU_ROOT;
    places.UserSid = ProcessUserSid();
    // The user's keeping of removed entries is the one inside this list's own folder.
    places.UserFolder = places.Folder;
    return places;
}
