/*
 * OSKindFor sorts a GetVersionEx platform and version into an os* family code, and
 * StartupFolderTable turns such a code into its Startup folder paths, reading each environment
 * variable through GetEnv.
 */
#include "core/windowsfamily.h"

uint8_t OSKindFor(uint32_t Platform, uint32_t Major, uint32_t Minor) {
    if (Platform == kPlatformWin9x) {
        if (Major != 4)
            return osOther;
        // Minors 0 to 9 give osWin95, 10 gives osWin98 and 90 gives osWinMe; any other, such as
        // 50, gives osOther.
        if (Minor < 10)
            return osWin95;
        if (Minor == 10)
            return osWin98;
        if (Minor == 90)
            return osWinMe;
        return osOther;
    }
    if (Platform == kPlatformNT) {
        // NT 3.x and 4.x share osWinNT; 5.2 and every major above 5 fall to osOther.
        if (Major == 3 || Major == 4)
            return osWinNT;
        if (Major == 5) {
            if (Minor == 0)
                return osWin2000;
            if (Minor == 1)
                return osWinXP;
        }
        return osOther;
    }
    return osOther;
}

std::vector<std::string> StartupFolderTable(uint8_t Kind, const std::function<std::string(const char* Name)>& GetEnv) {
    // With a null GetEnv every variable reads as empty, so each folder is kStartupTail alone.
    auto env = [&](const char* Name) { return GetEnv ? GetEnv(Name) : std::string(); };
    // Each entry reads its variables when it is built.
    auto allUsers = [&] { return env("ALLUSERSPROFILE") + kStartupTail; };
    auto user = [&] { return env("HOMEDRIVE") + env("HOMEPATH") + kStartupTail; };
    auto windows = [&] { return env("windir") + kStartupTail; };

    std::vector<std::string> folders;
    switch (Kind) {
        case osWinXP:
        case osWin2000:
            folders.push_back(allUsers());
            folders.push_back(user());
            break;
        case osWin98:
        case osWinMe:
        case osWin95: folders.push_back(windows()); break;
        default:  // NT 4, other systems, and anything unknown: try all three
            folders.push_back(allUsers());
            folders.push_back(user());
            folders.push_back(windows());
            break;
    }
    return folders;
}
