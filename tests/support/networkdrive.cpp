#include "support/networkdrive.h"

#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <vector>

namespace wintest {

namespace {

// What Wine's mount manager takes to define or remove a drive letter (Wine's ddk/mountmgr.h);
// winecfg maps its drives so.
struct MountManagerUnixDrive {
    ULONG size;
    ULONG type;
    ULONG fsType;
    DWORD serial;
    ULONGLONG unixDev;
    WCHAR letter;
    USHORT mountPointOffset;
    USHORT deviceOffset;
    USHORT labelOffset;
};
constexpr DWORD kDefineUnixDrive = CTL_CODE(0x6d, 32, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS);

// Maps Letter to the Unix folder UnixPath as a drive of Type; without a path the letter goes.
bool DefineDrive(char Letter, const char* UnixPath, ULONG Type) {
    HANDLE manager = CreateFileW(L"\\\\.\\MountPointManager", GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (manager == INVALID_HANDLE_VALUE)
        return false;
    const size_t pathSize = UnixPath ? std::strlen(UnixPath) + 1 : 0;
    std::vector<char> buffer(sizeof(MountManagerUnixDrive) + pathSize);
    auto* drive = reinterpret_cast<MountManagerUnixDrive*>(buffer.data());
    drive->size = static_cast<ULONG>(buffer.size());
    drive->type = Type;
    drive->letter = static_cast<WCHAR>(Letter);
    if (UnixPath) {
        drive->mountPointOffset = sizeof(MountManagerUnixDrive);
        std::memcpy(buffer.data() + sizeof(MountManagerUnixDrive), UnixPath, pathSize);
    }
    DWORD returned = 0;
    const bool ok = DeviceIoControl(manager, kDefineUnixDrive, buffer.data(), static_cast<DWORD>(buffer.size()),
                                    nullptr, 0, &returned, nullptr);
    CloseHandle(manager);
    return ok;
}

std::string UnixPathOf(const std::string& Path) {
    using UnixName = char*(CDECL*)(LPCWSTR);
    auto unixName = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    wchar_t wide[MAX_PATH * 2];
    if (!unixName || !MultiByteToWideChar(CP_ACP, 0, Path.c_str(), -1, wide, MAX_PATH * 2))
        return std::string();
    char* name = unixName(wide);
    if (!name)
        return std::string();
    std::string result = name;
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

// Wine keeps its list of drives for about a second: until it is read again, the folder's final
// path still names the drive it had before.
bool WaitUntilNamedBy(const std::string& Folder, const std::string& Root) {
    const std::string wanted = "\\\\?\\" + Root;
    for (int i = 0; i < 100; ++i) {
        HANDLE file =
            CreateFileA(Folder.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return false;
        char path[MAX_PATH * 2];
        const DWORD length = GetFinalPathNameByHandleA(file, path, sizeof path, VOLUME_NAME_DOS);
        CloseHandle(file);
        if (length > 0 && length < sizeof path && _strnicmp(path, wanted.c_str(), wanted.size()) == 0)
            return true;
        Sleep(50);
    }
    return false;
}

}  // namespace

NetworkDrive::NetworkDrive(const std::string& Folder) {
    const std::string unixPath = UnixPathOf(Folder);
    if (unixPath.empty())
        return;
    const DWORD used = GetLogicalDrives();
    for (char letter = 'Y'; letter >= 'M'; --letter) {
        if (used & (1u << (letter - 'A')))
            continue;
        const char root[] = {letter, ':', '\\', 0};
        if (DefineDrive(letter, unixPath.c_str(), DRIVE_REMOTE)) {
            letter_ = letter;
            if (GetDriveTypeA(root) != DRIVE_REMOTE || !WaitUntilNamedBy(Folder, root))
                Unmap();
        }
        break;
    }
}

NetworkDrive::~NetworkDrive() {
    Unmap();
}

void NetworkDrive::Unmap() {
    if (!letter_)
        return;
    DefineDrive(letter_, nullptr, DRIVE_REMOTE);
    // The mount manager keeps the drive's type in the registry; the next prefix start must not
    // find a letter of that type without its folder.
    const char name[] = {static_cast<char>(letter_ - 'A' + 'a'), ':', 0};
    RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, "Software\\Wine\\Drives", name);
    letter_ = 0;
}

}  // namespace wintest
