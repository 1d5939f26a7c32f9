// The scans behind the "Registry Items" and "Start Menu Items" pages.
#include <windows.h>

#include <memory>

#include "core/commands.h"
#include "core/entries.h"
#include "core/locations.h"
#include "win/findfiles.h"
#include "win/registry.h"

void TRegList::Load() {
    Clear();
    TRegistry& R = SharedReg();
    for (uint32_t Root : {HKCU_ROOT, HKLM_ROOT}) {
        R.SetRootKey(RootKeyOf(Root));
        // A key that cannot be opened (no rights) gives no entries; never list another key instead.
        if (!R.OpenKey(kRunKeyPath, true))
            continue;
        for (const std::string& Name : R.GetValueNames()) {
            auto Item = std::make_unique<TRegStartItem>();
            // A value of another type cannot start a program: pass it over and list the rest.
            if (!R.TryReadString(Name, Item->Data))
                continue;
            Item->Name = Name;
            Item->Root = Root;
            Add(Item.get());
            Item.release();
        }
    }
}

void TStartMenuList::Load() {
    Clear();
    std::vector<std::string> Paths;
    for (size_t I = 0; I < StartupFolders.size(); ++I) {
        Paths.clear();
        FindFiles(StartupFolders[I], "*.*", false, false, nullptr, Paths);
        for (const std::string& Path : Paths) {
            std::string Name = Path.substr(Path.rfind('\\') + 1);
            if (IsDesktopIni(Name))
                continue;
            AddItem(Name, static_cast<int32_t>(I));
        }
    }
}
