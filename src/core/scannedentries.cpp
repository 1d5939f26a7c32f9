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
    size_t Common = A.size() < B.size() ? A.size() : B.size();
    // memcmp compares as unsigned bytes, as the order needs.
    int R = Common ? std::memcmp(A.data(), B.data(), Common) : 0;
    if (R != 0)
        return R;
    return A.size() < B.size() ? -1 : A.size() == B.size() ? 0 : 1;
}

TCompareResult CompareRegItems(const void* A, const void* B) {
    auto* X = static_cast<const TRegStartItem*>(A);
    auto* Y = static_cast<const TRegStartItem*>(B);
    if (X->Root != Y->Root)
        return X->Root < Y->Root ? crLess : crGreater;
    if (int R = CompareOrdinal(X->Name, Y->Name))
        return FromSign(R);
    return FromSign(X->WideName.compare(Y->WideName));
}

TCompareResult CompareStartMenuItems(const void* A, const void* B) {
    auto* X = static_cast<const TStartMenuItem*>(A);
    auto* Y = static_cast<const TStartMenuItem*>(B);
    if (X->Folder != Y->Folder)
        return X->Folder < Y->Folder ? crLess : crGreater;
    if (int R = CompareOrdinal(X->Name, Y->Name))
        return FromSign(R);
    return FromSign(X->WideName.compare(Y->WideName));
}

bool IsDesktopIni(const std::string& Name) {
    return SameTextAscii(Name, "desktop.ini");
}

TRegList::TRegList() {
    OwnsItems = true;
    Sort(CompareRegItems, false);
}

void TRegList::AddItem(const std::string& Name, const std::string& Data, uint32_t Root, uint32_t Marks) {
    auto Item = std::make_unique<TRegStartItem>();
    Item->Name = Name;
    Item->Data = Data;
    Item->Root = Root;
    Item->Marks = Marks;
    Add(Item.get());
    Item.release();
}

TStartMenuList::TStartMenuList() {
    OwnsItems = true;
    Sort(CompareStartMenuItems, false);
}

void TStartMenuList::AddItem(const std::string& Name, int32_t Folder, uint32_t Marks) {
    auto Item = std::make_unique<TStartMenuItem>();
    Item->Name = Name;
    Item->Folder = Folder;
    Item->Marks = Marks;
    Add(Item.get());
    Item.release();
}
