#include "core/removedentries.h"

#include <array>
#include <charconv>
#include <utility>

namespace {

constexpr std::string_view kHeader = "Velmora removed entry 1";
constexpr std::string_view kEol = "\r\n";

enum : size_t { kKind, kOrigin, kName, kType, kData, kFolder, kWhen, kWhy, kKeys };
constexpr std::array<std::string_view, kKeys> kKeyNames = {"Kind", "Origin", "Name", "Type",
                                                           "Data", "Folder", "When", "Why"};
const char kHex[] = "0123456789ABCDEF";

// Control characters, "%" and bytes above 126 as %XX, as the journal writes them.
std::string Escaped(std::string_view S) {
    std::string out;
    for (char c : S) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b > 0x7E || b == '%') {
            out.push_back('%');
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 15]);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

int HexDigit(char C) {
    if (C >= '0' && C <= '9')
        return C - '0';
    if (C >= 'A' && C <= 'F')
        return C - 'A' + 10;
    return -1;
}

std::optional<std::string> Unescaped(std::string_view S) {
    std::string out;
    for (size_t i = 0; i < S.size(); ++i) {
        const auto b = static_cast<unsigned char>(S[i]);
        if (b < 0x20 || b > 0x7E)
            return std::nullopt;
        if (b != '%') {
            out.push_back(S[i]);
            continue;
        }
        if (S.size() - i < 3)
            return std::nullopt;
        const int hi = HexDigit(S[i + 1]), lo = HexDigit(S[i + 2]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        const int byte = hi * 16 + lo;
        if (byte >= 0x20 && byte <= 0x7E && byte != '%')
            return std::nullopt;
        out.push_back(static_cast<char>(byte));
        i += 2;
    }
    return out;
}

std::string Hex(std::string_view Bytes) {
    std::string out;
    out.reserve(Bytes.size() * 2);
    for (char c : Bytes) {
        const auto b = static_cast<unsigned char>(c);
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 15]);
    }
    return out;
}

std::optional<std::string> FromHex(std::string_view S) {
    if (S.size() % 2)
        return std::nullopt;
    std::string out;
    out.reserve(S.size() / 2);
    for (size_t i = 0; i < S.size(); i += 2) {
        const int hi = HexDigit(S[i]), lo = HexDigit(S[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out.push_back(static_cast<char>(hi * 16 + lo));
    }
    return out;
}

std::optional<uint32_t> Number(std::string_view S) {
    if (S.empty() || S.size() > 10 || (S.size() > 1 && S[0] == '0'))
        return std::nullopt;
    uint32_t v = 0;
    auto [end, error] = std::from_chars(S.data(), S.data() + S.size(), v);
    if (error != std::errc() || end != S.data() + S.size())
        return std::nullopt;
    return v;
}

}  // namespace

std::string FormatRemovedEntry(const TRemovedEntry& E) {
    std::array<std::string, kKeys> values;
    values[kKind] = E.Kind == TRemovedKind::RunValue ? "run value" : "startup file";
    values[kOrigin] = std::to_string(E.Origin);
    values[kName] = Escaped(E.Name);
    values[kType] = std::to_string(E.Type);
    values[kData] = Hex(E.Data);
    values[kFolder] = Escaped(E.Folder);
    values[kWhen] = Escaped(E.When);
    values[kWhy] = Escaped(E.Why);
    std::string out(kHeader);
    out += kEol;
    for (size_t k = 0; k < kKeys; ++k) {
        out += kKeyNames[k];
        out += '=';
        out += values[k];
        out += kEol;
    }
    return out;
}

std::optional<TRemovedEntry> ParseRemovedEntry(std::string_view Text) {
    auto nextLine = [&Text](std::string_view& Line) {
        const size_t end = Text.find(kEol);
        if (end == std::string_view::npos)
            return false;
        Line = Text.substr(0, end);
        Text.remove_prefix(end + kEol.size());
        return true;
    };
    std::string_view line;
    if (!nextLine(line) || line != kHeader)
        return std::nullopt;
    std::array<std::string_view, kKeys> raw;
    for (size_t k = 0; k < kKeys; ++k) {
        const std::string_view key = kKeyNames[k];
        if (!nextLine(line) || line.size() <= key.size() || line.substr(0, key.size()) != key ||
            line[key.size()] != '=')
            return std::nullopt;
        raw[k] = line.substr(key.size() + 1);
    }
    if (!Text.empty())
        return std::nullopt;
    TRemovedEntry e;
    if (raw[kKind] == "run value")
        e.Kind = TRemovedKind::RunValue;
    else if (raw[kKind] == "startup file")
        e.Kind = TRemovedKind::StartupFile;
    else
        return std::nullopt;
    const auto origin = Number(raw[kOrigin]), type = Number(raw[kType]);
    auto name = Unescaped(raw[kName]), folder = Unescaped(raw[kFolder]), when = Unescaped(raw[kWhen]),
         why = Unescaped(raw[kWhy]);
    auto data = FromHex(raw[kData]);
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
    bytes.reserve((Text.size() + 1) * 2);
    for (char16_t c : Text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    bytes.append(2, '\0');
    return bytes;
}

std::u16string RunValueText(std::string_view Bytes) {
    std::u16string text;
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
    for (char c : When)
        if (c != ':')
            name.push_back(c);
    if (Number > 1)
        name += " (" + std::to_string(Number) + ")";
    return name;
}
