#include "app/ustart.h"

TFStartup* FStartup = nullptr;

bool TFStartup::Create() {
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    RECT r = {0, 0, 295, 46};
    AdjustWindowRectEx(&r, style, FALSE, WS_EX_TOPMOST | WS_EX_DLGMODALFRAME);
    int w = r.right - r.left, h = r.bottom - r.top;
    int x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2, y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
    if (!CreateWindowOf("TFStartup", "Velmora Starting...", style, WS_EX_TOPMOST | WS_EX_DLGMODALFRAME, x, y, w, h))
        return false;
    Application::SetMainForm(hwnd_);
    return true;
}

void TFStartup::Show() {
    ShowWindow(hwnd_, SW_SHOWNORMAL);
    UpdateWindow(hwnd_);
}

void TFStartup::Close() {
    DestroyWindow(hwnd_);
}

LRESULT TFStartup::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_DESTROY:
            Application::Terminate();
            return 0;
    }
    return Default(msg, wParam, lParam);
}

void RunStartup(TFStartup* Form) {
    Form->Show();
    Application::ProcessMessages();
    Form->Close();
}
