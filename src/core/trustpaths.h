// What Velmora's logon run must be able to trust before it starts anything, worked out from the
// paths alone: the name options.ini may give the command file, the folders and files whose
// permissions are checked, and the folders where a bare program name is looked for.
#pragma once

#include <string>
#include <vector>

#include "core/appfiles.h"

// True when Name stands for a file in Velmora's own folder: not empty, and no "\", "/", ":" or
// "..", so that it can neither leave the folder nor name another drive or a stream.
bool IsOwnFolderFileName(const std::string& Name);

// The command file that a Commands= value of options.ini names: the value when it is a file name
// in Velmora's own folder, "comms.dat" otherwise.
std::string CommandFileNameOf(const std::string& CommandsValue);

// The extension every command list that Velmora keeps in its own folder has.
inline constexpr char kCommandFileExtension[] = ".dat";

// Why Name cannot be the name of a command list in Velmora's own folder, where Open Commands and
// Save Commands As keep the list they open or save, and where options.ini names it for the logon
// run; empty when it can be. Such a name is a plain file name (IsBareFileName: no folder, no device
// name such as CON or COM1 whatever its extension, no dot or blank at its end, which Windows would
// drop), ends in ".dat" (so it is none of Velmora's other files: options.ini, a journal, the
// program), and reads back from Commands= as itself (no "..", no blank at its start).
std::string CommandFileNameFault(const std::string& Name);

enum class TTrustKind {
    File,    // nobody else may write or append to it, delete it, change its permissions or take it
    Folder,  // as a file, and nobody else may add files or folders to it or delete what it holds
    Parent,  // a folder above Velmora's: nobody else may delete, rename or replace what it holds
};

struct TTrustPath {
    std::string Path;
    TTrustKind Kind;
};

// The paths the logon run checks, in this order: the folders above Folder from the root down,
// Folder itself, options.ini, the command file (a name in Folder) and the Run values kept beside
// it (core/takenrunvalues.h), the storage root and those of
// the folders found in it (StorageNames) whose names are numbers. Folders are given without a
// trailing backslash, except a root ("C:\", "\\server\share\").
std::vector<TTrustPath> LogonTrustPaths(const std::string& Folder,
                                        const std::string& CommandFile,
                                        const std::vector<std::string>& StorageNames);

// Whether a folder in the storage root is one of the storage folders: its name is a number, as
// the index of a Startup folder is written.
bool IsStorageFolderName(const std::string& Name);

// One numbered storage folder as found on disk, with the names of the files in it.
struct TStoredFolder {
    std::string Name;
    std::vector<std::string> Files;
};

// What the logon run and self-registration check: LogonTrustPaths, with Velmora's own program
// (Executable, a full path; none when empty) right after Folder, and every file of a numbered
// storage folder right after its folder. Both are started at logon: whoever may replace one runs
// code in the session.
std::vector<TTrustPath> LogonTrustPaths(const std::string& Folder,
                                        const std::string& Executable,
                                        const std::string& CommandFile,
                                        const std::vector<TStoredFolder>& Storage);

// Whether Path names a place on a network share by its text alone: "\\server\share\...",
// "\\?\UNC\..." or "\\.\UNC\..." ("/" counts as "\"). A drive letter may stand for a share
// too; only Windows can tell (DriveRootOf gives the root to ask about).
bool IsNetworkPath(const std::string& Path);

// The root of Path's drive letter ("C:\"), also behind "\\?\" or "\\.\"; empty when Path has none.
std::string DriveRootOf(const std::string& Path);

// Whether a path in Windows' device namespace ("\Device\Mup\server\share\...") lies behind
// the network redirector.
bool IsNetworkDevicePath(const std::string& DevicePath);

// The folders above Folder, from the root down; none when Folder is a root or has no root that
// Velmora knows ("C:\", "\\server\share\", "\\?\C:\").
std::vector<std::string> ParentFolders(const std::string& Folder);

// Where a bare program name ("ctfmon.exe") is looked for, in order: the system folder, the
// Windows folder, then the entries of PATH (quotes removed) that are absolute paths. Velmora's own
// folder (OwnDir) and the current folder (empty, "." or any relative entry) are never among them.
std::vector<std::string> ProgramSearchFolders(const std::string& SystemDir,
                                              const std::string& WindowsDir,
                                              const std::string& PathValue,
                                              const std::string& OwnDir);
