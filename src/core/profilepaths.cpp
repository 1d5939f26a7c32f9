/*
 * Derives per-profile paths from text alone. ExpandForProfile resolves %NAME% references for a
 * given profile, and IsInsideFolder compares paths by whole names. The Default...Of functions
 * append the Vista or pre-Vista layout to a profile. UserListFolderOf combines them: it keeps a
 * given local application data folder only when that folder is local and inside the profile, and
 * otherwise takes the default.
 */
#include "core/profilepaths.h"

#include "core/stringutils.h"
#include "core/trustpaths.h"
#include "core/windowsfamily.h"

namespace {

// Only XP, 2000 and NT count as before Vista. Every other kind, osOther included, gets the AppData
// layout.
bool BeforeVista(uint8_t OsKind) {
    return OsKind == osWinXP || OsKind == osWin2000 || OsKind == osWinNT;
}

std::string WithoutTrailingBackslash(std::string Path) {
    while (Path.size() > 3 && (Path.back() == '\\' || Path.back() == '/'))
        Path.pop_back();
    return Path;
}

}  // namespace

std::optional<std::string> ExpandForProfile(const std::string& Text,
                                            const std::string& Profile,
                                            const std::function<std::string(const std::string& Name)>& GetEnv) {
    std::string out;
    for (size_t at = 0; at < Text.size();) {
        if (Text[at] != '%') {
            out += Text[at++];
            continue;
        }
        const size_t end = Text.find('%', at + 1);
        // A lone % or an empty %% reference makes the whole expansion fail.
        if (end == std::string::npos || end == at + 1)
            return std::nullopt;
        const std::string name = Text.substr(at + 1, end - at - 1);
        std::string value = SameTextAscii(name, "USERPROFILE") ? WithoutTrailingBackslash(Profile)
                            : GetEnv                           ? GetEnv(name)
                                                               : std::string();
        if (value.empty())
            return std::nullopt;
        out += value;
        at = end + 1;
    }
    return out;
}

bool IsInsideFolder(const std::string& Path, const std::string& Folder) {
    const std::string folder = WithoutTrailingBackslash(Folder);
    // An empty folder contains nothing, and a path shorter than the folder cannot lie inside it.
    if (folder.empty() || Path.size() < folder.size())
        return false;
    auto same = [](char A, char B) {
        if (A == '/')
            A = '\\';
        if (B == '/')
            B = '\\';
        return CharsMatch(A, B, false);
    };
    for (size_t i = 0; i < folder.size(); ++i)
        if (!same(Path[i], folder[i]))
            return false;
    // After the common prefix, the path must end or continue with a separator, so C:\Users\ab is
    // not inside C:\Users\a. A folder that still ends in a backslash, such as a drive root,
    // accepts any continuation.
    return Path.size() == folder.size() || Path[folder.size()] == '\\' || Path[folder.size()] == '/' ||
           folder.back() == '\\';
}

std::string DefaultLocalAppDataOf(const std::string& Profile, uint8_t OsKind) {
    return WithoutTrailingBackslash(Profile) +
           (BeforeVista(OsKind) ? "\\Local Settings\\Application Data" : "\\AppData\\Local");
}

std::string DefaultStartupFolderOf(const std::string& Profile, uint8_t OsKind) {
    return WithoutTrailingBackslash(Profile) +
           (BeforeVista(OsKind) ? "\\Start Menu\\Programs\\Startup"
                                : "\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup");
}

std::string UserListFolderOf(const std::string& LocalAppData, const std::string& Profile, uint8_t OsKind) {
    // A profile shorter than three characters after trimming, or one on a network path, gives no
    // folder at all.
    if (WithoutTrailingBackslash(Profile).size() < 3 || IsNetworkPath(Profile))
        return std::string();
    std::string base = WithoutTrailingBackslash(LocalAppData);
    if (base.empty() || IsNetworkPath(base) || !IsInsideFolder(base, Profile))
        base = DefaultLocalAppDataOf(Profile, OsKind);
    return base + "\\Velmora\\";
}
