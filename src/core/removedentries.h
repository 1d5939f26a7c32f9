// Velmora's keeping of removed entries: what it keeps of a startup entry it took away for good
// (a deleted command, an entry removed from Windows' place), so that the entry can be put back
// exactly as it was. Each kept entry is a folder of its own in the keeping folder of its place
// (TListPlaces::KeepingFolderFor), holding this record and, for a Startup file, the file itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The record's file in the folder of a kept entry.
inline constexpr char kRemovedRecordName[] = "entry.txt";
// The folder in which the entry of the step in flight is made up or taken apart; only one step is
// ever in flight, and the list's journal names it.
inline constexpr char kRemovedIncomingName[] = "incoming";

enum class TRemovedKind : uint8_t { RunValue, StartupFile };

struct TRemovedEntry {
    TRemovedKind Kind = TRemovedKind::RunValue;
    // A Run value: the root and view as a registry command's Origin keeps them (HKCU_ROOT,
    // HKLM_ROOT, HKLM32_ROOT). A Startup file: the index of its Startup folder.
    uint32_t Origin = 0;
    // The value's name, or the file's name (ANSI code page).
    std::string Name;
    // A Run value: its type (REG_SZ 1, REG_EXPAND_SZ 2) and its data exactly as Windows held it
    // (UTF-16LE bytes with their terminating zero, as RegQueryValueExW gives them).
    uint32_t Type = 0;
    std::string Data;
    // A Startup file: the folder it was in, as it was then (shown; putting back uses Origin).
    std::string Folder;
    // When it was removed ("2024-05-01 12:30:05", local time) and why ("Command deleted", ...).
    std::string When;
    std::string Why;

    bool operator==(const TRemovedEntry&) const = default;
};

// The record as a text file of "Key=value" lines; every byte a name can hold is written so that a
// line break cannot end its line, and Data as hexadecimal. ParseRemovedEntry accepts exactly what
// FormatRemovedEntry writes (a damaged or foreign file gives nothing).
std::string FormatRemovedEntry(const TRemovedEntry& Entry);
std::optional<TRemovedEntry> ParseRemovedEntry(std::string_view Text);

// A Run value's data as Windows stores the text Text: UTF-16LE with its terminating zero.
std::string RunValueBytes(const std::u16string& Text);
// The text a Run value's data holds, up to its first zero: what the lists show of it.
std::u16string RunValueText(std::string_view Bytes);

// The name of a kept entry's folder, from the time it was removed ("2024-05-01 123005") and a
// number that makes it unique (1: no number; 2 and on: " (2)").
std::string KeptFolderName(std::string_view When, int Number);
