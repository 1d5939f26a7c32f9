/*
 * Searches a folder tree depth first for files matching name patterns, appending their full paths
 * to the caller's list and stepping an optional progress bar once for every folder. FindFiles
 * makes the start folder end in a backslash and hands it to Search. Search recurses into all
 * subfolders before matching this folder's own files, mask by mask.
 */
#include "win/findfiles.h"

#include <commctrl.h>

#include "win/handles.h"

namespace {

// Skips the "." and ".." entries, which would otherwise send the recursion back into the same
// folder or its parent without end.
bool IsDotEntry(const char* Name) {
    return Name[0] == '.' && (Name[1] == '\0' || (Name[1] == '.' && Name[2] == '\0'));
}

void Advance(HWND Progress) {
    if (!Progress)
        return;
    auto position = static_cast<int>(SendMessageA(Progress, PBM_GETPOS, 0, 0));
    // PBM_GETRANGE with FALSE gives the high limit and with TRUE the low one, so a full bar goes
    // back to its minimum instead of staying full.
    auto maximum = static_cast<int>(SendMessageA(Progress, PBM_GETRANGE, FALSE, 0));
    if (position == maximum)
        SendMessageA(Progress, PBM_SETPOS, SendMessageA(Progress, PBM_GETRANGE, TRUE, 0), 0);
    else
        SendMessageA(Progress, PBM_DELTAPOS, 1, 0);
}

// Folder ends in a backslash.
void Search(const std::string& Folder,
            const std::vector<std::string>& Masks,
            bool Recurse,
            bool StopAtFirst,
            HWND Progress,
            std::vector<std::string>& Results) {
    Advance(Progress);
    WIN32_FIND_DATAA found;

    if (Recurse) {
        // Every kind of entry is listed here; only folders are kept.
        std::vector<std::string> subfolders;
        UniqueFindHandle find(FindFirstFileA((Folder + "*").c_str(), &found));
        if (find) {
            do {
                if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !IsDotEntry(found.cFileName))
                    subfolders.push_back(Folder + found.cFileName + "\\");
            } while (FindNextFileA(find.Get(), &found));
        }
        // Closed before recursing, so no level keeps its find handle open while the folders below
        // it are searched.
        find.Close();
        for (const std::string& sub : subfolders)
            Search(sub, Masks, Recurse, StopAtFirst, Progress, Results);
    }

    for (const std::string& mask : Masks) {
        // Files of every attribute, folders left out.
        UniqueFindHandle find(FindFirstFileA((Folder + mask).c_str(), &found));
        if (!find)
            continue;
        do {
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                continue;
            Results.push_back(Folder + found.cFileName);
            // Leaves only this folder's search; the caller's loop over the other subfolders goes
            // on, so each folder gives at most one file.
            if (StopAtFirst)
                return;
        } while (FindNextFileA(find.Get(), &found));
    }
}

}  // namespace

void FindFiles(const std::string& Folder,
               const std::vector<std::string>& Masks,
               bool Recurse,
               bool StopAtFirst,
               HWND Progress,
               std::vector<std::string>& Results) {
    if (Folder.empty())
        return;
    std::string start = Folder;
    if (start.back() != '\\')
        start += '\\';
    Search(start, Masks, Recurse, StopAtFirst, Progress, Results);
}

void FindFiles(const std::string& Folder,
               const std::string& Mask,
               bool Recurse,
               bool StopAtFirst,
               HWND Progress,
               std::vector<std::string>& Results) {
    FindFiles(Folder, std::vector<std::string>{Mask}, Recurse, StopAtFirst, Progress, Results);
}
