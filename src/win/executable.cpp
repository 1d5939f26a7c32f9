/*
 * Finds the running executable's path by growing a buffer until GetModuleFileNameA fits the whole
 * name. It compares paths by making both full against the current folder, then comparing them
 * case-insensitively in the system locale.
 */
#include "win/executable.h"

#include <windows.h>

#include "core/filenames.h"

std::string ExecutablePath() {
    std::string path(MAX_PATH, '\0');
    for (;;) {
        DWORD n = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        // A count equal to the buffer size means the name was cut short. For example, a
        // 300-character path in 260 characters of room returns 260, so the buffer doubles to 520
        // and the call is tried again.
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

std::string FullPath(const std::string& Path) {
    char buffer[MAX_PATH * 4];
    DWORD n = GetFullPathNameA(Path.c_str(), sizeof buffer, buffer, nullptr);
    return n > 0 && n < sizeof buffer ? std::string(buffer, n) : Path;
}

bool SameTextAsWindows(const std::string& A, const std::string& B) {
    return CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, A.data(), static_cast<int>(A.size()), B.data(),
                          static_cast<int>(B.size())) == CSTR_EQUAL;
}

bool SamePath(const std::string& A, const std::string& B) {
    const std::string a = FullPath(A), b = FullPath(B);
    return a.size() == b.size() && SameTextAsWindows(a, b);
}
