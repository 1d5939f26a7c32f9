// The user's record of the logon runs, in %LOCALAPPDATA%\Velmora\: every logon run appends to
// it, and the main window's "Last logon" view reads it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/timeline.h"

// The record's path: %LOCALAPPDATA%\Velmora\logons.txt, or below the shell's local application
// data folder where the variable is missing (Windows XP). Empty when neither is known.
std::string LogonRecordPath();

// The runs kept in the record at Path, the oldest first; none when it is missing or unreadable.
std::vector<TLogonRun> LoadLogonRuns(const std::string& Path);

// Adds Run to the record at Path, keeping the newest runs, and makes its folder first. Any
// failure (no folder, no right to write, a full disk) leaves the record as it was and is only
// reported by the result: the logon run never stops for its record.
bool AppendLogonRun(const std::string& Path, const TLogonRun& Run);

// Writes Run again in the place of its first write (the same beginning), once its programs were
// measured; appends it when that is gone. Fails as AppendLogonRun does, reported the same way.
bool ReplaceLogonRunIn(const std::string& Path, const TLogonRun& Run);

// The time now as the record stores it (UTC FILETIME).
uint64_t FileTimeNow();
