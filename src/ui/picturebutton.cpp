#include "ui/picturebutton.h"

#include <commctrl.h>

#include <utility>

#include "ui/application.h"
#include "ui/dpi.h"
#include "win/handles.h"

namespace {

constexpr UINT_PTR kSubclassId = 1;
// Ours, not the button's: draw the picture afresh at the side in wParam.
constexpr UINT kResizePicture = WM_USER + 0x100;

struct PictureButtonState {
    UniqueIcon Picture;
    int PictureId = 0;
    int PictureSize = 0;
    HWND Tip = nullptr;
    bool Hot = false;
};

UniqueIcon LoadPicture(int PictureId, int Size) {
    return UniqueIcon(static_cast<HICON>(
        LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(PictureId), IMAGE_ICON, Size, Size, 0)));
}

void Paint(HWND Wnd, HDC Dc, const PictureButtonState& State) {
    RECT r;
    GetClientRect(Wnd, &r);
    FillRect(Dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    const bool pressed = (SendMessageA(Wnd, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0;
    const bool enabled = IsWindowEnabled(Wnd) != FALSE;
    // A light frame under the pointer and a sunken one while pressed: the picture alone
    // would not show that it reacts.
    if (enabled && pressed)
        DrawEdge(Dc, &r, BDR_SUNKENOUTER, BF_RECT);
    else if (enabled && State.Hot)
        DrawEdge(Dc, &r, BDR_RAISEDINNER, BF_RECT);
    if (!State.Picture)
        return;
    int x = (r.right - State.PictureSize) / 2 + (pressed ? 1 : 0);
    int y = (r.bottom - State.PictureSize) / 2 + (pressed ? 1 : 0);
    if (enabled)
        DrawIconEx(Dc, x, y, State.Picture.Get(), State.PictureSize, State.PictureSize, 0, nullptr, DI_NORMAL);
    else
        DrawStateA(Dc, nullptr, nullptr, reinterpret_cast<LPARAM>(State.Picture.Get()), 0, x, y, State.PictureSize,
                   State.PictureSize, DST_ICON | DSS_DISABLED);
}

LRESULT CALLBACK PictureButtonProc(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR Data);

LRESULT PictureButtonMessage(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam, DWORD_PTR Data) {
    auto* state = reinterpret_cast<PictureButtonState*>(Data);
    switch (Msg) {
        case WM_SETFOCUS: {
            // The button takes no keyboard focus: a click hands it straight back. The button's
            // own focus handling never runs, so it never becomes the default button either.
            HWND previous = reinterpret_cast<HWND>(wParam);
            if (!previous || !IsWindow(previous) || previous == Wnd)
                previous = GetAncestor(Wnd, GA_ROOT);
            SetFocus(previous);
            return 0;
        }
        case WM_KILLFOCUS: return 0;
        case WM_LBUTTONDBLCLK:
            // An owner-drawn button reports a double click instead of a second click; two quick
            // clicks on Move up must move twice.
            return DefSubclassProc(Wnd, WM_LBUTTONDOWN, wParam, lParam);
        case WM_MOUSEMOVE:
            if (!state->Hot) {
                state->Hot = true;
                TRACKMOUSEEVENT tme = {sizeof tme, TME_LEAVE, Wnd, 0};
                TrackMouseEvent(&tme);
                InvalidateRect(Wnd, nullptr, FALSE);
            }
            break;
        case WM_MOUSELEAVE:
            state->Hot = false;
            InvalidateRect(Wnd, nullptr, FALSE);
            break;
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(Wnd, &ps);
            Paint(Wnd, dc, *state);
            EndPaint(Wnd, &ps);
            return 0;
        }
        case WM_PRINTCLIENT: Paint(Wnd, reinterpret_cast<HDC>(wParam), *state); return 0;
        case BM_SETSTATE:
        case WM_ENABLE: {
            // Some systems draw an owner-drawn button's state through its parent only.
            LRESULT r = DefSubclassProc(Wnd, Msg, wParam, lParam);
            InvalidateRect(Wnd, nullptr, FALSE);
            return r;
        }
        case kResizePicture: {
            const int size = static_cast<int>(wParam);
            if (size > 0 && size != state->PictureSize) {
                if (UniqueIcon picture = LoadPicture(state->PictureId, size)) {
                    state->Picture = std::move(picture);
                    state->PictureSize = size;
                }
            }
            return 0;
        }
        case WM_NCDESTROY: {
            RemoveWindowSubclass(Wnd, PictureButtonProc, kSubclassId);
            if (state->Tip)
                DestroyWindow(state->Tip);
            delete state;
            return DefSubclassProc(Wnd, Msg, wParam, lParam);
        }
    }
    return DefSubclassProc(Wnd, Msg, wParam, lParam);
}

LRESULT CALLBACK PictureButtonProc(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR Data) {
    return GuardedMessage([&] { return PictureButtonMessage(Wnd, Msg, wParam, lParam, Data); });
}

}  // namespace

HWND CreatePictureButton(HWND Parent, int Id, int X, int Y, int PictureId, const char* Hint, int Size) {
    const int size = Size > 0 ? Size : ScaleToDpi(32, SystemDpi());
    HINSTANCE inst = GetModuleHandleA(nullptr);
    // An owner-drawn push button: screen readers and automation see a button named by its hint,
    // and BM_CLICK works as on any button. No WS_TABSTOP: the picture is for the mouse.
    HWND button = CreateWindowExA(0, "BUTTON", Hint ? Hint : "", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, X, Y, size, size,
                                  Parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(Id)), inst, nullptr);
    if (!button)
        return nullptr;

    auto* state = new PictureButtonState;
    state->PictureSize = size;
    state->PictureId = PictureId;
    state->Picture = LoadPicture(PictureId, size);
    if (!SetWindowSubclass(button, PictureButtonProc, kSubclassId, reinterpret_cast<DWORD_PTR>(state))) {
        delete state;
        DestroyWindow(button);
        return nullptr;
    }

    if (Hint && *Hint) {
        state->Tip = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                     CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                     GetAncestor(Parent, GA_ROOT), nullptr, inst, nullptr);
        if (state->Tip) {
            TTTOOLINFOA ti = {};
            ti.cbSize = TTTOOLINFOA_V2_SIZE;
            ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
            ti.hwnd = Parent;
            ti.uId = reinterpret_cast<UINT_PTR>(button);
            ti.lpszText = const_cast<char*>(Hint);
            SendMessageA(state->Tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
        }
    }
    InvalidateRect(button, nullptr, TRUE);
    return button;
}

void PlacePictureButton(HWND Button, int X, int Y, int Size) {
    SendMessageA(Button, kResizePicture, static_cast<WPARAM>(Size), 0);
    SetWindowPos(Button, nullptr, X, Y, Size, Size, SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(Button, nullptr, TRUE);
}
