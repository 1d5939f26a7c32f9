#include "ui/links.h"

#include "win/runutils.h"

namespace {
std::function<void(const std::string&)> g_sink;
}

void OpenLink(const std::string& Target) {
    if (g_sink)
        g_sink(Target);
    else
        ShellOpen(Target);
}

void SetLinkSink(std::function<void(const std::string&)> Sink) {
    g_sink = std::move(Sink);
}
