/*
 * Finds the profiles named under ProfileList and gives access to one profile's registry.
 * ProfilesOfThisComputer walks the list's subkeys and builds each entry through ProfileOf.
 * TUserHive::Open first tries the hive already mounted under the SID; only when that fails does
 * Load mount NTUSER.DAT under a name of its own. A non-empty mountName_ is what marks a hive as
 * loaded here, and Close, the destructor and KeepsWrites all branch on it; Unload clears it only
 * once the hive is really gone. ProfileShellFolder reads raw shell folder values and expands them
 * with MachineEnv, which hands out only machine-wide variables.
 */
#include "win/profiles.h"

#include <utility>

#include "core/profilepaths.h"
#include "win/userplaces.h"

namespace {

constexpr char kShellFoldersKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
// Where the probe for a hive that keeps what is written into it goes, and its value.
constexpr char kProbeKey[] = "Software\\Velmora";
constexpr char kProbeValue[] = "Restore probe";

// Only the variables that are the same for every user: another user's own (APPDATA, TEMP...) are
// not this process's to give.
std::string MachineEnv(const std::string& Name) {
    // The match ignores case, so "WINDIR" is found as "windir"; any other name gives an empty
    // text.
    static const char* const machineWide[] = {"SystemDrive",     "SystemRoot", "windir",      "ProgramData",
                                              "ALLUSERSPROFILE", "PUBLIC",     "ProgramFiles"};
    bool known = false;
    for (const char* name : machineWide)
        known = known || lstrcmpiA(name, Name.c_str()) == 0;
    if (!known)
        return std::string();
    char value[MAX_PATH * 2];
    const DWORD n = GetEnvironmentVariableA(Name.c_str(), value, sizeof value);
    // A value too long for the buffer (n at least sizeof value) gives an empty text, as a missing
    // one does.
    return n > 0 && n < sizeof value ? std::string(value, n) : std::string();
}

// A REG_SZ or REG_EXPAND_SZ value as stored (references not expanded); none when missing.
std::optional<std::string> RawText(HKEY Key, const char* SubKey, const char* Name) {
    char data[MAX_PATH * 4] = {};
    // Asking for one byte less than a zeroed buffer keeps a terminating zero after the data, even
    // when the stored text lacks one.
    DWORD size = sizeof data - 1;
    if (RegGetValueA(Key, SubKey, Name, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, data, &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    return std::string(data);
}

std::string ErrorText(LONG Error) {
    char text[512] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, static_cast<DWORD>(Error), 0,
                   text, sizeof text, nullptr);
    std::string s = text;
    // Trims the line break, spaces and full stop that system messages end with; a code
    // FormatMessageA has no text for comes out as "error " and the number.
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '.'))
        s.pop_back();
    return s.empty() ? "error " + std::to_string(Error) : s;
}

bool EnablePrivilege(HANDLE Token, const char* Name) {
    TOKEN_PRIVILEGES privileges = {};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (!LookupPrivilegeValueA(nullptr, Name, &privileges.Privileges[0].Luid))
        return false;
    // Succeeds also when the token lacks the privilege: only the last error says so.
    return AdjustTokenPrivileges(Token, FALSE, &privileges, 0, nullptr, nullptr) && GetLastError() == ERROR_SUCCESS;
}

}  // namespace

std::vector<TProfile> ProfilesOfThisComputer() {
    std::vector<TProfile> profiles;
    UniqueKey list;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProfileListKey, 0, KEY_READ | KEY_WOW64_64KEY, list.Put()) != ERROR_SUCCESS)
        return profiles;
    // Enumerates until RegEnumKeyExA reports no more subkeys or fails.
    for (DWORD i = 0;; ++i) {
        char sid[256];
        DWORD size = sizeof sid;
        if (RegEnumKeyExA(list.Get(), i, sid, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        if (IsServiceAccountSid(sid))
            continue;
        // Entries that ProfileOf rejects (no folder, or one that does not expand) are left out as
        // well.
        if (std::optional<TProfile> profile = ProfileOf(sid))
            profiles.push_back(std::move(*profile));
    }
    return profiles;
}

std::optional<TProfile> ProfileOf(const std::string& Sid) {
    const std::string key = std::string(kProfileListKey) + "\\" + Sid;
    UniqueKey entry;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, entry.Put()) != ERROR_SUCCESS)
        return std::nullopt;
    const std::optional<std::string> raw = RawText(entry.Get(), nullptr, "ProfileImagePath");
    if (!raw || raw->empty())
        return std::nullopt;
    // Written with %SystemDrive%, which is the same for every user.
    char expanded[MAX_PATH * 2] = {};
    // ExpandEnvironmentStringsA returns the size needed including the zero; a result larger than
    // the buffer means the expansion did not fit.
    const DWORD n = ExpandEnvironmentStringsA(raw->c_str(), expanded, sizeof expanded);
    if (n == 0 || n > sizeof expanded)
        return std::nullopt;
    std::string folder = expanded;
    // Trailing backslashes go, but a drive root keeps its own: "C:\Users\x\" becomes "C:\Users\x",
    // while "C:\" stays "C:\".
    while (folder.size() > 3 && folder.back() == '\\')
        folder.pop_back();
    return TProfile{Sid, folder};
}

bool EnableHivePrivileges() {
    UniqueKernelHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token.Put()))
        return false;
    // Both privileges are asked for even when the first fails, since both calls run before the
    // results are combined.
    const bool restore = EnablePrivilege(token.Get(), SE_RESTORE_NAME);
    const bool backup = EnablePrivilege(token.Get(), SE_BACKUP_NAME);
    return restore && backup;
}

