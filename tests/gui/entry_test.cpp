// The program's entry: which mode a command line picks, and only one copy at a time.
#include <gtest/gtest.h>

#include "core/commands.h"
#include "core/fileio.h"
#include "core/priority.h"
#include "core/takenrunvalues.h"
#include "support/commandfiles.h"
#include "support/mainwindow.h"
#include "support/probelog.h"
#include "support/scopedenv.h"
#include "support/wintest.h"
#include "ui/umain.h"
#include "win/listlock.h"
#include "win/restoreall.h"

using namespace wintest;

namespace {

// Startup mode runs the (here empty) command list and ends by itself, never opening the main window.
void ExpectStartup(const VelmCopy& App, const std::string& Args) {
    Process p = App.Start(Args);
    ASSERT_TRUE(p.Valid());
    bool sawMain = false;
    bool ended = WaitUntil([&] {
        sawMain = sawMain || !TopWindows(p.Id(), "TFMain").empty();
        return p.Wait(0);
    });
    EXPECT_TRUE(ended) << "args: " << Args;
    EXPECT_FALSE(sawMain) << "args: " << Args;
    EXPECT_EQ(p.ExitCode(), 0u) << "args: " << Args;
    p.Kill();
}

// Runs one of the installer's modes to its end, watching that it never shows a window; with an
// ErrorFile, that file is its standard error.
DWORD RunUnseen(const VelmCopy& App, const std::string& Args, const std::string& ErrorFile = "") {
    Process p = ErrorFile.empty() ? App.Start(Args) : Process::StartWithErrorFile(App.Exe(), Args, ErrorFile);
    EXPECT_TRUE(p.Valid());
    bool sawWindow = false;
    bool ended = WaitUntil([&] {
        sawWindow = sawWindow || !TopWindows(p.Id(), nullptr, true).empty();
        return p.Wait(0);
    });
    EXPECT_TRUE(ended) << "args: " << Args;
    EXPECT_FALSE(sawWindow) << "args: " << Args;
    DWORD code = p.ExitCode();
    p.Kill();
    return code;
}

class Entry : public MainWindowTest {
protected:
    // Interactive mode shows the main window, never the logon run's; it is closed again.
    void ExpectInteractive(const std::string& Args) {
        SCOPED_TRACE("args: " + Args);
        ASSERT_NO_FATAL_FAILURE(Start(Args));
        EXPECT_TRUE(TopWindows(proc.Id(), "TFStartup").empty());
        ASSERT_NO_FATAL_FAILURE(Close());
    }
};

}  // namespace

TEST_F(Entry, NoArgumentOrAnythingButExactSlashSOpensTheMainWindow) {
    for (const char* args : {"", "/s", "-S", "S", "/S1", "/SS", "\"/S \"", "x /S"})
        ExpectInteractive(args);
}

TEST_F(Entry, SlashSPicksStartupModeAlsoQuotedAndWithMoreArguments) {
    for (const char* args : {"/S", "\"/S\"", "/S more args", "/S /X"})
        ExpectStartup(app, args);
}

TEST_F(Entry, SecondCopyIsRefusedAndANewCopyStartsAfterTheFirstEnds) {
    ASSERT_NO_FATAL_FAILURE(Start());

    for (const char* args : {"", "/S"}) {
        Process second = app.Start(args);
        ASSERT_TRUE(second.Valid());
        MessageBoxInfo box;
        ASSERT_TRUE(WaitForMessageBox(second.Id(), box)) << "args: " << args;
        EXPECT_EQ(box.Text, "Velmora is already running");
        EXPECT_EQ(box.Buttons, std::vector<std::string>{"OK"});
        EXPECT_FALSE(box.HasErrorIcon || box.HasInfoIcon || box.HasQuestionIcon);
        EXPECT_TRUE(TopWindows(second.Id(), "TFMain").empty());
        EXPECT_TRUE(TopWindows(second.Id(), "TFStartup").empty());
        PressButton(box.Wnd, "OK");
        EXPECT_TRUE(second.Wait(10000));
        EXPECT_EQ(second.ExitCode(), 0u);
        second.Kill();
    }

    // The first copy was not disturbed.
    EXPECT_TRUE(IsWindow(main));
    ASSERT_NO_FATAL_FAILURE(Close());

    ExpectInteractive("");
}

