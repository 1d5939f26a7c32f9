#include "app/searchpaths.h"

#include <windows.h>
#include <delayimp.h>

#include <string>

#include "win/systemfunction.h"

namespace {

template <class F>
F Kernel32Function(const char* Name) {
    return SystemFunction<F>("kernel32.dll", Name);
}

// Velm.exe delay-loads the DLLs that are not Known DLLs of Windows (version.dll, wininet.dll):
// Windows would look for them beside Velm.exe first. Each is loaded by its full path in the
// system folder instead, whatever the Windows version, and its own imports are looked for there.
FARPROC WINAPI LoadFromSystemFolder(unsigned Notify, PDelayLoadInfo Info) {
    if (Notify != dliNotePreLoadLibrary || !Info || !Info->szDll)
        return nullptr;
    char folder[MAX_PATH];
    UINT n = GetSystemDirectoryA(folder, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return nullptr;
    std::string path = std::string(folder, n) + "\\" + Info->szDll;
    return reinterpret_cast<FARPROC>(
        reinterpret_cast<void*>(LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)));
}

}  // namespace

// The hooks the delay-load helper of the run time calls.
extern "C" {
PfnDliHook __pfnDliNotifyHook2 = LoadFromSystemFolder;
PfnDliHook __pfnDliFailureHook2 = nullptr;
}

void RestrictSearchPaths() {
    using SetFlags = BOOL(WINAPI*)(DWORD);
    using SetFolder = BOOL(WINAPI*)(LPCSTR);
    auto setDefaultDllDirectories = Kernel32Function<SetFlags>("SetDefaultDllDirectories");
    if (!setDefaultDllDirectories || !setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32)) {
        // Older Windows: at least the current folder leaves the DLL search.
        if (auto setDllDirectory = Kernel32Function<SetFolder>("SetDllDirectoryA"))
            setDllDirectory("");
    }
    if (auto setSearchPathMode = Kernel32Function<SetFlags>("SetSearchPathMode"))
        setSearchPathMode(BASE_SEARCH_PATH_ENABLE_SAFE_SEARCHMODE | BASE_SEARCH_PATH_PERMANENT);
}
