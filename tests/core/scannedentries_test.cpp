// Order of the scanned startup entries: the comparators and the sorted lists built on them.
#include "core/scannedentries.h"

#include <gtest/gtest.h>

#include <string>

#include "core/commands.h"

namespace {

int Sign(int V) {
    return V < 0 ? -1 : V > 0 ? 1 : 0;
}

TEST(Entries, OrdinalComparison) {
    struct Case {
        std::string A, B;
        int Expected;
    } Cases[] = {
        {"Zeta", "alpha", -1},  // capitals have the smaller byte values
        {"alpha", "Zeta", 1},
        {"Run", "Run2", -1},  // a common prefix: the shorter first
        {"Run2", "Run", 1},
        {"Run", "Run", 0},
        {"", "", 0},
        {"", "a", -1},
        {"a", "A", 1},
        {"\xE9t\xE9", "zeta", 1},  // bytes above 127 compare unsigned, after every ASCII letter
        {"a\x01", "a\xFF", -1},
        {std::string("a\0b", 3), std::string("a\0c", 3), -1},  // no stop at a zero byte
        {std::string("a\0", 2), "a", 1},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(Sign(CompareOrdinal(C.A, C.B)), C.Expected) << '"' << C.A << "\" vs \"" << C.B << '"';
}

TEST(Entries, Comparators) {
    TRegStartItem A, B;
    A.Name = "zzz";
    A.Root = HKCU_ROOT;
    B.Name = "AAA";
    B.Root = HKLM_ROOT;
    EXPECT_EQ(CompareRegItems(&A, &B), crLess) << "the root decides before the name";
    EXPECT_EQ(CompareRegItems(&B, &A), crGreater);
    B.Root = HKCU_ROOT;
    EXPECT_EQ(CompareRegItems(&A, &B), crGreater);
    B.Name = "zzz";
    B.Data = "other data";
    EXPECT_EQ(CompareRegItems(&A, &B), crEqual) << "Data plays no part";

    TStartMenuItem S, T;
    S.Name = "a.lnk";
    S.Folder = 1;
    T.Name = "b.lnk";
    T.Folder = 0;
    EXPECT_EQ(CompareStartMenuItems(&S, &T), crGreater);
    T.Folder = -1;  // the folder index compares signed
    EXPECT_EQ(CompareStartMenuItems(&T, &S), crLess);
    T.Folder = 1;
    EXPECT_EQ(CompareStartMenuItems(&S, &T), crLess);
    T.Name = "a.lnk";
    EXPECT_EQ(CompareStartMenuItems(&S, &T), crEqual);
}

// Two names the ANSI code page cannot hold may come out of it as the same "?" text; their true
// names keep them apart and in a fixed order, so that neither takes the other's place in a list.
TEST(Entries, EqualAnsiNamesFollowTheirTrueNames) {
    TRegList L;
    L.AddItem("Velm ???", "b.exe", HKCU_ROOT, emNotAnsi);
    L.AddItem("Velm ???", "a.exe", HKCU_ROOT, emNotAnsi);
    L.GoTo(1)->WideName = u"Velm \u0416\u0416\u0416";
    L.GoTo(2)->WideName = u"Velm \u0414\u0414\u0414";
    EXPECT_EQ(CompareRegItems(L.GoTo(1), L.GoTo(2)), crGreater);
    EXPECT_EQ(CompareRegItems(L.GoTo(2), L.GoTo(1)), crLess);
    EXPECT_EQ(CompareRegItems(L.GoTo(1), L.GoTo(1)), crEqual);

    TStartMenuItem S, T;
    S.Name = T.Name = "??.lnk";
    S.WideName = u"\u4e2d\u6587.lnk";
    T.WideName = u"\u0414\u043c.lnk";
    EXPECT_EQ(CompareStartMenuItems(&S, &T), crGreater);
    EXPECT_EQ(CompareStartMenuItems(&T, &S), crLess);
}

std::string RegOrder(TRegList& L) {
    std::string S;
    for (TRegStartItem* I = L.First(); I; I = L.CurrentIndex() < L.Count() ? L.Next() : nullptr)
        S += (I->Root == HKCU_ROOT ? "cu:" : "lm:") + I->Name + ",";
    return S;
}

TEST(Entries, RegListKeepsRootThenOrdinalOrder) {
    TRegList L;
    EXPECT_TRUE(L.Sorted());
    EXPECT_TRUE(L.OwnsItems);
    L.AddItem("Beta", "b.exe", HKLM_ROOT);
    L.AddItem("alpha", "a.exe", HKCU_ROOT);
    L.AddItem("Zeta", "z.exe", HKCU_ROOT);
    L.AddItem("Zeta", "other", HKLM_ROOT);
    L.AddItem("", "default", HKLM_ROOT);
    L.AddItem("Run2", "", HKCU_ROOT);
    L.AddItem("Run", "", HKCU_ROOT);
    EXPECT_EQ(RegOrder(L), "cu:Run,cu:Run2,cu:Zeta,cu:alpha,lm:,lm:Beta,lm:Zeta,");
    EXPECT_EQ(L.GoTo(3)->Data, "z.exe");
    EXPECT_EQ(L.GoTo(7)->Data, "other");
}

TEST(Entries, StartMenuListKeepsFolderThenNameOrder) {
    TStartMenuList L;
    EXPECT_TRUE(L.Sorted());
    EXPECT_TRUE(L.OwnsItems);
    L.AddItem("a.lnk", 1);
    L.AddItem("b.lnk", 0);
    L.AddItem("Notes.lnk", 1);
    L.AddItem("notes.lnk", 0);
    L.AddItem("Notes.lnk", 0);
    std::string S;
    for (TStartMenuItem* I = L.First(); I; I = L.CurrentIndex() < L.Count() ? L.Next() : nullptr)
        S += std::to_string(I->Folder) + ":" + I->Name + ",";
    EXPECT_EQ(S, "0:Notes.lnk,0:b.lnk,0:notes.lnk,1:Notes.lnk,1:a.lnk,");
}

TEST(Entries, DesktopIniInAnyAsciiCase) {
    for (const char* Name : {"desktop.ini", "Desktop.INI", "DESKTOP.INI", "dEsKtOp.InI"})
        EXPECT_TRUE(IsDesktopIni(Name)) << Name;
    for (const char* Name : {"desktop.in", "desktop.ini.lnk", "xdesktop.ini", "desktop ini", "", "desktop.\xC9NI"})
        EXPECT_FALSE(IsDesktopIni(Name)) << Name;
}

}  // namespace
