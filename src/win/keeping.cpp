#include "win/keeping.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "core/cmdline.h"
#include "core/fileio.h"
#include "core/filenames.h"
#include "core/stringutils.h"
#include "core/takenrunvalues.h"
#include "core/windowsplaces.h"
#include "win/executable.h"
#include "win/filesecurity.h"
#include "win/handles.h"
#include "win/registry.h"
#include "win/widetext.h"

namespace {

std::string Now() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond);
    return text;
}

std::string WithoutTrailingBackslash(std::string Path) {
    if (!Path.empty() && Path.back() == '\\')
        Path.pop_back();
    return Path;
}

// The folder Path (ending in a backslash) lies in, with its backslash.
std::string ParentOf(const std::string& Path) {
    const std::string path = WithoutTrailingBackslash(Path);
    const size_t cut = path.rfind('\\');
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// Makes Folder (ending in a backslash) and every folder above it that is missing.
void MakeFolders(const std::string& Folder) {
    for (size_t at = Folder.find('\\', 3); at != std::string::npos; at = Folder.find('\\', at + 1)) {
        const std::string part = Folder.substr(0, at);
        if (!DirectoryExists(part))
            CreateDirectoryA(part.c_str(), nullptr);
    }
    if (!DirectoryExists(Folder))
        throw EFileError("Cannot make the folder " + Quoted(Folder) + ": " + LastSystemErrorText());
}

std::string IncomingOf(const std::string& Keeping) {
    return Keeping + kRemovedIncomingName + "\\";
}

std::optional<TRemovedEntry> ReadRecord(const std::string& Folder) {
    std::string text;
    try {
        if (!ReadWholeFile(Folder + kRemovedRecordName, text))
            return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return ParseRemovedEntry(text);
}

void WriteRecord(const std::string& Folder, const TRemovedEntry& Entry) {
    WriteFileAtomic(Folder + kRemovedRecordName, FormatRemovedEntry(Entry));
}

// The files of a folder (not its folders).
std::vector<std::string> FilesIn(const std::string& Folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    UniqueFindHandle find(FindFirstFileA((Folder + "*").c_str(), &found));
    if (!find)
        return names;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.push_back(found.cFileName);
    } while (FindNextFileA(find.Get(), &found));
    return names;
}

// Takes the incoming folder away: its files first, the record last, so that a folder without a
// record is always one whose entry is back in its place or was never taken from it.
void DeleteIncoming(const std::string& Incoming) {
    if (!DirectoryExists(Incoming))
        return;
    for (const std::string& name : FilesIn(Incoming)) {
        if (name == kRemovedRecordName)
            continue;
        const std::string path = Incoming + name;
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path.c_str());
    }
    DeleteFileA((Incoming + kRemovedRecordName).c_str());
    if (!RemoveDirectoryA(WithoutTrailingBackslash(Incoming).c_str()) && DirectoryExists(Incoming))
        throw EFileError("Cannot delete the folder " + Quoted(Incoming) + ": " + LastSystemErrorText());
}

// The incoming folder becomes a kept entry's folder, named after When: one rename.
void FinishIncoming(const std::string& Keeping, const std::string& When) {
    std::string target;
    for (int n = 1;; ++n) {
        target = Keeping + KeptFolderName(When, n);
        if (!DirectoryExists(target) && !FileExists(target))
            break;
    }
    if (!MoveFileA(WithoutTrailingBackslash(IncomingOf(Keeping)).c_str(), target.c_str()))
        throw EFileError("Cannot keep the removed entry in " + Quoted(target) + ": " + LastSystemErrorText());
}

// A fresh incoming folder in Keeping. One left over (only a damaged journal can leave one behind)
// is kept as an entry of its own rather than emptied: nothing in the keeping is ever deleted.
std::string StartIncoming(const std::string& Keeping) {
    MakeFolders(Keeping);
    const std::string incoming = IncomingOf(Keeping);
    if (DirectoryExists(incoming)) {
        if (FilesIn(incoming).empty())
            RemoveDirectoryA(WithoutTrailingBackslash(incoming).c_str());
        else
            FinishIncoming(Keeping, Now());
    }
    if (!CreateDirectoryA(WithoutTrailingBackslash(incoming).c_str(), nullptr))
        throw EFileError("Cannot make the folder " + Quoted(incoming) + ": " + LastSystemErrorText());
    return incoming;
}

