#include "core/windowsplaces.h"

#include "core/stringutils.h"
#include "core/windowsfamily.h"

std::optional<TRunPlace> RunPlaceOf(uint32_t Origin) {
    if (Origin == HKLM32_ROOT)
        return TRunPlace{HKLM_ROOT, true};
    // HKEY_CLASSES_ROOT (0x80000000) up to HKEY_CURRENT_USER_LOCAL_SETTINGS (0x80000007).
    if (Origin >= 0x80000000u && Origin <= 0x80000007u)
        return TRunPlace{Origin, false};
    return std::nullopt;
}

uint32_t OriginOf(uint32_t Root, bool Wow32) {
    return Wow32 ? Root | kWow32Bit : Root;
}

const char* ApprovedRunKeyOf(uint32_t Origin) {
    switch (Origin) {
        case HKCU_ROOT:
        case HKLM_ROOT: return "Run";
        case HKLM32_ROOT: return "Run32";
        default: return nullptr;
    }
}

uint32_t ApprovedFolderRootOf(uint8_t Kind, size_t Folder) {
    // Families whose table starts with the all-users folder and then the user's own (the
    // Windows folder's Startup, third for the others, is not shown by Task Manager).
    switch (Kind) {
        case osWin95:
        case osWin98:
        case osWinMe: return 0;
        default: return Folder == 0 ? HKLM_ROOT : Folder == 1 ? HKCU_ROOT : 0;
    }
}

bool IsDisabledInWindows(std::string_view ApprovedData) {
    return !ApprovedData.empty() && (static_cast<unsigned char>(ApprovedData[0]) & 1) != 0;
}

bool SameEntryName(const std::string& A, const std::string& B) {
    return SameTextAscii(A, B);
}
