/*
 * Builds the text lines of the progress window from a command's caption and the run's position.
 */
#include "core/progress.h"

#include <cstdint>

std::string ProgressCaption(const std::string& Caption) {
    return Caption + " ...";
}

std::string ProgressPercent(int Position, int Max) {
    if (Max <= 0)
        return "0%";
    // The multiplication is done in 64 bits so that Position * 100 cannot overflow int. For
    // example, 2 of 3 gives 66%.
    const int64_t percent = static_cast<int64_t>(Position) * 100 / Max;
    return std::to_string(percent) + "%";
}

std::string StartedByWindowsCaption(const std::string& Caption) {
    return Caption + ": not started, Windows starts it itself";
}
