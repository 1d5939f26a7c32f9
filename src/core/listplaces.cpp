/*
 * Derives the paths and ownership tests of TListPlaces: numbered storage folders under Folder, one
 * per Startup folder index, the keeping folder for removed entries split between the user's and
 * the machine's places, and which places count as the user's own on the running Windows family.
 */
#include "core/listplaces.h"

#include "core/windowsplaces.h"

std::string TListPlaces::StorageRoot() const {
    return Folder + kStorageFolderName;
}

std::string TListPlaces::StorageFolder(size_t N) const {
    // Folder "C:\V\" and N 2 give "C:\V\startmenu\2\".
    return StorageRoot() + "\\" + std::to_string(N) + "\\";
}

std::string TListPlaces::StoredFilePath(size_t N, const std::string& FileName) const {
    return StorageFolder(N) + FileName;
}

bool TListPlaces::IsUserPlace(bool RunValue, uint32_t Origin) const {
    // Run values compare Origin with UserRoot; Startup folder indices are mapped to a registry
    // root and compared with HKCU_ROOT.
    if (RunValue)
        return Origin == UserRoot;
    return ApprovedFolderRootOf(OsKind, Origin) == HKCU_ROOT;
}

std::string TListPlaces::RemovedFolder() const {
    return StorageRoot() + "\\" + kRemovedFolderName + "\\";
}

std::string TListPlaces::KeepingFolderFor(bool RunValue, uint32_t Origin) const {
    // With no UserFolder, every place falls back to this list's RemovedFolder().
    if (!UserFolder.empty() && IsUserPlace(RunValue, Origin))
        return UserFolder + kStorageFolderName + "\\" + kRemovedFolderName + "\\";
    return RemovedFolder();
}

std::string WithTrailingBackslash(const std::string& Folder) {
    // An empty Folder stays empty so it keeps meaning the current folder rather than becoming "\".
    if (Folder.empty() || Folder.back() == '\\')
        return Folder;
    return Folder + '\\';
}

std::optional<size_t> UserStartupFolderOf(uint8_t OsKind) {
    switch (OsKind) {
        case osWin95:
        case osWin98:
        // These families share one Startup folder; the others have the user's own at index 1.
        case osWinMe: return std::nullopt;
        default: return 1;
    }
}

bool IsUserPlace(uint8_t OsKind, uint8_t Kind, uint32_t Origin) {
    // Only Program and StartMenu kinds can be the user's; any other kind never is.
    if (Kind == ckProgram)
        return Origin == HKCU_ROOT;
    if (Kind == ckStartMenu) {
        const std::optional<size_t> own = UserStartupFolderOf(OsKind);
        return own && Origin == *own;
    }
    return false;
}

bool TListPlaces::InUserPlace(uint8_t Kind, uint32_t Origin) const {
    return ::IsUserPlace(OsKind, Kind, Origin);
}

std::vector<size_t> TListPlaces::StoredStartupFolders() const {
    std::vector<size_t> folders;
    // A user's list stores only its own folder, and none where the family has none or this Windows
    // lacks it.
    if (ForUser()) {
        if (const std::optional<size_t> own = UserStartupFolderOf(OsKind); own && HasStartupFolder(*own))
            folders.push_back(*own);
        return folders;
    }
    for (size_t n = 0; n < StartupFolders.size(); ++n)
        folders.push_back(n);
    return folders;
}
