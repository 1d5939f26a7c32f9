/*
 * Runs modal dialogs from an in-memory template: ShowModal builds a template without controls, may
 * register a copy of the system dialog class under ClassName, and passes `this` to
 * DialogBoxIndirectParamA. DialogProc keeps that pointer from WM_INITDIALOG on and sends each
 * message through HandleMessage, which sizes the dialog for its DPI, calls the virtual hooks and
 * centres it. The font made at init is released at WM_NCDESTROY.
 */
#include "ui/dialog.h"

#include <algorithm>
#include <vector>

#include "ui/application.h"
#include "ui/dpi.h"
#include "win/widetext.h"

namespace {

// A DLGTEMPLATEEX without items and without a font; the controls are made in OnInit, where
// their sizes in pixels are known.
std::vector<WORD> BuildTemplate(const char* ClassName, const std::string& Caption, DWORD Style) {
    // Words go in the order a DLGTEMPLATEEX is read: header fields, then menu, class and caption
    // as zero-terminated UTF-16 strings.
    std::vector<WORD> t;
    auto word = [&](WORD W) { t.push_back(W); };
    auto dword = [&](DWORD D) {
        word(LOWORD(D));
        word(HIWORD(D));
    };
    auto text = [&](const std::wstring& S) {
        for (wchar_t c : S)
            word(static_cast<WORD>(c));
        word(0);
    };
    word(1);       // dlgVer
    word(0xFFFF);  // signature
    dword(0);      // helpID
    dword(0);      // exStyle
    dword(Style);
    word(0);  // no items
    for (int i = 0; i < 4; ++i)
        word(0);  // position and size: set in pixels later
    word(0);      // no menu
    // A single zero word in place of a name selects the predefined dialog class.
    if (ClassName)
        text(AnsiToWide(ClassName));
    else
        word(0);
    text(AnsiToWide(Caption));
    // No font here: the dialog takes the main window's font in OnInit's place.
    return t;
}

void RegisterDialogClass(const char* ClassName) {
    HINSTANCE inst = GetModuleHandleA(nullptr);
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof wc;
    if (GetClassInfoExA(inst, ClassName, &wc))
        return;
    // The system's dialog class under another name.
    if (!GetClassInfoExA(nullptr, MAKEINTATOM(0x8002), &wc))
        return;
    wc.cbSize = sizeof wc;
    // The copied record keeps the system class's procedure and extra window bytes; only the
    // instance and name change, making the class this module's own.
    wc.hInstance = inst;
    wc.lpszClassName = ClassName;
    RegisterClassExA(&wc);
}

}  // namespace

int Dialog::ShowModal(const char* ClassName, const std::string& Caption, int ClientWidth, int ClientHeight) {
    // An owner that is already destroyed is dropped, and the dialog is then centred on its own
    // monitor's work area.
    HWND owner = owner_ ? owner_ : Application::MainForm();
    if (owner && !IsWindow(owner))
        owner = nullptr;
    clientWidth_ = ClientWidth;
    clientHeight_ = ClientHeight;
    if (ClassName)
        RegisterDialogClass(ClassName);
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    std::vector<WORD> t = BuildTemplate(ClassName, Caption, style);
    const INT_PTR result =
        DialogBoxIndirectParamA(GetModuleHandleA(nullptr), reinterpret_cast<LPCDLGTEMPLATEA>(t.data()), owner,
                                DialogProc, reinterpret_cast<LPARAM>(this));
    // A dialog that cannot be made returns -1; that, like any value but kResultOK passed to End,
    // becomes kResultCancel.
    return result == kResultOK ? kResultOK : kResultCancel;
}

void Dialog::End(INT_PTR Result) {
    if (hwnd_)
        EndDialog(hwnd_, Result);
}

int Dialog::Scale(int DesignPixels) const {
    return ScaleToDpi(DesignPixels, dpi_);
}

HWND Dialog::AddControl(const char* ClassName,
                        const char* Text,
                        DWORD Style,
                        int X,
                        int Y,
                        int Width,
                        int Height,
                        int Id,
                        DWORD ExStyle) {
    HFONT font = Font();
    SIZE extent = {0, 0};
    // Only a zero dimension is measured, in the dialog's font so it matches the control; empty
    // text measures a blank to get a line height. The extent is already in pixels, so it is not
    // scaled again.
    if (Width == 0 || Height == 0) {
        WindowDC dc(hwnd_);
        dc.Select(font);
        const char* s = Text && *Text ? Text : " ";
        GetTextExtentPoint32A(dc.Get(), s, lstrlenA(s), &extent);
    }
    HWND control =
        CreateWindowExA(ExStyle, ClassName, Text, WS_CHILD | Style, Scale(X), Scale(Y),
                        Width ? Scale(Width) : extent.cx, Height ? Scale(Height) : extent.cy, hwnd_,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(Id)), GetModuleHandleA(nullptr), nullptr);
    if (control)
        SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return control;
}

std::string Dialog::ItemText(int Id) const {
    HWND item = Item(Id);
    int n = item ? GetWindowTextLengthA(item) : 0;
    // Room for n characters plus the terminator GetWindowTextA writes; the string is then cut to
    // the count actually copied, which is 0 for a missing item.
    std::string s(n + 1, '\0');
    if (n > 0)
        n = GetWindowTextA(item, s.data(), n + 1);
    s.resize(std::max(n, 0));
    return s;
}

