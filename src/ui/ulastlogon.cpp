/*
 * Shows the kept logon runs one at a time: a chooser lists them newest first, a label gives the
 * chosen run's total, a header sits over an owner-drawn list with one row per command (figures
 * plus a bar on the run's timeline), an axis sits above the list, and a chart below compares every
 * kept run. runs_ holds the runs oldest first, while shownIndex_ counts in the chooser's order,
 * newest first; shown_ points into runs_ and so is only valid while runs_ is unchanged. ShowRun
 * and SortBy both end in FillRows, which rebuilds order_, the map from list row to command that
 * DrawRow reads. The header, the rows, the axis and the chart clicks all take their geometry from
 * ColumnEdges, BarArea and ChartSlotAt, so these must stay in step.
 */
#include "ui/ulastlogon.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <cstdio>
#include <numeric>

#include "core/logonimpact.h"
#include "core/stringutils.h"
#include "ui/application.h"
#include "ui/clipboard.h"
#include "win/handles.h"
#include "win/timelinefile.h"

namespace {

// The view's client area and its parts at 96 DPI.
constexpr int kClientWidth = 760;
// Scaled at use; kChartTop and kChartHeight place the chart control that DrawChart and ChartSlotAt
// measure.
constexpr int kClientHeight = 484;
constexpr int kRowHeight = 20;
constexpr int kBarMargin = 8;
constexpr int kChartTop = 348;
constexpr int kChartHeight = 92;

// One column of the list and its header item.
struct TColumnDesign {
    const char* Caption;
    int Width;    // at 96 DPI; the timeline takes what is left
    bool Figure;  // a measured figure: the biggest first at the first click
};

// Figure columns are right-aligned in the header and the rows, start sorting descending, and send
// rows without a figure to the end. The timeline's width of 0 is unused: ColumnEdges gives it the
// rest of the list.
constexpr TColumnDesign kColumns[TFLastLogon::kColumnCount] = {
    {"Command", 140, false},   {"Outcome", 140, false}, {"Processor", 70, true}, {"Disk", 70, true},
    {"Ready after", 80, true}, {"Impact", 92, true},    {"Timeline", 0, false},
};

// Green for commands that started or became ready, blue for delayed ones, red for those that gave
// up, were not found or were skipped, and grey for any other outcome.
COLORREF BarColor(TOutcome Outcome) {
    switch (Outcome) {
        case TOutcome::Started:
        case TOutcome::ShellStarted:
        case TOutcome::Ready: return RGB(46, 139, 87);
        case TOutcome::Delayed: return RGB(70, 110, 190);
        case TOutcome::GaveUp:
        case TOutcome::NotFound:
        case TOutcome::Skipped: return RGB(200, 60, 50);
        default: return RGB(150, 150, 150);
    }
}

// A temporary brush that UniqueBrush releases on return.
void FillRect(HDC Dc, const RECT& R, COLORREF Color) {
    UniqueBrush brush(CreateSolidBrush(Color));
    ::FillRect(Dc, &R, brush.Get());
}

// Clips Text to the cell between Left and Right on the row, ending it in "..." when it does not
// fit.
void DrawCell(HDC Dc, const std::string& Text, int Left, int Right, const RECT& Row, UINT Align = DT_LEFT) {
    RECT r = {Left, Row.top, Right, Row.bottom};
    DrawTextA(Dc, Text.c_str(), static_cast<int>(Text.size()), &r,
              DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX | Align);
}

// Seconds with one decimal for the chart's labels: "12.5 s".
std::string SecondsText(uint32_t Ms) {
    char text[32];
    // Tenths are cut, not rounded: 12549 ms gives "12.5 s" and 999 ms gives "0.9 s".
    std::snprintf(text, sizeof text, "%u.%u s", Ms / 1000, (Ms % 1000) / 100);
    return text;
}

// Sort keys of a row: a row without the figure goes last whichever way the column sorts.
constexpr uint64_t kNoFigure = UINT64_MAX;

// Unmeasured entries and the non-figure columns give kNoFigure.
uint64_t FigureOf(const TTimelineEntry& Entry, int Column) {
    const TProgramCost& c = Entry.Cost;
    if (!c.Measured)
        return kNoFigure;
    switch (Column) {
        case TFLastLogon::kProcessor: return c.CpuMs;
        // An unknown disk figure gives kNoFigure - 1, which FillRows counts as no figure.
        case TFLastLogon::kDisk: return c.DiskKnown ? c.ReadBytes + c.WriteBytes : kNoFigure - 1;
        case TFLastLogon::kReady:
            // A program that never became ready gives kNoFigure - 2: it still counts as a figure,
            // larger than any time, so it sorts as the slowest rather than last.
            return c.Ready == TReadiness::Ready      ? c.ReadyMs
                   : c.Ready == TReadiness::NotReady ? kNoFigure - 2
                                                     : kNoFigure - 1;
        case TFLastLogon::kImpact: return static_cast<uint64_t>(c.Impact);
    }
    return kNoFigure;
}

}  // namespace

