// Items and a see-through list for the list tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/linklists.h"

// An owned item named like "2a": the digit is its sort key, the rest tells equal items apart.
// Its destructor writes its name to a log, so tests see what was released and in which order.
class TTestItem : public TObject {
public:
    TTestItem(std::string Name, std::vector<std::string>* Log = nullptr) : Name(std::move(Name)), Log(Log) {}
    ~TTestItem() override {
        if (Log)
            Log->push_back(Name);
    }
    std::string Name;
    std::vector<std::string>* Log;
};

inline const std::string& NameOf(const void* Item) {
    return static_cast<const TTestItem*>(Item)->Name;
}

// Compares the first character only, so "2a" and "2b" sort equal.
inline TCompareResult CompareKeys(const void* A, const void* B) {
    char KA = NameOf(A)[0];
    char KB = NameOf(B)[0];
    return KA < KB ? crLess : KA == KB ? crEqual : crGreater;
}

// A list that lets the tests look at its links and the walking cost of GoTo.
class TProbeList : public TLinkList {
public:
    TProbeList() { OwnsItems = true; }

    // Owned items from a comma-separated list of names.
    explicit TProbeList(const std::string& Names, std::vector<std::string>* Log = nullptr) : TProbeList() {
        size_t Start = 0;
        while (Start <= Names.size() && !Names.empty()) {
            size_t Comma = Names.find(',', Start);
            if (Comma == std::string::npos)
                Comma = Names.size();
            Append(new TTestItem(Names.substr(Start, Comma - Start), Log));
            Start = Comma + 1;
        }
    }

    // The names from head to tail, read without moving the cursor.
    std::string Names() const {
        std::string S;
        for (TLinkNode* N = Head; N; N = N->NextNode)
            S += (S.empty() ? "" : ",") + (N->Item ? NameOf(N->Item) : std::string("null"));
        return S;
    }

    // The links agree with each other, with Count and with the cursor.
    ::testing::AssertionResult LinksAreSound() const {
        int32_t N = 0;
        bool CursorFound = false;
        TLinkNode* Prev = nullptr;
        for (TLinkNode* X = Head; X; X = X->NextNode) {
            ++N;
            if (X->PrevNode != Prev)
                return ::testing::AssertionFailure() << "PrevNode broken at " << N;
            if (X == Cursor) {
                CursorFound = true;
                if (CursorPos != N)
                    return ::testing::AssertionFailure() << "cursor at " << N << " but CursorPos " << CursorPos;
            }
            Prev = X;
        }
        if (Tail != Prev)
            return ::testing::AssertionFailure() << "Tail is not the last node";
        if (N != count_)
            return ::testing::AssertionFailure() << N << " nodes but Count " << count_;
        if (count_ > 0 && !CursorFound)
            return ::testing::AssertionFailure() << "cursor not in the list";
        if (count_ == 0 && Cursor)
            return ::testing::AssertionFailure() << "cursor on an empty list";
        if (UpdateLevel != 0)
            return ::testing::AssertionFailure() << "UpdateLevel " << UpdateLevel;
        return ::testing::AssertionSuccess();
    }

    TLinkNode* NodeAt(int32_t P) const {
        TLinkNode* N = Head;
        while (N && --P > 0)
            N = N->NextNode;
        return N;
    }
    uint64_t Steps() const { return WalkSteps; }

    // Makes head, cursor and tail lie about their places by different amounts, so that the item a
    // GoTo ends on tells from which of them the walk started: the cursor claims position 5 while
    // standing on the 6th node, the tail claims Count while standing on the node two before.
    void SkewCursorAndTail() {
        Cursor = NodeAt(6);
        CursorPos = 5;
        Tail = NodeAt(count_ - 2);
    }
    void Unskew() {
        Tail = NodeAt(count_);
        Cursor = Head;
        CursorPos = 1;
    }
};

inline std::string CurrentName(const TLinkList& L) {
    return L.Current() ? NameOf(L.Current()) : std::string("null");
}
