// What is left of the logon run once its window has closed: a hidden top-level window that keeps
// the process until the last program has been measured, and ends it at once with what it has
// when Windows ends the session (logoff, shutdown), which asks every top-level window first.
#pragma once

#include "ui/window.h"
#include "win/logonrun.h"

class TFMeasuring : public BaseWindow<TFMeasuring> {
public:
    static constexpr const char* kClassName = "TFMeasuring";

    explicit TFMeasuring(TLogonRunner& Run) : run_(Run) {}
    // Makes the hidden window and answers messages until the run has written its record with
    // the figures, or the session ends.
    void StayUntilMeasured();

protected:
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    TLogonRunner& run_;
};
