// The real Velm.exe trusts at logon only what nobody else may change: a run whose folder, files or
// storage folders any user may change starts nothing and says why; options.ini cannot point the
// run at a list elsewhere; no DLL or program put beside Velm.exe (or into the current folder) is
// loaded or started in place of Windows' own.
#include <gtest/gtest.h>

#include <windows.h>

#include <cctype>

#include "core/commands.h"
#include "core/priority.h"
#include "support/commandfiles.h"
#include "support/mainwindow.h"
#include "support/networkdrive.h"
#include "support/permissions.h"
#include "support/probelog.h"
#include "support/scopedenv.h"
#include "support/wintest.h"
#include "ui/umain.h"

using namespace wintest;

namespace {

CommandRecord Program(const std::string& Params, const std::string& FileName = ProbeExe()) {
    return {ckProgram, HKLM_ROOT, FileName, Params, kNormalPriority, "Probe " + Params};
}

// The text of the run's window that says why it started nothing; empty while there is none.
std::string RefusalText(HWND Form) {
    for (HWND label : Children(Form, "Static")) {
        std::string text = WindowText(label);
        if (text.rfind("Velmora started nothing.", 0) == 0)
            return text;
    }
    return std::string();
}

std::string PlantedDll() {
    return WinPath(std::string(VELM_BIN_DIR) + "/tools/planted.dll");
}

}  // namespace

TEST(LogonTrust, RunStartsNothingWhenAnyUserMayChangeWhatItReads) {
    struct Case {
        const char* unsafe;  // in Velmora's folder; "." is the folder itself
        const char* options;
    };
    const Case cases[] = {
        {"comms.dat", nullptr},
        {"options.ini", "[]\r\nCommands=comms.dat\r\n"},
        {"work.dat", "[]\r\nCommands=work.dat\r\n"},
        // What Unmanage writes back into the Run keys, beside the list options.ini names.
        {"comms.dat.runvalues", nullptr},
        {"work.dat.runvalues", "[]\r\nCommands=work.dat\r\n"},
        {".", nullptr},
        {"startmenu", nullptr},
        {"startmenu\\2", nullptr},
        {"Velm.exe", nullptr},
        {"startmenu\\1\\Notes.lnk", nullptr},
    };
    for (const Case& c : cases) {
        VelmCopy app;
        ProbeLog log;
        WriteCommandFile(app.File("comms.dat"), {Program("-comms")});
        WriteCommandFile(app.File("work.dat"), {Program("-work")});
        if (c.options) {
            ASSERT_TRUE(WriteFileBytes(app.File("options.ini"), c.options));
        }
        for (const char* folder : {"startmenu", "startmenu\\0", "startmenu\\1", "startmenu\\2"})
            ASSERT_TRUE(CreateDirectoryA(app.File(folder).c_str(), nullptr));
        const std::string unsafe =
            std::string(c.unsafe) == "." ? app.Dir().substr(0, app.Dir().size() - 1) : app.File(c.unsafe);
        // A stored file, which the run would start.
        if (!Exists(unsafe)) {
            ASSERT_TRUE(WriteFileBytes(unsafe, "stored")) << unsafe;
        }
        ASSERT_TRUE(GrantEveryoneWrite(unsafe)) << unsafe;

        Process p = app.Start("/S");
        ASSERT_TRUE(p.Valid());
        HWND form = WaitForTopWindow(p.Id(), "TFStartup");
        ASSERT_NE(form, nullptr) << c.unsafe;
        std::string text;
        ASSERT_TRUE(WaitUntil([&] { return !(text = RefusalText(form)).empty(); })) << c.unsafe;
        EXPECT_NE(text.find("\"" + unsafe + "\""), std::string::npos) << text;
        EXPECT_NE(text.find("Everyone may change"), std::string::npos) << text;
        EXPECT_TRUE(IsWindowVisible(form));
        EXPECT_TRUE(TopWindows(p.Id(), "#32770").empty()) << "no box that waits for an answer";

        // The window can be put away at once; the run has started nothing and says so in its
        // exit code.
        PostMessageA(form, WM_CLOSE, 0, 0);
        ASSERT_TRUE(p.Wait(10000)) << c.unsafe;
        EXPECT_EQ(p.ExitCode(), 2u) << c.unsafe;
        EXPECT_FALSE(log.WaitForRecords(1, 1000)) << c.unsafe;
    }
}

