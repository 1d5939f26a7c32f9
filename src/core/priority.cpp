/*
 * Maps priority-class values to and from their names through kPriorityClasses, lists the classes
 * offered on each Windows family, and formats the value cell of internal commands.
 */
#include "core/priority.h"

#include "core/windowsfamily.h"

const std::vector<std::string> kInternalCommandNames = {"Delay", "Wait until ready"};

std::string InternalValueText(uint32_t Origin, int32_t Value) {
    std::string ms = std::to_string(Value) + " ms";
    // Only the wait-until-ready code gets the "up to" prefix. Delay and any unknown code show the
    // bare milliseconds.
    return Origin == kWaitUntilReadyCommand ? "up to " + ms : ms;
}

std::string PriorityToName(int32_t Value) {
    for (const TPriorityClass& p : kPriorityClasses)
        if (p.Value == Value)
            return p.Name;
    return std::string();
}

int32_t NameToPriority(const std::string& Name) {
    for (const TPriorityClass& p : kPriorityClasses)
        if (Name == p.Name)
            return p.Value;
    // An unknown name, or one that differs only in case, falls back to Normal instead of failing.
    return kNormalPriority;
}

std::vector<TPriorityClass> OfferedPriorities(uint8_t OsKind) {
    // osOther is among the families given all six classes. Every other kind loses Below Normal and
    // Above Normal.
    const bool allSix = OsKind == osWinXP || OsKind == osWin2000 || OsKind == osOther;
    std::vector<TPriorityClass> offered;
    for (const TPriorityClass& p : kPriorityClasses)
        if (allSix || (p.Value != kBelowNormalPriority && p.Value != kAboveNormalPriority))
            offered.push_back(p);
    return offered;
}
