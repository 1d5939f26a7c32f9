// Between the UTF-16 text Windows keeps names in and the ANSI code page of Velmora's own strings.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

std::wstring AnsiToWide(std::string_view Ansi);

// The text in the ANSI code page; false when a character had to be replaced by the default
// character (no best-fit substitutes are taken) or the conversion failed.
bool WideToAnsi(std::wstring_view Wide, std::string& Ansi);

// True when Wide goes into the ANSI code page and comes back unchanged, so that the ANSI text
// names the same Run value or file; Ansi receives it (an approximation when false).
bool ToAnsiExactly(std::wstring_view Wide, std::string& Ansi);

std::u16string AsUtf16(std::wstring_view Wide);
std::wstring AsWide(std::u16string_view Text);
