#include "win/mainsession.h"

#include <windows.h>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

#include "core/cmdline.h"
#include "core/managedentries.h"
#include "core/stringutils.h"
#include "win/entryscans.h"
#include "win/executable.h"
#include "win/filesecurity.h"
#include "win/keeping.h"
#include "win/selfregistration.h"
#include "win/settle.h"
#include "win/startupfolders.h"
#include "win/takeover.h"
#include "win/trust.h"
#include "win/widetext.h"

namespace {

constexpr char kNeedsRightsReason[] =
    "Velmora needs administrator rights to change what starts at logon. Choose \"Restart as administrator\" above "
    "the lists to give them.";
constexpr char kCannotWriteReason[] =
    "Velmora cannot write to its folder or to the Run key of all users, so it cannot change what starts at logon.";

// The commands of Selected that List holds, each once, by their 1-based places in ascending
// order.
std::vector<int32_t> PositionsOf(const TCommandList& List, const std::vector<TCommand*>& Selected) {
    std::vector<int32_t> positions;
    for (const TCommand* command : Selected)
        if (const int32_t position = PositionOf(List, command))
            positions.push_back(position);
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    return positions;
}

}  // namespace

TMainSession::TMainSession(TListPlaces Places, TUser& User)
    : places_(std::move(Places)), user_(User), store_(places_.Folder) {
    store_.Notify = [this](const std::string& Text, bool Error) {
        user_.Tell(Text, Error ? TUser::Error : TUser::Plain);
    };
}

// Runs one step of the start; what it raises is told, and the start goes on.
template <class F>
void TMainSession::Told(F&& Step) {
    try {
        Step();
    } catch (const std::exception& e) {
        user_.Tell(e.what(), TUser::Error);
    } catch (...) {
        user_.Tell("An unexpected error occurred.", TUser::Error);
    }
}

void TMainSession::Open(TMissingRights Rights) {
    // The command file's name first: the check before self-registration covers that file.
    store_.Open();
    if (Rights != HasRights)
        // Nothing that would be refused is tried: the value stays as it is.
        store_.SetReadOnly(Rights == NeedsRights ? kNeedsRightsReason : kCannotWriteReason);
    else {
        // Files stored before Velmora secured what it stores keep the owner and access of the
        // Startup folder they came from, which other users' logon runs refuse: mended first, so
        // that the check before self-registration sees them as they now are.
        Told([this] { MendStoredFiles(places_.Folder); });
        // Without administrator rights the value cannot be written; the rest works all the same.
        Told([this] { RegisterSelf(); });
    }
    Told([this] { CreateStorageFolders(places_); });
    TakeListLock();
    // Before the scans, so that they show every entry where it ends up.
    Told([this] { SettleStepLeftInFlight(); });
    Told([this] { LoadStartMenuList(startupFiles_, places_); });
    Told([this] { LoadRegList(runValues_, registry_); });
}

void TMainSession::RegisterSelf() {
    // The value starts Velmora in every user's logon, administrators' included: from a folder that
    // others may change it would hand them those sessions, and the logon run would refuse to
    // start anything anyway.
    if (CheckLogonTrust(places_.Folder, Commands().ListFileName)) {
        folderUnsafe_ = true;
        return;
    }
    const std::string exe = ExecutablePath();
    std::string data;
    // The other copy may be the one the administrator installed: only the user may move it.
    if (OwnRunTarget(registry_, exe, data) == TOwnRunTarget::Other && !user_.StartThisCopyInstead(data, exe))
        return;
    SelfRegister(registry_);
}

void TMainSession::TakeListLock() {
    if (lock_.Take(places_.Folder) == TListLock::Held)
        return;
    store_.SetReadOnly(lock_.Why() +
                       "\n\nThis window shows the lists, but nothing can be managed, unmanaged or changed in it. "
                       "Close the other copy and start Velmora again to make changes.");
    user_.Tell(store_.ReadOnlyReason(), TUser::Information);
}

void TMainSession::SettleStepLeftInFlight() {
    // A read-only session may not settle: the step may be another copy's, still in flight.
    if (store_.ReadOnly())
        return;
    const TSettleOutcome outcome = SettleStepInFlight(Commands(), store_.JournalPath(), registry_, places_);
    if (outcome.Result == TSettleOutcome::Unsettled) {
        // A new step would write its journal over this one's.
        store_.SetReadOnly(UnsettledText(outcome));
        user_.Tell(store_.ReadOnlyReason(), TUser::Error);
    } else if (outcome.Result == TSettleOutcome::Damaged) {
        // Nothing in it can be trusted to name an entry; the file is kept for whoever looks.
        const std::string damaged = store_.JournalPath() + " (damaged)";
        MoveFileExA(store_.JournalPath().c_str(), damaged.c_str(), MOVEFILE_REPLACE_EXISTING);
        user_.Tell("Velmora found a note of an unfinished step that it cannot read, and kept it as " + Quoted(damaged) +
                       ". Look at the lists: an entry may be both in Windows' place and managed.",
                   TUser::Warning);
    }
}

void TMainSession::ManageRunValues(const std::vector<TRegStartItem*>& Items, std::vector<std::wstring>& Refused) {
    ManageRegItems(Commands(), runValues_, registry_, Items, &Refused);
}

void TMainSession::ManageStartupFiles(const std::vector<TStartMenuItem*>& Items, std::vector<std::wstring>& Refused) {
    ManageStartMenuItems(Commands(), startupFiles_, places_, Items, &Refused);
}

void TMainSession::RemoveRunValues(const std::vector<TRegStartItem*>& Items) {
    for (TRegStartItem* item : Items) {
        if (!PositionOf(runValues_, item) || (item->Marks & emNotAnsi) || item->Key != rkRun ||
            item->Name == kOwnValueName)
            continue;
        RemoveRunValue(Commands(), *item, registry_, places_);
        runValues_.GoTo(PositionOf(runValues_, item));
        runValues_.DeleteCurrent();
    }
}

