// The "Last logon" view: what the last logon runs did, one row per command with its outcome, what
// the program cost (processor, disk, time until ready, impact) and a bar from its start to its end
// on a time axis common to the run; the rows sort by any column. Above them the run's total time
// and a chooser for the earlier runs; below them a chart of the last logons, each as the time
// until its last program was ready, with the one shown marked; and a plain-text copy for bug
// reports.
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
        IDC_LBROWS,        // one row per command, drawn with its figures and bar
        IDC_BCOPY,         // "Copy as text"
        IDC_HCOLUMNS,      // the columns' header; a click sorts by the column
        IDC_LCHART,        // what the chart shows
        IDC_PCHART,        // the last logons, one bar each; a click chooses that logon
    };

    // The columns, left to right, as the header names them.
    enum TColumn : int { kCommand, kOutcome, kProcessor, kDisk, kReady, kImpact, kTimeline, kColumnCount };

    // Shows the runs of the record at RecordPath modally over the main window.
    void Execute(const std::string& RecordPath);

    // A row's text as the list holds it (what a screen reader and the tests read): caption, outcome
    // and times, and for a measured program its processor time, disk, time until ready and
    // impact, separated by tabs. A row without figures (a record of an older Velmora, a Delay)
    // has the first three only.
    static std::string RowText(const TLogonRun& Run, const TTimelineEntry& Entry);
    // The beginning of a run on the local clock: "2026-12-17 09:35:40".
    static std::string BeganText(uint64_t Began);

protected:
    bool OnInit() override;
    bool OnCommand(int Id, int Code, HWND Control) override;
    bool OnNotify(NMHDR* Header, LRESULT& Result) override;
    // Escape and the Close button (IDCANCEL) close the view.
    void OnCancel() override { End(kResultCancel); }
    bool OnMessage(UINT Msg, WPARAM wParam, LPARAM lParam, INT_PTR& Result) override;

private:
    void ShowRun(int Index);
    // Fills the list in the order the chosen column gives.
    void FillRows();
    void SortBy(int Column);
    void DrawRow(const DRAWITEMSTRUCT& Item) const;
    void DrawAxis(const DRAWITEMSTRUCT& Item) const;
    void DrawChart(const DRAWITEMSTRUCT& Item) const;
    // The left edge of each column and the right edge of the last, in the list's client
    // coordinates.
    std::vector<int> ColumnEdges() const;
    // The part of a row that holds the bars, in the list's client coordinates.
    void BarArea(int& Left, int& Right) const;
    // The chart's slot under the x coordinate X of its client area; -1 for none.
    int ChartSlotAt(int X) const;
    // A click at X in the chart's client area chooses the logon of that slot.
    void ChartClick(int X);
    static LRESULT CALLBACK ChartProc(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR Data);
    void BCopyClick();

    std::vector<TLogonRun> runs_;  // the oldest first, as the record keeps them
    const TLogonRun* shown_ = nullptr;
    int shownIndex_ = -1;  // in the chooser: the newest first
    // The list's rows: indexes into the shown run's commands, in the sorted order.
    std::vector<size_t> order_;
    int sortColumn_ = kTimeline;
    bool sortDescending_ = false;
};
