// What the main window shows and changes, without the window: the command list with its store
// and lock, the Startup files and Run values Windows would start, and every change that moves an
// entry or writes the list. The window keeps the views, the layout and the dialogs; it names
// entries and commands by the items its rows carry, and asks the session to act on them.
//
// The command list is never only in memory: the session saves it after every change, and
// take-over saves it between its steps, so that a crash or a killed process at any moment leaves
// every startup entry in its Windows place, in the command file, or in both; the journal of the
// step in flight lets the next start settle the last case into one place. While the session is
// read-only (its file kept off, another copy editing, a step unsettled, no rights) every change
// raises ECommandListReadOnly with the reason, and the window refuses it before it asks.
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

    // Why the process cannot write what Velmora writes (its folder, the machine's Run key).
    enum TMissingRights {
        HasRights,
        NeedsRights,  // not elevated: an administrator's consent would give them
        CannotWrite,  // elevated, and still not allowed
    };

    TMainSession(TListPlaces Places, TUser& User);
    TMainSession(const TMainSession&) = delete;
    TMainSession& operator=(const TMainSession&) = delete;

    // The start: the command file and options.ini, the read-only reasons (missing rights, the
    // list lock), Velmora's own Run value, the storage folders, a step left in flight, and the
    // scans. Every step that fails is told and the rest still run.
    void Open(TMissingRights Rights = HasRights);

    const TListPlaces& Places() const { return places_; }
    TCommandList& Commands() { return store_.List(); }
    TRegList& RunValues() { return runValues_; }
    TStartMenuList& StartupFiles() { return startupFiles_; }
    const TCommandStore::TColumnWidths& ColumnWidths() const { return store_.ColumnWidths(); }
    TCommandStore::TColumnWidths ViewWidths(const std::string& Section, size_t Count) const {
        return store_.ViewWidths(Section, Count);
    }

    bool ReadOnly() const { return store_.ReadOnly(); }
    const std::string& ReadOnlyReason() const { return store_.ReadOnlyReason(); }
    // Velmora's folder lets others change what the logon run starts: it registered nothing.
    bool FolderUnsafe() const { return folderUnsafe_; }

    // Manage on "Registry Items" and "Start Menu Items". Entries whose text the ANSI code page
    // cannot hold are passed over and named in Refused, also when the pass stops on an error.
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
    void PutBack(const std::vector<TKeptEntry>& Entries);
    // Unmanage; a command whose entry came back is dropped only when the user says so.
    void Unmanage(const std::vector<TCommand*>& Selected);
    // Moves each selected command one place up or down, keeping their order; false when the
    // first (last) of them is already at the top (bottom) and nothing moved.
    bool MoveUp(const std::vector<TCommand*>& Selected);
    bool MoveDown(const std::vector<TCommand*>& Selected);
    void Delete(const std::vector<TCommand*>& Selected);
    // A new command at the end of the list, for the edit dialog; Kept saves it, Dropped takes it
    // out again.
    TCommand* AddCommand(uint8_t Kind);
    void AddedCommandKept();
    void AddedCommandDropped(TCommand* Command);
    // A command the edit dialog changed.
    void CommandEdited();
    // The check box of a command; true when the change was saved. Any byte but 0 counts as
    // enabled: only a real change is written.
    bool SetEnabled(TCommand& Command, bool Enabled);
    // Open Commands and Save Commands As.
    void OpenList(const std::string& Path);
    void SaveListAs(const std::string& Path);

    // The window closes: the list and options.ini with Widths are written (a read-only session
    // writes nothing) and the lock goes. What cannot be written is told.
    void Close(const TCommandStore::TColumnWidths& Widths, const std::vector<TCommandStore::TViewWidths>& Views = {});
    // Windows is logging off: the list (and Widths, when given) must be on disk before the process
    // may end. Nothing is told.
    void SaveBeforeLogoff(const TCommandStore::TColumnWidths* Widths,
                          const std::vector<TCommandStore::TViewWidths>& Views = {}) noexcept;

    // While Windows asks for administrator rights the elevated copy must find the list free;
    // when the user says No the session takes it back.
    void LetGoOfList();
    void TakeListBack();

private:
    void RegisterSelf();
    void TakeListLock();
    void SettleStepLeftInFlight();
    template <class F>
    void Told(F&& Step);

    TListPlaces places_;
    TUser& user_;
    TRegistry registry_;
    TCommandStore store_;
    // Held while this session may change the command list; without it the session is read-only.
    TListLock lock_;
    TRegList runValues_;
    TStartMenuList startupFiles_;
    bool folderUnsafe_ = false;
    bool closed_ = false;
};