TEST_F(Entry, RestoreAllShowsNoWindowAndWaitsUntilNoOtherCopyRuns) {
    const std::string name = "Velm Entry Restore";
    VelmCopy restorer;
    WriteCommandFile(restorer.File("comms.dat"), {{ckProgram, HKCU_ROOT, "C:\\Tools\\e.exe", "-q", 32, name, 1}});
    // The value as it was taken over, kept beside the list.
    const std::string taken = "C:\\Tools\\e.exe  -q";
    ASSERT_TRUE(WriteFileBytes(TakenRunValuesPathOf(restorer.File("comms.dat")),
                               FormatTakenRunValues({{HKCU_ROOT, name, {REG_EXPAND_SZ, taken}}})));
    const std::string list = FileText(restorer.File("comms.dat"));

    // While another copy runs, its list in memory would be saved over what went back: nothing happens.
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(RunUnseen(restorer, "/restoreall"), 1u);
    std::string data;
    EXPECT_FALSE(ReadRunValue(HKEY_CURRENT_USER, name, data));
    EXPECT_EQ(FileText(restorer.File("comms.dat")), list);
    EXPECT_NE(FileText(restorer.File(kNotRestoredNoteName)).find("Velmora was running"), std::string::npos);
    ASSERT_NO_FATAL_FAILURE(Close());

    // A copy open in another session holds only the machine-wide lock of the list: nothing happens
    // either, and the note says why.
    {
        TListLock elsewhere;
        ASSERT_EQ(elsewhere.Take(restorer.Dir()), TListLock::Held);
        EXPECT_EQ(RunUnseen(restorer, "/restoreall"), 1u);
        EXPECT_FALSE(ReadRunValue(HKEY_CURRENT_USER, name, data));
        EXPECT_EQ(FileText(restorer.File("comms.dat")), list);
        EXPECT_NE(
            FileText(restorer.File(kNotRestoredNoteName)).find("Another copy of Velmora is open on this computer"),
            std::string::npos)
            << FileText(restorer.File(kNotRestoredNoteName));
    }

    EXPECT_EQ(RunUnseen(restorer, "/restoreall"), 0u);
    DWORD type = 0;
    EXPECT_TRUE(ReadRunValue(HKEY_CURRENT_USER, name, data, &type));
    EXPECT_EQ(data, taken) << "exactly as it was taken over";
    EXPECT_EQ(type, static_cast<DWORD>(REG_EXPAND_SZ));
    DeleteRunValue(HKEY_CURRENT_USER, name);
    EXPECT_FALSE(FileExists(restorer.File("comms.dat")));
    EXPECT_FALSE(FileExists(TakenRunValuesPathOf(restorer.File("comms.dat"))));
    EXPECT_FALSE(FileExists(restorer.File(kNotRestoredNoteName)));
}

TEST_F(Entry, CommandListInstallsAPreparedListOnlyWhereThereIsNone) {
    TempDir share("velmshare");
    WriteCommandFile(share / "office.dat", {{ckInternal, 0, "", "", 100, "Office", 1}});
    EXPECT_EQ(RunUnseen(app, "/commandlist \"" + (share / "missing.dat") + "\""), 1u);
    EXPECT_FALSE(FileExists(app.File("comms.dat")));
    EXPECT_EQ(RunUnseen(app, "/commandlist \"" + (share / "office.dat") + "\""), 0u);
    EXPECT_EQ(FileText(app.File("comms.dat")), FileText(share / "office.dat"));

    WriteCommandFile(share / "other.dat", {{ckInternal, 0, "", "", 100, "Other", 1}});
    EXPECT_EQ(RunUnseen(app, "/commandlist \"" + (share / "other.dat") + "\""), 0u);
    EXPECT_EQ(FileText(app.File("comms.dat")), FileText(share / "office.dat"));
}

