// The main window's controls: where each one goes at the window's size and scale, their fonts,
// and the notice line above the lists.
#include "ui/umain.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

#include "ui/picturebutton.h"
#include "ui/resource.h"

namespace {

// The design of the window at 96 DPI: its outer size, where the list view's right edge and the
// lists' bottom edge are, and the gap of the two labels beside the add buttons.
constexpr int kDesignWidth = 747;
constexpr int kDesignHeight = 578;
constexpr int kDesignListViewRight = 424 + 305;
constexpr int kDesignListsBottom = 16 + 501;
constexpr int kLabelRight = 423, kLabelMinLeft = 369, kLabelDesignLeft = 376;

// "Managed Items" columns in the view's order, as options.ini's keys are (TCommandStore::kColumnKeys).
const char* const kColumnCaptions[] = {"Enabled",  "Name",      "Command", "Parameters",
                                       "Priority", "Publisher", "Impact",  "For"};
static_assert(std::size(kColumnCaptions) == TFMain::kColumnCount, "one caption per column");

// Where options.ini keeps the widths of the entry pages' columns.
constexpr char kStartPageSection[] = "Start Menu Items Columns";
constexpr char kRegPageSection[] = "Registry Items Columns";

}  // namespace

bool TFMain::Create(TMainSession::TMissingRights Rights) {
    missingRights_ = Rights;
    RECT area = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    // The design size is the outer size at 96 DPI; at another scale the client area grows with it
    // and the frame is the one Windows draws at that DPI.
    const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    const SIZE frame = WindowSizeForClient(0, 0, style, 0, true, 96);
    const SIZE size =
        WindowSizeForClient(Scale(kDesignWidth - frame.cx), Scale(kDesignHeight - frame.cy), style, 0, true, Dpi());
    const int x = area.left + std::max(0L, (area.right - area.left - size.cx) / 2);
    const int y = area.top + std::max(0L, (area.bottom - area.top - size.cy) / 2);
    HMENU menu = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDM_MAIN));
    if (!CreateWindowOf(kClassName, "Windows Velmora", style, 0, x, y, size.cx, size.cy, nullptr, menu))
        return false;
    Application::SetMainForm(hwnd_);
    // Tab and Shift+Tab move between the controls, as in a dialog.
    Application::AddModeless(hwnd_);
    return true;
}

