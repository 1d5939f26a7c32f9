// What the Windows Installer package's modes of Velm.exe tell the administrator when they fail.
// They run unseen, in the middle of an install: no window can say it.
#pragma once

#include <string>

// The prepared command list was refused (Why says what is wrong with it): an error event of
// source "Velmora" in the Application event log, where the installer's own error for the failed
// step follows it, and a line on standard error when Velm.exe has one (a script that redirects
// it). The exit code says the rest.
void ReportCommandListRefused(const std::string& Why);
