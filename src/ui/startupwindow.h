// The logon run's small progress window: the caption of the command being run, a bar and the
// percentage; or, when the run is refused, why. It shows what the run (win/logonrun.h) tells it
// and keeps itself painted while the run starts programs on its own thread.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "ui/window.h"
#include "win/logonrun.h"

class TFStartup : public BaseWindow<TFStartup>, public TLogonRunView {
public:
    // Creates the (hidden) progress window; it becomes the application's main form.
    bool Create();
    void Show();
    // Ends the run's window, and with it the application.
    void Close();
    // Instead of the run: says in the window why nothing is started, for a few seconds (or until
    // it is closed), without holding up the logon with a box that waits for an answer.
    void Refuse(const std::string& Text) override;
    // Shows the window with a bar for Count commands.
    void Begin(int Count) override;
    // From the run's thread: the window shows Caption and command Index of Count. It does so
    // when its own thread comes to it; the run goes on meanwhile.
    void ShowProgress(const std::string& Caption, int Index, int Count) override;
    // From the run's thread: the window shows Text in place of the caption for a moment
    // (kProblemMs), while the bar goes on with the run; a later problem takes its place.
    void ShowProblem(const std::string& Text) override;
    // From either thread: the window says what ended the run, as a refusal is said, and goes after
    // a few seconds (or when it is closed). No box: nothing waits for an answer.
    void ShowError(const std::string& Text) override;
    // From the run's thread: the window may go, once what it shows has been shown; Failed when the
    // run ended with an error.
    void RunDone(bool Failed) override;
    // What the process ends with: 0 after a run, kExitRefused when the run was refused, 1 when
    // it ended with an error.
    int ExitCode() const { return refused_ ? kExitRefused : failed_ ? 1 : 0; }

    static constexpr int kExitRefused = 2;
    // The window could not be made (no desktop to show it on): nothing was run.
    static constexpr int kExitNoWindow = 3;

    HWND LCap = nullptr;  // caption of the command being run
    HWND pbar = nullptr;  // progress bar, 0 to the number of commands
    HWND LPer = nullptr;  // how far the run is, in percent

protected:
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    void FormCreate();
    void WidenForPercent();

    enum : UINT { WM_RUNDONE = WM_APP + 1, WM_RUNPROGRESS, WM_RUNPROBLEM, WM_RUNERROR };
    void ShowLatestProgress();
    // Text in place of the caption and the bar, for a few seconds: a refusal or an error.
    void ShowNotice(const std::string& Text);
    void ShowLatestProblem();
    void ProblemShown();
    void CloseWhenShown();

    UniqueFont font_;
    bool refused_ = false;
    std::atomic<bool> failed_{false};
    // Only on the window's thread: a notice is up, a problem is shown, the run is done.
    bool noticeShown_ = false;
    bool problemShown_ = false;
    bool runDone_ = false;
    // The latest progress the run asked for, and whether a WM_RUNPROGRESS is on its way; the
    // latest problem and error it told. All under progressLock_.
    std::mutex progressLock_;
    std::string problemText_, errorText_;
    std::string progressCaption_;
    int progressIndex_ = 0, progressCount_ = 0;
    bool progressPosted_ = false;
};
