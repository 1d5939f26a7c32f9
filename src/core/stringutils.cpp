#include "core/stringutils.h"

#include <stdexcept>

namespace {

char AsciiLower(char C) {
    return (C >= 'A' && C <= 'Z') ? static_cast<char>(C - 'A' + 'a') : C;
}

}  // namespace

bool CharsMatch(char A, char B, bool CaseSensitive) {
    if (A == B)
        return true;
    return !CaseSensitive && AsciiLower(A) == AsciiLower(B);
}

std::string CopyRange(const std::string& S, int From, int To) {
    const long long len = static_cast<long long>(S.size());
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
    if (first >= len || plen == 0 || plen > len - first)
        return -1;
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
