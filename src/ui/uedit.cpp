#include "ui/uedit.h"

#include <algorithm>

#include "core/priority.h"
#include "core/wholenumber.h"
#include "ui/application.h"
#include "ui/picturebutton.h"
#include "ui/resource.h"

namespace {

constexpr int kTimeStep = 500;

// The time field takes what a number can hold: digits and a sign. Pasted or set text is not
// filtered; OK reads anything else as 0.
LRESULT CALLBACK NumberEditProc(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    return GuardedMessage([&]() -> LRESULT {
        if (Msg == WM_CHAR) {
            const auto c = static_cast<unsigned>(wParam);
            if (c >= ' ' && !(c >= '0' && c <= '9') && c != '-' && c != '+') {
                MessageBeep(MB_OK);
                return 0;
            }
        } else if (Msg == WM_NCDESTROY) {
            RemoveWindowSubclass(Wnd, NumberEditProc, 1);
        }
        return DefSubclassProc(Wnd, Msg, wParam, lParam);
    });
}

// A child window's rectangle in its parent's client coordinates.
RECT PlaceOf(HWND Child) {
    RECT r;
    GetWindowRect(Child, &r);
    MapWindowPoints(nullptr, GetParent(Child), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

}  // namespace

int TFEdit::Execute(TCommand* Command) {
    if (!Command)
        return kResultCancel;
    EditedCommand = Command;
    // Only OK says the command changed; a dialog that could not be shown changed nothing.
    return ShowModal(kClassName, kCaption, 421, 146);
}

void TFEdit::OfferWhose(bool ForEveryone, bool EveryoneAllowed, bool OwnAllowed) {
    offersWhose_ = true;
    forEveryone_ = ForEveryone;
    everyoneAllowed_ = EveryoneAllowed;
    ownAllowed_ = OwnAllowed;
}

std::string TFEdit::CommandName(uint32_t Code) {
    return Code < kInternalCommandNames.size() ? kInternalCommandNames[Code] : std::string();
}

bool TFEdit::OnInit() {
    CreateControls();
    FormShow();
    SetFocus(ECap);
    SendMessageA(ECap, EM_SETSEL, 0, -1);
    return false;
}

void TFEdit::CreateControls() {
    // Every label and every field is a group of its own: the arrow keys move within a group, and
    // so never from a field onto a label. Tab goes from field to field.
    const DWORD label = WS_VISIBLE | WS_GROUP | SS_LEFT | SS_NOPREFIX;
    const DWORD edit = WS_VISIBLE | WS_GROUP | WS_TABSTOP | ES_AUTOHSCROLL;
    const DWORD list = WS_VISIBLE | WS_GROUP | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;

    // Creation order is the keyboard order: ECap, CBEnabled, CBCommand, EParI, CBPrio, ECommand,
    // EParams. The pictures are for the mouse only.
    AddControl("STATIC", "Caption:", label, 8, 8, 0, 0, IDC_LCAP);
    ECap = AddControl("EDIT", "", edit, 8, 24, 121, 21, IDC_ECAP, WS_EX_CLIENTEDGE);
    CBEnabled = AddControl("BUTTON", "Enabled", WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_AUTOCHECKBOX, 144, 24, 97, 17,
                           IDC_CBENABLED);
    if (offersWhose_) {
        // For everyone the command goes into the machine's list, which needs administrator
        // rights; only for this user into the user's own.
        rbEveryone_ = AddControl("BUTTON", "For everyone", WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON, 256,
                                 8, 157, 17, IDC_RBEVERYONE);
        rbOwn_ =
            AddControl("BUTTON", "Only for this user", WS_VISIBLE | BS_AUTORADIOBUTTON, 256, 28, 157, 17, IDC_RBOWN);
        SendMessageA(forEveryone_ ? rbEveryone_ : rbOwn_, BM_SETCHECK, BST_CHECKED, 0);
        // A choice that is not allowed stays visible, greyed, so that the dialog still says whose
        // the command is.
        EnableWindow(rbEveryone_, everyoneAllowed_ ? TRUE : FALSE);
        EnableWindow(rbOwn_, ownAllowed_ ? TRUE : FALSE);
    }

    // PCommand at 0, 56.
    PCommand.push_back(AddControl("STATIC", "Command", label, 8, 56, 0, 0, IDC_LCOMMAND));
    CBCommand = AddControl("COMBOBOX", "", list, 8, 72, 145, 150, IDC_CBCOMMAND);
    PCommand.push_back(CBCommand);
    for (const std::string& name : kInternalCommandNames)
        SendMessageA(CBCommand, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    SendMessageA(CBCommand, CB_SETCURSEL, 0, 0);
    PCommand.push_back(AddControl("STATIC", "Time (ms)", label, 176, 56, 0, 0, IDC_LTIME));
    EParI = AddControl("EDIT", "0", edit, 176, 72, 121, 22, IDC_EPARI, WS_EX_CLIENTEDGE);
    SetWindowSubclass(EParI, NumberEditProc, 1, 0);
    PCommand.push_back(EParI);
    // The arrows are ours to count: no buddy integer (it would group digits and cannot step by
    // 500 over a million); UDN_DELTAPOS does the stepping.
    EParISpin = CreateWindowExA(0, UPDOWN_CLASSA, nullptr,
                                WS_CHILD | WS_VISIBLE | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_HOTTRACK, 0, 0, 0, 0,
                                hwnd_, reinterpret_cast<HMENU>(IDC_EPARI_SPIN), GetModuleHandleA(nullptr), nullptr);
    RECT field = PlaceOf(EParI);
    SendMessageA(EParISpin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(EParI), 0);
    // Aligned to the field, the up-down overlaps the field's border and so ends that border's
    // width short of the field's right edge: widen it, so that field and arrows together fill
    // the field's place.
    RECT spin = PlaceOf(EParISpin);
    if (spin.right != field.right && field.right > spin.left)
        SetWindowPos(EParISpin, nullptr, spin.left, spin.top, field.right - spin.left, spin.bottom - spin.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageA(EParISpin, UDM_SETRANGE32, 0, kMaxDelayTime);
    SendMessageA(EParISpin, UDM_SETPOS32, 0, 0);
    PCommand.push_back(EParISpin);

    // PProgram at 0, 56, where PCommand lies; PParams inside it at 280, 0.
    PProgram.push_back(AddControl("STATIC", "Command:", label, 8, 64, 0, 0, IDC_LPROGRAM));
    PProgram.push_back(AddControl("STATIC", "Priority:", label, 136, 64, 0, 0, IDC_LPRIO));
    CBPrio = AddControl("COMBOBOX", "", list, 136, 80, 145, 150, IDC_CBPRIO);
    PProgram.push_back(CBPrio);
    ECommand = AddControl("EDIT", "", edit, 8, 80, 121, 21, IDC_ECOMMAND, WS_EX_CLIENTEDGE);
    PProgram.push_back(ECommand);
    PParams.push_back(AddControl("STATIC", "Parameters", label, 288, 64, 0, 0, IDC_LPARAMS));
    EParams = AddControl("EDIT", "", edit, 288, 80, 121, 21, IDC_EPARAMS, WS_EX_CLIENTEDGE);
    PParams.push_back(EParams);

    CreatePictureButton(hwnd_, IDC_BOK, Scale(138), Scale(112), IDP_OK, "OK");
    CreatePictureButton(hwnd_, IDC_BCANCEL, Scale(250), Scale(112), IDP_CANCEL, "Cancel");
}

void TFEdit::ShowGroup(const std::vector<HWND>& Group, bool Visible) {
    for (HWND w : Group)
        ShowWindow(w, Visible ? SW_SHOW : SW_HIDE);
}

void TFEdit::SetEParI(int32_t Value) {
    SetWindowTextA(EParI, std::to_string(std::clamp(Value, 0, kMaxDelayTime)).c_str());
}

void TFEdit::FormShow() {
    TCommand& c = *EditedCommand;

    SendMessageA(CBPrio, CB_RESETCONTENT, 0, 0);
    for (const TPriorityClass& p : OfferedPriorities(osKind_))
        SendMessageA(CBPrio, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p.Name));

    SetWindowTextA(ECap, c.Caption.c_str());
    SendMessageA(CBEnabled, BM_SETCHECK, c.Enabled ? BST_CHECKED : BST_UNCHECKED, 0);

    if (c.Kind == ckStartMenu || c.Kind == ckProgram) {
        SetWindowTextA(ECommand, c.FileName.c_str());
        // No entry for a value outside the table or a class this Windows does not offer.
        const std::string name = PriorityToName(c.Value);
        LRESULT index = name.empty() ? CB_ERR
                                     : SendMessageA(CBPrio, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                    reinterpret_cast<LPARAM>(name.c_str()));
        SendMessageA(CBPrio, CB_SETCURSEL, index == CB_ERR ? static_cast<WPARAM>(-1) : index, 0);
    }

    switch (c.Kind) {
        case ckStartMenu:
            ShowGroup(PCommand, false);
            ShowGroup(PProgram, true);
            // The file lies in Velmora's storage folder under this name: it cannot be changed.
            EnableWindow(ECommand, FALSE);
            ShowGroup(PParams, false);
            break;
        case ckProgram:
            ShowGroup(PCommand, false);
            ShowGroup(PProgram, true);
            EnableWindow(ECommand, TRUE);
            SetWindowTextA(EParams, c.Params.c_str());
            ShowGroup(PParams, true);
            break;
        case ckInternal:
            ShowGroup(PProgram, false);
            ShowGroup(PParams, false);
            ShowGroup(PCommand, true);
            SendMessageA(
                CBCommand, CB_SETCURSEL,
                c.Origin < kInternalCommandNames.size() ? static_cast<WPARAM>(c.Origin) : static_cast<WPARAM>(-1), 0);
            SetEParI(c.Value);
            break;
        default:
            // A kind this version does not know (only from a command file): caption and enabled
            // flag only, so that nothing of another command shows.
            ShowGroup(PCommand, false);
            ShowGroup(PProgram, false);
            ShowGroup(PParams, false);
            break;
    }
}

void TFEdit::BOKClick() {
    TCommand& c = *EditedCommand;
    auto selectedPriority = [this] {
        std::string name;
        LRESULT index = SendMessageA(CBPrio, CB_GETCURSEL, 0, 0);
        if (index != CB_ERR) {
            LRESULT n = SendMessageA(CBPrio, CB_GETLBTEXTLEN, index, 0);
            if (n > 0) {
                name.resize(n + 1);
                n = SendMessageA(CBPrio, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(name.data()));
                name.resize(n > 0 ? n : 0);
            }
        }
        return NameToPriority(name);
    };

    if (offersWhose_)
        forEveryone_ = SendMessageA(rbEveryone_, BM_GETCHECK, 0, 0) == BST_CHECKED;
    c.Enabled = SendMessageA(CBEnabled, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
    c.Caption = ItemText(IDC_ECAP);
    switch (c.Kind) {
        case ckStartMenu: c.Value = selectedPriority(); break;
        case ckProgram:
            c.FileName = ItemText(IDC_ECOMMAND);
            c.Value = selectedPriority();
            c.Params = ItemText(IDC_EPARAMS);
            break;
        case ckInternal:
            // -1 (no entry selected) is kept as the file keeps it, 0xFFFFFFFF.
            c.Origin = static_cast<uint32_t>(static_cast<int32_t>(SendMessageA(CBCommand, CB_GETCURSEL, 0, 0)));
            c.Value = DelayTimeFromText(ItemText(IDC_EPARI));
            break;
    }
    End(kResultOK);
}

void TFEdit::BCancelClick() {
    End(kResultCancel);
}

void TFEdit::EParIStep(int Direction) {
    const int64_t now = std::clamp<int64_t>(ParseWholeNumber(ItemText(IDC_EPARI)).value_or(0), 0, kMaxDelayTime);
    SetEParI(static_cast<int32_t>(std::clamp<int64_t>(now + Direction * kTimeStep, 0, kMaxDelayTime)));
    SendMessageA(EParI, EM_SETSEL, 0, -1);
}

void TFEdit::EParIExit() {
    // A typed number outside the range becomes the nearer bound; other text stays as typed.
    if (auto n = ParseWholeNumber(ItemText(IDC_EPARI)); n && (*n < 0 || *n > kMaxDelayTime))
        SetEParI(static_cast<int32_t>(std::clamp<int64_t>(*n, 0, kMaxDelayTime)));
}

bool TFEdit::OnCommand(int Id, int Code, HWND Control) {
    switch (Id) {
        case IDC_BOK:
            if (Code == BN_CLICKED)
                BOKClick();
            return true;
        case IDC_BCANCEL:
            if (Code == BN_CLICKED)
                BCancelClick();
            return true;
        case IDC_EPARI:
            if (Code == EN_KILLFOCUS) {
                EParIExit();
            } else if (Code == EN_CHANGE) {
                // Keeps the arrows' idea of the position, which greys them at the bounds.
                const int64_t n = ParseWholeNumber(ItemText(IDC_EPARI)).value_or(0);
                SendMessageA(EParISpin, UDM_SETPOS32, 0, static_cast<LPARAM>(std::clamp<int64_t>(n, 0, kMaxDelayTime)));
            }
            return true;
    }
    return false;
}

bool TFEdit::OnNotify(NMHDR* Header, LRESULT& Result) {
    if (Header->idFrom == IDC_EPARI_SPIN && Header->code == UDN_DELTAPOS) {
        const auto* ud = reinterpret_cast<NMUPDOWN*>(Header);
        if (ud->iDelta != 0)
            EParIStep(ud->iDelta > 0 ? 1 : -1);
        Result = TRUE;  // the position is ours, the control must not change it
        return true;
    }
    return false;
}

void TFEdit::OnClose() {
    BCancelClick();
}
