#include "win/commandstore.h"

#include <windows.h>

#include <utility>

#include "core/appfiles.h"
#include "core/fileio.h"
#include "core/inifile.h"
#include "core/journal.h"
#include "core/filenames.h"
#include "core/stringutils.h"
#include "core/takenrunvalues.h"
#include "core/trustpaths.h"
#include "win/executable.h"

namespace {

// Name with Tag put before its extension ("comms (backup).dat"); a name without one gets ".dat".
std::string TaggedName(const std::string& Name, const std::string& Tag) {
    const std::string ext = ExtensionOf(Name);
    return Name.substr(0, Name.size() - ext.size()) + Tag + (ext.empty() ? std::string(".dat") : ext);
}

// The list opened or saved as Path is kept in Velmora's folder under Path's name, and options.ini
// names it for the logon run: a name that is not a command file's there would write the list over
// one of Velmora's other files (options.ini) or into a name the next start would not read.
void RefuseUnlessCommandFile(const std::string& Path, const std::string& Refusal) {
    const std::string fault = CommandFileNameFault(ExtractFileName(Path));
    if (!fault.empty())
        throw ENotACommandFile(Refusal + ": " + fault + ".");
}

}  // namespace

TCommandStore::TCommandStore(std::string Folder) : folder_(std::move(Folder)) {
    columnWidths_.assign(kColumnCount, kDefaultColumnWidth);
    Adopt(std::make_unique<TCommandList>());
}

void TCommandStore::Tell(const std::string& Text, bool Error) const {
    if (Notify)
        Notify(Text, Error);
}

void TCommandStore::Adopt(std::unique_ptr<TCommandList> List) {
    // Take-over and restore save through this hook between their steps.
    List->Persist = [this](TCommandList& Changed) { WriteList(Changed); };
    List->StepBegins = [this](const TJournal& Journal) { WriteJournal(Journal); };
    List->StepDone = [this] { RemoveJournal(); };
    list_ = std::move(List);
}

std::string TCommandStore::ListPath() const {
    return folder_ + list_->ListFileName;
}

std::string TCommandStore::JournalPath() const {
    return JournalPathOf(ListPath());
}

std::string TCommandStore::RunValuesPath() const {
    return TakenRunValuesPathOf(ListPath());
}

void TCommandStore::SetReadOnly(const std::string& Reason) {
    if (readOnlyReason_.empty())
        readOnlyReason_ = Reason.empty() ? std::string("The command list cannot be changed now.") : Reason;
}

void TCommandStore::RefuseWhileReadOnly() const {
    if (ReadOnly())
        throw ECommandListReadOnly(readOnlyReason_);
}

void TCommandStore::WriteJournal(const TJournal& Journal) {
    RefuseWhileReadOnly();
    TJournal owned = Journal;
    if (OwnerOf)
        owned.Owner = OwnerOf(Journal);
    WriteFileAtomic(JournalPath(), FormatJournal(owned));
}

void TCommandStore::RemoveJournal() {
    // A read-only store wrote none: a journal there is another copy's, or a step still unsettled.
    if (ReadOnly())
        return;
    // One left behind is settled harmlessly at the next start: the step it names is done.
    DeleteFileA(JournalPath().c_str());
}

std::string TCommandStore::OptionsPath() const {
    return folder_ + kOptionsFileName;
}

