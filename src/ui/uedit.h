// The command edit dialog: caption and enabled flag of any command, and the program, parameters
// and priority class of a program, the priority class of a Startup-folder command, or the
// internal command and its time. The command changes only on OK.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/commands.h"
#include "core/windowsfamily.h"
#include "ui/dialog.h"

class TFEdit : public Dialog {
public:
    // Window class and caption: tests and automation find the dialog by them.
    static constexpr const char* kClassName = "TFEdit";
    static constexpr const char* kCaption = "Edit Command";

    // Control ids (none is IDOK or IDCANCEL: Enter and Escape must not reach OK and Cancel).
    enum : int {
        IDC_ECAP = 101,
        IDC_CBENABLED,
        IDC_CBCOMMAND,
        IDC_EPARI,
        IDC_EPARI_SPIN,
        IDC_CBPRIO,
        IDC_ECOMMAND,
        IDC_EPARAMS,
        IDC_BOK,
        IDC_BCANCEL,
        IDC_LCAP,
        IDC_LCOMMAND,
        IDC_LTIME,
        IDC_LPROGRAM,
        IDC_LPRIO,
        IDC_LPARAMS,
        IDC_RBEVERYONE,
        IDC_RBOWN,
    };

    // OsKind is the Windows family, which decides the priority classes offered.
    explicit TFEdit(uint8_t OsKind = osOther) : osKind_(OsKind) {}

    // Shows the dialog for Command over the main window and returns kResultOK or kResultCancel; nullptr
    // gives kResultCancel without showing anything.
    int Execute(TCommand* Command);

    // Asks, beside the caption, whose the command is: "For everyone" (ForEveryone set) or "Only for
    // this user"; a choice that is not Allowed cannot be picked. Without this call the dialog asks
    // nothing of the kind. Call it before Execute.
    void OfferWhose(bool ForEveryone, bool EveryoneAllowed, bool OwnAllowed);
    // After OK: whether the user chose "For everyone" (as offered, when nothing was asked).
    bool ForEveryone() const { return forEveryone_; }

    // The name of internal command Code as CBCommand lists it ("Delay" for 0); empty when
    // there is no such command.
    static std::string CommandName(uint32_t Code);

    TCommand* EditedCommand = nullptr;  // not owned

protected:
    bool OnInit() override;
    bool OnCommand(int Id, int Code, HWND Control) override;
    bool OnNotify(NMHDR* Header, LRESULT& Result) override;
    void OnClose() override;

private:
    void CreateControls();
    void FormShow();
    void BOKClick();
    void BCancelClick();
    void EParIStep(int Direction);
    void EParIExit();
    void SetEParI(int32_t Value);
    static void ShowGroup(const std::vector<HWND>& Group, bool Visible);

    HWND ECap = nullptr, CBEnabled = nullptr, CBCommand = nullptr, EParI = nullptr, EParISpin = nullptr,
         CBPrio = nullptr, ECommand = nullptr, EParams = nullptr;
    // "For everyone" and "Only for this user", when OfferWhose asked for them.
    HWND rbEveryone_ = nullptr, rbOwn_ = nullptr;
    bool offersWhose_ = false;
    bool forEveryone_ = true;
    bool everyoneAllowed_ = true;
    bool ownAllowed_ = true;
    // The panels: groups of controls shown and hidden together.
    std::vector<HWND> PCommand, PProgram, PParams;
    uint8_t osKind_;
};
