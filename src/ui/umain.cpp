/*
 * Main window of the program: one tab page for startup-folder files, one for Run values, and a
 * list view of the commands kept for everyone and for this user, with buttons and menu items that
 * turn into calls on session_, which owns the lists. Every change goes through Changing, which
 * rebuilds all three lists afterwards, also when the change throws. A background reader looks up
 * each entry's program and posts WM_ENTRYINFO; its answers are merged into infos_ and shown as
 * publishers. WM_CREATE builds the controls and opens the session, a one-shot timer does the first
 * fill, and FormClose saves widths and empties the rows before the session closes.
 */
#include "ui/umain.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "core/cmdline.h"
#include "core/entrycolumns.h"
#include "core/logonimpact.h"
#include "core/managedentries.h"
#include "core/priority.h"
#include "core/startdecision.h"
#include "core/stringutils.h"
#include "ui/putback.h"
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

// Pairs of display name and pattern, each ended by a NUL; the literal's own terminating NUL adds
// the second NUL that ends the list.
constexpr char kCommandFilter[] = "Command List\0*.dat\0All Files\0*.*\0";

// Shown by FormCreate after the session has opened, when session_.FolderUnsafe() is true.
constexpr char kUnsafeFolderNotice[] =
    "Velmora is in a folder other users can change. It will not start at logon until it is installed or moved to "
    "a folder only administrators can change.";

// Chosen when missingRights_ is NeedsRights; any other state short of HasRights gets the notice
// below instead.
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
    // nMaxFile is given sizeof file, which for char equals the number of characters; the buffer
    // starts empty, so the dialog offers no preset name.
    char file[MAX_PATH * 4] = {};
    const std::string initialDir = InitialDir;
    OPENFILENAMEA ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = Owner;
    ofn.lpstrFilter = kCommandFilter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    // lpstrInitialDir points into the local copy, which lives until the dialog returns.
    ofn.lpstrInitialDir = initialDir.c_str();
    ofn.lpstrTitle = Title;
    // OFN_NOCHANGEDIR leaves the process's current directory as it was, whatever folder the user
    // browsed to.
    ofn.Flags = OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_EXPLORER | OFN_NOCHANGEDIR;
    // Saving over a file asks first, as Windows' own programs do; the file it replaces is kept.
    ofn.Flags |= ForSaving ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
    // Both calls return zero on cancel and on a dialog error alike; either way the caller sees a
    // cancel.
    BOOL chosen = ForSaving ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
    if (!chosen)
        return false;
    // Path is written only on success; on cancel the caller's string is untouched.
    Path = file;
    return true;
}

// Names, in one box, the entries a manage pass passed over because Velmora cannot keep them.
void TellRefused(HWND Owner, const std::vector<std::wstring>& Refused) {
    // An empty list shows no box, so callers may call this after every pass.
    if (Refused.empty())
        return;
    std::wstring text =
        L"These entries cannot be managed: their names or commands hold characters that the ANSI code page of this "
        L"Windows cannot hold, and Velmora's command list keeps only ANSI text. They are left where they are, and "
        L"Windows starts them as before.\n";
    // One name per line after a blank line, in the order the pass collected them.
    for (const std::wstring& name : Refused)
        text += L"\n" + name;
    // The wide box is needed because the names may hold exactly the characters that ANSI text
    // cannot; only the ANSI title is converted.
    MessageBoxW(Owner, text.c_str(), AnsiToWide(Application::Title()).c_str(), MB_OK | MB_ICONWARNING);
}

// Runs a manage pass that names the entries it passed over, also when it stops on an error.
template <class F>
void ManagingRefusing(HWND Owner, const std::vector<std::wstring>& Refused, F&& Manage) {
    try {
        // Manage fills Refused through the reference the caller also handed it, so both paths
        // below read whatever was collected up to the point it stopped.
        Manage();
    } catch (...) {
        TellRefused(Owner, Refused);
        // The box comes first, then the error goes on to the caller unchanged.
        throw;
    }
    TellRefused(Owner, Refused);
}

}  // namespace

