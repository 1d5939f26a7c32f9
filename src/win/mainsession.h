// What the main window shows and changes, without the window: the two command lists (the
// machine's beside Velm.exe, and the user's own in the user's profile), each with its store,
// lock and journal, the Startup files and Run values Windows would start, and every change that
// moves an entry or writes a list. The window keeps the views, the layout and the dialogs; it
// names entries and commands by the items its rows carry, and asks the session to act on them.
//
// What belongs to the machine (Run values of HKEY_LOCAL_MACHINE in both views, files of the
// common Startup folder) is managed into the machine's list, what is the user's own (Run values
// of HKEY_CURRENT_USER, files of the user's own Startup folder) into the user's list. A list made
// before lists per user may hold its users' entries in the machine's list: they stay there and
// go on starting for everyone, and the user may move one into the own list.
//
// A list is never only in memory: the session saves it after every change, and take-over saves
// it between its steps, so that a crash or a killed process at any moment leaves every startup
// entry in its Windows place, in a command file, or in both; the journal of the step in flight
// lets the next start settle the last case into one place. Each list can be read-only on its own
// (its file kept off, another copy editing it, a step unsettled, for the machine's list no
// rights): then every change to it raises ECommandListReadOnly with the reason, and the window
// refuses it before it asks.
#pragma once

#include <string>
#include <vector>

#include "core/commands.h"
#include "core/listplaces.h"
#include "core/scannedentries.h"
#include "win/commandstore.h"
#include "win/keeping.h"
#include "win/listlock.h"
#include "win/registry.h"

class TMainSession {
public:
    // What a pass asks or tells in the middle of its work: the window answers with its boxes, a
    // test with what it wants to happen.
    class TUser {
    public:
        enum TTone { Plain, Information, Warning, Error };
        virtual ~TUser() = default;
        // Something the user must know before going on.
        virtual void Tell(const std::string& Text, TTone Tone) = 0;
        // Command's entry is in Windows' place again, where Windows starts it. OtherProgram is the
        // data of a Run value of the command's name that starts another program (empty when the
        // entry is the command's own). True removes the command instead of putting the entry back.
        virtual bool DropInsteadOfRestoring(const TCommand& Command, const std::string& OtherProgram) = 0;
        // At logon Windows starts another copy of Velmora (RunData); true makes it start ExePath.
        virtual bool StartThisCopyInstead(const std::string& RunData, const std::string& ExePath) = 0;
    };

    // Why the process cannot write what the machine's list needs (Velmora's folder, the machine's
    // Run key). The user's own list never needs them.
    enum TMissingRights {
        HasRights,
        NeedsRights,  // not elevated: an administrator's consent would give them
        CannotWrite,  // elevated, and still not allowed
    };

    // Machine: the places of the machine's list (Velmora's folder); Own: those of the running
    // user's own list.
    TMainSession(TListPlaces Machine, TListPlaces Own, TUser& User);
    // The user's own list where the running user keeps it (win/userplaces.h).
    TMainSession(TListPlaces Machine, TUser& User);
    TMainSession(const TMainSession&) = delete;
    TMainSession& operator=(const TMainSession&) = delete;

    // The start: both command files and options.ini, the read-only reasons (missing rights for
    // the machine's list, each list's lock), Velmora's own Run value, the storage folders, a step
    // left in flight in each list, and the scans. Every step that fails is told and the rest still
    // run. A list that is read-only does not take its lock.
    void Open(TMissingRights Rights = HasRights);

    // The machine's list and its places (Open Commands and Save Commands As act on it).
    const TListPlaces& Places() const { return machine_.Places; }
    TCommandList& Commands() { return machine_.Store.List(); }
    // The user's own list and its places.
    const TListPlaces& OwnPlaces() const { return own_.Places; }
    TCommandList& OwnCommands() { return own_.Store.List(); }
    // Whose list holds Command: the machine's (also for a command of neither).
    TListOwner OwnerOf(const TCommand* Command) const;
    // The command a scanned entry is, in either list, when it has come back into Windows' place.
    TCommand* ManagedCommandOf(const TRegStartItem& Item);
    TCommand* ManagedCommandOf(const TStartMenuItem& Item);
    // The name the window shows for the user's own commands: the account's name.
    const std::string& OwnName() const { return ownName_; }

