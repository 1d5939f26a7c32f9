// The logon run's trust check: the decision over security descriptors shaped as real Windows
// disks have them (built from SDDL, since Wine's files only show Unix permission bits), and the
// check of a real folder layout, made unsafe the way Wine allows (Everyone write, chmod o+w).
#include <gtest/gtest.h>

#include <windows.h>
#include <sddl.h>

#include <cstring>
#include <vector>

#include "support/networkdrive.h"
#include "support/permissions.h"
#include "support/wintest.h"
#include "win/trust.h"

using namespace wintest;

namespace {

const std::string kAlice = "S-1-5-21-1111-2222-3333-1001";
const std::string kBob = "S-1-5-21-1111-2222-3333-1002";
const std::string kTrustedInstaller = "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
const std::string kAllAppPackages = "S-1-15-2-1";

// What Wine gives a folder it makes (drwxr-xr-x) for the user it runs as.
const std::string kWineUser = "S-1-5-21-0-0-0-1000";

struct Sid {
    explicit Sid(const std::string& Text) { ConvertStringSidToSidA(Text.c_str(), &Value); }
    ~Sid() { LocalFree(Value); }
    PSID Value = nullptr;
};

TTrustVerdict Judge(const std::string& Sddl, TTrustKind Kind, const std::string& User) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    EXPECT_TRUE(
        ConvertStringSecurityDescriptorToSecurityDescriptorA(Sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        << Sddl;
    Sid user(User);
    TTrustVerdict v = JudgeSecurity(descriptor, user.Value, Kind);
    LocalFree(descriptor);
    return v;
}

const char* KindName(TTrustKind Kind) {
    switch (Kind) {
        case TTrustKind::File: return "file";
        case TTrustKind::Folder: return "folder";
        case TTrustKind::Parent: return "parent";
    }
    return "?";
}

// A folder under Program Files as an installer leaves it: all of it inherited from Program Files.
const std::string kProgramFilesApp =
    "O:BAD:AI(A;ID;FA;;;" + kTrustedInstaller + ")(A;CIIOID;GA;;;" + kTrustedInstaller +
    ")(A;ID;FA;;;SY)(A;OICIIOID;GA;;;SY)(A;ID;FA;;;BA)(A;OICIIOID;GA;;;BA)(A;ID;0x1200a9;;;BU)"
    "(A;OICIIOID;GXGR;;;BU)(A;OICIIOID;GA;;;CO)(A;ID;0x1200a9;;;" +
    kAllAppPackages + ")(A;OICIIOID;GXGR;;;" + kAllAppPackages + ")";
// Program Files itself, owned by TrustedInstaller.
const std::string kProgramFiles = "O:" + kTrustedInstaller + "D:PAI(A;;FA;;;" + kTrustedInstaller + ")(A;CIIO;GA;;;" +
                                  kTrustedInstaller +
                                  ")(A;;0x1301bf;;;SY)(A;OICIIO;GA;;;SY)(A;;0x1301bf;;;BA)(A;OICIIO;GA;;;BA)"
                                  "(A;;0x1200a9;;;BU)(A;OICIIO;GXGR;;;BU)(A;OICIIO;GA;;;CO)";
// The root of the system drive: Authenticated Users may make folders in it (0x4), and modify
// (0x1301bf) what is made below it.
const std::string kDriveRoot = "O:" + kTrustedInstaller +
                               "D:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)"
                               "(A;OICIIO;0x1301bf;;;AU)(A;;0x4;;;AU)";
// A folder an administrator made in that root, inheriting its entries.
const std::string kMadeInRoot =
    "O:BAD:AI(A;OICIID;FA;;;BA)(A;OICIID;FA;;;SY)(A;OICIID;0x1200a9;;;BU)(A;ID;0x1301bf;;;AU)"
    "(A;OICIIOID;0x1301bf;;;AU)";
// A folder in Alice's profile.
const std::string kAliceProfile = "O:" + kAlice + "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" + kAlice + ")";
// The rights a folder must keep from everybody else: delete, change permissions, take ownership,
// add files and folders, delete children.
const std::string kFolderChanging = "0xd0046";

struct Case {
    const char* what;
    std::string sddl;
    TTrustKind kind;
    std::string user;
    TTrustVerdict::TFault fault;
    std::string principal;  // at fault, when there is a fault with one
};

template <size_t N>
void ExpectVerdicts(const Case (&Cases)[N]) {
    for (const Case& c : Cases) {
        TTrustVerdict v = Judge(c.sddl, c.kind, c.user);
        EXPECT_EQ(v.Fault, c.fault) << c.what;
        EXPECT_EQ(v.Principal, c.principal) << c.what;
    }
}

TEST(TrustDecision, ShapesOfRealWindowsDisks) {
    const Case cases[] = {
        {"installed under Program Files", kProgramFilesApp, TTrustKind::Folder, kAlice, TTrustVerdict::None, ""},
        {"a file installed there", kProgramFilesApp, TTrustKind::File, kBob, TTrustVerdict::None, ""},
        {"Program Files above it", kProgramFiles, TTrustKind::Parent, kAlice, TTrustVerdict::None, ""},
        {"the drive's root above it", kDriveRoot, TTrustKind::Parent, kAlice, TTrustVerdict::None, ""},
        {"Velmora in the drive's root itself", kDriveRoot, TTrustKind::Folder, kAlice, TTrustVerdict::Granted,
         "S-1-5-11"},
        {"a folder made in the root", kMadeInRoot, TTrustKind::Folder, kAlice, TTrustVerdict::Granted, "S-1-5-11"},
        {"a file in it", kMadeInRoot, TTrustKind::File, kAlice, TTrustVerdict::Granted, "S-1-5-11"},
        {"such a folder above Velmora's", kMadeInRoot, TTrustKind::Parent, kAlice, TTrustVerdict::Granted, "S-1-5-11"},
        {"Alice's profile, Alice's logon", kAliceProfile, TTrustKind::Folder, kAlice, TTrustVerdict::None, ""},
        {"Alice's profile, Bob's logon", kAliceProfile, TTrustKind::Folder, kBob, TTrustVerdict::Owner, kAlice},
        {"owned by SYSTEM, Alice may write, Bob's logon", "O:SYD:(A;;FA;;;SY)(A;;FA;;;" + kAlice + ")",
         TTrustKind::File, kBob, TTrustVerdict::Granted, kAlice},
        {"Wine's own folder for its user",
         "O:" + kWineUser + "D:(A;OICI;FA;;;SY)(A;OICI;FA;;;" + kWineUser + ")(A;OICI;0x1200a9;;;WD)",
         TTrustKind::Folder, kWineUser, TTrustVerdict::None, ""},
        {"Wine, chmod o+w", "O:" + kWineUser + "D:(A;;FA;;;SY)(A;;FA;;;" + kWineUser + ")(A;;0x1301ff;;;WD)",
         TTrustKind::File, kWineUser, TTrustVerdict::Granted, "S-1-1-0"},
        {"Wine, a file of another Unix user", "O:AND:(A;;FA;;;SY)(A;;FA;;;AN)", TTrustKind::File, kWineUser,
         TTrustVerdict::Owner, "S-1-5-7"},
    };
    ExpectVerdicts(cases);
}

TEST(TrustDecision, OwnersAndAccessLists) {
    const Case cases[] = {
        {"owner SYSTEM", "O:SYD:(A;;FA;;;SY)", TTrustKind::File, kAlice, TTrustVerdict::None, ""},
        {"owner Administrators", "O:BAD:(A;;FA;;;BA)", TTrustKind::File, kAlice, TTrustVerdict::None, ""},
        {"owner TrustedInstaller", "O:" + kTrustedInstaller + "D:(A;;FA;;;SY)", TTrustKind::File, kAlice,
         TTrustVerdict::None, ""},
        {"owner the user logging on", "O:" + kAlice + "D:(A;;FA;;;" + kAlice + ")", TTrustKind::File, kAlice,
         TTrustVerdict::None, ""},
        {"owner Users", "O:BUD:(A;;FA;;;SY)", TTrustKind::File, kAlice, TTrustVerdict::Owner, "S-1-5-32-545"},
        {"owner Everyone", "O:WDD:(A;;FA;;;SY)", TTrustKind::Folder, kAlice, TTrustVerdict::Owner, "S-1-1-0"},
        {"no owner", "D:(A;;FA;;;SY)", TTrustKind::File, kAlice, TTrustVerdict::Owner, ""},
        // An empty list keeps everybody but the owner out, yet a list Velmora can trust names
        // who may do what; a missing one lets everybody do everything.
        {"empty DACL", "O:BAD:", TTrustKind::File, kAlice, TTrustVerdict::EmptyDacl, ""},
        {"no DACL", "O:BA", TTrustKind::File, kAlice, TTrustVerdict::NoDacl, ""},
        {"read and execute for everybody", "O:BAD:(A;;FA;;;BA)(A;;0x1200a9;;;WD)(A;;GRGX;;;BU)", TTrustKind::Folder,
         kAlice, TTrustVerdict::None, ""},
        {"attributes and extended attributes", "O:BAD:(A;;FA;;;BA)(A;;0x100190;;;BU)", TTrustKind::File, kAlice,
         TTrustVerdict::None, ""},
        {"CREATOR OWNER and OWNER RIGHTS", "O:BAD:(A;;FA;;;BA)(A;;FA;;;CO)(A;;FA;;;S-1-3-4)", TTrustKind::Folder,
         kAlice, TTrustVerdict::None, ""},
        {"inherit-only full control for Users", "O:BAD:(A;;FA;;;BA)(A;OICIIO;FA;;;BU)", TTrustKind::Folder, kAlice,
         TTrustVerdict::None, ""},
        {"GENERIC_WRITE for Everyone", "O:BAD:(A;;FA;;;BA)(A;;GW;;;WD)", TTrustKind::File, kAlice,
         TTrustVerdict::Granted, "S-1-1-0"},
        {"GENERIC_ALL for Users", "O:BAD:(A;;FA;;;BA)(A;;GA;;;BU)", TTrustKind::File, kAlice, TTrustVerdict::Granted,
         "S-1-5-32-545"},
        {"append only", "O:BAD:(A;;FA;;;BA)(A;;0x4;;;BU)", TTrustKind::File, kAlice, TTrustVerdict::Granted,
         "S-1-5-32-545"},
        {"delete only", "O:BAD:(A;;FA;;;BA)(A;;SD;;;BU)", TTrustKind::File, kAlice, TTrustVerdict::Granted,
         "S-1-5-32-545"},
        {"change permissions", "O:BAD:(A;;FA;;;BA)(A;;WD;;;BU)", TTrustKind::File, kAlice, TTrustVerdict::Granted,
         "S-1-5-32-545"},
        {"take ownership", "O:BAD:(A;;FA;;;BA)(A;;WO;;;BU)", TTrustKind::File, kAlice, TTrustVerdict::Granted,
         "S-1-5-32-545"},
        {"another user", "O:BAD:(A;;FA;;;BA)(A;;FW;;;" + kBob + ")", TTrustKind::File, kAlice, TTrustVerdict::Granted,
         kBob},
        {"delete children of a folder", "O:BAD:(A;;FA;;;BA)(A;;0x40;;;BU)", TTrustKind::Folder, kAlice,
         TTrustVerdict::Granted, "S-1-5-32-545"},
    };
    ExpectVerdicts(cases);
}

TEST(TrustDecision, NullDaclLetsEverybodyDoEverything) {
    // Built by hand: Wine reads "D:NO_ACCESS_CONTROL" as an empty list.
    SECURITY_DESCRIPTOR descriptor;
    ASSERT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
    Sid admins("S-1-5-32-544"), user(kAlice);
    ASSERT_TRUE(SetSecurityDescriptorOwner(&descriptor, admins.Value, FALSE));
    ASSERT_TRUE(SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE));
    for (TTrustKind kind : {TTrustKind::File, TTrustKind::Folder, TTrustKind::Parent})
        EXPECT_EQ(JudgeSecurity(&descriptor, user.Value, kind).Fault, TTrustVerdict::NoDacl) << KindName(kind);
}

TEST(TrustDecision, DenyEntriesCountWhereWindowsWouldApplyThem) {
    const Case cases[] = {
        {"deny before allow, same group", "O:BAD:(D;;" + kFolderChanging + ";;;BU)(A;;FA;;;BU)", TTrustKind::Folder,
         kAlice, TTrustVerdict::None, ""},
        {"deny for Everyone before allow", "O:BAD:(D;;" + kFolderChanging + ";;;WD)(A;;FA;;;BU)", TTrustKind::Folder,
         kAlice, TTrustVerdict::None, ""},
        {"allow before deny", "O:BAD:(A;;FA;;;BU)(D;;" + kFolderChanging + ";;;BU)", TTrustKind::Folder, kAlice,
         TTrustVerdict::Granted, "S-1-5-32-545"},
        {"deny of only some rights", "O:BAD:(D;;SD;;;BU)(A;;FA;;;BU)", TTrustKind::Folder, kAlice,
         TTrustVerdict::Granted, "S-1-5-32-545"},
        {"deny for a group that may not hold everyone allowed", "O:BAD:(D;;" + kFolderChanging + ";;;AU)(A;;FA;;;BU)",
         TTrustKind::Folder, kAlice, TTrustVerdict::Granted, "S-1-5-32-545"},
        {"inherit-only deny", "O:BAD:(D;OICIIO;" + kFolderChanging + ";;;BU)(A;;FA;;;BU)", TTrustKind::Folder, kAlice,
         TTrustVerdict::Granted, "S-1-5-32-545"},
        {"generic deny", "O:BAD:(D;;GA;;;BU)(A;;FA;;;BU)", TTrustKind::File, kAlice, TTrustVerdict::None, ""},
    };
    ExpectVerdicts(cases);
    TTrustVerdict partial = Judge("O:BAD:(D;;SD;;;BU)(A;;FA;;;BU)", TTrustKind::Folder, kAlice);
    EXPECT_EQ(partial.Rights, static_cast<ACCESS_MASK>(WRITE_DAC | WRITE_OWNER | FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY |
                                                       FILE_DELETE_CHILD));
}

TEST(TrustDecision, FoldersAboveVelmorasMayNotLetOthersMoveWhatTheyHold) {
    struct Rights {
        const char* what;
        const char* mask;
        bool parentTrusted;
    };
    const Rights cases[] = {
        {"make folders", "0x4", true},          {"make files and folders", "0x6", true},
        {"read and execute", "0x1200a9", true}, {"delete children", "0x40", false},
        {"delete the folder", "SD", false},     {"change permissions", "WD", false},
        {"take ownership", "WO", false},
    };
    for (const Rights& r : cases) {
        std::string sddl = std::string("O:SYD:(A;;FA;;;SY)(A;;") + r.mask + ";;;AU)";
        for (TTrustKind kind : {TTrustKind::Parent, TTrustKind::Folder}) {
            TTrustVerdict v = Judge(sddl, kind, kAlice);
            bool expected = kind == TTrustKind::Parent ? r.parentTrusted : std::string(r.mask) == "0x1200a9";
            EXPECT_EQ(v.Trusted(), expected) << r.what << " as " << KindName(kind);
        }
    }
}

// A user's Startup shortcut as a move within the volume leaves it in Velmora's storage: Alice's
// owner and the entries her profile passed down, now marked as inherited.
const std::string kMovedFromAlicesStartup =
    "O:" + kAlice + "D:AI(A;ID;FA;;;SY)(A;ID;FA;;;BA)(A;ID;FA;;;" + kAlice + ")";
// The same file once Velmora stored it: owner Administrators, and only what a storage folder under
// Program Files passes down to a file (CREATOR OWNER's entry given to the owner, Administrators).
const std::string kStoredByVelmora =
    "O:BAD:AI(A;ID;FA;;;SY)(A;ID;FA;;;BA)(A;ID;0x1200a9;;;BU)(A;ID;0x1200a9;;;" + kAllAppPackages + ")(A;ID;FA;;;BA)";
// Stored when taking ownership failed: the folder's CREATOR OWNER entry went to Alice.
const std::string kStoredStillAlices =
    "O:" + kAlice + "D:AI(A;ID;FA;;;SY)(A;ID;FA;;;BA)(A;ID;0x1200a9;;;BU)(A;ID;FA;;;" + kAlice + ")";
// Owned by Administrators, but the access list still the one the move kept.
const std::string kOwnerOnlyChanged = "O:BAD:AI(A;ID;FA;;;SY)(A;ID;FA;;;BA)(A;ID;FA;;;" + kAlice + ")";

TEST(TrustDecision, StoredFilesAndVelmExeAsWindowsLeavesThem) {
    const Case cases[] = {
        {"moved from Alice's Startup folder, Alice's logon", kMovedFromAlicesStartup, TTrustKind::File, kAlice,
         TTrustVerdict::None, ""},
        {"moved from Alice's Startup folder, Bob's logon", kMovedFromAlicesStartup, TTrustKind::File, kBob,
         TTrustVerdict::Owner, kAlice},
        {"stored by Velmora, Bob's logon", kStoredByVelmora, TTrustKind::File, kBob, TTrustVerdict::None, ""},
        {"stored by Velmora, Alice's logon", kStoredByVelmora, TTrustKind::File, kAlice, TTrustVerdict::None, ""},
        {"stored without a new owner", kStoredStillAlices, TTrustKind::File, kBob, TTrustVerdict::Owner, kAlice},
        {"stored with a new owner only", kOwnerOnlyChanged, TTrustKind::File, kBob, TTrustVerdict::Granted, kAlice},
        // A Velm.exe Alice downloaded, moved (not copied) by an administrator into Program Files:
        // the administrator's self-registration and every other user's logon refuse it.
        {"a moved download, an administrator's logon", kMovedFromAlicesStartup, TTrustKind::File, kBob,
         TTrustVerdict::Owner, kAlice},
        {"Velm.exe as the package lays it down", kProgramFilesApp, TTrustKind::File, kBob, TTrustVerdict::None, ""},
    };
    ExpectVerdicts(cases);

    // What a start with administrator rights mends: whatever the logon of some user would refuse.
    struct Mend {
        const char* what;
        std::string sddl;
        bool trusted;
    };
    const Mend mends[] = {
        {"moved from Alice's Startup folder", kMovedFromAlicesStartup, false},
        {"stored by Velmora", kStoredByVelmora, true},
        {"stored without a new owner", kStoredStillAlices, false},
        {"stored with a new owner only", kOwnerOnlyChanged, false},
        {"owned by SYSTEM, Alice may write", "O:SYD:(A;;FA;;;SY)(A;;FA;;;" + kAlice + ")", false},
        {"owned by TrustedInstaller, read for Users", "O:" + kTrustedInstaller + "D:(A;;FA;;;SY)(A;;0x1200a9;;;BU)",
         true},
        // Under Wine every file is its Unix user's: a start with rights mends each stored file.
        {"Wine's own file", "O:" + kWineUser + "D:(A;;FA;;;SY)(A;;FA;;;" + kWineUser + ")(A;;0x1200a9;;;WD)", false},
    };
    for (const Mend& m : mends) {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        ASSERT_TRUE(
            ConvertStringSecurityDescriptorToSecurityDescriptorA(m.sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
            << m.sddl;
        EXPECT_EQ(TrustedForEveryLogon(descriptor, TTrustKind::File), m.trusted) << m.what;
        LocalFree(descriptor);
    }
}

// Entries that SDDL under Wine cannot express (object, callback object and compound entries, and
// kinds no Windows has yet), put into an access list by hand.
std::vector<BYTE> SidBytes(const std::string& Text) {
    Sid sid(Text);
    const BYTE* p = static_cast<const BYTE*>(sid.Value);
    return std::vector<BYTE>(p, p + GetLengthSid(sid.Value));
}

void Append(std::vector<BYTE>& To, const void* Data, size_t Size) {
    const BYTE* p = static_cast<const BYTE*>(Data);
    To.insert(To.end(), p, p + Size);
}

// An entry of Type with its header made for Body, padded to a multiple of 4 bytes. Size, when
// given, is written into the header in place of the true one.
std::vector<BYTE> Entry(BYTE Type, BYTE Flags, std::vector<BYTE> Body, int Size = -1) {
    while ((Body.size() + sizeof(ACE_HEADER)) % 4)
        Body.push_back(0);
    ACE_HEADER header{Type, Flags, static_cast<WORD>(Size >= 0 ? Size : Body.size() + sizeof(ACE_HEADER))};
    std::vector<BYTE> ace;
    Append(ace, &header, sizeof header);
    Append(ace, Body.data(), Body.size());
    return ace;
}

// Mask and SID: allow, deny and their callback kinds (Condition follows the SID).
std::vector<BYTE> Plain(BYTE Type,
                        ACCESS_MASK Mask,
                        const std::string& Principal,
                        BYTE Flags = 0,
                        const std::string& Condition = "") {
    std::vector<BYTE> body;
    Append(body, &Mask, sizeof Mask);
    std::vector<BYTE> sid = SidBytes(Principal);
    Append(body, sid.data(), sid.size());
    Append(body, Condition.data(), Condition.size());
    return Entry(Type, Flags, body);
}

// Mask, object flags, the GUIDs those flags announce, SID.
std::vector<BYTE> Object(BYTE Type,
                         DWORD ObjectFlags,
                         ACCESS_MASK Mask,
                         const std::string& Principal,
                         BYTE Flags = 0,
                         int Size = -1) {
    std::vector<BYTE> body;
    Append(body, &Mask, sizeof Mask);
    Append(body, &ObjectFlags, sizeof ObjectFlags);
    const GUID guids[2] = {{0xbf967aba, 0x0de6, 0x11d0, {0xa2, 0x85, 0x00, 0xaa, 0x00, 0x30, 0x49, 0xe2}},
                           {0x4828cc14, 0x1437, 0x45bc, {0x9b, 0x07, 0xad, 0x6f, 0x01, 0x5e, 0x5f, 0x28}}};
    if (ObjectFlags & ACE_OBJECT_TYPE_PRESENT)
        Append(body, &guids[0], sizeof(GUID));
    if (ObjectFlags & ACE_INHERITED_OBJECT_TYPE_PRESENT)
        Append(body, &guids[1], sizeof(GUID));
    std::vector<BYTE> sid = SidBytes(Principal);
    Append(body, sid.data(), sid.size());
    return Entry(Type, Flags, body, Size);
}

// Mask, compound type (impersonation), reserved, the server's SID, the client's.
std::vector<BYTE> Compound(ACCESS_MASK Mask, const std::string& Server, const std::string& Client) {
    std::vector<BYTE> body;
    Append(body, &Mask, sizeof Mask);
    const WORD kind[2] = {1, 0};  // COMPOUND_ACE_IMPERSONATION, which the headers here lack
    Append(body, kind, sizeof kind);
    for (const std::string& principal : {Server, Client}) {
        std::vector<BYTE> sid = SidBytes(principal);
        Append(body, sid.data(), sid.size());
    }
    return Entry(ACCESS_ALLOWED_COMPOUND_ACE_TYPE, 0, body);
}

// Owner Administrators; Administrators full control, then Entries.
TTrustVerdict JudgeEntries(const std::vector<std::vector<BYTE>>& Entries, TTrustKind Kind) {
    std::vector<std::vector<BYTE>> all = {Plain(ACCESS_ALLOWED_ACE_TYPE, FILE_ALL_ACCESS, "S-1-5-32-544")};
    all.insert(all.end(), Entries.begin(), Entries.end());
    std::vector<BYTE> acl(sizeof(ACL));
    for (const std::vector<BYTE>& e : all)
        Append(acl, e.data(), e.size());
    ACL header{ACL_REVISION_DS, 0, static_cast<WORD>(acl.size()), static_cast<WORD>(all.size()), 0};
    memcpy(acl.data(), &header, sizeof header);

    SECURITY_DESCRIPTOR descriptor;
    InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    Sid admins("S-1-5-32-544"), user(kAlice);
    SetSecurityDescriptorOwner(&descriptor, admins.Value, FALSE);
    SetSecurityDescriptorDacl(&descriptor, TRUE, reinterpret_cast<PACL>(acl.data()), FALSE);
    return JudgeSecurity(&descriptor, user.Value, Kind);
}

TEST(TrustDecision, EntriesVelmoraDoesNotReadFullyLetTheirPrincipalWrite) {
    const std::string users = "S-1-5-32-545", system = "S-1-5-18";
    constexpr ACCESS_MASK readOnly = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE;
    constexpr BYTE allowObject = ACCESS_ALLOWED_OBJECT_ACE_TYPE,
                   callbackObject = ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE;
    constexpr DWORD both = ACE_OBJECT_TYPE_PRESENT | ACE_INHERITED_OBJECT_TYPE_PRESENT;
    struct EntriesCase {
        const char* what;
        std::vector<std::vector<BYTE>> entries;
        TTrustVerdict::TFault fault;
        std::string principal;
    };
    const EntriesCase cases[] = {
        // The SID of an object entry moves back by a GUID for each flag that announces one.
        {"object entry without GUIDs", {Object(allowObject, 0, readOnly, users)}, TTrustVerdict::Granted, users},
        {"object entry with its object type",
         {Object(allowObject, ACE_OBJECT_TYPE_PRESENT, readOnly, users)},
         TTrustVerdict::Granted,
         users},
        {"object entry with its inherited object type",
         {Object(allowObject, ACE_INHERITED_OBJECT_TYPE_PRESENT, readOnly, users)},
         TTrustVerdict::Granted,
         users},
        {"object entry with both GUIDs", {Object(allowObject, both, readOnly, users)}, TTrustVerdict::Granted, users},
        {"object entry for SYSTEM", {Object(allowObject, both, FILE_ALL_ACCESS, system)}, TTrustVerdict::None, ""},
        {"inherit-only object entry",
         {Object(allowObject, both, FILE_ALL_ACCESS, users, INHERIT_ONLY_ACE)},
         TTrustVerdict::None,
         ""},
        {"callback object entry",
         {Object(callbackObject, ACE_OBJECT_TYPE_PRESENT, readOnly, users)},
         TTrustVerdict::Granted,
         users},
        {"object entry too short for its SID",
         {Object(allowObject, both, readOnly, system, 0, 44)},
         TTrustVerdict::Unreadable,
         ""},
        {"compound entry, Users as client", {Compound(readOnly, system, users)}, TTrustVerdict::Granted, users},
        {"compound entry, Users as server", {Compound(readOnly, users, system)}, TTrustVerdict::Granted, users},
        {"compound entry of SYSTEM and Administrators",
         {Compound(FILE_ALL_ACCESS, system, "S-1-5-32-544")},
         TTrustVerdict::None,
         ""},
        {"a kind no Windows has yet", {Entry(0x30, 0, std::vector<BYTE>(12, 0))}, TTrustVerdict::Unreadable, ""},
        {"inherit-only entry of an unknown kind",
         {Entry(0x30, INHERIT_ONLY_ACE, std::vector<BYTE>(12, 0))},
         TTrustVerdict::None,
         ""},
        {"allow entry too short for its SID",
         {Entry(ACCESS_ALLOWED_ACE_TYPE, 0, {0xff, 0x01, 0x1f, 0x00})},
         TTrustVerdict::Unreadable,
         ""},
        // A deny entry of a kind Velmora does not honour takes nothing away.
        {"object deny before allow",
         {Object(ACCESS_DENIED_OBJECT_ACE_TYPE, 0, FILE_ALL_ACCESS, users),
          Plain(ACCESS_ALLOWED_ACE_TYPE, FILE_ALL_ACCESS, users)},
         TTrustVerdict::Granted,
         users},
        {"callback deny before allow",
         {Plain(ACCESS_DENIED_CALLBACK_ACE_TYPE, FILE_ALL_ACCESS, users, 0, "artx"),
          Plain(ACCESS_ALLOWED_ACE_TYPE, FILE_ALL_ACCESS, users)},
         TTrustVerdict::Granted,
         users},
        // Nor does a plain deny from what Velmora cannot read.
        {"deny before an object entry",
         {Plain(ACCESS_DENIED_ACE_TYPE, FILE_ALL_ACCESS, users), Object(allowObject, 0, FILE_ALL_ACCESS, users)},
         TTrustVerdict::Granted,
         users},
        // A callback allow entry is read: its mask counts as if its condition always held.
        {"callback allow, read only",
         {Plain(ACCESS_ALLOWED_CALLBACK_ACE_TYPE, readOnly, users, 0, "artx")},
         TTrustVerdict::None,
         ""},
        {"callback allow, write",
         {Plain(ACCESS_ALLOWED_CALLBACK_ACE_TYPE, FILE_GENERIC_WRITE, users, 0, "artx")},
         TTrustVerdict::Granted,
         users},
        // Audit entries grant nothing, wherever they stand.
        {"audit entry",
         {Plain(SYSTEM_AUDIT_ACE_TYPE, FILE_ALL_ACCESS, "S-1-1-0", SUCCESSFUL_ACCESS_ACE_FLAG)},
         TTrustVerdict::None,
         ""},
    };
    for (const EntriesCase& c : cases) {
        for (TTrustKind kind : {TTrustKind::File, TTrustKind::Folder}) {
            TTrustVerdict v = JudgeEntries(c.entries, kind);
            EXPECT_EQ(v.Fault, c.fault) << c.what << " as " << KindName(kind);
            EXPECT_EQ(v.Principal, c.principal) << c.what;
        }
    }
    // What Velmora cannot read counts as every right that matters, whatever its mask says.
    TTrustVerdict v = JudgeEntries({Object(allowObject, both, FILE_READ_DATA, users)}, TTrustKind::Folder);
    EXPECT_EQ(v.Rights, static_cast<ACCESS_MASK>(std::stoul(kFolderChanging, nullptr, 16)));
}

// A layout as Velmora leaves it, in a folder of its own: its folder, options.ini, the command file
// and the storage folders, with a folder in storage that the run does not use.
struct Layout {
    Layout() {
        EXPECT_TRUE(CreateDirectoryA(App.c_str(), nullptr));
        EXPECT_TRUE(WriteFileBytes(App + "options.ini", "[]\r\nCommands=work.dat\r\n"));
        EXPECT_TRUE(WriteFileBytes(App + "work.dat", ""));
        for (const char* folder : {"startmenu", "startmenu\\0", "startmenu\\1", "startmenu\\old"})
            EXPECT_TRUE(CreateDirectoryA((App + folder).c_str(), nullptr)) << folder;
    }
    std::string Above() const { return Dir.Path().substr(0, Dir.Path().size() - 1); }
    std::string Folder() const { return App.substr(0, App.size() - 1); }

    TempDir Dir{"trust"};
    std::string App = Dir / "Velmora\\";
};

TEST(TrustCheck, SafeLayoutPasses) {
    Layout layout;
    EXPECT_FALSE(CheckLogonTrust(layout.App, "work.dat").has_value());
    // What does not exist is no fault by itself.
    EXPECT_FALSE(CheckLogonTrust(layout.App, "missing.dat").has_value());
    RemoveTree(layout.App + "startmenu");
    DeleteFileA((layout.App + "options.ini").c_str());
    EXPECT_FALSE(CheckLogonTrust(layout.App, "work.dat").has_value());
}

TEST(TrustCheck, WhatAnybodyMayChangeIsNamed) {
    struct Case {
        std::string unsafe;  // made world-writable, relative to the layout's folder ("..": above it)
        std::string commandFile;
        std::string named;  // the path the problem names, relative as well; empty: no problem
    };
    const Case cases[] = {
        {"work.dat", "work.dat", "work.dat"},
        {"work.dat", "comms.dat", ""},  // a file the run does not read
        {"options.ini", "work.dat", "options.ini"},
        {"startmenu", "work.dat", "startmenu"},
        {"startmenu\\1", "work.dat", "startmenu\\1"},
        {"startmenu\\old", "work.dat", ""},  // no storage folder of the run
        {".", "work.dat", "."},
        {"..", "work.dat", ".."},
    };
    for (const Case& c : cases) {
        Layout layout;
        auto path = [&](const std::string& Relative) {
            return Relative == "." ? layout.Folder() : Relative == ".." ? layout.Above() : layout.App + Relative;
        };
        ASSERT_TRUE(GrantEveryoneWrite(path(c.unsafe))) << c.unsafe;
        std::optional<TTrustProblem> problem = CheckLogonTrust(layout.App, c.commandFile);
        ASSERT_EQ(problem.has_value(), !c.named.empty()) << c.unsafe;
        if (!problem)
            continue;
        const std::string named = path(c.named);
        EXPECT_EQ(problem->Path, named);
        EXPECT_NE(problem->Text.find("Velmora started nothing."), std::string::npos) << problem->Text;
        EXPECT_NE(problem->Text.find("\"" + named + "\""), std::string::npos) << problem->Text;
        EXPECT_NE(problem->Text.find("Everyone"), std::string::npos) << problem->Text;
    }
}

TEST(TrustCheck, VelmExeAndEveryStoredFileAreChecked) {
    struct Case {
        std::string unsafe;  // made world-writable, relative to the layout's folder
        bool named;
    };
    const Case cases[] = {
        {"Velm.exe", true},
        {"startmenu\\0\\Notes.lnk", true},
        {"startmenu\\1\\tray.exe", true},
        {"startmenu\\old\\left.lnk", false},       // no storage folder of the run
        {"startmenu\\1\\inner\\deep.lnk", false},  // no stored file: the run starts none below
    };
    for (const Case& c : cases) {
        Layout layout;
        ASSERT_TRUE(WriteFileBytes(layout.App + "Velm.exe", "MZ"));
        ASSERT_TRUE(CreateDirectoryA((layout.App + "startmenu\\1\\inner").c_str(), nullptr));
        for (const char* file : {"startmenu\\0\\Notes.lnk", "startmenu\\1\\tray.exe", "startmenu\\old\\left.lnk",
                                 "startmenu\\1\\inner\\deep.lnk"})
            ASSERT_TRUE(WriteFileBytes(layout.App + file, "stored")) << file;
        EXPECT_FALSE(CheckLogonTrust(layout.App, "work.dat", layout.App + "Velm.exe").has_value()) << c.unsafe;

        const std::string unsafe = layout.App + c.unsafe;
        ASSERT_TRUE(GrantEveryoneWrite(unsafe)) << unsafe;
        std::optional<TTrustProblem> problem = CheckLogonTrust(layout.App, "work.dat", layout.App + "Velm.exe");
        ASSERT_EQ(problem.has_value(), c.named) << c.unsafe;
        if (!problem)
            continue;
        EXPECT_EQ(problem->Path, unsafe);
        EXPECT_NE(problem->Text.find("Everyone may change \"" + unsafe + "\"."), std::string::npos) << problem->Text;
    }
}

TEST(TrustCheck, NetworkShareIsNeverTrusted) {
    const std::string network = "is on a network share.";
    // By name alone: nothing there is opened.
    std::optional<TTrustProblem> problem = CheckLogonTrust("\\\\server\\share\\Velmora\\", "comms.dat", "");
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(problem->Path, "\\\\server\\share\\");
    EXPECT_NE(problem->Text.find("\"\\\\server\\share\\\" " + network), std::string::npos) << problem->Text;

    Layout layout;
    {
        // A mapped drive, and the same folder by a path that leads there.
        NetworkDrive drive(layout.Folder());
        ASSERT_TRUE(drive.Mapped());
        problem = CheckLogonTrust(drive.Root(), "work.dat", "");
        ASSERT_TRUE(problem.has_value());
        EXPECT_EQ(problem->Path, drive.Root());
        EXPECT_NE(problem->Text.find(network), std::string::npos) << problem->Text;
        EXPECT_NE(problem->Text.find("server's administrators, not this computer's"), std::string::npos)
            << problem->Text;

        problem = CheckLogonTrust(layout.App, "work.dat", "");
        ASSERT_TRUE(problem.has_value());
        EXPECT_EQ(problem->Path, layout.Folder());
        EXPECT_NE(problem->Text.find(network), std::string::npos) << problem->Text;
    }
    {
        // Only the storage folders lead there.
        NetworkDrive drive(layout.App + "startmenu");
        ASSERT_TRUE(drive.Mapped());
        problem = CheckLogonTrust(layout.App, "work.dat", "");
        ASSERT_TRUE(problem.has_value());
        EXPECT_EQ(problem->Path, layout.App + "startmenu");
        EXPECT_NE(problem->Text.find(network), std::string::npos) << problem->Text;
    }
    // With the drive gone the layout passes: the share was the fault.
    EXPECT_FALSE(CheckLogonTrust(layout.App, "work.dat", "").has_value());
}

}  // namespace