void Dialog::SetItemText(int Id, const std::string& Text) {
    SetDlgItemTextA(hwnd_, Id, Text.c_str());
}

void Dialog::PlaceOverOwner() {
    RECT dlg;
    GetWindowRect(hwnd_, &dlg);
    const int w = dlg.right - dlg.left, h = dlg.bottom - dlg.top;
    HWND owner = GetWindow(hwnd_, GW_OWNER);
    MONITORINFO mi = {};
    mi.cbSize = sizeof mi;
    // The work area of the owner's monitor, or the dialog's own, bounds the result even when
    // centring over a visible owner.
    GetMonitorInfoA(MonitorFromWindow(owner ? owner : hwnd_, MONITOR_DEFAULTTOPRIMARY), &mi);
    RECT over = mi.rcWork;
    if (owner && IsWindowVisible(owner) && !IsIconic(owner))
        GetWindowRect(owner, &over);
    // E.g. a 400-pixel-wide dialog over an owner spanning 100 to 900 gets x = 100 + (800 - 400) /
    // 2 = 300.
    int x = over.left + (over.right - over.left - w) / 2;
    int y = over.top + (over.bottom - over.top - h) / 2;
    // Never partly off the screen, whatever the owner's position.
    x = std::max<int>(mi.rcWork.left, std::min<int>(x, mi.rcWork.right - w));
    y = std::max<int>(mi.rcWork.top, std::min<int>(y, mi.rcWork.bottom - h));
    SetWindowPos(hwnd_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR Dialog::HandleMessage(UINT Msg, WPARAM wParam, LPARAM lParam) {
    switch (Msg) {
        case WM_INITDIALOG: {
            // The scale of the monitor the dialog opens on, and the main window's font at it.
            dpi_ = WindowDpi(hwnd_);
            font_.Attach(Application::CreateMessageFont(dpi_));
            SendMessageA(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(Font()), FALSE);
            // Replaces the template's zero size: the design client size, scaled, plus the frame
            // this style needs at this DPI.
            const SIZE size = WindowSizeForClient(
                Scale(clientWidth_), Scale(clientHeight_), static_cast<DWORD>(GetWindowLongPtrA(hwnd_, GWL_STYLE)),
                static_cast<DWORD>(GetWindowLongPtrA(hwnd_, GWL_EXSTYLE)), false, dpi_);
            SetWindowPos(hwnd_, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            bool focusFirst = OnInit();
            // Centring reads the window's current rectangle, so it comes after OnInit and after
            // the resize above.
            PlaceOverOwner();
            return focusFirst ? TRUE : FALSE;
        }
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            // A handled command stops here, so a derived class that handles IDOK itself never
            // reaches OnOK.
            if (OnCommand(id, HIWORD(wParam), reinterpret_cast<HWND>(lParam)))
                return TRUE;
            if (id == IDOK)
                OnOK();
            else if (id == IDCANCEL)
                OnCancel();
            return id == IDOK || id == IDCANCEL ? TRUE : FALSE;
        }
        case WM_NOTIFY: {
            LRESULT result = 0;
            if (!OnNotify(reinterpret_cast<NMHDR*>(lParam), result))
                return FALSE;
            // A dialog procedure returns WM_NOTIFY's result through DWLP_MSGRESULT; TRUE only says
            // the message was handled.
            SetWindowLongPtrA(hwnd_, DWLP_MSGRESULT, result);
            return TRUE;
        }
        case WM_CLOSE:
            // Handled here, or the dialog manager turns the close box into IDCANCEL.
            OnClose();
            return TRUE;
        // Answers with the dialog's own font, as the template names none for the system to report.
        case WM_GETFONT: SetWindowLongPtrA(hwnd_, DWLP_MSGRESULT, reinterpret_cast<LONG_PTR>(Font())); return TRUE;
    }
    INT_PTR result = FALSE;
    return OnMessage(Msg, wParam, lParam, result) ? result : FALSE;
}

INT_PTR CALLBACK Dialog::DialogProc(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    Dialog* self = nullptr;
    if (Msg == WM_INITDIALOG) {
        self = reinterpret_cast<Dialog*>(lParam);
        // `this` comes in WM_INITDIALOG's lParam from ShowModal and stays in DWLP_USER for every
        // later message.
        SetWindowLongPtrA(Wnd, DWLP_USER, lParam);
        self->hwnd_ = Wnd;
    } else {
        self = reinterpret_cast<Dialog*>(GetWindowLongPtrA(Wnd, DWLP_USER));
    }
    // Messages come before WM_INITDIALOG (WM_SETFONT, WM_NCCREATE...): the default handles them.
    if (!self)
        return FALSE;
    INT_PTR result = FALSE;
    try {
        result = self->HandleMessage(Msg, wParam, lParam);
    } catch (const std::exception& e) {
        Application::ShowException(e);
        // A dialog that could not be set up is not shown half made.
        if (Msg == WM_INITDIALOG)
            EndDialog(Wnd, IDCANCEL);
    } catch (...) {
        Application::ShowUnknownException();
        if (Msg == WM_INITDIALOG)
            EndDialog(Wnd, IDCANCEL);
    }
    // Comes after HandleMessage so the last message still reaches the hooks; afterwards Window
    // returns nullptr and End does nothing.
    if (Msg == WM_NCDESTROY) {
        SetWindowLongPtrA(Wnd, DWLP_USER, 0);
        self->hwnd_ = nullptr;
        // The controls are gone: their font may go too.
        self->font_.Close();
    }
    return result;
}