TEST(LogonTrust, RefusalStaysAFewSecondsThenTheRunEnds) {
    VelmCopy app;
    WriteCommandFile(app.File("comms.dat"), {Program("-comms")});
    ASSERT_TRUE(GrantEveryoneWrite(app.File("comms.dat")));
    Process p = app.Start("/S");
    ASSERT_TRUE(p.Valid());
    HWND form = WaitForTopWindow(p.Id(), "TFStartup");
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return !RefusalText(form).empty(); }));
    SaveScreenshot(form, "startup-refused");
    // Long enough to be read, and gone by itself well before the logon is over.
    EXPECT_FALSE(p.Wait(4000));
    EXPECT_TRUE(p.Wait(8000));
    EXPECT_EQ(p.ExitCode(), 2u);
    p.Kill();
}

TEST(LogonTrust, SafeLayoutRunsAsBefore) {
    VelmCopy app;
    ProbeLog log;
    ASSERT_TRUE(WriteFileBytes(app.File("options.ini"), "[]\r\nCommands=comms.dat\r\n"));
    for (const char* folder : {"startmenu", "startmenu\\0", "startmenu\\1", "startmenu\\2"})
        ASSERT_TRUE(CreateDirectoryA(app.File(folder).c_str(), nullptr));
    ASSERT_TRUE(CopyFileTo(ProbeExe(), app.File("startmenu\\1\\stored.exe")));
    WriteCommandFile(app.File("comms.dat"),
                     {Program("-program"), {ckStartMenu, 1, "stored.exe", "", kNormalPriority, "Stored", 1}});
    Process p = app.Start("/S");
    ASSERT_TRUE(p.Valid());
    ASSERT_TRUE(p.Wait(30000));
    EXPECT_EQ(p.ExitCode(), 0u);
    ASSERT_TRUE(log.WaitForRecords(2));
    std::vector<ProbeRecord> records = log.ByCreation();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].Arg1, "-program");
    EXPECT_EQ(records[1].Exe, app.File("startmenu\\1\\stored.exe"));
}

TEST(LogonTrust, CommandsKeyNamingAFileOutsideVelmorasFolderIsNotUsed) {
    for (const char* value :
         {"..\\outside\\evil.dat", "../outside/evil.dat", "sub\\evil.dat", "ABSOLUTE", "evil.dat:stream", "..", ""}) {
        VelmCopy app;
        TempDir outside("outside");
        ProbeLog log;
        std::string evil = outside / "evil.dat";
        WriteCommandFile(evil, {Program("-evil")});
        ASSERT_TRUE(CreateDirectoryA(app.File("sub").c_str(), nullptr));
        WriteCommandFile(app.File("sub\\evil.dat"), {Program("-evil")});
        WriteCommandFile(app.File("comms.dat"), {Program("-comms")});
        std::string named = std::string(value) == "ABSOLUTE" ? evil : value;
        ASSERT_TRUE(WriteFileBytes(app.File("options.ini"), "[]\r\nCommands=" + named + "\r\n"));

        Process p = app.Start("/S");
        ASSERT_TRUE(p.Valid());
        ASSERT_TRUE(p.Wait(30000)) << named;
        EXPECT_EQ(p.ExitCode(), 0u) << named;
        ASSERT_TRUE(log.WaitForRecords(1)) << named;
        EXPECT_EQ(log.Records().front().Arg1, "-comms") << named;
        EXPECT_EQ(log.Records().size(), 1u) << named;
    }
}

