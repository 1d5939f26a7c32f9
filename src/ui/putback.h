// "Put back removed entries...": the entries in Velmora's keeping of removed entries (deleted
// commands, entries removed from Windows' places), of which the user chooses those to bring back
// into Windows' place exactly as they were.
#pragma once

#include <vector>

#include "ui/dialog.h"
#include "win/keeping.h"

class TFPutBack : public Dialog {
public:
    static constexpr const char* kClassName = "TFPutBack";
    enum : int { IDC_LVKEPT = 3001, IDC_BPUTBACK };

    // Shows Kept; returns the entries chosen with "Put back" (none when the dialog was closed).
    std::vector<TKeptEntry> Execute(const std::vector<TKeptEntry>& Kept, const TListPlaces& Places);

protected:
    bool OnInit() override;
    bool OnCommand(int Id, int Code, HWND Control) override;
    void OnCancel() override { End(kResultCancel); }

private:
    const std::vector<TKeptEntry>* kept_ = nullptr;
    const TListPlaces* places_ = nullptr;
    std::vector<TKeptEntry> chosen_;
};
