/*
 * ShowMsg hands text to the sink installed by SetMessageSink, or to a message box when none is
 * set; ShowMsgFmt builds the text first.
 */
#include "win/launchmessages.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {
TMessageSink g_sink = nullptr;
}

void SetMessageSink(TMessageSink Sink) {
    g_sink = Sink;
}

void ShowMsg(const std::string& Text) {
    if (g_sink) {
        g_sink(Text);
        return;
    }
    MessageBoxA(nullptr, Text.c_str(), "Message", MB_ICONINFORMATION | MB_OK);
}

void ShowMsgFmt(const char* Format, ...) {
    va_list args;
    va_start(args, Format);
    va_list copy;
    // Measuring the length uses up a va_list, so it is measured on a copy and args stays fresh for
    // the real write.
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, Format, copy);
    va_end(copy);
    std::vector<char> buf(n > 0 ? static_cast<size_t>(n) + 1 : 1);
    std::vsnprintf(buf.data(), buf.size(), Format, args);
    va_end(args);
    ShowMsg(buf.data());
}