void TFMain::CreateControls() {
    HINSTANCE inst = GetModuleHandleA(nullptr);
    // Made at no place: LayoutControls places and sizes everything for the window's DPI.
    auto make = [&](DWORD ExStyle, const char* Cls, const char* Text, DWORD Style, int Id) {
        return CreateWindowExA(ExStyle, Cls, Text, WS_CHILD | WS_VISIBLE | Style, 0, 0, 0, 0, hwnd_,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(Id)), inst, nullptr);
    };

    // Created in keyboard focus order: the list view, Edit, the page control, Test.
    LVComms = make(WS_EX_CLIENTEDGE, WC_LISTVIEWA, "", WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER,
                   IDC_LVCOMMS);
    ListView_SetExtendedListViewStyle(LVComms, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    for (int i = 0; i < kColumnCount; ++i) {
        LVCOLUMNA col = {};
        col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        col.pszText = const_cast<char*>(kColumnCaptions[i]);
        col.cx = Scale(TCommandStore::kDefaultColumnWidth);
        col.iSubItem = i;
        SendMessageA(LVComms, LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&col));
    }
    BEdit = make(0, "BUTTON", "Edit", WS_TABSTOP | BS_PUSHBUTTON, IDC_BEDIT);
    PCMain = make(0, WC_TABCONTROLA, "", WS_TABSTOP | WS_CLIPSIBLINGS, IDC_PCMAIN);
    const char* pages[] = {"Start Menu Items", "Registry Items"};
    for (int i = 0; i < 2; ++i) {
        TCITEMA item = {};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<char*>(pages[i]);
        SendMessageA(PCMain, TCM_INSERTITEMA, i, reinterpret_cast<LPARAM>(&item));
    }
    BTest = CreateWindowExA(0, "BUTTON", "Test", WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 0, 0, hwnd_,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_BTEST)), inst, nullptr);

    // The two entry pages: report list views of their own (ui/entrypages.h).
    startPage_.Create(hwnd_, IDC_LBSTART, kStartPageSection);
    regPage_.Create(hwnd_, IDC_LBREGS, kRegPageSection);
    LBStart = startPage_.Handle();
    LBRegs = regPage_.Handle();
    // Just above the page control: it must not paint over them, and Tab reaches the page's list
    // next to the page control.
    for (HWND lb : {LBStart, LBRegs})
        SetWindowPos(lb, BEdit, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    TabCtrl_SetCurSel(PCMain, 1);
    ShowPage(1);

    const int size = Scale(32);
    BMvUp = CreatePictureButton(hwnd_, IDC_BMVUP, 0, 0, IDP_MVUP, "Move item(s) up", size);
    BMvDn = CreatePictureButton(hwnd_, IDC_BMVDN, 0, 0, IDP_MVDN, "Move item(s) down", size);
    BUnMan = CreatePictureButton(hwnd_, IDC_BUNMAN, 0, 0, IDP_UNMAN, "Unmange selected item(s)", size);
    BMan = CreatePictureButton(hwnd_, IDC_BMAN, 0, 0, IDP_MAN, "Mange selected item(s)", size);
    BDelete = CreatePictureButton(hwnd_, IDC_BDELETE, 0, 0, IDP_DELETE, "Delete selected item(s)", size);
    BNewProg = CreatePictureButton(hwnd_, IDC_BNEWPROG, 0, 0, IDP_NEWPROG, "Add new program", size);
    BNewCom = CreatePictureButton(hwnd_, IDC_BNEWCOM, 0, 0, IDP_NEWCOM, "Add new command", size);
    LProgram = make(0, "STATIC", "Program", SS_LEFTNOWORDWRAP | SS_NOPREFIX, IDC_LPROGRAM);
    LCommand = make(0, "STATIC", "Command", SS_LEFTNOWORDWRAP | SS_NOPREFIX, IDC_LCOMMAND);
    LManaged = make(0, "STATIC", "Managed Items", SS_LEFT | SS_NOPREFIX, IDC_LMANAGED);
    // Above the lists; shown only when there is something the user must know to use Velmora.
    LNotice = make(0, "STATIC", "", SS_LEFT | SS_NOPREFIX, IDC_LNOTICE);
    ShowWindow(LNotice, SW_HIDE);
    BElevate = make(0, "BUTTON", "Restart as &administrator", WS_TABSTOP | BS_PUSHBUTTON, IDC_BELEVATE);
    // The shield says that Windows will ask for consent.
    SendMessageA(BElevate, BCM_SETSHIELD, 0, TRUE);
    ShowWindow(BElevate, SW_HIDE);

    ApplyFonts();
    // The edges that the lists follow keep the distance they had in the window as it was made.
    RECT client;
    GetClientRect(hwnd_, &client);
    rightMargin_ = Unscale(client.right) - kDesignListViewRight;
    bottomMargin_ = Unscale(client.bottom) - kDesignListsBottom;
    LayoutControls(listsTop_);
}

void TFMain::ApplyFonts() {
    if (HFONT font = Application::CreateMessageFont(Dpi()))
        font_.Attach(font);
    HGDIOBJ f = font_ ? static_cast<HGDIOBJ>(font_.Get()) : GetStockObject(DEFAULT_GUI_FONT);
    for (HWND c : {LVComms, BEdit, PCMain, BTest, LBStart, LBRegs, LManaged, LNotice, BElevate})
        SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(f), FALSE);

    // The two labels sit between the buttons and the list view. Where the font is too wide for
    // that gap they start nearer the buttons, and only then take a slightly smaller font.
    const int widest = std::max(TextWidth(f, "Program"), TextWidth(f, "Command"));
    HGDIOBJ labelFont = f;
    labelFont_.Close();
    const int room = Scale(kLabelRight) - Scale(kLabelMinLeft);
    if (widest > room && font_) {
        LOGFONTA lf = {};
        GetObjectA(font_.Get(), sizeof lf, &lf);
        lf.lfHeight = lf.lfHeight * room / widest;
        lf.lfWidth = 0;
        labelFont_.Attach(CreateFontIndirectA(&lf));
        if (labelFont_)
            labelFont = labelFont_.Get();
    }
    for (HWND c : {LProgram, LCommand})
        SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(labelFont), TRUE);
}

