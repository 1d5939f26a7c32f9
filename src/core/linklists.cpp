#include "core/linklists.h"

#include <cstdlib>
#include <utility>

// Keeps the change event quiet while an operation is built from other list operations. The level
// drops again however the operation ends, so an error does not silence the list for good.
class TLinkList::TUpdateScope {
public:
    explicit TUpdateScope(TLinkList& L) : List(&L) { ++L.UpdateLevel; }
    ~TUpdateScope() { Close(); }
    TUpdateScope(const TUpdateScope&) = delete;
    TUpdateScope& operator=(const TUpdateScope&) = delete;

    void Close() {
        if (List) {
            --List->UpdateLevel;
            List = nullptr;
        }
    }

private:
    TLinkList* List;
};

namespace {

EListError OutOfBounds(int32_t Index) {
    return EListError("List index out of bounds (" + std::to_string(Index) + ")");
}

TCompareResult Reversed(TCompareResult R) {
    if (R == crLess)
        return crGreater;
    if (R == crGreater)
        return crLess;
    return R;
}

// Quicksort of a chain linked by NextNode alone, the first node as pivot. Each visited node goes
// to the beginning of the front or the back part, which fixes the order of equal items. The
// sorted chain is stored in *Dest and its last node is linked to After. The smaller part is
// sorted by recursion and the larger one by the loop, so the depth stays logarithmic even on a
// list that is already in order. PrevNode links are not touched: they still describe the old
// order if the comparator throws.
void SortChain(TLinkNode* H, TLinkNode** Dest, TLinkNode* After, TLinkCompare C, bool Descending) {
    for (;;) {
        if (!H) {
            *Dest = After;
            return;
        }
        if (!H->NextNode) {
            H->NextNode = After;
            *Dest = H;
            return;
        }
        TLinkNode* Pivot = H;
        TLinkNode* Front = nullptr;
        TLinkNode* Back = nullptr;
        size_t FrontCount = 0;
        size_t BackCount = 0;
        for (TLinkNode* X = H->NextNode; X;) {
            TLinkNode* Following = X->NextNode;
            TCompareResult R = C(Pivot->Item, X->Item);
            if (!Descending)
                R = Reversed(R);
            if (R == crLess) {
                X->NextNode = Front;
                Front = X;
                ++FrontCount;
            } else {
                X->NextNode = Back;
                Back = X;
                ++BackCount;
            }
            X = Following;
        }
        // Sorted front, then the pivot, then the sorted back part.
        if (FrontCount < BackCount) {
            SortChain(Front, Dest, Pivot, C, Descending);
            H = Back;
            Dest = &Pivot->NextNode;
        } else {
            SortChain(Back, &Pivot->NextNode, After, C, Descending);
            H = Front;
            After = Pivot;
        }
    }
}

}  // namespace

TLinkList::TLinkList() = default;

TLinkList::~TLinkList() {
    Clear(false);
}

void TLinkList::Changed() {
    if (OnChange && UpdateLevel == 0)
        OnChange(this);
}

void* TLinkList::First() {
    Cursor = Head;
    CursorPos = 1;
    Changed();
    return Current();
}

void* TLinkList::Last() {
    Cursor = Tail;
    CursorPos = FCount;
    Changed();
    return Current();
}

void* TLinkList::Next() {
    if (Cursor == Tail)
        throw OutOfBounds(FCount);
    Cursor = Cursor->NextNode;
    ++CursorPos;
    Changed();
    return Current();
}

void* TLinkList::Prev() {
    if (Cursor == Head)
        throw OutOfBounds(0);
    Cursor = Cursor->PrevNode;
    --CursorPos;
    Changed();
    return Current();
}

void* TLinkList::DoGoTo(int32_t P) {
    TUpdateScope Scope(*this);
    if (P == CursorPos)
        return Current();
    if (P < 1 || P > FCount)
        throw OutOfBounds(P);
    // Start from the nearest of head, cursor and tail; a tie goes to the cursor.
    int32_t D = P > CursorPos ? P - CursorPos : CursorPos - P;
    if (P <= D) {
        Cursor = Head;
        CursorPos = 1;
    } else if (D > FCount - P) {
        Cursor = Tail;
        CursorPos = FCount;
    }
    while (CursorPos < P) {
        Cursor = Cursor->NextNode;
        ++CursorPos;
        ++WalkSteps;
    }
    while (CursorPos > P) {
        Cursor = Cursor->PrevNode;
        --CursorPos;
        ++WalkSteps;
    }
    Scope.Close();
    Changed();
    return Current();
}

void TLinkList::Insert(void* Item, TInsertPos Where) {
    TLinkNode* N = new TLinkNode{nullptr, nullptr, Item};
    if (!Cursor) {
        Head = Tail = Cursor = N;
        FCount = 1;
        CursorPos = 1;
    } else if (Where == ipAfter) {
        N->PrevNode = Cursor;
        N->NextNode = Cursor->NextNode;
        if (Cursor->NextNode)
            Cursor->NextNode->PrevNode = N;
        else
            Tail = N;
        Cursor->NextNode = N;
        Cursor = N;
        ++FCount;
        ++CursorPos;
    } else {
        N->NextNode = Cursor;
        N->PrevNode = Cursor->PrevNode;
        if (Cursor->PrevNode)
            Cursor->PrevNode->NextNode = N;
        else
            Head = N;
        Cursor->PrevNode = N;
        Cursor = N;
        ++FCount;
    }
    FSorted = false;
    Changed();
}

