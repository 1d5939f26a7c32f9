// The "Last logon" view: what the last logon runs did, one row per command with its outcome and a
// bar from its start to its end on a time axis common to the run, the run's total time at the top,
// a chooser for the earlier runs, and a plain-text copy for bug reports.
#pragma once

#include <string>
#include <vector>

#include "core/timeline.h"
#include "ui/dialog.h"

class TFLastLogon : public Dialog {
public:
    // Window class and caption: tests and automation find the view by them.
    static constexpr const char* kClassName = "TFLastLogon";
    static constexpr const char* kCaption = "Last logon";

    enum : int {
        IDC_CBRUNS = 101,  // chooser of the kept runs, the newest first
        IDC_LTOTAL,        // total time and number of commands of the chosen run
        IDC_PAXIS,         // the time axis above the bars
        IDC_LBROWS,        // one row per command, drawn with its bar
        IDC_BCOPY,         // "Copy as text"
    };

    // Shows the runs of the record at RecordPath modally over the main window.
    void Execute(const std::string& RecordPath);

    // A row's text as the list holds it (what a screen reader and the tests read): caption, outcome
    // and times, separated by tabs.
    static std::string RowText(const TTimelineEntry& Entry);
    // The beginning of a run on the local clock: "2026-12-17 09:35:40".
    static std::string BeganText(uint64_t Began);

protected:
    bool OnInit() override;
    bool OnCommand(int Id, int Code, HWND Control) override;
    // Escape and the Close button (IDCANCEL) close the view.
    void OnCancel() override { End(kResultCancel); }
    bool OnMessage(UINT Msg, WPARAM wParam, LPARAM lParam, INT_PTR& Result) override;

private:
    void ShowRun(int Index);
    void DrawRow(const DRAWITEMSTRUCT& Item) const;
    void DrawAxis(const DRAWITEMSTRUCT& Item) const;
    // The part of a row that holds the bars, in the list's client coordinates.
    void BarArea(int& Left, int& Right) const;
    void BCopyClick();

    std::vector<TLogonRun> runs_;  // the oldest first, as the record keeps them
    const TLogonRun* shown_ = nullptr;
};
