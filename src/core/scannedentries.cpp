/*
 * Orders and stores scanned startup entries. Each list constructor marks its list as owning its
 * items and installs its compare function through Sort. The compare functions order by key, root
 * or folder first and then by name. CompareOrdinal compares raw bytes, and the UTF-16 true names
 * settle ties between equal ANSI approximations.
 */
#include "core/scannedentries.h"

#include <cstring>
#include <memory>

#include "core/stringutils.h"

namespace {

TCompareResult FromSign(int Sign) {
    return Sign < 0 ? crLess : Sign == 0 ? crEqual : crGreater;
}

}  // namespace

int CompareOrdinal(const std::string& A, const std::string& B) {
    size_t common = A.size() < B.size() ? A.size() : B.size();
    // memcmp compares as unsigned bytes, as the order needs.
    int r = common ? std::memcmp(A.data(), B.data(), common) : 0;
    if (r != 0)
        return r;
    return A.size() < B.size() ? -1 : A.size() == B.size() ? 0 : 1;
}

TCompareResult CompareRegItems(const void* A, const void* B) {
    auto* x = static_cast<const TRegStartItem*>(A);
    auto* y = static_cast<const TRegStartItem*>(B);
    // Key comes first, so rkRun entries precede the keys that are only read. Root then orders by
    // its numeric value.
    if (x->Key != y->Key)
        return x->Key < y->Key ? crLess : crGreater;
    if (x->Root != y->Root)
        return x->Root < y->Root ? crLess : crGreater;
    if (int r = CompareOrdinal(x->Name, y->Name))
        return FromSign(r);
    // Equal ANSI names fall to the UTF-16 names, which are empty unless the entry is marked
    // emNotAnsi. Two unmarked entries with equal names therefore compare equal.
    return FromSign(x->WideName.compare(y->WideName));
}

TCompareResult CompareStartMenuItems(const void* A, const void* B) {
    auto* x = static_cast<const TStartMenuItem*>(A);
    auto* y = static_cast<const TStartMenuItem*>(B);
    if (x->Folder != y->Folder)
        return x->Folder < y->Folder ? crLess : crGreater;
    if (int r = CompareOrdinal(x->Name, y->Name))
        return FromSign(r);
    return FromSign(x->WideName.compare(y->WideName));
}

bool IsDesktopIni(const std::string& Name) {
    return SameTextAscii(Name, "desktop.ini");
}

TRegList::TRegList() {
    OwnsItems = true;
    Sort(CompareRegItems, false);
}

void TRegList::AddItem(const std::string& Name, const std::string& Data, uint32_t Root, uint32_t Marks) {
    auto item = std::make_unique<TRegStartItem>();
    item->Name = Name;
    item->Data = Data;
    item->Root = Root;
    item->Marks = Marks;
    // The list gets the pointer before release, so the unique_ptr still frees the item if Add
    // throws. After Add, the owning list frees it.
    Add(item.get());
    item.release();
}

TStartMenuList::TStartMenuList() {
    OwnsItems = true;
    Sort(CompareStartMenuItems, false);
}

void TStartMenuList::AddItem(const std::string& Name, int32_t Folder, uint32_t Marks) {
    auto item = std::make_unique<TStartMenuItem>();
    item->Name = Name;
    item->Folder = Folder;
    item->Marks = Marks;
    Add(item.get());
    item.release();
}
