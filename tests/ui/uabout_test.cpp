// The About box, shown modally on the test's thread as the Help menu shows it, looked at and
// clicked from a second thread; its links go to a sink instead of the shell.
#include <gtest/gtest.h>

#include <windows.h>

#include <oleacc.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "support/dialogdriver.h"
#include "support/linkcatcher.h"
#include "support/wintest.h"
#include "ui/aboutlinks.h"
#include "ui/application.h"
#include "ui/links.h"
#include "ui/uabout.h"
#include "win/ceversioninfo.h"

using namespace wintest;

namespace {

using A = TFAbout;

// IID_IAccessible, spelt out: the import libraries of oleacc and uuid both define it.
const IID kIAccessible = {0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

struct Driver : DialogDriver {
    using DialogDriver::DialogDriver;

    // A click with the mouse in the middle of a control, as the user makes it.
    void ClickOn(int Id) const {
        RECT r;
        GetClientRect(Item(Id), &r);
        LPARAM at = MAKELPARAM(r.right / 2, r.bottom / 2);
        PostMessageA(Item(Id), WM_LBUTTONDOWN, MK_LBUTTON, at);
        PostMessageA(Item(Id), WM_LBUTTONUP, 0, at);
        Settle();
    }
    void Settle() const { Answers(10000); }
    // The colour a static control's text is drawn in, as the box tells the control.
    COLORREF TextColour(int Id) const {
        HDC dc = CreateCompatibleDC(nullptr);
        SetTextColor(dc, RGB(1, 2, 3));
        SendMessageA(Dlg, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(Item(Id)));
        COLORREF c = GetTextColor(dc);
        DeleteDC(dc);
        return c;
    }
    LOGFONTA Font(int Id) const {
        LOGFONTA lf = {};
        GetObjectA(reinterpret_cast<HFONT>(SendMessageA(Item(Id), WM_GETFONT, 0, 0)), sizeof lf, &lf);
        return lf;
    }
    // The width of a control's text in the font Lf.
    int TextWidth(int Id, const LOGFONTA& Lf) const {
        const std::string text = Text(Id);
        HDC dc = CreateCompatibleDC(nullptr);
        HFONT font = CreateFontIndirectA(&Lf);
        HGDIOBJ old = SelectObject(dc, font);
        SIZE extent = {0, 0};
        GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &extent);
        SelectObject(dc, old);
        DeleteObject(font);
        DeleteDC(dc);
        return extent.cx;
    }
    // True when the box takes over the pointer over the control (with the hand).
    bool SetsCursorOver(int Id) const {
        return SendMessageA(Dlg, WM_SETCURSOR, reinterpret_cast<WPARAM>(Item(Id)),
                            MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)) != FALSE;
    }
};

class AboutBox : public ::testing::Test {
protected:
    std::vector<std::string> Links() const { return links_.Links(); }

    // Shows the box as the Help menu does while Drive works it; closes it if Drive did not.
    int Run(const std::function<void(const Driver&)>& Drive) {
        int result = 0;
        DriveModal<Driver>(
            TFAbout::kClassName, [&] { result = about_.Execute(); }, Drive,
            [](HWND Dlg) { PostMessageA(Dlg, WM_CLOSE, 0, 0); });
        return result;
    }

    TFAbout about_;
    // What the version resource of this program says; the box reads it from the file.
    const TCEVersionInfo info_;

private:
    LinkCatcher links_;
};

}  // namespace

TEST_F(AboutBox, ShowsTheVersionAndCommentsOfTheMainWindowEachTimeItIsShown) {
    int r = Run([&](const Driver& d) {
        EXPECT_EQ(WindowText(d.Dlg), "About");
        EXPECT_EQ(d.Text(A::IDC_LABEL1), "Windows Velmora Version " + info_.ProductVersion);
        EXPECT_EQ(d.Text(A::IDC_LABEL2), info_.Comments);
        EXPECT_EQ(d.Text(A::IDC_LABEL4), "Written by the Velmora developers (click to email)");
        EXPECT_EQ(d.Text(A::IDC_LABEL3), std::string("Check ") + kHomePage + " for updates");
        SaveScreenshot(d.Dlg, "about");
        Click(d.Item(A::IDC_BOK));
        EXPECT_TRUE(d.WaitClosed());
    });
    EXPECT_EQ(r, TFAbout::kResultOK);

    // The same box again shows them again.
    ASSERT_FALSE(info_.ProductVersion.empty());
    Run([&](const Driver& d) {
        EXPECT_EQ(d.Text(A::IDC_LABEL1), "Windows Velmora Version " + info_.ProductVersion);
        EXPECT_EQ(d.Text(A::IDC_LABEL2), info_.Comments);
    });
}

