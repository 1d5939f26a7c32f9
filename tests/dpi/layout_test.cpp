// Every window of Velmora at the display scale this process runs at: the main window, the logon
// window, the three dialogs and the box that shows a link's address, made in this process as the
// program makes them, so that each control's own font can be measured. scripts/dpi-test runs this
// program at 96, 120, 144 and 192 DPI (VELM_EXPECT_DPI says which), each time from a folder of its
// own: the main window keeps its files beside the program.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/commands.h"
#include "core/listplaces.h"
#include "core/removedentries.h"
#include "core/windowsplaces.h"
#include "core/logonimpact.h"
#include "core/timeline.h"
#include "support/wintest.h"
#include "ui/application.h"
#include "ui/dpi.h"
#include "ui/links.h"
#include "ui/putback.h"
#include "ui/startupwindow.h"
#include "ui/uabout.h"
#include "ui/uedit.h"
#include "ui/ulastlogon.h"
#include "ui/umain.h"
#include "ui/update.h"
#include "win/executable.h"
#include "win/startupfolders.h"

using namespace wintest;

namespace {

int ExpectedDpi() {
    const char* env = std::getenv("VELM_EXPECT_DPI");
    return env && *env ? std::atoi(env) : SystemDpi();
}

std::string Tag(int Dpi) {
    return "dpi" + std::to_string(Dpi) + "-";
}

RECT PlaceIn(HWND Child, HWND Parent) {
    RECT r;
    GetWindowRect(Child, &r);
    MapWindowPoints(nullptr, Parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

LOGFONTA FontOf(HWND Wnd) {
    LOGFONTA lf = {};
    GetObjectA(reinterpret_cast<HFONT>(SendMessageA(Wnd, WM_GETFONT, 0, 0)), sizeof lf, &lf);
    return lf;
}

SIZE TextExtent(HWND Control, const std::string& Text) {
    SIZE extent = {0, 0};
    HDC dc = GetDC(Control);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(Control, WM_GETFONT, 0, 0)));
    GetTextExtentPoint32A(dc, Text.c_str(), static_cast<int>(Text.size()), &extent);
    SelectObject(dc, old);
    ReleaseDC(Control, dc);
    return extent;
}

// The size Text takes in Control's font when it wraps at Width.
SIZE WrappedExtent(HWND Control, const std::string& Text, int Width) {
    RECT r = {0, 0, Width, 0};
    HDC dc = GetDC(Control);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(Control, WM_GETFONT, 0, 0)));
    DrawTextA(dc, Text.c_str(), static_cast<int>(Text.size()), &r,
              DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(Control, dc);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

constexpr char kNotice[] =
    "Velmora is in a folder other users can change. It will not start at logon until it is "
    "installed or moved to a folder only administrators can change.";

using IdPair = std::pair<int, int>;

// What the checks may let pass in one window: pairs of controls that lie on each other by design
// (a label beside its control, a frame around its children), and controls not in the one font.
struct Exceptions {
    std::set<IdPair> Overlaps;
    std::set<int> OwnFont;
};

// The checks every window passes at every scale: each visible control lies inside the client
// area and on no other, no text is wider than its control, and every text is in the one font.
void CheckWindow(HWND Wnd, int Dpi, const Exceptions& Allowed) {
    SCOPED_TRACE(WindowText(Wnd));
    RECT client;
    GetClientRect(Wnd, &client);
    LOGFONTA message = {};
    {
        HFONT f = Application::CreateMessageFont(Dpi);
        ASSERT_NE(f, nullptr);
        GetObjectA(f, sizeof message, &message);
        DeleteObject(f);
    }

    struct Control {
        HWND Wnd;
        int Id;
        RECT Place;
    };
    std::vector<Control> controls;
    for (HWND c = GetWindow(Wnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (IsWindowVisible(c))
            controls.push_back({c, GetDlgCtrlID(c), PlaceIn(c, Wnd)});
    ASSERT_FALSE(controls.empty());

    for (const Control& c : controls) {
        const std::string cls = ClassOf(c.Wnd), text = WindowText(c.Wnd);
        SCOPED_TRACE(cls + " " + std::to_string(c.Id) + " \"" + text + "\"");
        EXPECT_GE(c.Place.left, 0);
        EXPECT_GE(c.Place.top, 0);
        EXPECT_LE(c.Place.right, client.right);
        EXPECT_LE(c.Place.bottom, client.bottom);
        EXPECT_GT(c.Place.right, c.Place.left);
        EXPECT_GT(c.Place.bottom, c.Place.top);

        const LONG style = GetWindowLongA(c.Wnd, GWL_STYLE);
        const bool isStatic = _stricmp(cls.c_str(), "Static") == 0;
        const bool picture = isStatic && ((style & SS_TYPEMASK) == SS_ICON || (style & SS_TYPEMASK) == SS_BITMAP);
        const bool ownerDrawn = _stricmp(cls.c_str(), "Button") == 0 && (style & BS_TYPEMASK) == BS_OWNERDRAW;
        if (isStatic && !picture && !text.empty()) {
            // A label that wraps may take lines as long as they fit; one that does not must take
            // its text on one line.
            const DWORD type = style & SS_TYPEMASK;
            const bool wraps = (type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT) && !(style & SS_ELLIPSISMASK);
            SIZE extent = TextExtent(c.Wnd, text);
            if (wraps)
                extent = WrappedExtent(c.Wnd, text, c.Place.right - c.Place.left);
            EXPECT_LE(extent.cx, c.Place.right - c.Place.left) << "text wider than its label";
            EXPECT_LE(extent.cy, c.Place.bottom - c.Place.top) << "text higher than its label";
        }
        if (_stricmp(cls.c_str(), "Button") == 0 && !ownerDrawn && !text.empty()) {
            const SIZE extent = TextExtent(c.Wnd, text);
            EXPECT_LT(extent.cx, c.Place.right - c.Place.left) << "caption wider than its button";
        }
        const bool textless = _stricmp(cls.c_str(), UPDOWN_CLASSA) == 0 || _stricmp(cls.c_str(), PROGRESS_CLASSA) == 0;
        if (!picture && !ownerDrawn && !textless && !Allowed.OwnFont.count(c.Id)) {
            const LOGFONTA f = FontOf(c.Wnd);
            EXPECT_STREQ(f.lfFaceName, message.lfFaceName);
            EXPECT_EQ(f.lfHeight, message.lfHeight);
        }
    }

    for (size_t i = 0; i < controls.size(); ++i)
        for (size_t j = i + 1; j < controls.size(); ++j) {
            RECT both;
            if (!IntersectRect(&both, &controls[i].Place, &controls[j].Place))
                continue;
            const IdPair ids = std::minmax(controls[i].Id, controls[j].Id);
            EXPECT_TRUE(Allowed.Overlaps.count(ids))
                << ClassOf(controls[i].Wnd) << " " << controls[i].Id << " \"" << WindowText(controls[i].Wnd)
                << "\" lies on " << ClassOf(controls[j].Wnd) << " " << controls[j].Id << " \""
                << WindowText(controls[j].Wnd) << "\"";
        }
}

// A control at its 96-DPI design place, scaled.
void ExpectAt(HWND Parent, int Id, int Dpi, int X, int Y, int W = -1, int H = -1) {
    SCOPED_TRACE("control " + std::to_string(Id));
    HWND c = GetDlgItem(Parent, Id);
    ASSERT_NE(c, nullptr);
    const RECT r = PlaceIn(c, Parent);
    EXPECT_EQ(r.left, ScaleToDpi(X, Dpi));
    EXPECT_EQ(r.top, ScaleToDpi(Y, Dpi));
    if (W >= 0) {
        EXPECT_EQ(r.right - r.left, ScaleToDpi(W, Dpi));
    }
    if (H >= 0) {
        EXPECT_EQ(r.bottom - r.top, ScaleToDpi(H, Dpi));
    }
}

void Pump(DWORD Ms) {
    const DWORD start = GetTickCount();
    do {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (!IsDialogMessageA(GetAncestor(msg.hwnd, GA_ROOT), &msg)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
        }
        Sleep(10);
    } while (GetTickCount() - start < Ms);
}

HWND WaitForDialog(const char* ClassName) {
    HWND found = nullptr;
    WaitUntil([&] {
        const std::vector<HWND> shown = TopWindows(GetCurrentProcessId(), ClassName, true);
        found = shown.empty() ? nullptr : shown.front();
        return found != nullptr;
    });
    return found;
}

// Runs Show (a modal dialog) on this thread while Check looks at the dialog from another one and
// then closes it.
void WithDialog(const char* ClassName, const std::function<void()>& Show, const std::function<void(HWND)>& Check) {
    std::thread user([&] {
        HWND dlg = WaitForDialog(ClassName);
        if (!dlg) {
            ADD_FAILURE() << ClassName << " did not show";
            return;
        }
        // Let the first paint finish.
        Sleep(200);
        Check(dlg);
        PostMessageA(dlg, WM_CLOSE, 0, 0);
        if (!WaitUntil([&] { return !IsWindow(dlg); }, 5000))
            ADD_FAILURE() << ClassName << " is still open";
    });
    Show();
    user.join();
}

// The application as the interactive run makes it: the main window, then the dialogs.
class Interactive : public ::testing::Test {
protected:
    void SetUp() override {
        Application::Initialize();
        Application::SetTitle("Windows Velmora");
        // As the program starts: its files lie beside it.
        main = std::make_unique<TFMain>(ListPlacesOn(Folder()));
        ASSERT_TRUE(main->Create());
        edit = std::make_unique<TFEdit>();
        about = std::make_unique<TFAbout>();
        ShowWindow(main->Window(), SW_SHOWNORMAL);
        Pump(300);
    }
    void TearDown() override {
        if (main && IsWindow(main->Window()))
            SendMessageA(main->Window(), WM_CLOSE, 0, 0);
        Pump(100);
        about.reset();
        edit.reset();
        main.reset();
        DeleteRunValue(HKEY_LOCAL_MACHINE, kOwnRunValue);
        Application::Finalize();
    }

    // The page control holds the page's list box. The labels beside the add buttons take a
    // slightly smaller font where the window's is too wide for their gap, never a tiny one.
    Exceptions MainExceptions() const {
        return {{{TFMain::IDC_PCMAIN, TFMain::IDC_LBSTART}, {TFMain::IDC_PCMAIN, TFMain::IDC_LBREGS}},
                {TFMain::IDC_LPROGRAM, TFMain::IDC_LCOMMAND}};
    }
    static void ExpectLabelFontsNearTheWindowsFont(HWND Wnd, int Dpi) {
        HFONT f = Application::CreateMessageFont(Dpi);
        LOGFONTA message = {};
        GetObjectA(f, sizeof message, &message);
        DeleteObject(f);
        for (int id : {TFMain::IDC_LPROGRAM, TFMain::IDC_LCOMMAND}) {
            const LOGFONTA label = FontOf(GetDlgItem(Wnd, id));
            EXPECT_STREQ(label.lfFaceName, message.lfFaceName);
            EXPECT_GE(std::abs(label.lfHeight) * 100, std::abs(message.lfHeight) * 85) << id;
            EXPECT_LE(std::abs(label.lfHeight), std::abs(message.lfHeight)) << id;
        }
    }

    void CheckMain(int Dpi) {
        HWND w = main->Window();
        EXPECT_EQ(WindowDpi(w), Dpi);
        CheckWindow(w, Dpi, MainExceptions());
        ExpectLabelFontsNearTheWindowsFont(w, Dpi);
        using M = TFMain;
        ExpectAt(w, M::IDC_PCMAIN, Dpi, 0, 8, 329);
        ExpectAt(w, M::IDC_BMVUP, Dpi, 384, 16, 32, 32);
        ExpectAt(w, M::IDC_BMVDN, Dpi, 384, 56, 32, 32);
        ExpectAt(w, M::IDC_BUNMAN, Dpi, 344, 160, 32, 32);
        ExpectAt(w, M::IDC_BMAN, Dpi, 384, 160, 32, 32);
        ExpectAt(w, M::IDC_BDELETE, Dpi, 384, 208, 32, 32);
        ExpectAt(w, M::IDC_BNEWPROG, Dpi, 336, 248, 32, 32);
        ExpectAt(w, M::IDC_BNEWCOM, Dpi, 336, 288, 32, 32);
        ExpectAt(w, M::IDC_BEDIT, Dpi, 336, 344, 81, 25);
        ExpectAt(w, M::IDC_BTEST, Dpi, 336, 384, 75, 25);
        ExpectAt(w, M::IDC_LMANAGED, Dpi, 424, 0, 120, 16);
        ExpectAt(w, M::IDC_LVCOMMS, Dpi, 424, 16, 305);
        // The labels end where the list view begins.
        for (int id : {M::IDC_LPROGRAM, M::IDC_LCOMMAND})
            EXPECT_EQ(PlaceIn(GetDlgItem(w, id), w).right, ScaleToDpi(423, Dpi));
        // The lists end at the same distance from the bottom edge, the list view from the right.
        RECT client, pc = PlaceIn(GetDlgItem(w, M::IDC_PCMAIN), w), lv = PlaceIn(GetDlgItem(w, M::IDC_LVCOMMS), w);
        GetClientRect(w, &client);
        EXPECT_EQ(pc.bottom, lv.bottom);
        EXPECT_NEAR(client.bottom - lv.bottom, ScaleToDpi(client.bottom * 96 / Dpi - 517, Dpi), 2);
        // The columns show options.ini's 96-DPI widths at this scale.
        for (int i = 0; i < M::kColumnCount; ++i)
            EXPECT_EQ(SendMessageA(GetDlgItem(w, M::IDC_LVCOMMS), LVM_GETCOLUMNWIDTH, i, 0), ScaleToDpi(150, Dpi));
        // So do the entry pages' five columns, and each page fills its part of the page control.
        for (int id : {M::IDC_LBSTART, M::IDC_LBREGS}) {
            HWND page = GetDlgItem(w, id);
            EXPECT_EQ(ClassOf(page), "SysListView32") << id;
            for (int i = 0; i < 5; ++i)
                EXPECT_EQ(SendMessageA(page, LVM_GETCOLUMNWIDTH, i, 0), ScaleToDpi(150, Dpi)) << id << " " << i;
            EXPECT_EQ(PlaceIn(page, w).right - PlaceIn(page, w).left, ScaleToDpi(305, Dpi)) << id;
        }
    }

    static std::string Folder() { return WithTrailingBackslash(ExecutableFolder()); }

    std::unique_ptr<TFMain> main;
    std::unique_ptr<TFEdit> edit;
    std::unique_ptr<TFAbout> about;
};

}  // namespace

TEST(Scale, ThisRunIsAtTheScaleItWasStartedFor) {
    const int dpi = ExpectedDpi();
    EXPECT_EQ(SystemDpi(), dpi);
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), dpi);
    ReleaseDC(nullptr, screen);
}

