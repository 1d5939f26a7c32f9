// The entry scans against the least that lists the same entries: TRegList::Load against bare
// RegEnumValueA and RegEnumValueW loops (names and data) over the user's Run key and both views of
// the machine's, and TStartMenuList::Load against a bare FindFirstFileA loop over every Startup
// folder. Fills each of the three Run keys and every Startup folder with COUNT entries first and removes all it added
// at the end (the next wineboot would start them), also when a step fails.
//   bench_scans [COUNT [RUNS]]      (defaults 1000 and 15)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

#include "bench_entries.h"
#include "core/commands.h"
#include "win/registry.h"
#include "win/entryscans.h"
#include "win/executable.h"
#include "win/startupfolders.h"

namespace {

using namespace bench;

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
        const TListPlaces Places = ListPlacesOn(ExecutableFolder());
        CreateStorageFolders(Places);
        TRegistry Registry;

        TFixture Fixture(Count, Places.StartupFolders);
        Fixture.Fill();
        std::printf(
            "%d values under each Run key (the user's, the machine's in both views), %d files in each of %zu Startup "
            "folders, median of %d runs\n",
            Count, Count, Places.StartupFolders.size(), Runs);

        TFigures Reg, RegW, Files;
        TRegList RegList;
        TStartMenuList FileList;
        // One run of each first, not counted: the first touches cold caches.
        LoadRegList(RegList, Registry);
        LoadStartMenuList(FileList, Places);
        BareRegistryScan();
        BareRegistryScanW();
        BareFolderScan(Places.StartupFolders);
        // Each pair in turn, which of the two goes first alternating from run to run.
        auto Time = [](auto&& Scan) {
            double T0 = Now();
            Scan();
            return Now() - T0;
        };
        for (int I = 0; I < Runs; ++I) {
            for (int Half = 0; Half < 2; ++Half) {
                if ((I + Half) % 2 == 0) {
                    Reg.Ours.push_back(Time([&] { LoadRegList(RegList, Registry); }));
                    Files.Ours.push_back(Time([&] { LoadStartMenuList(FileList, Places); }));
                } else {
                    Reg.Bare.push_back(Time([&] { Reg.BareCount = BareRegistryScan(); }));
                    RegW.Bare.push_back(Time([&] { RegW.BareCount = BareRegistryScanW(); }));
                    Files.Bare.push_back(Time([&] { Files.BareCount = BareFolderScan(Places.StartupFolders); }));
                }
            }
        }
        Reg.OurCount = RegList.Count();
        RegW.Ours = Reg.Ours;
        RegW.OurCount = Reg.OurCount;
        Files.OurCount = FileList.Count();
        Reg.Print("TRegList.Load");
        RegW.Print("  against wide loops");
        Files.Print("TStartMenuList.Load");
        if (Reg.OurCount != Reg.BareCount || RegW.OurCount != RegW.BareCount || Files.OurCount != Files.BareCount) {
            std::fprintf(stderr, "bench_scans: the scans found different numbers of entries\n");
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_scans: %s\n", e.what());
        return 1;
    }
    return 0;
}
