// The main window with many entries: the time from starting Velm.exe until "Start Menu Items"
// and "Registry Items" hold every Startup file and Run value, with 1,000 of each, against the
// bare RegEnumValueA and FindFirstFileA loops over the same entries plus the time the same
// Velm.exe needs to fill its views when there are none.
//   bench_views VELM_EXE [RUNS [EARLIER_VELM_EXE]]      (RUNS defaults to 7)
// With EARLIER_VELM_EXE (another copy, in a folder of its own) both are started in turn and
// compared run by run: how a change of the views changes the window's start. An earlier Velm.exe
// may show the entries in list boxes; the time until every Run value is described (its Publisher
// or Status filled in by the look off the window's thread) is measured on the list views only.
// VELM_EXE is a copy of Velm.exe in a folder of its own: each run closes the window, which
// writes comms.dat and options.ini beside it, and both are deleted before the next run. The
// entries (500 values under each Run root, 500 files in each of the first two Startup folders)
// and Velmora's own Run value, where Velm.exe wrote it, are removed at the end.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench_entries.h"
#include "core/appfiles.h"
#include "core/filenames.h"
#include "core/scannedentries.h"
#include "win/executable.h"
#include "win/startupfolders.h"

namespace {

using namespace bench;

constexpr int kListBoxStart = 1002;  // TFMain's IDC_LBSTART, the "Start Menu Items" list view
constexpr int kListBoxRegs = 1003;   // TFMain's IDC_LBREGS, the "Registry Items" list view
constexpr DWORD kGiveUpMs = 60000;

// The milestones of one start, in milliseconds from CreateProcess.
struct TStart {
    double Window = 0;     // the main window exists
    double Shown = 0;      // it is visible: the lists are loaded, the views not yet filled
    double Filled = 0;     // both entry pages hold every row
    double Described = 0;  // every Run value shows what the look at its program found (0: no such column)
};

HWND MainWindowOf(DWORD ProcessId) {
    for (HWND W = FindWindowA("TFMain", nullptr); W; W = FindWindowExA(nullptr, W, "TFMain", nullptr)) {
        DWORD Owner = 0;
        GetWindowThreadProcessId(W, &Owner);
        if (Owner == ProcessId)
            return W;
    }
    return nullptr;
}

// The rows of an entry page of Main; -1 while it does not exist. The answer comes only when
// Velm.exe's window thread takes the message, so a count asked for while the views are being
// filled arrives when the filling is done.
// Earlier Velmoras show the entries in list boxes: the same benchmark measures them, for a
// comparison before and after a change of the pages.
bool IsListBox(HWND Control) {
    char Class[64] = {};
    GetClassNameA(Control, Class, sizeof Class);
    return lstrcmpiA(Class, "ListBox") == 0;
}

int Rows(HWND Main, int Id) {
    HWND Box = GetDlgItem(Main, Id);
    DWORD_PTR Count = 0;
    const UINT Message = Box && IsListBox(Box) ? LB_GETCOUNT : LVM_GETITEMCOUNT;
    if (!Box || !SendMessageTimeoutA(Box, Message, 0, 0, SMTO_NORMAL, kGiveUpMs, &Count))
        return -1;
    return static_cast<int>(Count);
}

// Whether every row of the "Registry Items" list view of Main has a Publisher (column 3) or a
// Status (column 4): the look at the programs, off the window's thread, has reached each value.
// The cells are read through memory of Velm.exe's own (Remote: an LVITEMA and 512 bytes of text).
bool Described(HANDLE Process, HWND Main, void* Remote) {
    HWND View = GetDlgItem(Main, kListBoxRegs);
    const int Count = Rows(Main, kListBoxRegs);
    if (!View || Count < 0)
        return false;
    auto* RemoteItem = static_cast<LVITEMA*>(Remote);
    char* RemoteText = static_cast<char*>(Remote) + sizeof(LVITEMA);
    for (int Row = 0; Row < Count; ++Row) {
        bool Any = false;
        for (int Column : {3, 4}) {
            LVITEMA Item = {};
            Item.iSubItem = Column;
            Item.pszText = RemoteText;
            Item.cchTextMax = 512;
            SIZE_T Done = 0;
            DWORD_PTR Length = 0;
            if (!WriteProcessMemory(Process, RemoteItem, &Item, sizeof Item, &Done) ||
                !SendMessageTimeoutA(View, LVM_GETITEMTEXTA, Row, reinterpret_cast<LPARAM>(RemoteItem), SMTO_NORMAL,
                                     kGiveUpMs, &Length))
                return false;
            if (Length > 0) {
                Any = true;
                break;
            }
        }
        if (!Any)
            return false;
    }
    return true;
}

class TVelm {
public:
    explicit TVelm(std::string ExePath) : FExe(std::move(ExePath)), FDir(DirectoryOf(FExe)) {}

