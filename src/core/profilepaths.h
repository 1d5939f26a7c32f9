// Where a user's own things lie inside that user's profile folder, worked out from the paths
// alone: the folder of the user's own command list, the user's own Startup folder as the
// profile's registry names it, and the defaults Windows gives a profile. The uninstall reaches
// every profile on the computer this way, whoever is logged on.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// Text with its %NAME% references expanded: %USERPROFILE% to Profile, every other name through
// GetEnv (a machine-wide variable such as SystemDrive, which is the same for every user). None
// when a reference names a variable GetEnv gives no value for, or a "%" has no partner: the
// path would be another user's guess. Names compare without regard to case.
std::optional<std::string> ExpandForProfile(const std::string& Text,
                                            const std::string& Profile,
                                            const std::function<std::string(const std::string& Name)>& GetEnv);

// Whether Path is Folder or lies inside it: whole names, without regard to case, "/" counting
// as "\".
bool IsInsideFolder(const std::string& Path, const std::string& Folder);

// The defaults Windows gives a profile for the local application data folder and for the
// Startup folder: below "AppData" from Windows Vista on, below "Local Settings" and "Start Menu"
// before (Windows XP, 2000 and NT 4). No trailing backslash.
std::string DefaultLocalAppDataOf(const std::string& Profile, uint8_t OsKind);
std::string DefaultStartupFolderOf(const std::string& Profile, uint8_t OsKind);

// The folder of a user's own command list, ending in a backslash: "Velmora" in the user's local
// application data folder (LocalAppData, as the environment or the profile's registry names
// it), which never roams; when that lies outside the profile folder (redirected, to a share or
// elsewhere), "Velmora" in the profile's default one, so that the uninstall finds it wherever
// it looks from. Empty when the profile folder is unknown or on a network share.
std::string UserListFolderOf(const std::string& LocalAppData, const std::string& Profile, uint8_t OsKind);
