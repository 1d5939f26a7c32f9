// The Help menu of the real Velm.exe: the About box with the program's own version information,
// and the update check through the main window's HTTP client, driven from outside as a user
// would.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "support/httpserver.h"
#include "support/mainwindow.h"
#include "support/wintest.h"
#include "ui/resource.h"
#include "ui/uabout.h"
#include "ui/umain.h"
#include "ui/update.h"
#include "version.h"

using namespace wintest;

namespace {

class HelpMenu : public MainWindowTest {};

}  // namespace

TEST_F(HelpMenu, AboutShowsTheProgramsOwnVersionAndComments) {
    ASSERT_NO_FATAL_FAILURE(Start());
    HWND about = Open(IDM_ABOUT1, TFAbout::kClassName);
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(WindowText(about), "About");
    EXPECT_EQ(WindowText(GetDlgItem(about, TFAbout::IDC_LABEL1)),
              std::string("Windows Velmora Version ") + VELM_VERSION_STRING);
    EXPECT_EQ(WindowText(GetDlgItem(about, TFAbout::IDC_LABEL2)), VELM_COMMENTS);
    // Modal: the main window waits until the box is closed.
    EXPECT_FALSE(IsWindowEnabled(main));
    SaveScreenshot(about, "about-from-menu");

    Click(GetDlgItem(about, TFAbout::IDC_BOK));
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(about); }, 5000));
    EXPECT_TRUE(IsWindowEnabled(main));

    // Shown again from the same menu item, as often as the user asks.
    about = Open(IDM_ABOUT1, TFAbout::kClassName);
    ASSERT_NE(about, nullptr);
    PostMessageA(about, WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(about); }, 5000));
    Close();
}

TEST_F(HelpMenu, CheckForUpdatesAsksWithTheWindowTitleAndTakesTheListHome) {
    // Over https: only a list that came so is taken home.
    TestHttpServer server(TestHttpServer::Scheme::Https);
    ASSERT_TRUE(server.Running()) << server.Error();
    const std::string newList = server.Base() + ";http://mirror.example;";
    server.Answer("/update/Velm.txt", 200, std::string(VELM_VERSION_STRING) + ";http://i.example/;http://d.example/;");
    server.Answer("/update/servers.txt", 200, newList);
    ASSERT_TRUE(WriteFileBytes(app.File(TFUpdate::kServerListName), server.Base() + ";"));

    ASSERT_NO_FATAL_FAILURE(Start());
    const std::string title = WindowText(main);
    HWND dlg = Open(IDM_CHECKFORUPDATES1, TFUpdate::kClassName);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(WindowText(dlg), "Check for updates for Velm");
    EXPECT_EQ(WindowText(GetDlgItem(dlg, TFUpdate::IDC_LCURVER)),
              std::string("Current version ") + VELM_VERSION_STRING);
    Click(GetDlgItem(dlg, TFUpdate::IDC_BCHECK));
    EXPECT_EQ(AnswerBox(), "No updates available");
    ASSERT_TRUE(WaitUntil([&] { return server.Requests().size() == 2; }, 20000));
    char info[256] = {};
    SendMessageA(GetDlgItem(dlg, TFUpdate::IDC_EINFO), WM_GETTEXT, sizeof info, reinterpret_cast<LPARAM>(info));
    EXPECT_STREQ(info, "http://i.example/");
    // The box is gone, the dialog is still modal over the main window.
    EXPECT_TRUE(IsWindow(dlg));
    EXPECT_FALSE(IsWindowEnabled(main));

    for (const TestHttpServer::Request& r : server.Requests()) {
        EXPECT_EQ(r.UserAgent, title);
        EXPECT_EQ(r.Accept, "text/html, */*");
    }
    std::string list;
    ASSERT_TRUE(
        WaitUntil([&] { return ReadFileBytes(app.File(TFUpdate::kServerListName), list) && list == newList; }, 5000))
        << list;

    // Freed when it closes; the next check makes a new dialog with the new list.
    Click(GetDlgItem(dlg, TFUpdate::IDC_BOK));
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(dlg); }, 5000));
    EXPECT_TRUE(IsWindowEnabled(main));
    dlg = Open(IDM_CHECKFORUPDATES1, TFUpdate::kClassName);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(SendMessageA(GetDlgItem(dlg, TFUpdate::IDC_CSERVER), CB_GETCOUNT, 0, 0), 2);
    PostMessageA(dlg, WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(dlg); }, 5000));
    Close();
}

