// Whether a text that Windows holds in UTF-16 (a Run value's name or data, a file name) can live in
// Velmora's single-byte strings: the command file, and the ...A calls that take an entry over and
// give it back, know only the ANSI code page.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// True when Text is plain ASCII without a zero: nearly every name and path, and the same bytes
// in every ANSI code page, so that it converts by copying, without asking Windows.
template <class Char>
bool IsPlainAscii(std::basic_string_view<Char> Text) {
    for (Char c : Text)
        if (c == 0 || static_cast<char32_t>(c) >= 0x80)
            return false;
    return true;
}

// Converts Wide into the ANSI code page. False when the conversion fails or has to put a default
// character (usually "?") in place of a character the code page lacks.
using TToAnsi = std::function<bool(std::u16string_view Wide, std::string& Ansi)>;
// Converts ANSI text back into UTF-16.
using TFromAnsi = std::function<std::u16string(std::string_view Ansi)>;

// True when Wide converts into the ANSI code page without a default character and converts back
// to exactly Wide: only then does the ANSI text name the same value or file, and only then may an
// entry be handed to the ...A calls and the command file. A best-fit conversion ("Ł" to "L") is
// caught by the way back. Ansi receives the converted text either way (lossy when false).
bool ConvertsToAnsi(std::u16string_view Wide, const TToAnsi& ToAnsi, const TFromAnsi& FromAnsi, std::string& Ansi);
