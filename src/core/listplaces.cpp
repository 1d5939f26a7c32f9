#include "core/listplaces.h"

#include "core/windowsplaces.h"

std::string TListPlaces::StorageRoot() const {
    return Folder + kStorageFolderName;
}

std::string TListPlaces::StorageFolder(size_t N) const {
    return StorageRoot() + "\\" + std::to_string(N) + "\\";
}

std::string TListPlaces::StoredFilePath(size_t N, const std::string& FileName) const {
    return StorageFolder(N) + FileName;
}

bool TListPlaces::IsUserPlace(bool RunValue, uint32_t Origin) const {
    if (RunValue)
        return Origin == UserRoot;
    return ApprovedFolderRootOf(OsKind, Origin) == HKCU_ROOT;
}

std::string TListPlaces::RemovedFolder() const {
    return StorageRoot() + "\\" + kRemovedFolderName + "\\";
}

std::string TListPlaces::KeepingFolderFor(bool RunValue, uint32_t Origin) const {
    if (!UserFolder.empty() && IsUserPlace(RunValue, Origin))
        return UserFolder + kStorageFolderName + "\\" + kRemovedFolderName + "\\";
    return RemovedFolder();
}

std::string WithTrailingBackslash(const std::string& Folder) {
    if (Folder.empty() || Folder.back() == '\\')
        return Folder;
    return Folder + '\\';
}
