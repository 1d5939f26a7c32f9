#include "win/registry.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "core/scannedentries.h"
#include "core/windowsplaces.h"
#include "core/stringutils.h"
#include "win/systemfunction.h"

namespace {

bool IsStringType(DWORD Type) {
    return Type == REG_SZ || Type == REG_EXPAND_SZ;
}

// The text of one value through Query(type, data, size), which asks RegQueryValueEx of the A or
// the W family. Buffer is grown as the value needs, one character beyond the data: the stored
// text may lack its terminating zero. Returns false when the value holds no text, true when it
// is text or is not there (then Data is empty and Type REG_NONE).
template <class TChar, class TQuery>
bool ReadText(HKEY Key, std::basic_string<TChar>& Buffer, std::basic_string<TChar>& Data, DWORD* Type, TQuery&& Query) {
    Data.clear();
    if (Type)
        *Type = REG_NONE;
    if (!Key)
        return true;
    for (;;) {
        DWORD valueType = REG_NONE;
        DWORD size = static_cast<DWORD>((Buffer.size() - 1) * sizeof(TChar));
        LONG r = Query(&valueType, reinterpret_cast<BYTE*>(Buffer.data()), &size);
        if (r == ERROR_MORE_DATA) {
            if (!IsStringType(valueType) && size > 0) {
                if (Type)
                    *Type = valueType;
                return false;
            }
            // Room for the reported size and our own zero; the value may grow again meanwhile.
            Buffer.resize(std::max<size_t>(Buffer.size() * 2, size / sizeof(TChar) + 2));
            continue;
        }
        if (r != ERROR_SUCCESS)
            return true;  // no such value
        if (Type)
            *Type = valueType;
        if (size == 0)
            return true;
        if (!IsStringType(valueType))
            return false;
        Buffer[size / sizeof(TChar)] = TChar(0);
        Data.assign(Buffer.c_str());
        return true;
    }
}

// Calls Take(name, type, data buffer, data size) for each value of Key, name and data from one
// call per value. The buffer keeps one byte free after the data: a stored text may lack its
// terminating zero. Values gets room for as many values as the key reports.
template <class TTake>
void EnumValues(HKEY Key, std::vector<std::pair<std::string, std::string>>& Values, TTake&& Take) {
    DWORD count = 0, maxName = 0, maxData = 0;
    if (!Key || RegQueryInfoKeyA(Key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &maxName, &maxData,
                                 nullptr, nullptr) != ERROR_SUCCESS)
        return;
    Values.reserve(count);
    std::string name(static_cast<size_t>(maxName) + 1, '\0');
    std::string data(static_cast<size_t>(maxData) + 2, '\0');
    for (DWORD i = 0; i < count;) {
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD size = static_cast<DWORD>(data.size() - 1);
        DWORD type = REG_NONE;
        LONG r = RegEnumValueA(Key, i, name.data(), &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                               &size);
        if (r == ERROR_MORE_DATA && name.size() < 65536) {
            // A longer name or more data than the key reported (a value changed meanwhile).
            name.resize(name.size() * 2);
            data.resize(std::max<size_t>(data.size() * 2, static_cast<size_t>(size) + 2));
            continue;
        }
        if (r != ERROR_SUCCESS)
            break;
        ++i;
        Take(std::string(name.data(), nameLength), type, data, size);
    }
}

}  // namespace

HKEY RootKeyOf(uint32_t Root) {
    // HKEY_CLASSES_ROOT (0x80000000) up to HKEY_CURRENT_USER_LOCAL_SETTINGS (0x80000007); the
    // handle values are the 32-bit numbers sign-extended, as the SDK defines them.
    if (Root < 0x80000000u || Root > 0x80000007u)
        return nullptr;
    return reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(Root)));
}

bool OpenRunKey(TRegistry& Registry, HKEY Root) {
    Registry.SetRootKey(Root);
    Registry.SetView(0);
    if (Registry.OpenKey(kRunKeyPath, true))
        return true;
    Registry.CloseKey();
    return false;
}

bool HasTwoRegistryViews() {
#ifdef _WIN64
    return true;
#else
    // A 32-bit process on 64-bit Windows runs under WOW64. IsWow64Process is missing on the
    // oldest systems, which have one view.
    using TIsWow64Process = BOOL(WINAPI*)(HANDLE, PBOOL);
    static const bool Two = [] {
        auto Fn = SystemFunction<TIsWow64Process>("kernel32.dll", "IsWow64Process");
        BOOL Wow64 = FALSE;
        return Fn && Fn(GetCurrentProcess(), &Wow64) && Wow64;
    }();
    return Two;
#endif
}

REGSAM ViewFlagOf(bool Wow32) {
    if (!HasTwoRegistryViews())
        return 0;
    return Wow32 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
}

bool OpenRunKeyOf(TRegistry& Registry, uint32_t Origin, bool ReadOnly) {
    std::optional<TRunPlace> place = RunPlaceOf(Origin);
    if (!place) {
        Registry.CloseKey();
        return false;
    }
    Registry.SetRootKey(RootKeyOf(place->Root));
    Registry.SetView(ViewFlagOf(place->Wow32));
    if (ReadOnly ? Registry.OpenKeyReadOnly(kRunKeyPath) : Registry.OpenKey(kRunKeyPath, true))
        return true;
    Registry.CloseKey();
    return false;
}

void TRegistry::SetView(REGSAM View) {
    if (View == view_)
        return;
    view_ = View;
    CloseKey();
}

void TRegistry::SetUserHive(HKEY Hive) {
    const bool current = rootKey_ == (userHive_ ? userHive_ : HKEY_CURRENT_USER);
    userHive_ = Hive;
    if (current) {
        rootKey_ = nullptr;
        SetRootKey(HKEY_CURRENT_USER);
    }
}

