#include "ui/umain.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "core/cmdline.h"
#include "core/locations.h"
#include "core/priority.h"
#include "core/startplaces.h"
#include "core/stringutils.h"
#include "ui/picturebutton.h"
#include "ui/resource.h"
#include "ui/uabout.h"
#include "ui/uedit.h"
#include "ui/ulastlogon.h"
#include "ui/update.h"
#include "win/ceversioninfo.h"
#include "win/executable.h"
#include "win/filesecurity.h"
#include "win/registry.h"
#include "win/runcommand.h"
#include "win/scans.h"
#include "win/settle.h"
#include "win/startup_locations.h"
#include "win/takeover.h"
#include "win/timelinefile.h"
#include "win/trust.h"
#include "win/widetext.h"

TFMain* FMain = nullptr;

namespace {

constexpr int kDesignWidth = 747;
constexpr int kDesignHeight = 578;
constexpr char kCommandFilter[] = "Command List\0*.dat\0All Files\0*.*\0";

constexpr char kUnsafeFolderNotice[] =
    "Velmora is in a folder other users can change. It will not start at logon until it is installed or moved to "
    "a folder only administrators can change.";

constexpr char kNeedsRightsNotice[] =
    "Velmora needs administrator rights to change what starts at logon. The lists are shown, but nothing can be "
    "changed.";
constexpr char kNeedsRightsReason[] =
    "Velmora needs administrator rights to change what starts at logon. Choose \"Restart as administrator\" above "
    "the lists to give them.";
constexpr char kCannotWriteNotice[] =
    "Velmora cannot write to its folder or to the Run key of all users. The lists are shown, but nothing can be "
    "changed.";
constexpr char kCannotWriteReason[] =
    "Velmora cannot write to its folder or to the Run key of all users, so it cannot change what starts at logon.";

const char* const kColumnCaptions[TFMain::kColumnCount] = {"Enabled", "Name", "Command", "Parameters", "Priority"};

// The design of the window at 96 DPI: its outer size, where the list view's right edge and the
// lists' bottom edge are, and the gap of the two labels beside the add buttons.
constexpr int kDesignListViewRight = 424 + 305;
constexpr int kDesignListsBottom = 16 + 501;
constexpr int kLabelRight = 423, kLabelMinLeft = 369, kLabelDesignLeft = 376;

// Runs a change to the lists; whatever happens, the views show the lists afterwards, so that no
// row is left pointing at a command that an error part-way has already removed.
template <class F>
void Changing(TFMain& Form, F&& Change) {
    try {
        Change();
    } catch (...) {
        Form.RefreshLists();
        throw;
    }
    Form.RefreshLists();
}

// An ANSI file dialog over Owner; false when the user cancelled it.
bool ChooseFile(HWND Owner, bool ForSaving, const char* Title, std::string& Path) {
    char file[MAX_PATH * 4] = {};
    std::string initialDir = AppDir;
    OPENFILENAMEA ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = Owner;
    ofn.lpstrFilter = kCommandFilter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrInitialDir = initialDir.c_str();
    ofn.lpstrTitle = Title;
    ofn.Flags = OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_EXPLORER | OFN_NOCHANGEDIR;
    // Saving over a file asks first, as Windows' own programs do; the file it replaces is kept.
    ofn.Flags |= ForSaving ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
    BOOL chosen = ForSaving ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
    if (!chosen)
        return false;
    Path = file;
    return true;
}

// The widest row of a list box, so that its scroll bar reaches the end of every row, marks
// included (never less than the width the boxes had before rows carried marks).
class RowWidths {
public:
    explicit RowWidths(HWND ListBox) : dc_(ListBox) {
        dc_.Select(reinterpret_cast<HGDIOBJ>(SendMessageA(ListBox, WM_GETFONT, 0, 0)));
    }

