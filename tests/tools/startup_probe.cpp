// Prints what InitStartupFolders finds in a new process: "OSKind=<n>", then one line
// "Folder<i>=<path>" per Startup folder, into the file named by the second argument. The first
// argument is the AppDir whose storage folders it creates. Lets a test see the folders Velmora
// uses on another Windows version (Wine reads its version when a process starts).
#include <windows.h>

#include <cstdio>
#include <string>

#include "core/locations.h"
#include "win/startup_locations.h"

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    SetAppDir(argv[1]);
    InitStartupFolders();
    FILE* Out = std::fopen(argv[2], "wb");
    if (!Out)
        return 3;
    std::fprintf(Out, "OSKind=%d\n", OSKind);
    for (size_t I = 0; I < StartupFolders.size(); ++I)
        std::fprintf(Out, "Folder%zu=%s\n", I, StartupFolders[I].c_str());
    return std::fclose(Out) == 0 ? 0 : 4;
}
