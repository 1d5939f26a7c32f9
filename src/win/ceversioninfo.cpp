/*
 * Reads the version resource of an executable file. GetInfo sizes a buffer, loads the resource
 * into it, takes the first language and code page pair from its translation table, and builds one
 * string-table path per standard key to fill the matching property. It then derives the four
 * version parts from the FileVersion it read. CompanyNameOf follows the same steps with the wide
 * calls, but for one key.
 */
#include "win/ceversioninfo.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <cstring>
#include <iterator>
#include <vector>

#include "core/versionsplit.h"
#include "win/executable.h"

TCEVersionInfo::TCEVersionInfo() {
    GetInfo(ExecutablePath());
}

TCEVersionInfo::TCEVersionInfo(const std::string& FileName) {
    GetInfo(FileName);
}

void TCEVersionInfo::GetInfo(const std::string& FileName) {
    // Parallel arrays: the value of names[i] lands in strings[i], so both must keep the same order
    // and the same count.
    std::string* const strings[] = {&CompanyName,     &FileDescription,  &FileVersion, &Internalname,   &LegalCopyright,
                                    &LegalTradeMarks, &OriginalFilename, &ProductName, &ProductVersion, &Comments};
    const char* const names[] = {"CompanyName",    "FileDescription", "FileVersion",      "InternalName",
                                 "LegalCopyright", "LegalTradeMarks", "OriginalFilename", "ProductName",
                                 "ProductVersion", "Comments"};
    // Used when there is no resource or no usable translation table; it sets all fourteen
    // properties, the four parts included.
    auto notAvailable = [&] {
        for (std::string* s : strings)
            *s = kInfoNotAvailable;
        MajorVersion = MinorVersion = Release = Build = kInfoNotAvailable;
    };

    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(FileName.c_str(), &handle);
    if (size == 0) {
        notAvailable();
        return;
    }
    std::vector<char> data(size, '\0');
    GetFileVersionInfoA(FileName.c_str(), 0, size, data.data());

    // The first language and code page of the translation table name the string table.
    void* translation = nullptr;
    UINT length = 0;
    // Length is in bytes: one language WORD and one code-page WORD are needed.
    if (!VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", &translation, &length) || !translation ||
        length < 2 * sizeof(WORD)) {
        notAvailable();
        return;
    }
    WORD language = 0, codePage = 0;
    std::memcpy(&language, translation, sizeof language);
    std::memcpy(&codePage, static_cast<char*>(translation) + sizeof language, sizeof codePage);

    for (size_t i = 0; i < std::size(names); ++i) {
        char block[96];
        // Four lowercase hex digits each: language 0x0409 with code page 0x04b0 gives
        // "\StringFileInfo\040904b0\ProductVersion".
        std::snprintf(block, sizeof block, "\\StringFileInfo\\%04x%04x\\%s", language, codePage, names[i]);
        void* value = nullptr;
        UINT chars = 0;
        // Cleared first, so a key the table lacks leaves its property empty rather than the value
        // of an earlier GetInfo.
        strings[i]->clear();
        if (VerQueryValueA(data.data(), block, &value, &chars) && value && chars > 0) {
            // Up to the terminating 0, and never past what the query vouched for.
            const char* text = static_cast<const char*>(value);
            *strings[i] = std::string(text, strnlen(text, chars));
        }
    }
    // Runs after the loop, so the parts come from the FileVersion just read.
    SplitFileVersion(FileVersion, MajorVersion, MinorVersion, Release, Build);
}

// Unlike GetInfo, every failure here, including a failed GetFileVersionInfoW, gives an empty
// string.
std::wstring CompanyNameOf(const std::wstring& FileName) {
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(FileName.c_str(), &handle);
    if (size == 0)
        return std::wstring();
    std::vector<char> data(size, '\0');
    if (!GetFileVersionInfoW(FileName.c_str(), 0, size, data.data()))
        return std::wstring();
    void* translation = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", &translation, &length) || !translation ||
        length < 2 * sizeof(WORD))
        return std::wstring();
    WORD language = 0, codePage = 0;
    std::memcpy(&language, translation, sizeof language);
    std::memcpy(&codePage, static_cast<char*>(translation) + sizeof language, sizeof codePage);
    wchar_t block[64];
    std::swprintf(block, 64, L"\\StringFileInfo\\%04x%04x\\CompanyName", language, codePage);
    void* value = nullptr;
    UINT chars = 0;
    if (!VerQueryValueW(data.data(), block, &value, &chars) || !value || chars == 0)
        return std::wstring();
    const wchar_t* text = static_cast<const wchar_t*>(value);
    // Here chars counts wide characters; wcsnlen stops at the terminator within that count.
    return std::wstring(text, wcsnlen(text, chars));
}
