// The startup entries Windows itself would run, as Velmora last saw them: Run values and
// Startup-folder files, each kind in a list of its own, kept sorted.
#pragma once

#include <cstdint>
#include <string>

#include "core/linklists.h"

// Velmora's own Run value under HKEY_LOCAL_MACHINE. Listed like any other, never managed.
inline constexpr const char kOwnValueName[] = "Velmora (Do not mange!)";

// What a scan noticed about an entry, as bits of its Marks.
enum : uint32_t {
    // Its name or data holds characters that the ANSI code page cannot hold: Name and Data are
    // only approximations, the true text is in WideName and WideData, and it cannot be managed.
    emNotAnsi = 1u << 0,
    // Task Manager's Startup page has it disabled: Windows does not start it at logon.
    emDisabledInWindows = 1u << 1,
};

// The registry keys whose values Windows starts at logon. Velmora manages the Run keys only; the
// others it lists and leaves alone: Windows deletes a RunOnce value when it runs it, and a policy
// value is the administrator's, which the policy would write again.
enum : uint8_t {
    rkRun = 0,
    rkRunOnce = 1,
    rkRunOnceEx = 2,  // a value in a subkey of RunOnceEx: its Name is "subkey\value"
    rkPolicyRun = 3,  // ...\Policies\Explorer\Run
};

// One Run value.
class TRegStartItem : public TObject {
public:
    std::string Name;   // empty for the key's unnamed default value
    std::string Data;   // as stored: environment references are not expanded
    uint32_t Root = 0;  // HKCU_ROOT, HKLM_ROOT, or HKLM32_ROOT for the 32-bit view
    uint32_t Marks = 0;
    uint8_t Key = rkRun;  // which of the keys above holds it
    // The true name and data as Windows holds them; kept only for an entry marked emNotAnsi.
    std::u16string WideName, WideData;
};

// One file in a Startup folder.
class TStartMenuItem : public TObject {
public:
    std::string Name;    // file name without folder
    int32_t Folder = 0;  // index into the list places' StartupFolders
    uint32_t Marks = 0;
    std::u16string WideName;  // the true name; kept only for an entry marked emNotAnsi
};

// Byte-wise, unsigned, case-sensitive; a common prefix makes the shorter string the smaller.
// Negative, zero or positive as A sorts before, with or after B ("Zeta" < "alpha", "Run" < "Run2").
int CompareOrdinal(const std::string& A, const std::string& B);

// Run values: the Run keys before the keys Velmora only reads, then by root (HKEY_CURRENT_USER
// first), then by name. Entries whose ANSI names are equal
// (only an entry marked emNotAnsi can share one) follow in the order of their true names.
TCompareResult CompareRegItems(const void* A, const void* B);
// Startup files: by folder index, then by name, then by true name.
TCompareResult CompareStartMenuItems(const void* A, const void* B);

// True for "desktop.ini" in any ASCII case: the folder's own settings, never a startup entry.
bool IsDesktopIni(const std::string& Name);

class TRegList : public TTypedList<TRegStartItem> {
public:
    TRegList();

    void AddItem(const std::string& Name, const std::string& Data, uint32_t Root, uint32_t Marks = 0);
};

class TStartMenuList : public TTypedList<TStartMenuItem> {
public:
    TStartMenuList();

    void AddItem(const std::string& Name, int32_t Folder, uint32_t Marks = 0);
};
