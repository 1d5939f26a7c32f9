// Whether the main window may change the machine's list (what starts for everyone) as it is,
// could get the rights through Windows' consent prompt, or can only show it. Velmora writes the
// machine's list into its own folder and its Run value into HKEY_LOCAL_MACHINE; installed where
// it belongs, only an elevated process may write either. The user's own list needs neither, so
// the window always opens: it asks for the prompt only when the user says so. The logon run never
// comes here: Windows skips a Run value whose program would ask.
#pragma once

#include <string>

// The elevation type of the process's token, as Windows reports it.
enum class TElevationType {
    Default,  // no linked token: a standard user, the built-in Administrator, or no UAC
    Full,     // elevated
    Limited,  // an administrator's filtered token: what the Start menu gives an administrator
};

enum class TStartAction {
    Open,              // as always: everything the window does can be written
    RelaunchElevated,  // the consent prompt would give the rights: offered (a copy started through it)
    ReadOnly,          // the machine's list is shown and every change to it refused, saying why
};

struct TStartFacts {
    TElevationType Elevation;
    bool FolderWritable;  // Velmora's own folder
    bool RunKeyWritable;  // the Run key of HKEY_LOCAL_MACHINE
};

// An administrator who is not elevated may ask; anybody else who cannot write gets a machine's
// list that only shows, since the prompt could not give the process more than it has.
TStartAction DecideStart(const TStartFacts& Facts);

// What the window says when it runs as another account than the user at the desktop (started with
// an administrator's password over the shoulder): its own entries are that account's. Empty when
// the two are the same SID, or either is not known (no shell at the desktop, say). The names are
// those shown for each SID.
std::string OtherAccountNotice(const std::string& DesktopSid,
                               const std::string& DesktopName,
                               const std::string& OwnSid,
                               const std::string& OwnName);
