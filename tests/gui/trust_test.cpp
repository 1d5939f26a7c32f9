// The real Velm.exe trusts at logon only what nobody else may change: a run whose folder, files or
// storage folders any user may change starts nothing and says why; options.ini cannot point the
// run at a list elsewhere; no program put beside Velm.exe (or into the current folder) is started
// in place of Windows' own.
#include <gtest/gtest.h>

#include <windows.h>

#include "core/commands.h"
#include "core/priority.h"
#include "support/commandfiles.h"
#include "support/permissions.h"
#include "support/probelog.h"
#include "support/scopedenv.h"
#include "support/wintest.h"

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
        {".", nullptr},
        {"startmenu", nullptr},
        {"startmenu\\2", nullptr},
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
    EXPECT_EQ(records[1].Exe, app.File("StartMenu\\1\\stored.exe"));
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

    // Only there: not started, and the user is told.
    ASSERT_TRUE(DeleteFileA((onPath / name).c_str()));
    ProbeLog log;
    Process p = Process::Start(app.Exe(), "/S", current.Path());
    ASSERT_TRUE(p.Valid());
    MessageBoxInfo box;
    ASSERT_TRUE(WaitForMessageBox(p.Id(), box));
    EXPECT_EQ(box.Text, "File not found: \"" + name + "\"");
    PressButton(box.Wnd, "OK");
    ASSERT_TRUE(p.Wait(30000));
    EXPECT_EQ(p.ExitCode(), 0u);
    EXPECT_FALSE(log.WaitForRecords(1, 1000));
}
