#include "win/settle.h"

#include <windows.h>

#include "core/cmdline.h"
#include "core/fileio.h"
#include "core/listplaces.h"
#include "core/stringutils.h"
#include "core/trustpaths.h"
#include "win/filesecurity.h"
#include "win/registry.h"
#include "win/takeover.h"

namespace {

struct TUnsettled {
    std::string Why;
};

// The Run value as the command would hold it: missing, the same program and parameters, or
// something the program wrote since.
TWindowsPlace RunValuePlace(const TJournal& J, TRegistry& Registry) {
    if (!OpenRunKey(Registry, RootKeyOf(J.Origin)))
        throw TUnsettled{"its Run key cannot be opened"};
    std::string Data;
    DWORD Type = REG_NONE;
    const bool Text = Registry.TryReadString(J.Caption, Data, &Type);
    if (Type == REG_NONE && !Registry.ValueExists(J.Caption))
        return TWindowsPlace::Absent;
    if (!Text)
        return TWindowsPlace::Different;
    std::string FileName, Params;
    SplitCommandLine(Data, FileName, Params);
    return FileName == J.FileName && Params == J.Params ? TWindowsPlace::Same : TWindowsPlace::Different;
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
                if (!OpenRunKey(Registry, RootKeyOf(J.Origin)) ||
                    (!Registry.DeleteValue(J.Caption) && Registry.ValueExists(J.Caption)))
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
    TSettleOutcome Outcome;
    std::string Text;
    try {
        if (!ReadWholeFile(JournalPath, Text))
            return Outcome;
    } catch (const std::exception& e) {
        Outcome.Result = TSettleOutcome::Unsettled;
        Outcome.Why = e.what();
        return Outcome;
    }
    Outcome.Journal = ParseJournal(Text);
    if (!Outcome.Journal) {
        Outcome.Result = TSettleOutcome::Damaged;
        return Outcome;
    }
    const TJournal& J = *Outcome.Journal;
    if (MaySettle && !MaySettle()) {
        Outcome.Result = TSettleOutcome::Unsettled;
        Outcome.Why = "another copy of Velmora is changing the command list";
        return Outcome;
    }
    try {
        TSettleFacts Facts;
        Facts.Step = J.Step;
        Facts.Kind = J.Kind;
        Facts.InList = JournalCommandInList(J, List);
        if (J.Kind == ckProgram) {
            Facts.Windows = RunValuePlace(J, Registry);
        } else if (J.Kind == ckStartMenu) {
            // Only a bare name in a Startup folder this Windows has is ever joined to a folder.
            if (!Places.HasStartupFolder(J.Origin) || !IsOwnFolderFileName(J.FileName) || J.FileName == ".")
                throw TUnsettled{"it names no file of a Startup folder of this Windows"};
            Facts.Windows = FileExists(StartupPath(J, Places)) ? TWindowsPlace::Same : TWindowsPlace::Absent;
            Facts.Stored = FileExists(Places.StoredFilePath(J.Origin, J.FileName));
            Facts.StoredHeldByOther = OtherCommandHoldsFile(J, List);
        }
        Outcome.Action = SettleAction(Facts);
        Carry(J, Outcome.Action, List, Registry, Places);
    } catch (const TUnsettled& u) {
        Outcome.Result = TSettleOutcome::Unsettled;
        Outcome.Why = u.Why;
        return Outcome;
    } catch (const std::exception& e) {
        Outcome.Result = TSettleOutcome::Unsettled;
        Outcome.Why = e.what();
        return Outcome;
    }
    // Settling again finds the entry in one place and does nothing more: a journal that cannot be
    // deleted now does no harm.
    DeleteFileA(JournalPath.c_str());
    Outcome.Result = TSettleOutcome::Settled;
    return Outcome;
}

std::string UnsettledText(const TSettleOutcome& Outcome) {
    std::string What = "an entry";
    if (Outcome.Journal)
        What = Quoted(Outcome.Journal->Kind == ckStartMenu ? Outcome.Journal->FileName : Outcome.Journal->Caption);
    const bool TakeOver = Outcome.Journal && Outcome.Journal->Step == TJournalStep::TakeOver;
    return std::string("Velmora was stopped while it was ") + (TakeOver ? "managing " : "unmanaging ") + What +
           ", and cannot finish that step now: " + Outcome.Why +
           ".\n\nUntil it can, nothing can be managed or unmanaged and the list cannot be changed; the logon run "
           "does not start that entry. Start Velmora again once the cause is gone.";
}