    TRegList& RunValues() { return runValues_; }
    TStartMenuList& StartupFiles() { return startupFiles_; }
    // The window's column widths: the user's own, or the machine's options.ini where the user has
    // none yet.
    const TCommandStore::TColumnWidths& ColumnWidths() const { return own_.Store.ColumnWidths(); }
    // The widths of an entry page's columns (Section): the user's own, or the machine's
    // options.ini where the user has none yet.
    TCommandStore::TColumnWidths ViewWidths(const std::string& Section, size_t Count) const {
        return own_.Store.HasViewWidths(Section) ? own_.Store.ViewWidths(Section, Count)
                                                 : machine_.Store.ViewWidths(Section, Count);
    }

    // The machine's list read-only (no rights, another copy, its file kept off, a step unsettled),
    // and why.
    bool ReadOnly() const { return machine_.Store.ReadOnly(); }
    const std::string& ReadOnlyReason() const { return machine_.Store.ReadOnlyReason(); }
    // The same for the user's own list.
    bool OwnReadOnly() const { return own_.Store.ReadOnly(); }
    const std::string& OwnReadOnlyReason() const { return own_.Store.ReadOnlyReason(); }
    bool ReadOnly(TListOwner Whose) const { return Whose == TListOwner::User ? OwnReadOnly() : ReadOnly(); }
    const std::string& ReadOnlyReason(TListOwner Whose) const {
        return Whose == TListOwner::User ? OwnReadOnlyReason() : ReadOnlyReason();
    }
    // Velmora's folder lets others change what the logon run starts: it registered nothing.
    bool FolderUnsafe() const { return folderUnsafe_; }

    // The list a Manage of this entry changes: the one whose command it came back as, else the
    // user's own for an entry in the user's places, the machine's for every other.
    TListOwner TargetOf(const TRegStartItem& Item);
    TListOwner TargetOf(const TStartMenuItem& Item);
    // The reason the first read-only list among those the items, commands or owners name gives;
    // empty when every one of them may change.
    std::string WhyNot(const std::vector<TRegStartItem*>& Items);
    std::string WhyNot(const std::vector<TStartMenuItem*>& Items);
    std::string WhyNot(const std::vector<TCommand*>& Commands) const;

