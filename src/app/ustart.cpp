#include "app/ustart.h"

#include <commctrl.h>

#include <memory>

#include "core/appfiles.h"
#include "core/commands.h"
#include "core/inifile.h"
#include "core/journal.h"
#include "core/locations.h"
#include "core/progress.h"
#include "core/startplaces.h"
#include "core/trustpaths.h"
#include "win/com.h"
#include "win/executable.h"
#include "win/listlock.h"
#include "win/registry.h"
#include "win/runcommand.h"
#include "win/settle.h"
#include "win/startup_locations.h"
#include "win/takeover.h"
#include "win/timelinefile.h"
#include "win/trust.h"

TFStartup* FStartup = nullptr;

namespace {

constexpr int kClientWidth = 295;
constexpr int kClientHeight = 46;

// A refusal stays this long in the window: long enough to be read, short enough not to stand
// in the way of the logon.
constexpr UINT kRefusalTimer = 1;
constexpr UINT kRefusalMs = 7000;
constexpr int kRefusalClientWidth = 400;

// A take-over or restore that a crash cut in two is settled before anything starts; one that
// cannot be settled now keeps its command from starting, so that no program starts twice or from
// a file that never arrived. Without a journal this costs one failed open.
void SettleBeforeTheRun(TCommandList& CommandList, const std::string& CommandFile) {
    CommandList.Persist = [&CommandFile](TCommandList& List) { List.WriteToFile(CommandFile); };
    TRegistry registry;
    // A main window open in another session may be in the middle of this very step.
    TListLock lock;
    const TSettleOutcome outcome = SettleStepInFlight(CommandList, JournalPathOf(CommandFile), registry,
                                                      [&] { return lock.Take(AppDir) == TListLock::Held; });
    CommandList.Persist = nullptr;
    if (outcome.Result == TSettleOutcome::Unsettled && outcome.Journal &&
        JournalCommandInList(*outcome.Journal, CommandList)) {
        CommandList.GoTo(outcome.Journal->Position);
        CommandList.DeleteCurrent();
    }
}

}  // namespace

TFStartup::~TFStartup() {
    WaitForRun();
}

void TFStartup::RunInBackground(std::function<void()> Work) {
    run_ = std::thread(std::move(Work));
}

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
    SetWindowTextA(LCap, caption.c_str());
    SendMessageA(pbar, PBM_SETPOS, index, 0);
    SetWindowTextA(LPer, ProgressPercent(index, count).c_str());
}

void TFStartup::RunDone(bool Failed) {
    if (Failed)
        failed_ = true;
    PostMessageA(hwnd_, WM_RUNDONE, 0, 0);
}

void TFStartup::WaitForRun() {
    if (run_.joinable())
        run_.join();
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
    LCap = CreateWindowExA(0, "STATIC", "LCap", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS,
                           Scale(8), Scale(8), Scale(kClientWidth - 16), Scale(16), hwnd_, nullptr, inst, nullptr);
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

void TFStartup::Close() {
    DestroyWindow(hwnd_);
}

void TFStartup::Refuse(const std::string& Text) {
    refused_ = true;
    ShowWindow(pbar, SW_HIDE);
    ShowWindow(LPer, SW_HIDE);
    // The caption line becomes a block that wraps, long paths included.
    SetWindowLongPtrA(LCap, GWL_STYLE, WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL);
    SetWindowTextA(LCap, Text.c_str());

    const int clientWidth = Scale(kRefusalClientWidth), margin = Scale(8);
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
    SetTimer(hwnd_, kRefusalTimer, kRefusalMs, nullptr);
}

LRESULT TFStartup::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_CREATE: FormCreate(); return 0;
        case WM_CLOSE:
            // The run cannot be stopped: it closes the window itself after the last command. A
            // refusal may be put away at once.
            if (refused_)
                Close();
            return 0;
        case WM_TIMER:
            if (wParam == kRefusalTimer)
                Close();
            return 0;
        case WM_RUNPROGRESS: ShowLatestProgress(); return 0;
        case WM_RUNDONE: Close(); return 0;
        case WM_DESTROY: Application::Terminate(); return 0;
        case WM_NCDESTROY: font_.Close(); return 0;
    }
    return Default(msg, wParam, lParam);
}

