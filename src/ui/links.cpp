/*
 * Opens a link by trying, in order, the ways LinkWays gives for the process's elevation, and stops
 * at the first way that takes it. Once set, a sink stands in for the shell and desktop-shell ways.
 * The address-box way shows TFLinkAddress, a modal box with a read-only edit holding the address
 * and a button that copies it.
 */
#include "ui/links.h"

#include "ui/clipboard.h"
#include "win/desktopshell.h"
#include "win/processrights.h"
#include "win/runutils.h"

namespace {

// Empty until SetLinkSink is called; every OpenLink call shares it.
TLinkSink g_sink;

// The box's client area at 96 DPI.
constexpr int kBoxWidth = 420;
constexpr int kBoxHeight = 149;

// True when Way took the link. The shell reports nothing back, as it never did.
bool TakeLink(const std::string& Target, TLinkWay Way, HWND Owner) {
    // Showing the box always counts as taken, so no way after it is tried.
    if (Way == TLinkWay::ShowAddress) {
        TFLinkAddress box;
        box.Execute(Target, Owner ? Owner : GetActiveWindow());
        return true;
    }
    if (g_sink)
        return g_sink(Target, Way);
    if (Way == TLinkWay::DesktopShell)
        return OpenThroughDesktopShell(Target);
    // ShellOpen's result is not checked, so this way always counts as taken.
    ShellOpen(Target);
    return true;
}

}  // namespace

void OpenLink(const std::string& Target, HWND Owner) {
    for (TLinkWay way : LinkWays(ProcessIsElevated()))
        if (TakeLink(Target, way, Owner))
            return;
}

void SetLinkSink(TLinkSink Sink) {
    g_sink = std::move(Sink);
}

int TFLinkAddress::Execute(const std::string& Address, HWND Owner) {
    address_ = Address;
    owner_ = Owner;
    return ShowModal(kClassName, "Open Link", kBoxWidth, kBoxHeight);
}

bool TFLinkAddress::OnInit() {
    const DWORD button = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
    AddControl("STATIC",
               "Velmora runs as administrator, and a browser it started would too, so it asks the desktop to "
               "open links. The desktop could not open this one: copy the address and open it yourself.",
               WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 12, 12, 396, 60, IDC_LTEXT);
    HWND address = AddControl("EDIT", address_.c_str(), WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL | ES_READONLY, 12, 78,
                              396, 23, IDC_EADDRESS, WS_EX_CLIENTEDGE);
    AddControl("BUTTON", "Copy", button, 252, 112, 75, 25, IDC_BCOPY);
    AddControl("BUTTON", "Close", button, 333, 112, 75, 25, IDC_BCLOSE);
    // The address selected, so that Ctrl+C copies it as well.
    SetFocus(address);
    SendMessageA(address, EM_SETSEL, 0, -1);
    return false;
}

bool TFLinkAddress::OnCommand(int Id, int Code, HWND Control) {
    if (Id == IDC_BCOPY && Code == BN_CLICKED) {
        BCopyClick();
        return true;
    }
    return false;
}

void TFLinkAddress::BCopyClick() {
    // Selects the text again so the user sees what was copied.
    SendMessageA(Item(IDC_EADDRESS), EM_SETSEL, 0, -1);
    PutOnClipboard(hwnd_, address_, "link");
}