// The session is given the form itself along with the places of the list.
TFMain::TFMain(TListPlaces Places) : session_(std::move(Places), *this) {}

// This form also hands the session the places of the user's own list.
TFMain::TFMain(TListPlaces Places, TListPlaces Own) : session_(std::move(Places), std::move(Own), *this) {}

TFMain::~TFMain() = default;

LRESULT TFMain::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        // The controls must exist before FormCreate sets their widths and fills notices.
        case WM_CREATE:
            CreateControls();
            FormCreate();
            return 0;
        case WM_SIZE: FormResize(LOWORD(lParam), HIWORD(lParam)); return 0;
        // HIWORD(wParam) is the new DPI and lParam the suggested window rectangle, as Windows
        // sends them.
        case WM_DPICHANGED: FormDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam)); return 0;
        case WM_GETMINMAXINFO: {
            auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
            // The smallest size the user may drag the window to, scaled to the current DPI.
            info->ptMinTrackSize = {Scale(480), Scale(320)};
            return 0;
        }
        case WM_TIMER:
            // Only the startup timer is known; any other timer is ignored.
            if (wParam == IDT_STARTUP)
                StartupTimerTimer();
            return 0;
        case WM_COMMAND: OnCommand(LOWORD(wParam), HIWORD(wParam)); return 0;
        case WM_NOTIFY: return OnNotify(reinterpret_cast<NMHDR*>(lParam));
        // The refusal text is taken and cleared in one step; a second posted message finds it
        // empty, and Refused then shows nothing.
        case WM_TELLREADONLY: Refused(std::exchange(tickRefusal_, std::string())); return 0;
        case WM_ENTRYINFO: EntryInfoArrived(); return 0;
        case WM_NOTIFYFORMAT:
            // The entry pages speak UTF-16: their rows may hold what the ANSI code page lacks.
            if (lParam == NF_QUERY) {
                const HWND from = reinterpret_cast<HWND>(wParam);
                const int id = GetDlgCtrlID(from);
                if (id == IDC_LBSTART || id == IDC_LBREGS)
                    return NFR_UNICODE;
            }
            return Default(msg, wParam, lParam);
        case WM_CLOSE:
            // FormClose runs before DestroyWindow so the column widths are read while the controls
            // still exist; its closed_ flag makes a second call do nothing.
            FormClose();
            DestroyWindow(hwnd_);
            return 0;
        // Returning TRUE lets the logoff go on; only the list is saved at this point, without
        // widths.
        case WM_QUERYENDSESSION:
            // Windows is logging off: the list must be on disk before the process may end.
            session_.SaveBeforeLogoff(nullptr);
            return TRUE;
        case WM_ENDSESSION:
            // A zero wParam means the logoff was cancelled, and nothing more is saved; otherwise
            // the widths of the list and of both pages go along.
            if (wParam) {
                const TCommandStore::TColumnWidths widths = ColumnWidths();
                session_.SaveBeforeLogoff(&widths, PageWidths());
            }
            return 0;
        case WM_DESTROY:
            // The main window's destruction ends the application.
            Application::RemoveModeless(hwnd_);
            Application::Terminate();
            return 0;
    }
    return Default(msg, wParam, lParam);
}