// A file moved into the keeping, or back. Across drives Windows copies and then deletes: a crash
// in between leaves the source whole, which settling looks for first.
bool MoveAcross(const std::string& From, const std::string& To, bool Replace = false) {
    return MoveFileExA(From.c_str(), To.c_str(),
                       MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH | (Replace ? MOVEFILE_REPLACE_EXISTING : 0)) !=
           FALSE;
}

// A file in the machine's keeping gets the owner and access of a stored file: a user who kept
// write access to it could change what an administrator later puts back.
void SecureKept(const std::string& Path, const std::string& Keeping, const TListPlaces& Places) {
    if (SamePath(Keeping, Places.RemovedFolder()))
        SecureStoredFile(Path);
}

// The value's type and data exactly as Windows holds them, read in UTF-16.
bool ReadRawValue(TRegistry& Registry, const std::string& Name, DWORD& Type, std::string& Bytes) {
    const HKEY key = Registry.CurrentKey();
    if (!key)
        return false;
    const std::wstring name = AnsiToWide(Name);
    for (;;) {
        DWORD size = static_cast<DWORD>(Bytes.size());
        Type = REG_NONE;
        const LONG r = RegQueryValueExW(key, name.c_str(), nullptr, &Type,
                                        Bytes.empty() ? nullptr : reinterpret_cast<BYTE*>(Bytes.data()), &size);
        if (r == ERROR_MORE_DATA || (r == ERROR_SUCCESS && Bytes.size() < size)) {
            Bytes.resize(size);
            continue;
        }
        if (r != ERROR_SUCCESS)
            return false;
        Bytes.resize(size);
        return true;
    }
}

void WriteRawValue(TRegistry& Registry, const std::string& Name, DWORD Type, const std::string& Bytes) {
    const HKEY key = Registry.CurrentKey();
    const LONG r = key ? RegSetValueExW(key, AnsiToWide(Name).c_str(), 0, Type,
                                        reinterpret_cast<const BYTE*>(Bytes.data()), static_cast<DWORD>(Bytes.size()))
                       : ERROR_INVALID_HANDLE;
    if (r != ERROR_SUCCESS)
        throw ERegistryException(Formatted("Failed to set data for '%s'", Name));
    Registry.Flush();
}

bool RunValueHolds(TRegistry& Registry, const TRemovedEntry& Entry) {
    DWORD type = REG_NONE;
    std::string bytes;
    return ReadRawValue(Registry, Entry.Name, type, bytes) && type == Entry.Type && bytes == Entry.Data;
}

void DeleteRunValue(TRegistry& Registry, const std::string& Name) {
    if (!Registry.DeleteValue(Name) && Registry.ValueExists(Name))
        throw ERegistryException(Formatted("Failed to delete value '%s'", Name));
    Registry.Flush();
}

// What the keeping holds of a command: the Run value its restore would write, or its file.
TRemovedEntry RecordOfCommand(const TCommand& Command, const TListPlaces& Places, const std::string& Why) {
    TRemovedEntry e;
    e.Origin = Command.Origin;
    e.When = Now();
    e.Why = Why;
    if (Command.Kind == ckProgram) {
        e.Kind = TRemovedKind::RunValue;
        e.Name = Command.Caption;
        // Exactly what Unmanage would write: the value as it was taken while the command was not
        // edited, else the plain join.
        const TRunValueData value = RunValueToRestore(Command);
        e.Type = value.Type;
        e.Data = RunValueBytes(AsUtf16(AnsiToWide(value.Data)));
    } else {
        e.Kind = TRemovedKind::StartupFile;
        e.Name = Command.FileName;
        if (Places.HasStartupFolder(Command.Origin))
            e.Folder = Places.StartupFolders[Command.Origin];
    }
    return e;
}

