// Carrying out one managed command: start a program, start a file kept in a storage folder
// (a shortcut through its target), or wait. COM must be initialised on the calling thread.
#pragma once

#include <windows.h>

#include <string>

#include "core/commands.h"
#include "core/listplaces.h"
#include "core/timeline.h"
#include "win/handles.h"
#include "win/runutils.h"

struct TCommandResult {
    TOutcome Outcome = TOutcome::NoAction;
    DWORD ProcessId = 0;
    std::string Detail;   // why it was skipped (a program that needs administrator rights, ...)
    std::string Problem;  // what went wrong in the start, as the launcher says it; empty when nothing did
};

// Carries out Command, a command of the list whose places are Places (a start-menu command's
// file is in its storage folders). Previous holds the process the command before it started, if
// any; a "Wait until ready" waits for it. Afterwards Previous holds the process this command
// started (or nothing), so the handle of a program lives only until the next command has run.
// Ui: whether the start may show boxes and let the shell ask (runutils.h); the logon run's may not.
// Hook, when given, gets each new process before it runs (the logon run measures it).
TCommandResult RunCommand(TCommand& Command,
                          const TListPlaces& Places,
                          UniqueKernelHandle& Previous,
                          TLaunchUi Ui = TLaunchUi::Boxes,
                          TProcessStartHook* Hook = nullptr);
// One command on its own (the main window's Test button): nothing before it to wait for.
TCommandResult RunCommand(TCommand& Command, const TListPlaces& Places);

// How long a command makes the run wait, in ms: a Delay's Value kept within 0..1,000,000, so
// that a damaged command file cannot hold up the logon for ever; 0 for every other command.
DWORD DelayTime(const TCommand& Command);
// The longest a "Wait until ready" waits, in ms, kept within the same range; 0 for every other
// command.
DWORD LongestReadyWait(const TCommand& Command);

// Waits until Process is ready for input (a program with windows waits for its first input), or,
// for a program without a message queue, until its processor use has been low for a moment;
// at most Longest ms. Ready when it became ready (or ended), GaveUp when the time ran out first.
TOutcome WaitUntilReady(HANDLE Process, DWORD Longest);

// Reads what a shortcut (.lnk) starts and how: its target, arguments, working directory (empty
// when it names none) and show state. A file that cannot be opened as a shell link, or whose
// path is too long for one, leaves all four as the caller preset them.
void ResolveShortcut(const std::string& Path,
                     std::string& Target,
                     std::string& Arguments,
                     std::string& WorkDir,
                     int& ShowCmd);
