// The logon run: a small progress window and the walk over the command list.
#pragma once

#include "ui/window.h"

class TFStartup : public BaseWindow<TFStartup> {
public:
    // Creates the (hidden) progress window; it becomes the application's main form.
    bool Create();
    void Show();
    void Close();

protected:
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
};

extern TFStartup* FStartup;

// Runs every command of the list named in options.ini, then closes the window.
void RunStartup(TFStartup* Form);
