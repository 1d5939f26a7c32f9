// The launcher and command execution against the real system: what a started program receives
// (command line, working directory, priority class, show state), shortcuts, the shell path and
// the launcher's messages. The started program is tests/tools/probe.exe, which logs its start.
#include <gtest/gtest.h>

#include <objbase.h>
#include <shlobj.h>

#include <chrono>
#include <climits>
#include <tuple>

#include "core/listplaces.h"
#include "core/priority.h"
#include "support/probelog.h"
#include "support/scopedenv.h"
#include "support/wintest.h"
#include "win/handles.h"
#include "win/launchmessages.h"
#include "win/runcommand.h"
#include "win/runutils.h"
#include "win/startupfolders.h"

using namespace wintest;

namespace {

std::vector<std::string> g_messages;

void CollectMessage(const std::string& Text) {
    g_messages.push_back(Text);
}

std::string NotFound(const std::string& Name) {
    return "File not found: \"" + Name + "\"";
}

std::string WithoutTrailingBackslash(std::string Path) {
    if (Path.size() > 3 && Path.back() == '\\')
        Path.pop_back();
    return Path;
}

std::string Quoted(const std::string& Path) {
    return "\"" + Path + "\"";
}

bool SaveShortcut(const std::string& Path,
                  const std::string& Target,
                  const std::string& Arguments,
                  const std::string& WorkDir,
                  int ShowCmd) {
    ComPtr<IShellLinkA> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, link.PutVoid())))
        return false;
    link->SetPath(Target.c_str());
    link->SetArguments(Arguments.c_str());
    if (!WorkDir.empty())
        link->SetWorkingDirectory(WorkDir.c_str());
    link->SetShowCmd(ShowCmd);
    ComPtr<IPersistFile> file;
    if (FAILED(link->QueryInterface(IID_IPersistFile, file.PutVoid())))
        return false;
    WCHAR wide[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, Path.c_str(), -1, wide, MAX_PATH);
    return SUCCEEDED(file->Save(wide, TRUE));
}

int LoadedShowCmd(const std::string& Path) {
    ComPtr<IShellLinkA> link;
    ComPtr<IPersistFile> file;
    int show = -1;
    WCHAR wide[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, Path.c_str(), -1, wide, MAX_PATH);
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, link.PutVoid())) &&
        SUCCEEDED(link->QueryInterface(IID_IPersistFile, file.PutVoid())) && SUCCEEDED(file->Load(wide, STGM_READ)))
        link->GetShowCmd(&show);
    return show;
}

TCommand MakeCommand(uint8_t Kind,
                     const std::string& FileName,
                     const std::string& Params = "",
                     int32_t Value = kNormalPriority,
                     uint32_t Origin = 0,
                     uint8_t Enabled = 1) {
    TCommand c;
    c.Kind = Kind;
    c.FileName = FileName;
    c.Params = Params;
    c.Value = Value;
    c.Origin = Origin;
    c.Enabled = Enabled;
    return c;
}

class Launcher : public ::testing::Test {
protected:
    void SetUp() override {
        comInitialized_ = SUCCEEDED(CoInitialize(nullptr));
        g_messages.clear();
        SetMessageSink(CollectMessage);
        places_ = ListPlacesOn(dir_.Path());
    }
    void TearDown() override {
        SetMessageSink(nullptr);
        if (comInitialized_)
            CoUninitialize();
    }

    // A copy of the probe in a folder of the test's own.
    std::string CopyProbe(const std::string& Folder, const std::string& Name = "probe.exe") {
        CreateDirectoryA(Folder.c_str(), nullptr);
        std::string path = Folder + "\\" + Name;
        EXPECT_TRUE(CopyFileTo(ProbeExe(), path));
        return path;
    }

    ProbeRecord OneRecord() {
        EXPECT_TRUE(log_.WaitForRecords(1));
        auto records = log_.Records();
        return records.empty() ? ProbeRecord() : records.front();
    }

    TempDir dir_{"launch"};
    ProbeLog log_;
    // Velmora's folder is the test's own.
    TListPlaces places_;
    bool comInitialized_ = false;
};

}  // namespace

