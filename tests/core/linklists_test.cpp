// The linked list core: cursor, positional access, insertion, deletion, exchange, clearing and
// the change event.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/commands.h"
#include "core/list_test_items.h"
#include "core/linklists.h"

namespace {

// Names the items after their positions, so an item's name tells where it sits.
const char* Eleven = "1,2,3,4,5,6,7,8,9,10,11";

// Runs F and returns the message of the EListError it throws, or "no error" if it throws none; any
// other exception passes through.
std::string ErrorOf(const std::function<void()>& F) {
    try {
        F();
    } catch (const EListError& E) {
        return E.what();
    }
    return "no error";
}

// On an empty list the cursor is 0, and both Next and Prev report index 0. First sets the cursor
// to 1 and Last sets it back to 0, although neither finds a node.
TEST(LinkList, EmptyListCursorAndBounds) {
    TProbeList L;
    EXPECT_EQ(L.CurrentIndex(), 0);
    EXPECT_EQ(L.GoTo(0), nullptr);  // the cursor's own position: no range check
    EXPECT_EQ(ErrorOf([&] { L.GoTo(1); }), "List index out of bounds (1)");
    EXPECT_EQ(ErrorOf([&] { L.Next(); }), "List index out of bounds (0)");
    EXPECT_EQ(ErrorOf([&] { L.Prev(); }), "List index out of bounds (0)");
    EXPECT_EQ(L.First(), nullptr);
    EXPECT_EQ(L.CurrentIndex(), 1);
    EXPECT_EQ(L.GoTo(1), nullptr);
    EXPECT_EQ(ErrorOf([&] { L.Next(); }), "List index out of bounds (0)");
    EXPECT_EQ(L.Last(), nullptr);
    EXPECT_EQ(L.CurrentIndex(), 0);
    EXPECT_TRUE(L.LinksAreSound());
}

// Each row names a list, a start position, an operation that must fail and its message. The
// failure must leave the cursor, the order and the links as they were. Exchange(0, 1) reports the
// bad first index.
TEST(LinkList, OutOfBoundsLeavesCursor) {
    struct Case {
        const char* Names;
        int32_t Start;
        std::function<void(TLinkList&)> Op;
        const char* Message;
    } Cases[] = {
        {Eleven, 5, [](TLinkList& L) { L.GoTo(0); }, "List index out of bounds (0)"},
        {Eleven, 5, [](TLinkList& L) { L.GoTo(12); }, "List index out of bounds (12)"},
        {Eleven, 5, [](TLinkList& L) { L.GoTo(-3); }, "List index out of bounds (-3)"},
        {"a,b,c,d", 4, [](TLinkList& L) { L.Next(); }, "List index out of bounds (4)"},
        {"a,b,c,d", 1, [](TLinkList& L) { L.Prev(); }, "List index out of bounds (0)"},
        {"a,b,c,d", 2, [](TLinkList& L) { L.Delete(5); }, "List index out of bounds (5)"},
        {"a,b,c,d", 2, [](TLinkList& L) { L.Exchange(0, 1); }, "List index out of bounds (0)"},
    };
    for (const Case& C : Cases) {
        TProbeList L(C.Names);
        L.GoTo(C.Start);
        std::string Before = L.Names();
        EXPECT_EQ(ErrorOf([&] { C.Op(L); }), C.Message);
        EXPECT_EQ(L.CurrentIndex(), C.Start) << C.Message;
        EXPECT_EQ(L.Names(), Before);
        EXPECT_TRUE(L.LinksAreSound());
    }
}

// GoTo starts from the nearest of head, cursor and tail; a tie goes to the cursor.
TEST(LinkList, GoToStartsFromTheNearestNode) {
    // Steps counts node hops. With the cursor at 5 on eleven items, GoTo(3) is two hops from the
    // head and two from the cursor, a tie, so it walks from the cursor. GoTo(9) is four hops from
    // the cursor but only two from the tail, so it walks back from the tail.
    struct Case {
        int32_t P;
        char Start;  // 'H' head, 'C' cursor, 'T' tail
        uint64_t Steps;
    } Cases[] = {
        {1, 'H', 0}, {2, 'H', 1}, {3, 'C', 2}, {4, 'C', 1},  {6, 'C', 1},
        {7, 'C', 2}, {8, 'C', 3}, {9, 'T', 2}, {10, 'T', 1}, {11, 'T', 0},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE("GoTo(" + std::to_string(C.P) + ")");
        TProbeList L(Eleven);
        L.GoTo(5);
        uint64_t Before = L.Steps();
        EXPECT_EQ(NameOf(L.GoTo(C.P)), std::to_string(C.P));
        EXPECT_EQ(L.CurrentIndex(), C.P);
        EXPECT_EQ(L.Steps() - Before, C.Steps);

        // On the skewed list the item reached tells where the walk began.
        L.GoTo(5);
        // After skewing, the item reached is off by 0 when the walk began at the head, by +1 when
        // it began at the cursor and by -2 when it began at the tail, which is what Offset
        // encodes.
        L.SkewCursorAndTail();
        int32_t Offset = C.Start == 'H' ? 0 : C.Start == 'C' ? 1 : -2;
        EXPECT_EQ(NameOf(L.GoTo(C.P)), std::to_string(C.P + Offset));
        // The links are restored before they are checked.
        L.Unskew();
        EXPECT_TRUE(L.LinksAreSound());
    }
}

// From 2 to 10, each GoTo is one hop from the cursor, nine in all. GoTo(11) starts at the tail and
// costs nothing.
TEST(LinkList, WalkingForwardCostsOneStepEach) {
    TProbeList L(Eleven);
    L.First();
    uint64_t Before = L.Steps();
    for (int32_t P = 2; P <= 11; ++P)
        L.GoTo(P);
    EXPECT_EQ(L.Steps() - Before, 9u);  // the last position is the tail itself
    L.GoTo(11);                         // the cursor's own position costs nothing
    EXPECT_EQ(L.Steps() - Before, 9u);
}

// ipBefore puts the new node at the cursor's position, so the index stays 3 while X becomes
// current. ipAfter puts it one place later, so the cursor moves to 4.
TEST(LinkList, InsertAtCursor) {
    TProbeList Before("1,2,3,4,5");
    Before.GoTo(3);
    Before.Insert(new TTestItem("X"), ipBefore);
    EXPECT_EQ(Before.Names(), "1,2,X,3,4,5");
    EXPECT_EQ(Before.CurrentIndex(), 3);
    EXPECT_EQ(CurrentName(Before), "X");
    EXPECT_TRUE(Before.LinksAreSound());

    TProbeList After("1,2,3,4,5");
    After.GoTo(3);
    After.Insert(new TTestItem("X"), ipAfter);
    EXPECT_EQ(After.Names(), "1,2,3,X,4,5");
    EXPECT_EQ(After.CurrentIndex(), 4);
    EXPECT_EQ(CurrentName(After), "X");
    EXPECT_TRUE(After.LinksAreSound());

    // At either end the new node becomes the head or the tail.
    TProbeList Ends("1,2");
    Ends.First();
    Ends.Insert(new TTestItem("H"), ipBefore);
    Ends.Last();
    Ends.Insert(new TTestItem("T"), ipAfter);
    EXPECT_EQ(Ends.Names(), "H,1,2,T");
    EXPECT_TRUE(Ends.LinksAreSound());
}

TEST(LinkList, AppendAndPrependPutTheCursorOnTheNewNode) {
    TProbeList L("b");
    L.Prepend(new TTestItem("a"));
    EXPECT_EQ(L.CurrentIndex(), 1);
    EXPECT_EQ(CurrentName(L), "a");
    L.Append(new TTestItem("c"));
    EXPECT_EQ(L.CurrentIndex(), 3);
    EXPECT_EQ(CurrentName(L), "c");
    EXPECT_EQ(L.Names(), "a,b,c");
    EXPECT_TRUE(L.LinksAreSound());
}

// Delete releases exactly one item and leaves the cursor on the node before it. Deleting the head
// leaves the cursor on the new head at 1. Deleting the only node leaves index 1 with no item.
TEST(LinkList, DeleteMovesTheCursorToThePreviousNode) {
    struct Case {
        const char* Names;
        int32_t P;
        const char* After;
        int32_t Index;
        const char* Current;
    } Cases[] = {
        {"1,2,3,4,5", 3, "1,2,4,5", 2, "2"},
        {"1,2,3,4,5", 1, "2,3,4,5", 1, "2"},
        {"1,2,3,4,5", 5, "1,2,3,4", 4, "4"},
        {"1", 1, "", 1, "null"},
    };
    for (const Case& C : Cases) {
        std::vector<std::string> Released;
        // Released collects the names of the items the list destroys.
        TProbeList L(C.Names, &Released);
        L.Delete(C.P);
        EXPECT_EQ(L.Names(), C.After);
        EXPECT_EQ(L.CurrentIndex(), C.Index) << C.Names << " delete " << C.P;
        EXPECT_EQ(CurrentName(L), C.Current);
        EXPECT_EQ(Released, std::vector<std::string>{std::to_string(C.P)});
        EXPECT_TRUE(L.LinksAreSound());
    }

    // The emptied list takes new items from position 1 on.
    TProbeList L("only");
    L.DeleteCurrent();
    L.Append(new TTestItem("new"));
    EXPECT_EQ(L.CurrentIndex(), 1);
    EXPECT_EQ(L.Count(), 1);
    EXPECT_TRUE(L.LinksAreSound());
}

TEST(LinkList, GoToThenDeleteCurrent) {
    std::vector<std::string> Released;
    TProbeList L("a,b,c,d", &Released);
    L.GoTo(3);
    L.DeleteCurrent();
    EXPECT_EQ(L.Names(), "a,b,d");
    EXPECT_EQ(Released, std::vector<std::string>{"c"});
    EXPECT_EQ(L.CurrentIndex(), 2);
}

// DeleteCurrent on an empty list neither notifies nor moves the cursor, whether the cursor stands
// at 0 or, after First, at 1.
TEST(LinkList, DeleteCurrentOnEmptyListDoesNothing) {
    int Calls = 0;  // outlives the list, whose end notifies once more
    TProbeList L;
    L.OnChange = [&](TLinkList*) { ++Calls; };
    for (int Start : {0, 1}) {
        if (Start == 1)
            L.First();
        Calls = 0;
        L.DeleteCurrent();
        EXPECT_EQ(Calls, 0);
        EXPECT_EQ(L.CurrentIndex(), Start);
    }
}

// Remove with KeepItem true unlinks the item without destroying it, so the caller owns it and must
// delete it.
TEST(LinkList, RemoveCanKeepTheItem) {
    std::vector<std::string> Released;
    TProbeList L("a,b,c", &Released);
    void* Kept = L.GoTo(2);
    L.Remove(true, 2);
    EXPECT_EQ(L.Names(), "a,c");
    EXPECT_TRUE(Released.empty());
    delete static_cast<TTestItem*>(Kept);
    EXPECT_EQ(Released, std::vector<std::string>{"b"});
}

// Exchange moves the items between the two nodes and leaves the nodes where they are. The cursor
// ends on the second position.
TEST(LinkList, ExchangeSwapsItemsNotNodes) {
    int Calls = 0;
    TProbeList L("1,2,3,4,5");
    TLinkNode* Node2 = L.NodeAt(2);
    TLinkNode* Node5 = L.NodeAt(5);
    L.Exchange(2, 5);
    EXPECT_EQ(L.Names(), "1,5,3,4,2");
    EXPECT_EQ(L.NodeAt(2), Node2);
    EXPECT_EQ(L.NodeAt(5), Node5);
    EXPECT_EQ(L.CurrentIndex(), 5);
    EXPECT_TRUE(L.LinksAreSound());

    L.OnChange = [&](TLinkList*) { ++Calls; };
    // Exchanging a position with itself swaps nothing, but it still moves the cursor there and
    // notifies once.
    L.Exchange(3, 3);
    EXPECT_EQ(L.Names(), "1,5,3,4,2");
    EXPECT_EQ(L.CurrentIndex(), 3);
    EXPECT_EQ(Calls, 1);

    // A bad second position: nothing swapped, the cursor stays on the first.
    L.GoTo(1);
    EXPECT_EQ(ErrorOf([&] { L.Exchange(4, 6); }), "List index out of bounds (6)");
    EXPECT_EQ(L.Names(), "1,5,3,4,2");
    EXPECT_EQ(L.CurrentIndex(), 4);
    EXPECT_TRUE(L.LinksAreSound());
}

// Clear destroys the items from head to tail and notifies even when the list is already empty. The
// inner block ends the list's life, so the releases done by its destructor can be checked after
// it.
TEST(LinkList, ClearReleasesFirstToLastOnce) {
    std::vector<std::string> Released;
    {
        TProbeList L("c,a,b", &Released);
        L.GoTo(2);
        L.Insert(nullptr, ipAfter);  // a null item is skipped
        int Calls = 0;
        L.OnChange = [&](TLinkList*) { ++Calls; };
        L.Clear();
        EXPECT_EQ(Released, (std::vector<std::string>{"c", "a", "b"}));
        EXPECT_EQ(L.Count(), 0);
        EXPECT_EQ(L.CurrentIndex(), 0);
        L.Clear();
        EXPECT_EQ(Calls, 2);  // also on the empty list
        EXPECT_TRUE(L.LinksAreSound());
        Released.clear();
        L.OnChange = nullptr;
        L.Append(new TTestItem("x", &Released));
        L.Append(new TTestItem("y", &Released));
    }
    // The list's end releases what is left, first to last.
    EXPECT_EQ(Released, (std::vector<std::string>{"x", "y"}));

    Released.clear();
    TProbeList L("a,b", &Released);
    std::vector<void*> Items{L.GoTo(1), L.GoTo(2)};
    // Clear(true) empties the list without destroying the items, so the test deletes them itself.
    L.Clear(true);
    EXPECT_TRUE(Released.empty());
    for (void* Item : Items)
        delete static_cast<TTestItem*>(Item);
}

// Clear empties the list but keeps the sorted flag, the comparator and the direction.
TEST(LinkList, ClearKeepsTheSortedState) {
    TProbeList L("3,1,2");
    L.Sort(CompareKeys, true);
    L.Clear();
    EXPECT_TRUE(L.Sorted());
    EXPECT_EQ(L.Comparator(), &CompareKeys);
    EXPECT_TRUE(L.Descending());
}

// Lists that do not own objects hold blocks from malloc and give them back with free; the
// sanitizers of the native build report a mismatch or a leak.
TEST(LinkList, PlainBlocksAreFreed) {
    TLinkList L;
    for (int I = 0; I < 4; ++I)
        L.Append(std::malloc(16));
    L.Delete(2);
    // Remove without KeepItem frees the block, just as Delete does.
    L.Remove(false, 1);
    EXPECT_EQ(L.Count(), 2);
    L.Clear();
    EXPECT_EQ(L.Count(), 0);
    L.Append(std::malloc(8));  // freed by the destructor
}

// After an ascending sort, placing an item with Append, Prepend or Insert ends the sorted state.
// Add, the removals, Exchange and Clear keep it.
TEST(LinkList, WhichOperationsEndTheSortedState) {
    struct Case {
        const char* Name;
        std::function<void(TLinkList&)> Op;
        bool StaysSorted;
    } Cases[] = {
        {"Append", [](TLinkList& L) { L.Append(new TTestItem("9")); }, false},
        {"Prepend", [](TLinkList& L) { L.Prepend(new TTestItem("0")); }, false},
        {"Insert", [](TLinkList& L) { L.Insert(new TTestItem("0"), ipBefore); }, false},
        {"Exchange", [](TLinkList& L) { L.Exchange(1, 3); }, true},
        {"Remove", [](TLinkList& L) { L.Remove(false, 2); }, true},
        {"DeleteCurrent", [](TLinkList& L) { L.DeleteCurrent(); }, true},
        {"Clear", [](TLinkList& L) { L.Clear(); }, true},
        {"Add", [](TLinkList& L) { L.Add(new TTestItem("2")); }, true},
    };
    for (const Case& C : Cases) {
        TProbeList L("3,1,2");
        L.Sort(CompareKeys, false);
        C.Op(L);
        EXPECT_EQ(L.Sorted(), C.StaysSorted) << C.Name;
    }
}

// Each operation that moves the cursor or changes the list notifies exactly once and passes the
// list as sender. GoTo of the cursor's own position and pure queries notify nothing.
TEST(LinkList, ChangeNotifications) {
    struct Case {
        const char* Name;
        std::function<void(TProbeList&)> Op;
        int Calls;
    } Cases[] = {
        {"First", [](TProbeList& L) { L.First(); }, 1},
        {"Last", [](TProbeList& L) { L.Last(); }, 1},
        {"Next", [](TProbeList& L) { L.Next(); }, 1},
        {"Prev", [](TProbeList& L) { L.Prev(); }, 1},
        {"GoTo elsewhere", [](TProbeList& L) { L.GoTo(5); }, 1},
        {"GoTo the cursor", [](TProbeList& L) { L.GoTo(3); }, 0},
        {"Insert", [](TProbeList& L) { L.Insert(new TTestItem("x"), ipAfter); }, 1},
        {"Append", [](TProbeList& L) { L.Append(new TTestItem("x")); }, 1},
        {"Prepend", [](TProbeList& L) { L.Prepend(new TTestItem("x")); }, 1},
        {"Delete", [](TProbeList& L) { L.Delete(1); }, 1},
        {"DeleteCurrent", [](TProbeList& L) { L.DeleteCurrent(); }, 1},
        {"Exchange", [](TProbeList& L) { L.Exchange(1, 6); }, 1},
        {"Clear", [](TProbeList& L) { L.Clear(); }, 1},
        {"Sort", [](TProbeList& L) { L.Sort(CompareKeys, false); }, 1},
        {"Add unsorted", [](TProbeList& L) { L.Add(new TTestItem("x")); }, 1},
        {"Current, CurrentIndex, Count",
         [](TProbeList& L) {
             L.Current();
             L.CurrentIndex();
             L.Count();
         },
         0},
    };
    for (const Case& C : Cases) {
        std::vector<TLinkList*> Senders;
        // Each row starts on a fresh six-item list with the cursor at 3, so GoTo(3) stays put and
        // both Next and Prev have room to move.
        TProbeList L("1,2,3,4,5,6");
        L.GoTo(3);
        // Senders records each notification's sender, so both the count and the sender can be
        // checked.
        L.OnChange = [&](TLinkList* Sender) { Senders.push_back(Sender); };
        C.Op(L);
        EXPECT_EQ(static_cast<int>(Senders.size()), C.Calls) << C.Name;
        for (TLinkList* Sender : Senders)
            EXPECT_EQ(Sender, &L);
    }
}

// Each failing operation must give the update level back, or the list would stay silent.
TEST(LinkList, FailedOperationsDoNotSilenceTheList) {
    // Each operation throws: a position out of range, Find on an unsorted list, or Sort without a
    // comparator.
    std::function<void(TProbeList&)> Failing[] = {
        [](TProbeList& L) { L.GoTo(40); },
        [](TProbeList& L) { L.Delete(0); },
        [](TProbeList& L) { L.Exchange(2, 40); },
        [](TProbeList& L) {
            TTestItem X("9");
            L.Find(&X);  // the list is not sorted
        },
        [](TProbeList& L) { L.Sort(nullptr, false); },
    };
    int Index = 0;
    for (auto& Op : Failing) {
        int Calls = 0;
        TProbeList L("1,2,3");
        L.OnChange = [&](TLinkList*) { ++Calls; };
        EXPECT_THROW(Op(L), EListError);
        // First and Next must each notify afterwards, which shows the failed operation gave back
        // its update level.
        Calls = 0;
        L.First();
        L.Next();
        EXPECT_EQ(Calls, 2) << "operation " << Index;
        EXPECT_TRUE(L.LinksAreSound());
        ++Index;
    }
}

// The list reaches GoTo, Remove and Clear through overridable dispatch; a typed list still
// gets its own item type from GoTo.
TEST(LinkList, OverridesAreReachedFromInside) {
    // Counts the calls that reach the overridable DoGoTo and Remove, to show that the base list
    // dispatches through them.
    class TCountingList : public TCommandList {
    public:
        int GoToCalls = 0;
        int RemoveCalls = 0;

    protected:
        void* DoGoTo(int32_t P) override {
            ++GoToCalls;
            return TCommandList::DoGoTo(P);
        }

    public:
        void Remove(bool KeepItem, int32_t P) override {
            ++RemoveCalls;
            TCommandList::Remove(KeepItem, P);
        }
    };
    TCountingList L;
    L.NewCommand(ckInternal);
    L.NewCommand(ckProgram);
    L.NewCommand(ckStartMenu);
    // GoTo of a command list returns TCommand* directly, at the cost of one DoGoTo call.
    TCommand* Second = L.GoTo(2);
    EXPECT_EQ(Second->Caption, "New command");
    EXPECT_EQ(L.GoToCalls, 1);
    // Exchange visits both positions, which adds two DoGoTo calls.
    L.Exchange(1, 3);
    EXPECT_EQ(L.GoToCalls, 3);
    // Delete and DeleteCurrent both go through Remove, and together they add two DoGoTo calls.
    L.Delete(1);
    L.DeleteCurrent();
    EXPECT_EQ(L.RemoveCalls, 2);
    EXPECT_EQ(L.GoToCalls, 5);
    EXPECT_EQ(L.Count(), 1);
}

}  // namespace
