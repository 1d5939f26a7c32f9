// The running user as Velmora's lists see them: the user's SID and name, the folder of the
// user's own list, its places, and whether the desktop belongs to another user (a window started
// with another account's rights over the shoulder).
//
// Test hook: when the environment variable VELM_TEST_USER_SID is set (only the tests set it), it
// stands for the running user's SID wherever a list names its user: the owner of a step in
// flight, the lock of the user's list, and the comparison with the desktop's user. Under Wine
// every process runs as the one user; this is how a test plays another.
#pragma once

#include <cstdint>
#include <string>

#include "core/listplaces.h"

inline constexpr char kUserSidTestHook[] = "VELM_TEST_USER_SID";

// The SID of the user this process runs for, as "S-1-5-21-..." (the test hook's value when it is
// set); empty when it cannot be read.
std::string ProcessUserSid();

// The SID of the user whose desktop this is: the owner of the desktop's shell (Explorer). Empty
// where there is no shell or its owner cannot be read.
std::string DesktopUserSid();

// The name of the account a SID stands for ("bob"); the SID itself when Windows has no name for
// it.
std::string AccountNameOf(const std::string& Sid);

// The service accounts (SYSTEM, LOCAL SERVICE, NETWORK SERVICE): they have no desktop, no Startup
// folder of a person and no list of their own.
bool IsServiceAccountSid(const std::string& Sid);

// The folder of the running user's own list (core/profilepaths.h) on a family OsKind, from
// %LOCALAPPDATA% and the profile folder; empty when neither is known.
std::string UserListFolder(uint8_t OsKind);

// The places of the running user's own list, beside those of the machine's list Machine: the same
// Windows and Startup folders, the user's own folder, and the user's SID.
TListPlaces UserListPlaces(const TListPlaces& Machine);