TEST_F(Interactive, MainWindowAtThisScale) {
    const int dpi = ExpectedDpi();
    CheckMain(dpi);
    // The outer size is the design's 747 x 578 at 96 DPI and grows with the scale.
    RECT r;
    GetWindowRect(main->Window(), &r);
    if (dpi == 96) {
        EXPECT_EQ(r.right - r.left, 747);
        EXPECT_EQ(r.bottom - r.top, 578);
    } else {
        EXPECT_GT(r.right - r.left, 747 * dpi / 96 - 16);
        EXPECT_GT(r.bottom - r.top, 578 * dpi / 96 - 40);
    }
    SaveScreenshot(main->Window(), Tag(dpi) + "main");

    // A notice above the lists: everything moves down, the lists keep their size.
    HWND w = main->Window();
    const RECT lvBefore = PlaceIn(GetDlgItem(w, TFMain::IDC_LVCOMMS), w);
    main->ShowNotice(kNotice);
    Pump(100);
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(w, TFMain::IDC_LNOTICE)));
    CheckWindow(w, dpi, MainExceptions());
    const RECT lvAfter = PlaceIn(GetDlgItem(w, TFMain::IDC_LVCOMMS), w);
    EXPECT_GT(lvAfter.top, lvBefore.top);
    EXPECT_EQ(lvAfter.bottom - lvAfter.top, lvBefore.bottom - lvBefore.top);
    SaveScreenshot(w, Tag(dpi) + "main-notice");
    main->ShowNotice("");
    Pump(100);
    EXPECT_EQ(PlaceIn(GetDlgItem(w, TFMain::IDC_LVCOMMS), w).top, lvBefore.top);
}

