#include "ui/umain.h"

TFMain* FMain = nullptr;

bool TFMain::Create() {
    if (!CreateWindowOf("TFMain", "Windows Velmora", WS_OVERLAPPEDWINDOW, 0, CW_USEDEFAULT, CW_USEDEFAULT, 747, 578))
        return false;
    Application::SetMainForm(hwnd_);
    return true;
}

LRESULT TFMain::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_DESTROY:
            Application::Terminate();
            return 0;
    }
    return Default(msg, wParam, lParam);
}
