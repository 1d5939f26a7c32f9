/*
 * Works out from the text of paths alone what Velmora's logon run relies on: whether options.ini
 * may name a command list, the ordered folders and files whose permissions are checked, which
 * paths lie on a network share, and where a bare program name is looked for. RootLength underlies
 * the path work. WithoutTrailingBackslashes, ParentFolders, LogonTrustPaths and
 * ProgramSearchFolders all measure a root with it, so a path with no root it knows has no parents
 * and is never a search folder. Letters are compared through CharsMatch, and BeginsWith lets
 * either slash stand for a backslash of its prefix.
 */
#include "core/trustpaths.h"

#include "core/filenames.h"
#include "core/listplaces.h"
#include "core/stringutils.h"
#include "core/takenrunvalues.h"

namespace {

// At is where the root would begin: 0 for a plain path, 4 behind "\\?\". Only a backslash after
// the colon counts, so "C:/x" and "C:x" have no drive root.
bool IsDriveRoot(const std::string& Path, size_t At) {
    auto letter = [](char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z'); };
    return Path.size() >= At + 3 && letter(Path[At]) && Path[At + 1] == ':' && Path[At + 2] == '\\';
}

// The length of Path's root with its backslash ("C:\" 3, "\\server\share\" up to the share's
// backslash), or 0 when Path has none of the roots Velmora knows.
size_t RootLength(const std::string& Path) {
    if (IsDriveRoot(Path, 0))
        return 3;
    // This test must come before the one for "\\", which also matches; otherwise "?" would be
    // taken for a server name. Behind "\\?\" only a drive root is known, so "\\?\UNC\..." gives 0.
    if (Path.compare(0, 4, "\\\\?\\") == 0)
        return IsDriveRoot(Path, 4) ? 7 : 0;
    // For "\\srv\data\x" the server's backslash is at 5 and the share's at 10, so the root is
    // "\\srv\data\" (11). An empty server or share name, or "\\srv\data" with no backslash after
    // the share, gives 0.
    if (Path.compare(0, 2, "\\\\") == 0) {
        size_t server = Path.find('\\', 2);
        if (server == std::string::npos || server == 2)
            return 0;
        size_t share = Path.find('\\', server + 1);
        if (share == server + 1)
            return 0;
        return share == std::string::npos ? 0 : share + 1;
    }
    return 0;
}

// Backslashes go only down to the root: "C:\" stays as it is, while "C:\A\\" becomes "C:\A".
std::string WithoutTrailingBackslashes(std::string Path) {
    size_t root = RootLength(Path);
    while (Path.size() > root && Path.back() == '\\')
        Path.pop_back();
    return Path;
}

// Trailing backslashes are stripped first, so "C:\A\" and "C:\A" compare equal. Unlike BeginsWith,
// a "/" here does not match a "\".
bool SameFolder(const std::string& A, const std::string& B) {
    std::string a = WithoutTrailingBackslashes(A), b = WithoutTrailingBackslashes(B);
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!CharsMatch(a[i], b[i], false))
            return false;
    return true;
}

bool IsSeparator(char C) {
    return C == '\\' || C == '/';
}

// Whether Path begins with Prefix, "\\" matching either separator and letters either case.
bool BeginsWith(const std::string& Path, const std::string& Prefix) {
    if (Path.size() < Prefix.size())
        return false;
    for (size_t i = 0; i < Prefix.size(); ++i) {
        if (Prefix[i] == '\\' ? !IsSeparator(Path[i]) : !CharsMatch(Path[i], Prefix[i], false))
            return false;
    }
    return true;
}

}  // namespace

// Digits only, with no limit on their count: "007" passes, while "" and "-1" do not.
bool IsStorageFolderName(const std::string& Name) {
    if (Name.empty())
        return false;
    for (char c : Name)
        if (c < '0' || c > '9')
            return false;
    return true;
}

bool IsOwnFolderFileName(const std::string& Name) {
    return !Name.empty() && Name.find_first_of("\\/:") == std::string::npos && Name.find("..") == std::string::npos;
}

// Only IsOwnFolderFileName's checks apply here. A value that CommandFileNameFault turns down, for
// instance for its extension, is still used as it stands.
std::string CommandFileNameOf(const std::string& CommandsValue) {
    return IsOwnFolderFileName(CommandsValue) ? CommandsValue : std::string(kDefaultCommandFile);
}

// The first check that fails names the fault, so "a:b." is reported as no plain file name, not as
// a name ending in a dot.
std::string CommandFileNameFault(const std::string& Name) {
    if (Name.empty())
        return "no file is named";
    if (Name.find_first_of("\\/:") != std::string::npos)
        return "it is no plain file name";
    if (Name.find("..") != std::string::npos)
        return "options.ini cannot name a file whose name holds \"..\"";
    if (Name.back() == '.' || Name.back() == ' ')
        return "Windows drops a dot or blank at the end of a file name";
    if (Name.front() == ' ')
        return "options.ini cannot name a file whose name begins with a blank";
    if (IsDeviceName(Name))
        return "Windows keeps that name for a device";
    if (!IsBareFileName(Name))
        return "it is no plain file name";
    if (!SameTextAscii(ExtensionOf(Name), kCommandFileExtension))
        return "the name of a command list ends in \"" + std::string(kCommandFileExtension) + "\"";
    return std::string();
}