TEST_F(Interactive, MainWindowFollowsAChangeOfScale) {
    const int dpi = ExpectedDpi();
    const int other = dpi == 144 ? 96 : 144;
    RECT r;
    GetWindowRect(main->Window(), &r);
    RECT suggested = {r.left, r.top, r.left + MulDiv(r.right - r.left, other, dpi),
                      r.top + MulDiv(r.bottom - r.top, other, dpi)};
    SendMessageA(main->Window(), WM_DPICHANGED, MAKEWPARAM(other, other), reinterpret_cast<LPARAM>(&suggested));
    Pump(200);
    GetWindowRect(main->Window(), &r);
    EXPECT_EQ(r.right - r.left, suggested.right - suggested.left);
    EXPECT_EQ(r.bottom - r.top, suggested.bottom - suggested.top);
    EXPECT_EQ(main->Dpi(), other);

    // What WindowDpi says stays the monitor's; the window's own scale is what it was told.
    HWND w = main->Window();
    CheckWindow(w, other, MainExceptions());
    ExpectAt(w, TFMain::IDC_BMAN, other, 384, 160, 32, 32);
    ExpectAt(w, TFMain::IDC_BEDIT, other, 336, 344, 81, 25);

    // With a notice above the lists, at the new scale too.
    main->ShowNotice(kNotice);
    Pump(100);
    CheckWindow(w, other, MainExceptions());
    ExpectLabelFontsNearTheWindowsFont(w, other);
    // The notice lies above everything else.
    const RECT notice = PlaceIn(GetDlgItem(w, TFMain::IDC_LNOTICE), w);
    EXPECT_EQ(notice.left, ScaleToDpi(8, other));
    EXPECT_LT(notice.bottom, PlaceIn(GetDlgItem(w, TFMain::IDC_LMANAGED), w).top);
    for (int i = 0; i < TFMain::kColumnCount; ++i)
        EXPECT_EQ(SendMessageA(GetDlgItem(w, TFMain::IDC_LVCOMMS), LVM_GETCOLUMNWIDTH, i, 0), ScaleToDpi(150, other));
    for (int id : {TFMain::IDC_LBSTART, TFMain::IDC_LBREGS})
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(SendMessageA(GetDlgItem(w, id), LVM_GETCOLUMNWIDTH, i, 0), ScaleToDpi(150, other)) << id;
    SaveScreenshot(w, Tag(dpi) + "main-moved-to-" + std::to_string(other));
}

