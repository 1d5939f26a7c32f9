#include "win/entryscans.h"

#include <windows.h>

#include <algorithm>
#include <functional>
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
                names_.insert(LowerAscii(Name));
        Registry.CloseKey();
    }
    bool Has(const std::string& Name) const { return !names_.empty() && names_.count(LowerAscii(Name)) != 0; }

private:
    std::unordered_set<std::string> names_;
};

// Added in the list's own order, each item goes in after the last one at once instead of being
// searched for: the list ends up the same.
template <class TItem, class TList>
void AddInOrder(TList& Target, std::vector<std::unique_ptr<TItem>>& Items, TLinkCompare Compare) {
    std::sort(Items.begin(), Items.end(),
              [Compare](const auto& A, const auto& B) { return Compare(A.get(), B.get()) == crLess; });
    for (auto& item : Items)
        Target.Add(item.release());
}

// One value as the scans keep it: its true text marked where the ANSI code page lacks a character.
std::unique_ptr<TRegStartItem> ItemOf(std::wstring_view Name, std::wstring_view Data, uint32_t Place, uint8_t Key) {
    auto item = std::make_unique<TRegStartItem>();
    item->Root = Place;
    item->Key = Key;
    const bool nameFits = ToAnsiExactly(Name, item->Name);
    const bool dataFits = ToAnsiExactly(Data, item->Data);
    if (!nameFits || !dataFits) {
        item->Marks |= emNotAnsi;
        item->WideName = AsUtf16(Name);
        item->WideData = AsUtf16(Data);
    }
    return item;
}

