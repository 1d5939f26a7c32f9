// The update check dialog against a local update server: the dialog runs modally on the test's
// thread as the Help menu runs it, a second thread picks, clicks and answers the message boxes,
// and the server's log and the files beside the "executable" are checked afterwards.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <vector>

#include "support/dialogdriver.h"
#include "support/httpserver.h"
#include "support/linkcatcher.h"
#include "support/scopedenv.h"
#include "support/wintest.h"
#include "ui/application.h"
#include "ui/links.h"
#include "ui/update.h"
#include "win/ceversioninfo.h"
#include "win/processrights.h"

using namespace wintest;

namespace {

using U = TFUpdate;

std::string ClipboardText() {
    std::string text;
    if (OpenClipboard(nullptr)) {
        if (HANDLE h = GetClipboardData(CF_TEXT)) {
            if (const char* p = static_cast<const char*>(GlobalLock(h))) {
                text = p;
                GlobalUnlock(h);
            }
        }
        CloseClipboard();
    }
    return text;
}

// The dialog as the second thread sees it.
struct Driver : DialogDriver {
    using DialogDriver::DialogDriver;

    std::vector<std::string> Servers() const { return ComboEntries(U::IDC_CSERVER); }
    int Selected() const { return static_cast<int>(SendMessageA(Item(U::IDC_CSERVER), CB_GETCURSEL, 0, 0)); }
    void Select(int Row) const { SendMessageA(Item(U::IDC_CSERVER), CB_SETCURSEL, Row, 0); }
    // True while a check runs: the Check button reads "Cancel".
    bool Checking() const { return Text(U::IDC_BCHECK) == TFUpdate::kCancelCaption; }
    // Waits until the dialog's thread has finished what it was doing (a handler, a check).
    void Settle() const {
        WaitUntil([&] { return !IsWindow(Dlg) || !Checking(); }, 40000);
        Answers(40000);
    }
    // Types Text into the server box as the keyboard would, over what it showed.
    void Type(const std::string& Text) const {
        HWND edit = FindWindowExA(Item(U::IDC_CSERVER), nullptr, "Edit", nullptr);
        SendMessageA(edit, EM_SETSEL, 0, -1);
        SendMessageA(edit, WM_CLEAR, 0, 0);
        for (char c : Text)
            SendMessageA(edit, WM_CHAR, static_cast<unsigned char>(c), 0);
    }
    // Waits for the next message box, answers it with OK and returns what it showed.
    MessageBoxInfo NextBox() const {
        MessageBoxInfo box;
        if (!WaitForMessageBox(GetCurrentProcessId(), box, 40000)) {
            ADD_FAILURE() << "no message box appeared";
            return box;
        }
        PressButton(box.Wnd, "OK");
        WaitUntil([&] { return !IsWindow(box.Wnd); }, 5000);
        return box;
    }
    // Clicks a button and collects every box the click brings up, answering each with OK.
    std::vector<MessageBoxInfo> Press(int Id, size_t ExpectedBoxes) const {
        Click(Item(Id));
        std::vector<MessageBoxInfo> boxes;
        for (size_t i = 0; i < ExpectedBoxes; ++i)
            boxes.push_back(NextBox());
        Settle();
        MessageBoxInfo extra;
        if (WaitForMessageBox(GetCurrentProcessId(), extra, 300)) {
            ADD_FAILURE() << "one box too many: " << extra.Text;
            PressButton(extra.Wnd, "OK");
            WaitUntil([&] { return !IsWindow(extra.Wnd); }, 5000);
            Settle();
        }
        return boxes;
    }
    bool Usable() const { return Open() && IsWindowEnabled(Dlg); }
};

class UpdateDialog : public HttpServerTest {
protected:
    static void TearDownTestSuite() {
        delete secure_;
        secure_ = nullptr;
        HttpServerTest::TearDownTestSuite();
    }
    // An https server of the suite's, made at its first use: it makes a certificate of its own.
    static TestHttpServer& Secure() {
        if (!secure_)
            secure_ = new TestHttpServer(TestHttpServer::Scheme::Https);
        EXPECT_TRUE(secure_->Running()) << secure_->Error();
        secure_->Clear();
        return *secure_;
    }

    void SetUp() override {
        HttpServerTest::SetUp();
        if (HasFatalFailure())
            return;
        Application::SetTitle("Windows Velmora");
        version_ = TCEVersionInfo().ProductVersion;
        ASSERT_FALSE(version_.empty());
        web_.SetUserAgent("Windows Velmora Version " + version_);
    }

    std::string ListPath() const { return dir_ / TFUpdate::kServerListName; }
    void WriteList(const std::string& Text) const { ASSERT_TRUE(WriteFileBytes(ListPath(), Text)); }
    std::vector<std::string> Links() const { return links_.Links(); }

