// The logon run: a small progress window and the walk over the command list.
#pragma once

#include <string>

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
    // What the process ends with: 0 after a run, kExitRefused when the run was refused.
    int ExitCode() const { return refused_ ? kExitRefused : 0; }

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

    UniqueFont font_;
    bool refused_ = false;
};

extern TFStartup* FStartup;

// Runs every command of the list named in options.ini, then closes the window. When somebody
// other than an administrator or the user logging on could have changed what the run would start,
// it starts nothing and says so in the window instead.
void RunStartup(TFStartup* Form);
