// Whether the main window may open as it is, must ask Windows for administrator rights first, or
// can only show what starts at logon. Velmora writes into its own folder and the Run key of
// HKEY_LOCAL_MACHINE; installed where it belongs, only an elevated process may write either.
// The logon run never comes here: Windows skips a Run value whose program would ask.
#pragma once

// The elevation type of the process's token, as Windows reports it.
enum class TElevationType {
    Default,  // no linked token: a standard user, the built-in Administrator, or no UAC
    Full,     // elevated
    Limited,  // an administrator's filtered token: what the Start menu gives an administrator
};

enum class TStartAction {
    Open,              // as always: everything the window does can be written
    RelaunchElevated,  // start again through the consent prompt and end
    ReadOnly,          // the window shows the lists and refuses every change, saying why
};

struct TStartFacts {
    TElevationType Elevation;
    bool FolderWritable;  // Velmora's own folder
    bool RunKeyWritable;  // the Run key of HKEY_LOCAL_MACHINE
};

// An administrator who is not elevated is asked once; anybody else who cannot write gets a window
// that only shows, since the prompt could not give the process more than it has.
TStartAction DecideStart(const TStartFacts& Facts);