    // Runs CheckForUpdates as the Help menu does while Drive works the dialog, then closes it
    // with OK if Drive left it open.
    void Run(const std::function<void(const Driver&)>& Drive) {
        DriveModal<Driver>(
            TFUpdate::kClassName, [&] { CheckForUpdates("Velm", web_, dir_.Path()); }, Drive,
            [](HWND Dlg) { Click(GetDlgItem(Dlg, U::IDC_BOK)); });
    }

    TempDir dir_{"velm-update"};
    THttpClient web_;
    std::string version_;
    LinkCatcher links_;

private:
    static TestHttpServer* secure_;
};

TestHttpServer* UpdateDialog::secure_ = nullptr;

}  // namespace

TEST_F(UpdateDialog, ShowsTheLocalServerListWithTheFirstEntrySelected) {
    struct Case {
        const char* File;
        std::vector<std::string> Listed;
    };
    const Case cases[] = {
        {"A;B;", {"A", "B"}},
        {"A;;B;", {"A", "", "B"}},
        // A list typed by hand: the last entry keeps its address without a ";" or with a line
        // break after it.
        {"A;B", {"A", "B"}},
        {"A;B;\r\n", {"A", "B"}},
        {"A;B\r\n", {"A", "B"}},
    };
    for (const Case& c : cases) {
        WriteList(c.File);
        Run([&](const Driver& d) {
            EXPECT_EQ(d.Servers(), c.Listed) << c.File;
            EXPECT_EQ(d.Selected(), 0) << c.File;
        });
    }
}

TEST_F(UpdateDialog, ShowsTheRunningVersionAndTheProductInTheCaption) {
    WriteList("A;B;");
    Run([&](const Driver& d) {
        EXPECT_EQ(WindowText(d.Dlg), "Check for updates for Velm");
        EXPECT_EQ(d.Text(U::IDC_LCURVER), "Current version " + version_);
        EXPECT_EQ(d.Text(U::IDC_LLATVER), "Latest version:");
        EXPECT_EQ(d.Text(U::IDC_EINFO), "");
        EXPECT_EQ(d.Text(U::IDC_EDOWN), "");
        SaveScreenshot(d.Dlg, "update-opened");
    });
}

TEST_F(UpdateDialog, EmptyListOpensWithNothingToPickAndNoError) {
    WriteList("");
    Run([&](const Driver& d) {
        EXPECT_TRUE(d.Servers().empty());
        EXPECT_EQ(d.Selected(), -1);
        d.Settle();
        MessageBoxInfo box;
        EXPECT_FALSE(WaitForMessageBox(GetCurrentProcessId(), box, 300)) << box.Text;
        EXPECT_EQ(d.Text(U::IDC_LCURVER), "Current version " + version_);
    });
}

TEST_F(UpdateDialog, MissingListIsReportedAndTheDialogStillOpens) {
    Run([&](const Driver& d) {
        MessageBoxInfo box = d.NextBox();
        EXPECT_NE(box.Text.find(TFUpdate::kServerListName), std::string::npos) << box.Text;
        EXPECT_TRUE(box.HasErrorIcon);
        EXPECT_TRUE(d.Servers().empty());
        EXPECT_TRUE(d.Usable());
        // The running version does not depend on the list.
        EXPECT_EQ(d.Text(U::IDC_LCURVER), "Current version " + version_);
    });
    EXPECT_EQ(FileText(ListPath()), "(missing)");
}

TEST_F(UpdateDialog, SameVersionMeansNoUpdateAndTheServersListIsTakenHome) {
    // Over https: a list that came over plain http is never taken (see below).
    TestHttpServer& server = Secure();
    const std::string newList = "https://mirror.example/velm;" + server.Base() + ";";
    server.Answer("/update/Velm.txt", 200, version_ + ";I;D;");
    server.Answer("/update/servers.txt", 200, newList);
    WriteList("https://unused.example;" + server.Base() + ";");
    Run([&](const Driver& d) {
        d.Select(1);
        std::vector<MessageBoxInfo> boxes = d.Press(U::IDC_BCHECK, 1);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].Text, "No updates available");
        EXPECT_EQ(boxes[0].Caption, "Windows Velmora");
        EXPECT_EQ(boxes[0].Buttons, std::vector<std::string>{"OK"});
        EXPECT_EQ(d.Text(U::IDC_EINFO), "I");
        EXPECT_EQ(d.Text(U::IDC_EDOWN), "D");
        EXPECT_EQ(d.Text(U::IDC_LLATVER), "Latest version " + version_);
        // The list in the open dialog stays as it was read.
        EXPECT_EQ(d.Servers().size(), 2u);
        SaveScreenshot(d.Dlg, "update-checked");
    });
    EXPECT_EQ(FileText(ListPath()), newList);

    std::vector<TestHttpServer::Request> seen = server.Requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].Path, "/update/Velm.txt");
    EXPECT_EQ(seen[1].Path, "/update/servers.txt");
    for (const TestHttpServer::Request& r : seen) {
        EXPECT_EQ(r.UserAgent, "Windows Velmora Version " + version_);
        EXPECT_EQ(r.Accept, "text/html, */*");
    }
}

