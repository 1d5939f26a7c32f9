#include "ui/update.h"

#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/fileio.h"
#include "core/updatetext.h"
#include "ui/application.h"
#include "ui/clipboard.h"
#include "ui/links.h"
#include "win/ceversioninfo.h"

namespace {

// Shows an error of the set-up once the dialog is on screen, above it.
constexpr UINT WM_SHOWSETUPERROR = WM_APP + 1;
// A request of the check has ended; wParam tells which.
constexpr UINT WM_FETCHDONE = WM_APP + 2;

// The form's outer size at 96 DPI.
constexpr int kFormWidth = 475;
constexpr int kFormHeight = 247;

}  // namespace

int TFUpdate::Execute(const std::string& ProductId) {
    this->ProductId = ProductId;
    // The size is the form's outer size; the dialog base wants the client area.
    RECT frame = {0, 0, 0, 0};
    AdjustWindowRectEx(&frame, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, FALSE, WS_EX_DLGMODALFRAME);
    const int clientWidth = kFormWidth - (frame.right - frame.left);
    const int clientHeight = kFormHeight - (frame.bottom - frame.top);
    return ShowModal(kClassName, "Check for updates for " + ProductId, clientWidth, clientHeight);
}

bool TFUpdate::OnInit() {
    CreateControls();
    try {
        FormShow();
    } catch (const std::exception& e) {
        // The dialog still opens, with what could be set up; the error shows above it.
        showError_ = e.what();
        PostMessageA(hwnd_, WM_SHOWSETUPERROR, 0, 0);
    }
    SetFocus(CServer);
    return false;
}

void TFUpdate::CreateControls() {
    const DWORD label = WS_VISIBLE | SS_LEFT | SS_NOPREFIX;
    const DWORD button = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
    const DWORD edit = WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL | ES_READONLY;

    AddControl("STATIC", "Current version:", label, 8, 8, 221, 0, IDC_LCURVER);
    AddControl("STATIC", "Latest version:", label, 240, 8, 221, 0, IDC_LLATVER);
    AddControl("STATIC", "Update Server:", label, 8, 39, 0, 0, IDC_LABEL3);
    CServer = AddControl("COMBOBOX", "", WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL, 98, 35,
                         232, 160, IDC_CSERVER);
    AddControl("BUTTON", kCheckCaption, button, 338, 34, 123, 25, IDC_BCHECK);

    AddControl("STATIC", "Latest version information:", label, 8, 72, 0, 0, IDC_LABEL1);
    AddControl("EDIT", "", edit, 8, 90, 289, 21, IDC_EINFO, WS_EX_CLIENTEDGE);
    AddControl("BUTTON", "Copy Link", button, 305, 88, 75, 25, IDC_BCOPYINFO);
    AddControl("BUTTON", "Open Link", button, 386, 88, 75, 25, IDC_BOPENINFO);

    AddControl("STATIC", "Latest version download:", label, 8, 122, 0, 0, IDC_LABEL2);
    AddControl("EDIT", "", edit, 8, 140, 289, 21, IDC_EDOWN, WS_EX_CLIENTEDGE);
    AddControl("BUTTON", "Copy Link", button, 305, 138, 75, 25, IDC_BCOPYDOWN);
    AddControl("BUTTON", "Open Link", button, 386, 138, 75, 25, IDC_BOPENDOWN);

    AddControl("BUTTON", "OK", button, 197, 178, 75, 25, IDC_BOK);
}

void TFUpdate::FormShow() {
    // The running version first: it is shown whatever becomes of the server list.
    TCEVersionInfo info;
    CurrentVersion = info.ProductVersion;
    SetItemText(IDC_LCURVER, "Current version " + CurrentVersion);

    SendMessageA(CServer, CB_RESETCONTENT, 0, 0);
    const std::string path = Folder + kServerListName;
    std::string text;
    if (!ReadWholeFile(path, text))
        throw EFileError("Cannot open file \"" + path + "\". The file does not exist.");
    for (const std::string& server : ParseServerList(text))
        SendMessageA(CServer, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(server.c_str()));
    SendMessageA(CServer, CB_SETCURSEL, 0, 0);
}

