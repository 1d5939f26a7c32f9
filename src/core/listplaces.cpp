#include "core/listplaces.h"

std::string TListPlaces::StorageRoot() const {
    return Folder + kStorageFolderName;
}

std::string TListPlaces::StorageFolder(size_t N) const {
    return StorageRoot() + "\\" + std::to_string(N) + "\\";
}

std::string TListPlaces::StoredFilePath(size_t N, const std::string& FileName) const {
    return StorageFolder(N) + FileName;
}

std::string WithTrailingBackslash(const std::string& Folder) {
    if (Folder.empty() || Folder.back() == '\\')
        return Folder;
    return Folder + '\\';
}
