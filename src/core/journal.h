// The step of a take-over or restore that a crash could cut in two, written down before the
// Windows side of it changes and removed when it is done, and how a step found left in flight is
// settled at the next start so that the entry ends in exactly one place.
//
// A take-over appends the command and saves the list before the Run value goes or the file
// moves; a restore puts the value or file back before the command leaves the list. A kill
// between the two leaves the entry in both places (or a command whose file never arrived); the
// journal says which entry that was, and the facts found on disk and in the registry say how far
// the step got.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/commands.h"

enum class TJournalStep : uint8_t {
    TakeOver,
    Restore,
    // A command leaves the list for good: its entry goes into the keeping of removed entries.
    Remove,
    // An entry leaves Windows' place for the keeping of removed entries (no command is involved:
    // Position and Count are 0), and an entry goes back from that keeping into Windows' place.
    RemoveEntry,
    PutBack,
};

// Whether a step is about an entry alone, not about a command of the list.
constexpr bool IsEntryStep(TJournalStep Step) {
    return Step == TJournalStep::RemoveEntry || Step == TJournalStep::PutBack;
}

struct TJournal {
    TJournalStep Step = TJournalStep::TakeOver;
    // Where the command stands in the list while it is in it (1-based), and how many commands the
    // list holds then: after the append of a take-over, before the delete of a restore. A command
    // file of that length with this command at that place still holds it.
    int32_t Position = 0;
    int32_t Count = 0;
    // The command's fields as the command file keeps them.
    uint8_t Kind = 0;
    uint32_t Origin = 0;
    std::string FileName;
    std::string Params;
    int32_t Value = 0;
    std::string Caption;
    uint8_t Enabled = 0;
    // The SID ("S-1-5-21-...") of the user whose Run value or Startup folder the step touches,
    // when it touches one of a user's own: only that user's Velmora may settle it. Empty for a
    // step on the machine's places, which whoever may change the machine's list settles.
    std::string Owner;

    bool operator==(const TJournal&) const = default;
};

// The journal of Command, at Position of a list of Count commands, for Step.
TJournal JournalOf(TJournalStep Step, int32_t Position, int32_t Count, const TCommand& Command);

// The journal's file: text lines, every byte a command can hold written so that a line break in
// a name cannot end its line. A journal without an owner is written as version 1, which Velmoras
// from before lists per user read as well; one with an owner as version 2, the owner's SID on a
// line of its own at the end. ParseJournal accepts exactly what FormatJournal writes and nothing
// else (a damaged or foreign file gives nothing).
std::string FormatJournal(const TJournal& Journal);
std::optional<TJournal> ParseJournal(std::string_view Text);

// Whether Text has the form of a SID as Windows writes one ("S-1-" followed by numbers joined by
// dashes).
bool LooksLikeSid(std::string_view Text);

// Whether a settling run for the user whose SID is UserSid may settle Journal: a step without an
// owner anybody (who may change the list), one with an owner only that user (SIDs compare
// without regard to case).
bool MaySettleAs(const TJournal& Journal, const std::string& UserSid);

// The journal's file beside a command file ("comms.dat" -> "comms.dat.journal").
std::string JournalPathOf(const std::string& CommandFilePath);

// True when List, as read back from the command file, still holds the journal's command: it has
// the journal's length and the command at its place.
bool JournalCommandInList(const TJournal& Journal, TCommandList& List);

// True when a command of List other than the one at the journal's place names the same Startup
// file (the same kind, folder and file name): the stored file is that command's.
bool OtherCommandHoldsFile(const TJournal& Journal, TCommandList& List);

// Where the entry is on Windows' side: its Run value or Startup file is missing, is there as the
// command holds it, or (a Run value only) is there with other data, written since by the program.
enum class TWindowsPlace : uint8_t { Absent, Same, Different };

struct TSettleFacts {
    TJournalStep Step = TJournalStep::TakeOver;
    uint8_t Kind = 0;
    bool InList = false;                            // JournalCommandInList on the saved list
    TWindowsPlace Windows = TWindowsPlace::Absent;  // the Run value, or the file in its Startup folder
    bool Stored = false;                            // a start-menu command's file in its storage folder
    bool StoredHeldByOther = false;                 // OtherCommandHoldsFile on the saved list
};

enum class TSettleAction : uint8_t {
    Nothing,            // the entry is in one place already: only the journal goes
    RemoveFromWindows,  // finish a take-over: delete the Run value, move the file into storage
    DropCommand,        // the entry stays (or is back) where Windows finds it: the command goes
    PutBack,            // a stored file that no command holds goes back into its Startup folder
};

// What makes the entry end in exactly one place, as the uninterrupted step would have left it.
TSettleAction SettleAction(const TSettleFacts& Facts);
