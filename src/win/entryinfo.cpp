/*
 * Works out, for each command or file entry, which program it would start, whether that program is
 * present, and who published it. ProgramOfRunData reads a command line the way the logon run would
 * and picks out the program (or, for rundll32, the DLL). LookAt decides whether a job is command
 * text, a shortcut to read, or a plain path, then checks the drive and file through
 * ProgramStateOf. TEntryInfoReader runs LookAt on one worker thread, started by the first Add, and
 * queues the results under a mutex. It posts a single message to the window until Take collects
 * what has gathered.
 */
#include "win/entryinfo.h"

#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

#include <cwctype>

#include "core/trustpaths.h"
#include "win/executable.h"
#include "win/publisher.h"
#include "win/registry.h"
#include "win/widetext.h"

namespace {

// Only text with a '%' is expanded. A failure (0) or a result needing more than 4096 characters
// (the call then returns the size it needs) leaves the text as given.
std::wstring Expanded(const std::wstring& Text) {
    if (Text.find(L'%') == std::wstring::npos)
        return Text;
    wchar_t buffer[4096];
    const DWORD n = ExpandEnvironmentStringsW(Text.c_str(), buffer, 4096);
    return n > 0 && n <= 4096 ? std::wstring(buffer) : Text;
}

bool IsFileW(const std::wstring& Path) {
    const DWORD attributes = GetFileAttributesW(Path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A dot counts only after the last separator: "C:\my.dir\prog" has no extension, "C:\dir\prog.v2"
// has one.
bool HasExtension(const std::wstring& Path) {
    const size_t slash = Path.find_last_of(L"\\/");
    const size_t dot = Path.rfind(L'.');
    return dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash);
}

std::wstring LowerW(std::wstring Text) {
    for (wchar_t& c : Text)
        c = static_cast<wchar_t>(std::towlower(c));
    return Text;
}

// Only blanks and tabs are trimmed; text that is all blanks gives an empty string.
std::wstring Trimmed(const std::wstring& Text) {
    const size_t first = Text.find_first_not_of(L" \t");
    if (first == std::wstring::npos)
        return std::wstring();
    const size_t last = Text.find_last_not_of(L" \t");
    return Text.substr(first, last - first + 1);
}

// Where the logon run looks for a bare program name.
std::wstring SearchBare(const std::wstring& Name) {
    char system[MAX_PATH] = {}, windows[MAX_PATH] = {}, path[8192] = {};
    GetSystemDirectoryA(system, MAX_PATH);
    GetSystemWindowsDirectoryA(windows, MAX_PATH);
    GetEnvironmentVariableA("PATH", path, sizeof path);
    // Folders are tried in ProgramSearchFolders' order. In each, the name as given wins over the
    // name with ".exe", which is tried only when the name has no extension.
    for (const std::string& folder : ProgramSearchFolders(system, windows, path, ExecutableFolder())) {
        std::wstring candidate = AnsiToWide(folder) + L"\\" + Name;
        if (IsFileW(candidate))
            return candidate;
        if (!HasExtension(Name) && IsFileW(candidate + L".exe"))
            return candidate + L".exe";
    }
    return std::wstring();
}

// No separator and no drive colon: "notepad" is bare, "C:notepad" is not.
bool IsBare(const std::wstring& Path) {
    return Path.find_first_of(L"\\/:") == std::wstring::npos;
}

// A path as the program would be started: a bare name found where the logon run looks, a path
// without an extension with the ".exe" that CreateProcess adds.
std::wstring Located(const std::wstring& Path) {
    if (Path.empty())
        return Path;
    // ".exe" is added only when the path itself is no file and the ".exe" one is. Otherwise the
    // path stays, even if missing.
    if (!IsBare(Path))
        return !HasExtension(Path) && !IsFileW(Path) && IsFileW(Path + L".exe") ? Path + L".exe" : Path;
    const std::wstring found = SearchBare(Path);
    // A bare name found nowhere stays bare, and ProgramStateOf then reports it NotFound without
    // touching the disk.
    return found.empty() ? Path : found;
}

// 32-bit Velmora on 64-bit Windows: the system folder it sees is the 32-bit one.
std::wstring NativeSystemPath(const std::wstring& Path) {
#ifdef _WIN64
    return Path;
#else
    if (!HasTwoRegistryViews())
        return Path;
    wchar_t windows[MAX_PATH] = {};
    GetSystemWindowsDirectoryW(windows, MAX_PATH);
    const std::wstring system = LowerW(std::wstring(windows) + L"\\system32\\");
    // Compared without case: "C:\Windows\System32\x.exe" becomes "C:\Windows\Sysnative\x.exe",
    // which a 32-bit process reads as the 64-bit folder.
    if (LowerW(Path.substr(0, system.size())) != system)
        return Path;
    return std::wstring(windows) + L"\\Sysnative\\" + Path.substr(system.size());
#endif
}

// A shortcut's target and arguments, through the shell.
bool ReadShortcut(const std::wstring& Path, std::wstring& Target, std::wstring& Arguments) {
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link))))
        return false;
    bool read = false;
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        if (SUCCEEDED(file->Load(Path.c_str(), STGM_READ))) {
            wchar_t target[MAX_PATH * 2] = {}, arguments[4096] = {};
            // SLGP_RAWPATH keeps environment variables in the target, so Expanded fills them in.
            // The arguments are kept as stored.
            link->GetPath(target, MAX_PATH * 2, nullptr, SLGP_RAWPATH);
            link->GetArguments(arguments, 4096);
            Target = Expanded(target);
            Arguments = arguments;
            read = true;
        }
        file->Release();
    }
    link->Release();
    return read;
}