void TFMain::FormCreate() {
    std::string notice;
    bool rightsButton = false;
    // With HasRights no rights notice is built; otherwise the notice depends on whether rights
    // would help.
    if (missingRights_ != TMainSession::HasRights) {
        // Nothing that would be refused is tried, and the user learns why first.
        const bool needsRights = missingRights_ == TMainSession::NeedsRights;
        notice = needsRights ? kNeedsRightsNotice : kCannotWriteNotice;
        // The rights button is offered only when rights would help and a way to ask for them was
        // given.
        rightsButton = needsRights && askForRights_;
    }
    // Started with another account's rights over the shoulder, the window's own entries are that
    // account's, not those of the user at this desktop.
    const std::string desktopUser = DesktopUserSid();
    // An empty desktop SID skips the account-name lookup; an empty result means no notice is
    // added.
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

    // The stored widths pass through Scale before reaching the control, so they follow the
    // window's DPI.
    for (int i = 0; i < kColumnCount; ++i)
        SendMessageA(LVComms, LVM_SETCOLUMNWIDTH, i, Scale(session_.ColumnWidths()[i]));
    for (TEntryPage* page : {&startPage_, &regPage_})
        page->SetWidths(session_.ViewWidths(page->Section(), TEntryPage::kColumnCount), Dpi());
    // The reader posts WM_ENTRYINFO to this window when answers are ready; EntryInfoArrived takes
    // them.
    reader_ = std::make_unique<TEntryInfoReader>(hwnd_, WM_ENTRYINFO);
    // The record changes only at a logon: read once, it serves every view of the list.
    std::vector<TLogonRun> runs = LoadLogonRuns(LogonRecordPath());
    // Only the newest run is kept, as the record lists the oldest first; an empty record leaves
    // lastLogon_ empty and the impact cells blank.
    if (!runs.empty())
        lastLogon_ = std::move(runs.back());

    // The same caption doubles as the user agent of the web client used by the update check.
    const std::string caption = "Windows Velmora Version " + TCEVersionInfo().ProductVersion;
    SetWindowTextA(hwnd_, caption.c_str());
    web_.SetUserAgent(caption);

    // The first fill runs from this timer, after WM_CREATE has returned and messages flow;
    // StartupTimerTimer kills it so it fires once.
    SetTimer(hwnd_, IDT_STARTUP, 10, nullptr);
}

void TFMain::Tell(const std::string& Text, TTone Tone) {
    // Any tone other than the three named gets no icon.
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
    // When OtherProgram is given, the whole question is replaced by one that shows both the Run
    // value's program and this command; Yes removes in either wording.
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

// The pattern of the callers is "if (Refused(...)) return;": an empty reason means go on and shows
// nothing, any text is shown and stops the action.
bool TFMain::Refused(const std::string& Why) {
    if (Why.empty())
        return false;
    MessageBoxA(hwnd_, Why.c_str(), "Windows Velmora", MB_OK | MB_ICONINFORMATION);
    return true;
}

bool TFMain::RefusedWhileReadOnly() {
    // A writable list yields an empty reason, so nothing is shown and the caller goes on.
    return Refused(session_.ReadOnly() ? session_.ReadOnlyReason() : std::string());
}

void TFMain::BElevateClick() {
    // No callable to ask for rights means the button does nothing.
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
    // Edit, Test and Elevate act only on BN_CLICKED; the other ids act on any code, menu commands
    // arriving with code zero.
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
        case IDM_REMOVEENTRY1: RemoveEntry1Click(); break;
        case IDM_PUTBACK1: PutBack1Click(); break;
        default: break;
    }
}

