// Small string helpers of the update dialog: 1-based positions over single-byte text.
#pragma once

#include <string>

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