std::wstring PublisherCached(const std::wstring& Program, std::unordered_map<std::wstring, std::wstring>& Publishers) {
    // Keyed by the lowercased path, so the same program in another case is looked up once. An
    // empty publisher is cached too and is not asked again.
    const std::wstring key = LowerW(Program);
    auto found = Publishers.find(key);
    if (found != Publishers.end())
        return found->second;
    const std::wstring publisher = PublisherOf(Program);
    Publishers.emplace(key, publisher);
    return publisher;
}

}  // namespace

std::wstring ProgramOfRunData(const std::wstring& Data) {
    const std::wstring data = Trimmed(Expanded(Data));
    if (data.empty())
        return std::wstring();
    std::wstring program, rest;
    if (data[0] == L'"') {
        const size_t end = data.find(L'"', 1);
        // Without a closing quote the program runs to the end of the text and nothing is left for
        // the arguments.
        program = data.substr(1, end == std::wstring::npos ? std::wstring::npos : end - 1);
        rest = end == std::wstring::npos ? std::wstring() : data.substr(end + 1);
    } else {
        // As CreateProcess reads an unquoted command line: the shortest prefix ending at a blank
        // that names a file, else the first word.
        size_t cut = std::wstring::npos;
        // For "C:\Program Files\App\a.exe -x", "C:\Program" is no file but "C:\Program
        // Files\App\a.exe" is, so the cut falls there and "-x" is the rest. The last pass, with at
        // at npos, tests the whole text.
        for (size_t at = data.find(L' ');; at = data.find(L' ', at + 1)) {
            const std::wstring prefix = data.substr(0, at);
            if (IsFileW(prefix) || (!HasExtension(prefix) && IsFileW(prefix + L".exe"))) {
                cut = at;
                break;
            }
            if (at == std::wstring::npos)
                break;
        }
        if (cut == std::wstring::npos && !IsFileW(data))
            cut = data.find(L' ');
        program = data.substr(0, cut);
        rest = cut == std::wstring::npos ? std::wstring() : data.substr(cut + 1);
    }
    program = Located(Trimmed(program));
    const size_t slash = program.find_last_of(L"\\/");
    const std::wstring name = LowerW(slash == std::wstring::npos ? program : program.substr(slash + 1));
    // For rundll32 the DLL in the arguments is what the entry runs, so its path is returned and
    // its publisher is the one shown.
    if (name == L"rundll32.exe" || name == L"rundll32") {
        // The DLL is what the entry runs: "a.dll,Entry x" or "\"C:\\x y\\a.dll\",Entry".
        std::wstring dll = Trimmed(rest);
        if (!dll.empty() && dll[0] == L'"') {
            const size_t end = dll.find(L'"', 1);
            dll = dll.substr(1, end == std::wstring::npos ? std::wstring::npos : end - 1);
        } else {
            // Unquoted, the DLL name ends at the first comma or blank.
            dll = dll.substr(0, dll.find_first_of(L", "));
        }
        if (!dll.empty())
            return Located(Trimmed(dll));
    }
    return program;
}

