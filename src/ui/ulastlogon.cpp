#include "ui/ulastlogon.h"

#include <algorithm>
#include <cstdio>

#include "ui/application.h"
#include "ui/clipboard.h"
#include "win/handles.h"
#include "win/timelinefile.h"

namespace {

// The view's client area and its parts at 96 DPI.
constexpr int kClientWidth = 560;
constexpr int kClientHeight = 372;
constexpr int kRowHeight = 20;
constexpr int kCaptionWidth = 150;
constexpr int kOutcomeWidth = 170;
constexpr int kBarMargin = 8;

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

void FillRect(HDC Dc, const RECT& R, COLORREF Color) {
    UniqueBrush brush(CreateSolidBrush(Color));
    ::FillRect(Dc, &R, brush.Get());
}

}  // namespace

std::string TFLastLogon::RowText(const TTimelineEntry& Entry) {
    return CaptionWithList(Entry) + "\t" + OutcomeText(Entry) + "\t" + std::to_string(Entry.StartMs) + " - " +
           std::to_string(Entry.EndMs) + " ms";
}

std::string TFLastLogon::BeganText(uint64_t Began) {
    FILETIME utc = {static_cast<DWORD>(Began), static_cast<DWORD>(Began >> 32)}, local;
    SYSTEMTIME t = {};
    if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &t))
        return "(unknown time)";
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond);
    return text;
}

void TFLastLogon::Execute(const std::string& RecordPath) {
    runs_ = LoadLogonRuns(RecordPath);
    shown_ = nullptr;
    ShowModal(kClassName, kCaption, kClientWidth, kClientHeight);
    runs_.clear();
    shown_ = nullptr;
}

