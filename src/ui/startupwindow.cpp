#include "ui/startupwindow.h"

#include <commctrl.h>

#include "core/progress.h"
#include "ui/application.h"

namespace {

constexpr int kClientWidth = 295;
constexpr int kClientHeight = 46;

// A refusal, or an error that ended the run, stays this long in the window: long enough to be
// read, short enough not to stand in the way of the logon.
constexpr UINT kNoticeTimer = 1;
constexpr UINT kNoticeMs = 7000;
constexpr int kNoticeClientWidth = 400;

// A command that could not be started is told this long in place of the caption; the run does not
// wait for it, only the window's end does, after the last command.
constexpr UINT kProblemTimer = 2;
constexpr UINT kProblemMs = 3000;

// The caption line: its end is cut for a long caption; a problem keeps the end of the path it
// names, where the file's name is.
constexpr DWORD kCaptionStyle = WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS;
constexpr DWORD kProblemStyle = WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS;

}  // namespace

void TFStartup::ShowProgress(const std::string& Caption, int Index, int Count) {
    std::lock_guard<std::mutex> lock(progressLock_);
    progressCaption_ = Caption;
    progressIndex_ = Index;
    progressCount_ = Count;
    // One message on its way is enough: it shows whatever is latest when it arrives.
    if (!progressPosted_)
        progressPosted_ = PostMessageA(hwnd_, WM_RUNPROGRESS, 0, 0) != FALSE;
}

void TFStartup::ShowLatestProgress() {
    std::string caption;
    int index, count;
    {
        std::lock_guard<std::mutex> lock(progressLock_);
        progressPosted_ = false;
        caption = progressCaption_;
        index = progressIndex_;
        count = progressCount_;
    }
    if (noticeShown_)
        return;
    // A problem keeps its place until its moment is over; the bar goes on meanwhile.
    if (!problemShown_)
        SetWindowTextA(LCap, caption.c_str());
    SendMessageA(pbar, PBM_SETPOS, index, 0);
    SetWindowTextA(LPer, ProgressPercent(index, count).c_str());
}

void TFStartup::ShowProblem(const std::string& Text) {
    {
        std::lock_guard<std::mutex> lock(progressLock_);
        problemText_ = Text;
    }
    PostMessageA(hwnd_, WM_RUNPROBLEM, 0, 0);
}

void TFStartup::ShowLatestProblem() {
    std::string text;
    {
        std::lock_guard<std::mutex> lock(progressLock_);
        text = problemText_;
    }
    if (noticeShown_)
        return;
    problemShown_ = true;
    SetWindowLongPtrA(LCap, GWL_STYLE, kProblemStyle);
    SetWindowTextA(LCap, text.c_str());
    SetTimer(hwnd_, kProblemTimer, kProblemMs, nullptr);
}

void TFStartup::ProblemShown() {
    KillTimer(hwnd_, kProblemTimer);
    if (!problemShown_)
        return;
    problemShown_ = false;
    SetWindowLongPtrA(LCap, GWL_STYLE, kCaptionStyle);
    ShowLatestProgress();
    if (runDone_)
        Close();
}

void TFStartup::ShowError(const std::string& Text) {
    failed_ = true;
    {
        std::lock_guard<std::mutex> lock(progressLock_);
        errorText_ = Text;
    }
    PostMessageA(hwnd_, WM_RUNERROR, 0, 0);
}

void TFStartup::RunDone(bool Failed) {
    if (Failed)
        failed_ = true;
    PostMessageA(hwnd_, WM_RUNDONE, 0, 0);
}

void TFStartup::CloseWhenShown() {
    runDone_ = true;
    // What is on show stays its time: its timer closes the window.
    if (!noticeShown_ && !problemShown_)
        Close();
}

bool TFStartup::Create() {
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    const DWORD exStyle = WS_EX_DLGMODALFRAME | WS_EX_TOPMOST;
    const SIZE size = WindowSizeForClient(Scale(kClientWidth), Scale(kClientHeight), style, exStyle, false, Dpi());
    const int w = size.cx, h = size.cy;
    const int x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2, y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
    if (!CreateWindowOf("TFStartup", "Velmora Starting...", style, exStyle, x, y, w, h))
        return false;
    WidenForPercent();
    Application::SetMainForm(hwnd_);
    return true;
}

