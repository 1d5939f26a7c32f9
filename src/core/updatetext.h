// The two texts of the update check: the server list ("update servers.txt" and the server's
// update/servers.txt) and the version file (update/<product>.txt), and the rules that decide
// what of a server's answer Velmora uses.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The longest server address Velmora takes from a server or from the server box.
constexpr size_t kMaxServerAddress = 2048;

// Server base addresses, each followed by ";" (A;B; holds A and B). Entries are trimmed of
// spaces and control characters, so a line break at the end of the file is not part of the
// last address. "A;;B;" keeps its empty middle entry; a last entry without its ";" is kept,
// but what follows the last ";" makes no entry when it is empty or blank.
std::vector<std::string> ParseServerList(const std::string& Text);

// True for a text beginning with "http://" or "https://" (scheme in any letter case).
bool IsWebLink(const std::string& Text);

// A link from a server that Velmora may hand to the shell: a web link without a quote, blank
// or control character anywhere, so that the browser's command line gets it as one argument
// and nothing else.
bool IsOpenableLink(const std::string& Text);

// An update server's base address: an openable link that names a host, at most
// kMaxServerAddress characters long.
bool IsServerAddress(const std::string& Text);

// The server's list may replace the local one: it names at least one server and every entry
// is a server address (an empty entry is not).
bool ServerListAcceptable(const std::vector<std::string>& Servers);

// Whether a server's answer came over https all the way: asked at an https:// address and
// answered from one (AnsweredUrl: where the answer came from once redirections were followed;
// empty when that is unknown). A redirection from https to plain http ends the secure way, and
// one from http to https was itself sent in the clear, where anybody on the way could have
// pointed it at a server of their own.
bool AnsweredOverHttps(const std::string& RequestUrl, const std::string& AnsweredUrl);

// What becomes of the list of update servers a server sent.
enum class TServerListUse {
    Refuse,   // an entry is no server address: the local list stays, and the user is told
    Replace,  // it came over https: it replaces "update servers.txt"
    Show,     // it came over plain http and names other servers: shown, the local list stays
    Keep,     // it came over plain http and names the servers of the local list: nothing to do
};

// Acceptable: ServerListAcceptable. OverHttps: AnsweredOverHttps. SameAsLocal: it names the
// servers the local list names, in the same order. A list that came over plain http never
// replaces the local one: a man in the middle could make his servers Velmora's for good.
TServerListUse DecideServerListUse(bool Acceptable, bool OverHttps, bool SameAsLocal);

// The server a check asks: the text of the server box when it is a server address (blanks
// around it aside), otherwise the entry chosen in the list.
std::string ChosenServer(const std::string& Typed, const std::string& Selected);

// The version file: latest version;information link;download link; - each field ends at its ";"
// and anything after the third ";" is ignored. Fields are taken byte for byte (an invisible byte
// in the version makes it differ from ours, which is what the user should see).
struct TVersionAnswer {
    std::string Latest;
    std::string Info;
    std::string Download;
    // Number of ";" found, at most 3: the fields that arrived whole. A field whose ";" is missing
    // stays empty, text before the end included ("0.9;I;D" gives Download "").
    int FieldsFound = 0;
    // At least the version and the information link arrived (two ";"). A missing download link
    // alone still lets the check go on, with an empty download field.
    bool Complete = false;
    // The answer ends in a field's text without its ";" (not only blanks): "0.9;I;D" lacks the
    // final ";", not the download link.
    bool Unterminated = false;
};

TVersionAnswer ParseVersionFile(const std::string& Body);

// The warning for an answer that lacks fields, naming what is missing; empty when all three
// fields arrived.
std::string IncompleteAnswerText(const TVersionAnswer& Answer);