void TMainSession::RemoveStartupFiles(const std::vector<TStartMenuItem*>& Items) {
    for (TStartMenuItem* item : Items) {
        if (!PositionOf(startupFiles_, item) || (item->Marks & emNotAnsi))
            continue;
        RemoveStartupFile(Commands(), *item, places_);
        startupFiles_.GoTo(PositionOf(startupFiles_, item));
        startupFiles_.DeleteCurrent();
    }
}

std::vector<TKeptEntry> TMainSession::KeptEntries() const {
    return ::KeptEntries(places_);
}

void TMainSession::PutBack(const std::vector<TKeptEntry>& Entries) {
    for (const TKeptEntry& kept : Entries) {
        ::PutBack(Commands(), kept, registry_, places_);
        const TRemovedEntry& e = kept.Entry;
        if (e.Kind == TRemovedKind::StartupFile) {
            startupFiles_.AddItem(e.Name, static_cast<int32_t>(e.Origin));
        } else {
            std::string data;
            WideToAnsi(AsWide(RunValueText(e.Data)), data);
            runValues_.AddItem(e.Name, data, e.Origin);
        }
    }
}

void TMainSession::Unmanage(const std::vector<TCommand*>& Selected) {
    // An entry its program put back is started by Windows anyway: restoring would write over it.
    auto dropInstead = [this](const TCommand& Command) {
        // A value of that name may start another program (an added program's caption can name
        // any value): the user must see what would stay and what would go before answering.
        std::string present;
        if (Command.Kind == ckProgram && OpenRunKeyOf(registry_, Command.Origin, true) &&
            registry_.TryReadString(Command.Caption, present) && !StartsSameProgram(Command, present, SplitCommandLine))
            return user_.DropInsteadOfRestoring(Command, present);
        return user_.DropInsteadOfRestoring(Command, std::string());
    };
    UnmanageCommands(Commands(), runValues_, startupFiles_, registry_, places_, Selected, dropInstead);
}

bool TMainSession::MoveUp(const std::vector<TCommand*>& Selected) {
    const std::vector<int32_t> positions = PositionsOf(Commands(), Selected);
    if (positions.empty() || positions.front() == 1)
        return false;
    for (int32_t position : positions)
        Commands().Exchange(position, position - 1);
    store_.Save();
    return true;
}

bool TMainSession::MoveDown(const std::vector<TCommand*>& Selected) {
    const std::vector<int32_t> positions = PositionsOf(Commands(), Selected);
    if (positions.empty() || positions.back() == Commands().Count())
        return false;
    for (auto position = positions.rbegin(); position != positions.rend(); ++position)
        Commands().Exchange(*position, *position + 1);
    store_.Save();
    return true;
}

void TMainSession::Delete(const std::vector<TCommand*>& Selected) {
    std::vector<TCommand*> commands;
    for (const int32_t position : PositionsOf(Commands(), Selected))
        commands.push_back(Commands().GoTo(position));
    // Each entry goes into the keeping before its command leaves the list, which is saved then.
    for (TCommand* command : commands)
        RemoveCommand(Commands(), *command, places_, kWhyCommandDeleted);
    store_.Save();
}

TCommand* TMainSession::AddCommand(uint8_t Kind) {
    return Commands().NewCommand(Kind);
}

void TMainSession::AddedCommandKept() {
    store_.Save();
}

void TMainSession::AddedCommandDropped(TCommand* Command) {
    // Taken out by identity, wherever the cursor went.
    if (const int32_t position = PositionOf(Commands(), Command)) {
        Commands().GoTo(position);
        Commands().DeleteCurrent();
    }
}

void TMainSession::CommandEdited() {
    store_.Save();
}

bool TMainSession::SetEnabled(TCommand& Command, bool Enabled) {
    if ((Command.Enabled != 0) == Enabled)
        return false;
    Command.Enabled = Enabled ? 1 : 0;
    store_.Save();
    return true;
}

void TMainSession::OpenList(const std::string& Path) {
    store_.OpenFile(Path);
}

void TMainSession::SaveListAs(const std::string& Path) {
    store_.SaveAs(Path);
}

void TMainSession::Close(const TCommandStore::TColumnWidths& Widths,
                         const std::vector<TCommandStore::TViewWidths>& Views) {
    if (closed_)
        return;
    closed_ = true;
    // A read-only session writes nothing: the list and options.ini stay as they were.
    if (!store_.ReadOnly()) {
        // The window closes whatever happens here; the user learns which file was not written.
        try {
            store_.Save();
        } catch (const std::exception& e) {
            user_.Tell("The command list could not be saved to " + Quoted(store_.ListPath()) + ": " + e.what(),
                       TUser::Error);
        }
        try {
            store_.SaveOptions(Widths, Views);
        } catch (const std::exception& e) {
            user_.Tell("The settings could not be saved to " + Quoted(store_.OptionsPath()) + ": " + e.what(),
                       TUser::Error);
        }
    }
    lock_.Release();
}

void TMainSession::SaveBeforeLogoff(const TCommandStore::TColumnWidths* Widths,
                                    const std::vector<TCommandStore::TViewWidths>& Views) noexcept {
    if (closed_ || store_.ReadOnly())
        return;
    try {
        store_.Save();
        if (Widths)
            store_.SaveOptions(*Widths, Views);
    } catch (...) {
        // Windows ends the process next; the list was saved after the last change already.
    }
}

void TMainSession::LetGoOfList() {
    lock_.Release();
}

void TMainSession::TakeListBack() {
    lock_.Take(places_.Folder);
}
