// Commands (what Velmora does at logon) and the command file that keeps them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/linklists.h"

struct TJournal;

enum : uint8_t { ckStartMenu = 0, ckProgram = 1, ckInternal = 2, ckEndOfList = 3 };

constexpr uint32_t HKCU_ROOT = 0x80000001u;  // HKEY_CURRENT_USER as stored in Origin
constexpr uint32_t HKLM_ROOT = 0x80000002u;  // HKEY_LOCAL_MACHINE

// A Run value's type (Windows' REG_SZ 1 or REG_EXPAND_SZ 2) and its text exactly as it was.
struct TRunValueData {
    uint32_t Type = 0;
    std::string Data;

    bool operator==(const TRunValueData&) const = default;
};

class TCommand : public TObject {
public:
    uint8_t Kind = 0;
    uint32_t Origin = 0;
    std::string FileName;
    std::string Params;
    int32_t Value = 0;
    std::string Caption;
    uint8_t Enabled = 0;  // any byte but 0 counts as enabled; kept as read from the file
    // The Run value a registry command was taken from, so that Unmanage can write it back as it
    // was. Not a field of the command file: the file beside it keeps it (core/takenrunvalues.h).
    std::optional<TRunValueData> Taken;
};

class TCommandList : public TTypedList<TCommand> {
public:
    TCommandList() { OwnsItems = true; }

    std::string ListFileName;  // name of the command file last read or written, no folder

    void LoadFromFile(const std::string& FileName);
    void SaveToFile(const std::string& FileName);
    // SaveToFile without taking the file's name as ListFileName.
    void WriteToFile(const std::string& FileName);
    TCommand* NewCommand(uint8_t Kind);

    // The command file's bytes without the file itself; SaveToFile is built on SaveToBytes, which
    // leaves the cursor on the last command. LoadFromBytes replaces the list.
    void LoadFromBytes(std::string_view Data);
    std::string SaveToBytes();

    // Reads the command file's bytes in pieces, the way LoadFromFile does: Read fills Buffer with
    // up to Size bytes and returns how many, 0 at the end. The commands are gathered aside and
    // take the list's place at the end, so an error raised by Read leaves the list as it was.
    using TByteSource = std::function<size_t(char* Buffer, size_t Size)>;
    void LoadFromSource(const TByteSource& Read, size_t PieceSize = 65536);

    // Writes the command file's bytes in pieces of about PieceSize bytes, the way SaveToFile
    // does, and leaves the cursor on the last command.
    using TByteSink = std::function<void(const char* Data, size_t Size)>;
    void SaveToSink(const TByteSink& Write, size_t PieceSize = 65536);

    // Makes the list as it now stands last beyond a crash (the main window's command store saves
    // the command file here). Take-over and restore call it between their steps; empty: nothing
    // is saved.
    std::function<void(TCommandList&)> Persist;
    void PersistNow() {
        if (Persist)
            Persist(*this);
    }

    // Keeps the one step of a take-over or restore in flight beside the command file until it is
    // done (the command store writes and removes it), so that a crash between the step's two
    // halves is settled at the next start. Empty: no journal is kept.
    std::function<void(const TJournal&)> StepBegins;
    std::function<void()> StepDone;
    void BeginStep(const TJournal& Journal) {
        if (StepBegins)
            StepBegins(Journal);
    }
    void EndStep() {
        if (StepDone)
            StepDone();
    }
};

// Why Data cannot be taken whole as a command list, or empty when it can: it is not empty, every
// record is complete and of a kind Velmora's commands have (ckStartMenu, ckProgram, ckInternal),
// and the end byte is its last byte. The end byte alone is an empty list, and is taken. Loading is
// lenient (a file cut short keeps its complete records, any kind is kept); this is the test for a
// file that comes from elsewhere to become the list, such as a fleet's prepared list.
std::string CommandListFault(std::string_view Data);

// The name part of a path: everything after its last backslash, slash or colon.
std::string ExtractFileName(const std::string& Path);
