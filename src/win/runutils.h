// Starting things: documents and links through the shell, programs as new processes with a
// chosen priority class. Nothing here waits for what it started.
#pragma once

#include <windows.h>

#include <string>

#include "win/handles.h"

// True when FileName's extension (".bat") is Extension, ASCII letters compared without case.
bool HasExtension(const std::string& FileName, const char* Extension);

// Hands a document, web address or mail link to the shell's "open" verb; says nothing.
void ShellOpen(const std::string& Target);

// Starts FileName through the shell in WorkDir (FileName's own folder when WorkDir is empty);
// tells the user when the shell cannot find the file. True when the shell took it.
bool ShellRun(const std::string& FileName,
              const std::string& Params,
              const std::string& WorkDir = "",
              int ShowCmd = SW_SHOWNORMAL);

// Told of each new process before it runs its first instruction: with a hook, RunWithPriority
// starts every program suspended, hands it over and only then lets it run.
class TProcessStartHook {
public:
    virtual ~TProcessStartHook() = default;
    virtual void Suspended(HANDLE Process, DWORD ProcessId) = 0;
};

// No show state of its own: the new process opens its windows as it likes.
constexpr int kDefaultShow = -1;

// Whether a start may show or ask anything. The main window's Test shows the launcher's boxes and
// lets the shell ask what it asks (Open with, the consent prompt). The logon run shows and asks
// nothing: at logon a box waits behind other windows, and everything after it waits with it; it
// says what went wrong in its own window instead.
enum class TLaunchUi : uint8_t { Boxes, Silent };

// Starts FileName as a new process of the priority class Priority, with the command line Windows
// gives a Run value ("FileName" Params). Batch files, and programs that cannot be started as a
// process (documents, folders), go through the shell. A bare name ("ctfmon.exe") is looked up in
// the system folder, the Windows folder and PATH only; when it is not there the user is told and
// nothing starts; OwnFolder is Velmora's folder (empty: the executable's). WorkDir and ShowCmd
// carry what a shortcut asks for; by default the program runs in its own folder and in its own
// window state. Hook, when given, gets the new process while it is suspended.
// What a start came to: the new process (kept by a caller that waits for it), a start through
// the shell, which names no process, nothing found, a program that asks for administrator rights
// (started by nobody: Windows skips such a Run value at logon too), or a file the shell would not
// open. Problem says what went wrong, as the box of TLaunchUi::Boxes says it.
struct TLaunch {
    enum TResult { lrNotFound, lrShell, lrProcess, lrNeedsElevation, lrFailed } Result = lrNotFound;
    DWORD ProcessId = 0;
    UniqueKernelHandle Process;
    std::string Problem;
};

// With TLaunchUi::Silent nothing is shown and nothing asks: a missing program, one that needs
// administrator rights and a file the shell cannot open are only told in the result, and the
// shell is asked for no UI.
TLaunch RunWithPriority(const std::string& FileName,
                        const std::string& Params,
                        DWORD Priority,
                        const std::string& WorkDir = "",
                        int ShowCmd = kDefaultShow,
                        const std::string& OwnFolder = std::string(),
                        TLaunchUi Ui = TLaunchUi::Boxes,
                        TProcessStartHook* Hook = nullptr);

// What RunWithPriority does when CreateProcess refused File with Error: a program that asks for
// administrator rights (error 740) is started by the shell, through the consent
// prompt, only where the user may be asked (Boxes); everything else goes to the shell, after a
// "File not found" when there is no such file.
TLaunch LaunchAfterRefusal(DWORD Error,
                           const std::string& File,
                           const std::string& Params,
                           const std::string& WorkDir,
                           int ShowCmd,
                           TLaunchUi Ui);
