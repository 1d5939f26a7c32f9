#include "win/trust.h"

#include <aclapi.h>
#include <sddl.h>

#include <vector>

#include "core/fileio.h"
#include "core/listplaces.h"
#include "core/stringutils.h"
#include "win/executable.h"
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
    constexpr ACCESS_MASK kTakeOver = DELETE | WRITE_DAC | WRITE_OWNER;
    switch (Kind) {
        case TTrustKind::File: return kTakeOver | FILE_WRITE_DATA | FILE_APPEND_DATA;
        case TTrustKind::Folder: return kTakeOver | FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD;
        // Adding to a folder above Velmora's changes nothing of Velmora's; moving it away does.
        case TTrustKind::Parent: return kTakeOver | FILE_DELETE_CHILD;
    }
    return kTakeOver;
}

// Entry types of Windows 8.1 and 10 that the headers here lack; both belong in a SACL.
constexpr BYTE kProcessTrustLabelAceType = 0x14;
constexpr BYTE kAccessFilterAceType = 0x15;

// One entry of an access list as Velmora reads it.
struct TAceView {
    enum TKind {
        Allow,    // read fully: Mask and Sids[0]
        Deny,     // read fully: Mask and Sids[0]
        Ignored,  // grants nothing: a deny Velmora does not honour (it can only make Velmora
                  // stricter), or an audit, alarm or label entry, which no access check uses
        Unread,   // an allow entry Velmora does not read fully: Sids are whom it names, none
                  // when Velmora cannot even find them
    };
    TKind Kind = Unread;
    bool InheritOnly = false;
    ACCESS_MASK Mask = 0;
    std::vector<PSID> Sids;
};

// The SID at Offset within the entry, when a whole valid one lies there.
PSID SidAt(const ACE_HEADER* Header, size_t Offset) {
    // A SID has at least its revision, count and authority: 8 bytes.
    if (Offset + 8 > Header->AceSize)
        return nullptr;
    auto* sid = reinterpret_cast<BYTE*>(const_cast<ACE_HEADER*>(Header)) + Offset;
    const size_t length = 8 + 4 * static_cast<size_t>(sid[1]);
    if (Offset + length > Header->AceSize || !IsValidSid(sid))
        return nullptr;
    return sid;
}

