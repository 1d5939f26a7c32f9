/*
 * Byte-wise helpers that change only ASCII case, trim, quote and fill message text, and search and
 * cut strings by 1-based positions.
 */
#include "core/stringutils.h"

#include <stdexcept>

char AsciiLower(char C) {
    return (C >= 'A' && C <= 'Z') ? static_cast<char>(C - 'A' + 'a') : C;
}

std::string LowerAscii(std::string S) {
    for (char& c : S)
        c = AsciiLower(c);
    return S;
}

bool SameTextAscii(std::string_view A, std::string_view B) {
    if (A.size() != B.size())
        return false;
    for (size_t i = 0; i < A.size(); ++i)
        if (AsciiLower(A[i]) != AsciiLower(B[i]))
            return false;
    return true;
}

std::string Trimmed(std::string_view S) {
    // The cast keeps bytes above 127 from counting as blank, so only control bytes and the space
    // are trimmed.
    auto blank = [](char C) { return static_cast<unsigned char>(C) <= ' '; };
    size_t b = 0, e = S.size();
    while (b < e && blank(S[b]))
        ++b;
    while (e > b && blank(S[e - 1]))
        --e;
    return std::string(S.substr(b, e - b));
}

std::string WithoutFullStop(std::string S) {
    // For example "Access is denied.\r\n" becomes "Access is denied"; dots inside the text stay.
    while (!S.empty() && (S.back() == '\r' || S.back() == '\n' || S.back() == ' ' || S.back() == '.'))
        S.pop_back();
    return S;
}

std::string Quoted(const std::string& Text, char Quote) {
    std::string s;
    s.reserve(Text.size() + 2);
    s += Quote;
    s += Text;
    s += Quote;
    return s;
}

std::string Formatted(const char* Pattern, const std::string& Name) {
    std::string s = Pattern;
    // Only the first "%s" is filled; a second one stays as literal text.
    if (size_t at = s.find("%s"); at != std::string::npos)
        s.replace(at, 2, Name);
    return s;
}

bool CharsMatch(char A, char B, bool CaseSensitive) {
    if (A == B)
        return true;
    return !CaseSensitive && AsciiLower(A) == AsciiLower(B);
}

std::string CopyRange(const std::string& S, int From, int To) {
    const long long len = static_cast<long long>(S.size());
    // Worked: for "abcdef", From 0 and To 10 clamp to 1 and 6 and give the whole text, while From
    // 3 and To 4 give "cd".
    long long from = From < 1 ? 1 : From;
    long long to = To > len ? len : To;
    if (to < from)
        return std::string();
    return S.substr(static_cast<size_t>(from - 1), static_cast<size_t>(to - from + 1));
}

int SearchFrom(const std::string& S, const std::string& Pattern, int Start, bool CaseSensitive) {
    if (Start < 1)
        throw std::runtime_error("Cannot start string search from " + std::to_string(Start));
    const size_t len = S.size();
    const size_t plen = Pattern.size();
    const size_t first = static_cast<size_t>(Start) - 1;
    // This also turns away a Pattern longer than what remains after Start, which keeps i + plen
    // inside S in the loop below.
    if (first >= len || plen == 0 || plen > len - first)
        return -1;
    // Worked: "abcabc", "bc", Start 3 tries offsets 2 and 3, matches at offset 4, and returns
    // position 5.
    for (size_t i = first; i + plen <= len; ++i) {
        size_t k = 0;
        while (k < plen && CharsMatch(S[i + k], Pattern[k], CaseSensitive))
            ++k;
        if (k == plen)
            return static_cast<int>(i + 1);
    }
    return -1;
}

int SearchFrom(const std::string& S, const std::string& Pattern, int Start) {
    return SearchFrom(S, Pattern, Start, true);
}

int SearchFrom(const std::string& S, const std::string& Pattern) {
    return SearchFrom(S, Pattern, 1, true);
}
