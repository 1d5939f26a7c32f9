// The main window of interactive mode.
#pragma once

#include "ui/window.h"

class TFMain : public BaseWindow<TFMain> {
public:
    bool Create();

protected:
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
};

extern TFMain* FMain;