TEST(LogonWindow, AtThisScale) {
    const int dpi = ExpectedDpi();
    Application::Initialize();
    TFStartup form;
    ASSERT_TRUE(form.Create());
    form.Show();
    SetWindowTextA(form.LCap, "Windows Defender notification ...");
    SendMessageA(form.pbar, PBM_SETRANGE32, 0, 1);
    SendMessageA(form.pbar, PBM_SETPOS, 1, 0);
    SetWindowTextA(form.LPer, "100%");
    Pump(200);
    HWND w = form.Window();
    RECT client;
    GetClientRect(w, &client);
    // Wider only where the font grows faster than the scale, so that "100%" shows whole.
    if (dpi == 96) {
        EXPECT_EQ(client.right, 295);
    }
    EXPECT_GE(client.right, ScaleToDpi(295, dpi));
    EXPECT_LE(client.right, ScaleToDpi(295 + 16, dpi));
    EXPECT_EQ(client.bottom, ScaleToDpi(46, dpi));
    CheckWindow(w, dpi, {});
    EXPECT_EQ(PlaceIn(form.LCap, w).left, ScaleToDpi(8, dpi));
    EXPECT_EQ(PlaceIn(form.LCap, w).top, ScaleToDpi(8, dpi));
    const RECT bar = PlaceIn(form.pbar, w);
    EXPECT_EQ(bar.left, ScaleToDpi(8, dpi));
    EXPECT_EQ(bar.top, ScaleToDpi(24, dpi));
    EXPECT_EQ(bar.right - bar.left, ScaleToDpi(249, dpi));
    EXPECT_EQ(bar.bottom - bar.top, ScaleToDpi(17, dpi));
    EXPECT_EQ(PlaceIn(form.LPer, w).left, ScaleToDpi(264, dpi));
    SaveScreenshot(w, Tag(dpi) + "logon");

    // A refusal names a long path in a block that wraps.
    form.Refuse(
        "Velmora starts nothing: C:\\Program Files\\Velmora\\startmenu\\0 can be changed by somebody other than an "
        "administrator or the user logging on.");
    Pump(200);
    CheckWindow(w, dpi, {});
    SaveScreenshot(w, Tag(dpi) + "logon-refused");
    form.Close();
    Pump(100);
    Application::Finalize();
}

