// Small helpers over single-byte text: ASCII case and blanks, message pieces, and the update
// dialog's 1-based positions.
#pragma once

#include <string>
#include <string_view>

// Only A to Z change case: other bytes depend on the code page, and names Windows compares
// without case (ini keys, extensions, desktop.ini) are ASCII where Velmora compares them.
char AsciiLower(char C);
std::string LowerAscii(std::string S);
bool SameTextAscii(std::string_view A, std::string_view B);

// S without the blanks (control characters and spaces) at its two ends.
std::string Trimmed(std::string_view S);

// A system's message made ready to stand inside a sentence: without the line breaks, spaces and
// full stops at its end.
std::string WithoutFullStop(std::string S);

// Text between Quote characters, as messages show a name or a path.
std::string Quoted(const std::string& Text, char Quote = '"');

// Pattern with its first "%s" replaced by Name (Pattern as it is when it has none).
std::string Formatted(const char* Pattern, const std::string& Name);

// Equal bytes match; without CaseSensitive an ASCII capital also matches its small letter.
// Bytes above 127 match only themselves: their case depends on the code page.
bool CharsMatch(char A, char B, bool CaseSensitive);

// Characters From to To of S, both inclusive, 1-based; empty when To < From. Positions outside S
// are clamped to it, so a bad pair of positions gives a shorter (or empty) text, never a wild read.
std::string CopyRange(const std::string& S, int From, int To);

// First position at or after Start where the whole Pattern occurs in S; -1 when there is none,
// also at once when Start lies beyond the end of S. A Start below 1 raises std::runtime_error
// "Cannot start string search from %d". An empty Pattern finds nothing (-1).
int SearchFrom(const std::string& S, const std::string& Pattern, int Start, bool CaseSensitive);
int SearchFrom(const std::string& S, const std::string& Pattern, int Start);  // case-sensitive
int SearchFrom(const std::string& S, const std::string& Pattern);             // case-sensitive, from 1