// The text values of Subkey's subkeys under Root, each named "subkey\\value" (RunOnceEx keeps its
// entries so); the subkey's unnamed value is its title, not an entry.
void ForEachSubkeyValue(HKEY Root,
                        REGSAM View,
                        const std::wstring& Subkey,
                        const std::function<void(std::wstring_view Name, std::wstring_view Data)>& Visit) {
    UniqueKey key;
    if (RegOpenKeyExW(Root, Subkey.c_str(), 0, KEY_READ | View, key.Put()) != ERROR_SUCCESS)
        return;
    wchar_t name[256];
    for (DWORD i = 0;; ++i) {
        DWORD length = 256;
        if (RegEnumKeyExW(key.Get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        const std::wstring section(name, length);
        UniqueKey sub;
        if (RegOpenKeyExW(key.Get(), section.c_str(), 0, KEY_READ | View, sub.Put()) != ERROR_SUCCESS)
            continue;
        wchar_t valueName[16384];
        std::vector<BYTE> data(4096);
        for (DWORD v = 0;; ++v) {
            DWORD nameLength = 16384, size = static_cast<DWORD>(data.size() - sizeof(wchar_t)), type = REG_NONE;
            LONG r = RegEnumValueW(sub.Get(), v, valueName, &nameLength, nullptr, &type, data.data(), &size);
            if (r == ERROR_MORE_DATA) {
                data.resize(data.size() * 2);
                --v;
                continue;
            }
            if (r != ERROR_SUCCESS)
                break;
            if (nameLength == 0 || (type != REG_SZ && type != REG_EXPAND_SZ))
                continue;
            data[size] = data[size + 1] = 0;
            Visit(section + L"\\" + std::wstring(valueName, nameLength),
                  std::wstring_view(reinterpret_cast<const wchar_t*>(data.data())));
        }
    }
}

// The keys Velmora only reads: RunOnce of both roots (and the machine's 32-bit view), RunOnceEx of
// the machine, and the Run key of Explorer's policies of both roots.
void LoadReadOnlyPlaces(TRegList& List, TRegistry& Registry, const std::vector<uint32_t>& Places) {
    std::vector<std::unique_ptr<TRegStartItem>> items;
    auto add = [&](std::wstring_view Name, std::wstring_view Data, uint32_t Place, uint8_t Key) {
        items.push_back(ItemOf(Name, Data, Place, Key));
    };
    for (uint32_t place : Places) {
        const TRunPlace run = *RunPlaceOf(place);
        Registry.SetRootKey(RootKeyOf(run.Root));
        Registry.SetView(ViewFlagOf(run.Wow32));
        if (Registry.OpenKeyReadOnly(kRunOnceKeyPath))
            Registry.ForEachStringValueW(
                [&](std::wstring_view N, std::wstring_view D) { add(N, D, place, rkRunOnce); });
        if (run.Root == HKLM_ROOT)
            ForEachSubkeyValue(HKEY_LOCAL_MACHINE, ViewFlagOf(run.Wow32), AnsiToWide(kRunOnceExKeyPath + 1),
                               [&](std::wstring_view N, std::wstring_view D) { add(N, D, place, rkRunOnceEx); });
        // Policies are written in the native view only.
        if (!run.Wow32 && Registry.OpenKeyReadOnly(kPolicyRunKeyPath))
            Registry.ForEachStringValueW(
                [&](std::wstring_view N, std::wstring_view D) { add(N, D, place, rkPolicyRun); });
        Registry.CloseKey();
    }
    AddInOrder(List, items, CompareRegItems);
}

}  // namespace

void LoadRegList(TRegList& List, TRegistry& Registry) {
    List.Clear();
    std::vector<uint32_t> places = {HKCU_ROOT, HKLM_ROOT};
    if (HasTwoRegistryViews())
        places.push_back(HKLM32_ROOT);
    std::vector<std::unique_ptr<TRegStartItem>> items;
    for (uint32_t place : places) {
        const uint32_t root = RunPlaceOf(place)->Root;
        TDisabledNames disabled(Registry, root, ApprovedRunKeyOf(place));
        // Read only: a standard user may read the machine's keys but not write them. A key that
        // cannot be opened gives no entries; never list another key instead.
        if (!OpenRunKeyOf(Registry, place, true))
            continue;
        // Read in UTF-16, so that a name or a path the ANSI code page cannot hold is shown as it
        // is and marked, never taken for the mangled text an ANSI read would give.
        items.clear();
        Registry.ForEachStringValueW([&](std::wstring_view Name, std::wstring_view Data) {
            auto item = std::make_unique<TRegStartItem>();
            item->Root = place;
            const bool nameFits = ToAnsiExactly(Name, item->Name);
            const bool dataFits = ToAnsiExactly(Data, item->Data);
            if (nameFits && dataFits) {
                if (disabled.Has(item->Name))
                    item->Marks |= emDisabledInWindows;
            } else {
                item->Marks |= emNotAnsi;
                item->WideName = AsUtf16(Name);
                item->WideData = AsUtf16(Data);
            }
            items.push_back(std::move(item));
        });
        AddInOrder(List, items, CompareRegItems);
    }
    LoadReadOnlyPlaces(List, Registry, places);
    // Callers find the machine's Run key open, as before there were two views.
    OpenRunKeyOf(Registry, HKLM_ROOT);
}

void LoadStartMenuList(TStartMenuList& List, const TListPlaces& Places) {
    List.Clear();
    TRegistry registry;
    std::vector<std::unique_ptr<TStartMenuItem>> items;
    for (size_t i = 0; i < Places.StartupFolders.size(); ++i) {
        if (Places.StartupFolders[i].empty())
            continue;
        std::wstring folder = AnsiToWide(Places.StartupFolders[i]);
        if (folder.empty())
            continue;
        if (folder.back() != L'\\')
            folder += L'\\';
        TDisabledNames disabled(registry, ApprovedFolderRootOf(Places.OsKind, i), kApprovedFolderKey);
        items.clear();
        // Files of every attribute, folders left out; in UTF-16, as the Run values.
        WIN32_FIND_DATAW found;
        UniqueFindHandle find(FindFirstFileW((folder + L"*.*").c_str(), &found));
        if (!find)
            continue;
        do {
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                continue;
            auto item = std::make_unique<TStartMenuItem>();
            item->Folder = static_cast<int32_t>(i);
            if (!ToAnsiExactly(found.cFileName, item->Name)) {
                item->Marks |= emNotAnsi;
                item->WideName = AsUtf16(found.cFileName);
            } else if (IsDesktopIni(item->Name)) {
                continue;
            } else if (disabled.Has(item->Name)) {
                item->Marks |= emDisabledInWindows;
            }
            items.push_back(std::move(item));
        } while (FindNextFileW(find.Get(), &found));
        AddInOrder(List, items, CompareStartMenuItems);
    }
}

bool IsDisabledInWindows(TRegistry& Registry, const TCommand& Command) {
    if (Command.Kind != ckProgram)
        return false;
    const std::optional<TRunPlace> place = RunPlaceOf(Command.Origin);
    return place && TDisabledNames(Registry, place->Root, ApprovedRunKeyOf(Command.Origin)).Has(Command.Caption);
}
