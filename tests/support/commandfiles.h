// Command files as tests write and read them: one plain record per command, compared field by
// field (any Enabled byte but 0 counts as enabled); and the journal of a step beside one.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "core/commands.h"
#include "core/journal.h"

namespace wintest {

struct CommandRecord {
    uint8_t Kind = ckInternal;
    uint32_t Origin = 0;
    std::string FileName;
    std::string Params;
    int32_t Value = 0;
    std::string Caption;
    uint8_t Enabled = 1;

    bool operator==(const CommandRecord& o) const {
        return Kind == o.Kind && Origin == o.Origin && FileName == o.FileName && Params == o.Params &&
               Value == o.Value && Caption == o.Caption && (Enabled != 0) == (o.Enabled != 0);
    }
};

inline std::ostream& operator<<(std::ostream& os, const CommandRecord& c) {
    return os << "{kind " << int(c.Kind) << ", origin 0x" << std::hex << c.Origin << std::dec << ", '" << c.FileName
              << "', '" << c.Params << "', " << c.Value << ", '" << c.Caption << "', " << int(c.Enabled) << "}";
}

// Record's fields into Command.
inline void FillCommand(TCommand& Command, const CommandRecord& Record) {
    Command.Kind = Record.Kind;
    Command.Origin = Record.Origin;
    Command.FileName = Record.FileName;
    Command.Params = Record.Params;
    Command.Value = Record.Value;
    Command.Caption = Record.Caption;
    Command.Enabled = Record.Enabled;
}

inline TCommand CommandOf(const CommandRecord& Record) {
    TCommand command;
    FillCommand(command, Record);
    return command;
}

inline void WriteCommandFile(const std::string& Path, const std::vector<CommandRecord>& Records) {
    TCommandList list;
    for (const CommandRecord& r : Records)
        FillCommand(*list.NewCommand(r.Kind), r);
    list.SaveToFile(Path);
}

inline std::vector<CommandRecord> ReadCommandFile(const std::string& Path) {
    TCommandList list;
    list.LoadFromFile(Path);
    std::vector<CommandRecord> out;
    for (const TCommand* c : list)
        out.push_back({c->Kind, c->Origin, c->FileName, c->Params, c->Value, c->Caption, c->Enabled});
    return out;
}

// The journal of a step on R, as take-over and restore write it beside the command file.
inline std::string JournalText(TJournalStep Step, const CommandRecord& R, int32_t Position, int32_t Count) {
    TCommand command;
    command.Kind = R.Kind;
    command.Origin = R.Origin;
    command.FileName = R.FileName;
    command.Params = R.Params;
    command.Value = R.Value;
    command.Caption = R.Caption;
    command.Enabled = R.Enabled;
    return FormatJournal(JournalOf(Step, Position, Count, command));
}

}  // namespace wintest
