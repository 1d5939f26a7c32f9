// How Velmora hands a link (the update server's, the About box's) to Windows. A program Velmora
// starts runs with Velmora's rights: a browser started by an elevated Velmora would browse, and
// open whatever a page offers, as administrator.
#pragma once

#include <vector>

enum class TLinkWay {
    Shell,         // Velmora's own shell call: the process has no more rights than the user
    DesktopShell,  // the shell of the desktop (Explorer) starts it, with the signed-in user's rights
    ShowAddress,   // not opened: the address is shown for the user to copy and open
};

// The ways to try, in order, until one takes the link. An elevated process never opens a link
// itself, not even when the desktop's shell cannot: the address shown to copy always takes it.
std::vector<TLinkWay> LinkWays(bool Elevated);
