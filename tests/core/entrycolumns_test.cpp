// The texts of the entry pages' cells: where an entry is, its status, its publisher with how the
// program is signed, and why Velmora leaves the keys it only reads alone.
#include "core/entrycolumns.h"

#include <gtest/gtest.h>

#include <string>

#include "core/windowsfamily.h"
#include "core/windowsplaces.h"

namespace {

// The location names the root key, then the key, and adds " (32-bit)" for the 32-bit view of HKLM;
// a root of 0 gives "Registry Run".
TEST(EntryColumns, LocationOfARunValueNamesItsRootKeyAndView) {
    struct Case {
        uint32_t Root;
        uint8_t Key;
        const char* Location;
    } cases[] = {
        {HKCU_ROOT, rkRun, "HKCU Run"},
        {HKLM_ROOT, rkRun, "HKLM Run"},
        {HKLM32_ROOT, rkRun, "HKLM Run (32-bit)"},
        {HKCU_ROOT, rkRunOnce, "HKCU RunOnce"},
        {HKLM32_ROOT, rkRunOnce, "HKLM RunOnce (32-bit)"},
        {HKLM_ROOT, rkRunOnceEx, "HKLM RunOnceEx"},
        {HKCU_ROOT, rkPolicyRun, "HKCU Policies Run"},
        {HKLM_ROOT, rkPolicyRun, "HKLM Policies Run"},
        {0, rkRun, "Registry Run"},  // an Origin that names no root: said so, never a guess
    };
    // Only Root and Key are set, so the location text depends on these two fields alone.
    for (const Case& c : cases) {
        TRegStartItem item;
        item.Root = c.Root;
        item.Key = c.Key;
        EXPECT_EQ(RegItemLocation(item), c.Location) << std::hex << c.Root << " key " << int(c.Key);
    }
}

// With osOther, folder 0 is all users, 1 the user and 2 the Windows folder. On osWin98, folder 0
// is already the Windows folder, and -1 gives a bare "Startup".
TEST(EntryColumns, LocationOfAStartupFileFollowsTheFamilysFolders) {
    struct Case {
        uint8_t OsKind;
        int32_t Folder;
        const char* Location;
    } cases[] = {
        {osOther, 0, "Startup (all users)"},
        {osOther, 1, "Startup (user)"},
        {osOther, 2, "Startup (Windows folder)"},
        {osWin98, 0, "Startup (Windows folder)"},
        {osOther, -1, "Startup"},
    };
    for (const Case& c : cases) {
        TStartMenuItem item;
        item.Folder = c.Folder;
        EXPECT_EQ(StartMenuItemLocation(item, c.OsKind), c.Location) << int(c.OsKind) << " folder " << c.Folder;
    }
}

// The sentences are joined with "; " in a fixed order: program state, disabled mark, the command
// it is back as, then the ANSI mark. The Unknown and Found states add nothing.
TEST(EntryColumns, StatusJoinsEverySentenceAndIsEmptyWithoutOne) {
    TCommand managed;
    managed.Caption = "Tray tool";
    struct Case {
        uint32_t Marks;
        bool BackAs;
        TProgramState Program;
        const char* Status;
    } cases[] = {
        {0, false, TProgramState::Unknown, ""},
        {0, false, TProgramState::Found, ""},
        {0, false, TProgramState::NotFound, "File not found"},
        {0, false, TProgramState::DriveNotAvailable, "Drive not available"},
        {emDisabledInWindows, false, TProgramState::Found, "Disabled in Windows"},
        {0, true, TProgramState::Found, "Back in Windows: managed as Tray tool"},
        {emNotAnsi, false, TProgramState::Unknown, "Cannot be managed (characters outside the ANSI code page)"},
        {emDisabledInWindows | emNotAnsi, true, TProgramState::NotFound,
         "File not found; Disabled in Windows; Back in Windows: managed as Tray tool; Cannot be managed (characters "
         "outside the ANSI code page)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EntryStatus(c.Marks, c.BackAs ? &managed : nullptr, c.Program), c.Status) << c.Status;
}

// A company is marked " (not verified)" unless the signature is Trusted; the signature phrase
// follows after "; ", or stands alone when there is no company.
TEST(EntryColumns, ACompanyIsVouchedForOnlyByATrustedSigner) {
    struct Case {
        const char* Company;
        TSignatureState Signature;
        const char* Subject;
        const char* Text;
    } cases[] = {
        {"Contoso", TSignatureState::Trusted, "Contoso Ltd", "Contoso; signed by Contoso Ltd"},
        {"Contoso", TSignatureState::NotTrusted, "", "Contoso (not verified); signed, not trusted"},
        {"Contoso", TSignatureState::NotValid, "", "Contoso (not verified); signature not valid"},
        {"Contoso", TSignatureState::NotSigned, "", "Contoso (not verified); not signed"},
        {"", TSignatureState::Trusted, "Contoso Ltd", "signed by Contoso Ltd"},
        {"", TSignatureState::NotSigned, "", "not signed"},
        // UTF-8 passes through as it is.
        {"\xc3\x9f GmbH", TSignatureState::NotSigned, "", "\xc3\x9f GmbH (not verified); not signed"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PublisherText(c.Company, c.Signature, c.Subject), c.Text);
}

TEST(EntryColumns, OnlyTheRunKeysCanBeManaged) {
    struct Case {
        uint8_t Key;
        const char* ReasonPart;  // empty: no reason, it can be managed
    } cases[] = {
        {rkRun, ""},
        {rkRunOnce, "runs a RunOnce value once"},
        {rkRunOnceEx, "runs a RunOnce value once"},
        {rkPolicyRun, "administrator's policy"},
    };
    for (const Case& c : cases) {
        TRegStartItem item;
        // The root stays HKLM for every case, so only the key decides whether a reason is given.
        item.Root = HKLM_ROOT;
        item.Key = c.Key;
        const std::string reason = ReadOnlyReason(item);
        // Only a part of each reason is matched, and an empty expectation demands an empty reason,
        // meaning the entry can be managed.
        if (*c.ReasonPart == '\0')
            EXPECT_EQ(reason, "") << int(c.Key);
        else
            EXPECT_NE(reason.find(c.ReasonPart), std::string::npos) << int(c.Key) << ": " << reason;
    }
}

}  // namespace

// These cases read the data as fields split by '|'. When the first field is empty, the third field
// is the command. A DLL in the first field comes back quoted, without its own spaces and quotes,
// and data without '|' comes back unchanged.
TEST(EntryColumns, ARunOnceExValueRunsACommandOrTheDllItCalls) {
    const struct {
        std::string_view Data, Command;
    } cases[] = {
        {"||C:\\Tools\\setup.exe /quiet", "C:\\Tools\\setup.exe /quiet"},
        {"C:\\Tools\\x.dll|Install|/q", "\"C:\\Tools\\x.dll\""},
        {" \"C:\\Program Files\\A\\a.dll\" |Register", "\"C:\\Program Files\\A\\a.dll\""},
        {"C:\\Tools\\plain.exe -a", "C:\\Tools\\plain.exe -a"},
        {"|Function|", ""},
        {"||", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunOnceExCommand(c.Data), c.Command) << c.Data;
}
