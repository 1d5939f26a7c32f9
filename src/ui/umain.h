// The main window of interactive mode: the Startup files and Run values Windows would start on
// the left, Velmora's own command list on the right, and the buttons that move entries between
// them. The window is a view over its session (win/mainsession.h), which holds the lists and
// carries out every change; the window keeps the views, the layout, the dialogs and the
// dispatch of clicks, and answers the session's questions with its boxes.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/commands.h"
#include "core/listplaces.h"
#include "core/scannedentries.h"
#include "core/timeline.h"
#include "ui/entrypages.h"
#include "ui/window.h"
#include "win/entryinfo.h"
#include "win/http.h"
#include "win/mainsession.h"

class TFMain : public BaseWindow<TFMain>, private TMainSession::TUser {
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
    // Posted by the background look when what it found about entries' programs can be taken.
    enum : UINT { WM_ENTRYINFO = WM_APP + 2 };
    static constexpr int kColumnCount = TCommandStore::kColumnCount;
    // The column that shows each program's impact at the last logon.
    static constexpr int kImpactColumn = TCommandStore::ColumnOfKey(TCommandStore::kImpactColumnKey);
    // The column "For" (whose each command is: "Everyone", or the user's name).
    static constexpr int kForColumn = TCommandStore::ColumnOfKey(TCommandStore::kForColumnKey);

    // Places are those of the machine's list (Velmora's folder); Own those of the running user's
    // own list (without them, where the running user keeps it).
    explicit TFMain(TListPlaces Places);
    TFMain(TListPlaces Places, TListPlaces Own);
    ~TFMain() override;

    // Creates the window (FormCreate runs inside); it becomes the application's main form.
    // Without Rights it opens read-only and says why in its notice line.
    bool Create(TMainSession::TMissingRights Rights = TMainSession::HasRights);
    // Offered beside the notice while rights are missing; true when a copy with them runs and this
    // window must close.
    void OfferRights(std::function<bool()> AskForRights) { askForRights_ = std::move(AskForRights); }

    // Shows Text in the notice line above the lists (the lists move down to make room for it),
    // with the button that asks for administrator rights at its end when WithRightsButton is set;
    // an empty Text takes the line away.
    void ShowNotice(const std::string& Text, bool WithRightsButton = false);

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
    // Remove entry (File menu, Delete on an entry page) and Put back removed entries.
    void RemoveEntry1Click();
    void PutBack1Click();

    void BElevateClick();
    void ShowPage(int Page);
    // True, after telling the user Why, when it is not empty: the change must not run.
    bool Refused(const std::string& Why);
    // The same for the machine's list (Open Commands, Save Commands As).
    bool RefusedWhileReadOnly();
    // Rebuilds the three views from the session's lists.
    void RefreshLists();
    // Runs a change to the lists; whatever happens, the views show the lists afterwards, so that
    // no row is left pointing at a command that an error part-way has already removed.
    template <class F>
    void Changing(F&& Change);
    // The items the selected rows of an entry page carry.
    template <class T>
    std::vector<T*> SelectedItems(const TEntryPage& Page) const;
    // The look at entries' programs: what the rows still lack is asked for, what came is shown.
    void AskForEntryInfo();
    void EntryInfoArrived();
    void ShowManagedPublishers();
    std::wstring CommandInfoKey(const TCommand& Command) const;
    std::vector<TCommandStore::TViewWidths> PageWidths() const;
    std::vector<int> SelectedCommandRows() const;
    std::vector<TCommand*> SelectedCommands() const;
    void SelectCommands(const std::vector<TCommand*>& Commands);
    TCommand* RowCommand(int Row) const;
    void AddNewCommand(uint8_t Kind);
    TCommandStore::TColumnWidths ColumnWidths() const;

    // The session's questions, answered with boxes over this window.
    void Tell(const std::string& Text, TTone Tone) override;
    bool DropInsteadOfRestoring(const TCommand& Command, const std::string& OtherProgram) override;
    bool StartThisCopyInstead(const std::string& RunData, const std::string& ExePath) override;

    TMainSession session_;
    TEntryPage startPage_, regPage_;
    TEntryInfos infos_;
    std::unique_ptr<TEntryInfoReader> reader_;
    THttpClient web_;
    std::function<bool()> askForRights_;
    // Why the last tick of a check box was not taken, told once the notification is over.
    std::string tickRefusal_;
    TMainSession::TMissingRights missingRights_ = TMainSession::HasRights;
    bool refreshing_ = false;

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
    // The newest run of the logon record, for the "Impact" column; none without a record.
    std::optional<TLogonRun> lastLogon_;
};