TProgramState ProgramStateOf(const std::wstring& Path) {
    if (Path.empty() || IsBare(Path))
        return TProgramState::NotFound;
    std::wstring root;
    // A missing or unknown drive letter is unavailable. A removable, network or optical drive is
    // also unavailable when its root cannot be read, as with an empty card reader. A fixed drive
    // skips that root check.
    if (Path.size() >= 2 && Path[1] == L':') {
        root = Path.substr(0, 2) + L"\\";
        const UINT type = GetDriveTypeW(root.c_str());
        if (type == DRIVE_NO_ROOT_DIR || type == DRIVE_UNKNOWN)
            return TProgramState::DriveNotAvailable;
        if ((type == DRIVE_REMOVABLE || type == DRIVE_REMOTE || type == DRIVE_CDROM) &&
            GetFileAttributesW(root.c_str()) == INVALID_FILE_ATTRIBUTES)
            return TProgramState::DriveNotAvailable;
    } else if (Path.compare(0, 2, L"\\\\") == 0) {
        // \\server\share\: the share is the drive.
        const size_t server = Path.find(L'\\', 2);
        // "\\srv\share\app\a.exe" gives the root "\\srv\share\". Without a separator after the
        // share name, the whole path is the root.
        const size_t share = server == std::wstring::npos ? server : Path.find(L'\\', server + 1);
        root = share == std::wstring::npos ? Path : Path.substr(0, share + 1);
        if (GetFileAttributesW(root.c_str()) == INVALID_FILE_ATTRIBUTES)
            return TProgramState::DriveNotAvailable;
    }
    // Checked through NativeSystemPath, so a 32-bit build still sees the 64-bit system folder.
    return IsFileW(NativeSystemPath(Path)) ? TProgramState::Found : TProgramState::NotFound;
}

TEntryInfo LookAt(const TEntryInfoJob& Job, std::unordered_map<std::wstring, std::wstring>& Publishers) {
    TEntryInfo info;
    std::wstring program;
    // Job.File false: Text is a Run value's data rather than a path.
    if (!Job.File) {
        program = ProgramOfRunData(Job.Text);
    } else if (LowerW(Job.Text.size() >= 4 ? Job.Text.substr(Job.Text.size() - 4) : std::wstring()) == L".lnk") {
        std::wstring target, arguments;
        // An unreadable shortcut gives an empty TEntryInfo with its default program state.
        if (!ReadShortcut(Job.Text, target, arguments))
            return info;
        info.Command = arguments.empty() ? target : L"\"" + target + L"\" " + arguments;
        // A shortcut to something that is not a file (a shell folder, a web page) has nothing to
        // look at.
        if (target.empty())
            return info;
        program = target;
    } else {
        program = Job.Text;
    }
    info.Program = ProgramStateOf(program);
    // The publisher is read only for a program that was found, through the path the file was found
    // at.
    if (info.Program == TProgramState::Found)
        info.Publisher = PublisherCached(NativeSystemPath(program), Publishers);
    return info;
}

TEntryInfoReader::TEntryInfoReader(HWND Window, UINT Message) : window_(Window), message_(Message) {}

TEntryInfoReader::~TEntryInfoReader() {
    {
        // Pending jobs are dropped under the lock. Run checks stop_ before taking a job, so the
        // worker ends after the job it is on.
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void TEntryInfoReader::Add(std::vector<TEntryInfoJob> Jobs) {
    if (Jobs.empty())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (TEntryInfoJob& job : Jobs)
            jobs_.push_back(std::move(job));
        // The worker starts with the first non-empty Add and runs until destruction.
        if (!thread_.joinable())
            thread_ = std::thread([this] { Run(); });
    }
    wake_.notify_all();
}

std::vector<std::pair<std::wstring, TEntryInfo>> TEntryInfoReader::Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Clearing posted_ lets the next result post a fresh message. Moving out empties results_ for
    // the next round.
    posted_ = false;
    return std::move(results_);
}

void TEntryInfoReader::Run() {
    // Shortcuts are read through the shell's objects, which want a single-threaded apartment.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::unordered_map<std::wstring, std::wstring> publishers;
    for (;;) {
        TEntryInfoJob job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
            if (stop_)
                break;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Outside the lock, so Add and Take never wait on the disk or the shell.
        TEntryInfo info = LookAt(job, publishers);
        std::lock_guard<std::mutex> lock(mutex_);
        results_.emplace_back(std::move(job.Key), std::move(info));
        // One message for whatever has come in until the window takes it.
        if (!posted_) {
            posted_ = true;
            PostMessageA(window_, message_, 0, 0);
        }
    }
    // S_FALSE (already initialised) also counts as success and needs its CoUninitialize too.
    if (SUCCEEDED(com))
        CoUninitialize();
}