// Windows' own Administrators are not those a share's permissions name: a Velmora on a share never
// runs, whether it is started from the mapped drive or by a path that leads there.
TEST(LogonTrust, RunStartsNothingFromANetworkShare) {
    VelmCopy app;
    ProbeLog log;
    WriteCommandFile(app.File("comms.dat"), {Program("-comms")});
    const std::string folder = app.Dir().substr(0, app.Dir().size() - 1);
    NetworkDrive drive(folder);
    ASSERT_TRUE(drive.Mapped());
    struct Case {
        std::string exe;
        std::string named;
    };
    const Case cases[] = {{drive.Root() + "Velm.exe", drive.Root()}, {app.Exe(), folder}};
    for (const Case& c : cases) {
        Process p = Process::Start(c.exe, "/S");
        ASSERT_TRUE(p.Valid()) << c.exe;
        HWND form = WaitForTopWindow(p.Id(), "TFStartup");
        ASSERT_NE(form, nullptr) << c.exe;
        std::string text;
        ASSERT_TRUE(WaitUntil([&] { return !(text = RefusalText(form)).empty(); })) << c.exe;
        EXPECT_NE(text.find("\"" + c.named + "\" is on a network share."), std::string::npos) << text;
        if (c.named == drive.Root())
            SaveScreenshot(form, "startup-refused-network");
        PostMessageA(form, WM_CLOSE, 0, 0);
        ASSERT_TRUE(p.Wait(10000)) << c.exe;
        EXPECT_EQ(p.ExitCode(), 2u) << c.exe;
    }
    EXPECT_FALSE(log.WaitForRecords(1, 1000));
}