TEST_F(UpdateDialog, ServerListOverHttpIsShownButNeverWritten) {
    const std::string list = server_->Base() + ";";
    server_->Answer("/update/Velm.txt", 200, version_ + ";I;D;");
    server_->Answer("/update/servers.txt", 200, "http://mirror.example/velm;\r\n" + server_->Base() + ";\r\n");
    WriteList(list);
    Run([&](const Driver& d) {
        Click(d.Item(U::IDC_BCHECK));
        MessageBoxInfo first = d.NextBox();
        EXPECT_EQ(first.Text, "No updates available");
        MessageBoxInfo box;
        ASSERT_TRUE(WaitForMessageBox(GetCurrentProcessId(), box, 40000));
        SaveScreenshot(box.Wnd, "update-list-over-http");
        PressButton(box.Wnd, "OK");
        WaitUntil([&] { return !IsWindow(box.Wnd); }, 5000);
        d.Settle();
        EXPECT_EQ(box.Text,
                  "The update server's list of servers came over http, where anybody on the way could have "
                  "changed it, so \"update servers.txt\" was left as it was; only a list that comes over "
                  "https replaces it. The server lists:\n\nhttp://mirror.example/velm\n" +
                      server_->Base());
        EXPECT_EQ(box.Caption, "Windows Velmora");
        EXPECT_EQ(box.Buttons, std::vector<std::string>{"OK"});
        EXPECT_TRUE(d.Usable());
    });
    EXPECT_EQ(FileText(ListPath()), list);

    // The servers the local list names already, in other bytes: nothing to show, nothing written.
    server_->Answer("/update/servers.txt", 200, " " + server_->Base() + ";\r\n");
    Run([&](const Driver& d) { EXPECT_EQ(d.Press(U::IDC_BCHECK, 1).size(), 1u); });
    EXPECT_EQ(FileText(ListPath()), list);
    EXPECT_EQ(server_->Requests().size(), 4u);
}

TEST_F(UpdateDialog, ServerListIsTakenHomeOnlyWhenItCameOverHttpsAllTheWay) {
    TestHttpServer& secure = Secure();
    struct Case {
        const char* Name;
        TestHttpServer* Asked;
        // Where the asked server sends a request for its list; empty: it answers it itself.
        std::string RedirectTo;
        bool Written;
    };
    const Case cases[] = {
        {"https", &secure, "", true},
        {"https redirected to https", &secure, secure.Base() + "/moved/servers.txt", true},
        {"https redirected to http", &secure, server_->Base() + "/moved/servers.txt", false},
        {"http redirected to https", server_, secure.Base() + "/moved/servers.txt", false},
        {"http", server_, "", false},
    };
    for (const Case& c : cases) {
        for (TestHttpServer* server : {server_, &secure}) {
            server->Clear();
            server->Answer("/update/Velm.txt", 200, version_ + ";I;D;");
            server->Answer("/update/servers.txt", 200, "https://velmora.example;" + server->Base() + ";");
            server->Answer("/moved/servers.txt", 200, "https://velmora.example;" + server->Base() + ";");
        }
        if (!c.RedirectTo.empty())
            c.Asked->Redirect("/update/servers.txt", c.RedirectTo);
        const std::string list = c.Asked->Base() + ";";
        WriteList(list);
        Run([&](const Driver& d) {
            std::vector<MessageBoxInfo> boxes = d.Press(U::IDC_BCHECK, c.Written ? 1 : 2);
            ASSERT_EQ(boxes.size(), c.Written ? 1u : 2u) << c.Name;
            EXPECT_EQ(boxes[0].Text, "No updates available") << c.Name;
            if (!c.Written) {
                EXPECT_NE(boxes[1].Text.find("came over http"), std::string::npos) << c.Name << ": " << boxes[1].Text;
            }
        });
        const std::string servedFrom =
            c.RedirectTo.empty() ? c.Asked->Base() : c.RedirectTo.substr(0, c.RedirectTo.find("/moved"));
        EXPECT_EQ(FileText(ListPath()), c.Written ? "https://velmora.example;" + servedFrom + ";" : list) << c.Name;
    }
}

