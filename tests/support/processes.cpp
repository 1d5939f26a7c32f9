/*
 * Holds what every test process shares. A crash filter and a global test environment are both
 * registered during static initialisation, so they are in place before any test runs. Helpers map
 * Unix build paths onto Wine's Z: drive, a temporary folder removes itself, and whole files are
 * read and written. Process owns a child's handle and can only be moved; its private Start builds
 * the quoted command line, picks the working folder and optionally passes an inherited standard
 * error.
 */
#include "support/processes.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>
#include <tlhelp32.h>

namespace {
// A test that crashes ends its process at once with a line that says so. Without this Wine
// starts its debugger, whose crash dialog waits under Xvfb until CTest's time-out.
LPTOP_LEVEL_EXCEPTION_FILTER PreviousCrashFilter = nullptr;

// "module+offset" of an address, which addr2line or objdump on the module turns into a line.
void PrintWhere(const void* Address) {
    // The module is looked up from the address without taking a reference, so nothing has to be
    // released. An address 0x1a30 into a module loaded at 0x140000000 prints as "name+0x1a30".
    HMODULE module = nullptr;
    char name[MAX_PATH] = "?";
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCSTR>(Address), &module)) {
        GetModuleFileNameA(module, name, MAX_PATH);
        const char* base = std::strrchr(name, '\\');
        std::fprintf(
            stderr, "    %s+0x%llx\n", base ? base + 1 : name,
            static_cast<unsigned long long>(static_cast<const char*>(Address) - reinterpret_cast<const char*>(module)));
    } else {
        std::fprintf(stderr, "    %p\n", Address);
    }
}

// The frames above the fault, unwound from its context as far as the unwind data reaches.
void PrintStack(const CONTEXT* Fault) {
#if defined(_M_X64) || defined(__x86_64__)
    // A copy is unwound so the crash context itself stays intact. The walk stops after 24 frames
    // or at a zero return address.
    CONTEXT c = *Fault;
    for (int frame = 0; frame < 24 && c.Rip; ++frame) {
        PrintWhere(reinterpret_cast<const void*>(c.Rip));
        DWORD64 image = 0;
        PRUNTIME_FUNCTION f = RtlLookupFunctionEntry(c.Rip, &image, nullptr);
        if (!f) {
            // A leaf function: its return address is at the top of the stack.
            c.Rip = *reinterpret_cast<const DWORD64*>(c.Rsp);
            c.Rsp += 8;
            continue;
        }
        void* handlerData = nullptr;
        DWORD64 establisher = 0;
        RtlVirtualUnwind(UNW_FLAG_NHANDLER, image, c.Rip, f, &c, &handlerData, &establisher, nullptr);
    }
#else
    PrintWhere(reinterpret_cast<const void*>(Fault->Eip));
#endif
}

LONG WINAPI ReportCrash(EXCEPTION_POINTERS* Info) {
    // The run time's own filter continues the exceptions it uses itself.
    if (PreviousCrashFilter) {
        // The previous filter's answer is kept only when it resumes execution; any other answer
        // falls through to the report.
        LONG r = PreviousCrashFilter(Info);
        if (r == EXCEPTION_CONTINUE_EXECUTION)
            return r;
    }
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // stdout is flushed first so the test's own output appears before the crash line.
    std::fflush(stdout);
    // The temporary string holding the test name lives until this call ends, so its c_str stays
    // valid while fprintf reads it.
    std::fprintf(stderr, "\n*** The test process crashed: exception 0x%08lX at %p%s%s%s\n",
                 static_cast<unsigned long>(Info->ExceptionRecord->ExceptionCode),
                 Info->ExceptionRecord->ExceptionAddress, test ? " in " : "", test ? test->test_suite_name() : "",
                 test ? (std::string(".") + test->name()).c_str() : "");
    PrintStack(Info->ContextRecord);
    std::fflush(stderr);
    // Returning this ends the process with the exception code instead of passing the crash on to a
    // debugger.
    return EXCEPTION_EXECUTE_HANDLER;
}

