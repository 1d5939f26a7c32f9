// Where Velmora's files are and which Startup folders the running Windows has. The values are
// process-wide: AppDir is set at start; OSKind and StartupFolders once per interactive run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Folder of the executable, ending in a backslash once set.
extern std::string AppDir;

// Windows family, one of the os* codes.
extern uint8_t OSKind;

// The Startup folders of the running system, each ending in a backslash. The index is what a
// scanned file's Folder, a start-menu command's Origin and the storage folder's name refer to.
extern std::vector<std::string> StartupFolders;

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

// AppDir + "startmenu": the parent of the storage folders, as it is created (no backslash).
std::string StorageRoot();

// AppDir + "StartMenu\<n>\": where files taken over from StartupFolders[n] are kept.
std::string StorageFolder(size_t N);

// StorageFolder(N) + FileName.
std::string StoredFilePath(size_t N, const std::string& FileName);

// Sets AppDir to Folder with a backslash added when it lacks one (an empty Folder stays empty:
// the current folder).
void SetAppDir(const std::string& Folder);

// The part of Path up to and including its last backslash or colon; empty when it has neither.
std::string DirectoryOf(const std::string& Path);

// The part of Path from its last dot on, when that dot comes after the last backslash and colon;
// otherwise empty.
std::string ExtensionOf(const std::string& Path);