    void Add(const std::string& Row) {
        SIZE size = {0, 0};
        if (dc_ && GetTextExtentPoint32A(dc_.Get(), Row.c_str(), static_cast<int>(Row.size()), &size))
            widest_ = std::max<int>(widest_, size.cx);
    }
    void Add(const std::wstring& Row) {
        SIZE size = {0, 0};
        if (dc_ && GetTextExtentPoint32W(dc_.Get(), Row.c_str(), static_cast<int>(Row.size()), &size))
            widest_ = std::max<int>(widest_, size.cx);
    }
    void Apply(HWND ListBox) {
        SendMessageA(ListBox, LB_SETHORIZONTALEXTENT, std::max(widest_ + 8, 1000), 0);
        widest_ = 0;
    }

private:
    WindowDC dc_;
    int widest_ = 0;
};

void AddWideRow(HWND ListBox, const std::wstring& Row, RowWidths& Widths) {
    SendMessageW(ListBox, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Row.c_str()));
    Widths.Add(Row);
}

// Names, in one box, the entries a manage pass passed over because Velmora cannot keep them.
void TellRefused(HWND Owner, const std::vector<std::wstring>& Refused) {
    if (Refused.empty())
        return;
    std::wstring text =
        L"These entries cannot be managed: their names or commands hold characters that the ANSI code page of this "
        L"Windows cannot hold, and Velmora's command list keeps only ANSI text. They are left where they are, and "
        L"Windows starts them as before.\n";
    for (const std::wstring& name : Refused)
        text += L"\n" + name;
    MessageBoxW(Owner, text.c_str(), AnsiToWide(Application::Title()).c_str(), MB_OK | MB_ICONWARNING);
}

// A manage pass that names the entries it passed over, also when it stops on an error.
template <class F>
void ManagingRefusing(TFMain& Form, HWND Owner, const std::vector<std::wstring>& Refused, F&& Manage) {
    try {
        Changing(Form, std::forward<F>(Manage));
    } catch (...) {
        TellRefused(Owner, Refused);
        throw;
    }
    TellRefused(Owner, Refused);
}

}  // namespace

TFMain::TFMain() = default;

TFMain::~TFMain() = default;

bool TFMain::Create() {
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

LRESULT TFMain::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_CREATE:
            CreateControls();
            FormCreate();
            return 0;
        case WM_SIZE: FormResize(LOWORD(lParam), HIWORD(lParam)); return 0;
        case WM_DPICHANGED: FormDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam)); return 0;
        case WM_GETMINMAXINFO: {
            auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
            info->ptMinTrackSize = {Scale(480), Scale(320)};
            return 0;
        }
        case WM_TIMER:
            if (wParam == IDT_STARTUP)
                StartupTimerTimer();
            return 0;
        case WM_COMMAND: OnCommand(LOWORD(wParam), HIWORD(wParam)); return 0;
        case WM_NOTIFY: return OnNotify(reinterpret_cast<NMHDR*>(lParam));
        case WM_TELLREADONLY: RefusedWhileReadOnly(); return 0;
        case WM_CLOSE:
            FormClose();
            DestroyWindow(hwnd_);
            return 0;
        case WM_QUERYENDSESSION:
            // Windows is logging off: the list must be on disk before the process may end.
            try {
                if (Store && !Store->ReadOnly())
                    Store->Save();
            } catch (...) {
            }
            return TRUE;
        case WM_ENDSESSION:
            if (wParam) {
                try {
                    if (Store && !Store->ReadOnly()) {
                        Store->Save();
                        Store->SaveOptions(ColumnWidths());
                    }
                } catch (...) {
                }
            }
            return 0;
        case WM_DESTROY:
            Application::RemoveModeless(hwnd_);
            Application::Terminate();
            return 0;
    }
    return Default(msg, wParam, lParam);
}

