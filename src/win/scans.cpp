#include "win/scans.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/commands.h"
#include "core/locations.h"
#include "win/findfiles.h"
#include "win/registry.h"

void LoadRegList(TRegList& List, TRegistry& Registry) {
    List.Clear();
    for (uint32_t Root : {HKCU_ROOT, HKLM_ROOT}) {
        // A key that cannot be opened (no rights) gives no entries; never list another key instead.
        if (!OpenRunKey(Registry, RootKeyOf(Root)))
            continue;
        auto Values = Registry.GetStringValues();
        // Added in the list's own order, each item goes in after the last one at once instead of
        // being searched for (names are unique under one key, so the list ends up the same).
        std::sort(Values.begin(), Values.end(),
                  [](const auto& A, const auto& B) { return CompareOrdinal(A.first, B.first) < 0; });
        for (auto& [Name, Data] : Values)
            List.AddItem(Name, Data, Root);
    }
}

void LoadStartMenuList(TStartMenuList& List) {
    List.Clear();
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
        for (const std::string& Name : Names)
            List.AddItem(Name, static_cast<int32_t>(I));
    }
}