TEST_F(Launcher, EachPriorityClassArrives) {
    for (const TPriorityClass& c : kPriorityClasses)
        RunWithPriority(ProbeExe(), std::to_string(c.Value), static_cast<DWORD>(c.Value));
    ASSERT_TRUE(log_.WaitForRecords(kPriorityClasses.size()));
    for (const TPriorityClass& c : kPriorityClasses) {
        ProbeRecord r;
        ASSERT_TRUE(log_.Find(std::to_string(c.Value), r)) << c.Name;
        EXPECT_EQ(r.Priority, static_cast<DWORD>(c.Value)) << c.Name;
    }
    EXPECT_TRUE(g_messages.empty());
}

// A command file can carry any Value: only the six classes reach the creation flags, anything
// else (0, CREATE_SUSPENDED, a class with more flags) starts the program running, as Normal.
TEST_F(Launcher, ValueThatIsNoPriorityClassStartsTheProgramRunningAsNormal) {
    const struct {
        const char* Tag;
        DWORD Value;
    } cases[] = {
        {"zero", 0},
        {"suspended", CREATE_SUSPENDED},
        {"high-suspended", HIGH_PRIORITY_CLASS | CREATE_SUSPENDED},
        {"debug", DEBUG_PROCESS},
        {"all-ones", 0xFFFFFFFFu},
    };
    for (const auto& c : cases)
        RunWithPriority(ProbeExe(), c.Tag, c.Value);
    // A probe left suspended would never write its record.
    ASSERT_TRUE(log_.WaitForRecords(std::size(cases)));
    for (const auto& c : cases) {
        ProbeRecord r;
        ASSERT_TRUE(log_.Find(c.Tag, r)) << c.Tag;
        EXPECT_EQ(r.Priority, static_cast<DWORD>(kNormalPriority)) << c.Tag;
    }
}

TEST_F(Launcher, CommandLineIsTheQuotedProgramThenTheParameters) {
    struct Case {
        std::string params;
        int argc;
        std::string arg1;
    };
    const Case cases[] = {
        {"-min", 2, "-min"},
        {"", 1, ""},
        {"-a \"b c\" d", 4, "-a"},
    };
    for (const Case& c : cases) {
        ProbeLog log;
        RunWithPriority(ProbeExe(), c.params, kNormalPriority);
        ASSERT_TRUE(log.WaitForRecords(1)) << c.params;
        ProbeRecord r = log.Records().front();
        EXPECT_EQ(r.CommandLine, c.params.empty() ? Quoted(ProbeExe()) : Quoted(ProbeExe()) + " " + c.params);
        EXPECT_EQ(r.Argc, c.argc) << c.params;
        EXPECT_EQ(r.Arg1, c.arg1) << c.params;
        EXPECT_EQ(r.Exe, ProbeExe());
        EXPECT_EQ(r.Show, -1) << "no show state of Velmora's own";
    }
    EXPECT_TRUE(g_messages.empty());
}

TEST_F(Launcher, WorkingDirectoryIsTheProgramsFolder) {
    std::string folder = dir_ / "in a folder";
    std::string probe = CopyProbe(folder);
    RunWithPriority(probe, "-x", kNormalPriority);
    ProbeRecord r = OneRecord();
    EXPECT_EQ(WithoutTrailingBackslash(r.Cwd), folder);
    EXPECT_EQ(r.Exe, probe);
}

TEST_F(Launcher, AfterAStartNoHandleOfTheNewProcessStaysOpen) {
    // High makes the launcher correct the class through the process handle before it lets go.
    RunWithPriority(ProbeExe(), "-h", kHighPriority);
    ProbeRecord r = OneRecord();
    ASSERT_NE(r.Pid, 0u);
    // Once the probe has ended, its process object lives on only while someone holds a handle.
    EXPECT_TRUE(WaitUntil([&] {
        UniqueKernelHandle h(OpenProcess(SYNCHRONIZE, FALSE, r.Pid));
        return !h;
    }));
}

TEST_F(Launcher, BatchFilesGoThroughTheShellWithoutAnExistenceCheck) {
    std::string bat = dir_ / "run.BAT";
    ASSERT_TRUE(WriteFileBytes(bat, "@\"" + ProbeExe() + "\" %*\r\n"));
    RunWithPriority(bat, "-min", kHighPriority);
    ProbeRecord r = OneRecord();
    EXPECT_EQ(r.Arg1, "-min");
    EXPECT_TRUE(g_messages.empty());

    // Only the shell reports a missing batch file: one message, not the launcher's two.
    std::string gone = dir_ / "gone.Bat";
    RunWithPriority(gone, "", kNormalPriority);
    EXPECT_EQ(g_messages, std::vector<std::string>{NotFound(gone)});
}