void TFStartup::WidenForPercent() {
    // A font that grows faster than the scale (Windows' fonts are hinted to whole pixels) must
    // still show "100%" whole: then the window grows to the right, and the bar stays as it is.
    SIZE extent = {0, 0};
    if (WindowDC dc(LPer); dc) {
        dc.Select(reinterpret_cast<HGDIOBJ>(SendMessageA(LPer, WM_GETFONT, 0, 0)));
        GetTextExtentPoint32A(dc.Get(), "100%", 4, &extent);
    }
    const int clientWidth = Scale(264) + extent.cx;
    if (clientWidth <= Scale(kClientWidth))
        return;
    SetWindowPos(LCap, nullptr, 0, 0, clientWidth - Scale(16), Scale(16), SWP_NOMOVE | SWP_NOZORDER);
    SetWindowPos(LPer, nullptr, 0, 0, clientWidth - Scale(264), Scale(17), SWP_NOMOVE | SWP_NOZORDER);
    const SIZE size =
        WindowSizeForClient(clientWidth, Scale(kClientHeight), static_cast<DWORD>(GetWindowLongPtrA(hwnd_, GWL_STYLE)),
                            static_cast<DWORD>(GetWindowLongPtrA(hwnd_, GWL_EXSTYLE)), false, Dpi());
    SetWindowPos(hwnd_, nullptr, (GetSystemMetrics(SM_CXSCREEN) - size.cx) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - size.cy) / 2, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TFStartup::FormCreate() {
    HINSTANCE inst = GetModuleHandleA(nullptr);
    // The design's pixels are those of a 96-DPI screen; each goes through Scale.
    LCap = CreateWindowExA(0, "STATIC", "LCap", kCaptionStyle, Scale(8), Scale(8), Scale(kClientWidth - 16), Scale(16),
                           hwnd_, nullptr, inst, nullptr);
    pbar = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE, Scale(8), Scale(24), Scale(249), Scale(17),
                           hwnd_, nullptr, inst, nullptr);
    // Centred on the bar's height, so that the number sits beside the bar.
    LPer = CreateWindowExA(0, "STATIC", "LPer", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_CENTERIMAGE,
                           Scale(264), Scale(24), Scale(kClientWidth - 264), Scale(17), hwnd_, nullptr, inst, nullptr);
    SendMessageA(pbar, PBM_SETRANGE32, 0, 0);

    font_.Attach(Application::CreateMessageFont(Dpi()));
    HGDIOBJ font = font_ ? static_cast<HGDIOBJ>(font_.Get()) : GetStockObject(DEFAULT_GUI_FONT);
    for (HWND control : {LCap, LPer})
        SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

void TFStartup::Show() {
    ShowWindow(hwnd_, SW_SHOWNORMAL);
    UpdateWindow(hwnd_);
}

void TFStartup::Begin(int Count) {
    Show();
    SendMessageA(pbar, PBM_SETRANGE32, 0, Count);
}

void TFStartup::Close() {
    DestroyWindow(hwnd_);
}

void TFStartup::Refuse(const std::string& Text) {
    refused_ = true;
    ShowNotice(Text);
}

void TFStartup::ShowNotice(const std::string& Text) {
    noticeShown_ = true;
    problemShown_ = false;
    KillTimer(hwnd_, kProblemTimer);
    ShowWindow(pbar, SW_HIDE);
    ShowWindow(LPer, SW_HIDE);
    // The caption line becomes a block that wraps, long paths included.
    SetWindowLongPtrA(LCap, GWL_STYLE, WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL);
    SetWindowTextA(LCap, Text.c_str());

    const int clientWidth = Scale(kNoticeClientWidth), margin = Scale(8);
    RECT text = {0, 0, clientWidth - 2 * margin, 0};
    if (WindowDC dc(LCap); dc) {
        dc.Select(reinterpret_cast<HGDIOBJ>(SendMessageA(LCap, WM_GETFONT, 0, 0)));
        DrawTextA(dc.Get(), Text.c_str(), -1, &text, DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
    }
    const int textHeight = text.bottom - text.top;
    MoveWindow(LCap, margin, margin, clientWidth - 2 * margin, textHeight, FALSE);

    const DWORD style = static_cast<DWORD>(GetWindowLongPtrA(hwnd_, GWL_STYLE));
    const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrA(hwnd_, GWL_EXSTYLE));
    const SIZE size = WindowSizeForClient(clientWidth, textHeight + 2 * margin, style, exStyle, false, Dpi());
    const int w = size.cx, h = size.cy;
    SetWindowPos(hwnd_, nullptr, (GetSystemMetrics(SM_CXSCREEN) - w) / 2, (GetSystemMetrics(SM_CYSCREEN) - h) / 2, w, h,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    Show();
    SetTimer(hwnd_, kNoticeTimer, kNoticeMs, nullptr);
}

LRESULT TFStartup::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_CREATE: FormCreate(); return 0;
        case WM_CLOSE:
            // The run cannot be stopped: it closes the window itself after the last command. A
            // refusal, or the error that ended the run, may be put away at once.
            if (noticeShown_)
                Close();
            return 0;
        case WM_TIMER:
            if (wParam == kNoticeTimer)
                Close();
            else if (wParam == kProblemTimer)
                ProblemShown();
            return 0;
        case WM_RUNPROGRESS: ShowLatestProgress(); return 0;
        case WM_RUNPROBLEM: ShowLatestProblem(); return 0;
        case WM_RUNERROR: {
            std::string text;
            {
                std::lock_guard<std::mutex> lock(progressLock_);
                text = errorText_;
            }
            ShowNotice(text);
            return 0;
        }
        case WM_RUNDONE: CloseWhenShown(); return 0;
        case WM_DESTROY: Application::Terminate(); return 0;
        case WM_NCDESTROY: font_.Close(); return 0;
    }
    return Default(msg, wParam, lParam);
}
