#include "win/findfiles.h"

#include <commctrl.h>

#include "win/handles.h"

namespace {

bool IsDotEntry(const char* Name) {
    return Name[0] == '.' && (Name[1] == '\0' || (Name[1] == '.' && Name[2] == '\0'));
}

void Advance(HWND Progress) {
    if (!Progress)
        return;
    auto Position = static_cast<int>(SendMessageA(Progress, PBM_GETPOS, 0, 0));
    auto Maximum = static_cast<int>(SendMessageA(Progress, PBM_GETRANGE, FALSE, 0));
    if (Position == Maximum)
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
    WIN32_FIND_DATAA Found;

    if (Recurse) {
        // Every kind of entry is listed here; only folders are kept.
        std::vector<std::string> Subfolders;
        UniqueFindHandle Find(FindFirstFileA((Folder + "*").c_str(), &Found));
        if (Find) {
            do {
                if ((Found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !IsDotEntry(Found.cFileName))
                    Subfolders.push_back(Folder + Found.cFileName + "\\");
            } while (FindNextFileA(Find.Get(), &Found));
        }
        Find.Close();
        for (const std::string& Sub : Subfolders)
            Search(Sub, Masks, Recurse, StopAtFirst, Progress, Results);
    }

    for (const std::string& Mask : Masks) {
        // Files of every attribute, folders left out.
        UniqueFindHandle Find(FindFirstFileA((Folder + Mask).c_str(), &Found));
        if (!Find)
            continue;
        do {
            if (Found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                continue;
            Results.push_back(Folder + Found.cFileName);
            if (StopAtFirst)
                return;
        } while (FindNextFileA(Find.Get(), &Found));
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
    std::string Start = Folder;
    if (Start.back() != '\\')
        Start += '\\';
    Search(Start, Masks, Recurse, StopAtFirst, Progress, Results);
}

void FindFiles(const std::string& Folder,
               const std::string& Mask,
               bool Recurse,
               bool StopAtFirst,
               HWND Progress,
               std::vector<std::string>& Results) {
    FindFiles(Folder, std::vector<std::string>{Mask}, Recurse, StopAtFirst, Progress, Results);
}