TEST_F(Launcher, MissingProgramIsReportedByTheLauncherAndAgainByTheShell) {
    std::string missing = dir_ / "missing.exe";
    RunWithPriority(missing, "-x", kNormalPriority);
    EXPECT_EQ(g_messages, (std::vector<std::string>{NotFound(missing), NotFound(missing)}));

    // A bare name that is nowhere to be found is not handed to the shell, which would look for it
    // in Velmora's own folder: one message.
    g_messages.clear();
    std::string bare = "velm-no-such-program.exe";
    RunWithPriority(bare, "-x", kNormalPriority);
    EXPECT_EQ(g_messages, std::vector<std::string>{NotFound(bare)});
}

// The logon run's starts show nothing and ask nothing: what went wrong comes back in the result.
TEST_F(Launcher, SilentStartsShowNoBoxAndSayWhatWentWrong) {
    const std::string missing = dir_ / "missing.exe";
    const std::string bare = "velm-no-such-program.exe";
    const std::string batch = dir_ / "gone.bat";
    const std::string document = dir_ / "notes.velmnoassoc";
    ASSERT_TRUE(WriteFileBytes(document, "a file of a type nothing opens"));
    struct Case {
        std::string file;
        TLaunch::TResult result;
        std::string problem;  // the start of it
    };
    const Case cases[] = {
        {missing, TLaunch::lrNotFound, NotFound(missing)},
        {bare, TLaunch::lrNotFound, NotFound(bare)},
        {batch, TLaunch::lrNotFound, NotFound(batch)},
        {document, TLaunch::lrFailed, "Windows cannot open " + Quoted(document) + ": "},
        {ProbeExe(), TLaunch::lrProcess, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TLaunch launch = RunWithPriority(c.file, "-silent", kNormalPriority, "", kDefaultShow, "", TLaunchUi::Silent);
        EXPECT_EQ(launch.Result, c.result);
        EXPECT_EQ(launch.Problem.substr(0, c.problem.size()), c.problem);
        EXPECT_EQ(launch.Problem.empty(), c.problem.empty()) << launch.Problem;
    }
    EXPECT_EQ(OneRecord().Arg1, "-silent");
    EXPECT_TRUE(g_messages.empty()) << g_messages.front();
}

// Windows refuses to start a program whose manifest asks for administrator rights that the caller
// lacks (error 740; Wine starts it elevated, so the refusal is handed in here): at logon it is
// left alone, as Windows leaves such a Run value; where the user may be asked (the main window's
// Test) the shell starts it, through the consent prompt on Windows.
TEST_F(Launcher, AProgramThatNeedsAdministratorRightsIsStartedOnlyWhereTheUserMayBeAsked) {
    const DWORD kElevationRequired = 740;
    TLaunch skipped =
        LaunchAfterRefusal(kElevationRequired, ProbeExe(), "-elevated", "", SW_SHOWNORMAL, TLaunchUi::Silent);
    EXPECT_EQ(skipped.Result, TLaunch::lrNeedsElevation);
    EXPECT_EQ(skipped.Problem, "Not started, it needs administrator rights: " + Quoted(ProbeExe()));
    EXPECT_FALSE(skipped.Process);
    EXPECT_FALSE(log_.WaitForRecords(1, 1000)) << "started all the same";

    TLaunch asked = LaunchAfterRefusal(kElevationRequired, ProbeExe(), "-asked", "", SW_SHOWNORMAL, TLaunchUi::Boxes);
    EXPECT_EQ(asked.Result, TLaunch::lrShell);
    EXPECT_EQ(OneRecord().Arg1, "-asked");

    // Any other refusal goes to the shell, silent or not.
    ProbeLog log;
    TLaunch shell =
        LaunchAfterRefusal(ERROR_BAD_EXE_FORMAT, ProbeExe(), "-shell", "", SW_SHOWNORMAL, TLaunchUi::Silent);
    EXPECT_EQ(shell.Result, TLaunch::lrShell);
    ASSERT_TRUE(log.WaitForRecords(1));
    EXPECT_EQ(log.Records().front().Arg1, "-shell");
    EXPECT_TRUE(g_messages.empty());
}

// What the logon run records of a command that did not start, and what it shows in its window.
TEST_F(Launcher, ACommandThatCannotStartSaysWhyWithoutABoxInTheLogonRun) {
    CreateDirectoryA(places_.StorageRoot().c_str(), nullptr);
    const std::string document = dir_ / "notes.velmnoassoc";
    ASSERT_TRUE(WriteFileBytes(document, "a file of a type nothing opens"));
    struct Case {
        TCommand command;
        TOutcome outcome;
        std::string problem;  // the start of it
        bool detail;          // the record says why it was skipped
    };
    const Case cases[] = {
        {MakeCommand(ckProgram, dir_ / "missing.exe", "-x", kNormalPriority, HKLM_ROOT), TOutcome::NotFound,
         NotFound(dir_ / "missing.exe"), false},
        {MakeCommand(ckStartMenu, "gone.exe", "", kNormalPriority, 1), TOutcome::NotFound,
         NotFound(places_.StoredFilePath(1, "gone.exe")), false},
        {MakeCommand(ckProgram, document, "", kNormalPriority, HKLM_ROOT), TOutcome::Skipped,
         "Windows cannot open " + Quoted(document), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem);
        TCommand command = c.command;
        UniqueKernelHandle previous;
        const TCommandResult result = RunCommand(command, places_, previous, TLaunchUi::Silent);
        EXPECT_EQ(result.Outcome, c.outcome);
        EXPECT_EQ(result.Problem.substr(0, c.problem.size()), c.problem);
        EXPECT_EQ(result.Detail, c.detail ? result.Problem : std::string());
        EXPECT_FALSE(previous);
    }
    EXPECT_TRUE(g_messages.empty()) << g_messages.front();

    // The main window's Test still shows its box.
    TCommand test = cases[0].command;
    EXPECT_EQ(RunCommand(test, places_).Outcome, TOutcome::NotFound);
    EXPECT_FALSE(g_messages.empty());
}

TEST_F(Launcher, BareNameOnTheSearchPathStartsWithoutAMessage) {
    ScopedEnv env("PATH", ProbeDir() + ";" + ScopedEnv::Get("PATH"));
    for (const char* name : {"probe.exe", "PROBE", "probe"}) {
        ProbeLog log;
        RunWithPriority(name, "-bare", kAboveNormalPriority);
        ASSERT_TRUE(log.WaitForRecords(1)) << name;
        ProbeRecord r = log.Records().front();
        EXPECT_EQ(r.CommandLine.substr(0, 1), "\"") << name;
        EXPECT_EQ(r.Arg1, "-bare") << name;
        EXPECT_EQ(r.Priority, static_cast<DWORD>(kAboveNormalPriority)) << name;
        EXPECT_EQ(WithoutTrailingBackslash(r.Cwd), WithoutTrailingBackslash(ProbeDir())) << name;
    }
    EXPECT_TRUE(g_messages.empty());
}

// A program put beside Velmora or into the current folder under the name that a command gives
// bare is never started in place of the one Windows would find, even with both folders on PATH.
TEST_F(Launcher, BareNameIsNeverLookedForInVelmorasOrTheCurrentFolder) {
    const std::string name = "velmbare.exe";
    TempDir onPath("onpath"), current("cwd");
    for (const std::string& folder : {dir_.Path(), current.Path()}) {
        CopyProbe(WithoutTrailingBackslash(folder), name);
        ASSERT_TRUE(WriteFileBytes(folder + "velmbare.bat", "@\"" + ProbeExe() + "\" -bat\r\n"));
    }
    // Back to the old current folder before the new one is removed.
    struct CurrentFolder {
        CurrentFolder() { GetCurrentDirectoryA(MAX_PATH, old); }
        ~CurrentFolder() { SetCurrentDirectoryA(old); }
        char old[MAX_PATH] = {};
    } restore;
    ASSERT_TRUE(SetCurrentDirectoryA(current.Path().c_str()));
    // Velmora's folder by name, the current folder as PATH can name it.
    const std::string ownAndCurrent = dir_.Path() + ";.;.\\;;";
    {
        const std::string expected = CopyProbe(WithoutTrailingBackslash(onPath.Path()), name);
        ScopedEnv env("PATH", ownAndCurrent + onPath.Path() + ";" + ScopedEnv::Get("PATH"));
        for (const char* given : {"velmbare.exe", "velmbare"}) {
            ProbeLog log;
            RunWithPriority(given, "-bare", kNormalPriority, "", kDefaultShow, dir_.Path());
            ASSERT_TRUE(log.WaitForRecords(1)) << given;
            EXPECT_EQ(log.Records().front().Exe, expected) << given;
        }
        EXPECT_TRUE(g_messages.empty());
    }
    {
        // Found nowhere else: reported, and nothing starts.
        ScopedEnv env("PATH", ownAndCurrent + ScopedEnv::Get("PATH"));
        ProbeLog log;
        for (const char* given : {"velmbare.exe", "velmbare.bat"})
            RunWithPriority(given, "-x", kNormalPriority, "", kDefaultShow, dir_.Path());
        EXPECT_EQ(g_messages, (std::vector<std::string>{NotFound("velmbare.exe"), NotFound("velmbare.bat")}));
        EXPECT_FALSE(log.WaitForRecords(1, 1000));
    }
}

TEST_F(Launcher, EnvironmentReferencesInTheProgramPathAreExpanded) {
    ScopedEnv env("VELM_TOOLS", WithoutTrailingBackslash(ProbeDir()));
    RunWithPriority("%VELM_TOOLS%\\probe.exe", "-env", kIdlePriority);
    ProbeRecord r = OneRecord();
    EXPECT_EQ(r.CommandLine, Quoted(ProbeExe()) + " -env");
    EXPECT_EQ(r.Priority, static_cast<DWORD>(kIdlePriority));
    EXPECT_TRUE(g_messages.empty());
}

TEST_F(Launcher, ShortcutInStorageStartsItsTargetAsTheShortcutSays) {
    std::string work = dir_ / "work";
    CreateDirectoryA(work.c_str(), nullptr);
    CreateDirectoryA(places_.StorageRoot().c_str(), nullptr);
    CreateDirectoryA(places_.StorageFolder(1).c_str(), nullptr);
    std::string link = places_.StoredFilePath(1, "Tray.LNK");
    ASSERT_TRUE(SaveShortcut(link, ProbeExe(), "-tray", work, SW_SHOWMINNOACTIVE));

    TCommand c = MakeCommand(ckStartMenu, "Tray.LNK", "-params-play-no-part", kBelowNormalPriority, 1);
    RunCommand(c, places_);
    ProbeRecord r = OneRecord();
    EXPECT_EQ(r.CommandLine, Quoted(ProbeExe()) + " -tray");
    EXPECT_EQ(WithoutTrailingBackslash(r.Cwd), work);
    // Wine 8 loses a shortcut's show state when it loads the link (it always reads back
    // SW_SHOWNORMAL); what the link object reports is what must reach the program.
    EXPECT_EQ(r.Show, LoadedShowCmd(link));
    EXPECT_EQ(r.Priority, static_cast<DWORD>(kBelowNormalPriority));
    EXPECT_TRUE(g_messages.empty());
}

TEST_F(Launcher, ShowStateReachesTheProgram) {
    for (int show : {SW_SHOWMINNOACTIVE, SW_SHOWMAXIMIZED, SW_SHOWNORMAL}) {
        ProbeLog log;
        RunWithPriority(ProbeExe(), "-show", kNormalPriority, "", show);
        ASSERT_TRUE(log.WaitForRecords(1)) << show;
        EXPECT_EQ(log.Records().front().Show, show);
    }
}

TEST_F(Launcher, ShortcutWithoutWorkingDirectoryRunsInItsTargetsFolder) {
    CreateDirectoryA(places_.StorageRoot().c_str(), nullptr);
    CreateDirectoryA(places_.StorageFolder(0).c_str(), nullptr);
    ASSERT_TRUE(SaveShortcut(places_.StoredFilePath(0, "plain.lnk"), ProbeExe(), "", "", SW_SHOWNORMAL));
    TCommand c = MakeCommand(ckStartMenu, "plain.lnk", "-x", kNormalPriority, 0);
    RunCommand(c, places_);
    ProbeRecord r = OneRecord();
    EXPECT_EQ(r.CommandLine, Quoted(ProbeExe()));
    EXPECT_EQ(WithoutTrailingBackslash(r.Cwd), WithoutTrailingBackslash(ProbeDir()));
    EXPECT_EQ(r.Show, SW_SHOWNORMAL);
}

TEST_F(Launcher, ShortcutWhoseStartInFolderIsGoneRunsInItsTargetsFolder) {
    CreateDirectoryA(places_.StorageRoot().c_str(), nullptr);
    CreateDirectoryA(places_.StorageFolder(0).c_str(), nullptr);
    ASSERT_TRUE(
        SaveShortcut(places_.StoredFilePath(0, "gone.lnk"), ProbeExe(), "-gone", dir_ / "removed", SW_SHOWNORMAL));
    // Velmora's own current folder is somewhere else again, so that it cannot pass for either.
    char old[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, old);
    ASSERT_TRUE(SetCurrentDirectoryA(dir_.Path().c_str()));
    TCommand c = MakeCommand(ckStartMenu, "gone.lnk", "", kNormalPriority, 0);
    RunCommand(c, places_);
    SetCurrentDirectoryA(old);
    ProbeRecord r = OneRecord();
    EXPECT_EQ(r.Arg1, "-gone");
    EXPECT_EQ(WithoutTrailingBackslash(r.Cwd), WithoutTrailingBackslash(ProbeDir()));
    EXPECT_TRUE(g_messages.empty());
}

TEST_F(Launcher, EnvironmentReferencesInAShortcutsWorkingDirectoryAreExpanded) {
    std::string work = dir_ / "work";
    CreateDirectoryA(work.c_str(), nullptr);
    ScopedEnv env("VELM_WORK", work);
    CreateDirectoryA(places_.StorageRoot().c_str(), nullptr);
    CreateDirectoryA(places_.StorageFolder(2).c_str(), nullptr);
    ASSERT_TRUE(SaveShortcut(places_.StoredFilePath(2, "env.lnk"), ProbeExe(), "-env", "%VELM_WORK%", SW_SHOWNORMAL));
    TCommand c = MakeCommand(ckStartMenu, "env.lnk", "", kNormalPriority, 2);
    RunCommand(c, places_);
    ProbeRecord r = OneRecord();
    EXPECT_EQ(r.Arg1, "-env");
    EXPECT_EQ(WithoutTrailingBackslash(r.Cwd), work);
    EXPECT_TRUE(g_messages.empty());
}

TEST_F(Launcher, StoredFileThatIsNoShortcutStartsFromItsStorageFolder) {
    CreateDirectoryA(places_.StorageRoot().c_str(), nullptr);
    std::string probe = CopyProbe(WithoutTrailingBackslash(places_.StorageFolder(0)));
    TCommand c = MakeCommand(ckStartMenu, "probe.exe", "-params-play-no-part", kNormalPriority, 0);
    RunCommand(c, places_);
    ProbeRecord r = OneRecord();
    EXPECT_EQ(r.CommandLine, Quoted(probe));
    EXPECT_EQ(WithoutTrailingBackslash(r.Cwd), WithoutTrailingBackslash(places_.StorageFolder(0)));
}

TEST_F(Launcher, MissingStoredFilesAreReported) {
    CreateDirectoryA(places_.StorageRoot().c_str(), nullptr);
    TCommand program = MakeCommand(ckStartMenu, "gone.exe", "", kNormalPriority, 1);
    RunCommand(program, places_);
    ASSERT_FALSE(g_messages.empty());
    EXPECT_EQ(g_messages.front(), NotFound(places_.StoredFilePath(1, "gone.exe")));

    // A shortcut that is gone has no target: the launcher names none.
    g_messages.clear();
    TCommand link = MakeCommand(ckStartMenu, "gone.lnk", "", kNormalPriority, 1);
    RunCommand(link, places_);
    ASSERT_FALSE(g_messages.empty());
    EXPECT_EQ(g_messages.front(), NotFound(""));
}

// A command file may come from anywhere: a start-menu command that names a path, a device or a
// Startup folder this Windows lacks starts nothing, not even a program that is really there.
TEST_F(Launcher, StartMenuCommandThatNamesNoStoredFileIsNeverStarted) {
    CreateDirectoryA(places_.StorageRoot().c_str(), nullptr);
    const std::string stored = CopyProbe(WithoutTrailingBackslash(places_.StorageFolder(0)));
    const std::string outside = CopyProbe(WithoutTrailingBackslash(places_.Folder));
    CopyProbe(places_.StorageFolder(0) + "sub");
    CopyProbe(WithoutTrailingBackslash(places_.StorageFolder(7)));
    const TCommand refused[] = {
        MakeCommand(ckStartMenu, "..\\..\\probe.exe"),
        MakeCommand(ckStartMenu, "sub\\probe.exe"),
        MakeCommand(ckStartMenu, "sub/probe.exe"),
        MakeCommand(ckStartMenu, outside),
        MakeCommand(ckStartMenu, "probe.exe.", "", kNormalPriority, 0),
        MakeCommand(ckStartMenu, "probe.exe", "", kNormalPriority, 7),
        MakeCommand(ckStartMenu, "NUL.exe"),
        MakeCommand(ckStartMenu, ""),
    };
    for (TCommand c : refused)
        RunCommand(c, places_);
    EXPECT_EQ(g_messages, std::vector<std::string>{});

    // A bare name in a folder this Windows has starts, and is the only start.
    TCommand fine = MakeCommand(ckStartMenu, "probe.exe");
    RunCommand(fine, places_);
    ProbeRecord r = OneRecord();
    EXPECT_EQ(r.CommandLine, Quoted(stored));
    Sleep(500);
    EXPECT_EQ(log_.Records().size(), 1u) << "started from outside the storage folders";
}

TEST_F(Launcher, ShortcutPathTooLongForALinkLeavesThePresetValues) {
    std::string path = "C:\\" + std::string(300, 'a') + ".lnk";
    std::string target = "keep-target", args = "keep-args", workDir = "keep-dir";
    int show = 12345;
    ResolveShortcut(path, target, args, workDir, show);
    EXPECT_EQ(target, "keep-target");
    EXPECT_EQ(args, "keep-args");
    EXPECT_EQ(workDir, "keep-dir");
    EXPECT_EQ(show, 12345);
}

TEST_F(Launcher, DisabledAndUnknownCommandsDoNothing) {
    const TCommand cases[] = {
        MakeCommand(ckProgram, dir_ / "missing.exe", "", kNormalPriority, HKLM_ROOT, 0),
        MakeCommand(ckStartMenu, "missing.lnk", "", kNormalPriority, 0, 0),
        MakeCommand(ckInternal, "", "", INT_MAX, 0, 0),  // would wait for weeks if run
        MakeCommand(ckEndOfList, dir_ / "missing.exe", "", kNormalPriority, 0, 1),
        MakeCommand(7, dir_ / "missing.exe", "", kNormalPriority, 0, 1),
    };
    for (TCommand c : cases)
        RunCommand(c, places_);
    EXPECT_TRUE(g_messages.empty());

    // Any byte but 0 counts as enabled.
    TCommand c = MakeCommand(ckProgram, dir_ / "missing.exe", "", kNormalPriority, HKLM_ROOT, 2);
    RunCommand(c, places_);
    EXPECT_FALSE(g_messages.empty());
}

TEST(Delay, TimeIsTheValueKeptWithinTheDialogsRange) {
    struct Case {
        uint8_t kind;
        uint32_t origin;
        int32_t value;
        uint8_t enabled;
        DWORD expected;
    };
    const Case cases[] = {
        {ckInternal, 0, 5000, 1, 5000},
        {ckInternal, 0, 0, 1, 0},
        {ckInternal, 0, 1000000, 1, 1000000},
        {ckInternal, 0, 1000001, 1, 1000000},
        {ckInternal, 0, INT32_MAX, 1, 1000000},
        {ckInternal, 0, -1, 1, 0},  // the all-ones value would otherwise wait for ever
        {ckInternal, 0, INT32_MIN, 1, 0},
        {ckInternal, 1, 5000, 1, 0},  // only Origin 0 is a Delay: a Wait until ready is none
        {ckInternal, 5, 5000, 1, 0},
        {ckInternal, 0, 5000, 0, 0},
        {ckProgram, 0, 5000, 1, 0},
        {ckStartMenu, 0, 5000, 1, 0},
    };
    for (const Case& c : cases) {
        TCommand cmd = MakeCommand(c.kind, "", "", c.value, c.origin, c.enabled);
        EXPECT_EQ(DelayTime(cmd), c.expected) << "kind " << int(c.kind) << " origin " << c.origin << " value "
                                              << c.value << " enabled " << int(c.enabled);
    }
}

TEST(WaitUntilReady, LongestWaitIsTheValueOfAWaitKeptWithinTheDialogsRange) {
    const std::tuple<uint8_t, uint32_t, int32_t, uint8_t, DWORD> cases[] = {
        {ckInternal, kWaitUntilReadyCommand, 5000, 1, 5000},
        {ckInternal, kWaitUntilReadyCommand, INT32_MAX, 1, 1000000},
        {ckInternal, kWaitUntilReadyCommand, -1, 1, 0},
        {ckInternal, kWaitUntilReadyCommand, 5000, 0, 0},
        {ckInternal, kDelayCommand, 5000, 1, 0},
        {ckInternal, 2, 5000, 1, 0},
        {ckProgram, kWaitUntilReadyCommand, 5000, 1, 0},
    };
    for (const auto& [kind, origin, value, enabled, expected] : cases) {
        TCommand cmd = MakeCommand(kind, "", "", value, origin, enabled);
        EXPECT_EQ(LongestReadyWait(cmd), expected) << int(kind) << " " << origin << " " << value << " " << int(enabled);
    }
}

// The runner hands a program's process from one command to the next: a wait after a command that
// started nothing, after an internal command that this Velmora does not know, or on its own, has
// nothing to wait for and returns at once.
TEST_F(Launcher, WaitUntilReadyWaitsOnlyForTheProgramJustBeforeIt) {
    TCommand wait = MakeCommand(ckInternal, "", "", 60000, kWaitUntilReadyCommand);
    TCommand program = MakeCommand(ckProgram, ProbeExe(), "-first");
    TCommand unknown = MakeCommand(ckInternal, "", "", 60000, 7);
    TCommand disabled = MakeCommand(ckProgram, ProbeExe(), "-off", kNormalPriority, HKLM_ROOT, 0);

    UniqueKernelHandle previous;
    TCommandResult started = RunCommand(program, places_, previous);
    EXPECT_EQ(started.Outcome, TOutcome::Started);
    EXPECT_NE(started.ProcessId, 0u);
    ASSERT_TRUE(previous);
    EXPECT_EQ(GetProcessId(previous.Get()), started.ProcessId);

    for (TCommand* between : {&unknown, &disabled}) {
        ASSERT_EQ(RunCommand(program, places_, previous).Outcome, TOutcome::Started);
        auto start = std::chrono::steady_clock::now();
        EXPECT_NE(RunCommand(*between, places_, previous).Outcome, TOutcome::Started);
        EXPECT_FALSE(previous) << "the handle goes after the next command";
        EXPECT_EQ(RunCommand(wait, places_, previous).Outcome, TOutcome::NothingToWait);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
    EXPECT_EQ(RunCommand(wait, places_).Outcome, TOutcome::NothingToWait);
    EXPECT_EQ(RunCommand(unknown, places_).Outcome, TOutcome::NoAction);
    // The probe ends at once: a process that has ended is ready.
    ASSERT_EQ(RunCommand(program, places_, previous).Outcome, TOutcome::Started);
    EXPECT_EQ(RunCommand(wait, places_, previous).Outcome, TOutcome::Ready);
    EXPECT_FALSE(previous);
}

TEST_F(Launcher, ProgramWithoutWindowsIsReadyOnceItsProcessorUseIsLow) {
    struct Case {
        const char* params;  // busy ms, then quiet ms
        DWORD longest;
        TOutcome outcome;
        long atLeastMs, belowMs;
    };
    const Case cases[] = {
        {"1000 20000", 10000, TOutcome::Ready, 900, 8000},
        {"20000 0", 1500, TOutcome::GaveUp, 1400, 8000},
    };
    for (const Case& c : cases) {
        TLaunch launch = RunWithPriority(ToolExe("cpu_probe"), c.params, kNormalPriority);
        ASSERT_EQ(launch.Result, TLaunch::lrProcess) << c.params;
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(WaitUntilReady(launch.Process.Get(), c.longest), c.outcome) << c.params;
        auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        EXPECT_GE(took.count(), c.atLeastMs) << c.params;
        EXPECT_LT(took.count(), c.belowMs) << c.params;
        TerminateProcess(launch.Process.Get(), 0);
    }
}

TEST(Delay, WaitsAtLeastItsTime) {
    TCommand c = MakeCommand(ckInternal, "", "", 300, 0, 1);
    auto start = std::chrono::steady_clock::now();
    RunCommand(c, TListPlaces());
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_GE(waited.count(), 250);
}