// The string each list row holds: caption, outcome and "start - end ms", separated by tabs, with
// the four cost texts only when HasCostColumns allows. DrawRow draws from the entry itself, not
// from this string.
std::string TFLastLogon::RowText(const TLogonRun& Run, const TTimelineEntry& Entry) {
    std::string text = CaptionWithList(Entry) + "\t" + OutcomeText(Entry) + "\t" + std::to_string(Entry.StartMs) +
                       " - " + std::to_string(Entry.EndMs) + " ms";
    if (HasCostColumns(Run, Entry)) {
        const TProgramCost& c = Entry.Cost;
        text += "\t" + CpuText(c) + "\t" + DiskText(c) + "\t" + ReadyText(c) + "\t" + ImpactText(c.Impact);
    }
    return text;
}

std::string TFLastLogon::BeganText(uint64_t Began) {
    // Began is a FILETIME in UTC, split into its low and high 32 bits and then shown in local
    // time.
    FILETIME utc = {static_cast<DWORD>(Began), static_cast<DWORD>(Began >> 32)}, local;
    SYSTEMTIME t = {};
    if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &t))
        return "(unknown time)";
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond);
    return text;
}

// The view is modal; it holds runs only while it is up.
void TFLastLogon::Execute(const std::string& RecordPath) {
    runs_ = LoadLogonRuns(RecordPath);
    // shown_ is cleared before the dialog opens so that the SortBy in OnInit starts with each
    // column's default direction instead of turning it round.
    shown_ = nullptr;
    ShowModal(kClassName, kCaption, kClientWidth, kClientHeight);
    // shown_ would point into the cleared vector, so it is reset with it.
    runs_.clear();
    order_.clear();
    shown_ = nullptr;
}

