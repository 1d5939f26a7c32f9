// Whether nobody but an administrator (or the user whose logon it is) decides what Velmora's
// logon run starts: the owner and access list of its folder, the folders above it, Velm.exe,
// options.ini, the command file and the Run values kept beside it, the storage folders and the
// files stored in them. The HKEY_LOCAL_MACHINE Run value starts Velmora for every user,
// administrators included, so a folder that any user may change would hand that user the
// administrator's session.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "core/trustpaths.h"

struct TTrustVerdict {
    enum TFault {
        None,
        Owner,       // owned by someone who is not allowed to decide (Principal)
        NoDacl,      // no access list at all: everybody has full control
        EmptyDacl,   // an access list without entries
        Granted,     // Principal may do Rights, which only the allowed principals may do
        Unreadable,  // an entry of a kind Velmora cannot read: it might let anybody do anything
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
// for Everyone takes away what a later allow entry grants, as Windows evaluates them). An allow
// entry Velmora does not read fully (object, callback object and compound entries) counts as
// letting its principal do everything; an entry of a kind Velmora does not know at all is a fault
// of its own. User may be null: then only SYSTEM, Administrators and TrustedInstaller may own and
// change the path, as every user's logon needs.
TTrustVerdict JudgeSecurity(PSECURITY_DESCRIPTOR Descriptor, PSID User, TTrustKind Kind);

// Whether the logon run of every user would accept a path so secured (JudgeSecurity without a
// user): what a stored file must be, since Windows starts Velmora in every user's logon.
bool TrustedForEveryLogon(PSECURITY_DESCRIPTOR Descriptor, TTrustKind Kind);

// The folders in StorageRoot (Folder + "startmenu", kStorageFolderName), each with the names of the files in it.
std::vector<TStoredFolder> StoredFolders(const std::string& StorageRoot);

struct TTrustProblem {
    std::string Path;
    std::string Text;  // says what is wrong, naming the path and whoever may change it
};

// Reads the owner and DACL of every path the logon run depends on (LogonTrustPaths for Folder,
// Executable, CommandFile and the files of the storage folders) and judges them for the user
// running this process. A path that does not exist is no fault by itself: its folder is among
// those checked. A path on a network share is never trusted, whatever its permissions say: the
// Administrators they name are the server's, and the server's administrators are not this
// computer's. That holds for a UNC path, a drive letter Windows maps to a share, and a path that
// a junction or link leads there. The first problem, or none.
std::optional<TTrustProblem> CheckLogonTrust(const std::string& Folder,
                                             const std::string& CommandFile,
                                             const std::string& Executable);

// The same for the running Velm.exe.
std::optional<TTrustProblem> CheckLogonTrust(const std::string& Folder, const std::string& CommandFile);
