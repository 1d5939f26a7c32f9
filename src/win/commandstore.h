// The command list and the files that keep it beside the executable: the command file, options.ini
// that names it for the logon run, and the copies Velmora makes so that no list is ever written
// over by another.
//
// Every write of the command file and of options.ini goes through this class (WriteList and
// WriteOptions), and every rule about when and where the list is written lives here. The main
// window shows the list, changes it, and asks the store to save it after each change; take-over
// and restore reach the same save through the list's Persist hook, which the store sets.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/commands.h"
#include "win/runvaluesfile.h"

class TIniFile;

// Raised by every write of a read-only store; the text is the reason.
class ECommandListReadOnly : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raised by Open Commands and Save Commands As for a file whose name cannot be a command list in
// Velmora's folder; the text names the file and says why. Nothing has changed then.
class ENotACommandFile : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TCommandStore {
public:
    // options.ini keeps the width of each column of the command view under a key of its own in
    // [Columns], in the view's order: 0 "Enabled", 1 "Name", 2 "Command", 3 "Parameters",
    // 4 "Priority" as ever, and each column added since under a new key (5 "Publisher", 6 "Impact",
    // 7 "For"), so that the widths an older Velmora wrote keep their meaning.
    static constexpr int kPublisherColumnKey = 5;
    static constexpr int kImpactColumnKey = 6;
    static constexpr int kForColumnKey = 7;
    static constexpr std::array<int, 8> kColumnKeys = {
        0, 1, 2, 3, 4, kPublisherColumnKey, kImpactColumnKey, kForColumnKey};
    static constexpr int kColumnCount = static_cast<int>(kColumnKeys.size());
    static constexpr int kDefaultColumnWidth = 150;
    using TColumnWidths = std::vector<int>;
    // The place in the view of the column whose width options.ini keeps under Key; -1 for none.
    static constexpr int ColumnOfKey(int Key) {
        for (int i = 0; i < kColumnCount; ++i)
            if (kColumnKeys[i] == Key)
                return i;
        return -1;
    }
    // The widths of another view's columns, in a section of its own (keys "0" and on).
    struct TViewWidths {
        std::string Section;
        TColumnWidths Widths;
    };

    // Folder holds the command file, options.ini and the copies; it ends in a backslash (AppDir).
    explicit TCommandStore(std::string Folder);
    TCommandStore(const TCommandStore&) = delete;
    TCommandStore& operator=(const TCommandStore&) = delete;

    // Tells the user something they need to know: where a replaced list was kept, or that the
    // command file cannot be read (Error). Nothing is told while it is empty.
    std::function<void(const std::string& Text, bool Error)> Notify;

    // The owner a step's journal records (core/journal.h): the SID of the user whose place the
    // step touches, empty for the machine's places. Empty: no journal names an owner.
    std::function<std::string(const TJournal& Journal)> OwnerOf;

    // Reads options.ini (an unreadable one is told and read as empty), the column widths (when it
    // holds none and FallbackWidths is given, those) and the command file it names, "comms.dat"
    // when it names none or names a file outside the folder (told: the logon run ignores such a
    // name too). A command file that exists but cannot be read is kept off: the store becomes
    // read-only, so that nothing is managed or unmanaged into a list no logon run would read, and
    // the user is told. A "<name> (unsaved changes)<ext>" left by an earlier version of this rule
    // is named to the user. The Run values the list took over are read from beside it: a file that
    // exists but cannot be read keeps the list off the same way (a save would lose them); one that
    // is damaged is told, and its commands go back as their programs and parameters.
    void Open(const TColumnWidths* FallbackWidths = nullptr);
    // Whether options.ini held any column width when it was opened.
    bool HasColumnWidths() const { return hasColumnWidths_; }

    TCommandList& List() { return *list_; }
    const TCommandList& List() const { return *list_; }
    const TColumnWidths& ColumnWidths() const { return columnWidths_; }
    // The widths of Count columns of the view whose section is Section, as options.ini held them
    // when it was read (kDefaultColumnWidth for a key it lacks).
    TColumnWidths ViewWidths(const std::string& Section, size_t Count) const;
    // Whether options.ini held the width of any column of that view when it was read.
    bool HasViewWidths(const std::string& Section) const;
    bool KeptOff() const { return keptOff_; }
    // Where Save writes the list, and where options.ini lies.
    std::string ListPath() const;
    std::string OptionsPath() const;
    // The journal of the step in flight, beside the list's file.
    std::string JournalPath() const;
    // The Run values the list took over, as they were (win/runvaluesfile.h), beside the list's file.
    std::string RunValuesPath() const;

