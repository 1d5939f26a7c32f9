#include "win/filesecurity.h"

#include <aclapi.h>

#include "core/fileio.h"
#include "core/listplaces.h"
#include "core/stringutils.h"
#include "core/trustpaths.h"
#include "win/handles.h"
#include "win/trust.h"

namespace {

// Enables a privilege of the process's token while it lives, if the token has it at all, and
// puts the token back as it was.
class TEnabledPrivilege {
public:
    explicit TEnabledPrivilege(const char* Name) {
        TOKEN_PRIVILEGES wanted = {};
        wanted.PrivilegeCount = 1;
        wanted.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token_.Put()) ||
            !LookupPrivilegeValueA(nullptr, Name, &wanted.Privileges[0].Luid))
            return;
        DWORD size = sizeof previous_;
        changed_ = AdjustTokenPrivileges(token_.Get(), FALSE, &wanted, sizeof previous_, &previous_, &size) &&
                   GetLastError() == ERROR_SUCCESS;
    }
    ~TEnabledPrivilege() {
        if (changed_)
            AdjustTokenPrivileges(token_.Get(), FALSE, &previous_, 0, nullptr, nullptr);
    }
    TEnabledPrivilege(const TEnabledPrivilege&) = delete;
    TEnabledPrivilege& operator=(const TEnabledPrivilege&) = delete;

private:
    UniqueKernelHandle token_;
    TOKEN_PRIVILEGES previous_ = {};
    bool changed_ = false;
};

DWORD MakeAdministratorsOwner(const std::string& Path) {
    BYTE admins[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof admins;
    if (!CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, admins, &size))
        return GetLastError();
    // An administrator may make Administrators the owner of what the access list lets them take
    // over; taking ownership covers a file whose list shuts administrators out.
    TEnabledPrivilege takeOwnership(SE_TAKE_OWNERSHIP_NAME);
    return SetNamedSecurityInfoA(const_cast<char*>(Path.c_str()), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, admins,
                                 nullptr, nullptr, nullptr);
}

}  // namespace

DWORD SecureStoredFile(const std::string& Path) {
    // The owner first: an entry for CREATOR OWNER that the folder passes down then names
    // Administrators, not whoever owned the file in the Startup folder.
    const DWORD owner = MakeAdministratorsOwner(Path);
    const DWORD access = GiveFolderAccess(Path);
    return owner != ERROR_SUCCESS ? owner : access;
}

DWORD GiveFolderAccess(const std::string& Path) {
    // No entries of its own, and the folder's inheritable ones no longer kept out: what is left is
    // exactly what the folder passes down.
    ACL none;
    if (!InitializeAcl(&none, sizeof none, ACL_REVISION))
        return GetLastError();
    return SetNamedSecurityInfoA(const_cast<char*>(Path.c_str()), SE_FILE_OBJECT,
                                 DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                 &none, nullptr);
}

TMendedFiles MendStoredFiles(const std::string& Folder) {
    TMendedFiles result;
    const std::string root = Folder + kStorageFolderName;
    for (const TStoredFolder& folder : StoredFolders(root)) {
        if (!IsStorageFolderName(folder.Name))
            continue;
        for (const std::string& name : folder.Files) {
            const std::string path = root + "\\" + folder.Name + "\\" + name;
            PSECURITY_DESCRIPTOR descriptor = nullptr;
            DWORD error = GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT,
                                                OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                                                nullptr, nullptr, nullptr, &descriptor);
            if (error == ERROR_SUCCESS) {
                const UniqueLocal<PSECURITY_DESCRIPTOR> owned(descriptor);
                if (TrustedForEveryLogon(descriptor, TTrustKind::File))
                    continue;
                error = SecureStoredFile(path);
            }
            if (error == ERROR_FILE_NOT_FOUND)
                continue;  // gone since the folder was listed
            if (error == ERROR_SUCCESS)
                result.Mended.push_back(path);
            else
                result.Failed.push_back(Quoted(path) + ": " + SystemErrorText(error));
        }
    }
    return result;
}