// Only a file that reads whole as a command list is installed (any file reads as some list: a
// program's file as thousands of commands). Anything else ends with exit code 1 and the reason on
// standard error, and no comms.dat.
TEST_F(Entry, CommandListTakesOnlyAWholeCommandListAndSaysWhy) {
    TempDir share("velmshare");
    WriteCommandFile(share / "good.dat", {{ckInternal, 0, "", "", 100, "Office", 1}});
    const std::string good = FileText(share / "good.dat");
    struct Case {
        const char* what;
        std::string args;
        const char* why;
    } cases[] = {
        {"an empty file", "\"" + (share / "empty.dat") + "\"", "is not a Velmora command list: it is empty"},
        {"a list cut short", "\"" + (share / "cut.dat") + "\"", "it ends inside command 1"},
        {"bytes after the end", "\"" + (share / "longer.dat") + "\"",
         "it goes on for 4 bytes after the end of the list"},
        {"a program's file", "\"" + app.Exe() + "\"", "is of kind 77, which no Velmora command has"},
        {"a missing file", "\"" + (share / "missing.dat") + "\"", "does not exist"},
        {"no file at all", "", "no command file is named after /commandlist"},
    };
    ASSERT_TRUE(WriteFileBytes(share / "empty.dat", ""));
    ASSERT_TRUE(WriteFileBytes(share / "cut.dat", good.substr(0, good.size() - 3)));
    ASSERT_TRUE(WriteFileBytes(share / "longer.dat", good + "more"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RunUnseen(app, "/commandlist " + c.args, share / "error.txt"), 1u);
        const std::string error = FileText(share / "error.txt");
        EXPECT_EQ(error.rfind("Velmora cannot install the prepared command list: ", 0), 0u) << error;
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
        EXPECT_FALSE(Exists(app.File("comms.dat")));
        EXPECT_FALSE(Exists(app.File("comms.dat.new")));
    }

    // The end byte alone is an empty list: it is installed.
    ASSERT_TRUE(WriteFileBytes(share / "nothing.dat", "\x03"));
    EXPECT_EQ(RunUnseen(app, "/commandlist \"" + (share / "nothing.dat") + "\"", share / "error.txt"), 0u);
    EXPECT_EQ(FileText(share / "error.txt"), "");
    EXPECT_EQ(FileText(app.File("comms.dat")), "\x03");
}

// A global CBT hook (tools/nowindow.dll) refuses the logon run's window, as a desktop that cannot
// take one would.
TEST_F(Entry, StartupRunWhoseWindowCannotBeMadeEndsAtOnceAndLeavesTheNextStartFree) {
    ProbeLog log;
    WriteCommandFile(app.File("comms.dat"), {{ckProgram, HKLM_ROOT, ProbeExe(), "-run", kNormalPriority, "Probe"}});

    {
        ScopedEnv refused("VELM_REFUSED_CLASS", "TFStartup");
        HMODULE dll = LoadLibraryA(WinPath(std::string(VELM_BIN_DIR) + "/tools/nowindow.dll").c_str());
        ASSERT_NE(dll, nullptr);
        auto proc = reinterpret_cast<HOOKPROC>(GetProcAddress(dll, "RefuseWindowHook"));
        ASSERT_NE(proc, nullptr);
        HHOOK hook = SetWindowsHookExA(WH_CBT, proc, dll, 0);
        ASSERT_NE(hook, nullptr);

        Process p = app.Start("/S");
        ASSERT_TRUE(p.Valid());
        bool ended = p.Wait(10000);
        UnhookWindowsHookEx(hook);
        FreeLibrary(dll);
        EXPECT_TRUE(ended) << "a run without its window must not wait for ever";
        EXPECT_EQ(p.ExitCode(), 3u);
        p.Kill();
    }
    EXPECT_TRUE(log.Records().empty()) << "nothing runs without the window";

    // "Velm" went with the process: the next logon run is not told that one already runs.
    Process next = app.Start("/S");
    ASSERT_TRUE(next.Valid());
    EXPECT_TRUE(next.Wait(30000));
    EXPECT_EQ(next.ExitCode(), 0u);
    next.Kill();
    EXPECT_TRUE(log.WaitForRecords(1));
}
