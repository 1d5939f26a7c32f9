// The logon run's trust check: the decision over security descriptors shaped as real Windows
// disks have them (built from SDDL, since Wine's files only show Unix permission bits), and the
// check of a real folder layout, made unsafe the way Wine allows (Everyone write, chmod o+w).
#include <gtest/gtest.h>

#include <windows.h>
#include <sddl.h>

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

}  // namespace