TEST_F(UpdateDialog, AnyOtherVersionIsAnUpdate) {
    // Older, newer, another case, an invisible byte in front: all differ from ours as text.
    const std::string others[] = {"0.1", "99.0", version_ + " ", "\xEF\xBB\xBF" + version_};
    server_->Answer("/update/servers.txt", 200, server_->Base() + ";");
    WriteList(server_->Base() + ";");
    for (const std::string& latest : others) {
        server_->Answer("/update/Velm.txt", 200, latest + ";http://i.example/;http://d.example/;ignored");
        Run([&](const Driver& d) {
            std::vector<MessageBoxInfo> boxes = d.Press(U::IDC_BCHECK, 1);
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].Text, "Update available!") << latest;
            EXPECT_EQ(d.Text(U::IDC_LLATVER), "Latest version " + latest);
            EXPECT_EQ(d.Text(U::IDC_EINFO), "http://i.example/");
            EXPECT_EQ(d.Text(U::IDC_EDOWN), "http://d.example/");
        });
    }
}

TEST_F(UpdateDialog, BaseEndingInASlashGivesADoubleSlash) {
    server_->Answer("//update/Velm.txt", 200, version_ + ";I;D;");
    server_->Answer("//update/servers.txt", 200, server_->Base() + "/;");
    WriteList(server_->Base() + "/;");
    Run([&](const Driver& d) {
        std::vector<MessageBoxInfo> boxes = d.Press(U::IDC_BCHECK, 1);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].Text, "No updates available");
    });
    std::vector<TestHttpServer::Request> seen = server_->Requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].Path, "//update/Velm.txt");
    EXPECT_EQ(seen[1].Path, "//update/servers.txt");
}

TEST_F(UpdateDialog, RequestErrorsAreShownInWordsAndTheDialogGoesOn) {
    TestHttpServer gone;
    ASSERT_TRUE(gone.Running()) << gone.Error();
    gone.Stop();
    const std::string list = server_->Base() + ";" + gone.Base() + ";";
    WriteList(list);
    Run([&](const Driver& d) {
        // Nothing answers at the server: 404.
        std::vector<MessageBoxInfo> boxes = d.Press(U::IDC_BCHECK, 1);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].Text.find("404"), std::string::npos) << boxes[0].Text;
        EXPECT_TRUE(boxes[0].HasErrorIcon);
        EXPECT_TRUE(d.Usable());
        EXPECT_EQ(d.Text(U::IDC_LLATVER), "Latest version:");

        // A server that is not there: the connection is refused.
        d.Select(1);
        boxes = d.Press(U::IDC_BCHECK, 1);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].Text.find("refused"), std::string::npos) << boxes[0].Text;
        EXPECT_TRUE(d.Usable());

        // The first server answers now; the same dialog checks as usual.
        server_->Answer("/update/Velm.txt", 200, version_ + ";I;D;");
        server_->Answer("/update/servers.txt", 404, "");
        d.Select(0);
        boxes = d.Press(U::IDC_BCHECK, 2);
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[0].Text, "No updates available");
        // The list could not be fetched: the results stay on screen, the local list as it was.
        EXPECT_NE(boxes[1].Text.find("404"), std::string::npos) << boxes[1].Text;
        EXPECT_EQ(d.Text(U::IDC_EINFO), "I");
        EXPECT_EQ(d.Text(U::IDC_LLATVER), "Latest version " + version_);
        EXPECT_TRUE(d.Usable());
    });
    EXPECT_EQ(FileText(ListPath()), list);
}

TEST_F(UpdateDialog, IncompleteVersionFileIsShownAsFarAsItGoes) {
    struct Case {
        std::string Body;
        std::string Info, Down, LatestLabel;
        // Only with the version and the information link does the check go on.
        bool GoesOn;
        // The warning names what is missing.
        std::string Missing;
    };
    const Case cases[] = {
        {"", "", "", "Latest version:", false, "the version, the information link and the download link are missing."},
        {version_, "", "", "Latest version:", false,
         "the \";\" after the version, the information link and the download link are missing."},
        {version_ + ";I", "", "", "Latest version " + version_, false,
         "the \";\" after the information link and the download link are missing."},
        {version_ + ";I;", "I", "", "Latest version " + version_, true, "the download link is missing."},
        {version_ + ";I;D", "I", "", "Latest version " + version_, true, "the final \";\" is missing."},
    };
    // Over https, where a check that goes on takes the server's list home.
    TestHttpServer& server = Secure();
    const std::string list = server.Base() + ";";
    for (const Case& c : cases) {
        server.Clear();
        server.Answer("/update/Velm.txt", 200, c.Body);
        server.Answer("/update/servers.txt", 200, "http://elsewhere.example;");
        WriteList(list);
        Run([&](const Driver& d) {
            std::vector<MessageBoxInfo> boxes = d.Press(U::IDC_BCHECK, c.GoesOn ? 2 : 1);
            ASSERT_GE(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].Text, "The update server's answer is incomplete: " + c.Missing) << c.Body;
            if (c.GoesOn) {
                ASSERT_EQ(boxes.size(), 2u);
                EXPECT_EQ(boxes[1].Text, "No updates available");
            }
            EXPECT_EQ(d.Text(U::IDC_EINFO), c.Info) << c.Body;
            EXPECT_EQ(d.Text(U::IDC_EDOWN), c.Down) << c.Body;
            EXPECT_EQ(d.Text(U::IDC_LLATVER), c.LatestLabel) << c.Body;
            EXPECT_TRUE(d.Usable());
        });
        EXPECT_EQ(FileText(ListPath()), c.GoesOn ? "http://elsewhere.example;" : list) << c.Body;
        EXPECT_EQ(server.Requests().size(), c.GoesOn ? 2u : 1u) << c.Body;
    }
}

