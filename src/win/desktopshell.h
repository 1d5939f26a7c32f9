// Starting a link or a program through the shell of the desktop (Explorer), so that it runs with
// the rights of the user signed in at the desktop instead of those of an elevated Velmora.
#pragma once

#include <string>

// Asks the desktop's Explorer, through the Shell.Application object of its desktop folder view,
// to open Target with the "open" verb. True when the desktop's shell took the request; false
// when there is no such shell to ask (another shell, Explorer not running, an older Windows) or
// it refused.
bool OpenThroughDesktopShell(const std::string& Target);
