// The information box captioned "Message" that the launcher reports through.
#pragma once

#include <string>

void ShowMsg(const std::string& Text);
// Formats with the run time's printf rules (%s, %d) and shows the text with ShowMsg.
void ShowMsgFmt(const char* Format, ...);

// Where ShowMsg sends its text. The program always shows the real box; a test of the launcher
// routes the texts to itself so that it can see them without a box holding up the run.
using TMessageSink = void (*)(const std::string& Text);
void SetMessageSink(TMessageSink Sink);
