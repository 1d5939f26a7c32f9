// Server answers are outside input: both parsers must take anything and keep their promises.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "core/stringutils.h"
#include "core/updatetext.h"

namespace {

// A broken promise aborts the process, which the fuzzing engine reports as a crash together with
// the input that caused it.
void Check(bool Ok) {
    if (!Ok)
        std::abort();
}

// Every byte up to the space counts as blank, control bytes included; the cast keeps bytes above
// 0x7F positive, so they are never blank.
bool IsBlank(char C) {
    return static_cast<unsigned char>(C) <= ' ';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string text(reinterpret_cast<const char*>(Data), Size);
    const size_t semicolons = static_cast<size_t>(std::count(text.begin(), text.end(), ';'));

    std::vector<std::string> servers = ParseServerList(text);
    // Each semicolon may or may not leave an entry after it: "a;b" has one semicolon and may give
    // one or two entries.
    Check(servers.size() == semicolons || servers.size() == semicolons + 1);
    for (const std::string& s : servers) {
        Check(s.find(';') == std::string::npos);
        Check(s.empty() || (!IsBlank(s.front()) && !IsBlank(s.back())));
        // Entries are only trimmed and split, never rewritten, so each one appears somewhere in
        // the input as it stands.
        Check(text.find(s) != std::string::npos);
    }
    // A list from the network is taken only whole: every entry an address Velmora may ask.
    const bool acceptable = ServerListAcceptable(servers);
    // An empty list is never acceptable, even though no entry in it fails the address test.
    Check(acceptable == (!servers.empty() && std::all_of(servers.begin(), servers.end(), IsServerAddress)));
    for (const std::string& s : servers) {
        if (IsServerAddress(s))
            Check(IsOpenableLink(s) && s.size() <= kMaxServerAddress);
        if (IsOpenableLink(s))
            Check(IsWebLink(s) && std::none_of(s.begin(), s.end(), [](char c) {
                      return IsBlank(c) || c == '"' || c == '\'' || c == 0x7F;
                  }));
    }
    // What a check asks is either the typed address or the chosen entry, never a mix.
    const std::string typed = servers.empty() ? text : servers.front();
    const std::string chosen = ChosenServer(typed, text);
    // When the list is empty, typed is the whole text.
    Check(chosen == text || (IsServerAddress(chosen) && typed.find(chosen) != std::string::npos));

    TVersionAnswer answer = ParseVersionFile(text);
    // The fields found equal the semicolons, capped at three: "1.2;x" gives 1, and "a;b;c;d;"
    // gives 3.
    Check(answer.FieldsFound == static_cast<int>(std::min<size_t>(semicolons, 3)));
    Check(answer.Complete == (answer.FieldsFound >= 2));
    const std::string warning = IncompleteAnswerText(answer);
    Check(warning.empty() == (answer.FieldsFound == 3));
    Check(!answer.Unterminated || answer.FieldsFound < 3);
    if (answer.Unterminated)
        Check(warning.find("\";\"") != std::string::npos);
    const std::string fields[] = {answer.Latest, answer.Info, answer.Download};
    std::string prefix;
    for (int i = 0; i < 3; ++i) {
        Check(fields[i].find(';') == std::string::npos);
        if (i < answer.FieldsFound)
            prefix += fields[i] + ";";
        else
            Check(fields[i].empty());
    }
    // The found fields, each with its ';' added back, must start the input: for
    // "1.2;notes;url;rest" the prefix is "1.2;notes;url;".
    Check(text.compare(0, prefix.size(), prefix) == 0);

    // The string helpers with positions taken from the input, in and out of range.
    if (Size >= 2) {
        // Signed bytes give positions from -128 to 127, so both negative and past-the-end
        // positions reach the helpers.
        const int from = static_cast<int8_t>(Data[0]);
        const int to = static_cast<int8_t>(Data[1]);
        std::string part = CopyRange(text, from, to);
        Check(part.size() <= text.size());
        // With positions counted from 1 and both ends included, from 2 to 4 gives substr(1, 3).
        if (from >= 1 && to <= static_cast<int>(Size) && to >= from)
            Check(part == text.substr(from - 1, to - from + 1));
        // The pattern is 0 to 3 bytes long, starting at the third byte, and may be cut short at
        // the end of the input.
        const std::string pattern = text.substr(2, Data[0] % 4);
        // A start below 1 must throw a runtime_error.
        if (from < 1) {
            bool raised = false;
            try {
                SearchFrom(text, pattern, from, Data[1] & 1);
            } catch (const std::runtime_error&) {
                raised = true;
            }
            Check(raised);
        } else {
            int at = SearchFrom(text, pattern, from, Data[1] & 1);
            // A hit lies at or after from and ends inside the input; an empty pattern is never
            // found.
            Check(at == -1 || (at >= from && at + pattern.size() - 1 <= Size && !pattern.empty()));
            // The text at the hit is required to equal the pattern only when the low bit of the
            // second byte is set.
            if (at > 0 && (Data[1] & 1))
                Check(text.compare(at - 1, pattern.size(), pattern) == 0);
        }
    }
    return 0;
}
