// Velmora's keeping of removed entries on disk: a command that is deleted and an entry that is
// removed from Windows' place are never simply gone. What they were goes into the keeping folder
// of their place first (a Run value's name, type and data; a Startup file as it was), from where
// "Put back" brings it into Windows' place again exactly.
//
// Each step is one step of the list's journal (Remove, RemoveEntry, PutBack), and the entry of the
// step in flight is made up or taken apart in the keeping's "incoming" folder, which becomes (or
// was) a kept entry's folder by one rename. A crash at any moment leaves the entry in its Windows
// place, in the command list, or in the keeping; the journal names the step and settling finishes
// or undoes it (SettleKeepingStep), so that the entry ends in exactly one of them.
#pragma once

#include <string>
#include <vector>

#include "core/commands.h"
#include "core/journal.h"
#include "core/listplaces.h"
#include "core/removedentries.h"
#include "core/scannedentries.h"

class TRegistry;

// One complete kept entry.
struct TKeptEntry {
    std::string Folder;  // its folder, ending in a backslash
    TRemovedEntry Entry;
    // A Startup file's kept copy.
    std::string FilePath() const { return Folder + Entry.Name; }
};

// The complete entries of both keepings of Places (the machine's and the user's own), oldest
// first. An entry in the user's keeping that names a place of the machine is left out: the user
// may write there, and an administrator must never put back what a user planted.
std::vector<TKeptEntry> KeptEntries(const TListPlaces& Places);

// Why an entry was removed, as the keeping records it.
inline constexpr char kWhyCommandDeleted[] = "Command deleted";
inline constexpr char kWhyRemovedInstead[] = "Command removed; its entry was back in Windows";
inline constexpr char kWhyEntryRemoved[] = "Removed from Windows' startup place";

// Deletes Command from Commands, its entry kept first: a registry command as the Run value its
// restore would write (name, type and data), a start-menu command's stored file as it is (a
// stored file that is missing keeps nothing). A Delay is only deleted. The list is persisted.
void RemoveCommand(TCommandList& Commands, TCommand& Command, const TListPlaces& Places, const char* Why);

// An entry in Windows' place goes into the keeping: a Run value with its name, type and exact
// data (read again now, in UTF-16), a Startup file moved as it is. Commands only carries the
// journal. Raises (ERegistryException, EFileError) and leaves the entry where it was on failure.
void RemoveRunValue(TCommandList& Commands, const TRegStartItem& Item, TRegistry& Registry, const TListPlaces& Places);
void RemoveStartupFile(TCommandList& Commands, const TStartMenuItem& Item, const TListPlaces& Places);

// Puts a kept entry back into Windows' place exactly: the Run value with its type and bytes, the
// file moved back with the access its Startup folder passes down. Never writes over anything: a
// value or file of that name already there refuses (EFileError), and the entry stays kept.
void PutBack(TCommandList& Commands, const TKeptEntry& Kept, TRegistry& Registry, const TListPlaces& Places);

// Settles a Remove, RemoveEntry or PutBack step a crash cut in two, from what the keeping's
// incoming folder, the list and Windows' place hold. A command dropped from List is saved through
// its Persist. Raises std::runtime_error with the reason when the step cannot be settled now.
void SettleKeepingStep(const TJournal& Journal, TCommandList& List, TRegistry& Registry, const TListPlaces& Places);
