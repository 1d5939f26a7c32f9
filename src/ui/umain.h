// The main window of interactive mode: the Startup files and Run values Windows would start on
// the left, Velmora's own command list on the right, and the buttons that move entries between
// them.
//
// The command list is never only in memory: it is saved (with options.ini naming it) after every
// change, and take-over saves it between its steps, so that a crash or a killed process at any
// moment leaves every startup entry in its Windows place, in the command file, or in both.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "core/commands.h"
#include "core/entries.h"
#include "ui/window.h"
#include "win/http.h"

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
    };
    enum : UINT_PTR { IDT_STARTUP = 1 };
    static constexpr int kColumnCount = 5;

    TFMain();
    ~TFMain() override;

    // Creates the window (FormCreate runs inside); it becomes the application's main form.
    bool Create();
    // Rebuilds the three views from the lists.
    void RefreshLists();

    std::string ProductVersion;
    std::string Comments;
    THttpClient Web;

    // Owned; null before creation and after close.
    std::unique_ptr<TStartMenuList> StartMenuList;
    std::unique_ptr<TRegList> RegList;
    std::unique_ptr<TCommandList> CommandList;
    bool Refreshing = false;

protected:
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    void CreateControls();
    void FormCreate();
    void FormClose();
    void RememberLayout();
    void FormResize(int Width, int Height);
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

    void ShowPage(int Page);
    std::vector<int> SelectedRows(HWND ListBox) const;
    std::vector<int> SelectedCommandRows() const;
    void SelectCommandRows(const std::vector<int>& Rows);
    TCommand* RowCommand(int Row) const;
    void AddNewCommand(uint8_t Kind);

    // Saving: the command file under ListFileName in AppDir, then options.ini when the name it
    // holds is not the list's any more. Raises the file error.
    void SaveCommands(TCommandList& List);
    void SaveOptions(bool WithWidths);
    // Keeps a copy of AppDir + Name, which is about to be overwritten with the command file
    // Incoming, under a free name, and tells the user where.
    void KeepCopyOf(const std::string& Name, const std::string& Incoming);

    HWND PCMain = nullptr, LBStart = nullptr, LBRegs = nullptr, LVComms = nullptr, BEdit = nullptr, BTest = nullptr;
    HWND BMvUp = nullptr, BMvDn = nullptr, BUnMan = nullptr, BMan = nullptr, BDelete = nullptr, BNewProg = nullptr,
         BNewCom = nullptr, LManaged = nullptr, LProgram = nullptr, LCommand = nullptr;
    HFONT font_ = nullptr;
    HFONT labelFont_ = nullptr;
    std::unique_ptr<TRegistry> reg_;
    int columnWidths_[kColumnCount] = {150, 150, 150, 150, 150};
    // The name options.ini holds for the command file, as last written or read.
    std::string optionsCommands_;
    // The command file named at start exists but could not be read: it is never written in
    // this run, and the list is saved under keptOffName_ instead.
    bool keepOff_ = false;
    std::string keptOffName_;
    bool closed_ = false;
    // Where the controls that follow the window's edges were at creation, and the client size.
    RECT anchoredRects_[4] = {};
    int designClientWidth_ = 0;
    int designClientHeight_ = 0;
    bool layoutKnown_ = false;
};

// The main form of interactive mode; null in the logon run.
extern TFMain* FMain;
