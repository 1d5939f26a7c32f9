// The rules Velmora reads from today's startup places: registry views in Origin, Task Manager's
// StartupApproved bytes, and entries that came back after they were managed.
#include "core/managedentries.h"
#include "core/windowsplaces.h"

#include <gtest/gtest.h>

#include <string>

#include "core/listplaces.h"

namespace {

// RunPlaceOf turns an Origin into a root and a view flag; only the machine root takes the 32-bit
// view. Other bits, values outside the predefined roots and start-menu Origins yield nothing. Each
// known Origin must come back unchanged through OriginOf.
TEST(StartPlaces, OriginNamesRootAndView) {
    struct Case {
        uint32_t Origin;
        bool Known;
        uint32_t Root;
        bool Wow32;
    } Cases[] = {
        {HKCU_ROOT, true, HKCU_ROOT, false},
        {HKLM_ROOT, true, HKLM_ROOT, false},  // the native view, for both builds
        {HKLM32_ROOT, true, HKLM_ROOT, true},
        {0x80000000u, true, 0x80000000u, false},
        {HKCU_ROOT | kWow32Bit, false, 0, false},  // HKEY_CURRENT_USER has one view only
        {0x80000100u, false, 0, false},
        {0x80000008u, false, 0, false},
        {0x7FFFFFFFu, false, 0, false},
        {0, false, 0, false},
        {2, false, 0, false},  // a start-menu Origin is no root
    };
    for (const Case& C : Cases) {
        auto Place = RunPlaceOf(C.Origin);
        ASSERT_EQ(Place.has_value(), C.Known) << std::hex << C.Origin;
        if (!Place)
            continue;
        EXPECT_EQ(Place->Root, C.Root) << std::hex << C.Origin;
        EXPECT_EQ(Place->Wow32, C.Wow32) << std::hex << C.Origin;
        EXPECT_EQ(OriginOf(Place->Root, Place->Wow32), C.Origin) << "round trip " << std::hex << C.Origin;
    }
}

TEST(StartPlaces, Wow32OriginIsNoPredefinedRootKey) {
    // What a Velmora without the view bit accepts as a root: HKEY_CLASSES_ROOT up to
    // HKEY_CURRENT_USER_LOCAL_SETTINGS, and the performance keys. The 32-bit view's Origin is none
    // of them, so such a Velmora cannot open a key for it.
    for (uint32_t Root : {0x80000000u, 0x80000001u, 0x80000002u, 0x80000003u, 0x80000004u, 0x80000005u, 0x80000006u,
                          0x80000007u, 0x80000050u, 0x80000060u})
        EXPECT_NE(HKLM32_ROOT, Root);
    // And it sorts after both native roots, so the 32-bit values are listed last.
    EXPECT_GT(HKLM32_ROOT, HKLM_ROOT);
}

// ApprovedRunKeyOf names the StartupApproved subkey for a Run root, with the 32-bit view getting
// its own. ApprovedFolderRootOf ties folder 0 to HKLM and folder 1 to HKCU on the kinds tested. It
// gives 0 on 9x kinds and for folders past 1.
TEST(StartPlaces, ApprovedKeys) {
    EXPECT_STREQ(ApprovedRunKeyOf(HKCU_ROOT), "Run");
    EXPECT_STREQ(ApprovedRunKeyOf(HKLM_ROOT), "Run");
    EXPECT_STREQ(ApprovedRunKeyOf(HKLM32_ROOT), "Run32");
    EXPECT_EQ(ApprovedRunKeyOf(0x80000000u), nullptr);
    EXPECT_EQ(ApprovedRunKeyOf(HKCU_ROOT | kWow32Bit), nullptr);

    struct Case {
        uint8_t Kind;
        size_t Folder;
        uint32_t Root;
    } Cases[] = {
        {osOther, 0, HKLM_ROOT}, {osOther, 1, HKCU_ROOT}, {osOther, 2, 0},
        {osWinXP, 0, HKLM_ROOT}, {osWinXP, 1, HKCU_ROOT}, {osWin98, 0, 0},
        {osWin95, 0, 0},         {osWinNT, 1, HKCU_ROOT}, {osOther, 7, 0},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(ApprovedFolderRootOf(C.Kind, C.Folder), C.Root) << int(C.Kind) << " folder " << C.Folder;
}

// The cases expect "disabled" exactly when the first byte is odd. The later bytes, such as those
// in the third case, and the length play no part.
TEST(StartPlaces, ApprovedFirstByteDecides) {
    struct Case {
        std::string Data;
        bool Disabled;
    } Cases[] = {
        {std::string("\x02\0\0\0\0\0\0\0\0\0\0\0", 12), false},
        {std::string("\x06\0\0\0\0\0\0\0\0\0\0\0", 12), false},
        {std::string("\x03\0\0\0\x10\x20\x30\x40\x50\x60\x70\x01", 12), true},
        {std::string("\x07\0\0\0\0\0\0\0\0\0\0\0", 12), true},
        {std::string("\x00", 1), false},
        {std::string("\x01", 1), true},
        {"\xFF", true},
        {"\xFE", false},
        {"", false},  // no data: nothing disabled it
    };
    for (const Case& C : Cases)
        EXPECT_EQ(IsDisabledInWindows(C.Data), C.Disabled)
            << "first byte " << (C.Data.empty() ? -1 : (unsigned char)C.Data[0]);
}

// Only A-Z and a-z are folded, so trailing blanks, digits and non-ASCII letters keep names apart,
// and "a[" differs from "A{".
TEST(StartPlaces, SameEntryNameIgnoresAsciiCaseOnly) {
    struct Case {
        std::string A, B;
        bool Same;
    } Cases[] = {
        {"Updater", "Updater", true},
        {"Updater", "UPDATER", true},
        {"Notes.lnk", "notes.LNK", true},
        {"Updater", "Updater2", false},
        {"Updater", "Updater ", false},
        {"", "", true},
        {"\xC9t\xE9", "\xE9t\xE9", false},  // beyond ASCII the code page decides case: no guess
        {"a[", "A{", false},                // '[' and '{' are 32 apart but no letters
    };
    for (const Case& C : Cases)
        EXPECT_EQ(SameEntryName(C.A, C.B), C.Same) << '"' << C.A << "\" vs \"" << C.B << '"';
}

// Gives each test its own TCommandList. Add creates a command of the given kind through NewCommand
// and fills the fields the matching code compares.
class ComeBackTest : public ::testing::Test {
protected:
    TCommand* Add(uint8_t Kind, uint32_t Origin, const std::string& FileName, const std::string& Caption) {
        TCommand* C = Commands.NewCommand(Kind);
        C->Origin = Origin;
        C->FileName = FileName;
        C->Caption = Caption;
        return C;
    }
    TCommandList Commands;
};

// A Run value matches only a ckProgram command whose Caption equals its name, ignoring ASCII case,
// and whose Origin equals its root, view included. Start-menu and internal commands never match.
TEST_F(ComeBackTest, RunValueMatchesSameNameInSameRootAndView) {
    TCommand* User = Add(ckProgram, HKCU_ROOT, "C:\\u.exe", "Updater");
    TCommand* Machine32 = Add(ckProgram, HKLM32_ROOT, "C:\\m.exe", "Tray");
    Add(ckStartMenu, 1, "Updater", "Updater");  // a file of that name is no Run value
    Add(ckInternal, 0, "", "Delay");
    // Moving the cursor first lets each case check that ManagedCommandOf searches without leaving
    // the cursor elsewhere.
    Commands.GoTo(2);

    struct Case {
        const char* Name;
        uint32_t Root;
        TCommand* Expected;
    } Cases[] = {
        {"Updater", HKCU_ROOT, User},     {"updater", HKCU_ROOT, User},     {"Updater", HKLM_ROOT, nullptr},
        {"Tray", HKLM32_ROOT, Machine32}, {"Tray", HKLM_ROOT, nullptr},     {"Tray", HKCU_ROOT, nullptr},
        {"Delay", HKCU_ROOT, nullptr},    {"Updater2", HKCU_ROOT, nullptr},
    };
    for (const Case& C : Cases) {
        TRegStartItem Item;
        Item.Name = C.Name;
        Item.Root = C.Root;
        EXPECT_EQ(ManagedCommandOf(Commands, Item), C.Expected) << C.Name << " in " << std::hex << C.Root;
        EXPECT_EQ(Commands.CurrentIndex(), 2) << "the cursor stays";
    }
}

// A startup file matches a ckStartMenu command whose FileName equals its name, ignoring case, and
// whose Origin equals its folder number. A ckProgram command with the same small Origin is not
// taken for a file.
TEST_F(ComeBackTest, StartupFileMatchesSameNameInSameFolder) {
    TCommand* Notes = Add(ckStartMenu, 1, "Notes.lnk", "Notes.lnk");
    Add(ckProgram, 1, "Tray.lnk", "Tray.lnk");  // a registry command with a small Origin
    struct Case {
        const char* Name;
        int32_t Folder;
        TCommand* Expected;
    } Cases[] = {
        {"Notes.lnk", 1, Notes},    {"NOTES.LNK", 1, Notes},  {"Notes.lnk", 0, nullptr},
        {"Notes.lnk", -1, nullptr}, {"Tray.lnk", 1, nullptr},
    };
    for (const Case& C : Cases) {
        TStartMenuItem Item;
        Item.Name = C.Name;
        Item.Folder = C.Folder;
        EXPECT_EQ(ManagedCommandOf(Commands, Item), C.Expected) << C.Name << " in " << C.Folder;
    }
}

// Splits at the first blank only, with no quote handling, which suffices for the unquoted paths
// below; with no blank, Params is empty.
void SplitAtFirstSpace(const std::string& Data, std::string& FileName, std::string& Params) {
    size_t Space = Data.find(' ');
    FileName = Data.substr(0, Space);
    Params = Space == std::string::npos ? "" : Data.substr(Space + 1);
}

// The value data goes through the given splitter, and only the file part is compared with the
// command's FileName, ignoring case. Other parameters, or none, still count as the same program.
TEST(StartPlaces, StartsSameProgramComparesThePathOnly) {
    TCommand C;
    C.FileName = "C:\\Tools\\upd.exe";
    C.Params = "/quiet";
    struct Case {
        const char* Data;
        bool Same;
    } Cases[] = {
        {"C:\\Tools\\upd.exe /quiet", true},   {"c:\\tools\\UPD.EXE --tray", true},  {"C:\\Tools\\upd.exe", true},
        {"C:\\Tools\\upd2.exe /quiet", false}, {"C:\\Other\\upd.exe /quiet", false}, {"", false},
    };
    for (const Case& K : Cases)
        EXPECT_EQ(StartsSameProgram(C, K.Data, SplitAtFirstSpace), K.Same) << K.Data;
    TCommand Empty;  // a command without a program is never "the same"
    EXPECT_FALSE(StartsSameProgram(Empty, "", SplitAtFirstSpace));
}

// A row is the name, then " (32-bit)" for the 32-bit view, then the marks in a fixed order, then
// the data in parentheses. Start-menu rows have no data part. Passing a managed command adds the
// "back in Windows" mark with that command's Caption.
TEST(StartPlaces, RowsKeepTheirFormatWithoutMarks) {
    TRegStartItem R;
    R.Name = "Tray";
    R.Data = "\"C:\\t.exe\" -min";
    R.Root = HKLM_ROOT;
    TStartMenuItem F;
    F.Name = "Notes.lnk";
    EXPECT_EQ(RegItemRow(R, nullptr), "Tray (\"C:\\t.exe\" -min)");
    EXPECT_EQ(StartMenuItemRow(F, nullptr), "Notes.lnk");

    TCommand Managed;
    Managed.Caption = "My tray";
    R.Root = HKLM32_ROOT;
    EXPECT_EQ(RegItemRow(R, nullptr), "Tray (32-bit) (\"C:\\t.exe\" -min)");
    R.Marks = emDisabledInWindows;
    EXPECT_EQ(RegItemRow(R, &Managed),
              "Tray (32-bit) [disabled in Windows] [back in Windows: managed as My tray] (\"C:\\t.exe\" -min)");
    F.Marks = emDisabledInWindows;
    EXPECT_EQ(StartMenuItemRow(F, nullptr), "Notes.lnk [disabled in Windows]");
    F.Marks = 0;
    EXPECT_EQ(StartMenuItemRow(F, &Managed), "Notes.lnk [back in Windows: managed as My tray]");
}

// An entry the ANSI code page cannot hold is shown by its true name and data with its mark, and its
// "?" approximation is never taken for a command of that name.
TEST(StartPlaces, EntriesNotInTheAnsiCodePageShowTheirTrueTextAndAreNoCommand) {
    // The command's caption and file name are spelled with the same '?' that the narrow item names
    // carry, so only the emNotAnsi mark keeps them apart.
    TCommandList Commands;
    TCommand* Question = Commands.NewCommand(ckProgram);
    Question->Origin = HKCU_ROOT;
    Question->Caption = "Velm ???";
    TCommand* File = Commands.NewCommand(ckStartMenu);
    File->Origin = 1;
    File->FileName = "??.lnk";

    TRegStartItem R;
    R.Name = "Velm ???";
    R.Data = "C:\\???\\t.exe";
    R.Root = HKLM32_ROOT;
    // The wide fields hold the text the narrow ones could not. RegItemRowWide builds its row from
    // them, and both row forms add "[cannot be managed]" for emNotAnsi.
    R.WideName = u"Velm \u0414\u043c\u0438";
    R.WideData = u"C:\\\u0414\u043c\u0438\\t.exe";
    R.Marks = emNotAnsi | emDisabledInWindows;
    EXPECT_EQ(
        RegItemRowWide(R),
        u"Velm \u0414\u043c\u0438 (32-bit) [disabled in Windows] [cannot be managed] (C:\\\u0414\u043c\u0438\\t.exe)");
    EXPECT_EQ(RegItemRow(R, nullptr), "Velm ??? (32-bit) [disabled in Windows] [cannot be managed] (C:\\???\\t.exe)");
    R.Root = HKCU_ROOT;
    // With the root now equal to the command's Origin, name and root agree, so the emNotAnsi mark
    // alone blocks the match.
    EXPECT_EQ(ManagedCommandOf(Commands, R), nullptr);
    R.Marks = 0;
    EXPECT_EQ(ManagedCommandOf(Commands, R), Question) << "the same item without the mark is that command";

    TStartMenuItem F;
    F.Name = "??.lnk";
    F.Folder = 1;
    F.WideName = u"\u4e2d\u6587.lnk";
    // Folder and name agree with File, so again only the mark decides whether a command is found.
    F.Marks = emNotAnsi;
    EXPECT_EQ(StartMenuItemRowWide(F), u"\u4e2d\u6587.lnk [cannot be managed]");
    EXPECT_EQ(ManagedCommandOf(Commands, F), nullptr);
    F.Marks = 0;
    EXPECT_EQ(ManagedCommandOf(Commands, F), File);
}

}  // namespace