TAceView ViewAce(PACL Dacl, DWORD Index) {
    TAceView v;
    void* raw = nullptr;
    if (!GetAce(Dacl, Index, &raw))
        return v;
    const auto* header = static_cast<const ACE_HEADER*>(raw);
    v.InheritOnly = (header->AceFlags & INHERIT_ONLY_ACE) != 0;
    // Header and mask come first in every entry that grants or denies.
    constexpr size_t kMaskEnd = sizeof(ACE_HEADER) + sizeof(ACCESS_MASK);
    auto sid = [&](size_t Offset) {
        if (PSID found = SidAt(header, Offset))
            v.Sids.push_back(found);
    };
    switch (header->AceType) {
        case ACCESS_ALLOWED_ACE_TYPE:
        case ACCESS_DENIED_ACE_TYPE:
        // The condition that follows a callback entry's SID may keep it from applying; counted as
        // always applying, it grants at most what Velmora takes it to grant.
        case ACCESS_ALLOWED_CALLBACK_ACE_TYPE:
            if (header->AceSize >= kMaskEnd) {
                v.Mask = Mapped(static_cast<const ACCESS_ALLOWED_ACE*>(raw)->Mask);
                sid(kMaskEnd);
            }
            if (v.Sids.empty())
                return v;  // unread: a malformed entry might grant anything
            v.Kind = header->AceType == ACCESS_DENIED_ACE_TYPE ? TAceView::Deny : TAceView::Allow;
            return v;
        case ACCESS_ALLOWED_OBJECT_ACE_TYPE:
        case ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE: {
            // Mask, flags, then the object type and the inherited object type, each only when its
            // flag says it is there, and only then the SID.
            constexpr size_t kFlagsEnd = kMaskEnd + sizeof(DWORD);
            if (header->AceSize < kFlagsEnd)
                return v;
            const DWORD flags = static_cast<const ACCESS_ALLOWED_OBJECT_ACE*>(raw)->Flags;
            size_t offset = kFlagsEnd;
            if (flags & ACE_OBJECT_TYPE_PRESENT)
                offset += sizeof(GUID);
            if (flags & ACE_INHERITED_OBJECT_TYPE_PRESENT)
                offset += sizeof(GUID);
            sid(offset);
            return v;
        }
        case ACCESS_ALLOWED_COMPOUND_ACE_TYPE: {
            // Mask, compound type and a reserved word, then the server's SID and the client's.
            constexpr size_t kSidsAt = kMaskEnd + 2 * sizeof(WORD);
            sid(kSidsAt);
            if (!v.Sids.empty()) {
                const size_t second = kSidsAt + GetLengthSid(v.Sids[0]);
                sid(second);
                if (v.Sids.size() < 2)
                    v.Sids.clear();
            }
            return v;
        }
        case ACCESS_DENIED_OBJECT_ACE_TYPE:
        case ACCESS_DENIED_CALLBACK_ACE_TYPE:
        case ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE:
        case SYSTEM_AUDIT_ACE_TYPE:
        case SYSTEM_ALARM_ACE_TYPE:
        case SYSTEM_AUDIT_OBJECT_ACE_TYPE:
        case SYSTEM_ALARM_OBJECT_ACE_TYPE:
        case SYSTEM_AUDIT_CALLBACK_ACE_TYPE:
        case SYSTEM_ALARM_CALLBACK_ACE_TYPE:
        case SYSTEM_AUDIT_CALLBACK_OBJECT_ACE_TYPE:
        case SYSTEM_ALARM_CALLBACK_OBJECT_ACE_TYPE:
        case SYSTEM_MANDATORY_LABEL_ACE_TYPE:
        case SYSTEM_RESOURCE_ATTRIBUTE_ACE_TYPE:
        case SYSTEM_SCOPED_POLICY_ID_ACE_TYPE:
        case kProcessTrustLabelAceType:
        case kAccessFilterAceType: v.Kind = TAceView::Ignored; return v;
        default: return v;  // a kind this Velmora does not know: unread, and nobody known
    }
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
        case TTrustVerdict::Unreadable:
            return "The access list of " + Quoted(P.Path) + " has an entry Velmora cannot read.";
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

// Whether Path, by its name, lies on a network share: a UNC path, or a drive letter Windows maps
// to a share.
bool NamesNetworkPlace(const std::string& Path) {
    if (IsNetworkPath(Path))
        return true;
    const std::string root = DriveRootOf(Path);
    return !root.empty() && GetDriveTypeA(root.c_str()) == DRIVE_REMOTE;
}

enum class TPlace { Local, Network, Unknown };

// Where an open file or folder really is, after every junction and link on the way.
TPlace FinalPlace(HANDLE File) {
    for (DWORD volumeName : {VOLUME_NAME_DOS, VOLUME_NAME_NT}) {
        std::string path(MAX_PATH, '\0');
        DWORD length = GetFinalPathNameByHandleA(File, path.data(), static_cast<DWORD>(path.size()), volumeName);
        if (length >= path.size()) {
            path.resize(length + 1);
            length = GetFinalPathNameByHandleA(File, path.data(), static_cast<DWORD>(path.size()), volumeName);
        }
        if (length == 0 || length >= path.size())
            continue;  // a volume without a drive letter has no DOS name: its device name tells
        path.resize(length);
        if (volumeName == VOLUME_NAME_DOS)
            return NamesNetworkPlace(path) ? TPlace::Network : TPlace::Local;
        return IsNetworkDevicePath(path) ? TPlace::Network : TPlace::Local;
    }
    return TPlace::Unknown;
}

std::string NetworkText(const std::string& Path) {
    return Quoted(Path) +
           " is on a network share. Its permissions name the server's administrators, not this computer's, so "
           "they cannot show who may change it.";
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
    auto mayDecide = [&](PSID Sid) { return IsAllowed(Sid, User) || IsCreatorPlaceholder(Sid); };
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        TAceView allow = ViewAce(dacl, i);
        if (allow.InheritOnly || allow.Kind == TAceView::Deny || allow.Kind == TAceView::Ignored)
            continue;
        if (allow.Kind == TAceView::Unread) {
            // What Velmora cannot read might grant anything to whomever it names.
            if (allow.Sids.empty()) {
                verdict.Fault = TTrustVerdict::Unreadable;
                return verdict;
            }
            for (PSID sid : allow.Sids) {
                if (!mayDecide(sid)) {
                    verdict.Fault = TTrustVerdict::Granted;
                    verdict.Principal = SidText(sid);
                    verdict.Rights = changing;
                    return verdict;
                }
            }
            continue;
        }
        PSID principal = allow.Sids.front();
        if (mayDecide(principal))
            continue;
        ACCESS_MASK granted = allow.Mask & changing;
        // Windows settles each right at the first entry that names it. A deny entry counts only
        // where it surely applies to whoever the allow entry is for: the same SID, or Everyone.
        for (DWORD j = 0; j < i && granted; ++j) {
            TAceView deny = ViewAce(dacl, j);
            if (deny.Kind == TAceView::Deny && !deny.InheritOnly &&
                (EqualSid(deny.Sids.front(), principal) || IsEveryone(deny.Sids.front())))
                granted &= ~deny.Mask;
        }
        if (granted) {
            verdict.Fault = TTrustVerdict::Granted;
            verdict.Principal = SidText(principal);
            verdict.Rights = granted;
            return verdict;
        }
    }
    return verdict;
}

