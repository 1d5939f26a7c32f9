// Giving every managed entry back before Velmora is removed: what "Velm.exe /restoreall" does
// when the Windows Installer package uninstalls it. No window is shown.
#pragma once

#include <string>
#include <vector>

#include "core/listplaces.h"

class TRegistry;

// A note in Velmora's folder naming what stayed there, for whoever finds the folder after an
// uninstall; removed again once everything went back.
inline constexpr char kNotRestoredNoteName[] = "Velmora - entries not restored.txt";

struct TRestoreAllReport {
    // One line for each entry that stayed in Velmora's keeping, or for what stopped the run
    // before any entry was touched.
    std::vector<std::string> Problems;
    bool AllBack() const { return Problems.empty(); }
};

// Unmanages every command of the list options.ini in Places.Folder names, first to last, the way the
// main window's Unmanage does, one command at a time: a command that cannot go back stays in the
// list and its stored file stays in its storage folder, and the next one is tried. The list is
// saved after each step. When every command went back, the command file, its journal,
// options.ini, "update servers.txt", the emptied storage folders and an earlier note go; otherwise
// they all stay and the note names what stayed. A list that cannot be read is not touched at all.
// A step that a crash left in flight is settled first (win/settle.h); one that cannot be settled
// now leaves every entry as it is. Velmora's own Run value goes in every case when it names this
// executable.
//
// Without UserPlacesReachable (the process runs as the system account, as an uninstall does on
// Windows) a Run value of HKEY_CURRENT_USER and a file of the user's own Startup folder stay
// managed: that account's HKEY_CURRENT_USER and Startup folder are not the user's who managed them.
TRestoreAllReport RestoreAll(TRegistry& Registry, const TListPlaces& Places, bool UserPlacesReachable = true);

// True when this process runs as the system account (LocalSystem).
bool RunsAsLocalSystem();

// Writes the note into Folder (or removes an old one when everything went back), and tells the
// Application event log.
void ReportRestoreAll(const std::string& Folder, const TRestoreAllReport& Report);
