// The owners of GDI objects, icons and device contexts give back what they hold, once, and only
// what they hold.
#include "win/handles.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <utility>

namespace {

TEST(Handles, GdiObjectsAndIconsGoWithTheirOwner) {
    HFONT font = CreateFontA(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma");
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    HBITMAP bitmap = CreateBitmap(4, 4, 1, 32, nullptr);
    HICON icon = CopyIcon(LoadIcon(nullptr, IDI_APPLICATION));
    ASSERT_TRUE(font && brush && bitmap && icon);
    {
        UniqueFont f(font);
        UniqueBrush b(brush);
        UniqueBitmap m(bitmap);
        UniqueIcon i(icon);
        // Moved, an object stays alive and has one owner.
        UniqueFont moved(std::move(f));
        EXPECT_FALSE(f);
        EXPECT_EQ(moved.Get(), font);
        EXPECT_EQ(GetObjectType(font), static_cast<DWORD>(OBJ_FONT));
        EXPECT_EQ(GetObjectType(brush), static_cast<DWORD>(OBJ_BRUSH));
        EXPECT_EQ(GetObjectType(bitmap), static_cast<DWORD>(OBJ_BITMAP));
        ICONINFO info = {};
        ASSERT_TRUE(GetIconInfo(icon, &info));
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
    }
    EXPECT_EQ(GetObjectType(font), 0u);
    EXPECT_EQ(GetObjectType(brush), 0u);
    EXPECT_EQ(GetObjectType(bitmap), 0u);
    ICONINFO info = {};
    EXPECT_FALSE(GetIconInfo(icon, &info));
}

TEST(Handles, WindowDCPutsBackWhatWasSelectedFirst) {
    UniqueFont first(CreateFontA(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma"));
    UniqueFont second(CreateFontA(-20, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma"));
    // A DC of its own keeps what was selected into it: that shows what the owner put back.
    WNDCLASSA wc = {};
    wc.style = CS_OWNDC;
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "VelmOwnDcTest";
    RegisterClassA(&wc);
    HWND window =
        CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    HDC own = GetDC(window);
    ASSERT_NE(own, nullptr);
    HGDIOBJ original = GetCurrentObject(own, OBJ_FONT);
    ReleaseDC(window, own);
    {
        WindowDC dc(window);
        ASSERT_TRUE(dc);
        dc.Select(first.Get());
        dc.Select(second.Get());
        EXPECT_EQ(GetCurrentObject(dc.Get(), OBJ_FONT), second.Get());
        dc.Select(nullptr);  // nothing to select: the font stays
        EXPECT_EQ(GetCurrentObject(dc.Get(), OBJ_FONT), second.Get());
    }
    HDC again = GetDC(window);
    EXPECT_EQ(GetCurrentObject(again, OBJ_FONT), original);
    ReleaseDC(window, again);
    DestroyWindow(window);
    // The fonts were selected and put back, never deleted by the DC's owner.
    EXPECT_EQ(GetObjectType(first.Get()), static_cast<DWORD>(OBJ_FONT));
    EXPECT_EQ(GetObjectType(second.Get()), static_cast<DWORD>(OBJ_FONT));
}

}  // namespace
