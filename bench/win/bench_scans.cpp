// The entry scans against the least that lists the same entries: TRegList::Load against a bare
// RegEnumValueA loop (names and data) over both Run keys, and TStartMenuList::Load against a bare
// FindFirstFileA loop over every Startup folder. Fills both Run keys and every Startup folder
// with COUNT entries first and removes all it added at the end (the next wineboot would start
// them), also when a step fails.
//   bench_scans [COUNT [RUNS]]      (defaults 1000 and 15)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/entries.h"
#include "core/commands.h"
#include "core/locations.h"
#include "win/registry.h"
#include "win/startup_locations.h"

namespace {

const char* const kRunKey = kRunKeyPath + 1;  // without the leading backslash
const HKEY kRoots[] = {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE};

// Names of mixed case, as Run values and shortcuts have: the registry and the file system list
// them without regard to case, the lists keep them in byte order, so they do not simply append.
std::string EntryName(int I) {
    static const char* const kStems[] = {"Updater", "helper", "Tray", "agent", "Sync"};
    char Number[16];
    std::snprintf(Number, sizeof Number, "%04d", I);
    return std::string("VelmBench ") + kStems[I % 5] + Number;
}

double Now() {
    static LARGE_INTEGER Frequency = [] {
        LARGE_INTEGER F;
        QueryPerformanceFrequency(&F);
        return F;
    }();
    LARGE_INTEGER T;
    QueryPerformanceCounter(&T);
    return static_cast<double>(T.QuadPart) * 1000.0 / static_cast<double>(Frequency.QuadPart);
}

double Median(std::vector<double> V) {
    std::sort(V.begin(), V.end());
    size_t N = V.size();
    return N % 2 ? V[N / 2] : (V[N / 2 - 1] + V[N / 2]) / 2;
}

// Everything the benchmark puts into the prefix, taken out again by its destructor.
class TFixture {
public:
    explicit TFixture(int Count) : FCount(Count) {}
    ~TFixture() { Remove(); }

    void Fill() {
        for (HKEY Root : kRoots) {
            HKEY Key = nullptr;
            if (RegCreateKeyExA(Root, kRunKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &Key, nullptr) != ERROR_SUCCESS)
                throw std::runtime_error("cannot open a Run key");
            for (int I = 0; I < FCount; ++I) {
                std::string Name = EntryName(I);
                std::string Data = "\"C:\\Program Files\\Bench\\" + Name + ".exe\" -min";
                LONG R = RegSetValueExA(Key, Name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(Data.c_str()),
                                        static_cast<DWORD>(Data.size() + 1));
                if (R != ERROR_SUCCESS) {
                    RegCloseKey(Key);
                    throw std::runtime_error("cannot write a Run value");
                }
            }
            RegCloseKey(Key);
        }
        for (const std::string& Folder : StartupFolders) {
            MakeFolder(Folder);
            for (int I = 0; I < FCount; ++I) {
                std::string Path = Folder + EntryName(I) + ".lnk";
                HANDLE File = CreateFileA(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                          nullptr);
                if (File == INVALID_HANDLE_VALUE)
                    throw std::runtime_error("cannot create " + Path);
                CloseHandle(File);
            }
        }
    }

    void Remove() {
        for (HKEY Root : kRoots) {
            HKEY Key = nullptr;
            if (RegOpenKeyExA(Root, kRunKey, 0, KEY_ALL_ACCESS, &Key) != ERROR_SUCCESS)
                continue;
            for (int I = 0; I < FCount; ++I)
                RegDeleteValueA(Key, EntryName(I).c_str());
            RegCloseKey(Key);
        }
        for (const std::string& Folder : StartupFolders)
            for (int I = 0; I < FCount; ++I)
                DeleteFileA((Folder + EntryName(I) + ".lnk").c_str());
        // Innermost first: they were made outermost first.
        for (auto It = FMadeFolders.rbegin(); It != FMadeFolders.rend(); ++It)
            RemoveDirectoryA(It->c_str());
        FMadeFolders.clear();
    }

private:
    // Makes Folder and the folders above it that are missing, noting each one made.
    void MakeFolder(const std::string& Folder) {
        for (size_t Cut = Folder.find('\\', 3); Cut != std::string::npos; Cut = Folder.find('\\', Cut + 1)) {
            std::string Part = Folder.substr(0, Cut);
            if (GetFileAttributesA(Part.c_str()) != INVALID_FILE_ATTRIBUTES)
                continue;
            if (!CreateDirectoryA(Part.c_str(), nullptr))
                throw std::runtime_error("cannot create " + Part);
            FMadeFolders.push_back(Part);
        }
    }

    int FCount;
    std::vector<std::string> FMadeFolders;
};

// The bare scans: every value of both Run keys with its data, every file of every Startup folder.
int BareRegistryScan() {
    int Found = 0;
    static char Name[16384];
    static BYTE Data[65536];
    for (HKEY Root : kRoots) {
        HKEY Key = nullptr;
        if (RegOpenKeyExA(Root, kRunKey, 0, KEY_ALL_ACCESS, &Key) != ERROR_SUCCESS)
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

int BareFolderScan() {
    int Found = 0;
    for (const std::string& Folder : StartupFolders) {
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

struct TFigures {
    std::vector<double> Ours, Bare;
    int OurCount = 0, BareCount = 0;

    void Print(const char* What) const {
        double O = Median(Ours), B = Median(Bare);
        std::printf("%-22s %6d entries  %9.2f ms  bare loop %6d entries  %9.2f ms  ratio %.2f\n", What, OurCount, O,
                    BareCount, B, O / B);
    }
};

}  // namespace

int main(int argc, char** argv) {
    const int Count = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int Runs = argc > 2 ? std::atoi(argv[2]) : 15;
    try {
        SetAppDir(DirectoryOf(ExecutablePath()));
        InitStartupFolders();
        TSharedRegistry Shared;

        TFixture Fixture(Count);
        Fixture.Fill();
        std::printf("%d values under each Run root, %d files in each of %zu Startup folders, median of %d runs\n",
                    Count, Count, StartupFolders.size(), Runs);

        TFigures Reg, Files;
        TRegList RegList;
        TStartMenuList FileList;
        // One run of each first, not counted: the first touches cold caches.
        RegList.Load();
        FileList.Load();
        BareRegistryScan();
        BareFolderScan();
        // Each pair in turn, which of the two goes first alternating from run to run.
        auto Time = [](auto&& Scan) {
            double T0 = Now();
            Scan();
            return Now() - T0;
        };
        for (int I = 0; I < Runs; ++I) {
            for (int Half = 0; Half < 2; ++Half) {
                if ((I + Half) % 2 == 0) {
                    Reg.Ours.push_back(Time([&] { RegList.Load(); }));
                    Files.Ours.push_back(Time([&] { FileList.Load(); }));
                } else {
                    Reg.Bare.push_back(Time([&] { Reg.BareCount = BareRegistryScan(); }));
                    Files.Bare.push_back(Time([&] { Files.BareCount = BareFolderScan(); }));
                }
            }
        }
        Reg.OurCount = RegList.Count();
        Files.OurCount = FileList.Count();
        Reg.Print("TRegList.Load");
        Files.Print("TStartMenuList.Load");
        if (Reg.OurCount != Reg.BareCount || Files.OurCount != Files.BareCount) {
            std::fprintf(stderr, "bench_scans: the scans found different numbers of entries\n");
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_scans: %s\n", e.what());
        return 1;
    }
    return 0;
}
