#include "core/linklists.h"

#include <cstdlib>
#include <utility>

// Keeps the change event quiet while an operation is built from other list operations. The level
// drops again however the operation ends, so an error does not silence the list for good.
class TLinkList::TUpdateScope {
public:
    explicit TUpdateScope(TLinkList& L) : list_(&L) { ++L.UpdateLevel; }
    ~TUpdateScope() { Close(); }
    TUpdateScope(const TUpdateScope&) = delete;
    TUpdateScope& operator=(const TUpdateScope&) = delete;

    void Close() {
        if (list_) {
            --list_->UpdateLevel;
            list_ = nullptr;
        }
    }

private:
    TLinkList* list_;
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
        TLinkNode* pivot = H;
        TLinkNode* front = nullptr;
        TLinkNode* back = nullptr;
        size_t frontCount = 0;
        size_t backCount = 0;
        for (TLinkNode* x = H->NextNode; x;) {
            TLinkNode* following = x->NextNode;
            TCompareResult r = C(pivot->Item, x->Item);
            if (!Descending)
                r = Reversed(r);
            if (r == crLess) {
                x->NextNode = front;
                front = x;
                ++frontCount;
            } else {
                x->NextNode = back;
                back = x;
                ++backCount;
            }
            x = following;
        }
        // Sorted front, then the pivot, then the sorted back part.
        if (frontCount < backCount) {
            SortChain(front, Dest, pivot, C, Descending);
            H = back;
            Dest = &pivot->NextNode;
        } else {
            SortChain(back, &pivot->NextNode, After, C, Descending);
            H = front;
            After = pivot;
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
    CursorPos = count_;
    Changed();
    return Current();
}

void* TLinkList::Next() {
    if (Cursor == Tail)
        throw OutOfBounds(count_);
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
    TUpdateScope scope(*this);
    if (P == CursorPos)
        return Current();
    if (P < 1 || P > count_)
        throw OutOfBounds(P);
    // Start from the nearest of head, cursor and tail; a tie goes to the cursor.
    int32_t d = P > CursorPos ? P - CursorPos : CursorPos - P;
    if (P <= d) {
        Cursor = Head;
        CursorPos = 1;
    } else if (d > count_ - P) {
        Cursor = Tail;
        CursorPos = count_;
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
    scope.Close();
    Changed();
    return Current();
}

void TLinkList::Insert(void* Item, TInsertPos Where) {
    TLinkNode* n = new TLinkNode{nullptr, nullptr, Item};
    if (!Cursor) {
        Head = Tail = Cursor = n;
        count_ = 1;
        CursorPos = 1;
    } else if (Where == ipAfter) {
        n->PrevNode = Cursor;
        n->NextNode = Cursor->NextNode;
        if (Cursor->NextNode)
            Cursor->NextNode->PrevNode = n;
        else
            Tail = n;
        Cursor->NextNode = n;
        Cursor = n;
        ++count_;
        ++CursorPos;
    } else {
        n->NextNode = Cursor;
        n->PrevNode = Cursor->PrevNode;
        if (Cursor->PrevNode)
            Cursor->PrevNode->NextNode = n;
        else
            Head = n;
        Cursor->PrevNode = n;
        Cursor = n;
        ++count_;
    }
    sorted_ = false;
    Changed();
}

void TLinkList::Append(void* Item) {
    {
        TUpdateScope scope(*this);
        Last();
    }
    Insert(Item, ipAfter);
    sorted_ = false;
}

void TLinkList::Prepend(void* Item) {
    {
        TUpdateScope scope(*this);
        First();
    }
    Insert(Item, ipBefore);
    sorted_ = false;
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
    TUpdateScope scope(*this);
    GoTo(P);
    if (!Cursor)
        return;
    TLinkNode* x = Cursor;
    if (x == Tail)
        Tail = x->PrevNode;
    if (x == Head) {
        Head = x->NextNode;
        if (Head)
            Head->PrevNode = nullptr;
        Cursor = Head;
    } else {
        x->PrevNode->NextNode = x->NextNode;
        if (x->NextNode)
            x->NextNode->PrevNode = x->PrevNode;
        Cursor = x->PrevNode;
        --CursorPos;
    }
    --count_;
    if (!KeepItem)
        ReleaseItem(x->Item);
    delete x;
    scope.Close();
    Changed();
}

void TLinkList::Delete(int32_t P) {
    Remove(false, P);
}

void TLinkList::DeleteCurrent() {
    Remove(false, CurrentIndex());
}

void TLinkList::Exchange(int32_t A, int32_t B) {
    TUpdateScope scope(*this);
    GoTo(A);
    TLinkNode* nodeA = Cursor;
    GoTo(B);
    if (nodeA && Cursor)
        std::swap(nodeA->Item, Cursor->Item);
    scope.Close();
    Changed();
}

void TLinkList::Clear(bool KeepItems) {
    TLinkNode* n = Head;
    Head = Tail = Cursor = nullptr;
    count_ = 0;
    CursorPos = 0;
    while (n) {
        TLinkNode* following = n->NextNode;
        if (!KeepItems)
            ReleaseItem(n->Item);
        delete n;
        n = following;
    }
    Changed();
}

void TLinkList::ReplaceWithNodesOf(TLinkList& Source) {
    {
        TUpdateScope scope(*this);
        Clear(false);
    }
    Head = std::exchange(Source.Head, nullptr);
    Tail = std::exchange(Source.Tail, nullptr);
    count_ = std::exchange(Source.count_, 0);
    Source.Cursor = nullptr;
    Source.CursorPos = 0;
    Cursor = Tail;
    CursorPos = count_;
    sorted_ = false;
    Changed();
}

TCompareResult TLinkList::Compare(const void* A, const void* B) const {
    if (!comparator_)
        throw EListError("List is unsorted");
    TCompareResult r = comparator_(A, B);
    return descending_ ? Reversed(r) : r;
}

void TLinkList::Sort(TLinkCompare C, bool Descending) {
    if (Head) {
        if (Head->NextNode && !C)
            throw EListError("List is unsorted");
        TLinkNode* newHead = nullptr;
        try {
            SortChain(Head, &newHead, nullptr, C, Descending);
        } catch (...) {
            // Put the old order back from the untouched PrevNode links.
            for (TLinkNode* n = Tail; n->PrevNode; n = n->PrevNode)
                n->PrevNode->NextNode = n;
            Tail->NextNode = nullptr;
            throw;
        }
        TLinkNode* prev = nullptr;
        for (TLinkNode* n = newHead; n; n = n->NextNode) {
            n->PrevNode = prev;
            prev = n;
        }
        Head = newHead;
        Tail = prev;
        Cursor = Head;
        CursorPos = 1;
    }
    sorted_ = true;
    comparator_ = C;
    descending_ = Descending;
    Changed();
}

TCompareResult TLinkList::Find(void* Item) {
    TUpdateScope scope(*this);
    if (!sorted_)
        throw EListError("Cannot Binary Search Unsorted List");
    if (count_ == 0)
        return crLess;
    // A result outside the three values ends the search as if equal, so that it always ends.
    auto compareWithCursor = [&] {
        TCompareResult r = Compare(Item, Cursor->Item);
        return r > crGreater ? crEqual : r;
    };
    First();
    TCompareResult r = compareWithCursor();
    if (r != crEqual) {
        TCompareResult atFirst = r;
        Last();
        r = compareWithCursor();
        if (r != crEqual) {
            if (atFirst == crLess) {
                First();
                return crLess;
            }
            if (r == crGreater)
                return crGreater;
            // Halve over the whole list, as the answers at the ends are not carried over.
            int32_t lo = 1;
            int32_t hi = count_;
            r = crLess;
            while (r != crEqual && lo <= hi) {
                int32_t mid = lo + (hi - lo) / 2;
                GoTo(mid);
                r = compareWithCursor();
                if (r == crLess)
                    hi = mid - 1;
                else if (r == crGreater)
                    lo = mid + 1;
            }
        }
    }
    scope.Close();
    Changed();
    return r;
}

void TLinkList::Add(void* Item) {
    TUpdateScope scope(*this);
    bool wasSorted = sorted_;
    if (count_ == 0) {
        Prepend(Item);
    } else if (sorted_) {
        if (Find(Item) == crGreater)
            Insert(Item, ipAfter);
        else
            Insert(Item, ipBefore);
    } else {
        Insert(Item, ipBefore);
    }
    sorted_ = wasSorted;
    scope.Close();
    Changed();
}
