// Listing the files of a folder (and, when asked, of every folder below it) by name patterns.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Appends to Results (not cleared) the full path of every file in Folder whose name matches one
// of Masks, hidden, system and read-only files included, folders never. With Recurse the folders
// below come first, each searched the same way, in listing order; then this folder's matches,
// pattern by pattern. With StopAtFirst each folder gives at most one file. Progress, when not
// null, is a progress bar advanced by one for every folder searched and wrapped to its minimum
// once full. Folder may end in a backslash or not; an empty Folder gives nothing.
void FindFiles(const std::string& Folder,
               const std::vector<std::string>& Masks,
               bool Recurse,
               bool StopAtFirst,
               HWND Progress,
               std::vector<std::string>& Results);
void FindFiles(const std::string& Folder,
               const std::string& Mask,
               bool Recurse,
               bool StopAtFirst,
               HWND Progress,
               std::vector<std::string>& Results);
