#include "win/trust.h"

#include <aclapi.h>
#include <sddl.h>

#include <vector>

#include "core/fileio.h"
#include "core/listplaces.h"
#include "core/stringutils.h"
#include "win/handles.h"

namespace {

// A SID in a buffer of its own; empty when the text is no SID.
std::vector<BYTE> SidFromText(const char* Text) {
    PSID sid = nullptr;
    if (!ConvertStringSidToSidA(Text, &sid))
        return {};
    const UniqueLocal<PSID> owned(sid);
    return std::vector<BYTE>(static_cast<const BYTE*>(sid), static_cast<const BYTE*>(sid) + GetLengthSid(sid));
}

std::string SidText(PSID Sid) {
    char* text = nullptr;
    if (!Sid || !ConvertSidToStringSidA(Sid, &text))
        return std::string();
    const UniqueLocal<char*> owned(text);
    return text;
}

bool SameSid(PSID A, const std::vector<BYTE>& B) {
    return !B.empty() && EqualSid(A, const_cast<BYTE*>(B.data()));
}

// Besides the user whose logon it is, only these may own or change what the logon run reads.
const std::vector<std::vector<BYTE>>& AllowedPrincipals() {
    static const std::vector<std::vector<BYTE>> sids = {
        SidFromText("S-1-5-18"),      // SYSTEM
        SidFromText("S-1-5-32-544"),  // Administrators
        // TrustedInstaller, which owns what Windows installs itself
        SidFromText("S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464"),
        // OWNER RIGHTS: the owner, who is one of the above by the time any entry is looked at
        SidFromText("S-1-3-4"),
    };
    return sids;
}

bool IsAllowed(PSID Sid, PSID User) {
    if (User && EqualSid(Sid, User))
        return true;
    for (const auto& allowed : AllowedPrincipals())
        if (SameSid(Sid, allowed))
            return true;
    return false;
}

// CREATOR OWNER and its kin stand for whoever creates a file below; on the path itself they
// grant nothing.
bool IsCreatorPlaceholder(PSID Sid) {
    static const std::vector<std::vector<BYTE>> placeholders = {
        SidFromText("S-1-3-0"),
        SidFromText("S-1-3-1"),
        SidFromText("S-1-3-2"),
        SidFromText("S-1-3-3"),
    };
    for (const auto& p : placeholders)
        if (SameSid(Sid, p))
            return true;
    return false;
}

bool IsEveryone(PSID Sid) {
    static const std::vector<BYTE> everyone = SidFromText("S-1-1-0");
    return SameSid(Sid, everyone);
}

ACCESS_MASK Mapped(ACCESS_MASK Mask) {
    GENERIC_MAPPING mapping = {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
    MapGenericMask(&Mask, &mapping);
    return Mask;
}

// The rights that would let someone else change what the logon run does.
ACCESS_MASK ChangingRights(TTrustKind Kind) {
    constexpr ACCESS_MASK takeOver = DELETE | WRITE_DAC | WRITE_OWNER;
    switch (Kind) {
        case TTrustKind::File: return takeOver | FILE_WRITE_DATA | FILE_APPEND_DATA;
        case TTrustKind::Folder: return takeOver | FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD;
        // Adding to a folder above Velmora's changes nothing of Velmora's; moving it away does.
        case TTrustKind::Parent: return takeOver | FILE_DELETE_CHILD;
    }
    return takeOver;
}

bool IsAllowType(BYTE Type) {
    return Type == ACCESS_ALLOWED_ACE_TYPE || Type == ACCESS_ALLOWED_CALLBACK_ACE_TYPE;
}

// Both kinds share the layout of ACCESS_ALLOWED_ACE: header, mask, SID.
struct TAceView {
    BYTE Type;
    bool InheritOnly;
    ACCESS_MASK Mask;
    PSID Sid;
};

TAceView ViewAce(PACL Dacl, DWORD Index) {
    void* raw = nullptr;
    if (!GetAce(Dacl, Index, &raw))
        return {0xFF, true, 0, nullptr};
    auto* header = static_cast<ACE_HEADER*>(raw);
    TAceView v{header->AceType, (header->AceFlags & INHERIT_ONLY_ACE) != 0, 0, nullptr};
    if (IsAllowType(v.Type) || v.Type == ACCESS_DENIED_ACE_TYPE) {
        auto* ace = static_cast<ACCESS_ALLOWED_ACE*>(raw);
        v.Mask = Mapped(ace->Mask);
        v.Sid = &ace->SidStart;
    }
    return v;
}

// "BUILTIN\Users", "Everyone"; the SID itself when Windows has no name for it.
std::string PrincipalName(const std::string& SidString) {
    std::vector<BYTE> sid = SidFromText(SidString.c_str());
    if (sid.empty())
        return SidString.empty() ? "nobody known" : SidString;
    char name[256], domain[256];
    DWORD nameSize = sizeof name, domainSize = sizeof domain;
    SID_NAME_USE use;
    if (!LookupAccountSidA(nullptr, sid.data(), name, &nameSize, domain, &domainSize, &use))
        return SidString;
    return domain[0] ? std::string(domain) + "\\" + name : std::string(name);
}

std::string FaultText(const TTrustVerdict& V, const TTrustPath& P) {
    switch (V.Fault) {
        case TTrustVerdict::Owner: return Quoted(P.Path) + " belongs to " + PrincipalName(V.Principal) + ".";
        case TTrustVerdict::NoDacl: return "Anybody may change " + Quoted(P.Path) + ": it has no access list.";
        case TTrustVerdict::EmptyDacl: return Quoted(P.Path) + " has an empty access list.";
        case TTrustVerdict::Granted:
            if (P.Kind == TTrustKind::Parent)
                return PrincipalName(V.Principal) + " may move or replace " + Quoted(P.Path) + " or what it holds.";
            return PrincipalName(V.Principal) + " may change " + Quoted(P.Path) + ".";
        case TTrustVerdict::None: break;
    }
    return std::string();
}

TTrustProblem Problem(const std::string& Path, const std::string& Why) {
    return {Path, "Velmora started nothing. " + Why +
                      " Velmora starts programs only from a folder that only administrators can change."};
}

// The SID of the user this process runs for; empty when it cannot be read.
std::vector<BYTE> ProcessUser() {
    UniqueKernelHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Put()))
        return {};
    DWORD size = 0;
    GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    if (size == 0 || !GetTokenInformation(token.Get(), TokenUser, buffer.data(), size, &size))
        return {};
    PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    return std::vector<BYTE>(static_cast<BYTE*>(sid), static_cast<BYTE*>(sid) + GetLengthSid(sid));
}

