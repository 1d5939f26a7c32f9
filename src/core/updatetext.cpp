#include "core/updatetext.h"

#include "core/stringutils.h"

namespace {

bool IsBlank(char C) {
    return static_cast<unsigned char>(C) <= ' ';
}

std::string Trimmed(const std::string& S) {
    size_t b = 0, e = S.size();
    while (b < e && IsBlank(S[b]))
        ++b;
    while (e > b && IsBlank(S[e - 1]))
        --e;
    return S.substr(b, e - b);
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

bool ServerListUsable(const std::vector<std::string>& Servers) {
    for (const std::string& s : Servers)
        if (IsWebLink(s))
            return true;
    return false;
}

TVersionAnswer ParseVersionFile(const std::string& Body) {
    TVersionAnswer answer;
    std::string* fields[] = {&answer.Latest, &answer.Info, &answer.Download};
    int a = 1;
    for (std::string* field : fields) {
        int b = SearchFrom(Body, ";", a);
        if (b < 0)
            break;
        *field = CopyRange(Body, a, b - 1);
        ++answer.FieldsFound;
        a = b + 1;
    }
    answer.Complete = answer.FieldsFound >= 2;
    return answer;
}