// For "C:\A\B\Velmora\" the path is stripped, its root is 3 long, and the backslashes at 4 and 6
// give "C:\", "C:\A" and "C:\A\B". The folder itself is not among them.
std::vector<std::string> ParentFolders(const std::string& Folder) {
    std::string path = WithoutTrailingBackslashes(Folder);
    size_t root = RootLength(path);
    std::vector<std::string> parents;
    if (root == 0 || path.size() <= root)
        return parents;
    parents.push_back(path.substr(0, root));
    for (size_t cut = path.find('\\', root); cut != std::string::npos; cut = path.find('\\', cut + 1))
        parents.push_back(path.substr(0, cut));
    return parents;
}

// Each storage name becomes a folder with no files, and no executable is listed.
std::vector<TTrustPath> LogonTrustPaths(const std::string& Folder,
                                        const std::string& CommandFile,
                                        const std::vector<std::string>& StorageNames) {
    std::vector<TStoredFolder> storage;
    for (const std::string& name : StorageNames)
        storage.push_back({name, {}});
    return LogonTrustPaths(Folder, std::string(), CommandFile, storage);
}

std::vector<TTrustPath> LogonTrustPaths(const std::string& Folder,
                                        const std::string& Executable,
                                        const std::string& CommandFile,
                                        const std::vector<TStoredFolder>& Storage) {
    const std::string folder = WithoutTrailingBackslashes(Folder);
    std::vector<TTrustPath> paths;
    for (std::string& parent : ParentFolders(folder))
        paths.push_back({std::move(parent), TTrustKind::Parent});
    paths.push_back({folder, TTrustKind::Folder});
    if (!Executable.empty())
        paths.push_back({Executable, TTrustKind::File});
    // After stripping, only a root still ends in a backslash, so "C:\" gives "C:\options.ini" and
    // not "C:\\options.ini".
    const std::string dir = !folder.empty() && folder.back() == '\\' ? folder : folder + "\\";
    paths.push_back({dir + kOptionsFileName, TTrustKind::File});
    paths.push_back({dir + CommandFile, TTrustKind::File});
    // What Unmanage writes back into the Run keys, the machine's among them.
    paths.push_back({TakenRunValuesPathOf(dir + CommandFile), TTrustKind::File});
    const std::string storage = dir + kStorageFolderName;
    paths.push_back({storage, TTrustKind::Folder});
    for (const TStoredFolder& stored : Storage) {
        if (!IsStorageFolderName(stored.Name))
            continue;
        const std::string numbered = storage + "\\" + stored.Name;
        paths.push_back({numbered, TTrustKind::Folder});
        for (const std::string& file : stored.Files)
            paths.push_back({numbered + "\\" + file, TTrustKind::File});
    }
    return paths;
}

bool IsNetworkPath(const std::string& Path) {
    // Behind "\\?\" or "\\.\" only "UNC\" means a share, so "\\?\C:\x" is local. These prefixes
    // are tested first because they also begin with "\\".
    if (BeginsWith(Path, "\\\\?\\") || BeginsWith(Path, "\\\\.\\"))
        return BeginsWith(Path.substr(4), "UNC\\");
    return BeginsWith(Path, "\\\\");
}

std::string DriveRootOf(const std::string& Path) {
    // A letter and a colon are enough: "C:" and "C:foo" both give "C:\", and "\\?\d:\x" gives
    // "d:\" in its own case.
    const size_t at = BeginsWith(Path, "\\\\?\\") || BeginsWith(Path, "\\\\.\\") ? 4 : 0;
    auto letter = [](char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z'); };
    if (Path.size() < at + 2 || !letter(Path[at]) || Path[at + 1] != ':')
        return std::string();
    return Path.substr(at, 2) + "\\";
}

bool IsNetworkDevicePath(const std::string& DevicePath) {
    for (const char* redirector : {"\\Device\\Mup\\", "\\Device\\LanmanRedirector\\", "\\Device\\WebDavRedirector\\"})
        if (BeginsWith(DevicePath, redirector))
            return true;
    return false;
}

std::vector<std::string> ProgramSearchFolders(const std::string& SystemDir,
                                              const std::string& WindowsDir,
                                              const std::string& PathValue,
                                              const std::string& OwnDir) {
    std::vector<std::string> folders;
    // SystemDir and WindowsDir go through this filter too. An entry is dropped when RootLength
    // finds no root (empty, ".", relative, "C:/x") or when it is OwnDir. Duplicates are kept.
    auto add = [&](std::string Folder) {
        Folder = WithoutTrailingBackslashes(Folder);
        if (RootLength(Folder) == 0 || (!OwnDir.empty() && SameFolder(Folder, OwnDir)))
            return;
        folders.push_back(std::move(Folder));
    };
    add(SystemDir);
    add(WindowsDir);
    size_t start = 0;
    // Quotes are removed wherever they stand: "C:\T;;.;"D:\Bin\"" keeps "C:\T" and "D:\Bin". A
    // trailing ";" leaves an empty last entry, which add drops.
    for (;;) {
        size_t end = PathValue.find(';', start);
        std::string entry = PathValue.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::string unquoted;
        for (char c : entry)
            if (c != '"')
                unquoted += c;
        add(unquoted);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return folders;
}