// The stored file of a start-menu command; empty when the command names none this Windows has.
std::string StoredFileOf(uint32_t Origin, const std::string& FileName, const TListPlaces& Places) {
    if (!Places.HasStartupFolder(Origin) || !IsBareFileName(FileName))
        return std::string();
    return Places.StoredFilePath(Origin, FileName);
}

std::string StartupPathOf(uint32_t Origin, const std::string& FileName, const TListPlaces& Places) {
    if (!Places.HasStartupFolder(Origin) || !IsBareFileName(FileName))
        throw EFileError("Cannot move " + Quoted(FileName, '\'') + ": this Windows has no such Startup file");
    return Places.StartupFolders[Origin] + FileName;
}

template <class T>
void DeleteItem(TTypedList<T>& List, const T* Item) {
    if (const int32_t position = PositionOf(List, Item)) {
        List.GoTo(position);
        List.DeleteCurrent();
    }
}

TCommand CommandOf(const TJournal& J) {
    TCommand c;
    c.Kind = J.Kind;
    c.Origin = J.Origin;
    c.FileName = J.FileName;
    c.Params = J.Params;
    c.Value = J.Value;
    c.Caption = J.Caption;
    c.Enabled = J.Enabled;
    return c;
}

// Runs Undo after a failure of a step whose journal is written; when the undo works the journal
// goes, otherwise it stays for the next start to settle. The failure is raised again.
template <class F>
[[noreturn]] void Undone(TCommandList& Commands, F&& Undo) {
    Undo();
    Commands.EndStep();
    throw;
}

void SettleRemove(const TJournal& J, TCommandList& List, const TListPlaces& Places) {
    const bool file = J.Kind == ckStartMenu;
    const std::string keeping = Places.KeepingFolderFor(!file, J.Origin);
    const std::string incoming = IncomingOf(keeping);
    const bool inList = JournalCommandInList(J, List);
    const std::string stored = file ? StoredFileOf(J.Origin, J.FileName, Places) : std::string();
    if (!DirectoryExists(incoming)) {
        // The command is already out of the list: the entry went into the keeping before that.
        if (!inList)
            return;
        // Not begun: the whole step, as it would have run.
        if (!file || (!stored.empty() && FileExists(stored)))
            StartIncoming(keeping);
    }
    if (DirectoryExists(incoming)) {
        if (file && !stored.empty() && FileExists(stored) && !MoveAcross(stored, incoming + J.FileName, true))
            throw std::runtime_error("its stored file cannot be moved into " + Quoted(incoming) + ": " +
                                     LastSystemErrorText());
        // The listed command carries the Run value it was taken from; the journal only its
        // program and parameters.
        const TCommand* listed = inList ? List.GoTo(J.Position) : nullptr;
        if (!ReadRecord(incoming))
            WriteRecord(incoming, RecordOfCommand(listed ? *listed : CommandOf(J), Places, kWhyCommandDeleted));
    }
    if (inList) {
        List.GoTo(J.Position);
        List.DeleteCurrent();
        List.PersistNow();
    }
    if (DirectoryExists(incoming))
        FinishIncoming(keeping, ReadRecord(incoming).value_or(TRemovedEntry{}).When);
}

void SettleRemoveEntry(const TJournal& J, TRegistry& Registry, const TListPlaces& Places) {
    const bool file = J.Kind == ckStartMenu;
    const std::string keeping = Places.KeepingFolderFor(!file, J.Origin);
    const std::string incoming = IncomingOf(keeping);
    if (!DirectoryExists(incoming))
        return;  // not begun, or done
    const std::optional<TRemovedEntry> record = ReadRecord(incoming);
    if (!file) {
        // The record is written before the value goes: without it the value was never touched.
        if (!record) {
            DeleteIncoming(incoming);
            return;
        }
        if (!OpenRunKeyOf(Registry, J.Origin))
            throw std::runtime_error("its Run key cannot be opened");
        if (RunValueHolds(Registry, *record))
            DeleteRunValue(Registry, record->Name);
        FinishIncoming(keeping, record->When);
        return;
    }
    const bool kept = FileExists(incoming + J.FileName);
    const bool inStartup = FileExists(StartupPathOf(J.Origin, J.FileName, Places));
    // Still in its Startup folder (a copy across drives cut short, or not begun): it stays there.
    if (!kept || inStartup) {
        DeleteIncoming(incoming);
        return;
    }
    if (!record) {
        TRemovedEntry e;
        e.Kind = TRemovedKind::StartupFile;
        e.Origin = J.Origin;
        e.Name = J.FileName;
        e.Folder = Places.StartupFolders[J.Origin];
        e.When = Now();
        e.Why = kWhyEntryRemoved;
        WriteRecord(incoming, e);
    }
    FinishIncoming(keeping, ReadRecord(incoming).value_or(TRemovedEntry{}).When);
}

