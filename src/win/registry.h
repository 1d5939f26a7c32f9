// The registry object a session owns and hands to the scans, take-over, restore and
// self-registration: a root key, a view, and at most one open key, opened with full access or for
// reading only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "win/handles.h"

// A registry read or write that failed ("Failed to set data for '%s'", ...).
class ERegistryException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TRegistry {
public:
    TRegistry() = default;
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    HKEY RootKey() const { return rootKey_; }
    // A different root closes the open key; the same root changes nothing. HKEY_CURRENT_USER
    // stands for the user hive set below, when one is.
    void SetRootKey(HKEY Root);
    // The key that stands for HKEY_CURRENT_USER from now on: the root of another user's hive
    // (HKEY_USERS\<SID>, loaded or loaded for the time being), which the uninstall gives back
    // into. Null goes back to the process's own HKEY_CURRENT_USER. Not owned: it must stay open
    // while this registry uses it.
    void SetUserHive(HKEY Hive);

    // The registry view keys are opened in: 0 (the process's own), KEY_WOW64_64KEY or
    // KEY_WOW64_32KEY. A different view closes the open key, as a different root does.
    void SetView(REGSAM View);

    // Opens Path (under the root when it begins with a backslash, else under the open key) with
    // full access, creating it when CanCreate is set. Success closes the key open before; failure
    // leaves it open.
    bool OpenKey(const std::string& Path, bool CanCreate);
    // The same for reading only, never creating: what a user without administrator rights may do
    // under HKEY_LOCAL_MACHINE.
    bool OpenKeyReadOnly(const std::string& Path);
    void CloseKey() { currentKey_.Close(); }
    HKEY CurrentKey() const { return currentKey_.Get(); }

    // Writes a REG_SZ value (or REG_EXPAND_SZ); raises "Failed to set data for '%s'".
    void WriteString(const std::string& Name, const std::string& Value);
    void WriteExpandString(const std::string& Name, const std::string& Value);

    // A value as text: empty when it does not exist or holds no data; for REG_SZ and
    // REG_EXPAND_SZ the text up to its first zero byte, references not expanded. False (and Data
    // empty) for a value of another type with data. Type receives the value's type (REG_NONE when
    // the value does not exist).
    bool TryReadString(const std::string& Name, std::string& Data, DWORD* Type = nullptr);

    bool ValueExists(const std::string& Name);
    bool DeleteValue(const std::string& Name);
    // Makes the open key's changes last beyond a power cut now rather than when Windows gets to
    // it: a Run value that is both deleted and in the command file must not come back.
    bool Flush();

    // Every value of the open key with its data as stored, whatever its type.
    std::vector<std::pair<std::string, std::string>> GetRawValues();

    // The same reads in UTF-16, for names and data the ANSI code page cannot hold: a value as
    // text (false for another type with data), and the open key's text values, each handed to
    // Visit while it is read (the views last only for that call).
    bool TryReadStringW(const std::wstring& Name, std::wstring& Data, DWORD* Type = nullptr);
    void ForEachStringValueW(const std::function<void(std::wstring_view Name, std::wstring_view Data)>& Visit);

private:
    void WriteTyped(const std::string& Name, const std::string& Value, DWORD Type);
    bool Open(const std::string& Path, bool CanCreate, REGSAM Access);

    HKEY rootKey_ = HKEY_CURRENT_USER;
    HKEY userHive_ = nullptr;
    REGSAM view_ = 0;
    UniqueKey currentKey_;
    std::string buffer_;  // reused by the reads: a scan reads a thousand values in a row
};

// The root key an Origin or Root field names (0x80000001 is HKEY_CURRENT_USER); null for a
// number that is not a predefined root key, so that a stray number never reaches the registry
// as a handle.
HKEY RootKeyOf(uint32_t Root);

// Makes Root the registry's root and opens its Run key with full access, creating it when it is
// missing, in the process's own view. When the key cannot be opened no key stays open, so that a
// write that follows fails instead of landing in a key opened before; false then. A null Root
// opens nothing.
bool OpenRunKey(TRegistry& Registry, HKEY Root);

// True on 64-bit Windows, where HKEY_LOCAL_MACHINE's Run key has a 64-bit and a 32-bit view, for
// the 64-bit build and for the 32-bit build alike.
bool HasTwoRegistryViews();
// The view flag for the machine's native view (Wow32 false) or the 32-bit view of 64-bit Windows;
// 0 on a Windows with one view.
REGSAM ViewFlagOf(bool Wow32);

// As OpenRunKey, for the Run key a registry command's Origin (or a scanned value's Root) names,
// in that place's view: HKLM_ROOT the native view, HKLM32_ROOT the 32-bit view. An Origin that
// names no place opens nothing (false). ReadOnly opens for reading and creates nothing.
bool OpenRunKeyOf(TRegistry& Registry, uint32_t Origin, bool ReadOnly = false);