    // Manage on "Registry Items" and "Start Menu Items", each entry into the list TargetOf names.
    // Entries whose text the ANSI code page cannot hold are passed over and named in Refused, also
    // when the pass stops on an error. Nothing moves while a list it needs is read-only.
    void ManageRunValues(const std::vector<TRegStartItem*>& Items, std::vector<std::wstring>& Refused);
    void ManageStartupFiles(const std::vector<TStartMenuItem*>& Items, std::vector<std::wstring>& Refused);
    // Remove entry: each entry goes into the keeping of removed entries of its place, then leaves
    // Windows' place and its list. A value of a key Velmora only reads, and an entry whose text the
    // ANSI code page cannot hold, are passed over. An error stops the pass; the entries before it
    // are removed.
    void RemoveRunValues(const std::vector<TRegStartItem*>& Items);
    void RemoveStartupFiles(const std::vector<TStartMenuItem*>& Items);
    // What the keeping holds, and Put back: each entry into Windows' place exactly as it was, and
    // listed again. An entry whose place is taken stops the pass with the reason.
    std::vector<TKeptEntry> KeptEntries() const;
    // Why an entry of a place cannot be removed or put back now: the list whose journal and
    // places serve that place (the user's own for the user's places) is read-only. Empty when it
    // may change.
    std::string WhyNotKeep(bool RunValue, uint32_t Origin);
    void PutBack(const std::vector<TKeptEntry>& Entries);
    // Unmanage; a command whose entry came back is dropped only when the user says so.
    void Unmanage(const std::vector<TCommand*>& Selected);
    // Moves each selected command one place up or down within its own list, keeping their order;
    // a list whose first (last) selected command is at its top (bottom) moves none of them. False
    // when nothing moved.
    bool MoveUp(const std::vector<TCommand*>& Selected);
    bool MoveDown(const std::vector<TCommand*>& Selected);
    void Delete(const std::vector<TCommand*>& Selected);
    // A new command at the end of a list, for the edit dialog: the machine's while it may change,
    // else the user's own. Kept saves it in the list Whose names (moving it there first, an added
    // program then starting from the user's own place); Dropped takes it out again.
    TCommand* AddCommand(uint8_t Kind);
    void AddedCommandKept();
    void AddedCommandKept(TCommand* Command, TListOwner Whose);
    void AddedCommandDropped(TCommand* Command);
    // A command the edit dialog changed.
    void CommandEdited();
    void CommandEdited(TCommand* Command);
    // Whether Command is one an older list keeps for everyone although its entry is in the user's
    // places, which MoveToOwnList can take into the user's own list.
    bool CanMoveToOwnList(const TCommand* Command) const;
    // Takes such a command into the user's own list, with its stored file: the entry goes back to
    // the user's place and is managed from there into the own list, both as kill-safe as any
    // unmanage and manage, and the new command gets the old one's name, priority and check box.
    void MoveToOwnList(TCommand* Command);
    // The check box of a command; true when the change was saved. Any byte but 0 counts as
    // enabled: only a real change is written.
    bool SetEnabled(TCommand& Command, bool Enabled);
    // Open Commands and Save Commands As, on the machine's list.
    void OpenList(const std::string& Path);
    void SaveListAs(const std::string& Path);

    // The window closes: each list that may change is written, with Widths and the entry pages'
    // Views in the user's options.ini (and in the machine's, for older versions), and the locks
    // go. What cannot be written is told.
    void Close(const TCommandStore::TColumnWidths& Widths, const std::vector<TCommandStore::TViewWidths>& Views = {});
    // Windows is logging off: the lists (and Widths, when given) must be on disk before the
    // process may end. Nothing is told.
    void SaveBeforeLogoff(const TCommandStore::TColumnWidths* Widths,
                          const std::vector<TCommandStore::TViewWidths>& Views = {}) noexcept;

    // While Windows asks for administrator rights the elevated copy must find the lists free;
    // when the user says No the session takes back what it held.
    void LetGoOfList();
    void TakeListBack();

private:
    struct TPart {
        explicit TPart(TListPlaces P) : Places(std::move(P)), Store(Places.Folder) {}
        TListPlaces Places;
        TCommandStore Store;
        // Held while this session may change the list; without it the list is read-only.
        TListLock Lock;
        bool HeldLock = false;
    };

    TPart& PartOf(TListOwner Whose) { return Whose == TListOwner::User ? own_ : machine_; }
    TPart& PartOf(const TCommand* Command) { return PartOf(OwnerOf(Command)); }
    // The list whose journal and places serve the removal or putting back of an entry of a place.
    TPart& KeepingPartOf(bool RunValue, uint32_t Origin);
    void RegisterSelf();
    void TakeListLocks();
    void SettleStepLeftInFlight(TPart& Part);
    void Save(TPart& Part);
    // MoveUp and MoveDown: Move moves the selected commands within one list, true when it did.
    bool MoveInEachList(const std::vector<TCommand*>& Selected,
                        bool (*Move)(TCommandList&, const std::vector<TCommand*>&));
    template <class F>
    void Told(F&& Step);

    TUser& user_;
    TRegistry registry_;
    TPart machine_;
    TPart own_;
    std::string ownName_;
    TRegList runValues_;
    TStartMenuList startupFiles_;
    bool folderUnsafe_ = false;
    bool closed_ = false;
};