void SettlePutBack(const TJournal& J, TRegistry& Registry, const TListPlaces& Places) {
    const bool file = J.Kind == ckStartMenu;
    const std::string keeping = Places.KeepingFolderFor(!file, J.Origin);
    const std::string incoming = IncomingOf(keeping);
    if (!DirectoryExists(incoming))
        return;
    const std::optional<TRemovedEntry> record = ReadRecord(incoming);
    // The record goes last: without it the entry is back and only the folder is left.
    if (!record) {
        DeleteIncoming(incoming);
        return;
    }
    if (!file) {
        if (!OpenRunKeyOf(Registry, J.Origin))
            throw std::runtime_error("its Run key cannot be opened");
        if (!Registry.ValueExists(record->Name))
            WriteRawValue(Registry, record->Name, record->Type, record->Data);
        else if (!RunValueHolds(Registry, *record)) {
            // Another value of that name came meanwhile: the entry stays kept.
            FinishIncoming(keeping, record->When);
            return;
        }
        DeleteIncoming(incoming);
        return;
    }
    const std::string to = StartupPathOf(J.Origin, J.FileName, Places);
    if (FileExists(incoming + J.FileName)) {
        if (FileExists(to)) {
            FinishIncoming(keeping, record->When);
            return;
        }
        if (!MoveAcross(incoming + J.FileName, to))
            throw std::runtime_error("moving it back to " + Quoted(to) + " failed: " + LastSystemErrorText());
        GiveFolderAccess(to);
    }
    DeleteIncoming(incoming);
}

}  // namespace

std::vector<TKeptEntry> KeptEntries(const TListPlaces& Places) {
    std::vector<TKeptEntry> kept;
    std::vector<std::string> keepings = {Places.RemovedFolder()};
    const std::string user = Places.KeepingFolderFor(true, Places.UserRoot);
    if (!SamePath(user, keepings.front()))
        keepings.push_back(user);
    for (const std::string& keeping : keepings) {
        WIN32_FIND_DATAA found;
        UniqueFindHandle find(FindFirstFileA((keeping + "*").c_str(), &found));
        if (!find)
            continue;
        do {
            const std::string name = found.cFileName;
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || name == "." || name == ".." ||
                name == kRemovedIncomingName)
                continue;
            TKeptEntry entry;
            entry.Folder = keeping + name + "\\";
            const std::optional<TRemovedEntry> record = ReadRecord(entry.Folder);
            if (!record)
                continue;
            entry.Entry = *record;
            const bool runValue = record->Kind == TRemovedKind::RunValue;
            // Only where entries of its place are kept: one in the user's keeping that names a
            // place of the machine may be a user's plant.
            if (!SamePath(keeping, Places.KeepingFolderFor(runValue, record->Origin)))
                continue;
            if (!runValue && (!IsBareFileName(record->Name) || !FileExists(entry.FilePath())))
                continue;
            kept.push_back(std::move(entry));
        } while (FindNextFileA(find.Get(), &found));
    }
    std::stable_sort(kept.begin(), kept.end(), [](const TKeptEntry& A, const TKeptEntry& B) {
        return A.Entry.When != B.Entry.When ? A.Entry.When < B.Entry.When : A.Folder < B.Folder;
    });
    return kept;
}

