// Kill safety: whenever Velmora dies, the next start leaves every startup entry in exactly one
// place: its Windows place, or the command file (with its stored file). The real Velm.exe is
// killed at random moments of manage and unmanage passes and started again each time. The entries
// are the user's own (HKEY_CURRENT_USER, the user's Startup folder): they go into the user's own list.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/commands.h"
#include "core/takenrunvalues.h"
#include "support/commandfiles.h"
#include "support/mainwindow.h"
#include "support/wintest.h"
#include "ui/umain.h"

using namespace wintest;

namespace {

using Cmd = CommandRecord;

class MainWindowKilled : public MainWindowTest {
protected:
    static constexpr int kValues = 40;
    static constexpr int kFiles = 10;

    static std::string ValueName(int I) {
        char s[32];
        std::snprintf(s, sizeof s, "!VelmK %02d", I);
        return s;
    }
    static std::string ValueFile(int I) {
        char s[64];
        std::snprintf(s, sizeof s, "C:\\VelmTest\\k%02d.exe", I);
        return s;
    }
    static std::string ValueParams(int I) { return "-k " + std::to_string(I); }
    // The value's data in one of three shapes that all start the same program with the same
    // parameters; Unmanage must give back each as it was.
    static std::string ValueData(int I) {
        switch (I % 3) {
            case 0: return QuotedRun(ValueFile(I), ValueParams(I));
            case 1: return ValueFile(I) + " " + ValueParams(I);
            default: return ValueFile(I) + "  " + ValueParams(I);
        }
    }
    static std::string FileName(int I) { return "VelmK " + std::to_string(I) + ".txt"; }

    void PutEntries() {
        for (int i = 0; i < kValues; ++i)
            ASSERT_NO_FATAL_FAILURE(PutRunValue(ValueName(i), ValueData(i)));
        for (int i = 0; i < kFiles; ++i) {
            PutStartupFile(FileName(i));
            files.push_back(OwnStored(FileName(i)));
        }
    }

    // How many of the test's entries are in Velmora's keeping.
    struct Managed {
        int Values = 0;
        int Files = 0;
        bool operator==(const Managed& o) const { return Values == o.Values && Files == o.Files; }
    };
    // Entries looked at, and those found in both places or in neither, over the whole test.
    int checked = 0, inBoth = 0, inNeither = 0;