// Runs before main, so a crash in any test is reported. The previous filter is kept so it can be
// chained.
const bool CrashFilterSet = [] {
    PreviousCrashFilter = SetUnhandledExceptionFilter(ReportCrash);
    return true;
}();

// A test that crashed or ran out of time leaves what it started running: a window of Velmora
// holding its single-instance semaphore would make every later test meet "already running".
// Each test process therefore begins by ending any Velmora or probe still running.
bool IsLeftover(const char* ExeName) {
    static const char* const kNames[] = {"Velm.exe",       "probe.exe",       "cpu_probe.exe",
                                         "cost_probe.exe", "ready_probe.exe", "startup_probe.exe"};
    for (const char* name : kNames)
        if (_stricmp(ExeName, name) == 0)
            return true;
    return false;
}

class LeftoversEnded : public ::testing::Environment {
public:
    void SetUp() override {
        HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        if (snap == INVALID_HANDLE_VALUE)
            return;
        PROCESSENTRY32 pe = {};
        pe.dwSize = sizeof pe;
        for (BOOL more = Process32First(snap, &pe); more; more = Process32Next(snap, &pe)) {
            if (pe.th32ProcessID == GetCurrentProcessId() || !IsLeftover(pe.szExeFile))
                continue;
            // A process that cannot be opened is left alone.
            HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pe.th32ProcessID);
            if (!h)
                continue;
            std::fprintf(stderr, "(ending %s, process %lu, left running by an earlier test)\n", pe.szExeFile,
                         static_cast<unsigned long>(pe.th32ProcessID));
            TerminateProcess(h, 99);
            // Waiting up to five seconds lets the process end and release what it held before the
            // first test starts.
            WaitForSingleObject(h, 5000);
            CloseHandle(h);
        }
        CloseHandle(snap);
    }
};

// gtest takes ownership of the environment and runs its SetUp before the first test.
const ::testing::Environment* const LeftoversEndedFirst = ::testing::AddGlobalTestEnvironment(new LeftoversEnded);
}  // namespace

namespace wintest {

std::string WinPath(const std::string& UnixPath) {
    std::string s = "Z:" + UnixPath;
    for (char& c : s)
        if (c == '/')
            c = '\\';
    return s;
}

std::string VelmExe() {
    return WinPath(VELM_BIN_DIR "/Velm.exe");
}

std::string ToolExe(const std::string& Name) {
    return WinPath(std::string(VELM_BIN_DIR) + "/tools/" + Name + ".exe");
}

std::string SourcePath(const std::string& Relative) {
    return WinPath(std::string(VELM_SOURCE_DIR) + "/" + Relative);
}

TempDir::TempDir(const std::string& Tag) {
    char tmp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, tmp);
    static unsigned counter = 0;
    for (;;) {
        char name[64];
        // Names have the form tag-pid-counter, such as "velm-4242-3". The counter is shared by
        // every TempDir in the process, and a name that already exists just moves on to the next
        // number.
        std::snprintf(name, sizeof name, "%s-%lu-%u", Tag.c_str(), GetCurrentProcessId(), ++counter);
        path_ = std::string(tmp) + name;
        if (CreateDirectoryA(path_.c_str(), nullptr))
            break;
    }
    // The backslash is added after creation so that operator/ can append a bare name.
    path_ += '\\';
}

TempDir::~TempDir() {
    RemoveTree(path_);
}

