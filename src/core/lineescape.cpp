/*
 * Turns arbitrary bytes into printable ASCII and back, for text files built of CR LF lines:
 * percent escaping, plain hex and strict decimal numbers. Each decoder accepts only what its
 * encoder writes, so every value has one spelling. TKeyLines consumes its view from the front, so
 * Value must be asked for keys in the order AppendKeyLine wrote them.
 */
#include "core/lineescape.h"

#include <charconv>

namespace {

// Indexed by nibble: byte 0xE9 gives kHex[14] and kHex[9], "E9".
const char kHex[] = "0123456789ABCDEF";
constexpr std::string_view kEol = "\r\n";

// Upper-case only, so "%0a" fails, matching what the encoders write.
int HexDigit(char C) {
    if (C >= '0' && C <= '9')
        return C - '0';
    if (C >= 'A' && C <= 'F')
        return C - 'A' + 10;
    return -1;
}

// '%' is excluded so that a literal percent is always escaped (as "%25") and never starts a false
// escape.
bool WrittenAsItself(unsigned char B) {
    return B >= 0x20 && B <= 0x7E && B != '%';
}

}  // namespace

std::string PercentEscaped(std::string_view S) {
    std::string out;
    out.reserve(S.size());
    for (char c : S) {
        const auto b = static_cast<unsigned char>(c);
        if (WrittenAsItself(b)) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 15]);
        }
    }
    return out;
}

std::optional<std::string> PercentUnescaped(std::string_view S, TZeroByte Zero) {
    std::string out;
    out.reserve(S.size());
    for (size_t i = 0; i < S.size(); ++i) {
        const auto b = static_cast<unsigned char>(S[i]);
        // A raw byte outside 0x20..0x7E is never written by PercentEscaped.
        if (b < 0x20 || b > 0x7E)
            return std::nullopt;
        if (b != '%') {
            out.push_back(S[i]);
            continue;
        }
        // Counts from the '%': with size 5 and '%' at i = 3 only two characters remain, so the
        // value is refused.
        if (S.size() - i < 3)
            return std::nullopt;
        const int hi = HexDigit(S[i + 1]), lo = HexDigit(S[i + 2]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        const auto byte = static_cast<unsigned char>(hi * 16 + lo);
        // "%41" is refused because 'A' is written as itself; "%00" only when Zero is Refused.
        if (WrittenAsItself(byte) || (byte == 0 && Zero == TZeroByte::Refused))
            return std::nullopt;
        out.push_back(static_cast<char>(byte));
        // Skips both digits; the loop's ++i then passes the last one.
        i += 2;
    }
    return out;
}

std::string HexBytes(std::string_view Bytes) {
    std::string out;
    out.reserve(Bytes.size() * 2);
    for (char c : Bytes) {
        const auto b = static_cast<unsigned char>(c);
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 15]);
    }
    return out;
}

std::optional<std::string> FromHexBytes(std::string_view S) {
    // An odd length cannot be whole bytes, and this also keeps S[i + 1] in range.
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

std::optional<uint32_t> PlainNumber(std::string_view S, uint32_t Max) {
    // UINT32_MAX has 10 digits; a leading zero is refused except in "0" itself.
    if (S.empty() || S.size() > 10 || (S.size() > 1 && S[0] == '0'))
        return std::nullopt;
    uint32_t v = 0;
    const auto [end, error] = std::from_chars(S.data(), S.data() + S.size(), v);
    // The end check refuses trailing text such as "12x"; from_chars reports values above
    // UINT32_MAX as an error.
    if (error != std::errc() || end != S.data() + S.size() || v > Max)
        return std::nullopt;
    return v;
}

void AppendKeyLine(std::string& Out, std::string_view Key, std::string_view Value) {
    Out += Key;
    Out += '=';
    Out += Value;
    Out += kEol;
}

std::optional<std::string_view> TKeyLines::Line() {
    // A final line without CR LF is not returned and stays in Rest().
    const size_t end = text_.find(kEol);
    if (end == std::string_view::npos)
        return std::nullopt;
    const std::string_view line = text_.substr(0, end);
    text_.remove_prefix(end + kEol.size());
    return line;
}

std::optional<std::string_view> TKeyLines::Value(std::string_view Key) {
    const std::optional<std::string_view> line = Line();
    // The line is consumed even when it does not match; the size check keeps [Key.size()] in
    // range, and "Key=" yields an empty value.
    if (!line || line->size() <= Key.size() || line->substr(0, Key.size()) != Key || (*line)[Key.size()] != '=')
        return std::nullopt;
    return line->substr(Key.size() + 1);
}
