#include "win/mainsession.h"

#include <windows.h>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

#include "core/cmdline.h"
#include "core/journal.h"
#include "core/managedentries.h"
#include "core/stringutils.h"
#include "core/windowsplaces.h"
#include "win/entryscans.h"
#include "win/executable.h"
#include "win/filesecurity.h"
#include "win/keeping.h"
#include "win/selfregistration.h"
#include "win/settle.h"
#include "win/startupfolders.h"
#include "win/takeover.h"
#include "win/trust.h"
#include "win/userplaces.h"
#include "win/widetext.h"

namespace {

constexpr char kNeedsRightsReason[] =
    "Velmora needs administrator rights to change what starts at logon for everyone. Choose \"Restart as "
    "administrator\" above the lists to give them.";
constexpr char kCannotWriteReason[] =
    "Velmora cannot write to its folder or to the Run key of all users, so it cannot change what starts at logon "
    "for everyone.";
constexpr char kNoOwnFolderReason[] =
    "Velmora cannot tell where your own list is kept: Windows names no local application data folder inside your "
    "profile.";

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

bool MoveUpIn(TCommandList& List, const std::vector<TCommand*>& Selected) {
    const std::vector<int32_t> positions = PositionsOf(List, Selected);
    if (positions.empty() || positions.front() == 1)
        return false;
    for (int32_t position : positions)
        List.Exchange(position, position - 1);
    return true;
}

bool MoveDownIn(TCommandList& List, const std::vector<TCommand*>& Selected) {
    const std::vector<int32_t> positions = PositionsOf(List, Selected);
    if (positions.empty() || positions.back() == List.Count())
        return false;
    for (auto position = positions.rbegin(); position != positions.rend(); ++position)
        List.Exchange(*position, *position + 1);
    return true;
}

// The items of Items a Manage takes into the list Whose.
template <class T, class F>
std::vector<T*> ItemsFor(const std::vector<T*>& Items, TListOwner Whose, F&& TargetOf) {
    std::vector<T*> picked;
    for (T* item : Items)
        if (TargetOf(*item) == Whose)
            picked.push_back(item);
    return picked;
}

}  // namespace

TMainSession::TMainSession(TListPlaces Machine, TListPlaces Own, TUser& User)
    : user_(User), machine_(std::move(Machine)), own_(std::move(Own)) {
    ownName_ = AccountNameOf(own_.Places.UserSid);
    // One keeping for the user's places, whichever list an entry was removed from: the one inside
    // the user's own list folder (whose numbered folders it never clashes with).
    if (!own_.Places.Folder.empty()) {
        own_.Places.UserFolder = own_.Places.Folder;
        machine_.Places.UserFolder = own_.Places.Folder;
    }
    for (TPart* part : {&machine_, &own_}) {
        part->Store.Notify = [this](const std::string& Text, bool Error) {
            user_.Tell(Text, Error ? TUser::Error : TUser::Plain);
        };
    }
    // A step on one of the user's own entries names its user, so that no other user's Velmora
    // settles it in the wrong places; the machine's own entries name nobody.
    machine_.Store.OwnerOf = [this](const TJournal& Journal) {
        return machine_.Places.InUserPlace(Journal.Kind, Journal.Origin) ? machine_.Places.UserSid : std::string();
    };
    own_.Store.OwnerOf = [this](const TJournal&) { return own_.Places.UserSid; };
}

TMainSession::TMainSession(TListPlaces Machine, TUser& User) : TMainSession(Machine, UserListPlaces(Machine), User) {}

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
    machine_.Store.Open();
    if (own_.Places.Folder.empty())
        own_.Store.SetReadOnly(kNoOwnFolderReason);
    else
        // A user who never had a list of their own keeps the widths the machine's options.ini
        // has, as before.
        own_.Store.Open(&machine_.Store.ColumnWidths());
    if (Rights != HasRights)
        // Nothing that would be refused is tried: the value stays as it is.
        machine_.Store.SetReadOnly(Rights == NeedsRights ? kNeedsRightsReason : kCannotWriteReason);
    else {
        // Files stored before Velmora secured what it stores keep the owner and access of the
        // Startup folder they came from, which other users' logon runs refuse: mended first, so
        // that the check before self-registration sees them as they now are.
        Told([this] { MendStoredFiles(machine_.Places.Folder); });
        // Without administrator rights the value cannot be written; the rest works all the same.
        Told([this] { RegisterSelf(); });
        Told([this] { CreateStorageFolders(machine_.Places); });
    }
    if (!own_.Store.ReadOnly())
        Told([this] { CreateStorageFolders(own_.Places); });
    TakeListLocks();
    // Before the scans, so that they show every entry where it ends up.
    Told([this] { SettleStepLeftInFlight(machine_); });
    Told([this] { SettleStepLeftInFlight(own_); });
    Told([this] { LoadStartMenuList(startupFiles_, machine_.Places); });
    Told([this] { LoadRegList(runValues_, registry_); });
}

