/*
 * Writes and reads the record of a kept entry, and converts Run value data between UTF-16 text and
 * little-endian bytes. FormatRemovedEntry writes a header line followed by one Key=value line per
 * key in a fixed order, escaping text with PercentEscaped and data with HexBytes.
 * ParseRemovedEntry requires the header, asks for each key in that same order, rejects anything
 * left over and undoes each escape.
 */
#include "core/removedentries.h"

#include <array>
#include <utility>

#include "core/lineescape.h"

namespace {

constexpr std::string_view kHeader = "Velmora removed entry 1";
constexpr std::string_view kEol = "\r\n";

// These are indices into both value arrays, and kKeys is their count, so kKeyNames and both loops
// share one order.
enum : size_t { kKind, kOrigin, kName, kType, kData, kFolder, kWhen, kWhy, kKeys };
constexpr std::array<std::string_view, kKeys> kKeyNames = {"Kind", "Origin", "Name", "Type",
                                                           "Data", "Folder", "When", "Why"};
}  // namespace

std::string FormatRemovedEntry(const TRemovedEntry& E) {
    std::array<std::string, kKeys> values;
    // Kind is the only field written without escaping. Its two words are the only ones parsing
    // accepts.
    values[kKind] = E.Kind == TRemovedKind::RunValue ? "run value" : "startup file";
    values[kOrigin] = std::to_string(E.Origin);
    values[kName] = PercentEscaped(E.Name);
    values[kType] = std::to_string(E.Type);
    values[kData] = HexBytes(E.Data);
    values[kFolder] = PercentEscaped(E.Folder);
    values[kWhen] = PercentEscaped(E.When);
    values[kWhy] = PercentEscaped(E.Why);
    std::string out(kHeader);
    out += kEol;
    for (size_t k = 0; k < kKeys; ++k)
        AppendKeyLine(out, kKeyNames[k], values[k]);
    return out;
}

std::optional<TRemovedEntry> ParseRemovedEntry(std::string_view Text) {
    TKeyLines lines(Text);
    // Any other first line rejects the whole record.
    if (lines.Line() != kHeader)
        return std::nullopt;
    std::array<std::string_view, kKeys> raw;
    // Each key is asked for in the written order, and any key that Value cannot give fails the
    // parse.
    for (size_t k = 0; k < kKeys; ++k) {
        const std::optional<std::string_view> value = lines.Value(kKeyNames[k]);
        if (!value)
            return std::nullopt;
        raw[k] = *value;
    }
    // Text left after the last key is rejected, so only exactly what FormatRemovedEntry writes
    // parses.
    if (!lines.Rest().empty())
        return std::nullopt;
    TRemovedEntry e;
    if (raw[kKind] == "run value")
        e.Kind = TRemovedKind::RunValue;
    else if (raw[kKind] == "startup file")
        e.Kind = TRemovedKind::StartupFile;
    else
        return std::nullopt;
    const auto origin = PlainNumber(raw[kOrigin]), type = PlainNumber(raw[kType]);
    auto name = PercentUnescaped(raw[kName]), folder = PercentUnescaped(raw[kFolder]),
         when = PercentUnescaped(raw[kWhen]), why = PercentUnescaped(raw[kWhy]);
    auto data = FromHexBytes(raw[kData]);
    // A startup file needs a name, while a Run value may keep the empty name of a key's default
    // value.
    if (!origin || !type || !name || !folder || !when || !why || !data ||
        (e.Kind == TRemovedKind::StartupFile && name->empty()))
        return std::nullopt;
    e.Origin = *origin;
    e.Type = *type;
    e.Name = std::move(*name);
    e.Data = std::move(*data);
    e.Folder = std::move(*folder);
    e.When = std::move(*when);
    e.Why = std::move(*why);
    return e;
}

std::string RunValueBytes(const std::u16string& Text) {
    std::string bytes;
    // Two bytes per code unit, plus two for the terminating zero.
    bytes.reserve((Text.size() + 1) * 2);
    for (char16_t c : Text) {
        // The low byte comes first, which is little-endian: u'A' becomes 0x41 0x00.
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    bytes.append(2, '\0');
    return bytes;
}

std::u16string RunValueText(std::string_view Bytes) {
    std::u16string text;
    // An odd trailing byte is ignored. Text stops at the first zero unit, so data without a
    // terminator still gives its whole text.
    for (size_t i = 0; i + 1 < Bytes.size(); i += 2) {
        const auto c = static_cast<char16_t>(static_cast<unsigned char>(Bytes[i]) |
                                             (static_cast<unsigned char>(Bytes[i + 1]) << 8));
        if (c == 0)
            break;
        text.push_back(c);
    }
    return text;
}

std::string KeptFolderName(std::string_view When, int Number) {
    std::string name;
    // Colons are dropped because Windows file names cannot hold them: 12:30:05 becomes 123005.
    for (char c : When)
        if (c != ':')
            name.push_back(c);
    if (Number > 1)
        name += " (" + std::to_string(Number) + ")";
    return name;
}