void RemoveCommand(TCommandList& Commands, TCommand& Command, const TListPlaces& Places, const char* Why) {
    const int32_t position = PositionOf(Commands, &Command);
    if (position == 0)
        return;
    const bool file = Command.Kind == ckStartMenu;
    const std::string stored = file ? StoredFileOf(Command.Origin, Command.FileName, Places) : std::string();
    // A Delay holds no entry, nor does a start-menu command whose file is gone.
    if ((Command.Kind != ckProgram && !file) || (file && (stored.empty() || !FileExists(stored)))) {
        DeleteItem(Commands, &Command);
        Commands.PersistNow();
        return;
    }
    const std::string keeping = Places.KeepingFolderFor(!file, Command.Origin);
    const TRemovedEntry record = RecordOfCommand(Command, Places, Why);
    Commands.BeginStep(JournalOf(TJournalStep::Remove, position, Commands.Count(), Command));
    std::string incoming;
    try {
        incoming = StartIncoming(keeping);
        if (file) {
            if (!MoveAcross(stored, incoming + Command.FileName))
                throw EFileError("Cannot keep " + Quoted(Command.FileName, '\'') + ": " + LastSystemErrorText());
            SecureKept(incoming + Command.FileName, keeping, Places);
        }
        WriteRecord(incoming, record);
    } catch (...) {
        Undone(Commands, [&] {
            if (file && FileExists(incoming + Command.FileName) && !FileExists(stored))
                if (!MoveAcross(incoming + Command.FileName, stored))
                    throw EFileError("Cannot move " + Quoted(stored) + " back: " + LastSystemErrorText());
            DeleteIncoming(incoming);
        });
    }
    // Should the save fail, the journal stays: the next start finds the entry kept and the
    // command still in the file, and takes it out.
    DeleteItem(Commands, &Command);
    Commands.PersistNow();
    FinishIncoming(keeping, record.When);
    Commands.EndStep();
}

void RemoveRunValue(TCommandList& Commands, const TRegStartItem& Item, TRegistry& Registry, const TListPlaces& Places) {
    if (!OpenRunKeyOf(Registry, Item.Root))
        throw ERegistryException("Cannot remove " + Quoted(Item.Name, '\'') + ": its Run key cannot be changed");
    TRemovedEntry record;
    record.Kind = TRemovedKind::RunValue;
    record.Origin = Item.Root;
    record.Name = Item.Name;
    record.When = Now();
    record.Why = kWhyEntryRemoved;
    DWORD type = REG_NONE;
    if (!ReadRawValue(Registry, Item.Name, type, record.Data))
        throw ERegistryException("Cannot remove " + Quoted(Item.Name, '\'') + ": the Run value is no longer there");
    record.Type = type;
    const std::string keeping = Places.KeepingFolderFor(true, Item.Root);
    TJournal journal;
    journal.Step = TJournalStep::RemoveEntry;
    journal.Kind = ckProgram;
    journal.Origin = Item.Root;
    journal.Caption = Item.Name;
    Commands.BeginStep(journal);
    std::string incoming;
    try {
        incoming = StartIncoming(keeping);
        WriteRecord(incoming, record);
        DeleteRunValue(Registry, Item.Name);
    } catch (...) {
        Undone(Commands, [&] { DeleteIncoming(incoming); });
    }
    FinishIncoming(keeping, record.When);
    Commands.EndStep();
}

void RemoveStartupFile(TCommandList& Commands, const TStartMenuItem& Item, const TListPlaces& Places) {
    const uint32_t folder = static_cast<uint32_t>(Item.Folder);
    const std::string from = StartupPathOf(folder, Item.Name, Places);
    TRemovedEntry record;
    record.Kind = TRemovedKind::StartupFile;
    record.Origin = folder;
    record.Name = Item.Name;
    record.Folder = Places.StartupFolders[folder];
    record.When = Now();
    record.Why = kWhyEntryRemoved;
    const std::string keeping = Places.KeepingFolderFor(false, folder);
    TJournal journal;
    journal.Step = TJournalStep::RemoveEntry;
    journal.Kind = ckStartMenu;
    journal.Origin = folder;
    journal.FileName = Item.Name;
    journal.Caption = Item.Name;
    Commands.BeginStep(journal);
    std::string incoming;
    try {
        incoming = StartIncoming(keeping);
        if (!MoveAcross(from, incoming + Item.Name))
            throw EFileError("Cannot remove " + Quoted(Item.Name, '\'') + ": " + LastSystemErrorText());
        SecureKept(incoming + Item.Name, keeping, Places);
        WriteRecord(incoming, record);
    } catch (...) {
        Undone(Commands, [&] {
            if (FileExists(incoming + Item.Name) && !FileExists(from)) {
                if (!MoveAcross(incoming + Item.Name, from))
                    throw EFileError("Cannot move " + Quoted(from) + " back: " + LastSystemErrorText());
                GiveFolderAccess(from);
            }
            DeleteIncoming(incoming);
        });
    }
    FinishIncoming(keeping, record.When);
    Commands.EndStep();
}

