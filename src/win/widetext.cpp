#include "win/widetext.h"

#include <climits>

#include "core/ansitext.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wide characters are UTF-16 code units");

std::u16string AsUtf16(std::wstring_view Wide) {
    return std::u16string(reinterpret_cast<const char16_t*>(Wide.data()), Wide.size());
}

std::wstring AsWide(std::u16string_view Text) {
    return std::wstring(reinterpret_cast<const wchar_t*>(Text.data()), Text.size());
}

std::wstring AnsiToWide(std::string_view Ansi) {
    if (Ansi.empty() || Ansi.size() > INT_MAX)
        return std::wstring();
    const int Size = static_cast<int>(Ansi.size());
    int N = MultiByteToWideChar(CP_ACP, 0, Ansi.data(), Size, nullptr, 0);
    if (N <= 0)
        return std::wstring();
    std::wstring Wide(static_cast<size_t>(N), L'\0');
    N = MultiByteToWideChar(CP_ACP, 0, Ansi.data(), Size, Wide.data(), N);
    Wide.resize(N > 0 ? static_cast<size_t>(N) : 0);
    return Wide;
}

bool WideToAnsi(std::wstring_view Wide, std::string& Ansi) {
    Ansi.clear();
    if (Wide.empty())
        return true;
    if (Wide.size() > INT_MAX)
        return false;
    // With UTF-8 as the ANSI code page (a Windows 10 option) both the flag and the default-char
    // report are refused; every character fits there, and the way back catches a lone surrogate.
    const bool Utf8 = GetACP() == CP_UTF8;
    const DWORD Flags = Utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    const int Size = static_cast<int>(Wide.size());
    BOOL UsedDefault = FALSE;
    int N = WideCharToMultiByte(CP_ACP, Flags, Wide.data(), Size, nullptr, 0, nullptr, Utf8 ? nullptr : &UsedDefault);
    if (N <= 0)
        return false;
    Ansi.resize(static_cast<size_t>(N));
    UsedDefault = FALSE;
    N = WideCharToMultiByte(CP_ACP, Flags, Wide.data(), Size, Ansi.data(), N, nullptr, Utf8 ? nullptr : &UsedDefault);
    if (N <= 0) {
        Ansi.clear();
        return false;
    }
    Ansi.resize(static_cast<size_t>(N));
    return !UsedDefault;
}

bool ToAnsiExactly(std::wstring_view Wide, std::string& Ansi) {
    // Plain ASCII is taken before any conversion function is made, as a scan of thousands of
    // values needs.
    if (IsPlainAscii(Wide)) {
        Ansi.assign(Wide.begin(), Wide.end());
        return true;
    }
    return ConvertsToAnsi(
        AsUtf16(Wide), [](std::u16string_view W, std::string& A) { return WideToAnsi(AsWide(W), A); },
        [](std::string_view A) { return AsUtf16(AnsiToWide(A)); }, Ansi);
}