TEST_F(AboutBox, LinksOpenTheMailAndTheHomePageAndLeaveTheBoxOpen) {
    Run([&](const Driver& d) {
        d.ClickOn(A::IDC_LABEL4);
        EXPECT_TRUE(d.Open());
        d.ClickOn(A::IDC_LABEL3);
        EXPECT_TRUE(d.Open());
        d.ClickOn(A::IDC_IMAGE2);
        EXPECT_TRUE(d.Open());
        // The texts and the logo of the left open nothing.
        d.ClickOn(A::IDC_LABEL1);
        d.ClickOn(A::IDC_LABEL2);
        d.ClickOn(A::IDC_IMAGE1);
        EXPECT_TRUE(d.Open());
    });
    EXPECT_EQ(Links(), (std::vector<std::string>{
                           "mailto:velmora@velmora.example?subject=Velmora:&body=Please leave the 'Velmora:' in the "
                           "subject",
                           kHomePage,
                           kHomePage,
                       }));
    EXPECT_EQ(AuthorMailLink(), Links().front());
}

TEST_F(AboutBox, LinksLookLikeLinks) {
    Run([&](const Driver& d) {
        const LOGFONTA linkFont = d.Font(A::IDC_LABEL4);
        for (int link : {A::IDC_LABEL4, A::IDC_LABEL3}) {
            EXPECT_EQ(d.TextColour(link), RGB(0, 0, 255)) << link;
            LOGFONTA lf = d.Font(link);
            EXPECT_TRUE(lf.lfUnderline) << link;
            EXPECT_EQ(lf.lfHeight, linkFont.lfHeight) << link;
            EXPECT_TRUE(d.SetsCursorOver(link)) << link;
            // The whole text shows, and a click on any of it reaches the link.
            EXPECT_GE(d.Place(link).right - d.Place(link).left, d.TextWidth(link, lf)) << link;
        }
        // 13 pixels high, unless the links would not fit in the box so.
        if (linkFont.lfHeight != -13) {
            LOGFONTA at13 = linkFont;
            at13.lfHeight = -13;
            EXPECT_GT(std::max(d.TextWidth(A::IDC_LABEL4, at13), d.TextWidth(A::IDC_LABEL3, at13)), 395 - 88 - 4);
            EXPECT_LE(linkFont.lfHeight, -11);
        }
        EXPECT_TRUE(d.SetsCursorOver(A::IDC_IMAGE2));
        for (int text : {A::IDC_LABEL1, A::IDC_LABEL2}) {
            EXPECT_NE(d.TextColour(text), RGB(0, 0, 255)) << text;
            LOGFONTA lf = d.Font(text);
            EXPECT_FALSE(lf.lfUnderline) << text;
            EXPECT_EQ(lf.lfHeight, -11) << text;
            EXPECT_FALSE(d.SetsCursorOver(text)) << text;
        }
    });
}

