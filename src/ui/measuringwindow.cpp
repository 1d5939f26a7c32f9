#include "ui/measuringwindow.h"

void TFMeasuring::StayUntilMeasured() {
    // Without the window a logoff would find nobody to ask, and end the process without the
    // record; the run still finishes its measuring then.
    CreateWindowOf(kClassName, "Velmora", WS_POPUP, WS_EX_TOOLWINDOW, 0, 0, 0, 0);
    const HANDLE finished = run_.Finished();
    while (MsgWaitForMultipleObjects(1, &finished, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    if (hwnd_)
        DestroyWindow(hwnd_);
}

LRESULT TFMeasuring::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_QUERYENDSESSION:
            // The session ends: the record gets what there is now, before the answer, as Windows
            // may end the process any time after it.
            run_.EndNow();
            return TRUE;
        case WM_ENDSESSION:
            if (wParam)
                run_.EndNow();
            return 0;
    }
    return Default(msg, wParam, lParam);
}