TEST_F(Interactive, EditDialogOfEachKindAtThisScale) {
    const int dpi = ExpectedDpi();
    TCommandList list;
    // The time field's arrows lie on the field's edge; each label is beside its control.
    const Exceptions allowed = {{{TFEdit::IDC_EPARI, TFEdit::IDC_EPARI_SPIN}}, {}};
    const struct {
        uint8_t Kind;
        const char* Name;
    } kinds[] = {{ckProgram, "program"}, {ckInternal, "delay"}, {ckStartMenu, "startmenu"}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.Name);
        TCommand* c = list.NewCommand(k.Kind);
        c->FileName = "C:\\Program Files\\Vendor\\Tool\\tool.exe";
        WithDialog(
            TFEdit::kClassName, [&] { edit->Execute(c); },
            [&](HWND dlg) {
                RECT client;
                GetClientRect(dlg, &client);
                EXPECT_EQ(client.right, ScaleToDpi(421, dpi));
                EXPECT_EQ(client.bottom, ScaleToDpi(146, dpi));
                CheckWindow(dlg, dpi, allowed);
                ExpectAt(dlg, TFEdit::IDC_ECAP, dpi, 8, 24, 121, 21);
                ExpectAt(dlg, TFEdit::IDC_BOK, dpi, 138, 112, 32, 32);
                SaveScreenshot(dlg, Tag(dpi) + "edit-" + k.Name);
            });
    }
}

