// The logon run: a small progress window and the walk over the command list.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "ui/window.h"

class TFStartup : public BaseWindow<TFStartup> {
public:
    ~TFStartup() override;

    // Creates the (hidden) progress window; it becomes the application's main form.
    bool Create();
    void Show();
    // Ends the run's window, and with it the application.
    void Close();
    // Instead of the run: says in the window why nothing is started, for a few seconds (or until
    // it is closed), without holding up the logon with a box that waits for an answer.
    void Refuse(const std::string& Text);
    // Runs Work on a thread of its own while this one keeps the window painted and answering;
    // Work calls RunDone when it has nothing more to show, which closes the window.
    void RunInBackground(std::function<void()> Work);
    // From the run's thread: the window shows Caption and command Index of Count. It does so
    // when its own thread comes to it; the run goes on meanwhile.
    void ShowProgress(const std::string& Caption, int Index, int Count);
    // From the run's thread: the window may go; Failed when the run ended with an error.
    void RunDone(bool Failed);
    // Waits for the run's thread to end (it may still be writing the logon record).
    void WaitForRun();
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

    enum : UINT { WM_RUNDONE = WM_APP + 1, WM_RUNPROGRESS };
    void ShowLatestProgress();

    UniqueFont font_;
    bool refused_ = false;
    std::atomic<bool> failed_{false};
    std::thread run_;
    // The latest progress the run asked for, and whether a WM_RUNPROGRESS is on its way.
    std::mutex progressLock_;
    std::string progressCaption_;
    int progressIndex_ = 0, progressCount_ = 0;
    bool progressPosted_ = false;
};

extern TFStartup* FStartup;

// Runs every command of the list named in options.ini, then closes the window. When somebody
// other than an administrator or the user logging on could have changed what the run would start,
// it starts nothing and says so in the window instead.
void RunStartup(TFStartup* Form);
