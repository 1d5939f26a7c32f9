#include "ui/umain.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "core/cmdline.h"
#include "core/managedentries.h"
#include "core/priority.h"
#include "core/startdecision.h"
#include "core/stringutils.h"
#include "ui/resource.h"
#include "ui/uabout.h"
#include "ui/uedit.h"
#include "ui/ulastlogon.h"
#include "ui/update.h"
#include "win/ceversioninfo.h"
#include "win/runcommand.h"
#include "win/timelinefile.h"
#include "win/userplaces.h"
#include "win/widetext.h"

namespace {

constexpr char kCommandFilter[] = "Command List\0*.dat\0All Files\0*.*\0";

constexpr char kUnsafeFolderNotice[] =
    "Velmora is in a folder other users can change. It will not start at logon until it is installed or moved to "
    "a folder only administrators can change.";

constexpr char kNeedsRightsNotice[] =
    "Changing what starts at logon for everyone needs administrator rights. Your own entries can be changed; those "
    "for everyone are shown, but cannot be changed.";
constexpr char kCannotWriteNotice[] =
    "Velmora cannot write to its folder or to the Run key of all users. Your own entries can be changed; those for "
    "everyone are shown, but cannot be changed.";

// What "For" says of a command of the machine's list.
constexpr char kForEveryone[] = "Everyone";

// An ANSI file dialog over Owner; false when the user cancelled it.
bool ChooseFile(HWND Owner, const std::string& InitialDir, bool ForSaving, const char* Title, std::string& Path) {
    char file[MAX_PATH * 4] = {};
    const std::string initialDir = InitialDir;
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

// Adds a row to an entry list that carries Item, so that a selection names the entries, not
// their places on screen.
void AddRow(HWND ListBox, const std::string& Row, const void* Item, RowWidths& Widths) {
    const LRESULT index = SendMessageA(ListBox, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Row.c_str()));
    if (index >= 0)
        SendMessageA(ListBox, LB_SETITEMDATA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(Item));
    Widths.Add(Row);
}

void AddWideRow(HWND ListBox, const std::wstring& Row, const void* Item, RowWidths& Widths) {
    const LRESULT index = SendMessageW(ListBox, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Row.c_str()));
    if (index >= 0)
        SendMessageW(ListBox, LB_SETITEMDATA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(Item));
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

// Runs a manage pass that names the entries it passed over, also when it stops on an error.
template <class F>
void ManagingRefusing(HWND Owner, const std::vector<std::wstring>& Refused, F&& Manage) {
    try {
        Manage();
    } catch (...) {
        TellRefused(Owner, Refused);
        throw;
    }
    TellRefused(Owner, Refused);
}

}  // namespace

TFMain::TFMain(TListPlaces Places) : session_(std::move(Places), *this) {}

TFMain::TFMain(TListPlaces Places, TListPlaces Own) : session_(std::move(Places), std::move(Own), *this) {}

TFMain::~TFMain() = default;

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
        case WM_TELLREADONLY: Refused(std::exchange(tickRefusal_, std::string())); return 0;
        case WM_CLOSE:
            FormClose();
            DestroyWindow(hwnd_);
            return 0;
        case WM_QUERYENDSESSION:
            // Windows is logging off: the list must be on disk before the process may end.
            session_.SaveBeforeLogoff(nullptr);
            return TRUE;
        case WM_ENDSESSION:
            if (wParam) {
                const TCommandStore::TColumnWidths widths = ColumnWidths();
                session_.SaveBeforeLogoff(&widths);
            }
            return 0;
        case WM_DESTROY:
            Application::RemoveModeless(hwnd_);
            Application::Terminate();
            return 0;
    }
    return Default(msg, wParam, lParam);
}

