// The main window of interactive mode: the Startup files and Run values Windows would start on
// the left, Velmora's own command list on the right, and the buttons that move entries between
// them.
//
// The command list is never only in memory: the window asks its command store to save it after
// every change, and take-over saves it between its steps, so that a crash or a killed process at
// any moment leaves every startup entry in its Windows place, in the command file, or in both;
// the journal of the step in flight lets the next start settle the last case into one place.
// While the store is read-only (its file kept off, another copy editing, a step unsettled) every
// action that would move an entry or write the list is refused with the reason; the views show.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/commands.h"
#include "core/entries.h"
#include "ui/window.h"
#include "win/commandstore.h"
#include "win/http.h"
#include "win/listlock.h"

class TRegistry;

class TFMain : public BaseWindow<TFMain> {
public:
    static constexpr const char* kClassName = "TFMain";

    // Control ids; tests and automation find the controls by them.
    enum : int {
        IDC_PCMAIN = 1001,
        IDC_LBSTART,
        IDC_LBREGS,
        IDC_BMVUP,
        IDC_BMVDN,
        IDC_BUNMAN,
        IDC_BMAN,
        IDC_BDELETE,
        IDC_BNEWPROG,
        IDC_BNEWCOM,
        IDC_BEDIT,
        IDC_BTEST,
        IDC_LVCOMMS,
        IDC_LMANAGED,
        IDC_LPROGRAM,
        IDC_LCOMMAND,
        IDC_LNOTICE,
        IDC_BELEVATE,
    };
    enum : UINT_PTR { IDT_STARTUP = 1 };
    // Posted when a change was refused while the list is read-only: the reason is shown outside
    // the notification that asked for the change.
    enum : UINT { WM_TELLREADONLY = WM_APP + 1 };
    static constexpr int kColumnCount = TCommandStore::kColumnCount;

    TFMain();
    ~TFMain() override;

    // Creates the window (FormCreate runs inside); it becomes the application's main form.
    bool Create();
    // Why the process cannot write what Velmora writes (its folder, the machine's Run key).
    enum TMissingRights {
        NeedsRights,  // not elevated: an administrator's consent would give them
        CannotWrite,  // elevated, and still not allowed
    };
    // Called before Create: the window opens read-only and says why in its notice line.
    void OpenReadOnly(TMissingRights Why) {
        missingRights_ = Why;
        readOnlyAtStart_ = true;
    }
    // Offered beside the notice while rights are missing; true when a copy with them runs and this
    // window must close.
    std::function<bool()> AskForRights;

    // Rebuilds the three views from the lists.
    void RefreshLists();
    // Shows Text in the notice line above the lists (the lists move down to make room for it),
    // with the button that asks for administrator rights at its end when WithRightsButton is set;
    // an empty Text takes the line away.
    void ShowNotice(const std::string& Text, bool WithRightsButton = false);

    std::string ProductVersion;
    std::string Comments;
    THttpClient Web;

    // Owned; null before creation and after close. The store owns the command list and its files;
    // Reg is the one registry object, handed to the scans, take-over, restore and self-registration.
    std::unique_ptr<TRegistry> Reg;
    std::unique_ptr<TStartMenuList> StartMenuList;
    std::unique_ptr<TRegList> RegList;
    std::unique_ptr<TCommandStore> Store;
    // Held while this window may change the command list; without it the window is read-only.
    TListLock ListLock;
    bool Refreshing = false;

protected:
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    void CreateControls();
    void FormCreate();
    void FormClose();
    // Fonts for the window's DPI, given to every control.
    void ApplyFonts();
    // Places and sizes every control for the window's DPI and client size. Top is the room in
    // 96-DPI pixels left free above the controls (for a line of notice); the lists end where they
    // always end, so they give up that height.
    void LayoutControls(int Top);
    int TextWidth(HGDIOBJ Font, const char* Text) const;
    // Where the notice line's text and its button go: the text's size, the button's (0 without
    // one) and the line's height, at the window's width and font.
    struct TNoticeLine {
        SIZE Text = {0, 0};
        SIZE Button = {0, 0};
        int Height = 0;
    };
    TNoticeLine NoticeLine() const;
    // The pixels the notice line takes above the controls with its margin; 0 without a notice.
    int NoticeHeight() const;
    void FormResize(int Width, int Height);
    // The window moved to a monitor of another scale (or the scale changed).
    void FormDpiChanged(int NewDpi, const RECT& Suggested);
    void OnCommand(int Id, int Code);
    LRESULT OnNotify(NMHDR* Header);

    void StartupTimerTimer();
    void BManClick();
    void BManSClick();
    void BManRClick();
    void BUnManClick();
    void BMvUpClick();
    void BMvDnClick();
    void BDeleteClick();
    void BNewProgClick();
    void BNewComClick();
    void BEditClick();
    void BTestClick();
    void LVCommsChange(const NMLISTVIEW& Change);
    void Open1Click();
    void SaveCommandsAs1Click();
    void Exit1Click();
    void About1Click();
    void Checkforupdates1Click();
    void Lastlogon1Click();

    void RegisterSelf();
    void BElevateClick();
    void ShowPage(int Page);
    // True, after telling the user why, when the list is read-only and Action must not run.
    bool RefusedWhileReadOnly();
    void SettleStepLeftInFlight();
    std::vector<int> SelectedRows(HWND ListBox) const;
    std::vector<int> SelectedCommandRows() const;
    void SelectCommandRows(const std::vector<int>& Rows);
    TCommand* RowCommand(int Row) const;
    void AddNewCommand(uint8_t Kind);
    TCommandList& CommandList() { return Store->List(); }
    TCommandStore::TColumnWidths ColumnWidths() const;

    HWND PCMain = nullptr, LBStart = nullptr, LBRegs = nullptr, LVComms = nullptr, BEdit = nullptr, BTest = nullptr;
    HWND BMvUp = nullptr, BMvDn = nullptr, BUnMan = nullptr, BMan = nullptr, BDelete = nullptr, BNewProg = nullptr,
         BNewCom = nullptr, LManaged = nullptr, LProgram = nullptr, LCommand = nullptr, LNotice = nullptr,
         BElevate = nullptr;
    UniqueFont font_;
    UniqueFont labelFont_;
    bool closed_ = false;
    // In 96-DPI pixels: the room above the controls (the notice line's, 0 while there is none),
    // and the distances of the list view's right edge and the lists' bottom edge to the client
    // area's edges.
    int listsTop_ = 0;
    int rightMargin_ = 0;
    int bottomMargin_ = 0;
    std::string notice_;
    bool noticeButton_ = false;
    bool readOnlyAtStart_ = false;
    TMissingRights missingRights_ = NeedsRights;
};

// The main form of interactive mode; null in the logon run.
extern TFMain* FMain;
