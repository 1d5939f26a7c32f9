/*
 * Pure string checks on Windows-style names and paths. IsBareFileName rejects any name that could
 * leave its folder or open a device, relying on IsDeviceName for the last test. DirectoryOf and
 * ExtensionOf split only at backslashes and colons, never at "/".
 */
#include "core/filenames.h"

#include <cstddef>

namespace {

char AsciiUpper(char C) {
    return C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C;
}

bool EqualsUpper(std::string_view Text, std::string_view Upper) {
    if (Text.size() != Upper.size())
        return false;
    for (size_t i = 0; i < Text.size(); ++i)
        if (AsciiUpper(Text[i]) != Upper[i])
            return false;
    return true;
}

}  // namespace

// Windows takes the part before the first dot, blanks at its end dropped, as the device name.
bool IsDeviceName(std::string_view Name) {
    // With no dot, find gives npos and the whole name is kept. "com1 .txt" gives "com1 ", then
    // "com1", which is a device.
    std::string_view base = Name.substr(0, Name.find('.'));
    while (!base.empty() && base.back() == ' ')
        base.remove_suffix(1);
    for (std::string_view device : {"CON", "PRN", "AUX", "NUL"})
        if (EqualsUpper(base, device))
            return true;
    if (base.size() == 4 && (EqualsUpper(base.substr(0, 3), "COM") || EqualsUpper(base.substr(0, 3), "LPT")))
        return base[3] >= '1' && base[3] <= '9';
    return false;
}

bool IsBareFileName(std::string_view Name) {
    if (Name.empty() || Name == "." || Name == "..")
        return false;
    for (char c : Name) {
        // The unsigned view lets bytes of 128 and up pass, instead of reading as negative and so
        // below 32.
        const auto u = static_cast<unsigned char>(c);
        if (u < 32)
            return false;
        switch (c) {
            case '\\':
            case '/':
            case ':':
            case '*':
            case '?':
            case '"':
            case '<':
            case '>':
            case '|': return false;
            default: break;
        }
    }
    if (Name.back() == '.' || Name.back() == ' ')
        return false;
    return !IsDeviceName(Name);
}

std::string DirectoryOf(const std::string& Path) {
    // "C:\a\b.txt" gives "C:\a\", and "C:x" gives "C:".
    size_t p = Path.find_last_of("\\:");
    return p == std::string::npos ? std::string() : Path.substr(0, p + 1);
}

std::string ExtensionOf(const std::string& Path) {
    size_t dot = Path.rfind('.');
    if (dot == std::string::npos)
        return std::string();
    size_t sep = Path.find_last_of("\\:");
    // A dot inside a folder name is no extension: "v1.2\readme" gives empty, and "a.tar.gz" gives
    // ".gz".
    if (sep != std::string::npos && sep > dot)
        return std::string();
    return Path.substr(dot);
}
