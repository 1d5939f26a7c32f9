// The one list type of Velmora: a doubly linked list of untyped item references with a cursor.
// Every list of the program (commands, Run values, Startup files) derives from TLinkList.
// Positions are 1-based; positional access walks from the nearest of head, cursor and tail.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

// Raised on list misuse; the texts are fixed ("List index out of bounds (%d)", ...).
class EListError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Root of every object a list may own: owned items are destroyed through this destructor.
class TObject {
public:
    virtual ~TObject() = default;
};

enum TCompareResult : uint8_t { crLess = 0, crEqual = 1, crGreater = 2 };

// A plain function, no context: where the first item sorts against the second.
using TLinkCompare = TCompareResult (*)(const void* A, const void* B);

enum TInsertPos : uint8_t { ipAfter = 0, ipBefore = 1 };

struct TLinkNode {
    TLinkNode* PrevNode = nullptr;
    TLinkNode* NextNode = nullptr;
    void* Item = nullptr;
};

class TLinkList : public TObject {
public:
    using TNotifyEvent = std::function<void(TLinkList* Sender)>;

    TLinkList();
    // Calls Clear(false). C++ dispatches a virtual call in a destructor to this class's own
    // Clear; no list of Velmora overrides Clear, so the effect is the same.
    ~TLinkList() override;
    TLinkList(const TLinkList&) = delete;
    TLinkList& operator=(const TLinkList&) = delete;

    int32_t Count() const { return count_; }
    void* Current() const { return Cursor ? Cursor->Item : nullptr; }
    int32_t CurrentIndex() const { return CursorPos; }

    void* First();
    void* Last();
    void* Next();
    void* Prev();

    // Positional access; walks from the nearest of head, cursor and tail. Overridden through DoGoTo,
    // so that a typed list can return its own item type under the same name.
    void* GoTo(int32_t P) { return DoGoTo(P); }

    void Insert(void* Item, TInsertPos Where);
    void Append(void* Item);
    void Prepend(void* Item);
    void Sort(TLinkCompare C, bool Descending);
    void Changed();

    // The overridable operations, in their slot order (GoTo's slot is DoGoTo).
    virtual void Clear(bool KeepItems = false);
    virtual void Delete(int32_t P);
    virtual void Remove(bool KeepItem, int32_t P);
    virtual void DeleteCurrent();
    virtual TCompareResult Find(void* Item);
    virtual void Add(void* Item);
    virtual void Exchange(int32_t A, int32_t B);

    bool Sorted() const { return sorted_; }
    TLinkCompare Comparator() const { return comparator_; }
    bool Descending() const { return descending_; }

    TNotifyEvent OnChange;
    // True: the items are TObject descendants, destroyed through their virtual destructor.
    // False: the items are memory blocks the owner took from std::malloc; they go back with std::free.
    bool OwnsItems = false;

protected:
    virtual void* DoGoTo(int32_t P);
    // Takes all of Source's nodes in place of this list's own, which go as with Clear. Source is
    // left empty; the cursor is on the last node; one change is reported.
    void ReplaceWithNodesOf(TLinkList& Source);

    TLinkNode* Head = nullptr;
    TLinkNode* Tail = nullptr;
    TLinkNode* Cursor = nullptr;
    int32_t count_ = 0;
    int32_t CursorPos = 0;
    bool sorted_ = false;
    TLinkCompare comparator_ = nullptr;
    bool descending_ = false;
    int32_t UpdateLevel = 0;
    // Nodes walked by GoTo since the list was made; lets tests and benchmarks see the cost of access.
    uint64_t WalkSteps = 0;

private:
    class TUpdateScope;
    void ReleaseItem(void* Item);
    TCompareResult Compare(const void* A, const void* B) const;
};

// The typed face of a list whose items are all of class T. A range-for walks it from first to
// last without moving the cursor; the list must not change while it is walked.
template <class T>
class TTypedList : public TLinkList {
public:
    class TIterator {
    public:
        explicit TIterator(TLinkNode* Node) : node_(Node) {}
        T* operator*() const { return static_cast<T*>(node_->Item); }
        TIterator& operator++() {
            node_ = node_->NextNode;
            return *this;
        }
        bool operator!=(const TIterator& Other) const { return node_ != Other.node_; }
        bool operator==(const TIterator& Other) const { return node_ == Other.node_; }

    private:
        TLinkNode* node_;
    };
    TIterator begin() const { return TIterator(Head); }
    TIterator end() const { return TIterator(nullptr); }

    T* Current() const { return static_cast<T*>(TLinkList::Current()); }
    T* First() { return static_cast<T*>(TLinkList::First()); }
    T* Last() { return static_cast<T*>(TLinkList::Last()); }
    T* Next() { return static_cast<T*>(TLinkList::Next()); }
    T* Prev() { return static_cast<T*>(TLinkList::Prev()); }
    T* GoTo(int32_t P) { return static_cast<T*>(TLinkList::GoTo(P)); }
};

// Where Item stands in List, 1-based, found by identity without moving the cursor; 0 when it is
// not there.
template <class T>
int32_t PositionOf(const TTypedList<T>& List, const T* Item) {
    int32_t position = 0;
    for (T* candidate : List) {
        ++position;
        if (candidate == Item)
            return position;
    }
    return 0;
}
