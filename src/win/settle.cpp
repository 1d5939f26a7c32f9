#include "win/settle.h"

#include <windows.h>

#include "core/cmdline.h"
#include "core/fileio.h"
#include "core/listplaces.h"
#include "core/stringutils.h"
#include "core/trustpaths.h"
#include "win/filesecurity.h"
#include "win/keeping.h"
#include "win/registry.h"
#include "win/takeover.h"

namespace {

struct TUnsettled {
    std::string Why;
};

// The Run value as the command would hold it: missing, the same program and parameters, or
// something the program wrote since. Looked at in the view the value came from ("(32-bit)" values
// live in the 32-bit view of HKEY_LOCAL_MACHINE), and only read: a standard user's logon run may
// read the machine's Run key, and a step that needs no write is settled there too.
TWindowsPlace RunValuePlace(const TJournal& J, TRegistry& Registry) {
    if (!OpenRunKeyOf(Registry, J.Origin, true))
        throw TUnsettled{"its Run key cannot be opened"};
    std::string data;
    DWORD type = REG_NONE;
    const bool text = Registry.TryReadString(J.Caption, data, &type);
    if (type == REG_NONE && !Registry.ValueExists(J.Caption))
        return TWindowsPlace::Absent;
    if (!text)
        return TWindowsPlace::Different;
    // Whatever files exist now: a restore writes the data as it was taken, whose split by the
    // files of today may differ from the command's.
    return SplitsInto(data, J.FileName, J.Params) ? TWindowsPlace::Same : TWindowsPlace::Different;
}

std::string StartupPath(const TJournal& J, const TListPlaces& Places) {
    return Places.StartupFolders[J.Origin] + J.FileName;
}

void Move(const std::string& From, const std::string& To) {
    // A plain move: it never overwrites.
    if (!MoveFileA(From.c_str(), To.c_str()))
        throw TUnsettled{"moving " + Quoted(From) + " to " + Quoted(To) + " failed: " + LastSystemErrorText()};
}

void Carry(const TJournal& J,
           TSettleAction Action,
           TCommandList& List,
           TRegistry& Registry,
           const TListPlaces& Places) {
    switch (Action) {
        case TSettleAction::Nothing: return;
        case TSettleAction::RemoveFromWindows:
            if (J.Kind == ckProgram) {
                // Write access is asked for only here, for the one step that changes the key: a
                // run without it (a standard user's, for HKEY_LOCAL_MACHINE) leaves the step to
                // one that has it.
                if (!OpenRunKeyOf(Registry, J.Origin))
                    throw TUnsettled{"its Run key cannot be opened for writing"};
                if (!Registry.DeleteValue(J.Caption) && Registry.ValueExists(J.Caption))
                    throw TUnsettled{"its Run value cannot be deleted"};
                Registry.Flush();
            } else {
                Move(StartupPath(J, Places), Places.StoredFilePath(J.Origin, J.FileName));
                SecureStoredFile(Places.StoredFilePath(J.Origin, J.FileName));
            }
            return;
        case TSettleAction::PutBack:
            Move(Places.StoredFilePath(J.Origin, J.FileName), StartupPath(J, Places));
            GiveFolderAccess(StartupPath(J, Places));
            return;
        case TSettleAction::DropCommand:
            List.GoTo(J.Position);
            List.DeleteCurrent();
            List.PersistNow();
            return;
    }
}

}  // namespace

TSettleOutcome SettleStepInFlight(TCommandList& List,
                                  const std::string& JournalPath,
                                  TRegistry& Registry,
                                  const TListPlaces& Places,
                                  const std::function<bool()>& MaySettle) {
    TSettleOutcome outcome;
    std::string text;
    try {
        if (!ReadWholeFile(JournalPath, text))
            return outcome;
    } catch (const std::exception& e) {
        outcome.Result = TSettleOutcome::Unsettled;
        outcome.Why = e.what();
        return outcome;
    }
    outcome.Journal = ParseJournal(text);
    if (!outcome.Journal) {
        outcome.Result = TSettleOutcome::Damaged;
        return outcome;
    }
    const TJournal& j = *outcome.Journal;
    // Another user's Run value or Startup file is not in this user's places: settled here, the
    // step would delete or move this user's entry of the same name.
    if (!MaySettleAs(j, Places.UserSid)) {
        outcome.Result = TSettleOutcome::Unsettled;
        outcome.Why = "the entry is one of another user's own (" + j.Owner +
                      "), and only that user's Velmora can settle it, when that user starts it";
        return outcome;
    }
    if (MaySettle && !MaySettle()) {
        outcome.Result = TSettleOutcome::Unsettled;
        outcome.Why = "another copy of Velmora is changing the command list";
        return outcome;
    }
    try {
        if (j.Step == TJournalStep::Remove || IsEntryStep(j.Step)) {
            SettleKeepingStep(j, List, Registry, Places);
            DeleteFileA(JournalPath.c_str());
            outcome.Result = TSettleOutcome::Settled;
            return outcome;
        }
        TSettleFacts facts;
        facts.Step = j.Step;
        facts.Kind = j.Kind;
        facts.InList = JournalCommandInList(j, List);
        if (j.Kind == ckProgram) {
            facts.Windows = RunValuePlace(j, Registry);
        } else if (j.Kind == ckStartMenu) {
            // Only a bare name in a Startup folder this Windows has is ever joined to a folder.
            if (!Places.HasStartupFolder(j.Origin) || !IsOwnFolderFileName(j.FileName) || j.FileName == ".")
                throw TUnsettled{"it names no file of a Startup folder of this Windows"};
            facts.Windows = FileExists(StartupPath(j, Places)) ? TWindowsPlace::Same : TWindowsPlace::Absent;
            facts.Stored = FileExists(Places.StoredFilePath(j.Origin, j.FileName));
            facts.StoredHeldByOther = OtherCommandHoldsFile(j, List);
        }
        outcome.Action = SettleAction(facts);
        Carry(j, outcome.Action, List, Registry, Places);
    } catch (const TUnsettled& u) {
        outcome.Result = TSettleOutcome::Unsettled;
        outcome.Why = u.Why;
        return outcome;
    } catch (const std::exception& e) {
        outcome.Result = TSettleOutcome::Unsettled;
        outcome.Why = e.what();
        return outcome;
    }
    // Settling again finds the entry in one place and does nothing more: a journal that cannot be
    // deleted now does no harm.
    DeleteFileA(JournalPath.c_str());
    outcome.Result = TSettleOutcome::Settled;
    return outcome;
}

std::string UnsettledText(const TSettleOutcome& Outcome) {
    std::string what = "an entry";
    if (Outcome.Journal)
        what = Quoted(Outcome.Journal->Kind == ckStartMenu ? Outcome.Journal->FileName : Outcome.Journal->Caption);
    const char* doing = "unmanaging ";
    if (Outcome.Journal)
        switch (Outcome.Journal->Step) {
            case TJournalStep::TakeOver: doing = "managing "; break;
            case TJournalStep::Remove: doing = "deleting the command "; break;
            case TJournalStep::RemoveEntry: doing = "removing "; break;
            case TJournalStep::PutBack: doing = "putting back "; break;
            default: break;
        }
    return std::string("Velmora was stopped while it was ") + doing + what +
           ", and cannot finish that step now: " + Outcome.Why +
           ".\n\nUntil it can, nothing can be managed or unmanaged and the list cannot be changed; the logon run "
           "does not start that entry. Start Velmora again once the cause is gone.";
}
