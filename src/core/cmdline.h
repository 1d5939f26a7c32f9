// Run-value data: cutting it into program path and parameters, and building it again.
#pragma once

#include <functional>
#include <string>

// Cuts Data into the program path and its parameters (both emptied first):
// - Data that names an existing file as a whole is the program, with no parameters.
// - Leading spaces are skipped.
// - A program in double quotes runs to the closing quote (or the end); the quote is passed over.
// - Otherwise the program ends before the first space where the text so far names an existing
//   file (as Windows searches an unquoted path with spaces), or, when none does, at the first
//   space; that space is passed over.
// - One more space right after the program is passed over; the rest, as it stands, is Params.
// Only the space (32) separates. FileExists may be empty: then no file exists.
void SplitCommandLine(const std::string& Data,
                      std::string& FileName,
                      std::string& Params,
                      const std::function<bool(const std::string&)>& FileExists);

// True when Text holds an environment reference such as %SystemRoot%: a "%", a name of letters,
// digits and the punctuation Windows names use, and a "%". Spaces, quotes, backslashes, slashes,
// colons, "=" and control characters end a name, so "50% to 60%" is no reference.
bool HasEnvReference(const std::string& Text);

// The data written back for a program: "\"" + FileName + "\" " + Params (with empty Params the
// text ends in the space).
std::string QuotedCommandData(const std::string& FileName, const std::string& Params);

// The plain form of a program and its parameters as Run data: FileName in double quotes only where
// it needs them (it holds a space, is empty, or Params begins with a space, which the unquoted
// form would lose), then a space and Params when there are any. It splits back into FileName and
// Params (SplitsInto).
std::string PlainCommandData(const std::string& FileName, const std::string& Params);

// True when take-over could have cut Data into FileName and Params: SplitCommandLine gives them
// when FileName is the file that exists. So the data starts that program with those parameters,
// however it is quoted and spaced.
bool SplitsInto(const std::string& Data, const std::string& FileName, const std::string& Params);