void TFMain::CreateControls() {
    HINSTANCE inst = GetModuleHandleA(nullptr);
    // Made at no place: LayoutControls places and sizes everything for the window's DPI.
    auto make = [&](DWORD exStyle, const char* cls, const char* text, DWORD style, int id) {
        return CreateWindowExA(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, hwnd_,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), inst, nullptr);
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

    const DWORD lbStyle = WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | LBS_EXTENDEDSEL | LBS_NOINTEGRALHEIGHT | LBS_NOTIFY;
    // Unicode list boxes: an entry whose name the ANSI code page cannot hold is shown as it is.
    auto makeWide = [&](int id) {
        return CreateWindowExW(WS_EX_CLIENTEDGE, L"LISTBOX", L"", WS_CHILD | WS_VISIBLE | lbStyle, 0, 0, 0, 0, hwnd_,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), inst, nullptr);
    };
    LBStart = makeWide(IDC_LBSTART);
    LBRegs = makeWide(IDC_LBREGS);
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
    auto place = [&](HWND c, int x, int y, int w, int h) {
        SetWindowPos(c, nullptr, Scale(x), Scale(Top + y), Scale(w), Scale(h), SWP_NOZORDER | SWP_NOACTIVATE);
    };
    auto placeToEdges = [&](HWND c, int x, int y, int r, int b) {
        const int left = Scale(x), top = Scale(Top + y);
        SetWindowPos(c, nullptr, left, top, std::max(r - left, 0), std::max(b - top, 0), SWP_NOZORDER | SWP_NOACTIVATE);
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

void TFMain::FormCreate() {
    Refreshing = false;
    // The lists exist before anything can fail, so that every operation finds them.
    StartMenuList = std::make_unique<TStartMenuList>();
    RegList = std::make_unique<TRegList>();
    Store = std::make_unique<TCommandStore>(AppDir);
    Store->Notify = [](const std::string& Text, bool Error) {
        Application::ShowMessage(Text, Error ? MB_OK | MB_ICONERROR : MB_OK);
    };

    Reg = std::make_unique<TRegistry>();
    SetAppDir(ExecutableFolder());
    // The command file's name first: the check before self-registration covers that file.
    Store->Open();
    if (readOnlyAtStart_) {
        // Nothing that would be refused is tried: the value stays as it is, and the user learns why.
        const bool needsRights = missingRights_ == NeedsRights;
        Store->SetReadOnly(needsRights ? kNeedsRightsReason : kCannotWriteReason);
        ShowNotice(needsRights ? kNeedsRightsNotice : kCannotWriteNotice, needsRights && AskForRights);
    } else {
        // Files stored before Velmora secured what it stores keep the owner and access of the
        // Startup folder they came from, which other users' logon runs refuse: mended first, so
        // that the check before self-registration sees them as they now are.
        GuardHandler([] { MendStoredFiles(AppDir); });
        // Without administrator rights the value cannot be written; the rest works all the same.
        GuardHandler([this] { RegisterSelf(); });
    }

    GuardHandler([] { InitStartupFolders(); });
    if (ListLock.Take(AppDir) != TListLock::Held) {
        Store->SetReadOnly(ListLock.Why() +
                           "\n\nThis window shows the lists, but nothing can be managed, unmanaged or changed in it. "
                           "Close the other copy and start Velmora again to make changes.");
        Application::ShowMessage(Store->ReadOnlyReason(), MB_OK | MB_ICONINFORMATION);
    }
    // Before the scans, so that they show every entry where it ends up.
    GuardHandler([this] { SettleStepLeftInFlight(); });
    GuardHandler([this] { LoadStartMenuList(*StartMenuList); });
    GuardHandler([this] { LoadRegList(*RegList, *Reg); });

    for (int i = 0; i < kColumnCount; ++i)
        SendMessageA(LVComms, LVM_SETCOLUMNWIDTH, i, Scale(Store->ColumnWidths()[i]));

    TCEVersionInfo info;
    ProductVersion = info.ProductVersion;
    Comments = info.Comments;
    const std::string caption = "Windows Velmora Version " + ProductVersion;
    SetWindowTextA(hwnd_, caption.c_str());
    Web.SetUserAgent(caption);

    SetTimer(hwnd_, IDT_STARTUP, 10, nullptr);
}

void TFMain::RegisterSelf() {
    // The value starts Velmora in every user's logon, administrators' included: from a folder that
    // others may change it would hand them those sessions, and the logon run would refuse to
    // start anything anyway.
    if (CheckLogonTrust(AppDir, CommandList().ListFileName)) {
        ShowNotice(kUnsafeFolderNotice);
        return;
    }
    const std::string exe = ExecutablePath();
    std::string data;
    if (OwnRunTarget(*Reg, exe, data) == TOwnRunTarget::Other) {
        // The other copy may be the one the administrator installed: only the user may move it.
        const std::string question = "At logon Windows starts another copy of Velmora:\n\n" + data +
                                     "\n\nShould Windows start this copy instead?\n\n" + Quoted(exe);
        if (MessageBoxA(hwnd_, question.c_str(), "Confirm", MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
    }
    SelfRegister(*Reg);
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

bool TFMain::RefusedWhileReadOnly() {
    if (!Store || !Store->ReadOnly())
        return false;
    MessageBoxA(hwnd_, Store->ReadOnlyReason().c_str(), "Windows Velmora", MB_OK | MB_ICONINFORMATION);
    return true;
}

void TFMain::BElevateClick() {
    if (!AskForRights)
        return;
    // The elevated copy must find the list free, or it would open read-only too: this window lets
    // go of it while Windows asks, and takes it back when the answer is No.
    ListLock.Release();
    // This window has written nothing, so it may simply go once the elevated copy runs.
    if (AskForRights())
        PostMessageA(hwnd_, WM_CLOSE, 0, 0);
    else
        ListLock.Take(AppDir);
}

void TFMain::SettleStepLeftInFlight() {
    // A read-only window may not settle: the step may be another copy's, still in flight.
    if (Store->ReadOnly())
        return;
    const TSettleOutcome outcome = SettleStepInFlight(CommandList(), Store->JournalPath(), *Reg);
    if (outcome.Result == TSettleOutcome::Unsettled) {
        // A new step would write its journal over this one's.
        Store->SetReadOnly(UnsettledText(outcome));
        Application::ShowMessage(Store->ReadOnlyReason(), MB_OK | MB_ICONERROR);
    } else if (outcome.Result == TSettleOutcome::Damaged) {
        // Nothing in it can be trusted to name an entry; the file is kept for whoever looks.
        const std::string damaged = Store->JournalPath() + " (damaged)";
        MoveFileExA(Store->JournalPath().c_str(), damaged.c_str(), MOVEFILE_REPLACE_EXISTING);
        Application::ShowMessage("Velmora found a note of an unfinished step that it cannot read, and kept it as " +
                                     Quoted(damaged) +
                                     ". Look at the lists: an entry may be both in Windows' place and managed.",
                                 MB_OK | MB_ICONWARNING);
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
    dpi_ = NewDpi;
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

void TFMain::OnCommand(int Id, int Code) {
    switch (Id) {
        case IDC_BMVUP: BMvUpClick(); break;
        case IDC_BMVDN: BMvDnClick(); break;
        case IDC_BUNMAN: BUnManClick(); break;
        case IDC_BMAN: BManClick(); break;
        case IDC_BDELETE: BDeleteClick(); break;
        case IDC_BNEWPROG: BNewProgClick(); break;
        case IDC_BNEWCOM: BNewComClick(); break;
        case IDC_BEDIT:
            if (Code == BN_CLICKED)
                BEditClick();
            break;
        case IDC_BTEST:
            if (Code == BN_CLICKED)
                BTestClick();
            break;
        case IDC_BELEVATE:
            if (Code == BN_CLICKED)
                BElevateClick();
            break;
        case IDM_OPEN1: Open1Click(); break;
        case IDM_SAVECOMMANDSAS1: SaveCommandsAs1Click(); break;
        case IDM_EXIT1: Exit1Click(); break;
        case IDM_ABOUT1: About1Click(); break;
        case IDM_CHECKFORUPDATES1: Checkforupdates1Click(); break;
        case IDM_LASTLOGON1: Lastlogon1Click(); break;
        default: break;
    }
}

LRESULT TFMain::OnNotify(NMHDR* Header) {
    if (Header->hwndFrom == PCMain && Header->code == TCN_SELCHANGE) {
        ShowPage(TabCtrl_GetCurSel(PCMain));
    } else if (Header->hwndFrom == LVComms) {
        if (Header->code == LVN_ITEMCHANGING && !Refreshing && Store && Store->ReadOnly()) {
            // A tick would change the list: it is not taken, and the user learns why.
            const auto* change = reinterpret_cast<NMLISTVIEW*>(Header);
            if ((change->uChanged & LVIF_STATE) && ((change->uNewState ^ change->uOldState) & LVIS_STATEIMAGEMASK)) {
                PostMessageA(hwnd_, WM_TELLREADONLY, 0, 0);
                return TRUE;
            }
        } else if (Header->code == LVN_ITEMCHANGED)
            LVCommsChange(*reinterpret_cast<NMLISTVIEW*>(Header));
        else if (Header->code == NM_DBLCLK)
            BEditClick();
    }
    return 0;
}

void TFMain::ShowPage(int Page) {
    ShowWindow(LBStart, Page == 0 ? SW_SHOW : SW_HIDE);
    ShowWindow(LBRegs, Page == 0 ? SW_HIDE : SW_SHOW);
}

void TFMain::StartupTimerTimer() {
    KillTimer(hwnd_, IDT_STARTUP);
    RefreshLists();
}

void TFMain::RefreshLists() {
    struct RefreshScope {
        TFMain& Form;
        explicit RefreshScope(TFMain& F) : Form(F) {
            Form.Refreshing = true;
            for (HWND c : {Form.LBStart, Form.LBRegs, Form.LVComms})
                SendMessageA(c, WM_SETREDRAW, FALSE, 0);
        }
        ~RefreshScope() {
            for (HWND c : {Form.LBStart, Form.LBRegs, Form.LVComms}) {
                SendMessageA(c, WM_SETREDRAW, TRUE, 0);
                InvalidateRect(c, nullptr, TRUE);
            }
            Form.Refreshing = false;
        }
    } scope(*this);

    // Each list is walked once, from first to last. A row says when its entry is one Velmora
    // manages that came back into Windows' place.
    TCommandList* managed = Store ? &CommandList() : nullptr;
    RowWidths widths(LBStart);
    SendMessageA(LBStart, LB_RESETCONTENT, 0, 0);
    if (StartMenuList)
        for (int32_t i = 1, n = StartMenuList->Count(); i <= n; ++i) {
            TStartMenuItem* item = i == 1 ? StartMenuList->First() : StartMenuList->Next();
            if (item->Marks & emNotAnsi) {
                AddWideRow(LBStart, AsWide(StartMenuItemRowWide(*item)), widths);
                continue;
            }
            const std::string row = StartMenuItemRow(*item, managed ? ManagedCommandOf(*managed, *item) : nullptr);
            SendMessageA(LBStart, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.c_str()));
            widths.Add(row);
        }
    widths.Apply(LBStart);

    SendMessageA(LBRegs, LB_RESETCONTENT, 0, 0);
    if (RegList)
        for (int32_t i = 1, n = RegList->Count(); i <= n; ++i) {
            TRegStartItem* item = i == 1 ? RegList->First() : RegList->Next();
            if (item->Marks & emNotAnsi) {
                AddWideRow(LBRegs, AsWide(RegItemRowWide(*item)), widths);
                continue;
            }
            const std::string row = RegItemRow(*item, managed ? ManagedCommandOf(*managed, *item) : nullptr);
            SendMessageA(LBRegs, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.c_str()));
            widths.Add(row);
        }
    widths.Apply(LBRegs);

    SendMessageA(LVComms, LVM_DELETEALLITEMS, 0, 0);
    if (!Store)
        return;
    TCommandList& commands = CommandList();
    const int32_t n = commands.Count();
    SendMessageA(LVComms, LVM_SETITEMCOUNT, n, 0);
    for (int32_t i = 1; i <= n; ++i) {
        TCommand* c = i == 1 ? commands.First() : commands.Next();
        std::string cells[kColumnCount];
        cells[1] = c->Caption;
        switch (c->Kind) {
            case ckStartMenu:
                cells[2] = c->FileName;
                cells[4] = PriorityToName(c->Value);
                break;
            case ckProgram:
                cells[2] = c->FileName;
                cells[3] = c->Params;
                cells[4] = PriorityToName(c->Value);
                break;
            case ckInternal: {
                if (FEdit)
                    cells[2] = FEdit->CommandName(c->Origin);
                else if (c->Origin < InternalCommandNames.size())
                    cells[2] = InternalCommandNames[c->Origin];
                cells[3] = InternalValueText(c->Origin, c->Value);
                break;
            }
            default: break;
        }
        LVITEMA item = {};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = i - 1;
        item.pszText = const_cast<char*>("");
        item.lParam = reinterpret_cast<LPARAM>(c);
        const int row = static_cast<int>(SendMessageA(LVComms, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
        for (int col = 1; col < kColumnCount; ++col) {
            LVITEMA sub = {};
            sub.iSubItem = col;
            sub.pszText = const_cast<char*>(cells[col].c_str());
            SendMessageA(LVComms, LVM_SETITEMTEXTA, row, reinterpret_cast<LPARAM>(&sub));
        }
        ListView_SetCheckState(LVComms, row, c->Enabled != 0);
    }
}

std::vector<int> TFMain::SelectedRows(HWND ListBox) const {
    const int n = static_cast<int>(SendMessageA(ListBox, LB_GETSELCOUNT, 0, 0));
    std::vector<int> rows(static_cast<size_t>(std::max(n, 0)));
    if (n > 0)
        SendMessageA(ListBox, LB_GETSELITEMS, n, reinterpret_cast<LPARAM>(rows.data()));
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::vector<int> TFMain::SelectedCommandRows() const {
    std::vector<int> rows;
    int row = -1;
    while ((row = static_cast<int>(SendMessageA(LVComms, LVM_GETNEXTITEM, row, LVNI_SELECTED))) >= 0)
        rows.push_back(row);
    return rows;
}

void TFMain::SelectCommandRows(const std::vector<int>& Rows) {
    for (int row : Rows)
        ListView_SetItemState(LVComms, row, LVIS_SELECTED, LVIS_SELECTED);
    if (!Rows.empty())
        ListView_SetItemState(LVComms, Rows.front(), LVIS_FOCUSED, LVIS_FOCUSED);
}

TCommand* TFMain::RowCommand(int Row) const {
    LVITEMA item = {};
    item.mask = LVIF_PARAM;
    item.iItem = Row;
    if (!SendMessageA(LVComms, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)))
        return nullptr;
    return reinterpret_cast<TCommand*>(item.lParam);
}

void TFMain::LVCommsChange(const NMLISTVIEW& Change) {
    if (Refreshing || Change.iItem < 0)
        return;
    try {
        auto* command = reinterpret_cast<TCommand*>(Change.lParam);
        if (!command)
            command = RowCommand(Change.iItem);
        if (!command)
            return;
        const uint8_t enabled = ListView_GetCheckState(LVComms, Change.iItem) ? 1 : 0;
        // Any byte but 0 counts as enabled: only a real change is written.
        if ((command->Enabled != 0) == (enabled != 0))
            return;
        command->Enabled = enabled;
        Store->Save();
    } catch (...) {
        // A tick must never end in an error box; the list is saved again at the next change.
    }
}

void TFMain::BManClick() {
    if (RefusedWhileReadOnly())
        return;
    if (TabCtrl_GetCurSel(PCMain) == 0)
        BManSClick();
    else
        BManRClick();
}

void TFMain::BManSClick() {
    const std::vector<int> rows = SelectedRows(LBStart);
    std::vector<std::wstring> refused;
    ManagingRefusing(*this, hwnd_, refused,
                     [&] { ManageStartMenuItems(CommandList(), *StartMenuList, rows, &refused); });
}

void TFMain::BManRClick() {
    const std::vector<int> rows = SelectedRows(LBRegs);
    std::vector<std::wstring> refused;
    ManagingRefusing(*this, hwnd_, refused, [&] { ManageRegItems(CommandList(), *RegList, *Reg, rows, &refused); });
}

void TFMain::BUnManClick() {
    if (RefusedWhileReadOnly())
        return;
    const std::vector<int> rows = SelectedCommandRows();
    // An entry its program put back is started by Windows anyway: restoring would write over it.
    auto dropInstead = [this](const TCommand& command) {
        std::string text = Quoted(command.Caption) +
                           " is back in Windows' startup place, and Windows starts it from there.\n\n"
                           "Remove the command from the list instead of putting the entry back?";
        // A value of that name may start another program (an added program's caption can name
        // any value): the user must see what would stay and what would go before answering.
        std::string present;
        if (command.Kind == ckProgram && OpenRunKeyOf(*Reg, command.Origin, true) &&
            Reg->TryReadString(command.Caption, present) && !StartsSameProgram(command, present, SplitCommandLine))
            text = Quoted(command.Caption) +
                   " names a Run value that starts another program, which Velmora leaves as it is:\n\n" + present +
                   "\n\nThis command starts:\n\n" + QuotedCommandData(command.FileName, command.Params) +
                   "\n\nRemove the command from the list? No keeps it managed.";
        return MessageBoxA(hwnd_, text.c_str(), "Confirm", MB_YESNO | MB_ICONQUESTION) == IDYES;
    };
    Changing(*this, [&] { UnmanageCommands(CommandList(), *RegList, *StartMenuList, *Reg, rows, dropInstead); });
}

void TFMain::BMvUpClick() {
    const std::vector<int> rows = SelectedCommandRows();
    if (rows.empty() || rows.front() == 0)
        return;
    if (RefusedWhileReadOnly())
        return;
    std::vector<int> noted;
    Changing(*this, [&] {
        for (int r : rows) {
            CommandList().Exchange(r + 1, r);
            noted.push_back(r - 1);
        }
        Store->Save();
    });
    SelectCommandRows(noted);
    SetFocus(LVComms);
}

void TFMain::BMvDnClick() {
    const std::vector<int> rows = SelectedCommandRows();
    if (rows.empty() || rows.back() == CommandList().Count() - 1)
        return;
    if (RefusedWhileReadOnly())
        return;
    std::vector<int> noted;
    Changing(*this, [&] {
        for (auto r = rows.rbegin(); r != rows.rend(); ++r) {
            CommandList().Exchange(*r + 1, *r + 2);
            noted.push_back(*r + 1);
        }
        Store->Save();
    });
    SelectCommandRows(noted);
    SetFocus(LVComms);
}

void TFMain::BDeleteClick() {
    if (RefusedWhileReadOnly())
        return;
    const std::vector<int> rows = SelectedCommandRows();
    if (rows.empty())
        return;
    if (MessageBoxA(hwnd_, "Are you sure you want to delete the selected items?", "Confirm",
                    MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    Changing(*this, [&] {
        int removed = 0;
        for (int r : rows) {
            CommandList().GoTo(r - removed + 1);
            CommandList().DeleteCurrent();
            ++removed;
        }
        Store->Save();
    });
}

void TFMain::AddNewCommand(uint8_t Kind) {
    if (RefusedWhileReadOnly())
        return;
    TCommand* command = CommandList().NewCommand(Kind);
    const bool confirmed = FEdit->Execute(command) == TFEdit::mrOK;
    Changing(*this, [&] {
        if (confirmed)
            Store->Save();
        // The new command is the last one; take it out by identity, wherever the cursor went.
        else if (CommandList().Count() > 0 && CommandList().Last() == command)
            CommandList().DeleteCurrent();
    });
}

void TFMain::BNewProgClick() {
    AddNewCommand(ckProgram);
}

void TFMain::BNewComClick() {
    AddNewCommand(ckInternal);
}

void TFMain::BEditClick() {
    const std::vector<int> rows = SelectedCommandRows();
    if (rows.size() >= 2) {
        Application::ShowMessage("Select a single item to edit");
        return;
    }
    if (rows.empty() || RefusedWhileReadOnly())
        return;
    TCommand* command = RowCommand(rows.front());
    const bool changed = FEdit->Execute(command) == TFEdit::mrOK;
    Changing(*this, [&] {
        if (changed)
            Store->Save();
    });
}

void TFMain::BTestClick() {
    const std::vector<int> rows = SelectedCommandRows();
    if (rows.size() >= 2) {
        Application::ShowMessage("Select a single item to test");
        return;
    }
    if (rows.empty())
        return;
    if (TCommand* command = RowCommand(rows.front()))
        RunCommand(*command);
}

void TFMain::Open1Click() {
    if (RefusedWhileReadOnly())
        return;
    if (MessageBoxA(hwnd_, "Are you sure you want to open a new command list and replace the current list?", "Confirm",
                    MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    std::string path;
    if (!ChooseFile(hwnd_, false, "Open command list", path))
        return;
    Changing(*this, [&] { Store->OpenFile(path); });
}

void TFMain::SaveCommandsAs1Click() {
    if (RefusedWhileReadOnly())
        return;
    std::string path;
    if (!ChooseFile(hwnd_, true, "Save command list", path))
        return;
    Store->SaveAs(path);
}

void TFMain::Exit1Click() {
    PostMessageA(hwnd_, WM_CLOSE, 0, 0);
}

void TFMain::About1Click() {
    if (FAbout)
        FAbout->Execute();
}

void TFMain::Checkforupdates1Click() {
    CheckForUpdates("Velm", Web);
}

void TFMain::Lastlogon1Click() {
    TFLastLogon view;
    view.Execute(LogonRecordPath());
}

TCommandStore::TColumnWidths TFMain::ColumnWidths() const {
    TCommandStore::TColumnWidths widths = {};
    for (int i = 0; i < kColumnCount; ++i)
        widths[i] = Unscale(static_cast<int>(SendMessageA(LVComms, LVM_GETCOLUMNWIDTH, i, 0)));
    return widths;
}

void TFMain::FormClose() {
    if (closed_)
        return;
    closed_ = true;
    KillTimer(hwnd_, IDT_STARTUP);
    const TCommandStore::TColumnWidths widths = ColumnWidths();
    Refreshing = true;
    SendMessageA(LVComms, LVM_DELETEALLITEMS, 0, 0);
    SendMessageA(LBStart, LB_RESETCONTENT, 0, 0);
    SendMessageA(LBRegs, LB_RESETCONTENT, 0, 0);
    Refreshing = false;

    Reg.reset();
    StartMenuList.reset();
    RegList.reset();

    // A read-only window writes nothing: the list and options.ini stay as they were.
    if (Store->ReadOnly()) {
        Store.reset();
        return;
    }

    // The window closes whatever happens here; the user learns which file was not written.
    try {
        Store->Save();
    } catch (const std::exception& e) {
        Application::ShowMessage(
            "The command list could not be saved to " + Quoted(Store->ListPath()) + ": " + e.what(),
            MB_OK | MB_ICONERROR);
    }
    try {
        Store->SaveOptions(widths);
    } catch (const std::exception& e) {
        Application::ShowMessage("The settings could not be saved to " + Quoted(Store->OptionsPath()) + ": " + e.what(),
                                 MB_OK | MB_ICONERROR);
    }
    Store.reset();
    ListLock.Release();
}
