// Process priority classes as a command's Value holds them, and the internal command names.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct TPriorityClass {
    int32_t Value;  // the Windows priority-class creation flag
    const char* Name;
};

constexpr int32_t kIdlePriority = 0x40;
constexpr int32_t kBelowNormalPriority = 0x4000;
constexpr int32_t kNormalPriority = 0x20;
constexpr int32_t kAboveNormalPriority = 0x8000;
constexpr int32_t kHighPriority = 0x80;
constexpr int32_t kRealtimePriority = 0x100;

// All six classes in the order the edit dialog offers them.
inline constexpr std::array<TPriorityClass, 6> kPriorityClasses = {{
    {kIdlePriority, "Idle"},
    {kBelowNormalPriority, "Below Normal"},
    {kNormalPriority, "Normal"},
    {kAboveNormalPriority, "Above Normal"},
    {kHighPriority, "High"},
    {kRealtimePriority, "Realtime"},
}};

// The name of a class value; "" for any other value.
std::string PriorityToName(int32_t Value);

// The value whose name equals Name exactly (case counts); Normal (32) for any other text.
int32_t NameToPriority(const std::string& Name);

// The classes the edit dialog offers on a Windows family: Below Normal and Above Normal exist
// only on 2000, XP and later systems.
std::vector<TPriorityClass> OfferedPriorities(uint8_t OsKind);

// Names of the internal commands; the index is the code a ckInternal command keeps in Origin.
// A Velmora that does not know a code does nothing for it, so new commands only ever add codes.
extern const std::vector<std::string> kInternalCommandNames;
constexpr uint32_t kDelayCommand = 0;           // waits Value ms
constexpr uint32_t kWaitUntilReadyCommand = 1;  // waits for the previous program, at most Value ms

// The list view's "Value" cell of an internal command: "5000 ms" for a Delay, "up to 5000 ms" for
// a wait that may end sooner.
std::string InternalValueText(uint32_t Origin, int32_t Value);