std::string TFUpdate::SelectedServer() const {
    // The entry chosen in the list; what is typed into the field is not an entry.
    LRESULT index = SendMessageA(CServer, CB_GETCURSEL, 0, 0);
    if (index == CB_ERR)
        return std::string();
    LRESULT n = SendMessageA(CServer, CB_GETLBTEXTLEN, index, 0);
    if (n == CB_ERR || n <= 0)
        return std::string();
    std::string s(static_cast<size_t>(n) + 1, '\0');
    n = SendMessageA(CServer, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(s.data()));
    s.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return s;
}

void TFUpdate::StartFetch(TStep Step, const std::string& Url) {
    if (!WebClient)
        throw std::runtime_error("No HTTP client to ask the update server with.");
    fetch_ = std::make_unique<TBackgroundGet>(*WebClient, Url, hwnd_, WM_FETCHDONE);
    step_ = Step;
    SetItemText(IDC_BCHECK, kCancelCaption);
}

void TFUpdate::CancelCheck() {
    // The request's thread may wait on for the server; it posts nothing once let go.
    fetch_.reset();
    step_ = TStep::None;
    SetItemText(IDC_BCHECK, kCheckCaption);
}

void TFUpdate::BCheckClick() {
    if (fetch_) {
        CancelCheck();
        return;
    }
    // An address typed into the box is the one the user sees, so it is the one asked.
    base_ = ChosenServer(ItemText(IDC_CSERVER), SelectedServer());
    StartFetch(TStep::VersionFile, base_ + "/update/" + ProductId + ".txt");
}

void TFUpdate::FetchDone(WPARAM Id) {
    // A request cancelled after it had posted its message is no longer ours.
    if (!fetch_ || fetch_->Id() != Id)
        return;
    const std::unique_ptr<TBackgroundGet> done = std::move(fetch_);
    const TStep step = std::exchange(step_, TStep::None);
    // The check ends here unless a next request began, and the button says so again whatever
    // went wrong.
    struct CaptionGuard {
        TFUpdate* Self;
        ~CaptionGuard() {
            if (!Self->fetch_ && Self->hwnd_)
                Self->SetItemText(IDC_BCHECK, kCheckCaption);
        }
    } guard{this};
    const std::string body = done->Result();
    if (step == TStep::VersionFile)
        VersionFileArrived(body);
    else if (step == TStep::ServerList)
        ServerListArrived(body, AnsweredOverHttps(done->Url(), done->AnsweredUrl()));
}

void TFUpdate::VersionFileArrived(const std::string& Body) {
    const TVersionAnswer answer = ParseVersionFile(Body);

    // Whatever arrived is shown; a check goes on only with both the version and the
    // information link, the download link alone may be missing.
    SetItemText(IDC_EINFO, answer.Info);
    SetItemText(IDC_EDOWN, answer.Download);
    if (answer.FieldsFound >= 1)
        SetItemText(IDC_LLATVER, "Latest version " + answer.Latest);
    if (answer.FieldsFound < 3)
        Application::ShowMessage(IncompleteAnswerText(answer), MB_OK | MB_ICONWARNING);
    if (!answer.Complete)
        return;

    Application::ShowMessage(answer.Latest == CurrentVersion ? "No updates available" : "Update available!");
    // The dialog may have been closed while the box was up.
    if (hwnd_ && IsWindow(hwnd_))
        StartFetch(TStep::ServerList, base_ + "/update/servers.txt");
}

