/*
 * Reads and changes the access lists of files, folders and registry keys for tests.
 * GrantEveryoneWrite merges one Everyone entry into a path's existing list, and EveryoneMayWrite
 * scans a list for an allowing Everyone entry that carries a write bit. DenyWriteToAll works
 * around the access list under Wine by running chmod on the Unix name, then polls OwnerMayWrite
 * until Windows no longer reports a write grant for the owner. ReadOnlyKey replaces a registry
 * key's list with a fixed one on construction and writes the saved list back on destruction.
 */
#include "support/permissions.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

namespace wintest {

bool GrantEveryoneWrite(const std::string& Path) {
    PACL old = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // The descriptor owns the memory that old points into, so it is freed only after
    // SetEntriesInAclA has read old.
    if (GetNamedSecurityInfoA(Path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &old, nullptr,
                              &descriptor) != ERROR_SUCCESS)
        return false;
    BYTE everyone[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof everyone;
    CreateWellKnownSid(WinWorldSid, nullptr, everyone, &size);
    EXPLICIT_ACCESS_A entry = {};
    entry.grfAccessPermissions = FILE_GENERIC_READ | FILE_GENERIC_WRITE | DELETE;
    entry.grfAccessMode = GRANT_ACCESS;
    entry.grfInheritance = NO_INHERITANCE;
    entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    entry.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    entry.Trustee.ptstrName = reinterpret_cast<LPSTR>(everyone);
    PACL changed = nullptr;
    // SetEntriesInAclA builds a new list from old plus the entry and leaves old unchanged. The &&
    // means the path is changed only when that merge succeeded.
    bool ok = SetEntriesInAclA(1, &entry, old, &changed) == ERROR_SUCCESS &&
              SetNamedSecurityInfoA(const_cast<char*>(Path.c_str()), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                    nullptr, changed, nullptr) == ERROR_SUCCESS;
    // changed is still null when the merge failed, and LocalFree accepts a null pointer.
    LocalFree(changed);
    LocalFree(descriptor);
    return ok;
}

bool EveryoneMayWrite(const std::string& Path) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoA(Path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                              &descriptor) != ERROR_SUCCESS)
        return false;
    BYTE everyone[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof everyone;
    CreateWellKnownSid(WinWorldSid, nullptr, everyone, &size);
    // A null DACL grants everyone full access, so it counts as writable without a scan.
    bool mayWrite = !dacl;
    // The scan stops at the first matching entry. Only allowing entries are weighed; deny entries
    // are passed over.
    for (DWORD i = 0; dacl && i < dacl->AceCount && !mayWrite; ++i) {
        ACE_HEADER* header = nullptr;
        // Inherit-only entries apply to children, not to Path itself, so they are skipped.
        if (!GetAce(dacl, i, reinterpret_cast<void**>(&header)) || header->AceType != ACCESS_ALLOWED_ACE_TYPE ||
            (header->AceFlags & INHERIT_ONLY_ACE))
            continue;
        auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
        mayWrite = EqualSid(&ace->SidStart, everyone) && (ace->Mask & (FILE_WRITE_DATA | GENERIC_WRITE | GENERIC_ALL));
    }
    LocalFree(descriptor);
    return mayWrite;
}

namespace {

// Unlike EveryoneMayWrite, a path whose security cannot be read counts as writable here, so
// DenyWriteToAll cannot report success for it. Inherit-only entries are not skipped.
bool OwnerMayWrite(const std::string& Path) {
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoA(Path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                              &owner, nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return true;
    bool mayWrite = !dacl;
    for (DWORD i = 0; dacl && i < dacl->AceCount && !mayWrite; ++i) {
        ACE_HEADER* header = nullptr;
        if (!GetAce(dacl, i, reinterpret_cast<void**>(&header)) || header->AceType != ACCESS_ALLOWED_ACE_TYPE)
            continue;
        auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
        mayWrite = EqualSid(&ace->SidStart, owner) && (ace->Mask & (FILE_WRITE_DATA | GENERIC_WRITE | GENERIC_ALL));
    }
    LocalFree(descriptor);
    return mayWrite;
}

}  // namespace

bool DenyWriteToAll(const std::string& Path) {
    // Wine turns any access list set on a folder into every permission bit, so the bits are set
    // as Unix sets them, by chmod, which Wine starts like any program.
    using UnixName = char*(CDECL*)(LPCWSTR);
    // This export exists only in Wine's kernel32, so elsewhere the lookup is null and the function
    // returns false.
    auto unixName = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (!unixName)
        return false;
    wchar_t wide[MAX_PATH * 2];
    if (!MultiByteToWideChar(CP_ACP, 0, Path.c_str(), -1, wide, MAX_PATH * 2))
        return false;
    // The name is allocated on the process heap, so it is freed with HeapFree once it has been
    // copied into the command line.
    char* name = unixName(wide);
    if (!name)
        return false;
    std::string commandLine = "\"Z:\\bin\\chmod\" a-w \"" + std::string(name) + "\"";
    HeapFree(GetProcessHeap(), 0, name);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    // The program is named by its Z: path, Wine's mapping of the Unix root, while its argument is
    // the Unix name, so chmod acts on the real file.
    if (!CreateProcessA("Z:\\bin\\chmod", commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    // Waits at most ten seconds. The outcome is judged by the polling below, not by chmod's exit
    // code.
    WaitForSingleObject(pi.hProcess, 10000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    // Wine may report the Unix program's end before it has run: wait until the access list, as
    // Windows reads it, grants its owner no write any more.
    for (int i = 0; i < 500; ++i) {
        // 500 tries 20 ms apart give the change about ten seconds to show.
        if (!OwnerMayWrite(Path))
            return true;
        Sleep(20);
    }
    return false;
}

ReadOnlyKey::ReadOnlyKey(HKEY Root, const std::string& Path, REGSAM View) {
    // Only READ_CONTROL and WRITE_DAC are requested, which is enough to read and replace the DACL.
    // On failure key_ stays null and Applied() stays false.
    if (RegOpenKeyExA(Root, Path.c_str(), 0, READ_CONTROL | WRITE_DAC | View, &key_) != ERROR_SUCCESS) {
        key_ = nullptr;
        return;
    }
    DWORD size = 0;
    // This first call only reports the size needed. A size of zero leaves nothing saved and
    // nothing applied.
    RegGetKeySecurity(key_, DACL_SECURITY_INFORMATION, nullptr, &size);
    saved_.resize(size);
    if (size == 0 || RegGetKeySecurity(key_, DACL_SECURITY_INFORMATION, saved_.data(), &size) != ERROR_SUCCESS)
        return;
    // Everyone: no KEY_SET_VALUE and no KEY_CREATE_SUB_KEY; everything else as before.
    PSECURITY_DESCRIPTOR readOnly = nullptr;
    // This fixed list replaces the key's whole DACL. Until the destructor writes them back, the
    // original entries exist only in saved_.
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA("D:(D;;0x6;;;WD)(A;;KA;;;WD)", SDDL_REVISION_1, &readOnly,
                                                              nullptr))
        return;
    // applied_ is set only here, so the destructor restores only a list that was actually
    // replaced.
    applied_ = RegSetKeySecurity(key_, DACL_SECURITY_INFORMATION, readOnly) == ERROR_SUCCESS;
    LocalFree(readOnly);
}

ReadOnlyKey::~ReadOnlyKey() {
    if (applied_)
        RegSetKeySecurity(key_, DACL_SECURITY_INFORMATION, saved_.data());
    if (key_)
        RegCloseKey(key_);
}

}  // namespace wintest
