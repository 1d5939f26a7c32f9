#include "core/ansitext.h"

bool ConvertsToAnsi(std::u16string_view Wide, const TToAnsi& ToAnsi, const TFromAnsi& FromAnsi, std::string& Ansi) {
    Ansi.clear();
    // A scan of a thousand values asks Windows nothing for plain ASCII.
    if (IsPlainAscii(Wide)) {
        Ansi.assign(Wide.begin(), Wide.end());
        return true;
    }
    // A zero inside would end the text early in every ...A call.
    if (Wide.find(u'\0') != std::u16string_view::npos) {
        ToAnsi(Wide, Ansi);
        return false;
    }
    if (!ToAnsi(Wide, Ansi))
        return false;
    if (Ansi.find('\0') != std::string::npos)
        return false;
    return FromAnsi(Ansi) == Wide;
}