TEST_F(HelpMenu, ServerThatNeverAnswersLeavesTheProgramAnsweringUntilTheErrorAndCanBeCancelled) {
    TestHttpServer server;
    ASSERT_TRUE(server.Running()) << server.Error();
    server.AnswerBadly("/update/Velm.txt", TestHttpServer::Misbehaviour::Silent);
    ASSERT_TRUE(WriteFileBytes(app.File(TFUpdate::kServerListName), server.Base() + ";"));

    ASSERT_NO_FATAL_FAILURE(Start());
    HWND dlg = Open(IDM_CHECKFORUPDATES1, TFUpdate::kClassName);
    ASSERT_NE(dlg, nullptr);
    HWND check = GetDlgItem(dlg, TFUpdate::IDC_BCHECK);
    auto caption = [&] {
        char text[64] = {};
        DWORD_PTR r = 0;
        SendMessageTimeoutA(check, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_NORMAL, 5000, &r);
        return std::string(text);
    };
    auto answers = [](HWND Wnd) {
        DWORD_PTR r = 0;
        return SendMessageTimeoutA(Wnd, WM_NULL, 0, 0, SMTO_NORMAL, 200, &r) != 0;
    };

    const DWORD start = GetTickCount();
    Click(check);
    ASSERT_TRUE(WaitUntil([&] { return caption() == TFUpdate::kCancelCaption; }, 5000));
    // Both windows answer within 200 ms while the request runs. (The thread that makes the error
    // box is busy for a moment making it: a late answer followed by the box is not counted.)
    MessageBoxInfo box;
    std::string late;
    while (!FindMessageBox(proc.Id(), box) && GetTickCount() - start < 20000) {
        for (HWND w : {dlg, main}) {
            if (!answers(w) && !WaitForMessageBox(proc.Id(), box, 1000))
                late +=
                    (w == dlg ? " dialog at " : " main window at ") + std::to_string(GetTickCount() - start) + " ms";
        }
        Sleep(50);
    }
    const DWORD elapsed = GetTickCount() - start;
    EXPECT_EQ(late, "") << "no answer within 200 ms from the";
    ASSERT_NE(box.Wnd, nullptr) << "no error after " << elapsed << " ms";
    EXPECT_LT(elapsed, 16000u);
    EXPECT_NE(box.Text.find("no complete answer within 15 seconds"), std::string::npos) << box.Text;
    EXPECT_EQ(AnswerBox(), box.Text);
    EXPECT_TRUE(WaitUntil([&] { return caption() == TFUpdate::kCheckCaption; }, 5000));

    // A second check, cancelled: over at once, without a box.
    Click(check);
    ASSERT_TRUE(WaitUntil([&] { return caption() == TFUpdate::kCancelCaption; }, 5000));
    ASSERT_TRUE(WaitUntil([&] { return server.Requests().size() == 2; }, 5000));
    const DWORD cancelled = GetTickCount();
    Click(check);
    EXPECT_TRUE(WaitUntil([&] { return caption() == TFUpdate::kCheckCaption; }, 500));
    EXPECT_LT(GetTickCount() - cancelled, 500u);
    EXPECT_FALSE(WaitForMessageBox(proc.Id(), box, 1000)) << box.Text;

    PostMessageA(dlg, WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(dlg); }, 5000));
    Close();
}
