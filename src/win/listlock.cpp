/*
 * Builds machine-wide mutex names for command lists and takes a lock without waiting. TakeNamed
 * drops any lock it held, then opens or creates the named mutex and probes it with a zero wait.
 * Its state and a reason in words for the user record the outcome, and the handle is kept only
 * while the state is Held. Release undoes this and returns to Free, and the destructor calls it.
 */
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
    // The 16 hex digits of the hash keep the name well within the 64-byte buffer.
    std::snprintf(name, sizeof name, "Global\\Velmora command list %016llx", static_cast<unsigned long long>(hash));
    return name;
}

std::string UserListLockName(const std::string& Sid) {
    return "Global\\Velmora user list " + Sid;
}

std::string ListLockNameOf(const TListPlaces& Places) {
    return Places.ForUser() ? UserListLockName(Places.UserSid) : ListLockName(Places.Folder);
}

TListLock::TState TListLock::Take(const std::string& Folder) {
    return TakeNamed(ListLockName(Folder));
}

TListLock::TState TListLock::Take(const TListPlaces& Places) {
    return TakeNamed(ListLockNameOf(Places));
}

TListLock::TState TListLock::TakeNamed(const std::string& Name) {
    // Releasing first means taking another name drops a lock already held instead of keeping two.
    Release();
    const std::string& name = Name;
    // The mutex is created unowned, and an existing mutex of this name is opened instead, so
    // ownership comes only from the wait below.
    mutex_.Attach(CreateMutexA(nullptr, FALSE, name.c_str()));
    if (!mutex_) {
        const DWORD error = GetLastError();
        // Made by another user, whose copy is running: it is not ours to open.
        if (error == ERROR_ACCESS_DENIED) {
            state_ = Elsewhere;
            why_ = "Another copy of Velmora, started by another user, is open on this computer.";
        } else {
            state_ = Failed;
            why_ = "Velmora cannot make sure that no other copy of it changes the command list at the same time: " +
                   LastSystemErrorText() + ".";
        }
        return state_;
    }
    switch (WaitForSingleObject(mutex_.Get(), 0)) {
        case WAIT_OBJECT_0:
        case WAIT_ABANDONED: state_ = Held; break;
        case WAIT_TIMEOUT:
            state_ = Elsewhere;
            why_ =
                "Another copy of Velmora is open on this computer, in another user's session or another session "
                "of yours, and may change the command list.";
            mutex_.Close();
            break;
        default:
            state_ = Failed;
            why_ = "Velmora cannot make sure that no other copy of it changes the command list at the same time: " +
                   LastSystemErrorText() + ".";
            mutex_.Close();
            break;
    }
    return state_;
}

void TListLock::Release() {
    // ReleaseMutex runs only when this copy owns the mutex, while the handle is closed in every
    // state, so Release may be called in any state.
    if (state_ == Held && mutex_)
        ReleaseMutex(mutex_.Get());
    mutex_.Close();
    state_ = Free;
    why_.clear();
}
