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
        DWORD ValueType = REG_NONE;
        DWORD Size = static_cast<DWORD>((Buffer.size() - 1) * sizeof(TChar));
        LONG R = Query(&ValueType, reinterpret_cast<BYTE*>(Buffer.data()), &Size);
        if (R == ERROR_MORE_DATA) {
            if (!IsStringType(ValueType) && Size > 0) {
                if (Type)
                    *Type = ValueType;
                return false;
            }
            // Room for the reported size and our own zero; the value may grow again meanwhile.
            Buffer.resize(std::max<size_t>(Buffer.size() * 2, Size / sizeof(TChar) + 2));
            continue;
        }
        if (R != ERROR_SUCCESS)
            return true;  // no such value
        if (Type)
            *Type = ValueType;
        if (Size == 0)
            return true;
        if (!IsStringType(ValueType))
            return false;
        Buffer[Size / sizeof(TChar)] = TChar(0);
        Data.assign(Buffer.c_str());
        return true;
    }
}

// Calls Take(name, type, data buffer, data size) for each value of Key, name and data from one
// call per value. The buffer keeps one byte free after the data: a stored text may lack its
// terminating zero. Values gets room for as many values as the key reports.
template <class TTake>
void EnumValues(HKEY Key, std::vector<std::pair<std::string, std::string>>& Values, TTake&& Take) {
    DWORD Count = 0, MaxName = 0, MaxData = 0;
    if (!Key || RegQueryInfoKeyA(Key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &Count, &MaxName, &MaxData,
                                 nullptr, nullptr) != ERROR_SUCCESS)
        return;
    Values.reserve(Count);
    std::string Name(static_cast<size_t>(MaxName) + 1, '\0');
    std::string Data(static_cast<size_t>(MaxData) + 2, '\0');
    for (DWORD I = 0; I < Count;) {
        DWORD NameLength = static_cast<DWORD>(Name.size());
        DWORD Size = static_cast<DWORD>(Data.size() - 1);
        DWORD Type = REG_NONE;
        LONG R = RegEnumValueA(Key, I, Name.data(), &NameLength, nullptr, &Type, reinterpret_cast<BYTE*>(Data.data()),
                               &Size);
        if (R == ERROR_MORE_DATA && Name.size() < 65536) {
            // A longer name or more data than the key reported (a value changed meanwhile).
            Name.resize(Name.size() * 2);
            Data.resize(std::max<size_t>(Data.size() * 2, static_cast<size_t>(Size) + 2));
            continue;
        }
        if (R != ERROR_SUCCESS)
            break;
        ++I;
        Take(std::string(Name.data(), NameLength), Type, Data, Size);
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
    std::optional<TRunPlace> Place = RunPlaceOf(Origin);
    if (!Place) {
        Registry.CloseKey();
        return false;
    }
    Registry.SetRootKey(RootKeyOf(Place->Root));
    Registry.SetView(ViewFlagOf(Place->Wow32));
    if (ReadOnly ? Registry.OpenKeyReadOnly(kRunKeyPath) : Registry.OpenKey(kRunKeyPath, true))
        return true;
    Registry.CloseKey();
    return false;
}

void TRegistry::SetView(REGSAM View) {
    if (View == FView)
        return;
    FView = View;
    CloseKey();
}

void TRegistry::SetRootKey(HKEY Root) {
    if (Root == FRootKey)
        return;
    FRootKey = Root;
    CloseKey();
}

bool TRegistry::OpenKey(const std::string& Path, bool CanCreate) {
    return Open(Path, CanCreate, KEY_ALL_ACCESS);
}

bool TRegistry::OpenKeyReadOnly(const std::string& Path) {
    return Open(Path, false, KEY_READ);
}

bool TRegistry::Open(const std::string& Path, bool CanCreate, REGSAM Access) {
    HKEY Parent = FRootKey;
    std::string Sub = Path;
    if (!Sub.empty() && Sub[0] == '\\')
        Sub.erase(0, 1);
    else if (FCurrentKey)
        Parent = FCurrentKey.Get();
    if (!Parent)
        return false;

    HKEY Key = nullptr;
    LONG R;
    if (CanCreate)
        R = RegCreateKeyExA(Parent, Sub.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, Access | FView, nullptr, &Key,
                            nullptr);
    else
        R = RegOpenKeyExA(Parent, Sub.c_str(), 0, Access | FView, &Key);
    if (R != ERROR_SUCCESS)
        return false;
    FCurrentKey.Attach(Key);
    return true;
}

void TRegistry::WriteTyped(const std::string& Name, const std::string& Value, DWORD Type) {
    // The terminating zero is part of a string value's data.
    LONG R = ERROR_INVALID_HANDLE;
    if (FCurrentKey)
        R = RegSetValueExA(FCurrentKey.Get(), Name.c_str(), 0, Type, reinterpret_cast<const BYTE*>(Value.c_str()),
                           static_cast<DWORD>(Value.size() + 1));
    if (R != ERROR_SUCCESS)
        throw ERegistryException(Formatted("Failed to set data for '%s'", Name));
}

void TRegistry::WriteString(const std::string& Name, const std::string& Value) {
    WriteTyped(Name, Value, REG_SZ);
}

void TRegistry::WriteExpandString(const std::string& Name, const std::string& Value) {
    WriteTyped(Name, Value, REG_EXPAND_SZ);
}

bool TRegistry::TryReadString(const std::string& Name, std::string& Data, DWORD* Type) {
    if (FBuffer.size() < 1024)
        FBuffer.resize(1024);
    return ReadText(FCurrentKey.Get(), FBuffer, Data, Type, [&](DWORD* ValueType, BYTE* Into, DWORD* Size) {
        return RegQueryValueExA(FCurrentKey.Get(), Name.c_str(), nullptr, ValueType, Into, Size);
    });
}

bool TRegistry::ValueExists(const std::string& Name) {
    return FCurrentKey &&
           RegQueryValueExA(FCurrentKey.Get(), Name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

bool TRegistry::Flush() {
    return FCurrentKey && RegFlushKey(FCurrentKey.Get()) == ERROR_SUCCESS;
}

bool TRegistry::DeleteValue(const std::string& Name) {
    return FCurrentKey && RegDeleteValueA(FCurrentKey.Get(), Name.c_str()) == ERROR_SUCCESS;
}

std::vector<std::pair<std::string, std::string>> TRegistry::GetRawValues() {
    std::vector<std::pair<std::string, std::string>> Values;
    EnumValues(FCurrentKey.Get(), Values, [&](std::string Name, DWORD, std::string& Data, DWORD Size) {
        Values.emplace_back(std::move(Name), std::string(Data.data(), Size));
    });
    return Values;
}

bool TRegistry::TryReadStringW(const std::wstring& Name, std::wstring& Data, DWORD* Type) {
    std::wstring Buffer(512, L'\0');
    return ReadText(FCurrentKey.Get(), Buffer, Data, Type, [&](DWORD* ValueType, BYTE* Into, DWORD* Size) {
        return RegQueryValueExW(FCurrentKey.Get(), Name.c_str(), nullptr, ValueType, Into, Size);
    });
}

void TRegistry::ForEachStringValueW(const std::function<void(std::wstring_view Name, std::wstring_view Data)>& Visit) {
    DWORD Count = 0, MaxName = 0, MaxData = 0;
    if (!FCurrentKey || RegQueryInfoKeyW(FCurrentKey.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         &Count, &MaxName, &MaxData, nullptr, nullptr) != ERROR_SUCCESS)
        return;
    std::wstring Name(static_cast<size_t>(MaxName) + 1, L'\0');
    // One character stays free: the stored text may lack its terminating zero.
    std::wstring Data(static_cast<size_t>(MaxData) / sizeof(wchar_t) + 2, L'\0');
    for (DWORD I = 0; I < Count;) {
        DWORD NameLength = static_cast<DWORD>(Name.size());
        DWORD Size = static_cast<DWORD>((Data.size() - 1) * sizeof(wchar_t));
        DWORD Type = REG_NONE;
        LONG R = RegEnumValueW(FCurrentKey.Get(), I, Name.data(), &NameLength, nullptr, &Type,
                               reinterpret_cast<BYTE*>(Data.data()), &Size);
        if (R == ERROR_MORE_DATA && Name.size() < 65536) {
            // A longer name or more data than the key reported (a value changed meanwhile).
            Name.resize(Name.size() * 2);
            Data.resize(std::max<size_t>(Data.size() * 2, Size / sizeof(wchar_t) + 2));
            continue;
        }
        if (R != ERROR_SUCCESS)
            break;
        ++I;
        const std::wstring_view ValueName(Name.data(), NameLength);
        if (Size == 0) {
            Visit(ValueName, std::wstring_view());
        } else if (IsStringType(Type)) {
            // The text up to its first zero, as the ANSI reads give it.
            Data[Size / sizeof(wchar_t)] = L'\0';
            Visit(ValueName, std::wstring_view(Data.c_str()));
        }
    }
}