TEST_F(UpdateDialog, ServerListIsTakenOnlyWhenEveryEntryIsAWebAddress) {
    // Over https, where an acceptable list is taken home.
    TestHttpServer& server = Secure();
    const std::string list = server.Base() + ";";
    server.Answer("/update/Velm.txt", 200, version_ + ";I;D;");
    const std::string tooLong = "http://velmora.example/" + std::string(2048, 'a') + ";";
    for (const std::string& answer :
         {std::string(""), std::string(";"), std::string("\r\n"), std::string("ftp://files.example;C:\\Velmora;"),
          // One entry that is no web address, or too long, spoils the whole list.
          std::string("ftp://files.example;\r\nhttps://velmora.example;"),
          std::string("https://velmora.example;;http://mirror.example;"),
          std::string("https://velmora.example;http://mirror.example/a b;"), "https://velmora.example;" + tooLong}) {
        server.Answer("/update/servers.txt", 200, answer);
        WriteList(list);
        Run([&](const Driver& d) {
            std::vector<MessageBoxInfo> boxes = d.Press(U::IDC_BCHECK, 2);
            ASSERT_EQ(boxes.size(), 2u);
            EXPECT_EQ(boxes[0].Text, "No updates available");
            EXPECT_NE(boxes[1].Text.find("left as it was"), std::string::npos) << boxes[1].Text;
        });
        EXPECT_EQ(FileText(ListPath()), list) << answer.substr(0, 60);
    }
    // Every entry an address, the longest allowed among them: kept byte for byte.
    const std::string good =
        "https://velmora.example;\r\nhttp://mirror.example/" + std::string(2048 - 22, 'a') + ";\r\n";
    server.Answer("/update/servers.txt", 200, good);
    Run([&](const Driver& d) { EXPECT_EQ(d.Press(U::IDC_BCHECK, 1).size(), 1u); });
    EXPECT_EQ(FileText(ListPath()), good);
}

TEST_F(UpdateDialog, OpenLinkOpensOnlyWebAddresses) {
    WriteList(server_->Base() + ";");
    server_->Answer("/update/servers.txt", 200, server_->Base() + ";");
    server_->Answer("/update/Velm.txt", 200, version_ + ";file:///C:/windows/notepad.exe;C:\\windows\\notepad.exe;");
    Run([&](const Driver& d) {
        d.Press(U::IDC_BCHECK, 1);
        for (int open : {U::IDC_BOPENINFO, U::IDC_BOPENDOWN}) {
            std::vector<MessageBoxInfo> boxes = d.Press(open, 1);
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_NE(boxes[0].Text.find("not opened"), std::string::npos) << boxes[0].Text;
            EXPECT_NE(boxes[0].Text.find("http://"), std::string::npos) << boxes[0].Text;
        }
        EXPECT_TRUE(Links().empty());
        EXPECT_TRUE(d.Usable());

        // A quote, a blank or a control character could hand the browser more than the link.
        server_->Answer("/update/Velm.txt", 200,
                        version_ + ";http://velmora.example/\" --load-extension=x;http://velmora.example/a b\t;");
        d.Press(U::IDC_BCHECK, 1);
        for (int open : {U::IDC_BOPENINFO, U::IDC_BOPENDOWN}) {
            std::vector<MessageBoxInfo> boxes = d.Press(open, 1);
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_NE(boxes[0].Text.find("not opened"), std::string::npos) << boxes[0].Text;
        }
        EXPECT_TRUE(Links().empty());

        server_->Answer("/update/Velm.txt", 200,
                        version_ + ";http://velmora.example/news;HTTPS://velmora.example/get;");
        d.Press(U::IDC_BCHECK, 1);
        d.Press(U::IDC_BOPENINFO, 0);
        d.Press(U::IDC_BOPENDOWN, 0);
    });
    EXPECT_EQ(Links(), (std::vector<std::string>{"http://velmora.example/news", "HTTPS://velmora.example/get"}));
}