TEST_F(Interactive, AboutBoxAtThisScale) {
    const int dpi = ExpectedDpi();
    // The two links are larger than the dialog's text.
    const Exceptions allowed = {{}, {TFAbout::IDC_LABEL3, TFAbout::IDC_LABEL4}};
    WithDialog(
        TFAbout::kClassName, [&] { about->Execute(); },
        [&](HWND dlg) {
            CheckWindow(dlg, dpi, allowed);
            SaveScreenshot(dlg, Tag(dpi) + "about");
        });
}

TEST_F(Interactive, UpdateDialogAtThisScale) {
    const int dpi = ExpectedDpi();
    WriteFileBytes(Folder() + "update servers.txt", "http://127.0.0.1:9/;");
    THttpClient web;
    WithDialog(
        TFUpdate::kClassName, [&] { CheckForUpdates("Velm", web, Folder()); },
        [&](HWND dlg) {
            CheckWindow(dlg, dpi, {});
            SaveScreenshot(dlg, Tag(dpi) + "update");
        });
    DeleteFileA((Folder() + "update servers.txt").c_str());
}

TEST_F(Interactive, LinkAddressBoxAtThisScale) {
    const int dpi = ExpectedDpi();
    TFLinkAddress box;
    WithDialog(
        TFLinkAddress::kClassName,
        [&] { box.Execute("https://velmora.example/download/Velmora-1.0.1-x64.msi", main->Window()); },
        [&](HWND dlg) {
            CheckWindow(dlg, dpi, {});
            SaveScreenshot(dlg, Tag(dpi) + "link-address");
        });
}

TEST_F(Interactive, PutBackDialogAtThisScale) {
    const int dpi = ExpectedDpi();
    TKeptEntry value;
    value.Folder = Folder() + "startmenu\\removed\\2024-05-01 123005\\";
    value.Entry.Kind = TRemovedKind::RunValue;
    value.Entry.Origin = HKLM32_ROOT;
    value.Entry.Name = "Vendor Tray";
    value.Entry.Type = 2;
    value.Entry.Data = RunValueBytes(u"\"%ProgramFiles%\\Vendor\\Tray\\tray.exe\" /background /quiet");
    value.Entry.When = "2024-05-01 12:30:05";
    value.Entry.Why = kWhyEntryRemoved;
    TKeptEntry file;
    file.Folder = Folder() + "startmenu\\removed\\2024-05-01 123007\\";
    file.Entry.Kind = TRemovedKind::StartupFile;
    file.Entry.Origin = 1;
    file.Entry.Name = "Tool.lnk";
    file.Entry.Folder = "C:\\users\\root\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp\\";
    file.Entry.When = "2024-05-01 12:30:07";
    file.Entry.Why = kWhyCommandDeleted;
    const std::vector<TKeptEntry> kept = {value, file};
    const TListPlaces places = ListPlacesOn(Folder());
    TFPutBack dialog;
    WithDialog(
        TFPutBack::kClassName, [&] { dialog.Execute(kept, places); },
        [&](HWND dlg) {
            RECT client;
            GetClientRect(dlg, &client);
            EXPECT_EQ(client.right, ScaleToDpi(700, dpi));
            EXPECT_EQ(ListViewCount(GetDlgItem(dlg, TFPutBack::IDC_LVKEPT)), 2);
            CheckWindow(dlg, dpi, {});
            SaveScreenshot(dlg, Tag(dpi) + "put-back");
        });
}

