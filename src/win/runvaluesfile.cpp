#include "win/runvaluesfile.h"

#include <windows.h>

#include <utility>

#include "core/fileio.h"
#include "core/stringutils.h"
#include "win/executable.h"

static_assert(kRunValueString == REG_SZ && kRunValueExpandString == REG_EXPAND_SZ);

namespace {

void RemoveFile(const std::string& Path) {
    if (!DeleteFileA(Path.c_str()) && FileExists(Path))
        throw EFileError("Cannot delete " + Quoted(Path) + ": " + LastSystemErrorText());
}

}  // namespace

TRunValuesRead ReadRunValuesBeside(const std::string& CommandFilePath) {
    TRunValuesRead read;
    std::string text;
    if (!ReadWholeFile(TakenRunValuesPathOf(CommandFilePath), text))
        return read;
    read.Exists = true;
    if (auto values = ParseTakenRunValues(text))
        read.Values = std::move(*values);
    else
        read.Damaged = true;
    return read;
}

void WriteRunValuesBeside(const std::string& CommandFilePath, const std::vector<TTakenRunValue>& Values) {
    const std::string path = TakenRunValuesPathOf(CommandFilePath);
    if (Values.empty())
        RemoveFile(path);
    else
        WriteFileAtomic(path, FormatTakenRunValues(Values));
}

void CopyRunValuesBeside(const std::string& FromCommandFilePath, const std::string& ToCommandFilePath) {
    std::string bytes;
    if (ReadWholeFile(TakenRunValuesPathOf(FromCommandFilePath), bytes))
        WriteFileAtomic(TakenRunValuesPathOf(ToCommandFilePath), bytes);
    else
        // One left of an older copy of that name would name other commands' values.
        RemoveFile(TakenRunValuesPathOf(ToCommandFilePath));
}

void TRunValuesKeeper::Known(const std::string& CommandFilePath, std::vector<TTakenRunValue> Values, bool Stale) {
    commandFile_ = CommandFilePath;
    onDisk_ = std::move(Values);
    stale_ = Stale;
}

void TRunValuesKeeper::Save(TCommandList& List,
                            const std::string& CommandFilePath,
                            const std::function<void()>& WriteList) {
    if (commandFile_.empty() || !SamePath(commandFile_, CommandFilePath)) {
        const TRunValuesRead read = ReadRunValuesBeside(CommandFilePath);
        Known(CommandFilePath, read.Values, read.Damaged);
    }
    const std::vector<TTakenRunValue> wanted = TakenRunValuesOf(List);
    // An entry reaches the disk before the command that needs it, and before its Run value can go.
    if (!HoldsAll(onDisk_, wanted)) {
        std::vector<TTakenRunValue> both = Joined(onDisk_, wanted);
        WriteRunValuesBeside(CommandFilePath, both);
        onDisk_ = std::move(both);
        stale_ = false;
    }
    WriteList();
    // The entries of commands that left go only once the list without them is saved. What cannot
    // be written now is written at the next save: an entry too many names no command and does no
    // harm, and the list is saved already.
    if (stale_ || onDisk_ != wanted) {
        try {
            WriteRunValuesBeside(CommandFilePath, wanted);
            onDisk_ = wanted;
            stale_ = false;
        } catch (const EFileError&) {
        }
    }
}