int TFMain::TextWidth(HGDIOBJ Font, const char* Text) const {
    SIZE size = {0, 0};
    if (WindowDC dc(hwnd_); dc) {
        dc.Select(Font);
        GetTextExtentPoint32A(dc.Get(), Text, static_cast<int>(std::strlen(Text)), &size);
    }
    return static_cast<int>(size.cx);
}

void TFMain::LayoutControls(int Top) {
    RECT client;
    GetClientRect(hwnd_, &client);
    // Bottom and right edges of the controls that follow the window's edges.
    const int bottom = client.bottom - Scale(bottomMargin_);
    const int right = client.right - Scale(rightMargin_);
    auto place = [&](HWND C, int X, int Y, int W, int H) {
        SetWindowPos(C, nullptr, Scale(X), Scale(Top + Y), Scale(W), Scale(H), SWP_NOZORDER | SWP_NOACTIVATE);
    };
    auto placeToEdges = [&](HWND C, int X, int Y, int R, int B) {
        const int left = Scale(X), top = Scale(Top + Y);
        SetWindowPos(C, nullptr, left, top, std::max(R - left, 0), std::max(B - top, 0), SWP_NOZORDER | SWP_NOACTIVATE);
    };

    placeToEdges(PCMain, 0, 8, Scale(329), bottom);
    // The pages: the list boxes lie in the page control's display area, 8 pixels in.
    RECT page = {Scale(0), Scale(Top + 8), Scale(329), std::max(bottom, Scale(Top + 8))};
    TabCtrl_AdjustRect(PCMain, FALSE, &page);
    for (HWND lb : {LBStart, LBRegs})
        SetWindowPos(lb, nullptr, page.left + Scale(8), page.top + Scale(8), Scale(305),
                     std::max<int>(page.bottom - page.top - Scale(16), 0), SWP_NOZORDER | SWP_NOACTIVATE);

    const struct {
        HWND Button;
        int X, Y;
    } pictures[] = {
        {BMvUp, 384, 16},    {BMvDn, 384, 56},     {BUnMan, 344, 160},  {BMan, 384, 160},
        {BDelete, 384, 208}, {BNewProg, 336, 248}, {BNewCom, 336, 288},
    };
    for (const auto& p : pictures)
        PlacePictureButton(p.Button, Scale(p.X), Scale(Top + p.Y), Scale(32));
    place(BEdit, 336, 344, 81, 25);
    place(BTest, 336, 384, 75, 25);

    // The labels end where the list view begins, and start at their design place unless their
    // text needs more room.
    for (const auto& [label, y] : {std::pair{LProgram, 256}, std::pair{LCommand, 296}}) {
        const char* text = label == LProgram ? "Program" : "Command";
        const auto font = reinterpret_cast<HGDIOBJ>(SendMessageA(label, WM_GETFONT, 0, 0));
        const int labelRight = Scale(kLabelRight);
        const int left = std::clamp(labelRight - TextWidth(font, text), Scale(kLabelMinLeft), Scale(kLabelDesignLeft));
        SetWindowPos(label, nullptr, left, Scale(Top + y), labelRight - left, Scale(16), SWP_NOZORDER | SWP_NOACTIVATE);
    }
    place(LManaged, 424, 0, 120, 16);
    placeToEdges(LVComms, 424, 16, right, bottom);
    // The notice line lies in the room above the controls, 8 pixels in from the sides, its button
    // at its right end.
    if (!notice_.empty()) {
        const TNoticeLine line = NoticeLine();
        const int margin = Scale(8);
        SetWindowPos(LNotice, nullptr, margin, margin / 2 + (line.Height - line.Text.cy) / 2, line.Text.cx,
                     line.Text.cy, SWP_NOZORDER | SWP_NOACTIVATE);
        if (noticeButton_)
            SetWindowPos(BElevate, nullptr, client.right - margin - line.Button.cx,
                         margin / 2 + (line.Height - line.Button.cy) / 2, line.Button.cx, line.Button.cy,
                         SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void TFMain::ShowNotice(const std::string& Text, bool WithRightsButton) {
    notice_ = Text;
    noticeButton_ = WithRightsButton && !Text.empty();
    SetWindowTextA(LNotice, Text.c_str());
    ShowWindow(LNotice, Text.empty() ? SW_HIDE : SW_SHOW);
    ShowWindow(BElevate, noticeButton_ ? SW_SHOW : SW_HIDE);
    const int before = Scale(listsTop_);
    listsTop_ = Text.empty() ? 0 : Unscale(NoticeHeight());
    LayoutControls(listsTop_);
    // Everything else moves down by the notice's height and the window grows by as much, so that
    // the lists keep their size; where the screen cannot take a taller window, the lists give up
    // the height instead (they end at their distance from the bottom edge).
    if (const int shift = Scale(listsTop_) - before) {
        RECT frame;
        GetWindowRect(hwnd_, &frame);
        SetWindowPos(hwnd_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top + shift,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

TFMain::TNoticeLine TFMain::NoticeLine() const {
    TNoticeLine line;
    if (notice_.empty())
        return line;
    RECT client;
    GetClientRect(hwnd_, &client);
    const int margin = Scale(8);
    WindowDC dc(LNotice);
    dc.Select(reinterpret_cast<HGDIOBJ>(SendMessageA(LNotice, WM_GETFONT, 0, 0)));
    // The button as wide as its caption needs, as high as the window's other push buttons.
    if (noticeButton_) {
        RECT caption = {0, 0, 0, 0};
        DrawTextA(dc.Get(), "Restart as administrator", -1, &caption, DT_CALCRECT | DT_SINGLELINE);
        const int shield = GetSystemMetrics(SM_CXSMICON) * Dpi() / SystemDpi();
        line.Button = {caption.right + shield + 3 * margin, Scale(25)};
    }
    // As many lines as the text needs at the width left to it and the window's font.
    RECT text = {0, 0, std::max<int>(1, client.right - 2 * margin - (line.Button.cx ? line.Button.cx + margin : 0)), 0};
    DrawTextA(dc.Get(), notice_.c_str(), -1, &text, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    line.Text = {text.right, text.bottom};
    line.Height = std::max<int>(text.bottom, line.Button.cy);
    return line;
}

int TFMain::NoticeHeight() const {
    const TNoticeLine line = NoticeLine();
    return line.Height ? line.Height + Scale(8) : 0;
}

void TFMain::FormResize(int Width, int Height) {
    if (Width == 0 && Height == 0)
        return;
    LayoutControls(listsTop_);
}

void TFMain::FormDpiChanged(int NewDpi, const RECT& Suggested) {
    const TCommandStore::TColumnWidths widths = ColumnWidths();
    const int oldDpi = Dpi();
    const TCommandStore::TColumnWidths startWidths = startPage_.Widths(oldDpi), regWidths = regPage_.Widths(oldDpi);
    dpi_ = NewDpi;
    startPage_.SetWidths(startWidths, NewDpi);
    regPage_.SetWidths(regWidths, NewDpi);
    ApplyFonts();
    listsTop_ = notice_.empty() ? 0 : Unscale(NoticeHeight());
    for (int i = 0; i < kColumnCount; ++i)
        SendMessageA(LVComms, LVM_SETCOLUMNWIDTH, i, Scale(widths[i]));
    // Windows' rectangle keeps the window where the user sees it; WM_SIZE lays the controls out.
    SetWindowPos(hwnd_, nullptr, Suggested.left, Suggested.top, Suggested.right - Suggested.left,
                 Suggested.bottom - Suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    LayoutControls(listsTop_);
    RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void TFMain::ShowPage(int Page) {
    ShowWindow(LBStart, Page == 0 ? SW_SHOW : SW_HIDE);
    ShowWindow(LBRegs, Page == 0 ? SW_HIDE : SW_SHOW);
}

std::vector<TCommandStore::TViewWidths> TFMain::PageWidths() const {
    return {{startPage_.Section(), startPage_.Widths(Dpi())}, {regPage_.Section(), regPage_.Widths(Dpi())}};
}

TCommandStore::TColumnWidths TFMain::ColumnWidths() const {
    TCommandStore::TColumnWidths widths(kColumnCount);
    for (int i = 0; i < kColumnCount; ++i)
        widths[i] = Unscale(static_cast<int>(SendMessageA(LVComms, LVM_GETCOLUMNWIDTH, i, 0)));
    return widths;
}
