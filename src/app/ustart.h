// The logon run: a small progress window and the walk over the command list.
#pragma once

#include "ui/window.h"

class TFStartup : public BaseWindow<TFStartup> {
public:
    ~TFStartup() override;

    // Creates the (hidden) progress window; it becomes the application's main form.
    bool Create();
    void Show();
    // Ends the run's window, and with it the application.
    void Close();

    HWND LCap = nullptr;  // caption of the command being run
    HWND pbar = nullptr;  // progress bar, 0 to the number of commands
    HWND LPer = nullptr;  // how far the run is, in percent

protected:
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    void FormCreate();

    HFONT font_ = nullptr;
};

extern TFStartup* FStartup;

// Runs every command of the list named in options.ini, then closes the window.
void RunStartup(TFStartup* Form);
