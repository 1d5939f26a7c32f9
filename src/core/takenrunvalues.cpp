#include "core/takenrunvalues.h"

#include <array>
#include <utility>

#include "core/cmdline.h"
#include "core/lineescape.h"

namespace {

constexpr std::string_view kHeader = "Velmora Run values as taken 1";
constexpr std::string_view kEol = "\r\n";
constexpr std::string_view kCountKey = "Count";

// The keys of one entry, in the order they are written; the parser wants each, once, in order.
enum : size_t { kOrigin, kCaption, kType, kData, kKeys };
constexpr std::array<std::string_view, kKeys> kKeyNames = {"Origin", "Caption", "Type", "Data"};

bool IsStringType(uint32_t Type) {
    return Type == kRunValueString || Type == kRunValueExpandString;
}

bool SameKey(const TTakenRunValue& Value, const TCommand& Command) {
    return Value.Origin == Command.Origin && Value.Caption == Command.Caption;
}

bool Contains(const std::vector<TTakenRunValue>& Values, const TTakenRunValue& Value) {
    for (const TTakenRunValue& v : Values)
        if (v == Value)
            return true;
    return false;
}

}  // namespace

std::string TakenRunValuesPathOf(const std::string& CommandFilePath) {
    return CommandFilePath + ".runvalues";
}

std::string FormatTakenRunValues(const std::vector<TTakenRunValue>& Values) {
    std::string out(kHeader);
    out += kEol;
    AppendKeyLine(out, kCountKey, std::to_string(Values.size()));
    for (const TTakenRunValue& v : Values) {
        AppendKeyLine(out, kKeyNames[kOrigin], std::to_string(v.Origin));
        AppendKeyLine(out, kKeyNames[kCaption], PercentEscaped(v.Caption));
        AppendKeyLine(out, kKeyNames[kType], std::to_string(v.Value.Type));
        AppendKeyLine(out, kKeyNames[kData], PercentEscaped(v.Value.Data));
    }
    return out;
}

std::optional<std::vector<TTakenRunValue>> ParseTakenRunValues(std::string_view Text) {
    TKeyLines lines(Text);
    if (lines.Line() != kHeader)
        return std::nullopt;
    const auto countText = lines.Value(kCountKey);
    // Each entry takes more than 30 bytes: a count the rest of the file cannot hold is no count.
    const auto count =
        countText ? PlainNumber(*countText, static_cast<uint32_t>(lines.Rest().size() / 30)) : std::nullopt;
    if (!count)
        return std::nullopt;

    std::vector<TTakenRunValue> values;
    values.reserve(*count);
    for (uint32_t n = 0; n < *count; ++n) {
        std::array<std::string_view, kKeys> raw;
        for (size_t k = 0; k < kKeys; ++k) {
            const auto value = lines.Value(kKeyNames[k]);
            if (!value)
                return std::nullopt;
            raw[k] = *value;
        }
        const auto origin = PlainNumber(raw[kOrigin], UINT32_MAX), type = PlainNumber(raw[kType], UINT32_MAX);
        // A registry string ends at its first zero, and a value's name holds none.
        auto caption = PercentUnescaped(raw[kCaption], TZeroByte::Refused),
             data = PercentUnescaped(raw[kData], TZeroByte::Refused);
        if (!origin || !type || !IsStringType(*type) || !caption || !data)
            return std::nullopt;
        TTakenRunValue v;
        v.Origin = *origin;
        v.Caption = std::move(*caption);
        v.Value.Type = *type;
        v.Value.Data = std::move(*data);
        // Written once each: a repeated entry was not written by Velmora.
        if (Contains(values, v))
            return std::nullopt;
        values.push_back(std::move(v));
    }
    if (!lines.Rest().empty())
        return std::nullopt;
    return values;
}

std::vector<TTakenRunValue> TakenRunValuesOf(TCommandList& List) {
    std::vector<TTakenRunValue> values;
    for (const TCommand* c : List) {
        if (c->Kind != ckProgram || !c->Taken)
            continue;
        TTakenRunValue v{c->Origin, c->Caption, *c->Taken};
        if (!Contains(values, v))
            values.push_back(std::move(v));
    }
    return values;
}

void AttachTakenRunValues(TCommandList& List, const std::vector<TTakenRunValue>& Values) {
    for (TCommand* c : List) {
        if (c->Kind != ckProgram)
            continue;
        const TTakenRunValue *starts = nullptr, *last = nullptr;
        for (const TTakenRunValue& v : Values) {
            if (!SameKey(v, *c))
                continue;
            last = &v;
            if (SplitsInto(v.Value.Data, c->FileName, c->Params))
                starts = &v;
        }
        if (const TTakenRunValue* chosen = starts ? starts : last)
            c->Taken = chosen->Value;
    }
}

bool HoldsAll(const std::vector<TTakenRunValue>& Whole, const std::vector<TTakenRunValue>& Part) {
    for (const TTakenRunValue& v : Part)
        if (!Contains(Whole, v))
            return false;
    return true;
}

std::vector<TTakenRunValue> Joined(std::vector<TTakenRunValue> Whole, const std::vector<TTakenRunValue>& More) {
    for (const TTakenRunValue& v : More)
        if (!Contains(Whole, v))
            Whole.push_back(v);
    return Whole;
}

TRunValueData RunValueToRestore(const TCommand& Command) {
    // An entry that does not start the command's program with its parameters is not used: the
    // user edited the command, or the entry is not the one it was taken from.
    if (Command.Taken && IsStringType(Command.Taken->Type) && !Command.Taken->Data.empty() &&
        Command.Taken->Data.find('\0') == std::string::npos &&
        SplitsInto(Command.Taken->Data, Command.FileName, Command.Params))
        return *Command.Taken;
    TRunValueData plain;
    plain.Data = PlainCommandData(Command.FileName, Command.Params);
    // Data with a %NAME% reference most likely came from an expandable value: keep it working.
    plain.Type = HasEnvReference(plain.Data) ? kRunValueExpandString : kRunValueString;
    return plain;
}