void TCommandStore::Open(const TColumnWidths* FallbackWidths) {
    TIniFile ini;
    try {
        ini.LoadFromFile(OptionsPath());
    } catch (const std::exception& e) {
        Tell(e.what(), true);
    }
    const std::string named = ini.ReadString("", kCommandsKey, kDefaultCommandFile);
    optionsCommands_ = ini.ValueExists("", kCommandsKey) ? named : std::string();
    // The logon run reads only a file in Velmora's own folder; the window shows and keeps that
    // same list, and the name goes out of options.ini at the first save.
    const std::string listName = CommandFileNameOf(named);
    if (listName != named && !named.empty())
        Tell("options.ini names the command file " + Quoted(named) +
                 ", which is not a file in Velmora's own folder. Velmora uses " + Quoted(listName) +
                 " instead, as it does when Windows starts it at logon.",
             false);
    try {
        list_->LoadFromFile(folder_ + listName);
    } catch (const std::exception& e) {
        // The file holds the user's commands: an empty list must never be saved over it, and an
        // entry managed now would land in a list that no logon run reads.
        keptOff_ = true;
        list_->ListFileName = listName;
        SetReadOnly("Velmora cannot read its command file " + Quoted(folder_ + listName) + ": " + e.what() +
                    "\n\nUntil it can be read, nothing can be managed or unmanaged and the list cannot be "
                    "changed. Close Velmora, make the file readable (another program may hold it open) and "
                    "start Velmora again.");
        Tell(readOnlyReason_, true);
    }
    if (!keptOff_) {
        try {
            const TRunValuesRead read = ReadRunValues(*list_, folder_ + listName);
            runValues_.Known(folder_ + listName, read.Values, read.Damaged);
        } catch (const std::exception& e) {
            // The next save would write the file without the values it holds.
            keptOff_ = true;
            SetReadOnly("Velmora cannot read " + Quoted(RunValuesPath()) +
                        ", which keeps the managed Run values as they were: " + e.what() +
                        "\n\nUntil it can be read, nothing can be managed or unmanaged and the list cannot be "
                        "changed. Close Velmora, make the file readable (another program may hold it open) and "
                        "start Velmora again.");
            Tell(readOnlyReason_, true);
        }
    }
    // Earlier versions saved the changes of such a run beside the file; the logon run never
    // started what they hold.
    const std::string unsaved = TaggedName(listName, " (unsaved changes)");
    if (FileExists(folder_ + unsaved))
        Tell("Commands managed while the command file could not be read are kept in " + Quoted(folder_ + unsaved) +
                 ". Windows does not start them at logon: open that file from the File menu to take them into "
                 "the list, or delete it when it is no longer needed.",
             false);
    hasColumnWidths_ = false;
    for (int key : kColumnKeys)
        hasColumnWidths_ = hasColumnWidths_ || ini.ValueExists("Columns", std::to_string(key));
    if (!hasColumnWidths_ && FallbackWidths) {
        columnWidths_ = *FallbackWidths;
        columnWidths_.resize(kColumnCount, kDefaultColumnWidth);
    } else {
        columnWidths_.assign(kColumnCount, kDefaultColumnWidth);
        for (int i = 0; i < kColumnCount; ++i)
            columnWidths_[i] = ini.ReadInteger("Columns", std::to_string(kColumnKeys[i]), kDefaultColumnWidth);
    }
    options_ = std::make_shared<TIniFile>(std::move(ini));
}

TCommandStore::TColumnWidths TCommandStore::ViewWidths(const std::string& Section, size_t Count) const {
    TColumnWidths widths(Count, kDefaultColumnWidth);
    if (options_)
        for (size_t i = 0; i < Count; ++i)
            widths[i] = options_->ReadInteger(Section, std::to_string(i), kDefaultColumnWidth);
    return widths;
}

bool TCommandStore::HasViewWidths(const std::string& Section) const {
    // A view's widths are written together: key "0" is there whenever any is.
    return options_ && options_->ValueExists(Section, "0");
}

void TCommandStore::Save() {
    WriteList(*list_);
}

void TCommandStore::WriteList(TCommandList& List) {
    RefuseWhileReadOnly();
    const std::string name = List.ListFileName;
    runValues_.Save(List, folder_ + name, [&] { List.SaveToFile(folder_ + name); });
    // options.ini names the list the logon run is to start.
    if (optionsCommands_ != name)
        WriteOptions();
}

void TCommandStore::SaveOptions(const TColumnWidths& Widths, const std::vector<TViewWidths>& Views) {
    RefuseWhileReadOnly();
    columnWidths_ = Widths;
    if (!Views.empty())
        viewWidths_ = Views;
    WriteOptions();
}

void TCommandStore::WriteOptions() {
    TIniFile ini;
    const std::string path = OptionsPath();
    ini.LoadFromFile(path);
    ini.WriteString("", kCommandsKey, list_->ListFileName);
    for (size_t i = 0; i < columnWidths_.size() && i < kColumnKeys.size(); ++i)
        ini.WriteInteger("Columns", std::to_string(kColumnKeys[i]), columnWidths_[i]);
    for (const TViewWidths& view : viewWidths_)
        for (size_t i = 0; i < view.Widths.size(); ++i)
            ini.WriteInteger(view.Section, std::to_string(i), view.Widths[i]);
    ini.SaveToFile(path);
    optionsCommands_ = list_->ListFileName;
}

void TCommandStore::OpenFile(const std::string& Path) {
    RefuseWhileReadOnly();
    RefuseUnlessCommandFile(Path, "Velmora cannot open " + Quoted(Path) + " as its command list");
    // The list being replaced stays in its file, where the user can open it again.
    Save();
    // Read into a list of its own: a file that cannot be read leaves the current list in place.
    auto opened = std::make_unique<TCommandList>();
    opened->LoadFromFile(Path);
    ReadRunValues(*opened, Path);
    const std::string name = opened->ListFileName;
    // From now on the list lives in the folder under its own name. A different file there (the
    // list being replaced, or an older one) is kept as a copy first.
    if (!SamePath(folder_ + name, Path))
        KeepCopyOf(name, opened->SaveToBytes());
    Adopt(std::move(opened));
    Save();
}

