#include "win/entryscans.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/commands.h"
#include "core/listplaces.h"
#include "core/windowsplaces.h"
#include "core/stringutils.h"
#include "win/handles.h"
#include "win/registry.h"
#include "win/widetext.h"

namespace {

// Names (ASCII-lowered, as SameEntryName compares) that Task Manager keeps disabled in one
// StartupApproved key. Read only: Velmora never changes these values.
class TDisabledNames {
public:
    TDisabledNames(TRegistry& Registry, uint32_t Root, const char* SubKey) {
        if (!Root || !SubKey)
            return;
        Registry.SetRootKey(RootKeyOf(Root));
        // Explorer, a native process, keeps them in the native view.
        Registry.SetView(ViewFlagOf(false));
        if (!Registry.OpenKeyReadOnly(std::string(kApprovedKeyPath) + SubKey))
            return;
        for (auto& [Name, Data] : Registry.GetRawValues())
            if (IsDisabledInWindows(Data))
                Names.insert(LowerAscii(Name));
        Registry.CloseKey();
    }
    bool Has(const std::string& Name) const { return !Names.empty() && Names.count(LowerAscii(Name)) != 0; }

private:
    std::unordered_set<std::string> Names;
};

// Added in the list's own order, each item goes in after the last one at once instead of being
// searched for: the list ends up the same.
template <class TItem, class TList>
void AddInOrder(TList& Target, std::vector<std::unique_ptr<TItem>>& Items, TLinkCompare Compare) {
    std::sort(Items.begin(), Items.end(),
              [Compare](const auto& A, const auto& B) { return Compare(A.get(), B.get()) == crLess; });
    for (auto& Item : Items)
        Target.Add(Item.release());
}

}  // namespace

void LoadRegList(TRegList& List, TRegistry& Registry) {
    List.Clear();
    std::vector<uint32_t> Places = {HKCU_ROOT, HKLM_ROOT};
    if (HasTwoRegistryViews())
        Places.push_back(HKLM32_ROOT);
    std::vector<std::unique_ptr<TRegStartItem>> Items;
    for (uint32_t Place : Places) {
        const uint32_t Root = RunPlaceOf(Place)->Root;
        TDisabledNames Disabled(Registry, Root, ApprovedRunKeyOf(Place));
        // Read only: a standard user may read the machine's keys but not write them. A key that
        // cannot be opened gives no entries; never list another key instead.
        if (!OpenRunKeyOf(Registry, Place, true))
            continue;
        // Read in UTF-16, so that a name or a path the ANSI code page cannot hold is shown as it
        // is and marked, never taken for the mangled text an ANSI read would give.
        Items.clear();
        Registry.ForEachStringValueW([&](std::wstring_view Name, std::wstring_view Data) {
            auto Item = std::make_unique<TRegStartItem>();
            Item->Root = Place;
            const bool NameFits = ToAnsiExactly(Name, Item->Name);
            const bool DataFits = ToAnsiExactly(Data, Item->Data);
            if (NameFits && DataFits) {
                if (Disabled.Has(Item->Name))
                    Item->Marks |= emDisabledInWindows;
            } else {
                Item->Marks |= emNotAnsi;
                Item->WideName = AsUtf16(Name);
                Item->WideData = AsUtf16(Data);
            }
            Items.push_back(std::move(Item));
        });
        AddInOrder(List, Items, CompareRegItems);
    }
    // Callers find the machine's Run key open, as before there were two views.
    OpenRunKeyOf(Registry, HKLM_ROOT);
}

void LoadStartMenuList(TStartMenuList& List, const TListPlaces& Places) {
    List.Clear();
    TRegistry Registry;
    std::vector<std::unique_ptr<TStartMenuItem>> Items;
    for (size_t I = 0; I < Places.StartupFolders.size(); ++I) {
        if (Places.StartupFolders[I].empty())
            continue;
        std::wstring Folder = AnsiToWide(Places.StartupFolders[I]);
        if (Folder.empty())
            continue;
        if (Folder.back() != L'\\')
            Folder += L'\\';
        TDisabledNames Disabled(Registry, ApprovedFolderRootOf(Places.OsKind, I), kApprovedFolderKey);
        Items.clear();
        // Files of every attribute, folders left out; in UTF-16, as the Run values.
        WIN32_FIND_DATAW Found;
        UniqueFindHandle Find(FindFirstFileW((Folder + L"*.*").c_str(), &Found));
        if (!Find)
            continue;
        do {
            if (Found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                continue;
            auto Item = std::make_unique<TStartMenuItem>();
            Item->Folder = static_cast<int32_t>(I);
            if (!ToAnsiExactly(Found.cFileName, Item->Name)) {
                Item->Marks |= emNotAnsi;
                Item->WideName = AsUtf16(Found.cFileName);
            } else if (IsDesktopIni(Item->Name)) {
                continue;
            } else if (Disabled.Has(Item->Name)) {
                Item->Marks |= emDisabledInWindows;
            }
            Items.push_back(std::move(Item));
        } while (FindNextFileW(Find.Get(), &Found));
        AddInOrder(List, Items, CompareStartMenuItems);
    }
}

bool IsDisabledInWindows(TRegistry& Registry, const TCommand& Command) {
    if (Command.Kind != ckProgram)
        return false;
    const std::optional<TRunPlace> place = RunPlaceOf(Command.Origin);
    return place && TDisabledNames(Registry, place->Root, ApprovedRunKeyOf(Command.Origin)).Has(Command.Caption);
}
