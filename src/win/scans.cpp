#include "win/scans.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/commands.h"
#include "core/locations.h"
#include "core/startplaces.h"
#include "core/stringutils.h"
#include "win/findfiles.h"
#include "win/registry.h"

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

}  // namespace

void LoadRegList(TRegList& List, TRegistry& Registry) {
    List.Clear();
    std::vector<uint32_t> Places = {HKCU_ROOT, HKLM_ROOT};
    if (HasTwoRegistryViews())
        Places.push_back(HKLM32_ROOT);
    for (uint32_t Place : Places) {
        const uint32_t Root = RunPlaceOf(Place)->Root;
        // A key that cannot be opened (no rights) gives no entries; never list another key instead.
        if (!OpenRunKeyOf(Registry, Place))
            continue;
        auto Values = Registry.GetStringValues();
        TDisabledNames Disabled(Registry, Root, ApprovedRunKeyOf(Place));
        // Added in the list's own order, each item goes in after the last one at once instead of
        // being searched for (names are unique under one key, so the list ends up the same).
        std::sort(Values.begin(), Values.end(),
                  [](const auto& A, const auto& B) { return CompareOrdinal(A.first, B.first) < 0; });
        for (auto& [Name, Data] : Values)
            List.AddItem(Name, Data, Place, Disabled.Has(Name) ? emDisabledInWindows : 0);
    }
    // Callers find the machine's Run key open, as before there were two views.
    OpenRunKeyOf(Registry, HKLM_ROOT);
}

void LoadStartMenuList(TStartMenuList& List) {
    List.Clear();
    TRegistry Registry;
    std::vector<std::string> Paths;
    for (size_t I = 0; I < StartupFolders.size(); ++I) {
        Paths.clear();
        FindFiles(StartupFolders[I], "*.*", false, false, nullptr, Paths);
        std::vector<std::string> Names;
        Names.reserve(Paths.size());
        for (const std::string& Path : Paths) {
            std::string Name = Path.substr(Path.rfind('\\') + 1);
            if (!IsDesktopIni(Name))
                Names.push_back(std::move(Name));
        }
        // In the list's own order, as for the Run values: each one is appended without a search.
        std::sort(Names.begin(), Names.end(),
                  [](const std::string& A, const std::string& B) { return CompareOrdinal(A, B) < 0; });
        TDisabledNames Disabled(Registry, ApprovedFolderRootOf(OSKind, I), kApprovedFolderKey);
        for (const std::string& Name : Names)
            List.AddItem(Name, static_cast<int32_t>(I), Disabled.Has(Name) ? emDisabledInWindows : 0);
    }
}

bool IsDisabledInWindows(TRegistry& Registry, const TCommand& Command) {
    if (Command.Kind == ckProgram)
        return RunPlaceOf(Command.Origin) &&
               TDisabledNames(Registry, RunPlaceOf(Command.Origin)->Root, ApprovedRunKeyOf(Command.Origin))
                   .Has(Command.Caption);
    if (Command.Kind == ckStartMenu)
        return TDisabledNames(Registry, ApprovedFolderRootOf(OSKind, Command.Origin), kApprovedFolderKey)
            .Has(Command.FileName);
    return false;
}
