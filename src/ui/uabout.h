// The About box: the product name with its version, the comments of the version information, a
// credit line that starts a mail to the author, the home page, and the logo banner that opens it.
#pragma once

#include <string>
#include <vector>

#include "ui/dialog.h"

class TFAbout : public Dialog {
public:
    // Window class and caption: tests and automation find the box by them.
    static constexpr const char* kClassName = "TFAbout";
    static constexpr const char* kCaption = "About";

    // Control ids (none is IDOK or IDCANCEL: Enter and Escape do not close the box).
    enum : int {
        IDC_IMAGE1 = 101,
        IDC_LABEL1,
        IDC_LABEL2,
        IDC_LABEL4,
        IDC_LABEL3,
        IDC_IMAGE2,
        IDC_BOK,
    };

    TFAbout() = default;

    // Shows the box modally, centred over the main window; kResultOK when BOK closed it, kResultCancel
    // for the close box.
    int Execute();

    // The texts of the two link labels and what they open.
    static std::string CreditText();
    static std::string HomePageText();

protected:
    bool OnInit() override;
    bool OnCommand(int Id, int Code, HWND Control) override;
    bool OnMessage(UINT Msg, WPARAM wParam, LPARAM lParam, INT_PTR& Result) override;

private:
    void CreateControls();
    void FormShow();
    void Label4Click();
    void Label3Click();
    void Image2Click();
    void BOKClick();
    bool IsLink(HWND Control) const;
    // The font of the link texts: 13 pixels high, or smaller as far as needed for Texts to fit.
    UniqueFont CreateLinkFont(const std::vector<std::string>& Texts) const;
    void FreePictures();

    HWND Label3 = nullptr, Label4 = nullptr, Image2 = nullptr;
    UniqueFont linkFont_;
    UniqueIcon logo_;
    UniqueBitmap banner_;
};