    // Read-only: the lists may be shown, but nothing may move an entry or write the list or
    // options.ini; every write raises ECommandListReadOnly with the reason. The first reason
    // given stays (the command file kept off, another copy of Velmora editing the list, ...).
    bool ReadOnly() const { return !readOnlyReason_.empty(); }
    const std::string& ReadOnlyReason() const { return readOnlyReason_; }
    void SetReadOnly(const std::string& Reason);

    // Saves the list after a change: into its file, with the Run values it took over beside it
    // (in step, win/runvaluesfile.h), then options.ini when the name it holds is not the list's
    // any more. Raises EFileError.
    void Save();

    // Open Commands: saves the list it replaces, reads Path into a list of its own (a file that
    // cannot be read leaves the current list in place), keeps a copy of a different file of the
    // same name in the folder, and from then on keeps the opened list in the folder under its
    // own name. The Run values beside Path come with it, and a copy keeps those beside its file.
    // A file whose name cannot be a command list's there (CommandFileNameFault: options.ini, a
    // journal, a device, ...) is refused with ENotACommandFile before anything changes.
    void OpenFile(const std::string& Path);

    // Save Commands As: writes the list to Path, whose name becomes the list's. A different list
    // in the file at Path is kept first as "<name> (backup).dat" beside it (the first free name,
    // as for Open), and so is a different file of that name in the folder, where the list is
    // saved as well. The Run values the list took over go beside each file it is written to.
    // Refuses a name as OpenFile does, before anything is written.
    void SaveAs(const std::string& Path);

    // Writes options.ini back whole: every section and key it holds stays, the command file's
    // name and Widths are set.
    void SaveOptions(const TColumnWidths& Widths, const std::vector<TViewWidths>& Views = {});

    // The name of the command file the list in Folder keeps: what options.ini names, "comms.dat"
    // when it names none or names a file outside the folder. Raises EFileError when options.ini
    // exists but cannot be read.
    static std::string ListFileNameIn(const std::string& Folder);

    // First install from a fleet's prepared list: the command file at Path becomes the folder's
    // comms.dat when the folder has none; an existing one is never replaced (false then). Raises
    // EFileError when Path cannot be read, does not read whole as a command list (CommandListFault
    // says why), or comms.dat cannot be written.
    static bool InstallPreparedList(const std::string& Folder, const std::string& Path);

    // Uninstall, once every command went back: removes the command file, its journal, its Run
    // values and options.ini. Does nothing while the list holds a command or the file is kept off (false then).
    bool RemoveEmptyList();

private:
    void WriteList(TCommandList& List);
    void RefuseWhileReadOnly() const;
    void WriteJournal(const TJournal& Journal);
    void RemoveJournal();
    void WriteOptions();
    void Adopt(std::unique_ptr<TCommandList> List);
    // Keeps a copy of the folder's file Name, about to be overwritten with the command file
    // Incoming, under a free name, and tells the user where.
    void KeepCopyOf(const std::string& Name, const std::string& Incoming);
    // The same for the file Name in Folder (ending in a backslash), the copy beside it.
    void KeepCopyOf(const std::string& Folder, const std::string& Name, const std::string& Incoming);
    void Tell(const std::string& Text, bool Error) const;
    // Gives List the Run values kept beside CommandFilePath; a damaged file is told.
    TRunValuesRead ReadRunValues(TCommandList& List, const std::string& CommandFilePath);

    std::string folder_;
    std::unique_ptr<TCommandList> list_;
    TColumnWidths columnWidths_;
    // options.ini as read, for the widths of the other views, and those widths once given.
    std::shared_ptr<TIniFile> options_;
    std::vector<TViewWidths> viewWidths_;
    // The name options.ini holds for the command file, as last written or read.
    std::string optionsCommands_;
    bool keptOff_ = false;
    bool hasColumnWidths_ = false;
    std::string readOnlyReason_;
    TRunValuesKeeper runValues_;
};
