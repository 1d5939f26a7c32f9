// Carrying out one managed command: start a program, start a file kept in a storage folder
// (a shortcut through its target), or wait. COM must be initialised on the calling thread.
#pragma once

#include <windows.h>

#include <string>

#include "core/commands.h"

void RunCommand(TCommand& Command);

// How long a command makes the run wait, in ms: a Delay's Value kept within 0..1,000,000, so
// that a damaged command file cannot hold up the logon for ever; 0 for every other command.
DWORD DelayTime(const TCommand& Command);

// Reads what a shortcut (.lnk) starts and how: its target, arguments, working directory (empty
// when it names none) and show state. A file that cannot be opened as a shell link, or whose
// path is too long for one, leaves all four as the caller preset them.
void ResolveShortcut(const std::string& Path,
                     std::string& Target,
                     std::string& Arguments,
                     std::string& WorkDir,
                     int& ShowCmd);
