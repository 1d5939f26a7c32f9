// Where Windows keeps a startup entry on today's systems: the Run key, which registry view a
// registry command's Origin names, what Task Manager's StartupApproved data says, and how Windows
// compares the names of entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/commands.h"

// The Run key under both roots; the leading backslash makes it absolute to the root.
inline constexpr const char kRunKeyPath[] = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

// The keys Velmora only reads, under the same roots: RunOnce (both roots, both views of the
// machine), RunOnceEx (the machine's), and the Run key of Explorer's policies (both roots).
inline constexpr const char kRunOnceKeyPath[] = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
inline constexpr const char kRunOnceExKeyPath[] = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnceEx";
inline constexpr const char kPolicyRunKeyPath[] =
    "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer\\Run";

// A registry command taken from the 32-bit view of HKEY_LOCAL_MACHINE's Run key (WOW6432Node on
// 64-bit Windows) keeps HKLM_ROOT with this bit set in Origin: the value of KEY_WOW64_32KEY.
// 0x80000202 is no predefined root key, so a Velmora that does not know the bit cannot open a key
// with it and refuses to restore such a command rather than write it into the native view.
// HKLM_ROOT itself keeps meaning the machine's native view, for 32-bit and 64-bit builds alike.
constexpr uint32_t kWow32Bit = 0x00000200u;
constexpr uint32_t HKLM32_ROOT = HKLM_ROOT | kWow32Bit;

// The Run key a registry command's Origin (or a scanned value's Root) names.
struct TRunPlace {
    uint32_t Root = 0;   // HKCU_ROOT, HKLM_ROOT or another predefined root key (0x80000000..7)
    bool Wow32 = false;  // the 32-bit view of a 64-bit Windows
};

// The place Origin names; none for a number that names no Run key this Velmora can reach,
// HKEY_CURRENT_USER with the 32-bit bit among them (that root has a single view).
std::optional<TRunPlace> RunPlaceOf(uint32_t Origin);

// The Origin a value scanned from Root in the given view is kept under.
uint32_t OriginOf(uint32_t Root, bool Wow32);

// Task Manager's Startup page records its state per entry in binary values under
// ...\Explorer\StartupApproved, in the key given here, beside each place.
inline constexpr const char kApprovedKeyPath[] =
    "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\";

// The StartupApproved subkey ("Run", "Run32") for a Run value scanned from Origin; null for an
// Origin without one.
const char* ApprovedRunKeyOf(uint32_t Origin);
// The root whose StartupApproved\StartupFolder key speaks for the files of Startup folder Folder
// on a system of family Kind: HKLM_ROOT for the all-users folder, HKCU_ROOT for the user's own,
// 0 for a folder Task Manager does not show.
uint32_t ApprovedFolderRootOf(uint8_t Kind, size_t Folder);
inline constexpr const char kApprovedFolderKey[] = "StartupFolder";

// The first byte of a StartupApproved value is even while the entry is enabled (2, 6) and odd once
// it has been disabled (3, 7); the time of disabling follows. A value without data says nothing:
// enabled.
bool IsDisabledInWindows(std::string_view ApprovedData);

// Run value names and file names, as Windows compares them: ASCII letters without case. Bytes
// above 127 match only themselves: their case depends on the code page.
bool SameEntryName(const std::string& A, const std::string& B);