bool TFLastLogon::OnInit() {
    // Id -1: this label is never looked up.
    AddControl("STATIC", "&Run:", WS_VISIBLE | SS_LEFT, 8, 11, 40, 0, -1);
    HWND chooser = AddControl("COMBOBOX", "", WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 48, 8, 300, 200,
                              IDC_CBRUNS);
    AddControl("STATIC", "", WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 8, 36, kClientWidth - 16, 28, IDC_LTOTAL);
    HWND header = AddControl(WC_HEADERA, "", WS_VISIBLE | HDS_HORZ | HDS_BUTTONS | HDS_NOSIZING, 8, 66,
                             kClientWidth - 16, 20, IDC_HCOLUMNS);
    AddControl("STATIC", "", WS_VISIBLE | SS_OWNERDRAW, 8, 86, kClientWidth - 16, 16, IDC_PAXIS);
    AddControl(
        "LISTBOX", "",
        WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT | LBS_NOTIFY,
        8, 102, kClientWidth - 16, 220, IDC_LBROWS, WS_EX_CLIENTEDGE);
    AddControl("STATIC", "Time until the last program was ready, at each of the last logons (the one shown is marked):",
               WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, 8, 330, kClientWidth - 16, 16, IDC_LCHART);
    AddControl("STATIC", "", WS_VISIBLE | SS_OWNERDRAW | SS_NOTIFY, 8, kChartTop, kClientWidth - 16, kChartHeight,
               IDC_PCHART, WS_EX_CLIENTEDGE);
    // The subclass gets this view as its data; ChartProc hands clicks back to it.
    SetWindowSubclass(Item(IDC_PCHART), ChartProc, 1, reinterpret_cast<DWORD_PTR>(this));
    AddControl("BUTTON", "&Copy as text", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 8, 450, 110, 26, IDC_BCOPY);
    AddControl("BUTTON", "Close", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, kClientWidth - 98, 450, 90, 26, IDCANCEL);

    // The header's items lie over the rows' columns (the list's border moves its rows in); the
    // last one reaches the header's end.
    const std::vector<int> edges = ColumnEdges();
    RECT headerArea;
    GetClientRect(header, &headerArea);
    for (int i = 0; i < kColumnCount; ++i) {
        HDITEMA item = {};
        item.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
        item.pszText = const_cast<char*>(kColumns[i].Caption);
        // The list's border moves its rows in by SM_CXEDGE, so each header edge after the first is
        // moved by the same amount. For example, with a 2-pixel edge, item 0 spans 0 to 142 and
        // item 1 spans 142 to 282.
        const int from = i == 0 ? 0 : edges[i] + GetSystemMetrics(SM_CXEDGE);
        const int to = i == kColumnCount - 1 ? headerArea.right : edges[i + 1] + GetSystemMetrics(SM_CXEDGE);
        item.cxy = std::max(0, to - from);
        item.fmt = HDF_STRING | (kColumns[i].Figure ? HDF_RIGHT : HDF_LEFT);
        SendMessageA(header, HDM_INSERTITEMA, i, reinterpret_cast<LPARAM>(&item));
    }

    // The newest run first; the chooser's row i is runs_[n - 1 - i].
    for (auto run = runs_.rbegin(); run != runs_.rend(); ++run) {
        // Each chooser entry gives the start time, the number of commands and the total run time.
        std::string text = BeganText(run->Began) + "  (" + std::to_string(run->Commands.size()) + " commands, " +
                           std::to_string(run->TotalMs) + " ms)";
        SendMessageA(chooser, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    // With no runs, the chooser and the copy button stay greyed.
    EnableWindow(chooser, !runs_.empty());
    EnableWindow(Item(IDC_BCOPY), !runs_.empty());
    // On an empty chooser this selects nothing, and ShowRun(0) below then finds no run and shows
    // the "no record" text.
    SendMessageA(chooser, CB_SETCURSEL, 0, 0);
    // Sets the default order (timeline, ascending) and marks it in the header before the first
    // fill.
    SortBy(kTimeline);
    ShowRun(0);
    return true;
}

void TFLastLogon::ShowRun(int Index) {
    // An index outside the chooser, such as CB_ERR from CB_GETCURSEL, shows no run.
    shownIndex_ = Index >= 0 && Index < static_cast<int>(runs_.size()) ? Index : -1;
    // Chooser row 0 is the newest run, the last in runs_: with 5 runs, Index 0 maps to runs_[4].
    shown_ = shownIndex_ >= 0 ? &runs_[runs_.size() - 1 - shownIndex_] : nullptr;
    if (!shown_) {
        SetItemText(IDC_LTOTAL, "Velmora has no record of a logon run yet.");
    } else {
        std::string total = "Total " + std::to_string(shown_->TotalMs) + " ms for " +
                            std::to_string(shown_->Commands.size()) + " commands";
        const TLogonSettled settled = LogonSettled(*shown_);
        // While measuring is still pending, no ready time is given; when measuring was cut short,
        // the time is still given, with a note.
        if (shown_->Measuring == TMeasuring::Pending)
            total += "; the programs are still being measured";
        else if (settled.Measured)
            total +=
                "; the last program was ready after " + std::string(settled.AtLeast ? "at least " : "") +
                std::to_string(settled.Ms) + " ms" +
                (shown_->Measuring == TMeasuring::CutShort ? " (the session ended before the last measurement)" : "");
        if (!shown_->Note.empty())
            total += "\r\n" + shown_->Note;
        SetItemText(IDC_LTOTAL, total);
    }
    // The axis labels and the chart's marked bar depend on the shown run, so both are repainted.
    FillRows();
    InvalidateRect(Item(IDC_PAXIS), nullptr, TRUE);
    InvalidateRect(Item(IDC_PCHART), nullptr, TRUE);
}

void TFLastLogon::FillRows() {
    HWND rows = Item(IDC_LBROWS);
    // Redraw is held off while every row is added and then turned back on. Turning it on does not
    // repaint, so the list is invalidated afterwards.
    SendMessageA(rows, WM_SETREDRAW, FALSE, 0);
    SendMessageA(rows, LB_RESETCONTENT, 0, 0);
    order_.clear();
    if (shown_) {
        const std::vector<TTimelineEntry>& commands = shown_->Commands;
        // order_[row] is the index in Commands of the command drawn on that list row; it starts in
        // run order.
        order_.resize(commands.size());
        std::iota(order_.begin(), order_.end(), size_t{0});
        // Command compares captions ignoring ASCII case, Outcome compares its text, Timeline
        // compares start times, and the figure columns compare FigureOf.
        auto less = [&](size_t A, size_t B) {
            const TTimelineEntry &a = commands[A], &b = commands[B];
            switch (sortColumn_) {
                case kCommand: return LowerAscii(a.Caption) < LowerAscii(b.Caption);
                case kOutcome: return OutcomeText(a) < OutcomeText(b);
                case kTimeline: return a.StartMs < b.StartMs;
            }
            return FigureOf(a, sortColumn_) < FigureOf(b, sortColumn_);
        };
        // Rows without the figure (or whose figure is unknown) stay last, and equal rows in the
        // run's order.
        auto has = [&](size_t I) {
            // Non-figure columns count every row as having a value; figure columns count
            // everything below kNoFigure - 1.
            return !kColumns[sortColumn_].Figure || FigureOf(commands[I], sortColumn_) < kNoFigure - 1;
        };
        std::stable_sort(order_.begin(), order_.end(), [&](size_t A, size_t B) {
            const bool aHas = has(A), bHas = has(B);
            // Rows with a figure come before rows without, whichever the direction. Two rows
            // without a figure compare equal, so stable_sort keeps them in run order.
            if (aHas != bHas || !aHas)
                return aHas && !bHas;
            return sortDescending_ ? less(B, A) : less(A, B);
        });
        // Adds the rows in sorted order, which keeps the list's row numbers matching order_.
        for (size_t i : order_) {
            const std::string text = RowText(*shown_, commands[i]);
            SendMessageA(rows, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        }
    }
    SendMessageA(rows, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(rows, nullptr, TRUE);
}

void TFLastLogon::SortBy(int Column) {
    // An out-of-range column, such as the -1 of a click beside the items, is ignored. When no run
    // is shown, even a click on the same column resets the direction to the column's default.
    if (Column < 0 || Column >= kColumnCount)
        return;
    // A second click on the same column turns the order round; a figure sorts the biggest first.
    sortDescending_ = Column == sortColumn_ && shown_ ? !sortDescending_ : kColumns[Column].Figure;
    sortColumn_ = Column;
    HWND header = Item(IDC_HCOLUMNS);
    for (int i = 0; i < kColumnCount; ++i) {
        HDITEMA item = {};
        item.mask = HDI_FORMAT;
        SendMessageA(header, HDM_GETITEMA, i, reinterpret_cast<LPARAM>(&item));
        // Clears the arrows on every item, then marks only the sorted column, up for ascending and
        // down for descending.
        item.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
        if (i == Column)
            item.fmt |= sortDescending_ ? HDF_SORTDOWN : HDF_SORTUP;
        SendMessageA(header, HDM_SETITEMA, i, reinterpret_cast<LPARAM>(&item));
    }
    FillRows();
}

// Adds up the scaled widths of the first six columns. The last edge is the list's client right,
// but at least one pixel past the sixth edge, so the timeline never has a negative width. At 96
// DPI the edges are 0, 140, 280, 350, 420, 500 and 592, then the list's right edge.
std::vector<int> TFLastLogon::ColumnEdges() const {
    RECT client;
    GetClientRect(Item(IDC_LBROWS), &client);
    std::vector<int> edges = {0};
    for (int i = 0; i < kColumnCount - 1; ++i)
        edges.push_back(edges.back() + Scale(kColumns[i].Width));
    edges.push_back(std::max<int>(edges.back() + 1, client.right));
    return edges;
}

// The timeline column less kBarMargin on each side, at least one pixel wide. With the timeline
// running from 592 to 740, the bars span 600 to 732.
void TFLastLogon::BarArea(int& Left, int& Right) const {
    const std::vector<int> edges = ColumnEdges();
    Left = edges[kTimeline] + Scale(kBarMargin);
    Right = std::max<int>(Left + 1, edges[kTimeline + 1] - Scale(kBarMargin));
}

void TFLastLogon::DrawRow(const DRAWITEMSTRUCT& Item) const {
    // itemID is -1 when the list is empty and only its focus is drawn; rows beyond order_ have no
    // command.
    if (Item.itemID == static_cast<UINT>(-1) || !shown_ || Item.itemID >= order_.size())
        return;
    const TTimelineEntry& c = shown_->Commands[order_[Item.itemID]];
    HDC dc = Item.hDC;
    const bool selected = Item.itemState & ODS_SELECTED;
    ::FillRect(dc, &Item.rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));

    const std::vector<int> edges = ColumnEdges();
    const int pad = Scale(4);
    auto cell = [&](int Column, const std::string& Text, UINT Align) {
        DrawCell(dc, Text, Item.rcItem.left + edges[Column] + pad, Item.rcItem.left + edges[Column + 1] - pad,
                 Item.rcItem, Align);
    };
    cell(kCommand, CaptionWithList(c), DT_LEFT);
    cell(kOutcome, OutcomeText(c), DT_LEFT);
    if (HasCostColumns(*shown_, c)) {
        cell(kProcessor, CpuText(c.Cost), DT_RIGHT);
        cell(kDisk, DiskText(c.Cost), DT_RIGHT);
        cell(kReady, ReadyText(c.Cost), DT_RIGHT);
        cell(kImpact, ImpactText(c.Cost.Impact), DT_RIGHT);
    }

    // The bar from the command's start to its end, at least a sliver wide, so that a start that
    // took no measurable time still shows where it happened.
    int left, right;
    BarArea(left, right);
    // At least 1, so an empty run does not divide by zero.
    const uint32_t total = std::max<uint32_t>(shown_->TotalMs, 1);
    // Maps a time, capped at the total, onto the bar area. With a total of 10000 ms and an area
    // from 600 to 732, a start at 2500 ms lands at 600 + 2500 * 132 / 10000 = 633.
    auto at = [&](uint32_t Ms) { return left + MulDiv(static_cast<int>(std::min(Ms, total)), right - left, total); };
    // A one-pixel track across the whole timeline, behind each row's bar.
    RECT track = {left, Item.rcItem.top + Scale(9), right, Item.rcItem.top + Scale(10)};
    FillRect(dc, track, GetSysColor(COLOR_3DLIGHT));
    RECT bar = {at(c.StartMs), Item.rcItem.top + Scale(4), 0, Item.rcItem.bottom - Scale(4)};
    bar.right = std::max<int>(at(c.EndMs), bar.left + Scale(2));
    FillRect(dc, bar, BarColor(c.Outcome));
    if (Item.itemState & ODS_FOCUS)
        DrawFocusRect(dc, &Item.rcItem);
}

void TFLastLogon::DrawAxis(const DRAWITEMSTRUCT& Item) const {
    HDC dc = Item.hDC;
    ::FillRect(dc, &Item.rcItem, GetSysColorBrush(COLOR_BTNFACE));
    if (!shown_)
        return;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    // The axis sits above the list at the same left edge; the list's border moves its rows in.
    int left, right;
    BarArea(left, right);
    // The axis is not inside the list's border, so it moves right by the border's width to line up
    // with the rows' bars.
    const int border = GetSystemMetrics(SM_CXEDGE);
    left += border;
    right += border;
    // With no run shown, the function has already returned above; a total of 0 labels both ends "0
    // ms".
    const uint32_t total = shown_->TotalMs;
    // Ticks at every quarter; times at the start and the end, where they have room.
    for (int quarter = 0; quarter <= 4; ++quarter) {
        const int x = left + (right - left) * quarter / 4;
        RECT tick = {x, Item.rcItem.bottom - Scale(4), x + 1, Item.rcItem.bottom};
        FillRect(dc, tick, GetSysColor(COLOR_BTNSHADOW));
        // Only the first and the last tick are labelled; the three inner ticks stay bare.
        if (quarter % 4)
            continue;
        // Widened to 64 bits so that total * 4 cannot overflow.
        const std::string label = std::to_string(static_cast<uint64_t>(total) * quarter / 4) + " ms";
        RECT r = {x, Item.rcItem.top, x, Item.rcItem.bottom - Scale(4)};
        UINT align = DT_LEFT;
        // The end label is right-aligned and ends at the last tick; the start label is
        // left-aligned and begins at the first tick.
        if (quarter == 4) {
            r.left = left;
            align = DT_RIGHT;
        } else {
            r.right = right;
        }
        DrawTextA(dc, label.c_str(), static_cast<int>(label.size()), &r, DT_SINGLELINE | DT_NOPREFIX | align);
    }
}

int TFLastLogon::ChartSlotAt(int X) const {
    RECT client;
    GetClientRect(Item(IDC_PCHART), &client);
    const int n = static_cast<int>(runs_.size());
    // Must match DrawChart: the scale takes six margins on the left, and each of the
    // kKeptLogonRuns slots has the same width, at least one pixel.
    const int left = Scale(kBarMargin) * 6, right = client.right - Scale(kBarMargin);
    if (n == 0 || X < left || X >= right)
        return -1;
    // Slot i holds runs_[i], oldest first; a click on an empty slot past the last run gives -1.
    const int slot = (X - left) / std::max(1, (right - left) / static_cast<int>(kKeptLogonRuns));
    return slot < n ? slot : -1;
}

void TFLastLogon::DrawChart(const DRAWITEMSTRUCT& Item) const {
    HDC dc = Item.hDC;
    const RECT& area = Item.rcItem;
    ::FillRect(dc, &area, GetSysColorBrush(COLOR_WINDOW));
    if (runs_.empty())
        return;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    std::vector<TLogonSettled> bars;
    // Starts at 1 so the scale's divisor is never 0 when every run took 0 ms.
    uint32_t most = 1;
    for (const TLogonRun& run : runs_) {
        bars.push_back(LogonSettled(run));
        most = std::max(most, bars.back().Ms);
    }
    // Room on the left for the scale, a line of text above the bars for the marked one's time;
    // one slot per kept logon, the oldest on the left, so that a new logon moves the others left.
    const int scaleRight = Scale(kBarMargin) * 6;
    const int top = area.top + Scale(18), bottom = area.bottom - Scale(4);
    const int left = scaleRight, right = area.right - Scale(kBarMargin);
    // The slots are laid out exactly as ChartSlotAt expects them, so that a click finds the bar
    // under it.
    const int slot = std::max(1, (right - left) / static_cast<int>(kKeptLogonRuns));
    RECT scale = {area.left + Scale(4), top - Scale(2), scaleRight - Scale(4), top + Scale(14)};
    const std::string mostText = SecondsText(most);
    DrawTextA(dc, mostText.c_str(), -1, &scale, DT_SINGLELINE | DT_NOPREFIX | DT_RIGHT);
    RECT axis = {left, bottom, right, bottom + 1};
    FillRect(dc, axis, GetSysColor(COLOR_BTNSHADOW));
    // Turns the chooser index back into a runs_ index, so the shown run's bar is the one marked.
    const int shownRun = shownIndex_ >= 0 ? static_cast<int>(runs_.size()) - 1 - shownIndex_ : -1;
    for (size_t i = 0; i < bars.size(); ++i) {
        const TLogonSettled& b = bars[i];
        const int x = left + static_cast<int>(i) * slot;
        // Capped to int for MulDiv, and at least two pixels high so that a run of 0 ms still shows
        // a bar.
        const int height = std::max<int>(Scale(2), MulDiv(static_cast<int>(std::min<uint32_t>(b.Ms, INT32_MAX)),
                                                          bottom - top, static_cast<int>(most)));
        // The bar takes the middle three fifths of its slot.
        RECT bar = {x + slot / 5, bottom - height, x + slot - slot / 5, bottom};
        const bool marked = static_cast<int>(i) == shownRun;
        // A logon whose programs were not measured shows the run's own time, pale.
        COLORREF color = !b.Measured ? RGB(190, 190, 190) : b.AtLeast ? RGB(200, 60, 50) : RGB(70, 110, 190);
        if (marked)
            color = GetSysColor(COLOR_HIGHLIGHT);
        FillRect(dc, bar, color);
        if (marked) {
            // The marked logon's time above its bar, kept within the chart.
            const std::string label = (b.AtLeast ? "> " : "") + SecondsText(b.Ms);
            RECT r = {bar.left - Scale(40), area.top + Scale(1), bar.right + Scale(40), top};
            // A label that would stick out of the chart is moved inside it instead, keeping a
            // width of 80 scaled pixels plus one slot.
            if (r.left < left) {
                r.left = left;
                r.right = left + Scale(80) + slot;
            }
            if (r.right > area.right) {
                r.right = area.right;
                r.left = r.right - Scale(80) - slot;
            }
            DrawTextA(dc, label.c_str(), -1, &r, DT_SINGLELINE | DT_NOPREFIX | DT_CENTER | DT_BOTTOM);
            RECT mark = {bar.left, bottom + 1, bar.right, std::min<int>(bottom + Scale(4), area.bottom)};
            FillRect(dc, mark, GetSysColor(COLOR_HIGHLIGHT));
        }
    }
}

// The chart tells the view where it was clicked: a static control's notification carries no place.
LRESULT CALLBACK TFLastLogon::ChartProc(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR Data) {
    // A left click is passed on with the x position in the chart's own coordinates; every message
    // then goes on to the static control.
    return GuardedMessage([&]() -> LRESULT {
        if (Msg == WM_LBUTTONDOWN)
            reinterpret_cast<TFLastLogon*>(Data)->ChartClick(GET_X_LPARAM(lParam));
        else if (Msg == WM_NCDESTROY)
            RemoveWindowSubclass(Wnd, ChartProc, 1);
        return DefSubclassProc(Wnd, Msg, wParam, lParam);
    });
}

void TFLastLogon::ChartClick(int X) {
    // The chart's slots hold the runs, the oldest on the left.
    const int slot = ChartSlotAt(X);
    if (slot < 0 || slot >= static_cast<int>(runs_.size()))
        return;
    // Turns the oldest-first slot into the chooser's newest-first row: with 5 runs, slot 4 (the
    // newest) becomes row 0. The chooser is set by hand because CB_SETCURSEL sends no
    // CBN_SELCHANGE.
    const int index = static_cast<int>(runs_.size()) - 1 - slot;
    SendMessageA(Item(IDC_CBRUNS), CB_SETCURSEL, index, 0);
    ShowRun(index);
}

void TFLastLogon::BCopyClick() {
    // Copies the shown run, headed with its start time; with no run shown, nothing is copied.
    if (shown_)
        PutOnClipboard(hwnd_, LogonRunText(*shown_, BeganText(shown_->Began)), "logon record");
}

bool TFLastLogon::OnCommand(int Id, int Code, HWND Control) {
    switch (Id) {
        case IDC_CBRUNS:
            // The chooser row goes straight to ShowRun, which turns it into a runs_ index.
            if (Code == CBN_SELCHANGE)
                ShowRun(static_cast<int>(SendMessageA(Item(IDC_CBRUNS), CB_GETCURSEL, 0, 0)));
            return true;
        case IDC_BCOPY:
            if (Code == BN_CLICKED)
                BCopyClick();
            return true;
    }
    return false;
}

bool TFLastLogon::OnNotify(NMHDR* Header, LRESULT& Result) {
    if (Header->idFrom != IDC_HCOLUMNS)
        return false;
    switch (Header->code) {
        case HDN_ITEMCLICKA:
        // The header may send either the ANSI or the wide code. iItem is read through NMHEADERA,
        // and SortBy ignores a column number it does not know.
        case HDN_ITEMCLICKW: SortBy(reinterpret_cast<NMHEADERA*>(Header)->iItem); return true;
        case HDN_BEGINTRACKA:
        case HDN_BEGINTRACKW:
            // The columns are the rows' own: they keep their widths.
            Result = TRUE;
            return true;
    }
    return false;
}

bool TFLastLogon::OnMessage(UINT Msg, WPARAM wParam, LPARAM lParam, INT_PTR& Result) {
    switch (Msg) {
        case WM_MEASUREITEM: {
            auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
            if (m->CtlID != IDC_LBROWS)
                return false;
            // An LBS_OWNERDRAWFIXED list asks this once, when it is created, so every row gets the
            // same scaled height.
            m->itemHeight = Scale(kRowHeight);
            Result = TRUE;
            return true;
        }
        case WM_DRAWITEM: {
            auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
            // Three owner-drawn controls share this message and are told apart by their ids; a
            // message for any other control is left to the default handling.
            if (d->CtlID == IDC_LBROWS)
                DrawRow(*d);
            else if (d->CtlID == IDC_PAXIS)
                DrawAxis(*d);
            else if (d->CtlID == IDC_PCHART)
                DrawChart(*d);
            else
                return false;
            Result = TRUE;
            return true;
        }
    }
    return false;
}