bool WriteFileBytes(const std::string& Path, const std::string& Data) {
    FILE* f = std::fopen(Path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(Data.data(), 1, Data.size(), f) == Data.size();
    // fclose is checked as well, because buffered bytes are written out there.
    return std::fclose(f) == 0 && ok;
}

bool ReadFileBytes(const std::string& Path, std::string& Data) {
    FILE* f = std::fopen(Path.c_str(), "rb");
    if (!f)
        return false;
    // Data is cleared only once the file has opened, so on failure it keeps its previous contents.
    Data.clear();
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        Data.append(buf, n);
    std::fclose(f);
    return true;
}

std::string FileText(const std::string& Path) {
    std::string data;
    return ReadFileBytes(Path, data) ? data : "(missing)";
}

bool Exists(const std::string& Path) {
    return GetFileAttributesA(Path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void RemoveTree(const std::string& Path) {
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(Path), ec);
}

bool CopyFileTo(const std::string& From, const std::string& To) {
    return CopyFileA(From.c_str(), To.c_str(), FALSE) != 0;
}

Process::~Process() {
    if (h_)
        CloseHandle(h_);
}

Process::Process(Process&& o) noexcept : h_(o.h_), id_(o.id_) {
    o.h_ = nullptr;
    o.id_ = 0;
}

Process& Process::operator=(Process&& o) noexcept {
    // Without this check, a self-move would close the handle it is about to keep.
    if (this != &o) {
        if (h_)
            CloseHandle(h_);
        h_ = o.h_;
        id_ = o.id_;
        o.h_ = nullptr;
        o.id_ = 0;
    }
    return *this;
}

Process Process::Start(const std::string& Exe, const std::string& Args, const std::string& Dir) {
    return Start(Exe, Args, Dir, nullptr);
}

Process Process::StartWithErrorFile(const std::string& Exe, const std::string& Args, const std::string& ErrorFile) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    // The handle is inheritable so the child receives its own copy. Shared read lets a test read
    // the file while the child is still writing.
    HANDLE err = CreateFileA(ErrorFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (err == INVALID_HANDLE_VALUE)
        return Process();
    Process p = Start(Exe, Args, "", err);
    // Only the parent's copy is closed here; the child's copy keeps the file open.
    CloseHandle(err);
    return p;
}

Process Process::Start(const std::string& Exe, const std::string& Args, const std::string& Dir, HANDLE Error) {
    Process p;
    // Exe is quoted so a path with spaces stays one argument. Args are appended as given.
    std::string cmd = "\"" + Exe + "\"";
    if (!Args.empty())
        cmd += " " + Args;
    std::string dir = Dir;
    if (dir.empty()) {
        size_t cut = Exe.find_last_of("\\/");
        if (cut != std::string::npos)
            dir = Exe.substr(0, cut);
    }
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    // With STARTF_USESTDHANDLES, the child's input and output are the null handles in si; only
    // standard error is set.
    if (Error) {
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdError = Error;
    }
    PROCESS_INFORMATION pi = {};
    // CreateProcessA may write into its command line, so it gets a writable copy.
    std::vector<char> buf(cmd.begin(), cmd.end());
    buf.push_back(0);
    // Handles are inherited only when an error handle is given, because that handle has to reach
    // the child.
    if (CreateProcessA(Exe.c_str(), buf.data(), nullptr, nullptr, Error ? TRUE : FALSE, 0, nullptr,
                       dir.empty() ? nullptr : dir.c_str(), &si, &pi)) {
        // The thread handle is not needed. A failed start leaves p without a handle, so Valid() is
        // false.
        CloseHandle(pi.hThread);
        p.h_ = pi.hProcess;
        p.id_ = pi.dwProcessId;
    }
    return p;
}

bool Process::Wait(DWORD Ms) {
    return h_ && WaitForSingleObject(h_, Ms) == WAIT_OBJECT_0;
}

DWORD Process::ExitCode() const {
    // A missing handle reads as STILL_ACTIVE, the same as a running process.
    DWORD code = STILL_ACTIVE;
    if (h_)
        GetExitCodeProcess(h_, &code);
    return code;
}

void Process::Kill() {
    // Only a running process is ended, with exit code 99, the same code the leftover sweep uses.
    if (h_ && ExitCode() == STILL_ACTIVE) {
        TerminateProcess(h_, 99);
        WaitForSingleObject(h_, 5000);
    }
}
}  // namespace wintest