    // Every entry is in exactly one place: its Run value (with the data it had at the start) XOR a
    // command holding what the value held, whose value is kept beside the list as it was; its
    // Startup file XOR a command whose file is stored. Nothing is repaired here.
    Managed CheckEachInOnePlace(const std::string& When) {
        SCOPED_TRACE(When);
        const std::vector<Cmd> cmds = ReadCommandFile(OwnCommandFile());
        std::string keptText;
        std::vector<TTakenRunValue> kept;
        if (ReadFileBytes(TakenRunValuesPathOf(OwnCommandFile()), keptText)) {
            const auto parsed = ParseTakenRunValues(keptText);
            EXPECT_TRUE(parsed.has_value()) << "the Run values beside the list are whole";
            if (parsed)
                kept = *parsed;
        }
        auto isKept = [&](int I) {
            const TTakenRunValue entry{HKCU_ROOT, ValueName(I), {REG_SZ, ValueData(I)}};
            return std::find(kept.begin(), kept.end(), entry) != kept.end();
        };
        auto commandsOf = [&](uint8_t Kind, const std::string& Name) {
            std::vector<Cmd> found;
            for (const Cmd& c : cmds)
                if (c.Kind == Kind && (Kind == ckProgram ? c.Caption : c.FileName) == Name)
                    found.push_back(c);
            return found;
        };
        Managed managed;
        for (int i = 0; i < kValues; ++i) {
            ++checked;
            std::string data;
            const bool inRegistry = RunValue(ValueName(i), &data);
            if (inRegistry) {
                EXPECT_EQ(data, ValueData(i)) << ValueName(i) << " came back other than it was";
            }
            const std::vector<Cmd> held = commandsOf(ckProgram, ValueName(i));
            EXPECT_LE(held.size(), 1u) << ValueName(i) << " is managed twice";
            for (const Cmd& c : held) {
                EXPECT_EQ(c, Prog(ValueName(i), ValueFile(i), ValueParams(i)));
                EXPECT_TRUE(isKept(i)) << ValueName(i) << " is managed without its value kept beside the list";
            }
            inBoth += inRegistry && !held.empty();
            inNeither += !inRegistry && held.empty();
            EXPECT_NE(inRegistry, !held.empty()) << ValueName(i) << (inRegistry ? " is in both places" : " is lost");
            managed.Values += !held.empty();
        }
        for (int i = 0; i < kFiles; ++i) {
            ++checked;
            const bool inStartup = Exists(StartupFolder(1) + FileName(i));
            const bool stored = Exists(OwnStored(FileName(i)));
            const std::vector<Cmd> held = commandsOf(ckStartMenu, FileName(i));
            EXPECT_LE(held.size(), 1u) << FileName(i) << " is managed twice";
            const bool asEntry = inStartup && held.empty() && !stored;
            const bool asCommand = !inStartup && held.size() == 1 && stored;
            inBoth += inStartup && (stored || !held.empty());
            inNeither += !inStartup && !(stored && !held.empty());
            EXPECT_TRUE(asEntry || asCommand)
                << FileName(i) << ": in Startup " << inStartup << ", stored " << stored << ", commands " << held.size();
            managed.Files += asCommand;
        }
        return managed;
    }

    // Selects every test entry on the shown page.
    void SelectTestRows(HWND Page, const std::string& Prefix) {
        std::vector<int> rows;
        std::vector<std::string> all = Rows(Page);
        for (size_t i = 0; i < all.size(); ++i)
            if (StartsWith(all[i], Prefix))
                rows.push_back(static_cast<int>(i));
        SelectRows(Page, rows);
    }

    // In the running window, starts a pass: 0 manages every test value, 1 every test file, 2
    // unmanages every command. Kills the process after Delay ms, or, with INFINITE, once the pass
    // is done; returns how long that took. Nothing is asked of the window while the pass runs: a
    // message to its busy thread would only be answered after the pass. InFlight: a step's
    // journal was left behind.
    DWORD PassAndKill(int Pass, DWORD Delay, bool* InFlight = nullptr) {
        ShowPage(Pass == 1 ? 0 : 1);
        int button = TFMain::IDC_BMAN;
        int expectRows = 0;
        if (Pass == 0) {
            SelectTestRows(lbRegs, "!VelmK ");
            expectRows = ListViewCount(lv) + SelectedRowCount(lbRegs);
        } else if (Pass == 1) {
            SelectTestRows(lbStart, "VelmK ");
            expectRows = ListViewCount(lv) + SelectedRowCount(lbStart);
        } else {
            std::vector<int> all;
            for (int i = 0, n = ListViewCount(lv); i < n; ++i)
                all.push_back(i);
            SelectCommands(all);
            button = TFMain::IDC_BUNMAN;
        }
        const DWORD start = GetTickCount();
        Click(Control(button));
        if (Delay == INFINITE)
            // The views are rebuilt once, at the end of the pass.
            EXPECT_TRUE(WaitUntil([&] { return ListViewCount(lv) == expectRows; }, 60000));
        else
            Sleep(Delay);
        const DWORD ran = GetTickCount() - start;
        proc.Kill();
        EXPECT_TRUE(proc.Wait(5000));
        if (InFlight)
            *InFlight = Exists(OwnCommandFile() + ".journal");
        return ran;
    }
};

}  // namespace