    // Starts Velm.exe and waits until its views hold StartRows files and RegRows values, then
    // closes it and waits for its end.
    TStart Run(int StartRows, int RegRows) {
        DeleteFiles();
        ClaimOwnValue();
        std::string CommandLine = "\"" + FExe + "\"";
        STARTUPINFOA Si = {};
        Si.cb = sizeof Si;
        PROCESS_INFORMATION Pi = {};
        const double T0 = Now();
        if (!CreateProcessA(FExe.c_str(), CommandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, FDir.c_str(), &Si,
                            &Pi))
            throw std::runtime_error("cannot start " + FExe + " (error " + std::to_string(GetLastError()) + ")");
        CloseHandle(Pi.hThread);
        TStart Times;
        HWND Main = nullptr;
        int Files = -1, Values = -1;
        std::string Failure;
        for (;;) {
            const double T = Now() - T0;
            if (T > kGiveUpMs) {
                Failure = "the views never filled (" + std::to_string(Files) + " files, " + std::to_string(Values) +
                          " values)";
                break;
            }
            if (WaitForSingleObject(Pi.hProcess, 0) == WAIT_OBJECT_0) {
                Failure = "Velm.exe ended before its views were filled";
                break;
            }
            if (!Main && (Main = MainWindowOf(Pi.dwProcessId)))
                Times.Window = T;
            if (Main && !Times.Shown && IsWindowVisible(Main))
                Times.Shown = Now() - T0;
            if (Main && Times.Shown) {
                Files = Rows(Main, kListBoxStart);
                Values = Rows(Main, kListBoxRegs);
                if (Files == StartRows && Values == RegRows) {
                    Times.Filled = Now() - T0;
                    break;
                }
            }
            Sleep(1);
        }
        // Then, on a page with columns, until the look has described every Run value: read
        // after the rows are counted, so that reading the cells takes nothing from the filling.
        if (Failure.empty() && Main && !IsListBox(GetDlgItem(Main, kListBoxRegs))) {
            void* Remote = VirtualAllocEx(Pi.hProcess, nullptr, sizeof(LVITEMA) + 512, MEM_COMMIT, PAGE_READWRITE);
            while (Remote && !Described(Pi.hProcess, Main, Remote)) {
                if (Now() - T0 > kGiveUpMs) {
                    Failure = "the Registry Items page was never described";
                    break;
                }
                Sleep(20);
            }
            if (Remote) {
                Times.Described = Now() - T0;
                VirtualFreeEx(Pi.hProcess, Remote, 0, MEM_RELEASE);
            }
        }
        if (Main)
            PostMessageA(Main, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(Pi.hProcess, kGiveUpMs) != WAIT_OBJECT_0) {
            TerminateProcess(Pi.hProcess, 1);
            WaitForSingleObject(Pi.hProcess, kGiveUpMs);
            if (Failure.empty())
                Failure = "Velm.exe did not end after WM_CLOSE";
        }
        CloseHandle(Pi.hProcess);
        DeleteFiles();
        if (!Failure.empty())
            throw std::runtime_error(Failure);
        return Times;
    }

private:
    // Velmora's own Run value names this copy, as this copy writes it: another copy named there
    // would make it ask, in a box, whether Windows should start it instead.
    void ClaimOwnValue() const {
        HKEY Key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRunKey, 0, KEY_ALL_ACCESS, &Key) != ERROR_SUCCESS)
            return;
        if (RegQueryValueExA(Key, kOwnValueName, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
            const std::string Data = "\"" + FExe + "\" /S";
            RegSetValueExA(Key, kOwnValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(Data.c_str()),
                           static_cast<DWORD>(Data.size() + 1));
        }
        RegCloseKey(Key);
    }

