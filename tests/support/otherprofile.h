// Another user's profile for the tests of the uninstall, made as Windows keeps one whose user is
// not logged on: a folder, the user's registry file in it and an entry in ProfileList.
#pragma once

#include <windows.h>

#include <string>

#include "support/processes.h"
#include "support/registryfixtures.h"
#include "win/handles.h"
#include "win/profiles.h"

namespace wintest {

// Makes every folder of Path that is missing.
inline void MakeFolders(const std::string& Path) {
    for (size_t at = Path.find('\\', 3); at != std::string::npos; at = Path.find('\\', at + 1))
        CreateDirectoryA(Path.substr(0, at).c_str(), nullptr);
    CreateDirectoryA(Path.c_str(), nullptr);
}

// Another user's profile as Windows keeps one whose user is not logged on: a folder with the
// user's registry file (written here with RegSaveKey) and its entry in ProfileList. Removed at the
// end, its entry in ProfileList too.
class OtherProfile {
public:
    explicit OtherProfile(const std::string& Sid) : sid_(Sid) {
        folder_ = dir_.Path().substr(0, dir_.Path().size() - 1);
        MakeFolders(Startup());
        const std::string source = "Software\\Velmora test hive " + Sid;
        UniqueKey key;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, (source + "\\" + kRunKey).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, key.Put(), nullptr) != ERROR_SUCCESS)
            return;
        // A value the user had before: what shows the file loaded and read.
        RegSetValueExA(key.Get(), kPresent, 0, REG_SZ, reinterpret_cast<const BYTE*>("present"), 8);
        key.Close();
        RegOpenKeyExA(HKEY_CURRENT_USER, source.c_str(), 0, KEY_ALL_ACCESS, key.Put());
        EnableHivePrivileges();
        saved_ = RegSaveKeyA(key.Get(), Hive().c_str(), nullptr);
        key.Close();
        RegDeleteTreeA(HKEY_CURRENT_USER, source.c_str());
        UniqueKey entry;
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, (std::string(kProfileListKey) + "\\" + Sid).c_str(), 0, nullptr, 0,
                        KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, entry.Put(), nullptr);
        RegSetValueExA(entry.Get(), "ProfileImagePath", 0, REG_EXPAND_SZ,
                       reinterpret_cast<const BYTE*>(folder_.c_str()), static_cast<DWORD>(folder_.size() + 1));
    }
    ~OtherProfile() {
        RegDeleteKeyExA(HKEY_LOCAL_MACHINE, (std::string(kProfileListKey) + "\\" + sid_).c_str(), KEY_WOW64_64KEY, 0);
    }
    OtherProfile(const OtherProfile&) = delete;
    OtherProfile& operator=(const OtherProfile&) = delete;

    static constexpr const char* kPresent = "Velm RA Present";
    // RegSaveKey's answer.
    LONG Saved() const { return saved_; }
    TProfile Profile() const { return {sid_, folder_}; }
    // Whether the registry file, loaded for the time being, keeps what is written into it, as
    // Velmora's uninstall finds out (Windows: yes; Wine 8 drops it when the file is unloaded).
    bool HiveKeepsWrites() const {
        TUserHive hive;
        std::string why;
        return hive.Open(Profile(), why) && hive.LoadedHere() && hive.KeepsWrites();
    }
    std::string Hive() const { return folder_ + "\\NTUSER.DAT"; }
    std::string Folder() const { return folder_; }
    // The user's own list's folder and the user's Startup folder, where Windows puts them.
    std::string ListFolder() const { return folder_ + "\\AppData\\Local\\Velmora\\"; }
    std::string Startup() const {
        return folder_ + "\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup";
    }
    // A Run value of the user's registry file, read with the file loaded for the moment; the hive
    // is unloaded again. "(missing)" when there is none, "(not loaded: N)" when the file cannot be.
    std::string RunData(const std::string& Name) const {
        const std::string mount = "Velmora test check";
        const LONG loaded = RegLoadKeyA(HKEY_USERS, mount.c_str(), Hive().c_str());
        if (loaded != ERROR_SUCCESS)
            return "(not loaded: " + std::to_string(loaded) + ")";
        std::string data = "(missing)";
        {
            UniqueKey run;
            if (RegOpenKeyExA(HKEY_USERS, (mount + "\\" + kRunKey).c_str(), 0, KEY_READ, run.Put()) == ERROR_SUCCESS) {
                char value[512] = {};
                DWORD size = sizeof value - 1;
                if (RegQueryValueExA(run.Get(), Name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(value),
                                     &size) == ERROR_SUCCESS)
                    data = value;
            }
        }
        RegUnLoadKeyA(HKEY_USERS, mount.c_str());
        return data;
    }

private:
    std::string sid_;
    TempDir dir_{"velmprofile"};
    std::string folder_;
    LONG saved_ = -1;
};

}  // namespace wintest
