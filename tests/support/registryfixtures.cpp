/*
 * Reads, writes and removes values under kRunKey in a given root and registry view, and lists the
 * value names. VelmCopy copies the built program into a temporary folder and deletes kOwnRunValue
 * from HKEY_LOCAL_MACHINE when it goes. OwnValueGuard saves that value on construction, then
 * restores or deletes it on destruction.
 */
#include "support/registryfixtures.h"

#include <cstring>

namespace wintest {

bool ReadRunValue(HKEY Root, const std::string& Name, std::string& Data, DWORD* Type, REGSAM View) {
    HKEY key;
    if (RegOpenKeyExA(Root, kRunKey, 0, KEY_READ | View, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0, size = 0;
    // The first query learns only type and size. The second reads into a buffer one byte longer,
    // so a string stored without a terminator still ends in one.
    bool ok = RegQueryValueExA(key, Name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
    if (ok) {
        std::string buf(size + 1, '\0');
        ok = RegQueryValueExA(key, Name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &size) ==
             ERROR_SUCCESS;
        buf.resize(size);
        if (type == REG_SZ || type == REG_EXPAND_SZ)
            buf.resize(strnlen(buf.c_str(), buf.size()));
        Data = buf;
        if (Type)
            *Type = type;
    }
    RegCloseKey(key);
    return ok;
}

bool WriteRunValue(HKEY Root, const std::string& Name, const std::string& Data, DWORD Type, REGSAM View) {
    HKEY key;
    if (RegCreateKeyExA(Root, kRunKey, 0, nullptr, 0, KEY_ALL_ACCESS | View, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    // String types are written with the terminating null that c_str supplies; other types are
    // written byte for byte.
    DWORD size = static_cast<DWORD>(Data.size()) + ((Type == REG_SZ || Type == REG_EXPAND_SZ) ? 1 : 0);
    bool ok =
        RegSetValueExA(key, Name.c_str(), 0, Type, reinterpret_cast<const BYTE*>(Data.c_str()), size) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}

void DeleteRunValue(HKEY Root, const std::string& Name, REGSAM View) {
    HKEY key;
    if (RegOpenKeyExA(Root, kRunKey, 0, KEY_ALL_ACCESS | View, &key) != ERROR_SUCCESS)
        return;
    RegDeleteValueA(key, Name.c_str());
    RegCloseKey(key);
}

// Reads the current user's run path through the wide API with no view flag. The bytes are kept
// exactly as stored, terminator included.
bool RawRunValue(const std::string& Name, DWORD& Type, std::string& Bytes) {
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return false;
    const std::wstring name(Name.begin(), Name.end());
    DWORD size = 0;
    LONG r = RegQueryValueExW(key, name.c_str(), nullptr, &Type, nullptr, &size);
    if (r == ERROR_SUCCESS) {
        Bytes.resize(size);
        r = RegQueryValueExW(key, name.c_str(), nullptr, &Type, reinterpret_cast<BYTE*>(Bytes.data()), &size);
    }
    RegCloseKey(key);
    return r == ERROR_SUCCESS;
}

std::vector<std::string> RunValueNames(HKEY Root) {
    std::vector<std::string> names;
    HKEY key;
    if (RegOpenKeyExA(Root, kRunKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return names;
    for (DWORD i = 0;; ++i) {
        char name[16384];
        // len has to be reset on every pass because RegEnumValueA replaces it with the name's
        // length. Enumeration ends at the first failure, normally the end of the values.
        DWORD len = sizeof name;
        if (RegEnumValueA(key, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(name, len);
    }
    RegCloseKey(key);
    return names;
}

VelmCopy::VelmCopy() : dir_("velmapp"), localAppData_("LOCALAPPDATA", dir_ / "local") {
    CopyFileTo(VelmExe(), Exe());
    CreateDirectoryA(LocalAppData().c_str(), nullptr);
}

VelmCopy::~VelmCopy() {
    DeleteRunValue(HKEY_LOCAL_MACHINE, kOwnRunValue);
}

OwnValueGuard::OwnValueGuard() {
    existed_ = ReadRunValue(HKEY_LOCAL_MACHINE, kOwnRunValue, data_, &type_);
}

OwnValueGuard::~OwnValueGuard() {
    if (existed_)
        WriteRunValue(HKEY_LOCAL_MACHINE, kOwnRunValue, data_, type_);
    else
        DeleteRunValue(HKEY_LOCAL_MACHINE, kOwnRunValue);
}

}  // namespace wintest