std::vector<TStoredFolder> StoredFolders(const std::string& StorageRoot) {
    std::vector<TStoredFolder> folders;
    auto each = [](const std::string& Folder, bool Folders, auto&& Take) {
        WIN32_FIND_DATAA data;
        UniqueFindHandle find(FindFirstFileA((Folder + "\\*").c_str(), &data));
        if (!find)
            return;
        do {
            const bool isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            const std::string name = data.cFileName;
            if (isFolder == Folders && name != "." && name != "..")
                Take(name);
        } while (FindNextFileA(find.Get(), &data));
    };
    each(StorageRoot, true, [&](const std::string& Name) {
        TStoredFolder folder{Name, {}};
        if (IsStorageFolderName(Name))
            each(StorageRoot + "\\" + Name, false, [&](const std::string& File) { folder.Files.push_back(File); });
        folders.push_back(std::move(folder));
    });
    return folders;
}

bool TrustedForEveryLogon(PSECURITY_DESCRIPTOR Descriptor, TTrustKind Kind) {
    return JudgeSecurity(Descriptor, nullptr, Kind).Trusted();
}

std::optional<TTrustProblem> CheckLogonTrust(const std::string& Folder,
                                             const std::string& CommandFile,
                                             const std::string& Executable) {
    std::vector<BYTE> user = ProcessUser();
    if (user.empty())
        return Problem(Folder, "Velmora cannot tell which user is logging on.");

    const std::vector<TStoredFolder> storage = StoredFolders(Folder + kStorageFolderName);
    for (const TTrustPath& path : LogonTrustPaths(Folder, Executable, CommandFile, storage)) {
        if (NamesNetworkPlace(path.Path))
            return Problem(path.Path, NetworkText(path.Path));
        // The owner and access list are read from the very file whose place is looked at: the one
        // the path leads to after every junction and link.
        UniqueFileHandle file(CreateFileA(path.Path.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!file) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
                continue;
            return Problem(path.Path, "The permissions of " + Quoted(path.Path) +
                                          " cannot be read: " + SystemErrorText(error) + ".");
        }
        switch (FinalPlace(file.Get())) {
            case TPlace::Local: break;
            case TPlace::Network: return Problem(path.Path, NetworkText(path.Path));
            case TPlace::Unknown:
                return Problem(path.Path, "Velmora cannot tell where " + Quoted(path.Path) +
                                              " really is: " + LastSystemErrorText() + ".");
        }
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        const DWORD error =
            GetSecurityInfo(file.Get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, nullptr, nullptr, &descriptor);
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

std::optional<TTrustProblem> CheckLogonTrust(const std::string& Folder, const std::string& CommandFile) {
    return CheckLogonTrust(Folder, CommandFile, ExecutablePath());
}