TEST_F(Interactive, LastLogonViewWithItsChartAtThisScale) {
    const int dpi = ExpectedDpi();
    // Eight logons, each a little different, the newest with every kind of row.
    std::vector<TLogonRun> runs;
    for (uint32_t i = 0; i < 8; ++i) {
        TLogonRun run{133000000000000000ull + i * 864000000000ull, 1200 + 100 * i, "", {}, TMeasuring::Done, 61000};
        auto program = [&](const char* Caption, uint32_t Start, uint32_t Cpu, uint32_t ReadyMs, bool Disk) {
            TTimelineEntry e{
                Caption,      ckProgram, Start,        Start + 12, TOutcome::Started,
                4000 + Start, "",        kMachineList, HKLM_ROOT,  std::string("C:\\Programs\\") + Caption + ".exe"};
            e.Cost = {true, Cpu, Disk, Disk ? 40000u : 0u, Disk ? 3300000u : 0u, TReadiness::Ready, ReadyMs};
            e.Cost.Impact = ImpactOf(e.Cost);
            return e;
        };
        run.Commands = {program("Mail and calendar", 0, 1520 + 40 * i, 2600 + 900 * (i % 3), false),
                        {"Wait until ready", ckInternal, 12, 900, TOutcome::Ready, 0, "", kMachineList},
                        program("Chat", 900, 320, 1400, true),
                        {"Delay", ckInternal, 912, 1100, TOutcome::Delayed, 0, "", kMachineList},
                        program("Tray helper", 1100, 40, 120, false),
                        {"Old tool", ckProgram, 1112, 1112, TOutcome::NotFound, 0, "", kMachineList, HKLM_ROOT,
                         "C:\\Old\\tool.exe"}};
        if (i == 5)
            run.Commands[4].Cost.Ready = TReadiness::NotReady;
        runs.push_back(run);
    }
    runs.front().Measuring = TMeasuring::None;
    const std::string record = Folder() + "logons-dpi.txt";
    ASSERT_TRUE(WriteFileBytes(record, FormatLogonRecord(runs)));
    TFLastLogon view;
    WithDialog(
        TFLastLogon::kClassName, [&] { view.Execute(record); },
        [&](HWND dlg) {
            RECT client;
            GetClientRect(dlg, &client);
            EXPECT_EQ(client.right, ScaleToDpi(760, dpi));
            EXPECT_EQ(client.bottom, ScaleToDpi(484, dpi));
            CheckWindow(dlg, dpi, {});
            ExpectAt(dlg, TFLastLogon::IDC_HCOLUMNS, dpi, 8, 66, 744);
            ExpectAt(dlg, TFLastLogon::IDC_LBROWS, dpi, 8, 102, 744, 220);
            ExpectAt(dlg, TFLastLogon::IDC_PCHART, dpi, 8, 348, 744, 92);
            // The header's columns reach its end, no further.
            HWND header = GetDlgItem(dlg, TFLastLogon::IDC_HCOLUMNS);
            RECT last = {}, area;
            SendMessageA(header, HDM_GETITEMRECT, TFLastLogon::kColumnCount - 1, reinterpret_cast<LPARAM>(&last));
            GetClientRect(header, &area);
            EXPECT_EQ(last.right, area.right);
            SaveScreenshot(dlg, Tag(dpi) + "last-logon");
        });
    DeleteFileA(record.c_str());
}
