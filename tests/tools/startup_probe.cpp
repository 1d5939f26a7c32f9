// Prints the places a list in a new process gets: "OSKind=<n>", then one line "Folder<i>=<path>"
// per Startup folder, into the file named by the second argument. The first argument is the
// folder whose storage folders it creates. Lets a test see the folders Velmora uses on another
// Windows version (Wine reads its version when a process starts).
#include <windows.h>

#include <cstdio>
#include <string>

#include "core/listplaces.h"
#include "win/startupfolders.h"

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    const TListPlaces places = ListPlacesOn(argv[1]);
    CreateStorageFolders(places);
    FILE* out = std::fopen(argv[2], "wb");
    if (!out)
        return 3;
    std::fprintf(out, "OSKind=%d\n", places.OsKind);
    for (size_t i = 0; i < places.StartupFolders.size(); ++i)
        std::fprintf(out, "Folder%zu=%s\n", i, places.StartupFolders[i].c_str());
    return std::fclose(out) == 0 ? 0 : 4;
}
