// The Windows families Velmora tells apart, and the Startup folders each of them has, worked out
// from the version GetVersionEx reports and the environment alone.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum : uint8_t {
    osWinXP = 0,
    osWin2000 = 1,
    osWin98 = 2,
    osWinMe = 3,
    osWin95 = 4,
    osWinNT = 5,
    osOther = 6,
};

// The platform ids reported by GetVersionEx.
constexpr uint32_t kPlatformWin9x = 1;  // VER_PLATFORM_WIN32_WINDOWS
constexpr uint32_t kPlatformNT = 2;     // VER_PLATFORM_WIN32_NT

// The family for a version as GetVersionEx reports it.
uint8_t OSKindFor(uint32_t Platform, uint32_t Major, uint32_t Minor);

// The fixed tail of every Startup folder.
inline constexpr const char kStartupTail[] = "\\Start Menu\\Programs\\Startup\\";

// The Startup folders of a family, in index order, built from ALLUSERSPROFILE, HOMEDRIVE +
// HOMEPATH and windir as GetEnv returns them (an unset variable gives ""):
//   XP, 2000: all users, current user;  95, 98, Me: windir;  NT 4 and others: all three.
std::vector<std::string> StartupFolderTable(uint8_t Kind, const std::function<std::string(const char* Name)>& GetEnv);
