// Sorting, sorted insertion and binary search on the linked list.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/list_test_items.h"
#include "core/linklists.h"

namespace {

// Counts the comparisons that CountedCompare makes; the Find test resets it before each search.
int ComparatorCalls = 0;

TCompareResult CountedCompare(const void* A, const void* B) {
    ++ComparatorCalls;
    return CompareKeys(A, B);
}

// The expectations treat names with the same first character as equal keys and fix the exact order
// the sort leaves them in, which is not the input order: 0a,0b,0c comes out 0a,0c,0b.
TEST(SortedList, SortOrders) {
    struct Case {
        const char* Names;
        bool Descending;
        const char* Sorted;
    } Cases[] = {
        {"2a,1x,2b,3y,2c", false, "1x,2a,2c,2b,3y"},
        {"2a,1x,2b,3y,2c", true, "3y,2a,2c,2b,1x"},
        {"0a,0b,0c", false, "0a,0c,0b"},
        {"0a,0b,0c,0d", false, "0a,0d,0b,0c"},
        {"0a,0b,0c,0d", true, "0a,0d,0b,0c"},
        {"5,4,3,2,1", false, "1,2,3,4,5"},
        {"1,2,3,4,5", false, "1,2,3,4,5"},
        {"1,2,3,4,5", true, "5,4,3,2,1"},
        {"3,1,2,1,3,2", false, "1,1,2,2,3,3"},
        {"7", false, "7"},
    };
    for (const Case& C : Cases) {
        TProbeList L(C.Names);
        // The cursor is moved to the end first, so the check below shows that Sort puts it back on
        // the first node.
        L.Last();
        L.Sort(CompareKeys, C.Descending);
        EXPECT_EQ(L.Names(), C.Sorted) << C.Names << (C.Descending ? " descending" : " ascending");
        EXPECT_EQ(L.CurrentIndex(), 1);
        EXPECT_EQ(CurrentName(L), L.Names().substr(0, L.Names().find(',')));
        EXPECT_TRUE(L.Sorted());
        EXPECT_EQ(L.Descending(), C.Descending);
        EXPECT_TRUE(L.LinksAreSound());
    }
}

TEST(SortedList, SortOfRandomItemsIsOrdered) {
    std::mt19937 Rng(7);
    TProbeList L;
    for (int I = 0; I < 2000; ++I)
        L.Append(new TTestItem(std::string(1, static_cast<char>('0' + Rng() % 10)) + std::to_string(I)));
    L.Sort(CompareKeys, false);
    EXPECT_TRUE(L.LinksAreSound());
    // "0" is the smallest leading digit the items can have, so the first comparison always holds.
    std::string Previous = "0";
    // The loop stops by index once the cursor reaches the last node, not by a null from Next.
    for (TTestItem* X = static_cast<TTestItem*>(L.First());; X = static_cast<TTestItem*>(L.Next())) {
        EXPECT_LE(Previous[0], X->Name[0]);
        Previous = X->Name;
        if (L.CurrentIndex() == L.Count())
            break;
    }
}

// A list already in order is the quicksort's worst case; the depth of the sort must still stay
// small, or long lists would exhaust the stack.
uintptr_t DeepestFrame = UINTPTR_MAX;

// Keeps the lowest frame address that any comparator call sees. With a downward-growing stack, Top
// minus this value measures how deep the sort went.
TCompareResult CompareNotingDepth(const void* A, const void* B) {
    auto Frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (Frame < DeepestFrame)
        DeepestFrame = Frame;
    return CompareKeys(A, B);
}

TEST(SortedList, SortDepthStaysSmallOnOrderedLists) {
    for (bool Descending : {false, true}) {
        TProbeList L;
        for (int I = 0; I < 4000; ++I)
            L.Append(new TTestItem(std::string(1, static_cast<char>(' ' + I * 90 / 4000)) + std::to_string(I)));
        DeepestFrame = UINTPTR_MAX;
        auto Top = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
        L.Sort(CompareNotingDepth, Descending);
        // A recursion as deep as the list would need 4000 frames, far beyond 64 KB.
        EXPECT_LT(Top - DeepestFrame, 64u * 1024u);
        EXPECT_TRUE(L.LinksAreSound());
    }
}

// An empty list needs no comparator to sort, so a null one only marks it sorted and leaves the
// cursor at 1.
TEST(SortedList, SortOfEmptyListOnlyMarksIt) {
    TProbeList L;
    L.First();
    L.Sort(nullptr, false);
    EXPECT_TRUE(L.Sorted());
    EXPECT_EQ(L.CurrentIndex(), 1);

    // No comparator: the first comparison fails and nothing is inserted.
    L.Add(new TTestItem("1"));
    EXPECT_TRUE(L.Sorted());
    TTestItem Second("2");
    try {
        L.Add(&Second);
        FAIL() << "no error";
    } catch (const EListError& E) {
        EXPECT_STREQ(E.what(), "List is unsorted");
    }
    // Second lives on the stack, so the list must not have kept it after the throw.
    EXPECT_EQ(L.Count(), 1);
    EXPECT_TRUE(L.LinksAreSound());
}

// A Sort that throws for lack of a comparator must leave the earlier descending sort fully intact:
// the order, the cursor, the sorted flag, the comparator and the direction.
TEST(SortedList, SortWithoutComparatorChangesNothing) {
    TProbeList L("3,1,2");
    L.Sort(CompareKeys, true);
    L.GoTo(2);
    try {
        L.Sort(nullptr, false);
        FAIL() << "no error";
    } catch (const EListError& E) {
        EXPECT_STREQ(E.what(), "List is unsorted");
    }
    EXPECT_EQ(L.Names(), "3,2,1");
    EXPECT_EQ(L.CurrentIndex(), 2);
    EXPECT_TRUE(L.Sorted());
    EXPECT_EQ(L.Comparator(), &CompareKeys);
    EXPECT_TRUE(L.Descending());
}

// The comparator succeeds this many times and throws on the next call, so 0 throws on the very
// first comparison.
int CallsBeforeThrow = 0;
TCompareResult ThrowingCompare(const void* A, const void* B) {
    if (--CallsBeforeThrow < 0)
        throw std::runtime_error("comparator failed");
    return CompareKeys(A, B);
}

// A comparator that fails half way must not leave the nodes scattered.
TEST(SortedList, FailingComparatorLeavesTheOldOrder) {
    // After each throw the list must keep its original order and cursor, but it no longer claims
    // to be sorted.
    for (int Calls : {0, 3, 7, 12}) {
        TProbeList L("5,3,8,1,9,2,7,4,6");
        L.GoTo(4);
        CallsBeforeThrow = Calls;
        EXPECT_THROW(L.Sort(ThrowingCompare, false), std::runtime_error);
        EXPECT_EQ(L.Names(), "5,3,8,1,9,2,7,4,6");
        EXPECT_EQ(L.CurrentIndex(), 4);
        EXPECT_FALSE(L.Sorted());
        EXPECT_TRUE(L.LinksAreSound());
    }
}

// Position is the 1-based index where the new item lands, and the cursor stays on it. Among equal
// keys it may go before, between or after them: 2n lands at 3 in 1,2a,2b,2c,3, at 1 in 2a,2b,3 and
// at 3 in 1,2a,2b.
TEST(SortedList, AddFindsThePlace) {
    struct Case {
        const char* Names;
        bool Descending;
        const char* New;
        int32_t Position;
    } Cases[] = {
        {"1,2a,2b,2c,3", false, "2n", 3}, {"2a,2b,3", false, "2n", 1}, {"1,2a,2b", false, "2n", 3},
        {"1,3", false, "2n", 2},          {"1,2,3", false, "0n", 1},   {"1,2,3", false, "4n", 4},
        {"3,2,1", true, "2n", 2},         {"3,2,1", true, "4n", 1},    {"3,2,1", true, "0n", 4},
        {"5,4,2,1", true, "3n", 3},
    };
    for (const Case& C : Cases) {
        TProbeList L(C.Names);
        L.Sort(CompareKeys, C.Descending);
        L.Add(new TTestItem(C.New));
        EXPECT_EQ(CurrentName(L), C.New);
        EXPECT_EQ(L.CurrentIndex(), C.Position) << C.Names << " + " << C.New;
        EXPECT_EQ(NameOf(L.GoTo(C.Position)), C.New);
        EXPECT_TRUE(L.Sorted());
        EXPECT_TRUE(L.LinksAreSound());
    }
}

// Sorting the empty list with a comparator makes every later Add keep the order. Clear keeps that
// state, as the second run of Adds shows.
TEST(SortedList, AddKeepsOrderFromEmptyAndAfterClear) {
    int Calls = 0;
    TProbeList L;
    L.Sort(CompareKeys, false);
    L.OnChange = [&](TLinkList*) { ++Calls; };
    L.Add(new TTestItem("5"));
    EXPECT_EQ(L.CurrentIndex(), 1);
    EXPECT_TRUE(L.Sorted());
    for (const char* N : {"3", "8", "1", "4"})
        L.Add(new TTestItem(N));
    EXPECT_EQ(L.Names(), "1,3,4,5,8");
    EXPECT_EQ(Calls, 5);  // once per Add, whatever Find and Insert did inside
    L.Clear();
    for (const char* N : {"9", "2", "6"})
        L.Add(new TTestItem(N));
    EXPECT_EQ(L.Names(), "2,6,9");
    EXPECT_TRUE(L.LinksAreSound());
}

// In an unsorted list, Add inserts before the cursor node, and the cursor then moves onto the new
// item.
TEST(SortedList, UnsortedListsInsertBeforeTheCursor) {
    TProbeList L("1,2,3");
    L.GoTo(2);
    L.Add(new TTestItem("x"));
    EXPECT_EQ(L.Names(), "1,x,2,3");
    EXPECT_EQ(L.CurrentIndex(), 2);
    EXPECT_FALSE(L.Sorted());

    // Append ends the sorted state: Find refuses and Add goes before the cursor.
    TProbeList S("1,3");
    S.Sort(CompareKeys, false);
    S.Append(new TTestItem("2"));
    TTestItem Probe("2");
    try {
        S.Find(&Probe);
        FAIL() << "no error";
    } catch (const EListError& E) {
        EXPECT_STREQ(E.what(), "Cannot Binary Search Unsorted List");
    }
    S.Add(new TTestItem("0"));
    // 0 lands before 2, where the cursor rests, not at its place in key order.
    EXPECT_EQ(S.Names(), "1,3,0,2");
    EXPECT_TRUE(S.LinksAreSound());
}

// A probe outside the first and last keys is answered without any OnChange call, while every
// search that goes through the halving notifies exactly once. Among several equal keys, the
// halving may stop on any of them: for 2,4,4,4,4,6 it stops at index 3.
TEST(SortedList, FindResultsAndCursor) {
    struct Case {
        const char* Names;
        const char* Item;
        TCompareResult Result;
        int32_t Index;
        int Notified;
    } Cases[] = {
        {"2,4,6,8", "1", crLess, 1, 0},     // before the first
        {"2,4,6,8", "9", crGreater, 4, 0},  // after the last
        {"2,4,6,8", "2", crEqual, 1, 1},   {"2,4,6,8", "8", crEqual, 4, 1}, {"2,4,6,8", "4", crEqual, 2, 1},
        {"2,4,6,8", "6", crEqual, 3, 1},   {"2,4,6,8", "5", crLess, 3, 1},  // the halving ends before 6
        {"2,4,6,8", "3", crGreater, 1, 1}, {"2,4,6,8", "7", crLess, 4, 1},  {"2,4,4,4,4,6", "4", crEqual, 3, 1},
    };
    for (const Case& C : Cases) {
        int Calls = 0;
        TProbeList L(C.Names);
        L.Sort(CompareKeys, false);
        L.OnChange = [&](TLinkList*) { ++Calls; };
        TTestItem Item(C.Item);
        EXPECT_EQ(L.Find(&Item), C.Result) << C.Names << " find " << C.Item;
        EXPECT_EQ(L.CurrentIndex(), C.Index) << C.Names << " find " << C.Item;
        EXPECT_EQ(Calls, C.Notified) << C.Names << " find " << C.Item;
        EXPECT_TRUE(L.LinksAreSound());
    }

    // On an empty list Find returns crLess, leaves the cursor at 1 and sends no notification.
    int Calls = 0;
    TProbeList Empty;
    Empty.Sort(CompareKeys, false);
    Empty.First();
    TTestItem Item("1");
    Empty.OnChange = [&](TLinkList*) { ++Calls; };
    EXPECT_EQ(Empty.Find(&Item), crLess);
    EXPECT_EQ(Empty.CurrentIndex(), 1);
    EXPECT_EQ(Calls, 0);
}

// The answer describes the cursor node: an item that is not there belongs right before
// (crLess) or right after (crGreater) it. Checked for every gap of a longer list, together
// with the bound on comparisons.
TEST(SortedList, FindAnswersDescribeTheCursorNode) {
    // First characters are 0x20 + 2*(I%47), so the even offsets from 0x20 to 0x7C are used. The
    // probes from 0x1F to 0x7D then hit every key, every gap between keys and both ends.
    const int N = 1000;
    TProbeList L;
    for (int I = 0; I < N; ++I)
        L.Append(new TTestItem(std::string(1, static_cast<char>(0x20 + 2 * (I % 47))) + std::to_string(I)));
    L.Sort(CountedCompare, false);
    // For N = 1000, ceil(log2 N) is 10, so each search may use at most 2 + 10 + 1 = 13
    // comparisons.
    int MaxCalls = 2 + static_cast<int>(std::ceil(std::log2(N))) + 1;
    for (int K = 0x1F; K <= 0x7D; ++K) {
        TTestItem Item(std::string(1, static_cast<char>(K)));
        ComparatorCalls = 0;
        TCompareResult R = L.Find(&Item);
        EXPECT_LE(ComparatorCalls, MaxCalls);
        char AtCursor = NameOf(L.Current())[0];
        int32_t P = L.CurrentIndex();
        if (R == crEqual) {
            EXPECT_EQ(AtCursor, K);
        } else if (R == crLess) {
            EXPECT_GT(AtCursor, K);
            if (P > 1) {
                EXPECT_LT(NameOf(L.GoTo(P - 1))[0], K);
            }
        } else {
            EXPECT_LT(AtCursor, K);
            if (P < L.Count()) {
                EXPECT_GT(NameOf(L.GoTo(P + 1))[0], K);
            }
        }
    }
}

TCompareResult OddCompare(const void*, const void*) {
    return static_cast<TCompareResult>(5);
}

// A comparator outside the three values must not make the search run for ever.
TEST(SortedList, OddComparatorResultsEnd) {
    // The comparator defines no order, so only the count and the links are checked. Both Sort and
    // Add must finish, and the count of 6 shows the item was inserted.
    TProbeList L("1,2,3,4,5");
    L.Sort(OddCompare, false);
    L.Add(new TTestItem("6"));
    EXPECT_EQ(L.Count(), 6);
    EXPECT_TRUE(L.LinksAreSound());
}

}  // namespace