TEST_F(UpdateDialog, OpenLinkGoesThroughTheDesktopWhenElevatedAndStraightToTheShellOtherwise) {
    WriteList(server_->Base() + ";");
    server_->Answer("/update/servers.txt", 200, server_->Base() + ";");
    server_->Answer("/update/Velm.txt", 200, version_ + ";http://velmora.example/news;https://velmora.example/get;");
    // Wine runs every program elevated, as an administrator's Velmora is after the consent prompt.
    ASSERT_TRUE(ProcessIsElevated());
    Run([&](const Driver& d) {
        d.Press(U::IDC_BCHECK, 1);
        d.Press(U::IDC_BOPENINFO, 0);
        // The same administrator's Velmora before the prompt, as the test hook makes it: its
        // rights are the user's own.
        TempDir dir("runas");
        ScopedEnv hook(kElevationTestHook, "decline:" + (dir / "runas.txt"));
        ASSERT_FALSE(ProcessIsElevated());
        d.Press(U::IDC_BOPENDOWN, 0);
    });
    EXPECT_EQ(Links(), (std::vector<std::string>{"http://velmora.example/news", "https://velmora.example/get"}));
    EXPECT_EQ(links_.Ways(), (std::vector<TLinkWay>{TLinkWay::DesktopShell, TLinkWay::Shell}));
}

TEST_F(UpdateDialog, LinkTheDesktopCannotOpenIsShownWithItsAddressToCopy) {
    const std::string info = "http://velmora.example/news?a=1&b=2", down = "https://velmora.example/get";
    WriteList(server_->Base() + ";");
    server_->Answer("/update/servers.txt", 200, server_->Base() + ";");
    server_->Answer("/update/Velm.txt", 200, version_ + ";" + info + ";" + down + ";");
    // As when no Explorer runs the desktop, or it refuses.
    links_.RefuseDesktopShell();
    auto openBox = [](const Driver& d, int Button) -> HWND {
        Click(d.Item(Button));
        HWND box = nullptr;
        WaitUntil(
            [&] {
                box = FindWindowA(TFLinkAddress::kClassName, nullptr);
                return box && IsWindowVisible(box) && GetDlgItem(box, TFLinkAddress::IDC_BCLOSE);
            },
            10000);
        return box;
    };
    Run([&](const Driver& d) {
        d.Press(U::IDC_BCHECK, 1);
        HWND box = openBox(d, U::IDC_BOPENDOWN);
        ASSERT_NE(box, nullptr);
        DialogDriver b(box);
        EXPECT_EQ(WindowText(box), "Open Link");
        EXPECT_EQ(b.Text(TFLinkAddress::IDC_LTEXT),
                  "Velmora runs as administrator, and a browser it started would too, so it asks the desktop to open "
                  "links. The desktop could not open this one: copy the address and open it yourself.");
        EXPECT_EQ(b.Text(TFLinkAddress::IDC_EADDRESS), down);
        EXPECT_TRUE(GetWindowLongA(b.Item(TFLinkAddress::IDC_EADDRESS), GWL_STYLE) & ES_READONLY);
        EXPECT_EQ(WindowText(b.Item(TFLinkAddress::IDC_BCOPY)), "Copy");
        EXPECT_EQ(WindowText(b.Item(TFLinkAddress::IDC_BCLOSE)), "Close");
        // Modal over the update dialog, with the address selected for Ctrl+C.
        EXPECT_EQ(GetWindow(box, GW_OWNER), d.Dlg);
        EXPECT_FALSE(IsWindowEnabled(d.Dlg));
        EXPECT_EQ(b.Focus(), b.Item(TFLinkAddress::IDC_EADDRESS));
        SaveScreenshot(box, "link-address");

        Click(b.Item(TFLinkAddress::IDC_BCOPY));
        EXPECT_TRUE(WaitUntil([&] { return ClipboardText() == down; }, 5000)) << ClipboardText();
        EXPECT_TRUE(IsWindow(box));
        Click(b.Item(TFLinkAddress::IDC_BCLOSE));
        EXPECT_TRUE(b.WaitClosed());
        d.Settle();
        EXPECT_TRUE(d.Usable());

        // Escape closes it too.
        box = openBox(d, U::IDC_BOPENINFO);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(DialogDriver(box).Text(TFLinkAddress::IDC_EADDRESS), info);
        PostMessageA(box, WM_COMMAND, IDCANCEL, 0);
        EXPECT_TRUE(DialogDriver(box).WaitClosed());
        d.Settle();
        EXPECT_TRUE(d.Usable());
    });
    // Nothing was opened: an elevated Velmora never falls back to opening a link itself.
    EXPECT_TRUE(Links().empty());

    // Not elevated, the desktop is never asked: the shell opens the link.
    TempDir dir("runas");
    ScopedEnv hook(kElevationTestHook, "decline:" + (dir / "runas.txt"));
    Run([&](const Driver& d) {
        d.Press(U::IDC_BCHECK, 1);
        d.Press(U::IDC_BOPENINFO, 0);
        EXPECT_EQ(FindWindowA(TFLinkAddress::kClassName, nullptr), nullptr);
    });
    EXPECT_EQ(Links(), std::vector<std::string>{info});
    EXPECT_EQ(links_.Ways(), std::vector<TLinkWay>{TLinkWay::Shell});
}

