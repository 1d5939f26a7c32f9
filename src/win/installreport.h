// What the Windows Installer package's modes of Velm.exe tell the administrator when they fail.
// They run unseen, in the middle of an install: no window can say it.
#pragma once

#include <string>

// The prepared command list was refused (Why says what is wrong with it): an error event of
// source "Velmora" in the Application event log, where the installer's own error for the failed
// step follows it, and a line on standard error when Velm.exe has one (a script that redirects
// it). The exit code says the rest.
void ReportCommandListRefused(const std::string& Why);

// Where the package's check before an uninstall leaves its answer, and the property its search
// puts it in: HKEY_CURRENT_USER\Software\Velmora, value "Uninstall stopped".
inline constexpr char kRestoreCheckKey[] = "Software\\Velmora";
inline constexpr char kRestoreCheckValue[] = "Uninstall stopped";

// Leaves Why (nothing could be given back now) for the package, or takes an older answer away
// when Why is empty.
void RecordRestoreCheck(const std::string& Why);

// The uninstall goes on (all was well, or UNINSTALLANYWAY): the answer of the check is of no more
// use, and goes from the uninstalling user's registry (HKEY_USERS\<UserSid>; the package's
// uninstall runs as the system account).
void ForgetRestoreCheck(const std::string& UserSid);
