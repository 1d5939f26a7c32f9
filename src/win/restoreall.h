// Giving every managed entry back before Velmora is removed: what "Velm.exe /restoreall" does
// when the Windows Installer package uninstalls it. No window is shown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/listplaces.h"
#include "win/profiles.h"

class TRegistry;

// A note in Velmora's folder naming what stayed there, for whoever finds the folder after an
// uninstall; removed again once everything went back.
inline constexpr char kNotRestoredNoteName[] = "Velmora - entries not restored.txt";

struct TRestoreAllReport {
    // One line for each entry that stayed in Velmora's keeping, or for what stopped the run
    // before any entry was touched.
    std::vector<std::string> Problems;
    // Nothing could be tried at all: a list was locked by a copy of Velmora that is open, or
    // could not be read. Every entry is still managed.
    bool NothingTried = false;
    // What stayed in each user's own list, for the note in that user's Velmora folder (Folder
    // ends in a backslash; no problems: everything went back and an older note goes).
    struct TUserNote {
        std::string Folder;
        std::vector<std::string> Problems;
    };
    std::vector<TUserNote> UserNotes;
    bool AllBack() const { return Problems.empty(); }
};

// Whether the user places of a list can be reached from this run: the user's registry (a Run
// value of HKEY_CURRENT_USER) and the user's own Startup folder. What cannot be reached stays
// managed, and the reason given here is named in the note.
struct TUserReach {
    bool Registry = true;
    std::string RegistryWhy;
    bool StartupFolder = true;
    std::string StartupFolderWhy;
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
// The same with the user places reached as Reach says.
TRestoreAllReport RestoreAll(TRegistry& Registry, const TListPlaces& Places, const TUserReach& Reach);

// What the uninstall does: gives back the machine's list in Machine.Folder and the own list of
// every profile on the computer (ProfileList), each into its own user's places: that user's
// registry (HKEY_USERS\<SID> while the user is logged on, else the profile's NTUSER.DAT loaded
// for the time being) and that profile's own Startup folder. An older machine's list's commands of
// a user's place go to the user whose SID is UninstallingSid (the one who runs the uninstall), or
// stay, named, when that is a service account or unknown. Every list's lock is taken and every
// list read before anything moves: when one cannot be, nothing is tried (NothingTried). Velmora's
// own Run value goes when it names this executable.
TRestoreAllReport RestoreEveryList(TRegistry& Registry, const TListPlaces& Machine, const std::string& UninstallingSid);

// The check the package runs before the uninstall: why nothing could be tried now (a list locked
// by a copy of Velmora that is open, a list that cannot be read), or empty when the uninstall may
// go ahead. Takes and lets go of every lock; changes nothing.
std::string WhyNothingCanBeRestored(const TListPlaces& Machine);

// The folder of a profile's own list, when the profile has one (comms.dat or options.ini in it);
// empty otherwise. Opens the profile's hive only when the list is not in the default place.
std::string ProfileListFolder(const TProfile& Profile, uint8_t OsKind);

// True when this process runs as the system account (LocalSystem).
bool RunsAsLocalSystem();

// Writes the note into Folder (or removes an old one when everything went back), and into each
// user's folder the note of what stayed in that user's list, and tells the Application event log.
void ReportRestoreAll(const std::string& Folder, const TRestoreAllReport& Report);
