// The Run values a command list took over, kept exactly as they were: their type and data. The
// command file has no field for either (a registry command holds only its program and parameters),
// so a small file beside it ("comms.dat.runvalues") keeps them, one entry per managed Run value,
// named by its Origin (root and view) and Caption (the value's name). Unmanage writes a value back
// from its entry while the command still starts what the data starts; otherwise by the plain
// join of the command's program and parameters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/commands.h"

// Windows' REG_SZ and REG_EXPAND_SZ, the two types of a Run value Velmora takes over.
constexpr uint32_t kRunValueString = 1;
constexpr uint32_t kRunValueExpandString = 2;

struct TTakenRunValue {
    uint32_t Origin = 0;
    std::string Caption;
    TRunValueData Value;

    bool operator==(const TTakenRunValue&) const = default;
};

// The file beside a command file ("comms.dat" -> "comms.dat.runvalues").
std::string TakenRunValuesPathOf(const std::string& CommandFilePath);

// The file's text: plain ASCII lines, every byte of a name or data that could end a line or
// depends on the code page written as %XX. ParseTakenRunValues accepts exactly what
// FormatTakenRunValues writes and nothing else: a damaged or foreign file gives nothing at all,
// never a part of it.
std::string FormatTakenRunValues(const std::vector<TTakenRunValue>& Values);
std::optional<std::vector<TTakenRunValue>> ParseTakenRunValues(std::string_view Text);

// The entries of List's registry commands that hold what they were taken from, in list order,
// each once.
std::vector<TTakenRunValue> TakenRunValuesOf(TCommandList& List);

// Gives each registry command of List the entry of its Origin and Caption (when two are there,
// the last one whose data starts the command, else the last one). A command without an entry
// keeps none.
void AttachTakenRunValues(TCommandList& List, const std::vector<TTakenRunValue>& Values);

// True when every entry of Part is in Whole.
bool HoldsAll(const std::vector<TTakenRunValue>& Whole, const std::vector<TTakenRunValue>& Part);
// Whole with the entries of More it lacks after them.
std::vector<TTakenRunValue> Joined(std::vector<TTakenRunValue> Whole, const std::vector<TTakenRunValue>& More);

// What Unmanage writes for a registry command: the value it was taken from, exactly, while that
// is a string value whose data still splits into the command's program and parameters; otherwise
// the plain join of them (PlainCommandData), as REG_EXPAND_SZ when it holds a %NAME% reference.
TRunValueData RunValueToRestore(const TCommand& Command);