void TRegistry::SetRootKey(HKEY Root) {
    if (Root == HKEY_CURRENT_USER && userHive_)
        Root = userHive_;
    if (Root == rootKey_)
        return;
    rootKey_ = Root;
    CloseKey();
}

bool TRegistry::OpenKey(const std::string& Path, bool CanCreate) {
    return Open(Path, CanCreate, KEY_ALL_ACCESS);
}

bool TRegistry::OpenKeyReadOnly(const std::string& Path) {
    return Open(Path, false, KEY_READ);
}

bool TRegistry::Open(const std::string& Path, bool CanCreate, REGSAM Access) {
    HKEY parent = rootKey_;
    std::string sub = Path;
    if (!sub.empty() && sub[0] == '\\')
        sub.erase(0, 1);
    else if (currentKey_)
        parent = currentKey_.Get();
    if (!parent)
        return false;

    HKEY key = nullptr;
    LONG r;
    if (CanCreate)
        r = RegCreateKeyExA(parent, sub.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, Access | view_, nullptr, &key,
                            nullptr);
    else
        r = RegOpenKeyExA(parent, sub.c_str(), 0, Access | view_, &key);
    if (r != ERROR_SUCCESS)
        return false;
    currentKey_.Attach(key);
    return true;
}

void TRegistry::WriteTyped(const std::string& Name, const std::string& Value, DWORD Type) {
    // The terminating zero is part of a string value's data.
    LONG r = ERROR_INVALID_HANDLE;
    if (currentKey_)
        r = RegSetValueExA(currentKey_.Get(), Name.c_str(), 0, Type, reinterpret_cast<const BYTE*>(Value.c_str()),
                           static_cast<DWORD>(Value.size() + 1));
    if (r != ERROR_SUCCESS)
        throw ERegistryException(Formatted("Failed to set data for '%s'", Name));
}

void TRegistry::WriteString(const std::string& Name, const std::string& Value) {
    WriteTyped(Name, Value, REG_SZ);
}

void TRegistry::WriteExpandString(const std::string& Name, const std::string& Value) {
    WriteTyped(Name, Value, REG_EXPAND_SZ);
}

bool TRegistry::TryReadString(const std::string& Name, std::string& Data, DWORD* Type) {
    if (buffer_.size() < 1024)
        buffer_.resize(1024);
    return ReadText(currentKey_.Get(), buffer_, Data, Type, [&](DWORD* ValueType, BYTE* Into, DWORD* Size) {
        return RegQueryValueExA(currentKey_.Get(), Name.c_str(), nullptr, ValueType, Into, Size);
    });
}

bool TRegistry::ValueExists(const std::string& Name) {
    return currentKey_ &&
           RegQueryValueExA(currentKey_.Get(), Name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

bool TRegistry::Flush() {
    return currentKey_ && RegFlushKey(currentKey_.Get()) == ERROR_SUCCESS;
}

bool TRegistry::DeleteValue(const std::string& Name) {
    return currentKey_ && RegDeleteValueA(currentKey_.Get(), Name.c_str()) == ERROR_SUCCESS;
}

std::vector<std::pair<std::string, std::string>> TRegistry::GetRawValues() {
    std::vector<std::pair<std::string, std::string>> values;
    EnumValues(currentKey_.Get(), values, [&](std::string Name, DWORD, std::string& Data, DWORD Size) {
        values.emplace_back(std::move(Name), std::string(Data.data(), Size));
    });
    return values;
}

bool TRegistry::TryReadStringW(const std::wstring& Name, std::wstring& Data, DWORD* Type) {
    std::wstring buffer(512, L'\0');
    return ReadText(currentKey_.Get(), buffer, Data, Type, [&](DWORD* ValueType, BYTE* Into, DWORD* Size) {
        return RegQueryValueExW(currentKey_.Get(), Name.c_str(), nullptr, ValueType, Into, Size);
    });
}

void TRegistry::ForEachStringValueW(const std::function<void(std::wstring_view Name, std::wstring_view Data)>& Visit) {
    DWORD count = 0, maxName = 0, maxData = 0;
    if (!currentKey_ || RegQueryInfoKeyW(currentKey_.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         &count, &maxName, &maxData, nullptr, nullptr) != ERROR_SUCCESS)
        return;
    std::wstring name(static_cast<size_t>(maxName) + 1, L'\0');
    // One character stays free: the stored text may lack its terminating zero.
    std::wstring data(static_cast<size_t>(maxData) / sizeof(wchar_t) + 2, L'\0');
    for (DWORD i = 0; i < count;) {
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD size = static_cast<DWORD>((data.size() - 1) * sizeof(wchar_t));
        DWORD type = REG_NONE;
        LONG r = RegEnumValueW(currentKey_.Get(), i, name.data(), &nameLength, nullptr, &type,
                               reinterpret_cast<BYTE*>(data.data()), &size);
        if (r == ERROR_MORE_DATA && name.size() < 65536) {
            // A longer name or more data than the key reported (a value changed meanwhile).
            name.resize(name.size() * 2);
            data.resize(std::max<size_t>(data.size() * 2, size / sizeof(wchar_t) + 2));
            continue;
        }
        if (r != ERROR_SUCCESS)
            break;
        ++i;
        const std::wstring_view valueName(name.data(), nameLength);
        if (size == 0) {
            Visit(valueName, std::wstring_view());
        } else if (IsStringType(type)) {
            // The text up to its first zero, as the ANSI reads give it.
            data[size / sizeof(wchar_t)] = L'\0';
            Visit(valueName, std::wstring_view(data.c_str()));
        }
    }
}