// The destructor drops Close's reason; a hive whose unload fails here stays loaded.
TUserHive::~TUserHive() {
    std::string why;
    Close(why);
}

bool TUserHive::Open(const TProfile& Profile, std::string& Why) {
    profile_ = Profile;
    // Logged on: the hive Windows has loaded is the one to change.
    if (RegOpenKeyExA(HKEY_USERS, Profile.Sid.c_str(), 0, KEY_ALL_ACCESS, root_.Put()) == ERROR_SUCCESS)
        return true;
    return Load(Why);
}

bool TUserHive::Load(std::string& Why) {
    const std::string file = profile_.Folder + "\\NTUSER.DAT";
    // Checked first so that a missing file gets its own reason rather than the loader's error.
    if (GetFileAttributesA(file.c_str()) == INVALID_FILE_ATTRIBUTES) {
        Why = "its registry file \"" + file + "\" is missing";
        return false;
    }
    // The privileges are enabled only when a load is actually needed.
    if (!EnableHivePrivileges()) {
        Why = "loading another user's registry file needs the backup and restore privileges of an administrator";
        return false;
    }
    // One mount name per SID, under HKEY_USERS beside the SIDs Windows mounts.
    const std::string name = "Velmora restore " + profile_.Sid;
    const LONG loaded = RegLoadKeyA(HKEY_USERS, name.c_str(), file.c_str());
    if (loaded != ERROR_SUCCESS) {
        Why = "its registry file \"" + file + "\" cannot be loaded: " + ErrorText(loaded);
        return false;
    }
    // Set before the key is opened so that Unload, here or later, knows what to unload even when
    // the open fails.
    mountName_ = name;
    const LONG opened = RegOpenKeyExA(HKEY_USERS, name.c_str(), 0, KEY_ALL_ACCESS, root_.Put());
    if (opened != ERROR_SUCCESS) {
        Why = "its registry file \"" + file + "\" was loaded but cannot be opened: " + ErrorText(opened);
        std::string unloadWhy;
        Unload(unloadWhy);
        return false;
    }
    return true;
}

bool TUserHive::KeepsWrites() {
    // A hive in use counts as keeping writes whenever its root is open.
    if (!LoadedHere())
        return root_.Get() != nullptr;
    UniqueKey probe;
    if (RegCreateKeyExA(root_.Get(), kProbeKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        probe.Put(), nullptr) != ERROR_SUCCESS)
        return false;
    const DWORD one = 1;
    const bool written = RegSetValueExA(probe.Get(), kProbeValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one),
                                        sizeof one) == ERROR_SUCCESS;
    // The probe handle must be closed before Unload, since any open key of the hive keeps it
    // loaded.
    probe.Close();
    std::string why;
    // Unloading and loading again makes the value go through the file on disk; if either step
    // fails the answer is false, and the hive may be left unloaded with root_ closed.
    if (!written || !Unload(why) || !Load(why))
        return false;
    DWORD found = 0, size = sizeof found;
    // The read-back value must equal the one written, not merely exist.
    const bool kept =
        RegGetValueA(root_.Get(), kProbeKey, kProbeValue, RRF_RT_REG_DWORD, nullptr, &found, &size) == ERROR_SUCCESS &&
        found == one;
    // The probe goes again; a key of Velmora's own that holds nothing else goes with it.
    if (RegOpenKeyExA(root_.Get(), kProbeKey, 0, KEY_ALL_ACCESS, probe.Put()) == ERROR_SUCCESS) {
        RegDeleteValueA(probe.Get(), kProbeValue);
        probe.Close();
        RegDeleteKeyA(root_.Get(), kProbeKey);
    }
    return kept;
}

bool TUserHive::Unload(std::string& Why) {
    // Flushing first writes the hive's changes to NTUSER.DAT; root_ is closed because an open key
    // keeps the hive loaded.
    if (root_)
        RegFlushKey(root_.Get());
    root_.Close();
    // A key of the hive still open somewhere (a scan, the shell) keeps it loaded for a moment.
    LONG result = ERROR_SUCCESS;
    // Up to ten tries 300 ms apart, about three seconds in all. mountName_ is cleared only on
    // success, so LoadedHere stays true and a later Close tries again.
    for (int attempt = 0; attempt < 10; ++attempt) {
        result = RegUnLoadKeyA(HKEY_USERS, mountName_.c_str());
        if (result == ERROR_SUCCESS) {
            mountName_.clear();
            return true;
        }
        Sleep(300);
    }
    Why = "the registry file of " + profile_.Folder + " stays loaded as HKEY_USERS\\" + mountName_ + ": " +
          ErrorText(result) +
          ". Until it is unloaded (or the computer restarts), that user gets a temporary profile "
          "at the next logon.";
    return false;
}

bool TUserHive::Close(std::string& Why) {
    // A hive Windows has mounted is never unloaded here; its handle is only closed.
    if (!LoadedHere()) {
        root_.Close();
        return true;
    }
    return Unload(Why);
}

std::optional<std::string> ProfileShellFolder(HKEY HiveRoot, const char* Name, const std::string& ProfileFolder) {
    const std::optional<std::string> raw = RawText(HiveRoot, kShellFoldersKey, Name);
    if (!raw || raw->empty())
        return std::nullopt;
    // A value that cannot be expanded for this profile comes back as an empty text rather than
    // none, so a caller can tell it apart from a missing value.
    return ExpandForProfile(*raw, ProfileFolder, MachineEnv).value_or(std::string());
}