TEST_F(UpdateDialog, CopyLinkPutsTheWholeLinkOnTheClipboard) {
    WriteList(server_->Base() + ";");
    server_->Answer("/update/servers.txt", 200, server_->Base() + ";");
    // Copying is harmless whatever the text is, so it is not examined.
    server_->Answer("/update/Velm.txt", 200, version_ + ";http://velmora.example/news?a=1&b=2;C:\\setup.exe;");
    Run([&](const Driver& d) {
        d.Press(U::IDC_BCHECK, 1);
        d.Press(U::IDC_BCOPYINFO, 0);
        EXPECT_EQ(ClipboardText(), "http://velmora.example/news?a=1&b=2");
        d.Press(U::IDC_BCOPYDOWN, 0);
        EXPECT_EQ(ClipboardText(), "C:\\setup.exe");
    });
    EXPECT_TRUE(Links().empty());
}

TEST_F(UpdateDialog, EnterAndEscapeDoNotCloseButTheCloseBoxDoes) {
    WriteList("A;");
    Run([&](const Driver& d) {
        PostMessageA(d.Dlg, WM_COMMAND, IDOK, 0);
        PostMessageA(d.Dlg, WM_COMMAND, IDCANCEL, 0);
        d.Settle();
        EXPECT_TRUE(d.Usable());
        PostMessageA(d.Dlg, WM_CLOSE, 0, 0);
        EXPECT_TRUE(d.WaitClosed());
    });
}

TEST_F(UpdateDialog, BadServersEndInAnErrorInWordsWithinTheDeadlineWhileTheDialogAnswers) {
    using M = TestHttpServer::Misbehaviour;
    struct Case {
        const char* Name;
        M How;
        const char* Words;
    };
    const Case cases[] = {
        {"never answers", M::Silent, "no complete answer within 15 seconds"},
        {"answers a byte every two seconds", M::Trickle, "no complete answer within 15 seconds"},
        {"sends 10 MB", M::Flood, "larger than 64 KiB"},
    };
    WriteList(server_->Base() + ";");
    for (const Case& c : cases) {
        server_->Clear();
        server_->AnswerBadly("/update/Velm.txt", c.How);
        Run([&](const Driver& d) {
            const DWORD start = GetTickCount();
            Click(d.Item(U::IDC_BCHECK));
            // The click is posted: the check has begun once the button says so (a flood may have
            // ended it in its box already).
            MessageBoxInfo box;
            ASSERT_TRUE(WaitUntil([&] { return d.Checking() || FindMessageBox(GetCurrentProcessId(), box); }, 5000))
                << c.Name;
            // The dialog answers every 50 ms within 200 ms while the request runs. (Making the
            // error box keeps its thread busy for a moment: a late answer followed by the box is
            // not counted.)
            std::string late;
            while (!FindMessageBox(GetCurrentProcessId(), box) && GetTickCount() - start < 20000) {
                if (!d.Answers(200) && !WaitForMessageBox(GetCurrentProcessId(), box, 1000))
                    late += " " + std::to_string(GetTickCount() - start) + " ms";
                // Between the end of the check and its error box there is a moment with neither.
                EXPECT_TRUE(d.Checking() || WaitForMessageBox(GetCurrentProcessId(), box, 1000))
                    << c.Name << " at " << GetTickCount() - start << " ms";
                Sleep(50);
            }
            const DWORD elapsed = GetTickCount() - start;
            EXPECT_EQ(late, "") << c.Name << ": the dialog did not answer within 200 ms at";
            ASSERT_NE(box.Wnd, nullptr) << c.Name << ": no error after " << elapsed << " ms";
            EXPECT_LT(elapsed, 16000u) << c.Name;
            EXPECT_TRUE(box.HasErrorIcon) << c.Name;
            EXPECT_NE(box.Text.find(c.Words), std::string::npos) << c.Name << ": " << box.Text;
            EXPECT_NE(box.Text.find(server_->Base() + "/update/Velm.txt"), std::string::npos) << box.Text;
            PressButton(box.Wnd, "OK");
            WaitUntil([&] { return !IsWindow(box.Wnd); }, 5000);
            d.Settle();
            EXPECT_FALSE(d.Checking()) << c.Name;
            EXPECT_EQ(d.Text(U::IDC_LLATVER), "Latest version:") << c.Name;
            EXPECT_TRUE(d.Usable());
        });
        EXPECT_EQ(FileText(ListPath()), server_->Base() + ";") << c.Name;
    }
}

