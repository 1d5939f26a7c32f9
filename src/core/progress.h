// Texts of the logon progress window.
#pragma once

#include <string>

// The caption line while a command runs: Caption + " ...".
std::string ProgressCaption(const std::string& Caption);

// Position * 100 / Max with the remainder dropped, as "%d%%". An empty run (Max <= 0) shows "0%".
std::string ProgressPercent(int Position, int Max);

// The line for a command that is not started because Windows starts its program itself this
// time.
std::string StartedByWindowsCaption(const std::string& Caption);
