// Names of the files Velmora keeps in its storage folders. A command file may come from anywhere
// (Open Commands), so a start-menu command's FileName is checked before any path is made of it.
#pragma once

#include <string>
#include <string_view>

// True when Name is a plain file name that stays inside the folder it is appended to: not empty;
// no "\", "/" or ":"; no control character and none of * ? " < > | (which no file name holds);
// not "." or ".."; no trailing dot or blank (Windows strips them, so the name would mean another
// file); and not a device name (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, in any case, alone
// or before an extension, with or without blanks before the dot), which Windows opens as the
// device wherever it stands.
bool IsBareFileName(std::string_view Name);

// True when Windows opens Name as a device wherever it stands: CON, PRN, AUX, NUL, COM1 to COM9 or
// LPT1 to LPT9, in any case, alone or before an extension, with or without blanks before the dot.
bool IsDeviceName(std::string_view Name);

// The part of Path up to and including its last backslash or colon; empty when it has neither.
std::string DirectoryOf(const std::string& Path);

// The part of Path from its last dot on, when that dot comes after the last backslash and colon;
// otherwise empty.
std::string ExtensionOf(const std::string& Path);