TEST_F(UpdateDialog, CancelEndsACheckAtOnceAndTheNextCheckGoesAhead) {
    server_->AnswerBadly("/update/Velm.txt", TestHttpServer::Misbehaviour::Silent);
    server_->Answer("/update/servers.txt", 200, server_->Base() + ";");
    WriteList(server_->Base() + ";");
    Run([&](const Driver& d) {
        Click(d.Item(U::IDC_BCHECK));
        ASSERT_TRUE(WaitUntil([&] { return d.Checking(); }, 5000));
        ASSERT_TRUE(WaitUntil([&] { return server_->Requests().size() == 1; }, 5000));
        const DWORD cancelled = GetTickCount();
        Click(d.Item(U::IDC_BCHECK));
        EXPECT_TRUE(WaitUntil([&] { return !d.Checking(); }, 500));
        EXPECT_LT(GetTickCount() - cancelled, 500u);
        // Cancelled, not failed: no box, and nothing of the check on screen.
        MessageBoxInfo box;
        EXPECT_FALSE(WaitForMessageBox(GetCurrentProcessId(), box, 1000)) << box.Text;
        EXPECT_EQ(d.Text(U::IDC_LLATVER), "Latest version:");
        EXPECT_TRUE(d.Usable());

        // The server answers now: a new check is the only one that counts.
        server_->Answer("/update/Velm.txt", 200, version_ + ";I;D;");
        std::vector<MessageBoxInfo> boxes = d.Press(U::IDC_BCHECK, 1);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].Text, "No updates available");
        EXPECT_EQ(d.Text(U::IDC_EINFO), "I");
    });
}

TEST_F(UpdateDialog, ClosingWhileACheckRunsLeavesNothingBehind) {
    server_->AnswerBadly("/update/Velm.txt", TestHttpServer::Misbehaviour::Trickle);
    WriteList(server_->Base() + ";");
    Run([&](const Driver& d) {
        Click(d.Item(U::IDC_BCHECK));
        ASSERT_TRUE(WaitUntil([&] { return server_->Requests().size() == 1; }, 5000));
        const DWORD start = GetTickCount();
        PostMessageA(d.Dlg, WM_CLOSE, 0, 0);
        EXPECT_TRUE(d.WaitClosed());
        EXPECT_LT(GetTickCount() - start, 1000u);
    });
    // The request's threads outlive the dialog object; the server keeps trickling to them. Nothing
    // of theirs shows up, and the next dialog works as usual.
    MessageBoxInfo box;
    EXPECT_FALSE(WaitForMessageBox(GetCurrentProcessId(), box, 2000)) << box.Text;
    server_->Answer("/update/Velm.txt", 200, version_ + ";I;D;");
    server_->Answer("/update/servers.txt", 200, server_->Base() + ";");
    Run([&](const Driver& d) {
        std::vector<MessageBoxInfo> boxes = d.Press(U::IDC_BCHECK, 1);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].Text, "No updates available");
    });
}

TEST_F(UpdateDialog, TypedServerIsAskedWhenItIsAWebAddress) {
    TestHttpServer typed;
    ASSERT_TRUE(typed.Running()) << typed.Error();
    typed.Answer("/update/Velm.txt", 200, "99.0;I;D;");
    typed.Answer("/update/servers.txt", 200, typed.Base() + ";");
    server_->Answer("/update/Velm.txt", 200, version_ + ";I;D;");
    server_->Answer("/update/servers.txt", 200, server_->Base() + ";");
    WriteList(server_->Base() + ";");
    Run([&](const Driver& d) {
        d.Type(typed.Base());
        std::vector<MessageBoxInfo> boxes = d.Press(U::IDC_BCHECK, 2);
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[0].Text, "Update available!");
        // Its list, over http, names another server than the local list: shown, not taken.
        EXPECT_NE(boxes[1].Text.find(typed.Base()), std::string::npos) << boxes[1].Text;
        // An entry picked from the list after typing is the server again.
        d.Select(0);
        boxes = d.Press(U::IDC_BCHECK, 1);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].Text, "No updates available");
        // Text that is no web address is not asked; with no entry chosen, nothing is.
        d.Type("velmora update server");
        boxes = d.Press(U::IDC_BCHECK, 1);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(boxes[0].HasErrorIcon);
        EXPECT_NE(boxes[0].Text.find("Cannot fetch /update/Velm.txt"), std::string::npos) << boxes[0].Text;
    });
    EXPECT_EQ(typed.Requests().size(), 2u);
    EXPECT_EQ(server_->Requests().size(), 2u);
    EXPECT_EQ(FileText(ListPath()), server_->Base() + ";");
}
