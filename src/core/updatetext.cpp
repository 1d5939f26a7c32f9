/*
 * Parses the update check's server list and version file, and applies the rules for what of a
 * server's answer is used. Both parsers step from ";" to ";" with SearchFrom and CopyRange.
 * IsServerAddress builds on IsOpenableLink, which builds on IsWebLink, and DecideServerListUse
 * joins the list's verdict with AnsweredOverHttps.
 */
#include "core/updatetext.h"

#include "core/stringutils.h"

namespace {

// Bytes that would let a link reach the shell as more than one argument, or hide in it.
bool IsUnsafeLinkChar(char C) {
    // The cast keeps bytes from 0x80 up, such as UTF-8 letters, out of the c <= ' ' test. That
    // test catches the space and every control byte.
    const unsigned char c = static_cast<unsigned char>(C);
    return c <= ' ' || c == 0x7F || c == '"' || c == '\'';
}

bool StartsWithNoCase(const std::string& S, const char* Prefix) {
    size_t i = 0;
    for (; Prefix[i]; ++i)
        if (i >= S.size() || !CharsMatch(S[i], Prefix[i], false))
            return false;
    return true;
}

}  // namespace

std::vector<std::string> ParseServerList(const std::string& Text) {
    std::vector<std::string> servers;
    const int len = static_cast<int>(Text.size());
    // Positions start at 1, and each entry is CopyRange(a, b - 1), the text before its ";".
    // "A;;B;" gives "A", then "" (a = b = 3), then "B", and the loop stops once a passes the
    // length.
    int a = 1;
    while (a <= len) {
        int b = SearchFrom(Text, ";", a);
        if (b < 0) {
            // The last entry lost its ";": keep it unless nothing but blanks is left.
            std::string last = Trimmed(CopyRange(Text, a, len));
            if (!last.empty())
                servers.push_back(last);
            break;
        }
        servers.push_back(Trimmed(CopyRange(Text, a, b - 1)));
        a = b + 1;
    }
    return servers;
}

bool IsWebLink(const std::string& Text) {
    return StartsWithNoCase(Text, "http://") || StartsWithNoCase(Text, "https://");
}

bool IsOpenableLink(const std::string& Text) {
    if (!IsWebLink(Text))
        return false;
    for (char c : Text)
        if (IsUnsafeLinkChar(c))
            return false;
    return true;
}

bool IsServerAddress(const std::string& Text) {
    if (Text.size() > kMaxServerAddress || !IsOpenableLink(Text))
        return false;
    // "http://" alone, or a path with no host in front of it, names no server.
    const size_t host = Text.find("://") + 3;
    return host < Text.size() && Text[host] != '/' && Text[host] != '?' && Text[host] != '#';
}

bool ServerListAcceptable(const std::vector<std::string>& Servers) {
    if (Servers.empty())
        return false;
    for (const std::string& s : Servers)
        if (!IsServerAddress(s))
            return false;
    return true;
}

bool AnsweredOverHttps(const std::string& RequestUrl, const std::string& AnsweredUrl) {
    return StartsWithNoCase(RequestUrl, "https://") && StartsWithNoCase(AnsweredUrl, "https://");
}

TServerListUse DecideServerListUse(bool Acceptable, bool OverHttps, bool SameAsLocal) {
    // Acceptable is tested first, so a bad list is refused even over https. SameAsLocal matters
    // only over plain http.
    if (!Acceptable)
        return TServerListUse::Refuse;
    if (OverHttps)
        return TServerListUse::Replace;
    return SameAsLocal ? TServerListUse::Keep : TServerListUse::Show;
}

std::string ChosenServer(const std::string& Typed, const std::string& Selected) {
    std::string typed = Trimmed(Typed);
    return IsServerAddress(typed) ? typed : Selected;
}

TVersionAnswer ParseVersionFile(const std::string& Body) {
    TVersionAnswer answer;
    std::string* fields[] = {&answer.Latest, &answer.Info, &answer.Download};
    int a = 1;
    // For "0.9;I;D", Latest is "0.9" and Info is "I"; the missing third ";" stops the loop with
    // FieldsFound 2. The answer is Complete, and Unterminated because "D" is left over.
    for (std::string* field : fields) {
        int b = SearchFrom(Body, ";", a);
        if (b < 0)
            break;
        *field = CopyRange(Body, a, b - 1);
        ++answer.FieldsFound;
        a = b + 1;
    }
    answer.Complete = answer.FieldsFound >= 2;
    if (answer.FieldsFound < 3)
        answer.Unterminated = !Trimmed(CopyRange(Body, a, static_cast<int>(Body.size()))).empty();
    return answer;
}

std::string IncompleteAnswerText(const TVersionAnswer& Answer) {
    static const char* const kFields[] = {"the version", "the information link", "the download link"};
    const int found = Answer.FieldsFound;
    if (found >= 3)
        return std::string();
    std::vector<std::string> missing;
    if (Answer.Unterminated)
        missing.push_back(found == 2 ? std::string("the final \";\"")
                                     : std::string("the \";\" after ") + kFields[found]);
    // An unterminated field did arrive, only without its ";", so it is skipped here. "0.9;I;D"
    // gives only "the final ";"". "0.9" gives "the ";" after the version, the information link and
    // the download link are missing."
    for (int i = Answer.Unterminated ? found + 1 : found; i < 3; ++i)
        missing.push_back(kFields[i]);
    std::string text = "The update server's answer is incomplete: ";
    for (size_t i = 0; i < missing.size(); ++i) {
        if (i > 0)
            text += i + 1 == missing.size() ? " and " : ", ";
        text += missing[i];
    }
    return text + (missing.size() == 1 ? " is missing." : " are missing.");
}
