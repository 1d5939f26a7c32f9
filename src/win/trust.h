// Whether nobody but an administrator (or the user whose logon it is) decides what Velmora's
// logon run starts: the owner and access list of its folder, the folders above it, options.ini,
// the command file and the storage folders. The HKEY_LOCAL_MACHINE Run value starts Velmora for
// every user, administrators included, so a folder that any user may change would hand that
// user the administrator's session.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "core/trustpaths.h"

struct TTrustVerdict {
    enum TFault {
        None,
        Owner,      // owned by someone who is not allowed to decide (Principal)
        NoDacl,     // no access list at all: everybody has full control
        EmptyDacl,  // an access list without entries
        Granted,    // Principal may do Rights, which only the allowed principals may do
    };
    TFault Fault = None;
    std::string Principal;  // the SID at fault, as "S-1-..."
    ACCESS_MASK Rights = 0;

    bool Trusted() const { return Fault == None; }
};

// Judges one security descriptor (owner and DACL) of a path of the given kind for the logon of
// User. Allowed owners are SYSTEM, Administrators, TrustedInstaller and User; nobody else may hold
// a right that changes what the path holds (generic rights mapped; inherit-only entries and
// CREATOR OWNER do not apply to the path itself; an earlier deny entry for the same principal or
// for Everyone takes away what a later allow entry grants, as Windows evaluates them).
TTrustVerdict JudgeSecurity(PSECURITY_DESCRIPTOR Descriptor, PSID User, TTrustKind Kind);

struct TTrustProblem {
    std::string Path;
    std::string Text;  // says what is wrong, naming the path and whoever may change it
};

// Reads the owner and DACL of every path the logon run depends on (LogonTrustPaths for AppDir
// and CommandFile) and judges them for the user running this process. A path that does not exist
// is no fault by itself: its folder is among those checked. The first problem, or none.
std::optional<TTrustProblem> CheckLogonTrust(const std::string& AppDir, const std::string& CommandFile);