    void DeleteFiles() const {
        for (const char* Name : {kDefaultCommandFile, kOptionsFileName})
            DeleteFileA((FDir + Name).c_str());
    }

    std::string FExe, FDir;
};

bool OwnValueExists() {
    HKEY Key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRunKey, 0, KEY_READ, &Key) != ERROR_SUCCESS)
        return false;
    const bool Exists = RegQueryValueExA(Key, kOwnValueName, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(Key);
    return Exists;
}

// Velm.exe writes its own Run value at every start; the benchmark takes it out again where it
// was not there before (the next wineboot would start Velm.exe /S).
class TOwnValueGuard {
public:
    TOwnValueGuard() : FExisted(OwnValueExists()) {}
    ~TOwnValueGuard() {
        HKEY Key = nullptr;
        if (FExisted || RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRunKey, 0, KEY_ALL_ACCESS, &Key) != ERROR_SUCCESS)
            return;
        RegDeleteValueA(Key, kOwnValueName);
        RegCloseKey(Key);
    }
    TOwnValueGuard(const TOwnValueGuard&) = delete;
    TOwnValueGuard& operator=(const TOwnValueGuard&) = delete;

private:
    bool FExisted;
};

struct TSeries {
    std::vector<double> Window, Shown, Filled, Described;
    void Add(const TStart& S) {
        Window.push_back(S.Window);
        Shown.push_back(S.Shown);
        Filled.push_back(S.Filled);
        Described.push_back(S.Described);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_views VELM_EXE [RUNS [EARLIER_VELM_EXE]]\n");
        return 2;
    }
    const int Runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    try {
        const TListPlaces Places = ListPlacesOn(ExecutableFolder());
        const std::vector<std::string>& StartupFolders = Places.StartupFolders;
        if (StartupFolders.size() < 2)
            throw std::runtime_error("fewer than two Startup folders");
        if (HANDLE Running = OpenSemaphoreA(SYNCHRONIZE, FALSE, "Velm")) {
            CloseHandle(Running);
            throw std::runtime_error("Velm.exe is running already in this prefix");
        }
        TOwnValueGuard OwnValue;
        TVelm Velm(argv[1]);
        // An earlier Velm.exe to compare with: started in turn with Velm, one of each per run and
        // each first every other run, so that both meet the same load of the machine.
        std::unique_ptr<TVelm> Earlier = argc > 3 ? std::make_unique<TVelm>(argv[3]) : nullptr;
        auto Both = [&](int Run, TSeries& Mine, TSeries& Theirs, int Files, int Values) {
            if (Earlier && Run % 2)
                Theirs.Add(Earlier->Run(Files, Values));
            Mine.Add(Velm.Run(Files, Values));
            if (Earlier && !(Run % 2))
                Theirs.Add(Earlier->Run(Files, Values));
        };

        // One start first, not counted: it writes Velmora's own value, and the first start of
        // an exe touches cold caches.
        Velm.Run(BareFolderScan(StartupFolders), BareRegistryScan() + (OwnValueExists() ? 0 : 1));
        const int EmptyFiles = BareFolderScan(StartupFolders), EmptyValues = BareRegistryScan();
        if (Earlier)
            Earlier->Run(EmptyFiles, EmptyValues);
        TSeries Empty, EarlierEmpty;
        for (int I = 0; I < Runs; ++I)
            Both(I, Empty, EarlierEmpty, EmptyFiles, EmptyValues);

        TFixture Fixture({500, 500}, {500, 500}, StartupFolders);
        Fixture.Fill();
        const int FullFiles = BareFolderScan(StartupFolders), FullValues = BareRegistryScan();
        if (FullFiles != EmptyFiles + Fixture.StartupFiles() || FullValues != EmptyValues + Fixture.RunValues())
            throw std::runtime_error("the bare scans do not find the entries just made");
        TSeries Full, EarlierFull;
        std::vector<double> BareRegs, BareFiles, Bare;
        Velm.Run(FullFiles, FullValues);
        if (Earlier)
            Earlier->Run(FullFiles, FullValues);
        BareRegistryScan();
        BareFolderScan(StartupFolders);
        for (int I = 0; I < Runs; ++I) {
            Both(I, Full, EarlierFull, FullFiles, FullValues);
            const double T0 = Now();
            BareRegistryScan();
            const double T1 = Now();
            BareFolderScan(StartupFolders);
            const double T2 = Now();
            BareRegs.push_back(T1 - T0);
            BareFiles.push_back(T2 - T1);
            Bare.push_back(T2 - T0);
        }

        const double TFull = Median(Full.Filled), TEmpty = Median(Empty.Filled), TBare = Median(Bare);
        std::printf(
            "%d Run values (500 under HKCU, 500 under HKLM), %d Startup files (500 in each of\n"
            "  %s\n  %s),\nmedian of %d runs, ms from CreateProcess:\n",
            Fixture.RunValues(), Fixture.StartupFiles(), StartupFolders[0].c_str(), StartupFolders[1].c_str(), Runs);
        std::printf(
            "                                  window made  window shown  views filled  values described  rows (files, "
            "values)\n");
        const auto Row = [](const char* What, const TSeries& S, int Files, int Values) {
            std::printf("  %-30s %11.1f %13.1f %13.1f %17.1f  %d, %d\n", What, Median(S.Window), Median(S.Shown),
                        Median(S.Filled), Median(S.Described), Files, Values);
        };
        Row("Velm.exe, entries (T_full)", Full, FullFiles, FullValues);
        Row("Velm.exe, no entries (T_empty)", Empty, EmptyFiles, EmptyValues);
        std::printf("  bare loops (T_bare): RegEnumValueA %.1f + FindFirstFileA %.1f = %.1f\n", Median(BareRegs),
                    Median(BareFiles), TBare);
        std::printf("  T_full / (T_bare + T_empty) = %.1f / (%.1f + %.1f) = %.2f   (target 2)\n", TFull, TBare, TEmpty,
                    TFull / (TBare + TEmpty));
        if (Earlier) {
            Row("earlier Velm.exe, entries", EarlierFull, FullFiles, FullValues);
            Row("earlier Velm.exe, no entries", EarlierEmpty, EmptyFiles, EmptyValues);
            // The runs of a pair met the same load: their ratios spread less than the medians.
            std::vector<double> Shown, Filled;
            for (int I = 0; I < Runs; ++I) {
                Shown.push_back(Full.Shown[I] / EarlierFull.Shown[I]);
                Filled.push_back(Full.Filled[I] / EarlierFull.Filled[I]);
            }
            std::sort(Filled.begin(), Filled.end());
            std::printf(
                "  with entries, this : earlier, median of the %d pairs: window shown %.2f, views filled %.2f"
                " (min %.2f, max %.2f)\n",
                Runs, Median(Shown), Median(Filled), Filled.front(), Filled.back());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_views: %s\n", e.what());
        return 1;
    }
    return 0;
}