namespace {

// How often a run of quick program starts repaints the progress window, in ms.
constexpr uint32_t kRepaintMs = 250;

// Milliseconds since the run began, from the performance counter: the tick count moves in steps
// of 10 to 16 ms, too coarse for commands that take a few.
class TRunClock {
public:
    TRunClock() {
        QueryPerformanceFrequency(&frequency_);
        QueryPerformanceCounter(&start_);
    }
    uint32_t Ms() const {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        if (frequency_.QuadPart <= 0)
            return 0;
        return static_cast<uint32_t>((now.QuadPart - start_.QuadPart) * 1000 / frequency_.QuadPart);
    }

private:
    LARGE_INTEGER frequency_{}, start_{};
};

// The walk over the list, on the run's own thread: each command started (or left to Windows)
// in turn, its caption and the progress shown, and what it did written into Record.
void RunCommands(TFStartup* Form, TCommandList& CommandList, TLogonRun& Record, const TRunClock& clock) {
    const int n = CommandList.Count();
    TRegistry registry;
    TCommand* command = CommandList.First();
    // The program the last command started, for a "Wait until ready" right after it.
    UniqueKernelHandle previous;
    uint32_t paintedAt = 0;
    for (int i = 1; i <= n; ++i) {
        // A program that put its Run value back is started by Windows at this logon already.
        const bool byWindows = StartedByWindows(*command, registry);
        // Each new text costs the window a repaint: a run of quick starts shows every kRepaintMs
        // only. A command that may hold the run (a wait, and the last one) always shows itself
        // first, so the window never shows a stale caption for long.
        if (i == 1 || i == n || command->Kind == ckInternal || clock.Ms() - paintedAt >= kRepaintMs) {
            const std::string caption =
                byWindows ? StartedByWindowsCaption(command->Caption) : ProgressCaption(command->Caption);
            Form->ShowProgress(caption, i, n);
            paintedAt = clock.Ms();
        }
        TTimelineEntry entry;
        entry.Caption = command->Caption;
        entry.Kind = command->Kind;
        entry.StartMs = clock.Ms();
        if (byWindows) {
            previous.Close();
            entry.Outcome = TOutcome::Skipped;
            entry.Detail = "its Run value is back, Windows starts it";
        } else {
            TCommandResult result = RunCommand(*command, previous);
            entry.Outcome = result.Outcome;
            entry.ProcessId = result.ProcessId;
        }
        entry.EndMs = clock.Ms();
        Record.Commands.push_back(std::move(entry));
        if (i != n)
            command = CommandList.Next();
    }
}

}  // namespace

void RunStartup(TFStartup* Form) {
    // What the run's thread takes over: the list, the record and the clock.
    struct TRun {
        TRunClock clock;
        TLogonRun record;
        TCommandList CommandList;
    };
    auto run = std::make_shared<TRun>();
    TRunClock& clock = run->clock;
    TLogonRun& record = run->record;
    record.Began = FileTimeNow();
    SetAppDir(ExecutableFolder());
    TCommandList& CommandList = run->CommandList;

    std::string listName;
    {
        TIniFile ini;
        ini.LoadFromFile(AppDir + kOptionsFileName);
        listName = CommandFileNameOf(ini.ReadString("", kCommandsKey, kDefaultCommandFile));
    }
    // Windows starts this run in every user's logon, administrators' included: nothing is started
    // that somebody else could have put there.
    if (std::optional<TTrustProblem> problem = CheckLogonTrust(AppDir, listName)) {
        Form->Refuse(problem->Text);
        record.Note = problem->Text;
        record.TotalMs = clock.Ms();
        AppendLogonRun(LogonRecordPath(), record);
        return;
    }
    CommandList.LoadFromFile(AppDir + listName);
    SettleBeforeTheRun(CommandList, AppDir + listName);

    Form->Show();
    SendMessageA(Form->pbar, PBM_SETRANGE32, 0, CommandList.Count());
    // The commands run on a thread of their own: painting the window costs about as much as
    // starting a program, and this thread paints while the run starts the next one.
    Form->RunInBackground([Form, run] {
        bool failed = false;
        try {
            RunCommands(Form, run->CommandList, run->record, run->clock);
        } catch (const std::exception& e) {
            Application::ShowException(e);
            failed = true;
        }
        EndCom();
        Form->RunDone(failed);
        if (failed)
            return;
        run->record.TotalMs = run->clock.Ms();
        // Everything has been started and the window goes: the record costs the logon nothing,
        // and a record that cannot be written changes nothing of the run.
        AppendLogonRun(LogonRecordPath(), run->record);
    });
}
