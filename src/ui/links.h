// Links the dialogs open (home page, mail, update links) all go to Windows through here.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "core/linkways.h"
#include "ui/dialog.h"

// Opens Target with the user's own rights: through the shell when Velmora is not elevated,
// through the desktop's shell when it is, and when the desktop cannot, it shows the address in a
// box over Owner (the active window when none is given) for the user to copy.
void OpenLink(const std::string& Target, HWND Owner = nullptr);

// Tests watch the links through a sink instead of starting a browser or a mail program. It is
// called in place of the shell and of the desktop's shell, with the way the link would go, and
// answers whether that way took the link. An empty sink gives Windows back.
using TLinkSink = std::function<bool(const std::string& Target, TLinkWay Way)>;
void SetLinkSink(TLinkSink Sink);

// The box that shows a link an elevated Velmora did not open, for the user to copy.
class TFLinkAddress : public Dialog {
public:
    // Window class: tests find the box by it.
    static constexpr const char* kClassName = "TFLinkAddress";

    enum : int {
        IDC_BCLOSE = IDCANCEL,  // Escape closes the box too
        IDC_LTEXT = 101,
        IDC_EADDRESS,
        IDC_BCOPY,
    };

    // Shows Address modally over Owner (the main window when Owner is null).
    int Execute(const std::string& Address, HWND Owner);

protected:
    bool OnInit() override;
    bool OnCommand(int Id, int Code, HWND Control) override;
    void OnCancel() override { End(kResultCancel); }

private:
    void BCopyClick();

    std::string address_;
};