bool TFLastLogon::OnInit() {
    AddControl("STATIC", "&Run:", WS_VISIBLE | SS_LEFT, 8, 11, 40, 0, -1);
    HWND chooser = AddControl("COMBOBOX", "", WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 48, 8, 300, 200,
                              IDC_CBRUNS);
    AddControl("STATIC", "", WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 8, 36, kClientWidth - 16, 28, IDC_LTOTAL);
    AddControl("STATIC", "", WS_VISIBLE | SS_OWNERDRAW, 8, 66, kClientWidth - 16, 16, IDC_PAXIS);
    AddControl(
        "LISTBOX", "",
        WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT | LBS_NOTIFY,
        8, 84, kClientWidth - 16, 244, IDC_LBROWS, WS_EX_CLIENTEDGE);
    AddControl("BUTTON", "&Copy as text", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 8, 338, 110, 26, IDC_BCOPY);
    AddControl("BUTTON", "Close", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, kClientWidth - 98, 338, 90, 26, IDCANCEL);

    // The newest run first; the chooser's row i is runs_[n - 1 - i].
    for (auto run = runs_.rbegin(); run != runs_.rend(); ++run) {
        std::string text = BeganText(run->Began) + "  (" + std::to_string(run->Commands.size()) + " commands, " +
                           std::to_string(run->TotalMs) + " ms)";
        SendMessageA(chooser, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    EnableWindow(chooser, !runs_.empty());
    EnableWindow(Item(IDC_BCOPY), !runs_.empty());
    SendMessageA(chooser, CB_SETCURSEL, 0, 0);
    ShowRun(0);
    return true;
}

void TFLastLogon::ShowRun(int Index) {
    HWND rows = Item(IDC_LBROWS);
    SendMessageA(rows, WM_SETREDRAW, FALSE, 0);
    SendMessageA(rows, LB_RESETCONTENT, 0, 0);
    shown_ = Index >= 0 && Index < static_cast<int>(runs_.size()) ? &runs_[runs_.size() - 1 - Index] : nullptr;
    if (!shown_) {
        SetItemText(IDC_LTOTAL, "Velmora has no record of a logon run yet.");
    } else {
        std::string total = "Total " + std::to_string(shown_->TotalMs) + " ms for " +
                            std::to_string(shown_->Commands.size()) + " commands";
        if (!shown_->Note.empty())
            total += "\r\n" + shown_->Note;
        SetItemText(IDC_LTOTAL, total);
        for (const TTimelineEntry& c : shown_->Commands) {
            std::string text = RowText(c);
            SendMessageA(rows, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        }
    }
    SendMessageA(rows, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(rows, nullptr, TRUE);
    InvalidateRect(Item(IDC_PAXIS), nullptr, TRUE);
}

void TFLastLogon::BarArea(int& Left, int& Right) const {
    RECT client;
    GetClientRect(Item(IDC_LBROWS), &client);
    Left = Scale(kCaptionWidth + kOutcomeWidth + kBarMargin);
    Right = std::max<int>(Left + 1, client.right - Scale(kBarMargin));
}

void TFLastLogon::DrawRow(const DRAWITEMSTRUCT& Item) const {
    if (Item.itemID == static_cast<UINT>(-1) || !shown_ || Item.itemID >= shown_->Commands.size())
        return;
    const TTimelineEntry& c = shown_->Commands[Item.itemID];
    HDC dc = Item.hDC;
    const bool selected = Item.itemState & ODS_SELECTED;
    ::FillRect(dc, &Item.rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));

    RECT text = Item.rcItem;
    text.left += Scale(4);
    text.right = Item.rcItem.left + Scale(kCaptionWidth);
    const std::string caption = CaptionWithList(c);
    DrawTextA(dc, caption.c_str(), static_cast<int>(caption.size()), &text,
              DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
    const std::string outcome = OutcomeText(c);
    text.left = Item.rcItem.left + Scale(kCaptionWidth + 4);
    text.right = Item.rcItem.left + Scale(kCaptionWidth + kOutcomeWidth);
    DrawTextA(dc, outcome.c_str(), static_cast<int>(outcome.size()), &text,
              DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);

    // The bar from the command's start to its end, at least a sliver wide, so that a start that
    // took no measurable time still shows where it happened.
    int left, right;
    BarArea(left, right);
    const uint32_t total = std::max<uint32_t>(shown_->TotalMs, 1);
    auto at = [&](uint32_t Ms) { return left + MulDiv(static_cast<int>(std::min(Ms, total)), right - left, total); };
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
    const int border = GetSystemMetrics(SM_CXEDGE);
    left += border;
    right += border;
    const uint32_t total = shown_->TotalMs;
    // Ticks at every quarter; times at the start, the middle and the end, where they have room.
    for (int quarter = 0; quarter <= 4; ++quarter) {
        const int x = left + (right - left) * quarter / 4;
        RECT tick = {x, Item.rcItem.bottom - Scale(4), x + 1, Item.rcItem.bottom};
        FillRect(dc, tick, GetSysColor(COLOR_BTNSHADOW));
        if (quarter % 2)
            continue;
        const std::string label = std::to_string(static_cast<uint64_t>(total) * quarter / 4) + " ms";
        RECT r = {x - Scale(60), Item.rcItem.top, x + Scale(60), Item.rcItem.bottom - Scale(4)};
        UINT align = DT_CENTER;
        if (quarter == 0) {
            r.left = x;
            align = DT_LEFT;
        } else if (quarter == 4) {
            r.right = x;
            align = DT_RIGHT;
        }
        DrawTextA(dc, label.c_str(), static_cast<int>(label.size()), &r, DT_SINGLELINE | DT_NOPREFIX | align);
    }
}

void TFLastLogon::BCopyClick() {
    if (shown_)
        PutOnClipboard(hwnd_, LogonRunText(*shown_, BeganText(shown_->Began)), "logon record");
}

bool TFLastLogon::OnCommand(int Id, int Code, HWND Control) {
    switch (Id) {
        case IDC_CBRUNS:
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

bool TFLastLogon::OnMessage(UINT Msg, WPARAM wParam, LPARAM lParam, INT_PTR& Result) {
    switch (Msg) {
        case WM_MEASUREITEM: {
            auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
            if (m->CtlID != IDC_LBROWS)
                return false;
            m->itemHeight = Scale(kRowHeight);
            Result = TRUE;
            return true;
        }
        case WM_DRAWITEM: {
            auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
            if (d->CtlID == IDC_LBROWS)
                DrawRow(*d);
            else if (d->CtlID == IDC_PAXIS)
                DrawAxis(*d);
            else
                return false;
            Result = TRUE;
            return true;
        }
    }
    return false;
}