void PutBack(TCommandList& Commands, const TKeptEntry& Kept, TRegistry& Registry, const TListPlaces& Places) {
    const TRemovedEntry& e = Kept.Entry;
    const bool runValue = e.Kind == TRemovedKind::RunValue;
    const std::string keeping = ParentOf(Kept.Folder);
    if (!SamePath(keeping, Places.KeepingFolderFor(runValue, e.Origin)))
        throw EFileError("Cannot put back " + Quoted(e.Name, '\'') + ": it is not kept where entries of its place are");
    std::string to;
    if (runValue) {
        if (!OpenRunKeyOf(Registry, e.Origin))
            throw ERegistryException("Cannot put back " + Quoted(e.Name, '\'') + ": its Run key cannot be changed");
        if (Registry.ValueExists(e.Name))
            throw ERegistryException("Cannot put back " + Quoted(e.Name, '\'') +
                                     ": a Run value of that name is already there");
    } else {
        to = StartupPathOf(e.Origin, e.Name, Places);
        if (FileExists(to))
            throw EFileError("Cannot put back " + Quoted(e.Name, '\'') + ": a file of that name is already in " +
                             Quoted(Places.StartupFolders[e.Origin]));
    }
    TJournal journal;
    journal.Step = TJournalStep::PutBack;
    journal.Kind = runValue ? ckProgram : ckStartMenu;
    journal.Origin = e.Origin;
    journal.Caption = e.Name;
    if (!runValue)
        journal.FileName = e.Name;
    Commands.BeginStep(journal);
    std::string incoming;
    try {
        incoming = StartIncoming(keeping);
        RemoveDirectoryA(WithoutTrailingBackslash(incoming).c_str());
        if (!MoveFileA(WithoutTrailingBackslash(Kept.Folder).c_str(), WithoutTrailingBackslash(incoming).c_str()))
            throw EFileError("Cannot put back " + Quoted(e.Name, '\'') + ": " + LastSystemErrorText());
    } catch (...) {
        Undone(Commands, [] {});
    }
    try {
        if (runValue) {
            WriteRawValue(Registry, e.Name, e.Type, e.Data);
        } else {
            if (!MoveAcross(incoming + e.Name, to))
                throw EFileError("Cannot put back " + Quoted(e.Name, '\'') + ": " + LastSystemErrorText());
            GiveFolderAccess(to);
        }
    } catch (...) {
        Undone(Commands, [&] {
            if (!MoveFileA(WithoutTrailingBackslash(incoming).c_str(), WithoutTrailingBackslash(Kept.Folder).c_str()))
                throw EFileError("Cannot keep " + Quoted(Kept.Folder) + ": " + LastSystemErrorText());
        });
    }
    DeleteIncoming(incoming);
    Commands.EndStep();
}

void SettleKeepingStep(const TJournal& Journal, TCommandList& List, TRegistry& Registry, const TListPlaces& Places) {
    if (Journal.Kind != ckProgram && Journal.Kind != ckStartMenu)
        return;
    if (Journal.Kind == ckStartMenu && (!Places.HasStartupFolder(Journal.Origin) || !IsBareFileName(Journal.FileName)))
        throw std::runtime_error("it names no file of a Startup folder of this Windows");
    switch (Journal.Step) {
        case TJournalStep::Remove: SettleRemove(Journal, List, Places); break;
        case TJournalStep::RemoveEntry: SettleRemoveEntry(Journal, Registry, Places); break;
        case TJournalStep::PutBack: SettlePutBack(Journal, Registry, Places); break;
        default: break;
    }
}