void TCommandStore::SaveAs(const std::string& Path) {
    RefuseWhileReadOnly();
    RefuseUnlessCommandFile(Path, "Velmora cannot save the command list as " + Quoted(Path));
    // The chosen file may hold another list, with the entries it manages: it is kept beside it.
    const std::string chosen = FullPath(Path);
    KeepCopyOf(DirectoryOf(chosen), ExtractFileName(chosen), list_->SaveToBytes());
    // Before the list, as every save of it: the list there is never without them.
    WriteRunValuesBeside(Path, TakenRunValuesOf(*list_));
    list_->SaveToFile(Path);
    const std::string name = list_->ListFileName;
    if (!SamePath(folder_ + name, Path))
        KeepCopyOf(folder_, name, list_->SaveToBytes());
    Save();
}

void TCommandStore::KeepCopyOf(const std::string& Name, const std::string& Incoming) {
    KeepCopyOf(folder_, Name, Incoming);
}

void TCommandStore::KeepCopyOf(const std::string& Folder, const std::string& Name, const std::string& Incoming) {
    std::string data;
    if (!ReadWholeFile(Folder + Name, data))
        return;  // nothing there to lose
    if (data == Incoming)
        return;  // it already holds the list about to be written there
    std::string copy;
    for (int n = 1;; ++n) {
        copy = TaggedName(Name, n == 1 ? std::string(" (backup)") : " (backup " + std::to_string(n) + ")");
        if (!FileExists(Folder + copy) && !DirectoryExists(Folder + copy))
            break;
    }
    WriteFileAtomic(Folder + copy, data);
    CopyRunValuesBeside(Folder + Name, Folder + copy);
    // In Velmora's own folder the names say enough; elsewhere the user needs the folder too.
    const bool own = SamePath(Folder, folder_);
    Tell("The command list that was in " + Quoted(own ? Name : Folder + Name) + " is kept in " +
             Quoted(own ? copy : Folder + copy) + ": open it from the File menu to use it again.",
         false);
}

std::string TCommandStore::ListFileNameIn(const std::string& Folder) {
    TIniFile ini;
    ini.LoadFromFile(Folder + kOptionsFileName);
    return CommandFileNameOf(ini.ReadString("", kCommandsKey, kDefaultCommandFile));
}

bool TCommandStore::InstallPreparedList(const std::string& Folder, const std::string& Path) {
    std::string data;
    if (!ReadWholeFile(Path, data))
        throw EFileError("The command file " + Quoted(Path) + " does not exist");
    // Any file reads as some list (a program's file as thousands of commands): only a whole list
    // may become the one every logon runs.
    const std::string fault = CommandListFault(data);
    if (!fault.empty())
        throw EFileError("The file " + Quoted(Path) + " is not a Velmora command list: " + fault);

    const std::string target = Folder + kDefaultCommandFile;
    if (FileExists(target))
        return false;
    // Written whole beside it first, then moved into place by a move that fails when the target
    // exists: a list that appeared meanwhile is never replaced, and no half file is ever there.
    const std::string incoming = target + ".new";
    WriteFileAtomic(incoming, data);
    if (MoveFileA(incoming.c_str(), target.c_str()))
        return true;
    const std::string why = LastSystemErrorText();
    DeleteFileA(incoming.c_str());
    if (FileExists(target))
        return false;
    throw EFileError("Cannot write " + Quoted(target) + ": " + why);
}

TRunValuesRead TCommandStore::ReadRunValues(TCommandList& List, const std::string& CommandFilePath) {
    TRunValuesRead read = ReadRunValuesBeside(CommandFilePath);
    AttachTakenRunValues(List, read.Values);
    if (read.Damaged)
        Tell("Velmora cannot read " + Quoted(TakenRunValuesPathOf(CommandFilePath)) +
                 ", which keeps the data of the managed Run values as Velmora took them over. Unmanage puts these "
                 "values back from their programs and parameters instead: quotes and spaces may differ from what "
                 "they were.",
             false);
    return read;
}

bool TCommandStore::RemoveEmptyList() {
    if (keptOff_ || list_->Count() != 0)
        return false;
    // A journal left of the last step names nothing any more: every command went back.
    for (const std::string& path : {ListPath(), JournalPath(), RunValuesPath(), OptionsPath()}) {
        if (!DeleteFileA(path.c_str()) && FileExists(path))
            throw EFileError("Cannot delete " + Quoted(path) + ": " + LastSystemErrorText());
    }
    return true;
}
