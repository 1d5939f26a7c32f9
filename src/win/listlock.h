// One copy of Velmora at a time changes a command list, on the whole machine: the single-instance
// semaphore is per session, so two administrators in fast user switching or remote sessions
// would otherwise write over each other's list. The lock is a named mutex in the machine-wide
// (Global) namespace, one per Velmora folder; a copy that does not get it shows its lists
// read-only.
#pragma once

#include <string>

#include "win/handles.h"

class TListLock {
public:
    enum TState {
        Free,       // not asked yet, or let go
        Held,       // this copy holds it
        Elsewhere,  // another copy holds it (in any session, or another user's)
        Failed,     // it could not be made or asked; nobody can tell whether another copy edits
    };

    TListLock() = default;
    ~TListLock() { Release(); }
    TListLock(const TListLock&) = delete;
    TListLock& operator=(const TListLock&) = delete;

    // Tries once, without waiting, to take the lock of the lists in Folder (AppDir). A copy that
    // died holding it has left it to the next one.
    TState Take(const std::string& Folder);
    void Release();
    TState State() const { return state_; }
    // Why the lock is not held, in words for the user (Elsewhere, Failed).
    const std::string& Why() const { return why_; }

private:
    UniqueKernelHandle mutex_;
    TState state_ = Free;
    std::string why_;
};

// "Global\Velmora command list " and a hash of the folder's name in capitals: the same folder
// gives the same lock whatever the case of its name, another folder another lock.
std::string ListLockName(const std::string& Folder);