std::vector<std::string> FolderNamesIn(const std::string& Folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    UniqueFindHandle find(FindFirstFileA((Folder + "\\*").c_str(), &data));
    if (!find)
        return names;
    do {
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            names.push_back(data.cFileName);
    } while (FindNextFileA(find.Get(), &data));
    return names;
}

}  // namespace

TTrustVerdict JudgeSecurity(PSECURITY_DESCRIPTOR Descriptor, PSID User, TTrustKind Kind) {
    TTrustVerdict verdict;
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (!GetSecurityDescriptorOwner(Descriptor, &owner, &defaulted) || !owner || !IsAllowed(owner, User)) {
        verdict.Fault = TTrustVerdict::Owner;
        verdict.Principal = SidText(owner);
        return verdict;
    }
    BOOL present = FALSE;
    PACL dacl = nullptr;
    if (!GetSecurityDescriptorDacl(Descriptor, &present, &dacl, &defaulted) || !present || !dacl) {
        verdict.Fault = TTrustVerdict::NoDacl;
        return verdict;
    }
    if (dacl->AceCount == 0) {
        verdict.Fault = TTrustVerdict::EmptyDacl;
        return verdict;
    }

    const ACCESS_MASK changing = ChangingRights(Kind);
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        TAceView allow = ViewAce(dacl, i);
        if (!IsAllowType(allow.Type) || allow.InheritOnly || !allow.Sid)
            continue;
        if (IsAllowed(allow.Sid, User) || IsCreatorPlaceholder(allow.Sid))
            continue;
        ACCESS_MASK granted = allow.Mask & changing;
        // Windows settles each right at the first entry that names it. A deny entry counts only
        // where it surely applies to whoever the allow entry is for: the same SID, or Everyone.
        for (DWORD j = 0; j < i && granted; ++j) {
            TAceView deny = ViewAce(dacl, j);
            if (deny.Type == ACCESS_DENIED_ACE_TYPE && !deny.InheritOnly && deny.Sid &&
                (EqualSid(deny.Sid, allow.Sid) || IsEveryone(deny.Sid)))
                granted &= ~deny.Mask;
        }
        if (granted) {
            verdict.Fault = TTrustVerdict::Granted;
            verdict.Principal = SidText(allow.Sid);
            verdict.Rights = granted;
            return verdict;
        }
    }
    return verdict;
}

std::optional<TTrustProblem> CheckLogonTrust(const std::string& AppDir, const std::string& CommandFile) {
    std::vector<BYTE> user = ProcessUser();
    if (user.empty())
        return Problem(AppDir, "Velmora cannot tell which user is logging on.");

    const std::string storage = AppDir + kStorageFolderName;
    for (const TTrustPath& path : LogonTrustPaths(AppDir, CommandFile, FolderNamesIn(storage))) {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        DWORD error = GetNamedSecurityInfoA(path.Path.c_str(), SE_FILE_OBJECT,
                                            OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                            nullptr, nullptr, &descriptor);
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            continue;
        if (error != ERROR_SUCCESS)
            return Problem(path.Path, "The permissions of " + Quoted(path.Path) +
                                          " cannot be read: " + SystemErrorText(error) + ".");
        const UniqueLocal<PSECURITY_DESCRIPTOR> owned(descriptor);
        TTrustVerdict verdict = JudgeSecurity(descriptor, user.data(), path.Kind);
        if (!verdict.Trusted())
            return Problem(path.Path, FaultText(verdict, path));
    }
    return std::nullopt;
}
