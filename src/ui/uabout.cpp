#include "ui/uabout.h"

#include <algorithm>

#include "ui/aboutlinks.h"
#include "ui/application.h"
#include "ui/links.h"
#include "ui/picturebutton.h"
#include "ui/resource.h"
#include "win/ceversioninfo.h"

namespace {

// The box's client area at 96 DPI.
constexpr int kClientWidth = 395;
constexpr int kClientHeight = 221;
// Texts start right of the logo and may run to the right edge, less a small margin.
constexpr int kTextLeft = 88;
constexpr int kTextRoom = kClientWidth - kTextLeft - 4;
// The link texts are larger than the dialog font.
constexpr int kLinkFontHeight = 13;
constexpr int kDialogFontHeight = 11;
constexpr COLORREF kLinkColor = RGB(0, 0, 255);

// The width and height Text takes in Control's font.
SIZE TextExtent(HWND Control, const std::string& Text) {
    SIZE extent = {0, 0};
    WindowDC dc(Control);
    if (!dc)
        return extent;
    dc.Select(reinterpret_cast<HFONT>(SendMessageA(Control, WM_GETFONT, 0, 0)));
    const std::string s = Text.empty() ? " " : Text;
    GetTextExtentPoint32A(dc.Get(), s.c_str(), static_cast<int>(s.size()), &extent);
    return extent;
}

// Gives a label its text and the size of it (at most MaxWidth wide, at least MinHeight high),
// so that a click lands on the text and nowhere beside it.
void SetLabel(HWND Label, const std::string& Text, int MaxWidth, int MinHeight) {
    SetWindowTextA(Label, Text.c_str());
    SIZE extent = TextExtent(Label, Text);
    SetWindowPos(Label, nullptr, 0, 0, std::min<int>(extent.cx, MaxWidth), std::max<int>(extent.cy, MinHeight),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

UniqueFont TFAbout::CreateLinkFont(const std::vector<std::string>& Texts) const {
    // The dialog font, larger and underlined.
    LOGFONTA lf = {};
    if (!GetObjectA(reinterpret_cast<HFONT>(SendMessageA(hwnd_, WM_GETFONT, 0, 0)), sizeof lf, &lf))
        return UniqueFont();
    lf.lfWidth = 0;
    lf.lfUnderline = TRUE;
    // A long author name, or a wide substitute for the dialog font, would cut a link short:
    // then the links get a smaller size that shows them whole, down to the dialog font's.
    UniqueFont font;
    for (int height = kLinkFontHeight; height >= kDialogFontHeight; --height) {
        lf.lfHeight = -Scale(height);
        font.Attach(CreateFontIndirectA(&lf));
        if (!font)
            break;
        WindowDC dc(hwnd_);
        if (!dc)
            break;
        dc.Select(font.Get());
        int widest = 0;
        for (const std::string& t : Texts) {
            SIZE extent = {0, 0};
            GetTextExtentPoint32A(dc.Get(), t.c_str(), static_cast<int>(t.size()), &extent);
            widest = std::max<int>(widest, extent.cx);
        }
        if (widest <= Scale(kTextRoom))
            break;
    }
    return font;
}

std::string TFAbout::CreditText() {
    return std::string("Written by ") + kAuthorName + " (click to email)";
}

std::string TFAbout::HomePageText() {
    return std::string("Check ") + kHomePage + " for updates";
}

int TFAbout::Execute() {
    const int r = ShowModal(kClassName, kCaption, kClientWidth, kClientHeight);
    // The window and its controls are gone: the pictures and the font are free again.
    FreePictures();
    return r;
}

void TFAbout::FreePictures() {
    linkFont_.Close();
    logo_.Close();
    banner_.Close();
}

bool TFAbout::OnInit() {
    CreateControls();
    FormShow();
    // Nothing in the box takes the keyboard focus.
    SetFocus(hwnd_);
    return false;
}

void TFAbout::CreateControls() {
    FreePictures();
    HINSTANCE inst = GetModuleHandleA(nullptr);
    const DWORD label = WS_VISIBLE | SS_LEFT | SS_NOPREFIX;
    // SS_NOTIFY: the links and the banner report clicks.
    const DWORD link = label | SS_NOTIFY;

    HWND image1 = AddControl("STATIC", "", WS_VISIBLE | SS_ICON | SS_REALSIZECONTROL, 8, 8, 74, 74, IDC_IMAGE1);
    logo_.Attach(static_cast<HICON>(LoadImageA(inst, MAKEINTRESOURCEA(IDP_LOGO), IMAGE_ICON, Scale(74), Scale(74), 0)));
    if (image1 && logo_)
        SendMessageA(image1, STM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(logo_.Get()));

    // A version or comment too long for the box ends in "..." rather than in the middle of a word.
    AddControl("STATIC", "", label | SS_ENDELLIPSIS, kTextLeft, 8, kTextRoom, 0, IDC_LABEL1);
    AddControl("STATIC", "", label | SS_ENDELLIPSIS, kTextLeft, 24, kTextRoom, 0, IDC_LABEL2);
    Label4 = AddControl("STATIC", "", link, kTextLeft, 37, 217, 16, IDC_LABEL4);
    Label3 = AddControl("STATIC", "", link, kTextLeft, 61, 304, 16, IDC_LABEL3);

    linkFont_ = CreateLinkFont({CreditText(), HomePageText()});
    for (HWND l : {Label4, Label3}) {
        if (l && linkFont_)
            SendMessageA(l, WM_SETFONT, reinterpret_cast<WPARAM>(linkFont_.Get()), FALSE);
    }
    SetLabel(Label4, CreditText(), Scale(kTextRoom), Scale(16));
    SetLabel(Label3, HomePageText(), Scale(kTextRoom), Scale(16));

    // The banner's name for screen readers is its window text. A picture control takes it only
    // when it is created: a text set afterwards read back empty, and screen readers found no name.
    Image2 = AddControl("STATIC", kHomePage, WS_VISIBLE | SS_BITMAP | SS_NOTIFY | SS_REALSIZECONTROL, 76, 101, 242, 61,
                        IDC_IMAGE2);
    banner_.Attach(
        static_cast<HBITMAP>(LoadImageA(inst, MAKEINTRESOURCEA(IDP_HOMEPAGE), IMAGE_BITMAP, Scale(242), Scale(61), 0)));
    if (Image2 && banner_)
        SendMessageA(Image2, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(banner_.Get()));

    CreatePictureButton(hwnd_, IDC_BOK, Scale(181), Scale(184), IDP_OK, "OK");
}

void TFAbout::FormShow() {
    const TCEVersionInfo info;
    const std::string& version = info.ProductVersion;
    const std::string& comments = info.Comments;
    SetLabel(Item(IDC_LABEL1), "Windows Velmora Version " + version, Scale(kTextRoom), 0);
    SetLabel(Item(IDC_LABEL2), comments, Scale(kTextRoom), 0);
}

void TFAbout::Label4Click() {
    OpenLink(AuthorMailLink());
}

void TFAbout::Label3Click() {
    OpenLink(kHomePage);
}

void TFAbout::Image2Click() {
    OpenLink(kHomePage);
}

void TFAbout::BOKClick() {
    End(kResultOK);
}

bool TFAbout::IsLink(HWND Control) const {
    return Control && (Control == Label4 || Control == Label3 || Control == Image2);
}

bool TFAbout::OnCommand(int Id, int Code, HWND Control) {
    // STN_CLICKED and BN_CLICKED are the same code; a double click on a link opens it once.
    if (Code != BN_CLICKED)
        return false;
    switch (Id) {
        case IDC_LABEL4: Label4Click(); return true;
        case IDC_LABEL3: Label3Click(); return true;
        case IDC_IMAGE2: Image2Click(); return true;
        case IDC_BOK: BOKClick(); return true;
    }
    return false;
}

bool TFAbout::OnMessage(UINT Msg, WPARAM wParam, LPARAM lParam, INT_PTR& Result) {
    switch (Msg) {
        case WM_CTLCOLORSTATIC:
            if (IsLink(reinterpret_cast<HWND>(lParam)) && reinterpret_cast<HWND>(lParam) != Image2) {
                HDC dc = reinterpret_cast<HDC>(wParam);
                SetTextColor(dc, kLinkColor);
                SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
                Result = reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
                return true;
            }
            return false;
        case WM_SETCURSOR:
            // The hand over everything that opens a link.
            if (IsLink(reinterpret_cast<HWND>(wParam))) {
                SetCursor(LoadCursor(nullptr, IDC_HAND));
                SetWindowLongPtrA(hwnd_, DWLP_MSGRESULT, TRUE);
                Result = TRUE;
                return true;
            }
            return false;
    }
    return false;
}