void TMainSession::RegisterSelf() {
    // The value starts Velmora in every user's logon, administrators' included: from a folder that
    // others may change it would hand them those sessions, and the logon run would refuse to
    // start anything anyway.
    if (CheckLogonTrust(machine_.Places.Folder, Commands().ListFileName)) {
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

void TMainSession::TakeListLocks() {
    // A list this window cannot change anyway leaves its lock to a window that can.
    std::string why;
    bool machineElsewhere = false, ownElsewhere = false;
    for (TPart* part : {&machine_, &own_}) {
        if (part->Store.ReadOnly())
            continue;
        part->HeldLock = part->Lock.Take(part->Places) == TListLock::Held;
        if (part->HeldLock)
            continue;
        (part == &machine_ ? machineElsewhere : ownElsewhere) = true;
        if (why.empty())
            why = part->Lock.Why();
    }
    if (!machineElsewhere && !ownElsewhere)
        return;
    const bool both = (machineElsewhere || machine_.Store.ReadOnly()) && (ownElsewhere || own_.Store.ReadOnly());
    const std::string whose = both ? "nothing can be managed, unmanaged or changed in it"
                              : machineElsewhere
                                  ? "the entries of everyone cannot be managed, unmanaged or changed in it"
                                  : "your own entries cannot be managed, unmanaged or changed in it";
    const std::string reason = why + "\n\nThis window shows the lists, but " + whose +
                               ". Close the other copy and start Velmora again to make changes.";
    if (machineElsewhere)
        machine_.Store.SetReadOnly(reason);
    if (ownElsewhere)
        own_.Store.SetReadOnly(reason);
    user_.Tell(reason, TUser::Information);
}

void TMainSession::SettleStepLeftInFlight(TPart& Part) {
    // A read-only list may not settle: the step may be another copy's, still in flight.
    if (Part.Store.ReadOnly())
        return;
    const TSettleOutcome outcome =
        SettleStepInFlight(Part.Store.List(), Part.Store.JournalPath(), registry_, Part.Places);
    if (outcome.Result == TSettleOutcome::Unsettled) {
        // A new step would write its journal over this one's.
        Part.Store.SetReadOnly(UnsettledText(outcome));
        user_.Tell(Part.Store.ReadOnlyReason(), TUser::Error);
    } else if (outcome.Result == TSettleOutcome::Damaged) {
        // Nothing in it can be trusted to name an entry; the file is kept for whoever looks.
        const std::string damaged = Part.Store.JournalPath() + " (damaged)";
        MoveFileExA(Part.Store.JournalPath().c_str(), damaged.c_str(), MOVEFILE_REPLACE_EXISTING);
        user_.Tell("Velmora found a note of an unfinished step that it cannot read, and kept it as " + Quoted(damaged) +
                       ". Look at the lists: an entry may be both in Windows' place and managed.",
                   TUser::Warning);
    }
}

TListOwner TMainSession::OwnerOf(const TCommand* Command) const {
    return Command && PositionOf(own_.Store.List(), Command) ? TListOwner::User : TListOwner::Machine;
}

TCommand* TMainSession::ManagedCommandOf(const TRegStartItem& Item) {
    if (TCommand* command = ::ManagedCommandOf(Commands(), Item))
        return command;
    return ::ManagedCommandOf(OwnCommands(), Item);
}

TCommand* TMainSession::ManagedCommandOf(const TStartMenuItem& Item) {
    if (TCommand* command = ::ManagedCommandOf(Commands(), Item))
        return command;
    return ::ManagedCommandOf(OwnCommands(), Item);
}

TListOwner TMainSession::TargetOf(const TRegStartItem& Item) {
    if (::ManagedCommandOf(Commands(), Item))
        return TListOwner::Machine;
    if (::ManagedCommandOf(OwnCommands(), Item))
        return TListOwner::User;
    return machine_.Places.InUserPlace(ckProgram, Item.Root) ? TListOwner::User : TListOwner::Machine;
}

TListOwner TMainSession::TargetOf(const TStartMenuItem& Item) {
    if (::ManagedCommandOf(Commands(), Item))
        return TListOwner::Machine;
    if (::ManagedCommandOf(OwnCommands(), Item))
        return TListOwner::User;
    return Item.Folder >= 0 && machine_.Places.InUserPlace(ckStartMenu, static_cast<uint32_t>(Item.Folder))
               ? TListOwner::User
               : TListOwner::Machine;
}

std::string TMainSession::WhyNot(const std::vector<TRegStartItem*>& Items) {
    for (const TRegStartItem* item : Items)
        if (item->Name != kOwnValueName && !(item->Marks & emNotAnsi) && ReadOnly(TargetOf(*item)))
            return ReadOnlyReason(TargetOf(*item));
    return std::string();
}

std::string TMainSession::WhyNot(const std::vector<TStartMenuItem*>& Items) {
    for (const TStartMenuItem* item : Items)
        if (!(item->Marks & emNotAnsi) && ReadOnly(TargetOf(*item)))
            return ReadOnlyReason(TargetOf(*item));
    return std::string();
}

std::string TMainSession::WhyNot(const std::vector<TCommand*>& Selected) const {
    for (const TCommand* command : Selected)
        if (ReadOnly(OwnerOf(command)))
            return ReadOnlyReason(OwnerOf(command));
    return std::string();
}

void TMainSession::ManageRunValues(const std::vector<TRegStartItem*>& Items, std::vector<std::wstring>& Refused) {
    if (const std::string why = WhyNot(Items); !why.empty())
        throw ECommandListReadOnly(why);
    auto target = [this](const TRegStartItem& Item) { return TargetOf(Item); };
    // Each list takes its own entries; the targets are worked out before anything moves.
    const std::vector<TRegStartItem*> forMachine = ItemsFor(Items, TListOwner::Machine, target);
    const std::vector<TRegStartItem*> forOwn = ItemsFor(Items, TListOwner::User, target);
    ManageRegItems(Commands(), runValues_, registry_, forMachine, &Refused);
    ManageRegItems(OwnCommands(), runValues_, registry_, forOwn, &Refused);
}

void TMainSession::ManageStartupFiles(const std::vector<TStartMenuItem*>& Items, std::vector<std::wstring>& Refused) {
    if (const std::string why = WhyNot(Items); !why.empty())
        throw ECommandListReadOnly(why);
    auto target = [this](const TStartMenuItem& Item) { return TargetOf(Item); };
    const std::vector<TStartMenuItem*> forMachine = ItemsFor(Items, TListOwner::Machine, target);
    const std::vector<TStartMenuItem*> forOwn = ItemsFor(Items, TListOwner::User, target);
    ManageStartMenuItems(Commands(), startupFiles_, machine_.Places, forMachine, &Refused);
    ManageStartMenuItems(OwnCommands(), startupFiles_, own_.Places, forOwn, &Refused);
}

TMainSession::TPart& TMainSession::KeepingPartOf(bool RunValue, uint32_t Origin) {
    // A user's place is the user's own list's business: its step goes into the user's journal and
    // its entry into the user's keeping. Without a list of the user's own, the machine's serves.
    if (machine_.Places.IsUserPlace(RunValue, Origin) && !own_.Places.Folder.empty())
        return own_;
    return machine_;
}

std::string TMainSession::WhyNotKeep(bool RunValue, uint32_t Origin) {
    const TPart& part = KeepingPartOf(RunValue, Origin);
    return part.Store.ReadOnly() ? part.Store.ReadOnlyReason() : std::string();
}

void TMainSession::RemoveRunValues(const std::vector<TRegStartItem*>& Items) {
    for (TRegStartItem* item : Items) {
        if (!PositionOf(runValues_, item) || (item->Marks & emNotAnsi) || item->Key != rkRun ||
            item->Name == kOwnValueName)
            continue;
        TPart& part = KeepingPartOf(true, item->Root);
        RemoveRunValue(part.Store.List(), *item, registry_, part.Places);
        runValues_.GoTo(PositionOf(runValues_, item));
        runValues_.DeleteCurrent();
    }
}

void TMainSession::RemoveStartupFiles(const std::vector<TStartMenuItem*>& Items) {
    for (TStartMenuItem* item : Items) {
        if (!PositionOf(startupFiles_, item) || (item->Marks & emNotAnsi))
            continue;
        TPart& part = KeepingPartOf(false, static_cast<uint32_t>(item->Folder));
        RemoveStartupFile(part.Store.List(), *item, part.Places);
        startupFiles_.GoTo(PositionOf(startupFiles_, item));
        startupFiles_.DeleteCurrent();
    }
}

std::vector<TKeptEntry> TMainSession::KeptEntries() const {
    // The machine's places name both keepings (the user's is the one in the user's list folder),
    // and leave out what a user may have planted in the user's own keeping for a machine's place.
    return ::KeptEntries(machine_.Places);
}

void TMainSession::PutBack(const std::vector<TKeptEntry>& Entries) {
    for (const TKeptEntry& kept : Entries) {
        const TRemovedEntry& e = kept.Entry;
        TPart& part = KeepingPartOf(e.Kind == TRemovedKind::RunValue, e.Origin);
        ::PutBack(part.Store.List(), kept, registry_, part.Places);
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
    if (const std::string why = WhyNot(Selected); !why.empty())
        throw ECommandListReadOnly(why);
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
    for (TPart* part : {&machine_, &own_})
        UnmanageCommands(part->Store.List(), runValues_, startupFiles_, registry_, part->Places, Selected, dropInstead);
}

void TMainSession::Save(TPart& Part) {
    Part.Store.Save();
}

bool TMainSession::MoveInEachList(const std::vector<TCommand*>& Selected,
                                  bool (*Move)(TCommandList&, const std::vector<TCommand*>&)) {
    if (const std::string why = WhyNot(Selected); !why.empty())
        throw ECommandListReadOnly(why);
    bool moved = false;
    for (TPart* part : {&machine_, &own_}) {
        if (Move(part->Store.List(), Selected)) {
            Save(*part);
            moved = true;
        }
    }
    return moved;
}

bool TMainSession::MoveUp(const std::vector<TCommand*>& Selected) {
    return MoveInEachList(Selected, MoveUpIn);
}

bool TMainSession::MoveDown(const std::vector<TCommand*>& Selected) {
    return MoveInEachList(Selected, MoveDownIn);
}

void TMainSession::Delete(const std::vector<TCommand*>& Selected) {
    if (const std::string why = WhyNot(Selected); !why.empty())
        throw ECommandListReadOnly(why);
    for (TPart* part : {&machine_, &own_}) {
        std::vector<TCommand*> commands;
        for (const int32_t position : PositionsOf(part->Store.List(), Selected))
            commands.push_back(part->Store.List().GoTo(position));
        if (commands.empty())
            continue;
        // Each entry goes into the keeping of its own list's places before its command leaves
        // the list, which is saved then.
        for (TCommand* command : commands)
            RemoveCommand(part->Store.List(), *command, part->Places, kWhyCommandDeleted);
        Save(*part);
    }
}

TCommand* TMainSession::AddCommand(uint8_t Kind) {
    TPart& part = ReadOnly() && !OwnReadOnly() ? own_ : machine_;
    TCommand* command = part.Store.List().NewCommand(Kind);
    // An added program of the user's own starts from the user's place, should it ever be
    // unmanaged.
    if (&part == &own_ && Kind == ckProgram)
        command->Origin = HKCU_ROOT;
    return command;
}

void TMainSession::AddedCommandKept() {
    Save(machine_);
}

void TMainSession::AddedCommandKept(TCommand* Command, TListOwner Whose) {
    TPart& from = PartOf(Command);
    TPart& to = PartOf(Whose);
    if (&from != &to) {
        if (to.Store.ReadOnly())
            throw ECommandListReadOnly(to.Store.ReadOnlyReason());
        if (const int32_t position = PositionOf(from.Store.List(), Command))
            from.Store.List().Remove(true, position);
        to.Store.List().Append(Command);
        if (Command->Kind == ckProgram)
            Command->Origin = Whose == TListOwner::User ? HKCU_ROOT : HKLM_ROOT;
    }
    Save(to);
}

void TMainSession::AddedCommandDropped(TCommand* Command) {
    // Taken out by identity, wherever the cursor went.
    TCommandList& list = PartOf(Command).Store.List();
    if (const int32_t position = PositionOf(list, Command)) {
        list.GoTo(position);
        list.DeleteCurrent();
    }
}

void TMainSession::CommandEdited() {
    Save(machine_);
}

void TMainSession::CommandEdited(TCommand* Command) {
    Save(PartOf(Command));
}

bool TMainSession::CanMoveToOwnList(const TCommand* Command) const {
    return Command && OwnerOf(Command) == TListOwner::Machine && PositionOf(machine_.Store.List(), Command) &&
           machine_.Places.InUserPlace(Command->Kind, Command->Origin) && !own_.Places.Folder.empty();
}

void TMainSession::MoveToOwnList(TCommand* Command) {
    if (!CanMoveToOwnList(Command))
        return;
    for (TPart* part : {&machine_, &own_})
        if (part->Store.ReadOnly())
            throw ECommandListReadOnly(part->Store.ReadOnlyReason());
    const TCommand kept = *Command;
    // Back into the user's place, as Unmanage would: the entry is then where Windows finds it,
    // never in neither list, and nothing is written over an entry that came back meanwhile.
    UnmanageCommands(Commands(), runValues_, startupFiles_, registry_, machine_.Places, {Command});
    // Then managed from there into the own list, like any entry of the user's.
    auto isKept = [&kept](const TCommand& C) {
        return C.Kind == kept.Kind && C.Origin == kept.Origin &&
               SameEntryName(kept.Kind == ckProgram ? C.Caption : C.FileName,
                             kept.Kind == ckProgram ? kept.Caption : kept.FileName);
    };
    std::vector<std::wstring> refused;
    if (kept.Kind == ckProgram) {
        std::vector<TRegStartItem*> items;
        for (TRegStartItem* candidate : runValues_)
            if (candidate->Root == kept.Origin && !(candidate->Marks & emNotAnsi) &&
                SameEntryName(candidate->Name, kept.Caption))
                items.push_back(candidate);
        ManageRegItems(OwnCommands(), runValues_, registry_, items, &refused);
    } else {
        std::vector<TStartMenuItem*> items;
        for (TStartMenuItem* candidate : startupFiles_)
            if (candidate->Folder >= 0 && static_cast<uint32_t>(candidate->Folder) == kept.Origin &&
                !(candidate->Marks & emNotAnsi) && SameEntryName(candidate->Name, kept.FileName))
                items.push_back(candidate);
        ManageStartMenuItems(OwnCommands(), startupFiles_, own_.Places, items, &refused);
    }
    TCommand* moved = nullptr;
    for (TCommand* candidate : OwnCommands())
        if (isKept(*candidate))
            moved = candidate;
    if (!moved)
        return;
    // What the user chose for it stays as it was.
    moved->Caption = kept.Caption;
    moved->Value = kept.Value;
    moved->Enabled = kept.Enabled;
    Save(own_);
}

bool TMainSession::SetEnabled(TCommand& Command, bool Enabled) {
    if ((Command.Enabled != 0) == Enabled)
        return false;
    TPart& part = PartOf(&Command);
    if (part.Store.ReadOnly())
        throw ECommandListReadOnly(part.Store.ReadOnlyReason());
    Command.Enabled = Enabled ? 1 : 0;
    Save(part);
    return true;
}

void TMainSession::OpenList(const std::string& Path) {
    machine_.Store.OpenFile(Path);
}

void TMainSession::SaveListAs(const std::string& Path) {
    machine_.Store.SaveAs(Path);
}

void TMainSession::Close(const TCommandStore::TColumnWidths& Widths,
                         const std::vector<TCommandStore::TViewWidths>& Views) {
    if (closed_)
        return;
    closed_ = true;
    // A read-only list writes nothing: the list and options.ini stay as they were.
    for (TPart* part : {&own_, &machine_}) {
        if (part->Store.ReadOnly())
            continue;
        // The window closes whatever happens here; the user learns which file was not written.
        try {
            part->Store.Save();
        } catch (const std::exception& e) {
            user_.Tell("The command list could not be saved to " + Quoted(part->Store.ListPath()) + ": " + e.what(),
                       TUser::Error);
        }
        try {
            part->Store.SaveOptions(Widths, Views);
        } catch (const std::exception& e) {
            user_.Tell("The settings could not be saved to " + Quoted(part->Store.OptionsPath()) + ": " + e.what(),
                       TUser::Error);
        }
    }
    LetGoOfList();
}

void TMainSession::SaveBeforeLogoff(const TCommandStore::TColumnWidths* Widths,
                                    const std::vector<TCommandStore::TViewWidths>& Views) noexcept {
    if (closed_)
        return;
    for (TPart* part : {&own_, &machine_}) {
        if (part->Store.ReadOnly())
            continue;
        try {
            part->Store.Save();
            if (Widths)
                part->Store.SaveOptions(*Widths, Views);
        } catch (...) {
            // Windows ends the process next; the list was saved after the last change already.
        }
    }
}

void TMainSession::LetGoOfList() {
    for (TPart* part : {&machine_, &own_})
        part->Lock.Release();
}

void TMainSession::TakeListBack() {
    for (TPart* part : {&machine_, &own_})
        if (part->HeldLock)
            part->Lock.Take(part->Places);
}