LRESULT TFMain::OnNotify(NMHDR* Header) {
    LRESULT result = 0;
    // The pages handle their own notifications first; only what neither takes is looked at here.
    if (startPage_.OnNotify(Header, result) || regPage_.OnNotify(Header, result))
        return result;
    // Delete on either entry page asks the same as the Remove entry menu item.
    if ((Header->hwndFrom == LBStart || Header->hwndFrom == LBRegs) && Header->code == LVN_KEYDOWN &&
        reinterpret_cast<NMLVKEYDOWN*>(Header)->wVKey == VK_DELETE) {
        // Outside the notification: the questions are modal.
        PostMessageA(hwnd_, WM_COMMAND, IDM_REMOVEENTRY1, 0);
        return 0;
    }
    if (Header->hwndFrom == PCMain && Header->code == TCN_SELCHANGE) {
        // Tab 0 is the startup-files page, tab 1 the Run values.
        ShowPage(TabCtrl_GetCurSel(PCMain));
    } else if (Header->hwndFrom == LVComms) {
        // refreshing_ is set while RefreshLists fills the list, so the ticks the fill itself sets
        // are never refused.
        if (Header->code == LVN_ITEMCHANGING && !refreshing_) {
            // A tick would change a read-only list: it is not taken, and the user learns why.
            const auto* change = reinterpret_cast<NMLISTVIEW*>(Header);
            // The XOR picks out a change of the state image, which is the check box; selection and
            // focus changes pass untouched.
            if ((change->uChanged & LVIF_STATE) && ((change->uNewState ^ change->uOldState) & LVIS_STATEIMAGEMASK)) {
                auto* command = reinterpret_cast<TCommand*>(change->lParam);
                // The notification's lParam may be zero; the row's stored command is then looked
                // up by index.
                const std::string why =
                    session_.WhyNot(std::vector<TCommand*>{command ? command : RowCommand(change->iItem)});
                if (!why.empty()) {
                    tickRefusal_ = why;
                    PostMessageA(hwnd_, WM_TELLREADONLY, 0, 0);
                    // TRUE from LVN_ITEMCHANGING keeps the old tick; the message box comes later
                    // from the posted message, outside the notification.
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
    // Killed first, so the startup timer fires once only.
    KillTimer(hwnd_, IDT_STARTUP);
    RefreshLists();
}

template <class F>
void TFMain::Changing(F&& Change) {
    // The lists are rebuilt after every change, failed ones included, so the rows and the pages
    // match the lists again before the error goes on.
    try {
        Change();
    } catch (...) {
        RefreshLists();
        throw;
    }
    RefreshLists();
}

void TFMain::RefreshLists() {
    // Redraw is off and refreshing_ is set for the whole fill; the destructor restores both even
    // when a fill throws, and repaints each control.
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
    startPage_.FillStartupFiles(
        session_.StartupFiles(), [this](const TStartMenuItem& Item) { return session_.ManagedCommandOf(Item); },
        session_.Places(), infos_);
    // Each page row is told which managed command, if any, belongs to its entry.
    regPage_.FillRunValues(
        session_.RunValues(), [this](const TRegStartItem& Item) { return session_.ManagedCommandOf(Item); }, infos_);

    // The machine's commands first, then the user's own: the order the logon run starts them in.
    SendMessageA(LVComms, LVM_DELETEALLITEMS, 0, 0);
    // The item count is set ahead for the rows of both lists, machine first.
    SendMessageA(LVComms, LVM_SETITEMCOUNT, session_.Commands().Count() + session_.OwnCommands().Count(), 0);
    // Each program's row of the last logon, found by its kind, origin, program and the list it is
    // in: a command of the user's own list is never rated by a machine command's row.
    std::vector<const TTimelineEntry*> logonRows;
    // Without a last logon, logonRows stays empty and no impact cell is written.
    if (lastLogon_) {
        for (const auto& [list, name] : {std::pair<TCommandList*, const char*>{&session_.Commands(), kMachineList},
                                         std::pair<TCommandList*, const char*>{&session_.OwnCommands(), kUserList}}) {
            std::vector<const TCommand*> listed;
            for (TCommand* c : *list)
                listed.push_back(c);
            // The indexing below takes logonRows[row] for the row-th command, so the entries must
            // come one per command and in list order, machine list first.
            const std::vector<const TTimelineEntry*> found = RowsOfCommands(*lastLogon_, listed, name);
            logonRows.insert(logonRows.end(), found.begin(), found.end());
        }
    }
    int row = 0;
    // A null owner marks a command of the machine's list, shown as for everyone; the user's own
    // commands carry the session's own name.
    std::vector<std::pair<TCommand*, const std::string*>> rows;
    for (TCommand* c : session_.Commands())
        rows.emplace_back(c, nullptr);
    for (TCommand* c : session_.OwnCommands())
        rows.emplace_back(c, &session_.OwnName());
    static const std::string everyone = kForEveryone;
    for (auto [c, whose] : rows) {
        std::string cells[kColumnCount];
        cells[kForColumn] = whose ? *whose : everyone;
        if (!logonRows.empty())
            cells[kImpactColumn] = ImpactCellText(*lastLogon_, logonRows[row]);
        // Column 0 holds only the check box and an empty text; the subitem loop writes cells from
        // column 1 on.
        cells[1] = c->Caption;
        // Start-menu commands have no parameters, internal commands show their command name and
        // value and no priority; any other kind leaves these cells blank.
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
        // The row keeps the command pointer; RowCommand and the notifications read it back.
        item.lParam = reinterpret_cast<LPARAM>(c);
        const int inserted =
            static_cast<int>(SendMessageA(LVComms, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
        for (int col = 1; col < kColumnCount; ++col) {
            LVITEMA sub = {};
            sub.iSubItem = col;
            sub.pszText = const_cast<char*>(cells[col].c_str());
            SendMessageA(LVComms, LVM_SETITEMTEXTA, inserted, reinterpret_cast<LPARAM>(&sub));
        }
        // Set while refreshing_ is true, so neither the refusal check nor LVCommsChange acts on
        // it.
        ListView_SetCheckState(LVComms, inserted, c->Enabled != 0);
    }
    // Publishers already known are shown at once; the entries still unknown are then asked for.
    ShowManagedPublishers();
    AskForEntryInfo();
}

// The key's first letter tells the reader what to look at: R for a command line, F for a file
// path; internal commands, and start-menu commands whose place has no startup folder, get an empty
// key and are never looked up.
std::wstring TFMain::CommandInfoKey(const TCommand& Command) const {
    switch (Command.Kind) {
        case ckProgram: return L"R" + AnsiToWide(QuotedCommandData(Command.FileName, Command.Params));
        case ckStartMenu: {
            // The stored file is in the folder of the list that holds the command.
            const TListPlaces& places =
                session_.OwnerOf(&Command) == TListOwner::User ? session_.OwnPlaces() : session_.Places();
            if (places.HasStartupFolder(Command.Origin))
                return L"F" + AnsiToWide(places.StoredFilePath(Command.Origin, Command.FileName));
            return std::wstring();
        }
        default: return std::wstring();
    }
}

void TFMain::AskForEntryInfo() {
    if (!reader_)
        return;
    // Jobs of both pages first, then one for each command whose key is not yet in infos_.
    std::vector<TEntryInfoJob> jobs = startPage_.Jobs(infos_);
    for (TEntryInfoJob& job : regPage_.Jobs(infos_))
        jobs.push_back(std::move(job));
    for (TCommandList* list : {&session_.Commands(), &session_.OwnCommands()}) {
        for (const TCommand* c : *list) {
            const std::wstring key = CommandInfoKey(*c);
            if (!key.empty() && !infos_.count(key))
                jobs.push_back({key, key[0] == L'F', key.substr(1)});
        }
    }
    // Asked once: a key stays known (Unknown) until its answer comes.
    for (const TEntryInfoJob& job : jobs)
        infos_.emplace(job.Key, TEntryInfo{});
    // The jobs are moved into the reader; answers return through WM_ENTRYINFO.
    reader_->Add(std::move(jobs));
}

void TFMain::EntryInfoArrived() {
    if (!reader_)
        return;
    // Each answer replaces the placeholder that AskForEntryInfo put under its key.
    for (auto& [key, info] : reader_->Take())
        infos_[key] = std::move(info);
    startPage_.Update(infos_);
    regPage_.Update(infos_);
    ShowManagedPublishers();
}

void TFMain::ShowManagedPublishers() {
    // Computed at compile time from the stored column key.
    constexpr int kPublisherColumn = TCommandStore::ColumnOfKey(TCommandStore::kPublisherColumnKey);
    for (int row = 0, n = ListView_GetItemCount(LVComms); row < n; ++row) {
        const TCommand* command = RowCommand(row);
        if (!command)
            continue;
        const auto found = infos_.find(CommandInfoKey(*command));
        std::string text;
        // A row whose key has no entry gets an empty cell; an entry still waiting shows its
        // default publisher.
        if (found != infos_.end())
            WideToAnsi(found->second.Publisher, text);
        LVITEMA sub = {};
        sub.iSubItem = kPublisherColumn;
        sub.pszText = const_cast<char*>(text.c_str());
        SendMessageA(LVComms, LVM_SETITEMTEXTA, row, reinterpret_cast<LPARAM>(&sub));
    }
}

template <class T>
std::vector<T*> TFMain::SelectedItems(const TEntryPage& Page) const {
    std::vector<T*> items;
    for (void* item : Page.SelectedItems())
        items.push_back(static_cast<T*>(item));
    return items;
}

std::vector<int> TFMain::SelectedCommandRows() const {
    std::vector<int> rows;
    int row = -1;
    // Starting from -1 the search begins at the first row; it returns -1 after the last selected
    // one, so the rows come in ascending order.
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
    // Called after a refresh, where the rebuilt rows start unselected; every row of a wanted
    // command is selected and the first of them gets the focus.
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
    // A row that does not exist yields nullptr.
    if (!SendMessageA(LVComms, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)))
        return nullptr;
    return reinterpret_cast<TCommand*>(item.lParam);
}

void TFMain::LVCommsChange(const NMLISTVIEW& Change) {
    // A change during a fill, or one with index -1 that stands for all rows, is ignored.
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
    // The refusal is checked for the whole selection of the shown page before either pass runs.
    const bool startMenu = TabCtrl_GetCurSel(PCMain) == 0;
    if (Refused(startMenu ? session_.WhyNot(SelectedItems<TStartMenuItem>(startPage_))
                          : session_.WhyNot(SelectedItems<TRegStartItem>(regPage_))))
        return;
    if (startMenu)
        BManSClick();
    else
        BManRClick();
}

void TFMain::BManSClick() {
    const std::vector<TStartMenuItem*> items = SelectedItems<TStartMenuItem>(startPage_);
    std::vector<std::wstring> refused;
    ManagingRefusing(hwnd_, refused, [&] { Changing([&] { session_.ManageStartupFiles(items, refused); }); });
}

void TFMain::BManRClick() {
    // RunOnce and policy values are listed in a message and dropped; the rest are managed.
    std::vector<TRegStartItem*> items = SelectedItems<TRegStartItem>(regPage_);
    // A RunOnce or policy value is listed, never managed: the user learns why.
    std::string readOnly;
    for (const TRegStartItem* item : items)
        if (const std::string why = ReadOnlyReason(*item); !why.empty())
            readOnly += "\n" + item->Name + " (" + RegItemLocation(*item) + "): " + why + ".";
    // The same test as the loop above, so only values with no reason remain.
    items.erase(std::remove_if(items.begin(), items.end(),
                               [](const TRegStartItem* Item) { return !ReadOnlyReason(*Item).empty(); }),
                items.end());
    if (!readOnly.empty())
        Application::ShowMessage("These entries cannot be managed:\n" + readOnly, MB_OK | MB_ICONINFORMATION);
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
    // Nothing moves when the top selected row is already first; with rows {0, 3} selected, neither
    // moves.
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
    // Mirror of BMvUpClick: nothing moves when the last selected row is already the bottom one.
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
    // The refusal is checked before emptiness; an empty selection with no refusal just returns.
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
    // The command exists in the session while the dialog edits it; a cancelled dialog drops it,
    // and both endings rebuild the lists.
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
    // Two or more selected rows stop with a hint; none stops silently.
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
    // A move to the user's own list is offered only when the session allows it and that list is
    // writable.
    const bool mayMove = session_.CanMoveToOwnList(command) && !session_.OwnReadOnly();
    TFEdit edit(session_.Places().OsKind);
    edit.OfferWhose(forEveryone, forEveryone, !forEveryone || mayMove);
    const bool changed = edit.Execute(command) == TFEdit::kResultOK;
    Changing([&] {
        if (!changed)
            return;
        session_.CommandEdited(command);
        // The move follows the edit inside the same change, so one refresh shows both.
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
    // The question comes before the file dialog; cancelling either leaves the current list as it
    // is.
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
    // The shown rows stay as they are, so no refresh follows the save.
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
    // Uses the web client whose user agent FormCreate set to the window caption.
    CheckForUpdates("Velm", web_, session_.Places().Folder);
}

void TFMain::Lastlogon1Click() {
    TFLastLogon view;
    // The view reads the record again from its path, unlike the impact column, which uses the run
    // read at creation.
    view.Execute(LogonRecordPath());
}

void TFMain::RemoveEntry1Click() {
    // Each entry needs the list of its own place; the question names those that cannot go now.
    if (session_.ReadOnly() && session_.OwnReadOnly() && RefusedWhileReadOnly())
        return;
    // Tab 0 means the startup-files page, any other the Run values.
    const bool files = TabCtrl_GetCurSel(PCMain) == 0;
    const TEntryPage& page = files ? startPage_ : regPage_;
    const std::vector<void*> selected = page.SelectedItems();
    if (selected.empty())
        return;
    // What each program is now, looked at again: it may have come or gone since the look.
    std::unordered_map<std::wstring, std::wstring> publishers;
    // Each entry ends in one of four groups: refused with a reason, program missing, program
    // present, or program on a drive not there now.
    std::vector<void*> missing, present, away;
    std::wstring refused, missingNames, presentNames, awayNames;
    for (void* item : selected) {
        const std::wstring name = page.CellOf(item, TEntryPage::colName);
        std::string why;
        TEntryInfoJob job;
        if (files) {
            const auto* file = static_cast<const TStartMenuItem*>(item);
            // A file's place is its startup folder, a value's its root key; either may belong to a
            // list that cannot be written now.
            why = session_.WhyNotKeep(false, static_cast<uint32_t>(file->Folder));
            // Non-ANSI text overrides any other reason for a file.
            if (file->Marks & emNotAnsi)
                why = "characters outside the ANSI code page";
            // Key empty, marked as a file, with the command cell as text; the full stored path
            // replaces it when the folder is known.
            job = {std::wstring(), true, page.CellOf(item, TEntryPage::colCommand)};
            if (session_.Places().HasStartupFolder(static_cast<size_t>(file->Folder)))
                job.Text = AnsiToWide(session_.Places().StartupFolders[file->Folder] + file->Name);
        } else {
            const auto* value = static_cast<const TRegStartItem*>(item);
            why = ReadOnlyReason(*value);
            if (why.empty())
                why = session_.WhyNotKeep(true, value->Root);
            // For a value, non-ANSI text wins first, then the value that starts the program's own
            // logon run.
            if (value->Marks & emNotAnsi)
                why = "characters outside the ANSI code page";
            else if (value->Name == kOwnValueName)
                why = "it starts Velmora's own logon run";
            job = {std::wstring(), false, page.CellOf(item, TEntryPage::colCommand)};
        }
        if (!why.empty()) {
            refused += L"\n" + name + L": " + AnsiToWide(why);
            continue;
        }
        // The publishers map is shared over the selection, so each program's publisher is looked
        // up once; any state other than the two named counts as present.
        switch (LookAt(job, publishers).Program) {
            case TProgramState::NotFound:
                missing.push_back(item);
                missingNames += L"\n" + name;
                break;
            case TProgramState::DriveNotAvailable:
                away.push_back(item);
                awayNames += L"\n" + name;
                break;
            default:
                present.push_back(item);
                presentNames += L"\n" + name;
                break;
        }
    }
    // An entry on a drive that is not there now is never removed with others: it may be back
    // tomorrow. Alone, it is asked about as one whose program is there.
    if (selected.size() == 1 && !away.empty()) {
        present = away;
        presentNames = awayNames;
        away.clear();
        awayNames.clear();
    }
    const std::wstring title = AnsiToWide(Application::Title());
    // Reached when every entry was refused or, with more than one selected, lies on an absent
    // drive.
    if (missing.empty() && present.empty()) {
        std::wstring text = L"Nothing of the selection can be removed.";
        if (!refused.empty())
            text += L"\n\nVelmora leaves these alone:" + refused;
        if (!awayNames.empty())
            text += L"\n\nThese are on a drive that is not there now:" + awayNames;
        MessageBoxW(hwnd_, text.c_str(), title.c_str(), MB_OK | MB_ICONINFORMATION);
        return;
    }
    std::wstring question =
        L"Remove these entries from Windows' startup places? Velmora keeps them, and File > Put back removed "
        L"entries... brings them back as they were.";
    if (!missingNames.empty())
        question += L"\n\nProgram not found:" + missingNames;
    if (!presentNames.empty())
        question += L"\n\nProgram there:" + presentNames;
    if (!awayNames.empty())
        question += L"\n\nLeft alone, their drive is not there now:" + awayNames;
    if (!refused.empty())
        question += L"\n\nLeft alone:" + refused;
    // The first question covers all groups; No removes nothing.
    if (MessageBoxW(hwnd_, question.c_str(), L"Confirm", MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    std::vector<void*> chosen = missing;
    // A second question guards entries whose programs are there; No there still removes the
    // missing ones, so with two missing and one present, No removes the two.
    if (!present.empty()) {
        const std::wstring second = L"The programs of these entries are there, and Windows starts them at logon:" +
                                    presentNames + L"\n\nRemove them all the same?";
        if (MessageBoxW(hwnd_, second.c_str(), L"Confirm", MB_YESNO | MB_ICONWARNING) == IDYES)
            chosen.insert(chosen.end(), present.begin(), present.end());
    }
    if (chosen.empty())
        return;
    // The untyped items are cast back by the page they came from.
    Changing([&] {
        if (files) {
            std::vector<TStartMenuItem*> items;
            for (void* item : chosen)
                items.push_back(static_cast<TStartMenuItem*>(item));
            session_.RemoveStartupFiles(items);
        } else {
            std::vector<TRegStartItem*> items;
            for (void* item : chosen)
                items.push_back(static_cast<TRegStartItem*>(item));
            session_.RemoveRunValues(items);
        }
    });
}

void TFMain::PutBack1Click() {
    if (session_.ReadOnly() && session_.OwnReadOnly() && RefusedWhileReadOnly())
        return;
    const std::vector<TKeptEntry> kept = session_.KeptEntries();
    if (kept.empty()) {
        Application::ShowMessage("Velmora keeps no removed entries.", MB_OK | MB_ICONINFORMATION);
        return;
    }
    TFPutBack dialog;
    const std::vector<TKeptEntry> chosen = dialog.Execute(kept, session_.Places());
    // An entry goes back through the list of its place: the user's own, or the machine's.
    for (const TKeptEntry& entry : chosen)
        if (Refused(session_.WhyNotKeep(entry.Entry.Kind == TRemovedKind::RunValue, entry.Entry.Origin)))
            return;
    if (!chosen.empty())
        Changing([&] { session_.PutBack(chosen); });
}

void TFMain::FormClose() {
    // Close may arrive twice, from WM_CLOSE and logoff; only the first call saves.
    if (closed_)
        return;
    closed_ = true;
    KillTimer(hwnd_, IDT_STARTUP);
    // Widths are read before the rows are emptied below.
    const TCommandStore::TColumnWidths widths = ColumnWidths();
    const std::vector<TCommandStore::TViewWidths> pages = PageWidths();
    // The background look ends first; the rows point into the lists: they go next.
    reader_.reset();
    // Set so that deleting the rows triggers neither the refusal check nor LVCommsChange.
    refreshing_ = true;
    SendMessageA(LVComms, LVM_DELETEALLITEMS, 0, 0);
    startPage_.Clear();
    regPage_.Clear();
    refreshing_ = false;
    // The session saves the widths taken above and lets go of the list.
    session_.Close(widths, pages);
}
