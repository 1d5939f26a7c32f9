// What the whole-process benchmarks share: Run values and Startup files put into the prefix and
// taken out again, the bare RegEnumValueA and FindFirstFileA loops that list the same entries,
// and a millisecond clock. The Startup folders to fill and scan are given to a fixture and to the
// folder scan.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/scannedentries.h"
#include "core/listplaces.h"
#include "core/windowsplaces.h"

namespace bench {

inline const char* const kRunKey = kRunKeyPath + 1;  // without the leading backslash
inline const wchar_t kRunKeyW[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
// The Run keys the scan reads on 64-bit Windows: the user's, and the machine's in its native and
// in its 32-bit view.
inline const HKEY kRoots[] = {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_LOCAL_MACHINE};
inline const REGSAM kViews[] = {KEY_WOW64_64KEY, KEY_WOW64_64KEY, KEY_WOW64_32KEY};

// Names of mixed case, as Run values and shortcuts have: the registry and the file system list
// them without regard to case, the lists keep them in byte order, so they do not simply append.
inline std::string EntryName(int I) {
    static const char* const kStems[] = {"Updater", "helper", "Tray", "agent", "Sync"};
    char Number[16];
    std::snprintf(Number, sizeof Number, "%04d", I);
    return std::string("VelmBench ") + kStems[I % 5] + Number;
}

// Milliseconds from an arbitrary start.
inline double Now() {
    static LARGE_INTEGER Frequency = [] {
        LARGE_INTEGER F;
        QueryPerformanceFrequency(&F);
        return F;
    }();
    LARGE_INTEGER T;
    QueryPerformanceCounter(&T);
    return static_cast<double>(T.QuadPart) * 1000.0 / static_cast<double>(Frequency.QuadPart);
}

inline double Median(std::vector<double> V) {
    if (V.empty())
        return 0;
    std::sort(V.begin(), V.end());
    size_t N = V.size();
    return N % 2 ? V[N / 2] : (V[N / 2 - 1] + V[N / 2]) / 2;
}

// Everything a benchmark puts into the prefix, taken out again by its destructor (also when a
// step fails: the next wineboot would start the entries). PerRoot[i] values go under the Run key
// of kRoots[i], PerFolder[i] files into Folders[i]; missing counts are 0.
class TFixture {
public:
    TFixture(std::vector<int> PerRoot, std::vector<int> PerFolder, std::vector<std::string> Folders)
        : perRoot_(std::move(PerRoot)), perFolder_(std::move(PerFolder)), folders_(std::move(Folders)) {}
    // Count entries under each Run root and in each of Folders.
    TFixture(int Count, std::vector<std::string> Folders)
        : TFixture(std::vector<int>(std::size(kRoots), Count), std::vector<int>(Folders.size(), Count), Folders) {}
    ~TFixture() { Remove(); }
    TFixture(const TFixture&) = delete;
    TFixture& operator=(const TFixture&) = delete;

    int RunValues() const { return Sum(perRoot_); }
    int StartupFiles() const { return Sum(perFolder_); }

    void Fill() {
        for (size_t R = 0; R < std::size(kRoots); ++R) {
            if (RootCount(R) == 0)
                continue;
            HKEY Key = nullptr;
            if (RegCreateKeyExA(kRoots[R], kRunKey, 0, nullptr, 0, KEY_ALL_ACCESS | kViews[R], nullptr, &Key,
                                nullptr) != ERROR_SUCCESS)
                throw std::runtime_error("cannot open a Run key");
            for (int I = 0; I < RootCount(R); ++I) {
                std::string Name = EntryName(I);
                std::string Data = "\"C:\\Program Files\\Bench\\" + Name + ".exe\" -min";
                LONG Result = RegSetValueExA(Key, Name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(Data.c_str()),
                                             static_cast<DWORD>(Data.size() + 1));
                if (Result != ERROR_SUCCESS) {
                    RegCloseKey(Key);
                    throw std::runtime_error("cannot write a Run value");
                }
            }
            RegCloseKey(Key);
        }
        for (size_t F = 0; F < folders_.size(); ++F) {
            if (FolderCount(F) == 0)
                continue;
            MakeFolder(folders_[F]);
            for (int I = 0; I < FolderCount(F); ++I) {
                std::string Path = folders_[F] + EntryName(I) + ".lnk";
                HANDLE File =
                    CreateFileA(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
                if (File == INVALID_HANDLE_VALUE)
                    throw std::runtime_error("cannot create " + Path);
                CloseHandle(File);
            }
        }
    }

    void Remove() {
        for (size_t R = 0; R < std::size(kRoots); ++R) {
            HKEY Key = nullptr;
            if (RootCount(R) == 0 ||
                RegOpenKeyExA(kRoots[R], kRunKey, 0, KEY_ALL_ACCESS | kViews[R], &Key) != ERROR_SUCCESS)
                continue;
            for (int I = 0; I < RootCount(R); ++I)
                RegDeleteValueA(Key, EntryName(I).c_str());
            RegCloseKey(Key);
        }
        for (size_t F = 0; F < folders_.size(); ++F)
            for (int I = 0; I < FolderCount(F); ++I)
                DeleteFileA((folders_[F] + EntryName(I) + ".lnk").c_str());
        // Innermost first: they were made outermost first.
        for (auto It = madeFolders_.rbegin(); It != madeFolders_.rend(); ++It)
            RemoveDirectoryA(It->c_str());
        madeFolders_.clear();
    }

private:
    static int Sum(const std::vector<int>& V) {
        int S = 0;
        for (int N : V)
            S += N;
        return S;
    }
    int RootCount(size_t R) const { return R < perRoot_.size() ? perRoot_[R] : 0; }
    int FolderCount(size_t F) const { return F < perFolder_.size() ? perFolder_[F] : 0; }

    // Makes Folder and the folders above it that are missing, noting each one made.
    void MakeFolder(const std::string& Folder) {
        for (size_t Cut = Folder.find('\\', 3); Cut != std::string::npos; Cut = Folder.find('\\', Cut + 1)) {
            std::string Part = Folder.substr(0, Cut);
            if (GetFileAttributesA(Part.c_str()) != INVALID_FILE_ATTRIBUTES)
                continue;
            if (!CreateDirectoryA(Part.c_str(), nullptr))
                throw std::runtime_error("cannot create " + Part);
            madeFolders_.push_back(Part);
        }
    }

    std::vector<int> perRoot_, perFolder_;
    std::vector<std::string> folders_;
    std::vector<std::string> madeFolders_;
};

// The bare scans: every value of the Run keys (both views of the machine's) with its data, every
// file of every Startup folder.
inline int BareRegistryScan() {
    int Found = 0;
    static char Name[16384];
    static BYTE Data[65536];
    for (size_t R = 0; R < std::size(kRoots); ++R) {
        HKEY Key = nullptr;
        if (RegOpenKeyExA(kRoots[R], kRunKey, 0, KEY_ALL_ACCESS | kViews[R], &Key) != ERROR_SUCCESS)
            continue;
        for (DWORD I = 0;; ++I) {
            DWORD NameSize = sizeof Name, DataSize = sizeof Data, Type = 0;
            LONG R = RegEnumValueA(Key, I, Name, &NameSize, nullptr, &Type, Data, &DataSize);
            if (R == ERROR_NO_MORE_ITEMS)
                break;
            if (R == ERROR_SUCCESS && (Type == REG_SZ || Type == REG_EXPAND_SZ || DataSize == 0))
                ++Found;
        }
        RegCloseKey(Key);
    }
    return Found;
}

// The same with the wide calls, as a program reading names beyond the code page does.
inline int BareRegistryScanW() {
    int Found = 0;
    static wchar_t Name[16384];
    static BYTE Data[65536];
    for (size_t R = 0; R < std::size(kRoots); ++R) {
        HKEY Key = nullptr;
        if (RegOpenKeyExW(kRoots[R], kRunKeyW, 0, KEY_READ | kViews[R], &Key) != ERROR_SUCCESS)
            continue;
        for (DWORD I = 0;; ++I) {
            DWORD NameSize = std::size(Name), DataSize = sizeof Data, Type = 0;
            LONG Result = RegEnumValueW(Key, I, Name, &NameSize, nullptr, &Type, Data, &DataSize);
            if (Result == ERROR_NO_MORE_ITEMS)
                break;
            if (Result == ERROR_SUCCESS && (Type == REG_SZ || Type == REG_EXPAND_SZ || DataSize == 0))
                ++Found;
        }
        RegCloseKey(Key);
    }
    return Found;
}

inline int BareFolderScan(const std::vector<std::string>& Folders) {
    int Found = 0;
    for (const std::string& Folder : Folders) {
        WIN32_FIND_DATAA Data;
        HANDLE Find = FindFirstFileA((Folder + "*.*").c_str(), &Data);
        if (Find == INVALID_HANDLE_VALUE)
            continue;
        do {
            if (!(Data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && lstrcmpiA(Data.cFileName, "desktop.ini") != 0)
                ++Found;
        } while (FindNextFileA(Find, &Data));
        FindClose(Find);
    }
    return Found;
}

}  // namespace bench
