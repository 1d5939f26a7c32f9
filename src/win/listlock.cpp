#include "win/listlock.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>

#include "core/fileio.h"

std::string ListLockName(const std::string& Folder) {
    std::string upper = Folder;
    if (!upper.empty())
        CharUpperBuffA(upper.data(), static_cast<DWORD>(upper.size()));
    // FNV-1a: a mutex name cannot hold the backslashes of a path, and must stay short.
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : upper) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    char name[64];
    std::snprintf(name, sizeof name, "Global\\Velmora command list %016llx", static_cast<unsigned long long>(hash));
    return name;
}

TListLock::TState TListLock::Take(const std::string& Folder) {
    Release();
    const std::string name = ListLockName(Folder);
    FMutex.Attach(CreateMutexA(nullptr, FALSE, name.c_str()));
    if (!FMutex) {
        const DWORD error = GetLastError();
        // Made by another user, whose copy is running: it is not ours to open.
        if (error == ERROR_ACCESS_DENIED) {
            FState = Elsewhere;
            FWhy = "Another copy of Velmora, started by another user, is open on this computer.";
        } else {
            FState = Failed;
            FWhy = "Velmora cannot make sure that no other copy of it changes the command list at the same time: " +
                   LastSystemErrorText() + ".";
        }
        return FState;
    }
    switch (WaitForSingleObject(FMutex.Get(), 0)) {
        case WAIT_OBJECT_0:
        case WAIT_ABANDONED: FState = Held; break;
        case WAIT_TIMEOUT:
            FState = Elsewhere;
            FWhy =
                "Another copy of Velmora is open on this computer, in another user's session or another session "
                "of yours, and may change the command list.";
            FMutex.Close();
            break;
        default:
            FState = Failed;
            FWhy = "Velmora cannot make sure that no other copy of it changes the command list at the same time: " +
                   LastSystemErrorText() + ".";
            FMutex.Close();
            break;
    }
    return FState;
}

void TListLock::Release() {
    if (FState == Held && FMutex)
        ReleaseMutex(FMutex.Get());
    FMutex.Close();
    FState = Free;
    FWhy.clear();
}
