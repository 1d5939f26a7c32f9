// Velmora's own files beside the executable, and the key of options.ini that names the command
// file: the main window's command store writes them, the logon run reads them.
#pragma once

inline constexpr char kOptionsFileName[] = "options.ini";
// The command file when options.ini names none.
inline constexpr char kDefaultCommandFile[] = "comms.dat";
// In the section with the empty name ("[]").
inline constexpr char kCommandsKey[] = "Commands";
// The update dialog's list of update servers.
inline constexpr char kServerListFileName[] = "update servers.txt";