void TLinkList::Append(void* Item) {
    {
        TUpdateScope Scope(*this);
        Last();
    }
    Insert(Item, ipAfter);
    FSorted = false;
}

void TLinkList::Prepend(void* Item) {
    {
        TUpdateScope Scope(*this);
        First();
    }
    Insert(Item, ipBefore);
    FSorted = false;
}

void TLinkList::ReleaseItem(void* Item) {
    if (!Item)
        return;
    if (OwnsItems)
        delete static_cast<TObject*>(Item);
    else
        std::free(Item);
}

void TLinkList::Remove(bool KeepItem, int32_t P) {
    TUpdateScope Scope(*this);
    GoTo(P);
    if (!Cursor)
        return;
    TLinkNode* X = Cursor;
    if (X == Tail)
        Tail = X->PrevNode;
    if (X == Head) {
        Head = X->NextNode;
        if (Head)
            Head->PrevNode = nullptr;
        Cursor = Head;
    } else {
        X->PrevNode->NextNode = X->NextNode;
        if (X->NextNode)
            X->NextNode->PrevNode = X->PrevNode;
        Cursor = X->PrevNode;
        --CursorPos;
    }
    --FCount;
    if (!KeepItem)
        ReleaseItem(X->Item);
    delete X;
    Scope.Close();
    Changed();
}

void TLinkList::Delete(int32_t P) {
    Remove(false, P);
}

void TLinkList::DeleteCurrent() {
    Remove(false, CurrentIndex());
}

void TLinkList::Exchange(int32_t A, int32_t B) {
    TUpdateScope Scope(*this);
    GoTo(A);
    TLinkNode* NodeA = Cursor;
    GoTo(B);
    if (NodeA && Cursor)
        std::swap(NodeA->Item, Cursor->Item);
    Scope.Close();
    Changed();
}

void TLinkList::Clear(bool KeepItems) {
    TLinkNode* N = Head;
    Head = Tail = Cursor = nullptr;
    FCount = 0;
    CursorPos = 0;
    while (N) {
        TLinkNode* Following = N->NextNode;
        if (!KeepItems)
            ReleaseItem(N->Item);
        delete N;
        N = Following;
    }
    Changed();
}

void TLinkList::ReplaceWithNodesOf(TLinkList& Source) {
    {
        TUpdateScope Scope(*this);
        Clear(false);
    }
    Head = std::exchange(Source.Head, nullptr);
    Tail = std::exchange(Source.Tail, nullptr);
    FCount = std::exchange(Source.FCount, 0);
    Source.Cursor = nullptr;
    Source.CursorPos = 0;
    Cursor = Tail;
    CursorPos = FCount;
    FSorted = false;
    Changed();
}

TCompareResult TLinkList::Compare(const void* A, const void* B) const {
    if (!FComparator)
        throw EListError("List is unsorted");
    TCompareResult R = FComparator(A, B);
    return FDescending ? Reversed(R) : R;
}

void TLinkList::Sort(TLinkCompare C, bool Descending) {
    if (Head) {
        if (Head->NextNode && !C)
            throw EListError("List is unsorted");
        TLinkNode* NewHead = nullptr;
        try {
            SortChain(Head, &NewHead, nullptr, C, Descending);
        } catch (...) {
            // Put the old order back from the untouched PrevNode links.
            for (TLinkNode* N = Tail; N->PrevNode; N = N->PrevNode)
                N->PrevNode->NextNode = N;
            Tail->NextNode = nullptr;
            throw;
        }
        TLinkNode* Prev = nullptr;
        for (TLinkNode* N = NewHead; N; N = N->NextNode) {
            N->PrevNode = Prev;
            Prev = N;
        }
        Head = NewHead;
        Tail = Prev;
        Cursor = Head;
        CursorPos = 1;
    }
    FSorted = true;
    FComparator = C;
    FDescending = Descending;
    Changed();
}

TCompareResult TLinkList::Find(void* Item) {
    TUpdateScope Scope(*this);
    if (!FSorted)
        throw EListError("Cannot Binary Search Unsorted List");
    if (FCount == 0)
        return crLess;
    // A result outside the three values ends the search as if equal, so that it always ends.
    auto CompareWithCursor = [&] {
        TCompareResult R = Compare(Item, Cursor->Item);
        return R > crGreater ? crEqual : R;
    };
    First();
    TCompareResult R = CompareWithCursor();
    if (R != crEqual) {
        TCompareResult AtFirst = R;
        Last();
        R = CompareWithCursor();
        if (R != crEqual) {
            if (AtFirst == crLess) {
                First();
                return crLess;
            }
            if (R == crGreater)
                return crGreater;
            // Halve over the whole list, as the answers at the ends are not carried over.
            int32_t Lo = 1;
            int32_t Hi = FCount;
            R = crLess;
            while (R != crEqual && Lo <= Hi) {
                int32_t Mid = Lo + (Hi - Lo) / 2;
                GoTo(Mid);
                R = CompareWithCursor();
                if (R == crLess)
                    Hi = Mid - 1;
                else if (R == crGreater)
                    Lo = Mid + 1;
            }
        }
    }
    Scope.Close();
    Changed();
    return R;
}

void TLinkList::Add(void* Item) {
    TUpdateScope Scope(*this);
    bool WasSorted = FSorted;
    if (FCount == 0) {
        Prepend(Item);
    } else if (FSorted) {
        if (Find(Item) == crGreater)
            Insert(Item, ipAfter);
        else
            Insert(Item, ipBefore);
    } else {
        Insert(Item, ipBefore);
    }
    FSorted = WasSorted;
    Scope.Close();
    Changed();
}