void TFMain::FormCreate() {
    std::string notice;
    bool rightsButton = false;
    if (missingRights_ != TMainSession::HasRights) {
        // Nothing that would be refused is tried, and the user learns why first.
        const bool needsRights = missingRights_ == TMainSession::NeedsRights;
        notice = needsRights ? kNeedsRightsNotice : kCannotWriteNotice;
        rightsButton = needsRights && askForRights_;
    }
    // Started with another account's rights over the shoulder, the window's own entries are that
    // account's, not those of the user at this desktop.
    const std::string desktopUser = DesktopUserSid();
    const std::string otherAccount =
        OtherAccountNotice(desktopUser, desktopUser.empty() ? "" : AccountNameOf(desktopUser),
                           session_.OwnPlaces().UserSid, session_.OwnName());
    if (!otherAccount.empty())
        notice += (notice.empty() ? "" : " ") + otherAccount;
    if (!notice.empty())
        ShowNotice(notice, rightsButton);
    session_.Open(missingRights_);
    if (session_.FolderUnsafe())
        ShowNotice(kUnsafeFolderNotice);

    for (int i = 0; i < kColumnCount; ++i)
        SendMessageA(LVComms, LVM_SETCOLUMNWIDTH, i, Scale(session_.ColumnWidths()[i]));

    const std::string caption = "Windows Velmora Version " + TCEVersionInfo().ProductVersion;
    SetWindowTextA(hwnd_, caption.c_str());
    web_.SetUserAgent(caption);

    SetTimer(hwnd_, IDT_STARTUP, 10, nullptr);
}

void TFMain::Tell(const std::string& Text, TTone Tone) {
    const UINT icon = Tone == Information ? MB_ICONINFORMATION
                      : Tone == Warning   ? MB_ICONWARNING
                      : Tone == Error     ? MB_ICONERROR
                                          : 0;
    Application::ShowMessage(Text, MB_OK | icon);
}

bool TFMain::DropInsteadOfRestoring(const TCommand& Command, const std::string& OtherProgram) {
    std::string text = Quoted(Command.Caption) +
                       " is back in Windows' startup place, and Windows starts it from there.\n\n"
                       "Remove the command from the list instead of putting the entry back?";
    if (!OtherProgram.empty())
        text = Quoted(Command.Caption) +
               " names a Run value that starts another program, which Velmora leaves as it is:\n\n" + OtherProgram +
               "\n\nThis command starts:\n\n" + QuotedCommandData(Command.FileName, Command.Params) +
               "\n\nRemove the command from the list? No keeps it managed.";
    return MessageBoxA(hwnd_, text.c_str(), "Confirm", MB_YESNO | MB_ICONQUESTION) == IDYES;
}

bool TFMain::StartThisCopyInstead(const std::string& RunData, const std::string& ExePath) {
    const std::string question = "At logon Windows starts another copy of Velmora:\n\n" + RunData +
                                 "\n\nShould Windows start this copy instead?\n\n" + Quoted(ExePath);
    return MessageBoxA(hwnd_, question.c_str(), "Confirm", MB_YESNO | MB_ICONQUESTION) == IDYES;
}

bool TFMain::Refused(const std::string& Why) {
    if (Why.empty())
        return false;
    MessageBoxA(hwnd_, Why.c_str(), "Windows Velmora", MB_OK | MB_ICONINFORMATION);
    return true;
}

bool TFMain::RefusedWhileReadOnly() {
    return Refused(session_.ReadOnly() ? session_.ReadOnlyReason() : std::string());
}

void TFMain::BElevateClick() {
    if (!askForRights_)
        return;
    // The elevated copy must find the list free, or it would open read-only too: the session lets
    // go of it while Windows asks, and takes it back when the answer is No.
    session_.LetGoOfList();
    // This window has written nothing, so it may simply go once the elevated copy runs.
    if (askForRights_())
        PostMessageA(hwnd_, WM_CLOSE, 0, 0);
    else
        session_.TakeListBack();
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
        if (Header->code == LVN_ITEMCHANGING && !refreshing_) {
            // A tick would change a read-only list: it is not taken, and the user learns why.
            const auto* change = reinterpret_cast<NMLISTVIEW*>(Header);
            if ((change->uChanged & LVIF_STATE) && ((change->uNewState ^ change->uOldState) & LVIS_STATEIMAGEMASK)) {
                auto* command = reinterpret_cast<TCommand*>(change->lParam);
                const std::string why =
                    session_.WhyNot(std::vector<TCommand*>{command ? command : RowCommand(change->iItem)});
                if (!why.empty()) {
                    tickRefusal_ = why;
                    PostMessageA(hwnd_, WM_TELLREADONLY, 0, 0);
                    return TRUE;
                }
            }
        } else if (Header->code == LVN_ITEMCHANGED)
            LVCommsChange(*reinterpret_cast<NMLISTVIEW*>(Header));
        else if (Header->code == NM_DBLCLK)
            BEditClick();
    }
    return 0;
}

