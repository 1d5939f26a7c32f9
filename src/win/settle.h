// Settling, at the next start, a take-over or restore that a crash cut in two: the journal
// beside the command file names the entry, the registry and the folders say where it really is,
// and the step is completed or undone so that the entry ends in exactly one place.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/journal.h"
#include "core/listplaces.h"

class TRegistry;

struct TSettleOutcome {
    enum TResult {
        NoJournal,  // nothing was in flight
        Settled,    // the entry is in one place now and the journal is gone
        Damaged,    // the journal cannot be read as one; it is left where it is
        Unsettled,  // the step could not be finished or undone now; the journal stays
    };
    TResult Result = NoJournal;
    std::optional<TJournal> Journal;  // as read, for Settled and Unsettled
    TSettleAction Action = TSettleAction::Nothing;
    std::string Why;  // for Unsettled: what stood in the way
};

// Reads the journal at JournalPath (a single failed open when there is none) and settles its step
// against List, which holds the command file as read. A command dropped from List is saved through
// the list's Persist. The Run value is looked at and changed through Registry; a start-menu step
// moves files between the Startup folders and the storage folders of Places.
// MaySettle, asked only when there is a journal, says whether this copy may settle now (it holds
// the list's lock); when it says no the step stays unsettled. A step whose journal names an owner
// other than the user of Places (Places.UserSid) stays unsettled too: its entry is in that user's
// places, not in these.
TSettleOutcome SettleStepInFlight(TCommandList& List,
                                  const std::string& JournalPath,
                                  TRegistry& Registry,
                                  const TListPlaces& Places,
                                  const std::function<bool()>& MaySettle = {});

// The text that tells the user which entry's step could not be settled, and why.
std::string UnsettledText(const TSettleOutcome& Outcome);
