// One copy of Velmora at a time changes a command list, on the whole machine: the single-instance
// semaphore is per session, so two administrators in fast user switching or remote sessions
// would otherwise write over each other's list. The lock is a named mutex in the machine-wide
// (Global) namespace: one per Velmora folder for the machine's list, one per user (by SID) for a
// user's own list, so that the uninstall can name the lock of every profile's list. A copy that
// does not get a list's lock shows that list read-only.
#pragma once

#include <string>

#include "core/listplaces.h"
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
    // The lock of the list whose places are Places: the machine's by its folder, a user's by the
    // user's SID.
    TState Take(const TListPlaces& Places);
    // The lock of the given name.
    TState TakeNamed(const std::string& Name);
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

// "Global\Velmora user list " and the user's SID.
std::string UserListLockName(const std::string& Sid);

// The lock name of the list whose places are Places.
std::string ListLockNameOf(const TListPlaces& Places);