void TFMain::StartupTimerTimer() {
    KillTimer(hwnd_, IDT_STARTUP);
    RefreshLists();
}

template <class F>
void TFMain::Changing(F&& Change) {
    try {
        Change();
    } catch (...) {
        RefreshLists();
        throw;
    }
    RefreshLists();
}

void TFMain::RefreshLists() {
    struct RefreshScope {
        TFMain& Form;
        explicit RefreshScope(TFMain& F) : Form(F) {
            Form.refreshing_ = true;
            for (HWND c : {Form.LBStart, Form.LBRegs, Form.LVComms})
                SendMessageA(c, WM_SETREDRAW, FALSE, 0);
        }
        ~RefreshScope() {
            for (HWND c : {Form.LBStart, Form.LBRegs, Form.LVComms}) {
                SendMessageA(c, WM_SETREDRAW, TRUE, 0);
                InvalidateRect(c, nullptr, TRUE);
            }
            Form.refreshing_ = false;
        }
    } scope(*this);

    // A row says when its entry is one Velmora manages that came back into Windows' place.
    RowWidths widths(LBStart);
    SendMessageA(LBStart, LB_RESETCONTENT, 0, 0);
    for (TStartMenuItem* item : session_.StartupFiles()) {
        if (item->Marks & emNotAnsi)
            AddWideRow(LBStart, AsWide(StartMenuItemRowWide(*item)), item, widths);
        else
            AddRow(LBStart, StartMenuItemRow(*item, session_.ManagedCommandOf(*item)), item, widths);
    }
    widths.Apply(LBStart);

    SendMessageA(LBRegs, LB_RESETCONTENT, 0, 0);
    for (TRegStartItem* item : session_.RunValues()) {
        if (item->Marks & emNotAnsi)
            AddWideRow(LBRegs, AsWide(RegItemRowWide(*item)), item, widths);
        else
            AddRow(LBRegs, RegItemRow(*item, session_.ManagedCommandOf(*item)), item, widths);
    }
    widths.Apply(LBRegs);

    // The machine's commands first, then the user's own: the order the logon run starts them in.
    SendMessageA(LVComms, LVM_DELETEALLITEMS, 0, 0);
    SendMessageA(LVComms, LVM_SETITEMCOUNT, session_.Commands().Count() + session_.OwnCommands().Count(), 0);
    int row = 0;
    std::vector<std::pair<TCommand*, const std::string*>> rows;
    for (TCommand* c : session_.Commands())
        rows.emplace_back(c, nullptr);
    for (TCommand* c : session_.OwnCommands())
        rows.emplace_back(c, &session_.OwnName());
    static const std::string everyone = kForEveryone;
    for (auto [c, whose] : rows) {
        std::string cells[kColumnCount];
        cells[TCommandStore::ColumnOfKey(kForColumnKey)] = whose ? *whose : everyone;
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
            case ckInternal:
                cells[2] = TFEdit::CommandName(c->Origin);
                cells[3] = InternalValueText(c->Origin, c->Value);
                break;
            default: break;
        }
        LVITEMA item = {};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = row++;
        item.pszText = const_cast<char*>("");
        item.lParam = reinterpret_cast<LPARAM>(c);
        const int inserted =
            static_cast<int>(SendMessageA(LVComms, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
        for (int col = 1; col < kColumnCount; ++col) {
            LVITEMA sub = {};
            sub.iSubItem = col;
            sub.pszText = const_cast<char*>(cells[col].c_str());
            SendMessageA(LVComms, LVM_SETITEMTEXTA, inserted, reinterpret_cast<LPARAM>(&sub));
        }
        ListView_SetCheckState(LVComms, inserted, c->Enabled != 0);
    }
}

template <class T>
std::vector<T*> TFMain::SelectedItems(HWND ListBox) const {
    const int n = static_cast<int>(SendMessageA(ListBox, LB_GETSELCOUNT, 0, 0));
    std::vector<int> rows(static_cast<size_t>(std::max(n, 0)));
    if (n > 0)
        SendMessageA(ListBox, LB_GETSELITEMS, n, reinterpret_cast<LPARAM>(rows.data()));
    std::vector<T*> items;
    for (int row : rows) {
        const LRESULT data = SendMessageA(ListBox, LB_GETITEMDATA, row, 0);
        if (data != LB_ERR && data != 0)
            items.push_back(reinterpret_cast<T*>(data));
    }
    return items;
}

std::vector<int> TFMain::SelectedCommandRows() const {
    std::vector<int> rows;
    int row = -1;
    while ((row = static_cast<int>(SendMessageA(LVComms, LVM_GETNEXTITEM, row, LVNI_SELECTED))) >= 0)
        rows.push_back(row);
    return rows;
}

std::vector<TCommand*> TFMain::SelectedCommands() const {
    std::vector<TCommand*> commands;
    for (int row : SelectedCommandRows())
        if (TCommand* command = RowCommand(row))
            commands.push_back(command);
    return commands;
}

void TFMain::SelectCommands(const std::vector<TCommand*>& Commands) {
    const std::unordered_set<const TCommand*> wanted(Commands.begin(), Commands.end());
    int first = -1;
    for (int row = 0, n = ListView_GetItemCount(LVComms); row < n; ++row) {
        if (!wanted.count(RowCommand(row)))
            continue;
        ListView_SetItemState(LVComms, row, LVIS_SELECTED, LVIS_SELECTED);
        if (first < 0)
            first = row;
    }
    if (first >= 0)
        ListView_SetItemState(LVComms, first, LVIS_FOCUSED, LVIS_FOCUSED);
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
    if (refreshing_ || Change.iItem < 0)
        return;
    try {
        auto* command = reinterpret_cast<TCommand*>(Change.lParam);
        if (!command)
            command = RowCommand(Change.iItem);
        if (command)
            session_.SetEnabled(*command, ListView_GetCheckState(LVComms, Change.iItem) != 0);
    } catch (...) {
        // A tick must never end in an error box; the list is saved again at the next change.
    }
}

void TFMain::BManClick() {
    const bool startMenu = TabCtrl_GetCurSel(PCMain) == 0;
    if (Refused(startMenu ? session_.WhyNot(SelectedItems<TStartMenuItem>(LBStart))
                          : session_.WhyNot(SelectedItems<TRegStartItem>(LBRegs))))
        return;
    if (startMenu)
        BManSClick();
    else
        BManRClick();
}

void TFMain::BManSClick() {
    const std::vector<TStartMenuItem*> items = SelectedItems<TStartMenuItem>(LBStart);
    std::vector<std::wstring> refused;
    ManagingRefusing(hwnd_, refused, [&] { Changing([&] { session_.ManageStartupFiles(items, refused); }); });
}

void TFMain::BManRClick() {
    const std::vector<TRegStartItem*> items = SelectedItems<TRegStartItem>(LBRegs);
    std::vector<std::wstring> refused;
    ManagingRefusing(hwnd_, refused, [&] { Changing([&] { session_.ManageRunValues(items, refused); }); });
}

void TFMain::BUnManClick() {
    const std::vector<TCommand*> selected = SelectedCommands();
    if (Refused(session_.WhyNot(selected)))
        return;
    Changing([&] { session_.Unmanage(selected); });
}

void TFMain::BMvUpClick() {
    const std::vector<int> rows = SelectedCommandRows();
    if (rows.empty() || rows.front() == 0)
        return;
    const std::vector<TCommand*> selected = SelectedCommands();
    if (Refused(session_.WhyNot(selected)))
        return;
    Changing([&] { session_.MoveUp(selected); });
    SelectCommands(selected);
    SetFocus(LVComms);
}

void TFMain::BMvDnClick() {
    const std::vector<int> rows = SelectedCommandRows();
    if (rows.empty() || rows.back() == ListView_GetItemCount(LVComms) - 1)
        return;
    const std::vector<TCommand*> selected = SelectedCommands();
    if (Refused(session_.WhyNot(selected)))
        return;
    Changing([&] { session_.MoveDown(selected); });
    SelectCommands(selected);
    SetFocus(LVComms);
}

void TFMain::BDeleteClick() {
    const std::vector<TCommand*> selected = SelectedCommands();
    if (Refused(session_.WhyNot(selected)) || selected.empty())
        return;
    if (MessageBoxA(hwnd_, "Are you sure you want to delete the selected items?", "Confirm",
                    MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    Changing([&] { session_.Delete(selected); });
}

void TFMain::AddNewCommand(uint8_t Kind) {
    // A command for everyone needs the machine's list, one only for this user the user's own.
    if (session_.ReadOnly() && session_.OwnReadOnly() && RefusedWhileReadOnly())
        return;
    TCommand* command = session_.AddCommand(Kind);
    TFEdit edit(session_.Places().OsKind);
    edit.OfferWhose(!session_.ReadOnly(), !session_.ReadOnly(), !session_.OwnReadOnly());
    const bool confirmed = edit.Execute(command) == TFEdit::kResultOK;
    Changing([&] {
        if (confirmed)
            session_.AddedCommandKept(command, edit.ForEveryone() ? TListOwner::Machine : TListOwner::User);
        else
            session_.AddedCommandDropped(command);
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
    if (rows.empty())
        return;
    TCommand* command = RowCommand(rows.front());
    if (!command || Refused(session_.WhyNot(std::vector<TCommand*>{command})))
        return;
    // A command an older list keeps for everyone, although its entry is the user's own, may move
    // into the user's own list.
    const bool forEveryone = session_.OwnerOf(command) == TListOwner::Machine;
    const bool mayMove = session_.CanMoveToOwnList(command) && !session_.OwnReadOnly();
    TFEdit edit(session_.Places().OsKind);
    edit.OfferWhose(forEveryone, forEveryone, !forEveryone || mayMove);
    const bool changed = edit.Execute(command) == TFEdit::kResultOK;
    Changing([&] {
        if (!changed)
            return;
        session_.CommandEdited(command);
        if (mayMove && !edit.ForEveryone())
            session_.MoveToOwnList(command);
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
        RunCommand(*command, session_.Places());
}

void TFMain::Open1Click() {
    if (RefusedWhileReadOnly())
        return;
    if (MessageBoxA(hwnd_, "Are you sure you want to open a new command list and replace the current list?", "Confirm",
                    MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    std::string path;
    if (!ChooseFile(hwnd_, session_.Places().Folder, false, "Open command list", path))
        return;
    Changing([&] { session_.OpenList(path); });
}

void TFMain::SaveCommandsAs1Click() {
    if (RefusedWhileReadOnly())
        return;
    std::string path;
    if (!ChooseFile(hwnd_, session_.Places().Folder, true, "Save command list", path))
        return;
    session_.SaveListAs(path);
}

void TFMain::Exit1Click() {
    PostMessageA(hwnd_, WM_CLOSE, 0, 0);
}

void TFMain::About1Click() {
    TFAbout about;
    about.Execute();
}

void TFMain::Checkforupdates1Click() {
    CheckForUpdates("Velm", web_, session_.Places().Folder);
}

void TFMain::Lastlogon1Click() {
    TFLastLogon view;
    view.Execute(LogonRecordPath());
}

void TFMain::FormClose() {
    if (closed_)
        return;
    closed_ = true;
    KillTimer(hwnd_, IDT_STARTUP);
    const TCommandStore::TColumnWidths widths = ColumnWidths();
    // The rows point into the lists: they go first.
    refreshing_ = true;
    SendMessageA(LVComms, LVM_DELETEALLITEMS, 0, 0);
    SendMessageA(LBStart, LB_RESETCONTENT, 0, 0);
    SendMessageA(LBRegs, LB_RESETCONTENT, 0, 0);
    refreshing_ = false;
    session_.Close(widths);
}
