// Links the dialogs open (home page, mail, update links) all go to the shell through here.
#pragma once

#include <functional>
#include <string>

// Hands Target to ShellOpen, or to the sink when one is set.
void OpenLink(const std::string& Target);

// Tests watch the links through a sink instead of starting a browser or a mail program; an
// empty sink gives the shell back.
void SetLinkSink(std::function<void(const std::string&)> Sink);
