// The small text files Velmora keeps beside its lists (the step in flight, the Run values as
// taken, the keeping of removed entries) hold one value per line, as ASCII whatever the code page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Control characters, "%" and bytes above 126 as %XX (upper-case hex); every other byte as itself.
std::string PercentEscaped(std::string_view S);

// What PercentEscaped wrote, and only that: nothing for a raw control character or byte above 126,
// a "%" without two upper-case hex digits, or a byte escaped that it writes as itself. A zero byte
// is refused too where the value cannot hold one.
enum class TZeroByte { Allowed, Refused };
std::optional<std::string> PercentUnescaped(std::string_view S, TZeroByte Zero = TZeroByte::Allowed);

// Bytes as two upper-case hex digits each, and back; nothing for text that is not such digits.
std::string HexBytes(std::string_view Bytes);
std::optional<std::string> FromHexBytes(std::string_view S);

// A decimal number without sign, blanks or leading zeros that fits Max.
std::optional<uint32_t> PlainNumber(std::string_view S, uint32_t Max = UINT32_MAX);

// Their lines: a header, then "Key=value" lines, each ending in CR LF.
void AppendKeyLine(std::string& Out, std::string_view Key, std::string_view Value);

class TKeyLines {
public:
    explicit TKeyLines(std::string_view Text) : text_(Text) {}
    // The next line without its CR LF; nothing when no whole line is left.
    std::optional<std::string_view> Line();
    // The value of the next line when that line is "Key=value"; nothing for any other line.
    std::optional<std::string_view> Value(std::string_view Key);
    // What is left after the lines read so far.
    std::string_view Rest() const { return text_; }

private:
    std::string_view text_;
};
