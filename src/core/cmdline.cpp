/*
 * Cuts Run-value data into program and parameters, finds environment references in it, and builds
 * the data again in quoted or plain form. SplitCommandLine asks the caller's FileExists which
 * leading runs of words name a file. SplitsInto runs the same split with a test under which only
 * FileName exists, so a rebuilt form can be checked against the cut that take-over would make.
 */
#include "core/cmdline.h"

namespace {

// An empty FileExists counts as no file, so the split falls back to the first space.
bool Exists(const std::function<bool(const std::string&)>& FileExists, const std::string& Path) {
    return FileExists && FileExists(Path);
}

bool IsEnvNameChar(unsigned char C) {
    if (C < 32 || C == 127)
        return false;
    switch (C) {
        case ' ':
        case '%':
        case '=':
        case '"':
        case '\\':
        case '/':
        case ':': return false;
        default: return true;
    }
}

}  // namespace

void SplitCommandLine(const std::string& Data,
                      std::string& FileName,
                      std::string& Params,
                      const std::function<bool(const std::string&)>& FileExists) {
    FileName.clear();
    Params.clear();
    if (Exists(FileExists, Data)) {
        FileName = Data;
        return;
    }

    const size_t len = Data.size();
    size_t i = Data.find_first_not_of(' ');
    if (i == std::string::npos)
        return;  // empty or only spaces

    size_t next;  // first character after the program and its separator
    if (Data[i] == '"') {
        size_t close = Data.find('"', i + 1);
        if (close == std::string::npos) {
            FileName = Data.substr(i + 1);
            return;
        }
        FileName = Data.substr(i + 1, close - i - 1);
        next = close + 1;
    } else {
        // An unquoted path may hold spaces ("C:\Program Files\..."): like Windows, take the shortest
        // run of words that names an existing file, and the first word when none does.
        size_t cut = std::string::npos;
        for (size_t p = Data.find(' ', i); p != std::string::npos; p = Data.find(' ', p + 1)) {
            // A space right after another space is skipped, so no candidate name ends in a space.
            if (Data[p - 1] != ' ' && Exists(FileExists, Data.substr(i, p - i))) {
                cut = p;
                break;
            }
        }
        // When i is 0 the whole Data was already tested above; with leading spaces, " C:\a b.exe"
        // is tested here again as "C:\a b.exe".
        if (cut == std::string::npos && i > 0 && Exists(FileExists, Data.substr(i)))
            cut = len;  // after skipped spaces, the rest may still name a file as a whole
        if (cut == std::string::npos)
            cut = Data.find(' ', i);
        if (cut == std::string::npos) {
            FileName = Data.substr(i);
            return;
        }
        FileName = Data.substr(i, cut - i);
        // When cut is len the whole rest is the program, next is len and Params stays empty.
        next = cut < len ? cut + 1 : len;
    }
    // Example: for "a.exe  -x" with no file found, cut is 5, next is 6, Data[6] is a space, so
    // next is 7 and Params is "-x".
    if (next < len && Data[next] == ' ')
        ++next;
    Params = Data.substr(next);
}

bool HasEnvReference(const std::string& Text) {
    size_t p = Text.find('%');
    while (p != std::string::npos) {
        size_t q = p + 1;
        while (q < Text.size() && IsEnvNameChar(static_cast<unsigned char>(Text[q])))
            ++q;
        // The q > p + 1 test demands a non-empty name, so "%%" is no reference. Example: in "50%
        // to 60%" the name stops at the space after the first "%", and the last "%" has nothing
        // after it.
        if (q < Text.size() && Text[q] == '%' && q > p + 1)
            return true;
        // A "%" that closed nothing may open the next name.
        p = Text.find('%', q);
    }
    return false;
}

std::string QuotedCommandData(const std::string& FileName, const std::string& Params) {
    return "\"" + FileName + "\" " + Params;
}

std::string PlainCommandData(const std::string& FileName, const std::string& Params) {
    // Example: "a.exe" with Params " x" joins unquoted as "a.exe  x", which splits into Params
    // "x". Quoted, it splits back into " x", because only one extra space is passed over.
    const bool quoted =
        FileName.empty() || FileName.find(' ') != std::string::npos || (!Params.empty() && Params[0] == ' ');
    std::string data = quoted ? "\"" + FileName + "\"" : FileName;
    if (!Params.empty())
        data += " " + Params;
    return data;
}

bool SplitsInto(const std::string& Data, const std::string& FileName, const std::string& Params) {
    std::string fileName, params;
    // Only FileName counts as existing, so the cut lands where take-over would make it if that
    // file were on disk.
    SplitCommandLine(Data, fileName, params, [&FileName](const std::string& Path) { return Path == FileName; });
    return fileName == FileName && params == Params;
}
