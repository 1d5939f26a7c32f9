// Picture buttons: a click reaches the parent, the keyboard focus stays where it was, and the hint
// is both the tooltip and the button's name.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <vector>

#include "support/wintest.h"
#include "ui/picturebutton.h"
#include "ui/resource.h"
#include "ui/window.h"

using namespace wintest;

namespace {

class ButtonHost : public BaseWindow<ButtonHost> {
public:
    bool Create() {
        return CreateWindowOf("VelmTestButtonHost", "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 100, 100, 300, 200);
    }
    std::vector<std::pair<int, int>> commands;  // id, notification code

protected:
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_COMMAND && lParam && LOWORD(wParam) != 50)  // not the edit's notifications
            commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
        return Default(msg, wParam, lParam);
    }
};

void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

}  // namespace

TEST(PictureButton, ClickReachesTheParentWithoutTakingTheFocus) {
    ButtonHost host;
    ASSERT_TRUE(host.Create());
    HWND edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER, 80, 10, 100, 21,
                                host.Window(), reinterpret_cast<HMENU>(50), GetModuleHandleA(nullptr), nullptr);
    HWND button = CreatePictureButton(host.Window(), 77, 10, 10, IDP_MVUP, "Move item(s) up");
    ASSERT_NE(button, nullptr);
    SetForegroundWindow(host.Window());
    SetFocus(edit);
    Pump();
    ASSERT_EQ(GetFocus(), edit);

    EXPECT_EQ(WindowText(button), "Move item(s) up");
    EXPECT_EQ(ClassOf(button), "Button");
    EXPECT_EQ(GetWindowLongA(button, GWL_STYLE) & WS_TABSTOP, 0);
    RECT r;
    GetWindowRect(button, &r);
    EXPECT_EQ(r.right - r.left, 32);
    EXPECT_EQ(r.bottom - r.top, 32);

    // A posted BM_CLICK, as a test driver or an automation client sends it.
    PostMessageA(button, BM_CLICK, 0, 0);
    Pump();
    ASSERT_EQ(host.commands.size(), 1u);
    EXPECT_EQ(host.commands[0], std::make_pair(77, static_cast<int>(BN_CLICKED)));
    EXPECT_EQ(GetFocus(), edit);

    // Two quick clicks are two clicks, not a click and a double click.
    SendMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageA(button, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    SendMessageA(button, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageA(button, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    Pump();
    ASSERT_EQ(host.commands.size(), 3u);
    EXPECT_EQ(host.commands[1].second, BN_CLICKED);
    EXPECT_EQ(host.commands[2].second, BN_CLICKED);
    EXPECT_EQ(GetFocus(), edit);

    // Tab goes around the edit only: the picture is never a stop.
    EXPECT_EQ(GetNextDlgTabItem(host.Window(), edit, FALSE), edit);
}

TEST(PictureButton, HintIsTheTooltipOfTheButton) {
    ButtonHost host;
    ASSERT_TRUE(host.Create());
    HWND button = CreatePictureButton(host.Window(), 78, 10, 10, IDP_DELETE, "Delete selected item(s)");
    ASSERT_NE(button, nullptr);

    int found = 0;
    for (HWND tip : TopWindows(GetCurrentProcessId(), TOOLTIPS_CLASSA)) {
        char text[128] = {};
        TTTOOLINFOA ti = {};
        ti.cbSize = TTTOOLINFOA_V2_SIZE;
        ti.hwnd = host.Window();
        ti.uId = reinterpret_cast<UINT_PTR>(button);
        ti.lpszText = text;
        if (SendMessageA(tip, TTM_GETTOOLINFOA, 0, reinterpret_cast<LPARAM>(&ti))) {
            SendMessageA(tip, TTM_GETTEXTA, sizeof text, reinterpret_cast<LPARAM>(&ti));
            EXPECT_STREQ(text, "Delete selected item(s)");
            EXPECT_NE(ti.uFlags & TTF_SUBCLASS, 0u);
            ++found;
        }
    }
    EXPECT_EQ(found, 1);

    // Every picture of the buttons is in the program's resources at the button size.
    for (int id : {IDP_MVUP, IDP_MVDN, IDP_UNMAN, IDP_MAN, IDP_DELETE, IDP_NEWPROG, IDP_NEWCOM, IDP_OK, IDP_CANCEL}) {
        HICON icon =
            static_cast<HICON>(LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id), IMAGE_ICON, 32, 32, 0));
        EXPECT_NE(icon, nullptr) << id;
        if (icon)
            DestroyIcon(icon);
    }
}
