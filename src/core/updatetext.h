// The two texts of the update check: the server list ("update servers.txt" and the server's
// update/servers.txt) and the version file (update/<product>.txt).
#pragma once

#include <string>
#include <vector>

// Server base addresses, each followed by ";" (A;B; holds A and B). Entries are trimmed of
// spaces and control characters, so a line break at the end of the file is not part of the
// last address. "A;;B;" keeps its empty middle entry; a last entry without its ";" is kept,
// but what follows the last ";" makes no entry when it is empty or blank.
std::vector<std::string> ParseServerList(const std::string& Text);

// True for a text beginning with "http://" or "https://" (scheme in any letter case): the only
// links Velmora hands to the shell from what a server sent.
bool IsWebLink(const std::string& Text);

// True when at least one entry is a web link, i.e. a check can reach a server at all.
bool ServerListUsable(const std::vector<std::string>& Servers);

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
};

TVersionAnswer ParseVersionFile(const std::string& Body);
