/*
 * Puts text on the clipboard as CF_TEXT, retrying the open briefly and raising std::runtime_error
 * when any step fails.
 */
#include "ui/clipboard.h"

#include <cstring>
#include <stdexcept>

#include "win/handles.h"

void PutOnClipboard(HWND Owner, const std::string& Text, const std::string& What) {
    // Another program may hold the clipboard for a moment.
    bool open = false;
    // Up to ten tries 20 ms apart, about 200 ms in all, before giving up.
    for (int i = 0; i < 10 && !(open = OpenClipboard(Owner)); ++i)
        Sleep(20);
    if (!open)
        throw std::runtime_error("Cannot open the clipboard.");
    struct Closer {
        ~Closer() { CloseClipboard(); }
    } closer;
    EmptyClipboard();
    // The size counts the terminating zero, so empty Text still gets one byte.
    UniqueGlobal mem(GlobalAlloc(GMEM_MOVEABLE, Text.size() + 1));
    if (!mem)
        throw std::runtime_error("Not enough memory to copy the " + What + ".");
    if (void* p = GlobalLock(mem.Get())) {
        std::memcpy(p, Text.c_str(), Text.size() + 1);
        GlobalUnlock(mem.Get());
    }
    if (!SetClipboardData(CF_TEXT, mem.Get()))
        throw std::runtime_error("Cannot copy the " + What + " to the clipboard.");
    // The clipboard owns the memory now.
    mem.Detach();
}
