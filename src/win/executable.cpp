#include "win/executable.h"

#include <windows.h>

#include "core/locations.h"

std::string ExecutablePath() {
    std::string path(MAX_PATH, '\0');
    for (;;) {
        DWORD n = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);  // cut short: try again with more room
    }
}

std::string ExecutableFolder() {
    return DirectoryOf(ExecutablePath());
}
