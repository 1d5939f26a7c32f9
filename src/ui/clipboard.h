// Text onto the clipboard, as the dialogs' copy buttons put it there.
#pragma once

#include <windows.h>

#include <string>

// Replaces the clipboard's content with Text (CF_TEXT). Raises std::runtime_error, with What
// naming what was to be copied, when the clipboard cannot be had.
void PutOnClipboard(HWND Owner, const std::string& Text, const std::string& What);
