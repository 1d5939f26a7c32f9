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
    const int size = static_cast<int>(Ansi.size());
    int n = MultiByteToWideChar(CP_ACP, 0, Ansi.data(), size, nullptr, 0);
    if (n <= 0)
        return std::wstring();
    std::wstring wide(static_cast<size_t>(n), L'\0');
    n = MultiByteToWideChar(CP_ACP, 0, Ansi.data(), size, wide.data(), n);
    wide.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return wide;
}

bool WideToAnsi(std::wstring_view Wide, std::string& Ansi) {
    Ansi.clear();
    if (Wide.empty())
        return true;
    if (Wide.size() > INT_MAX)
        return false;
    // With UTF-8 as the ANSI code page (a Windows 10 option) both the flag and the default-char
    // report are refused; every character fits there, and the way back catches a lone surrogate.
    const bool utf8 = GetACP() == CP_UTF8;
    const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    const int size = static_cast<int>(Wide.size());
    BOOL usedDefault = FALSE;
    int n = WideCharToMultiByte(CP_ACP, flags, Wide.data(), size, nullptr, 0, nullptr, utf8 ? nullptr : &usedDefault);
    if (n <= 0)
        return false;
    Ansi.resize(static_cast<size_t>(n));
    usedDefault = FALSE;
    n = WideCharToMultiByte(CP_ACP, flags, Wide.data(), size, Ansi.data(), n, nullptr, utf8 ? nullptr : &usedDefault);
    if (n <= 0) {
        Ansi.clear();
        return false;
    }
    Ansi.resize(static_cast<size_t>(n));
    return !usedDefault;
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