void TFUpdate::ServerListArrived(const std::string& Body, bool OverHttps) {
    const std::vector<std::string> servers = ParseServerList(Body);
    const std::string path = Folder + kServerListName;
    std::string local;
    const bool sameAsLocal = ReadWholeFile(path, local) && ParseServerList(local) == servers;
    switch (DecideServerListUse(ServerListAcceptable(servers), OverHttps, sameAsLocal)) {
        case TServerListUse::Refuse:
            // A list with one entry Velmora could not ask, or could be led astray by, is not taken
            // at all: the user's own list is worth more than a part of the server's.
            Application::ShowMessage(std::string("The update server's list of servers holds an entry that is not an "
                                                 "http:// or https:// address of at most 2,048 characters; \"") +
                                         kServerListName + "\" was left as it was.",
                                     MB_OK | MB_ICONWARNING);
            return;
        case TServerListUse::Replace: WriteFileAtomic(path, Body); return;
        case TServerListUse::Show: {
            std::string text = std::string(
                                   "The update server's list of servers came over http, where anybody on the "
                                   "way could have changed it, so \"") +
                               kServerListName +
                               "\" was left as it was; only a list that comes over https replaces it. The server "
                               "lists:\n";
            for (const std::string& server : servers)
                text += "\n" + server;
            Application::ShowMessage(text, MB_OK | MB_ICONINFORMATION);
            return;
        }
        case TServerListUse::Keep: return;
    }
}

void TFUpdate::CopyLink(int EditId) {
    SendMessageA(Item(EditId), EM_SETSEL, 0, -1);
    PutOnClipboard(hwnd_, ItemText(EditId), "link");
}

void TFUpdate::OpenLinkOf(int EditId) {
    const std::string link = ItemText(EditId);
    // The text came from a server, perhaps over plain HTTP: handed to the shell, a file path
    // or another scheme would start whatever it names on this machine.
    if (link.empty()) {
        Application::ShowMessage("There is no link to open.", MB_OK | MB_ICONWARNING);
        return;
    }
    if (!IsOpenableLink(link)) {
        Application::ShowMessage(
            "This link was not opened: only links that begin with http:// or https:// and hold no quote, blank or "
            "control character are opened.\n\n" +
                link,
            MB_OK | MB_ICONWARNING);
        return;
    }
    OpenLink(link, hwnd_);
}

bool TFUpdate::OnCommand(int Id, int Code, HWND Control) {
    if (Code != BN_CLICKED)
        return false;
    switch (Id) {
        case IDC_BCHECK: BCheckClick(); return true;
        case IDC_BCOPYINFO: CopyLink(IDC_EINFO); return true;
        case IDC_BOPENINFO: OpenLinkOf(IDC_EINFO); return true;
        case IDC_BCOPYDOWN: CopyLink(IDC_EDOWN); return true;
        case IDC_BOPENDOWN: OpenLinkOf(IDC_EDOWN); return true;
        case IDC_BOK: End(kResultOK); return true;
    }
    return false;
}

bool TFUpdate::OnMessage(UINT Msg, WPARAM wParam, LPARAM lParam, INT_PTR& Result) {
    if (Msg == WM_FETCHDONE) {
        FetchDone(wParam);
        return true;
    }
    if (Msg == WM_DESTROY) {
        // Closed while a check runs: its thread is let go and posts nothing to a window that is gone.
        fetch_.reset();
        step_ = TStep::None;
        return false;
    }
    if (Msg == WM_SHOWSETUPERROR) {
        std::string text;
        text.swap(showError_);
        // The message can come before the dialog manager has shown the dialog: the user sees
        // the dialog first, then what went wrong above it.
        if (!IsWindowVisible(hwnd_)) {
            ShowWindow(hwnd_, SW_SHOWNORMAL);
            UpdateWindow(hwnd_);
        }
        if (!text.empty())
            Application::ShowException(std::runtime_error(text));
        return true;
    }
    return false;
}

void CheckForUpdates(const std::string& ProductId, THttpClient& Web, const std::string& Folder) {
    TFUpdate dialog;
    dialog.WebClient = &Web;
    dialog.Folder = Folder;
    dialog.Execute(ProductId);
}