// Wine, told to prefer a native version.dll or wininet.dll, takes one from the program's folder
// as Windows does with a DLL that is not a Known DLL: Velm.exe must never take one from there.
// Wine's own user32.dll imports version.dll (Windows' does not), so under Wine a planted
// version.dll is loaded into any windowed program; what counts for it is that Velm.exe never
// calls it. Nothing of Wine loads wininet.dll: that one must not even be loaded.
TEST(LogonTrust, DllPutBesideVelmExeIsNeverUsed) {
    // The planted DLL marks a call from the program's own code.
    {
        TempDir control("control");
        ASSERT_TRUE(CopyFileTo(PlantedDll(), control / "x.dll"));
        HMODULE m = LoadLibraryA((control / "x.dll").c_str());
        ASSERT_NE(m, nullptr);
        auto size = reinterpret_cast<DWORD(WINAPI*)(LPCSTR, LPDWORD)>(
            reinterpret_cast<void*>(GetProcAddress(m, "GetFileVersionInfoSizeA")));
        ASSERT_NE(size, nullptr);
        DWORD handle = 0;
        EXPECT_EQ(size("x", &handle), 0u);
        FreeLibrary(m);
        ASSERT_TRUE(Exists(control / "x.dll.loaded"));
        ASSERT_TRUE(Exists(control / "x.dll.used"));
    }

    VelmCopy app;
    ProbeLog log;
    for (const char* name : {"version.dll", "wininet.dll"})
        ASSERT_TRUE(CopyFileTo(PlantedDll(), app.File(name))) << name;
    // Read by each new Wine process from the registry: the overrides hold for Velm.exe only.
    const std::string key = "Software\\Wine\\AppDefaults\\Velm.exe\\DllOverrides";
    for (const char* name : {"version", "wininet"})
        ASSERT_EQ(RegSetKeyValueA(HKEY_CURRENT_USER, key.c_str(), name, REG_SZ, "native,builtin", 15), ERROR_SUCCESS);
    struct RemoveKey {
        ~RemoveKey() { RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Wine\\AppDefaults\\Velm.exe"); }
    } removeKey;
    WriteCommandFile(app.File("comms.dat"), {Program("-after-dlls")});

    Process run = app.Start("/S");
    ASSERT_TRUE(run.Valid());
    ASSERT_TRUE(run.Wait(30000));
    EXPECT_EQ(run.ExitCode(), 0u);
    ASSERT_TRUE(log.WaitForRecords(1));
    EXPECT_EQ(log.Records().front().Arg1, "-after-dlls");

    // The main window reads Velm.exe's version resource through version.dll as it opens.
    Process main = app.Start();
    ASSERT_TRUE(main.Valid());
    HWND form = WaitForTopWindow(main.Id(), "TFMain");
    ASSERT_NE(form, nullptr);
    PostMessageA(form, WM_CLOSE, 0, 0);
    EXPECT_TRUE(main.Wait(10000));
    main.Kill();

    EXPECT_FALSE(Exists(app.File("version.dll.used"))) << "Velm.exe called the version.dll in its folder";
    EXPECT_FALSE(Exists(app.File("wininet.dll.loaded"))) << "the wininet.dll in Velmora's folder was loaded";
    EXPECT_FALSE(Exists(app.File("wininet.dll.used")));
}

// A command that names its program bare ("ctfmon.exe") starts the one Windows would find, never
// a program of that name beside Velm.exe or in the current folder.
TEST(LogonTrust, BareProgramNameIsNeverTakenFromVelmorasOrTheCurrentFolder) {
    const std::string name = "velmbare.exe";
    VelmCopy app;
    TempDir onPath("onpath"), current("cwd");
    ASSERT_TRUE(CopyFileTo(ProbeExe(), app.File(name)));
    ASSERT_TRUE(CopyFileTo(ProbeExe(), current / name));
    ASSERT_TRUE(CopyFileTo(ProbeExe(), onPath / name));
    ScopedEnv path("PATH", onPath.Path() + ";" + ScopedEnv::Get("PATH"));
    WriteCommandFile(app.File("comms.dat"), {Program("-bare", name)});
    {
        ProbeLog log;
        Process p = Process::Start(app.Exe(), "/S", current.Path());
        ASSERT_TRUE(p.Valid());
        ASSERT_TRUE(p.Wait(30000));
        EXPECT_EQ(p.ExitCode(), 0u);
        ASSERT_TRUE(log.WaitForRecords(1));
        EXPECT_EQ(log.Records().front().Exe, onPath / name);
    }

    // Only there: not started, and the run's window says so (no box: nothing waits at logon).
    ASSERT_TRUE(DeleteFileA((onPath / name).c_str()));
    ProbeLog log;
    Process p = Process::Start(app.Exe(), "/S", current.Path());
    ASSERT_TRUE(p.Valid());
    HWND form = WaitForTopWindow(p.Id(), "TFStartup");
    ASSERT_NE(form, nullptr);
    bool told = false;
    while (!p.Wait(10) && IsWindow(form)) {
        for (HWND label : Children(form, "Static"))
            told = told || WindowText(label) == "File not found: \"" + name + "\"";
        MessageBoxInfo box;
        EXPECT_FALSE(FindMessageBox(p.Id(), box)) << box.Text;
    }
    EXPECT_TRUE(told);
    ASSERT_TRUE(p.Wait(30000));
    EXPECT_EQ(p.ExitCode(), 0u);
    EXPECT_FALSE(log.WaitForRecords(1, 1000));
}

// The main window in Velmora's folder as the logon run would find it.
class MainWindowTrust : public MainWindowTest {
protected:
    // Starts Velm.exe with a command file of one command; a question or message it asks while it
    // opens is left to the test, before WaitForViews.
    void Start(const VelmCopy& Copy) {
        if (!Exists(Copy.File("comms.dat")))
            WriteCommandFile(Copy.File("comms.dat"), {Program("-comms")});
        proc = Copy.Start();
        ASSERT_TRUE(proc.Valid());
    }
    void Start() { Start(app); }
    // Waits until the window shows and has filled its views.
    void WaitForViews() {
        main = WaitForTopWindow(proc.Id(), TFMain::kClassName);
        ASSERT_NE(main, nullptr);
        HWND lv = GetDlgItem(main, TFMain::IDC_LVCOMMS);
        ASSERT_TRUE(WaitUntil([&] { return ListViewCount(lv) > 0; }));
    }
    std::string Notice() {
        HWND notice = GetDlgItem(main, TFMain::IDC_LNOTICE);
        return notice && IsWindowVisible(notice) ? WindowText(notice) : std::string();
    }
    std::string OwnRunValue() {
        std::string data;
        return ReadRunValue(HKEY_LOCAL_MACHINE, kOwnRunValue, data) ? data : "(none)";
    }
};

RECT ClientRectOf(HWND Parent, HWND Child) {
    RECT r;
    GetWindowRect(Child, &r);
    MapWindowPoints(nullptr, Parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

TEST_F(MainWindowTrust, CommandsNamingAFileOutsideTheFolderIsIgnoredAndToldOnce) {
    TempDir outside("outside");
    WriteCommandFile(outside / "evil.dat", {Program("-evil")});
    WriteCommandFile(app.File("comms.dat"), {Program("-comms")});
    ASSERT_TRUE(WriteFileBytes(app.File("options.ini"), "[]\r\nCommands=..\\outside\\evil.dat\r\n"));

    ASSERT_NO_FATAL_FAILURE(Start());
    MessageBoxInfo box;
    ASSERT_TRUE(WaitForMessageBox(proc.Id(), box));
    EXPECT_NE(box.Text.find("\"..\\outside\\evil.dat\""), std::string::npos) << box.Text;
    EXPECT_NE(box.Text.find("\"comms.dat\""), std::string::npos) << box.Text;
    ASSERT_TRUE(PressButton(box.Wnd, "OK"));
    ASSERT_NO_FATAL_FAILURE(WaitForViews());
    HWND lv = GetDlgItem(main, TFMain::IDC_LVCOMMS);
    ASSERT_EQ(ListViewCount(lv), 1);
    EXPECT_EQ(ListViewText(lv, 0, 1), "Probe -comms");
    ASSERT_NO_FATAL_FAILURE(Close());
    std::string options;
    ASSERT_TRUE(ReadFileBytes(app.File("options.ini"), options));
    EXPECT_NE(options.find("Commands=comms.dat\r\n"), std::string::npos) << options;

    // Said once: the next start has nothing to say.
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(WaitForViews());
    EXPECT_FALSE(FindMessageBox(proc.Id(), box)) << box.Text;
    ASSERT_NO_FATAL_FAILURE(Close());
}

TEST_F(MainWindowTrust, FolderOthersMayChangeRegistersNothingAndSaysWhyAboveTheLists) {
    for (const char* before : {"", "\"C:\\Program Files\\Velmora\\Velm.exe\" /S"}) {
        SCOPED_TRACE(before);
        VelmCopy copy;
        WriteCommandFile(copy.File("comms.dat"), {Program("-comms")});
        const std::string folder = copy.Dir().substr(0, copy.Dir().size() - 1);
        ASSERT_TRUE(GrantEveryoneWrite(folder));
        if (*before)
            ASSERT_TRUE(WriteRunValue(HKEY_LOCAL_MACHINE, kOwnRunValue, before));
        else
            DeleteRunValue(HKEY_LOCAL_MACHINE, kOwnRunValue);

        ASSERT_NO_FATAL_FAILURE(Start(copy));
        ASSERT_NO_FATAL_FAILURE(WaitForViews());
        MessageBoxInfo box;
        EXPECT_FALSE(FindMessageBox(proc.Id(), box)) << box.Text;
        EXPECT_EQ(OwnRunValue(), *before ? before : "(none)");
        EXPECT_EQ(Notice(),
                  "Velmora is in a folder other users can change. It will not start at logon until it is installed or "
                  "moved to a folder only administrators can change.");

        // A line of its own above the lists, whole, inside the window.
        HWND notice = GetDlgItem(main, TFMain::IDC_LNOTICE);
        RECT n = ClientRectOf(main, notice), client;
        GetClientRect(main, &client);
        EXPECT_GE(n.left, 0);
        EXPECT_LE(n.right, client.right);
        for (int id : {TFMain::IDC_PCMAIN, TFMain::IDC_LVCOMMS, TFMain::IDC_LMANAGED, TFMain::IDC_BMVUP})
            EXPECT_LE(n.bottom, ClientRectOf(main, GetDlgItem(main, id)).top) << id;
        RECT lv = ClientRectOf(main, GetDlgItem(main, TFMain::IDC_LVCOMMS));
        EXPECT_LE(lv.bottom, client.bottom);
        EXPECT_GE(lv.bottom - lv.top, 480) << "the lists keep their size";
        SaveScreenshot(main, "main-unsafe-folder");
        ASSERT_NO_FATAL_FAILURE(Close());
        // Nothing taken away either.
        EXPECT_EQ(OwnRunValue(), *before ? before : "(none)");
        proc = Process();
    }
}

TEST_F(MainWindowTrust, RunValueOfAnotherCopyIsRepointedOnlyWhenTheUserSaysYes) {
    const std::string own = "\"" + app.Exe() + "\" /S";
    std::string upper = app.Exe();
    for (char& c : upper)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    struct Case {
        std::string before;  // empty: no value
        const char* answer;  // nullptr: no question
        std::string after;
    };
    const std::string other = "\"C:\\Program Files\\Velmora\\Velm.exe\" /S";
    const Case cases[] = {
        {"", nullptr, own},
        {other, "&No", other},
        {other, "&Yes", own},
        {"\"" + upper + "\"", nullptr, own},
        {"D:\\Velmora\\Velm.exe /S", "&No", "D:\\Velmora\\Velm.exe /S"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        if (c.before.empty())
            DeleteRunValue(HKEY_LOCAL_MACHINE, kOwnRunValue);
        else
            ASSERT_TRUE(WriteRunValue(HKEY_LOCAL_MACHINE, kOwnRunValue, c.before));
        ASSERT_NO_FATAL_FAILURE(Start());
        MessageBoxInfo box;
        if (c.answer) {
            ASSERT_TRUE(WaitForMessageBox(proc.Id(), box));
            EXPECT_NE(box.Text.find(c.before), std::string::npos) << box.Text;
            EXPECT_NE(box.Text.find("\"" + app.Exe() + "\""), std::string::npos) << box.Text;
            EXPECT_TRUE(box.HasQuestionIcon);
            ASSERT_TRUE(PressButton(box.Wnd, c.answer));
        }
        ASSERT_NO_FATAL_FAILURE(WaitForViews());
        EXPECT_FALSE(FindMessageBox(proc.Id(), box)) << box.Text;
        EXPECT_EQ(OwnRunValue(), c.after);
        EXPECT_EQ(Notice(), "");
        ASSERT_NO_FATAL_FAILURE(Close());
    }
}

TEST_F(MainWindowTrust, VelmExeOthersMayChangeRegistersNothing) {
    VelmCopy copy;
    WriteCommandFile(copy.File("comms.dat"), {Program("-comms")});
    ASSERT_TRUE(GrantEveryoneWrite(copy.Exe()));
    DeleteRunValue(HKEY_LOCAL_MACHINE, kOwnRunValue);

    ASSERT_NO_FATAL_FAILURE(Start(copy));
    ASSERT_NO_FATAL_FAILURE(WaitForViews());
    EXPECT_EQ(OwnRunValue(), "(none)");
    EXPECT_NE(Notice().find("It will not start at logon"), std::string::npos) << Notice();
    ASSERT_NO_FATAL_FAILURE(Close());
    EXPECT_EQ(OwnRunValue(), "(none)");
}

// A file stored before Velmora secured what it stores keeps what its Startup folder let others do:
// the logon run refuses it until a start with administrator rights mends it, and that start
// registers Velmora, since the check before self-registration sees the file mended.
TEST_F(MainWindowTrust, StoredFilesOthersMayChangeAreMendedAtAStartWithRights) {
    for (const char* folder : {"startmenu", "startmenu\\1"})
        ASSERT_TRUE(CreateDirectoryA(app.File(folder).c_str(), nullptr));
    const std::string stored = app.File("startmenu\\1\\stored.exe");
    ASSERT_TRUE(CopyFileTo(ProbeExe(), stored));
    ASSERT_TRUE(GrantEveryoneWrite(stored));
    WriteCommandFile(app.File("comms.dat"), {{ckStartMenu, 1, "stored.exe", "", kNormalPriority, "Stored", 1}});
    DeleteRunValue(HKEY_LOCAL_MACHINE, kOwnRunValue);
    ProbeLog log;
    {
        Process run = app.Start("/S");
        ASSERT_TRUE(run.Valid());
        HWND form = WaitForTopWindow(run.Id(), "TFStartup");
        ASSERT_NE(form, nullptr);
        std::string text;
        ASSERT_TRUE(WaitUntil([&] { return !(text = RefusalText(form)).empty(); }));
        EXPECT_NE(text.find("\"" + stored + "\""), std::string::npos) << text;
        PostMessageA(form, WM_CLOSE, 0, 0);
        ASSERT_TRUE(run.Wait(10000));
        EXPECT_EQ(run.ExitCode(), 2u);
    }

    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(WaitForViews());
    EXPECT_EQ(Notice(), "");
    ASSERT_NO_FATAL_FAILURE(Close());
    EXPECT_FALSE(EveryoneMayWrite(stored));
    EXPECT_EQ(OwnRunValue(), "\"" + app.Exe() + "\" /S");

    Process run = app.Start("/S");
    ASSERT_TRUE(run.Valid());
    ASSERT_TRUE(run.Wait(30000));
    EXPECT_EQ(run.ExitCode(), 0u);
    ASSERT_TRUE(log.WaitForRecords(1));
    EXPECT_EQ(log.Records().front().Exe, app.File("startmenu\\1\\stored.exe"));
}