TEST_F(MainWindowKilled, AfterAKillAtAnyMomentAndOneRestartEveryEntryIsInExactlyOnePlace) {
    ASSERT_NO_FATAL_FAILURE(PutEntries());

    // Killed as soon as a manage of three values has been shown: they are in the file, not in
    // the registry.
    ASSERT_NO_FATAL_FAILURE(Start());
    const int first = RowOf(lbRegs, ValueName(0));
    ASSERT_GE(first, 0);
    SelectRows(lbRegs, {first, first + 2, first + 5});
    ASSERT_NO_FATAL_FAILURE(Press(TFMain::IDC_BMAN));
    proc.Kill();
    ASSERT_TRUE(proc.Wait(5000));
    for (int i : {0, 2, 5})
        EXPECT_FALSE(RunValue(ValueName(i))) << ValueName(i);
    EXPECT_EQ(CaptionsOf(ReadCommandFile(OwnCommandFile())),
              (std::vector<std::string>{ValueName(0), ValueName(2), ValueName(5)}));
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(CheckEachInOnePlace("after a manage of three"), (Managed{3, 0}));

    // Whole passes first, to learn how long each takes; then kills at random moments inside
    // them, each followed by one restart, until enough kills have cut a step in two.
    const char* passNames[] = {"manage Run values", "manage Startup files", "unmanage all"};
    const Managed done[] = {{kValues, 0}, {kValues, kFiles}, {0, 0}};
    DWORD full[3] = {};
    for (int pass = 0; pass < 3; ++pass) {
        full[pass] = PassAndKill(pass, INFINITE);
        ASSERT_FALSE(HasFailure()) << passNames[pass];
        ASSERT_NO_FATAL_FAILURE(Start());
        EXPECT_EQ(CheckEachInOnePlace(std::string("after a whole pass: ") + passNames[pass]), done[pass])
            << passNames[pass];
    }
    std::printf("whole passes: %lu, %lu, %lu ms\n", full[0], full[1], full[2]);

    const unsigned seed = GetTickCount();
    std::mt19937 random(seed);
    std::printf("kill seed %u\n", seed);
    Managed before = done[2];
    int kills = 0, partWay = 0, inFlight = 0;
    checked = inBoth = inNeither = 0;
    for (int round = 0; round < 8 && (round < 3 || partWay < 4 || inFlight < 3); ++round) {
        for (int pass = 0; pass < 3; ++pass) {
            const DWORD delay = std::uniform_int_distribution<DWORD>(0, std::max<DWORD>(full[pass], 1))(random);
            bool cut = false;
            PassAndKill(pass, delay, &cut);
            ++kills;
            inFlight += cut;
            if (HasFatalFailure())
                return;
            ASSERT_NO_FATAL_FAILURE(Start());
            const std::string when = "round " + std::to_string(round) + ", " + passNames[pass] + ", killed after " +
                                     std::to_string(delay) + " ms" + (cut ? " between two steps" : "") + " (seed " +
                                     std::to_string(seed) + ")";
            const Managed after = CheckEachInOnePlace(when);
            EXPECT_FALSE(Exists(OwnCommandFile() + ".journal")) << when << ": the restart settled the step";
            // Part-way: some but not all of the pass's entries moved.
            const Managed target = pass == 0   ? Managed{kValues, before.Files}
                                   : pass == 1 ? Managed{before.Values, kFiles}
                                               : Managed{0, 0};
            if (!(after == before) && !(after == target))
                ++partWay;
            before = after;
        }
    }
    ASSERT_NO_FATAL_FAILURE(Close());
    std::printf(
        "kills: %d, stopped a pass part-way: %d, cut a step in two: %d; entries checked after the "
        "restarts: %d, in both places: %d, in neither: %d\n",
        kills, partWay, inFlight, checked, inBoth, inNeither);
    EXPECT_GT(partWay, 0) << "no kill fell inside a pass; seed " << seed;
    EXPECT_GT(inFlight, 0) << "no kill fell between two steps; seed " << seed;
    EXPECT_EQ(inBoth, 0);
    EXPECT_EQ(inNeither, 0);
}