TEST_F(AboutBox, LayoutOfTheBox) {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    if (dpi != 96)
        GTEST_SKIP() << "the layout is checked at 96 DPI";
    Run([&](const Driver& d) {
        RECT client;
        GetClientRect(d.Dlg, &client);
        EXPECT_EQ(client.right, 395);
        EXPECT_EQ(client.bottom, 221);
        EXPECT_EQ(GetWindowLongA(d.Dlg, GWL_STYLE) & WS_THICKFRAME, 0);
        struct Spot {
            int Id, Left, Top, Width, Height;  // 0: as wide or high as its content
        };
        const Spot spots[] = {
            {A::IDC_IMAGE1, 8, 8, 74, 74},  {A::IDC_LABEL1, 88, 8, 0, 0},   {A::IDC_LABEL2, 88, 24, 0, 0},
            {A::IDC_LABEL4, 88, 37, 0, 16}, {A::IDC_LABEL3, 88, 61, 0, 16}, {A::IDC_IMAGE2, 76, 101, 242, 61},
            {A::IDC_BOK, 181, 184, 32, 32},
        };
        for (const Spot& s : spots) {
            RECT r = d.Place(s.Id);
            EXPECT_EQ(r.left, s.Left) << s.Id;
            EXPECT_EQ(r.top, s.Top) << s.Id;
            if (s.Width) {
                EXPECT_EQ(r.right - r.left, s.Width) << s.Id;
            }
            if (s.Height) {
                EXPECT_GE(r.bottom - r.top, s.Height) << s.Id;
            }
            // Everything fits in the box.
            EXPECT_LE(r.right, client.right) << s.Id;
            EXPECT_LE(r.bottom, client.bottom) << s.Id;
        }
    });
}

TEST_F(AboutBox, OnlyOKAndTheCloseBoxCloseIt) {
    int r = Run([&](const Driver& d) {
        // Enter and Escape reach the box as IDOK and IDCANCEL.
        PostMessageA(d.Dlg, WM_COMMAND, IDOK, 0);
        PostMessageA(d.Dlg, WM_COMMAND, IDCANCEL, 0);
        d.Settle();
        EXPECT_TRUE(d.Open());
        HWND ok = d.Item(A::IDC_BOK);
        EXPECT_EQ(WindowText(ok), "OK");
        EXPECT_EQ(GetWindowLongA(ok, GWL_STYLE) & WS_TABSTOP, 0);
        PostMessageA(d.Dlg, WM_CLOSE, 0, 0);
        EXPECT_TRUE(d.WaitClosed());
    });
    EXPECT_EQ(r, TFAbout::kResultCancel);
}

TEST_F(AboutBox, BannerHasANameThatScreenReadersRead) {
    Run([&](const Driver& d) {
        HWND banner = d.Item(A::IDC_IMAGE2);
        EXPECT_EQ(d.Text(A::IDC_IMAGE2), kHomePage);
        // The picture is still what it shows.
        EXPECT_NE(SendMessageA(banner, STM_GETIMAGE, IMAGE_BITMAP, 0), 0);

        // What a screen reader asks: the name of the control's accessible object, from oleacc.dll
        // as screen readers load it.
        HMODULE oleacc = LoadLibraryA("oleacc.dll");
        ASSERT_NE(oleacc, nullptr);
        using FromWindow = HRESULT(WINAPI*)(HWND, DWORD, REFIID, void**);
        auto accessibleObjectFromWindow =
            reinterpret_cast<FromWindow>(GetProcAddress(oleacc, "AccessibleObjectFromWindow"));
        ASSERT_NE(accessibleObjectFromWindow, nullptr);
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        IAccessible* acc = nullptr;
        ASSERT_EQ(accessibleObjectFromWindow(banner, static_cast<DWORD>(OBJID_CLIENT), kIAccessible,
                                             reinterpret_cast<void**>(&acc)),
                  S_OK);
        VARIANT self;
        VariantInit(&self);
        self.vt = VT_I4;
        self.lVal = CHILDID_SELF;
        BSTR name = nullptr;
        EXPECT_EQ(acc->get_accName(self, &name), S_OK);
        std::string text;
        if (name) {
            const int n = WideCharToMultiByte(CP_ACP, 0, name, -1, nullptr, 0, nullptr, nullptr);
            text.resize(n > 0 ? n - 1 : 0);
            WideCharToMultiByte(CP_ACP, 0, name, -1, text.data(), n, nullptr, nullptr);
            SysFreeString(name);
        }
        EXPECT_EQ(text, kHomePage);
        acc->Release();
        CoUninitialize();
        FreeLibrary(oleacc);
    });
}
