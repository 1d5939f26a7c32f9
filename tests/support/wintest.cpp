/*
 * Shared test support: Wine-style paths, temporary folders, file helpers, a move-only Process
 * handle, window and message-box reads, screen pictures and Run-key registry access. A crash
 * filter is installed while static objects are initialised, so it is in place before any test
 * runs. Cross-process reads follow one pattern: plain messages for values and RemoteBuffer memory
 * in the target process for messages that carry pointers. Fixture objects such as TempDir and
 * VelmCopy tie setup to construction and cleanup to destruction, so a test's folders and registry
 * values are removed even when it fails.
 */
#include "support/wintest.h"

#include <commctrl.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

namespace {
// A test that crashes ends its process at once with a line that says so. Without this Wine
// starts its debugger, whose crash dialog waits under Xvfb until CTest's time-out.
LPTOP_LEVEL_EXCEPTION_FILTER PreviousCrashFilter = nullptr;

// The earlier filter runs first. Only its request to continue execution is honoured; any other
// result is replaced by the report below.
LONG WINAPI ReportCrash(EXCEPTION_POINTERS* Info) {
    // The run time's own filter continues the exceptions it uses itself.
    if (PreviousCrashFilter) {
        LONG r = PreviousCrashFilter(Info);
        if (r == EXCEPTION_CONTINUE_EXECUTION)
            return r;
    }
    // current_test_info() is null outside a running test; the name parts below are then left
    // empty.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::fflush(stdout);
    // The temporary string made for the test name lives until the end of this full expression, so
    // the pointer stays valid for the whole fprintf call.
    std::fprintf(stderr, "\n*** The test process crashed: exception 0x%08lX at %p%s%s%s\n",
                 static_cast<unsigned long>(Info->ExceptionRecord->ExceptionCode),
                 Info->ExceptionRecord->ExceptionAddress, test ? " in " : "", test ? test->test_suite_name() : "",
                 test ? (std::string(".") + test->name()).c_str() : "");
    std::fflush(stderr);
    // Returned from an unhandled-exception filter, this ends the process instead of handing the
    // crash on to a debugger.
    return EXCEPTION_EXECUTE_HANDLER;
}

// Initialising this namespace-scope constant runs the lambda during static initialisation, before
// main and before gtest starts any test.
const bool CrashFilterSet = [] {
    PreviousCrashFilter = SetUnhandledExceptionFilter(ReportCrash);
    return true;
}();
}  // namespace

namespace wintest {

// Prefixes the drive Wine maps to the Unix root by default and turns slashes into backslashes,
// e.g. "/tmp/a" becomes "Z:\tmp\a". Only absolute Unix paths give a usable result.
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

// Build-tree paths: tools/<Name>.exe under VELM_BIN_DIR, and a path relative to VELM_SOURCE_DIR,
// both as Windows paths.
std::string ToolExe(const std::string& Name) {
    return WinPath(std::string(VELM_BIN_DIR) + "/tools/" + Name + ".exe");
}

std::string SourcePath(const std::string& Relative) {
    return WinPath(std::string(VELM_SOURCE_DIR) + "/" + Relative);
}

// Names are Tag-pid-counter under the temp folder, e.g. "velmapp-1234-3". The static counter is
// shared by every TempDir in the process. After each failed CreateDirectoryA the next number is
// tried, so an existing folder is never reused.
TempDir::TempDir(const std::string& Tag) {
    char tmp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, tmp);
    static unsigned counter = 0;
    for (;;) {
        char name[64];
        std::snprintf(name, sizeof name, "%s-%lu-%u", Tag.c_str(), GetCurrentProcessId(), ++counter);
        path_ = std::string(tmp) + name;
        if (CreateDirectoryA(path_.c_str(), nullptr))
            break;
    }
    // The trailing backslash lets callers append file names directly.
    path_ += '\\';
}

TempDir::~TempDir() {
    RemoveTree(path_);
}

// Truncates an existing file. Success needs every byte written and a successful fclose, which also
// flushes the buffer.
bool WriteFileBytes(const std::string& Path, const std::string& Data) {
    FILE* f = std::fopen(Path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(Data.data(), 1, Data.size(), f) == Data.size();
    return std::fclose(f) == 0 && ok;
}

// Data is cleared only once the file has opened, so a failed open leaves the caller's string as it
// was. Reading stops at the first fread that returns nothing.
bool ReadFileBytes(const std::string& Path, std::string& Data) {
    FILE* f = std::fopen(Path.c_str(), "rb");
    if (!f)
        return false;
    Data.clear();
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        Data.append(buf, n);
    std::fclose(f);
    return true;
}

// The error_code overload reports failures without throwing; a path that does not exist is simply
// left alone.
void RemoveTree(const std::string& Path) {
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(Path), ec);
}

// FALSE as the last argument lets the copy overwrite an existing file.
bool CopyFileTo(const std::string& From, const std::string& To) {
    return CopyFileA(From.c_str(), To.c_str(), FALSE) != 0;
}

Process::~Process() {
    if (h_)
        CloseHandle(h_);
}

// The source is emptied, so its destructor neither closes the moved handle nor reports an id.
Process::Process(Process&& o) noexcept : h_(o.h_), id_(o.id_) {
    o.h_ = nullptr;
    o.id_ = 0;
}

// Closes this object's own handle before taking the other's, so no handle is leaked or closed
// twice.
Process& Process::operator=(Process&& o) noexcept {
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

// The executable path is quoted in the command line so spaces in it survive argument parsing.
Process Process::Start(const std::string& Exe, const std::string& Args, const std::string& Dir) {
    Process p;
    std::string cmd = "\"" + Exe + "\"";
    if (!Args.empty())
        cmd += " " + Args;
    // Without Dir the working folder is the executable's own folder, e.g. "Z:\b\Velm.exe" runs in
    // "Z:\b"; a bare file name keeps the caller's folder.
    std::string dir = Dir;
    if (dir.empty()) {
        size_t cut = Exe.find_last_of("\\/");
        if (cut != std::string::npos)
            dir = Exe.substr(0, cut);
    }
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    // CreateProcessA may write into its command-line argument, so it gets a writable, terminated
    // copy.
    std::vector<char> buf(cmd.begin(), cmd.end());
    buf.push_back(0);
    if (CreateProcessA(Exe.c_str(), buf.data(), nullptr, nullptr, FALSE, 0, nullptr,
                       dir.empty() ? nullptr : dir.c_str(), &si, &pi)) {
        // Only the process handle is kept. When CreateProcessA fails, p stays empty with a null
        // handle and id 0.
        CloseHandle(pi.hThread);
        p.h_ = pi.hProcess;
        p.id_ = pi.dwProcessId;
    }
    return p;
}

// False when there is no handle, on timeout and on a wait error.
bool Process::Wait(DWORD Ms) {
    return h_ && WaitForSingleObject(h_, Ms) == WAIT_OBJECT_0;
}

// A Process without a handle also reports STILL_ACTIVE.
DWORD Process::ExitCode() const {
    DWORD code = STILL_ACTIVE;
    if (h_)
        GetExitCodeProcess(h_, &code);
    return code;
}

// Only a running process is terminated, with exit code 99, and the wait of up to 5 s lets ExitCode
// report that code afterwards.
void Process::Kill() {
    if (h_ && ExitCode() == STILL_ACTIVE) {
        TerminateProcess(h_, 99);
        WaitForSingleObject(h_, 5000);
    }
}

namespace {
struct EnumTop {
    DWORD pid;
    const char* cls;
    bool visibleOnly;
    std::vector<HWND>* out;
};

// Every window is checked in turn: the wrong process, a hidden window when VisibleOnly is set, or
// the wrong class skips it. Returning TRUE never stops the enumeration early.
BOOL CALLBACK EnumTopProc(HWND w, LPARAM l) {
    auto* e = reinterpret_cast<EnumTop*>(l);
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid != e->pid)
        return TRUE;
    if (e->visibleOnly && !IsWindowVisible(w))
        return TRUE;
    if (e->cls && ClassOf(w) != e->cls)
        return TRUE;
    e->out->push_back(w);
    return TRUE;
}

struct EnumKids {
    const char* cls;
    std::vector<HWND>* out;
};

BOOL CALLBACK EnumKidsProc(HWND w, LPARAM l) {
    auto* e = reinterpret_cast<EnumKids*>(l);
    if (!e->cls || ClassOf(w) == e->cls)
        e->out->push_back(w);
    return TRUE;
}
}  // namespace

std::vector<HWND> TopWindows(DWORD Pid, const char* ClassName, bool VisibleOnly) {
    std::vector<HWND> out;
    EnumTop e{Pid, ClassName, VisibleOnly, &out};
    EnumWindows(EnumTopProc, reinterpret_cast<LPARAM>(&e));
    return out;
}

// Checks only visible windows, keeping the first one enumerated; the result is nullptr when no
// check found any.
HWND WaitForTopWindow(DWORD Pid, const char* ClassName, DWORD Ms) {
    HWND found = nullptr;
    WaitUntil(
        [&] {
            auto w = TopWindows(Pid, ClassName, true);
            found = w.empty() ? nullptr : w.front();
            return found != nullptr;
        },
        Ms);
    return found;
}

// The text is cut to the count actually copied, since the length asked for first may be larger.
std::string WindowText(HWND Wnd) {
    // WM_GETTEXT across processes is marshalled by the system.
    int n = GetWindowTextLengthA(Wnd);
    std::string s(static_cast<size_t>(n) + 1, '\0');
    n = GetWindowTextA(Wnd, s.data(), n + 1);
    s.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return s;
}

std::string ClassOf(HWND Wnd) {
    char cls[256] = {};
    GetClassNameA(Wnd, cls, sizeof cls);
    return cls;
}

std::vector<HWND> Children(HWND Parent, const char* ClassName) {
    std::vector<HWND> out;
    EnumKids e{ClassName, &out};
    EnumChildWindows(Parent, EnumKidsProc, reinterpret_cast<LPARAM>(&e));
    return out;
}

// The search runs in Children's order and stops at the first window whose class and text (when
// Text is given) match.
HWND FindChild(HWND Parent, const char* ClassName, const char* Text) {
    for (HWND w : Children(Parent, ClassName))
        if (!Text || WindowText(w) == Text)
            return w;
    return nullptr;
}

namespace {
// A W x H picture as 32-bit pixels, top row first: what Draw(memory DC, screen DC, pixels)
// puts into a memory DC.
template <class F>
std::vector<uint32_t> Pixels(int W, int H, F Draw) {
    // Shared by ScreenPixels and IconPixels, so both give pictures in one layout. out is sized W x
    // H before the DIB exists.
    std::vector<uint32_t> out(static_cast<size_t>(W) * H);
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = W;
    // Negative height: a top-down DIB whose first row is the picture's top row.
    bi.bmiHeader.biHeight = -H;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bmp);
    Draw(mem, screen, static_cast<uint32_t*>(bits));
    GdiFlush();
    std::memcpy(out.data(), bits, out.size() * sizeof(uint32_t));
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return out;
}

// What the screen shows at X, Y.
std::vector<uint32_t> ScreenPixels(int X, int Y, int W, int H) {
    return Pixels(W, H,
                  [&](HDC Mem, HDC Screen, uint32_t*) { BitBlt(Mem, 0, 0, W, H, Screen, X, Y, SRCCOPY | CAPTUREBLT); });
}

// A system icon drawn on a plain background.
std::vector<uint32_t> IconPixels(LPCSTR Id, int W, int H, uint32_t Background) {
    return Pixels(W, H, [&](HDC Mem, HDC, uint32_t* Bits) {
        // Pre-filled pixels show through wherever the icon is transparent.
        std::fill_n(Bits, static_cast<size_t>(W) * H, Background);
        DrawIconEx(Mem, 0, 0, LoadIcon(nullptr, Id), W, H, 0, nullptr, DI_NORMAL);
    });
}

// Mean difference per colour channel of two pictures of the same size.
double PictureDistance(const std::vector<uint32_t>& A, const std::vector<uint32_t>& B) {
    double sum = 0;
    // Blue, green and red are compared and the top byte is skipped; B must hold at least A.size()
    // pixels. An empty A gives 0.
    for (size_t i = 0; i < A.size(); ++i)
        for (int shift = 0; shift < 24; shift += 8)
            sum += std::abs(static_cast<int>((A[i] >> shift) & 0xFF) - static_cast<int>((B[i] >> shift) & 0xFF));
    return A.empty() ? 0 : sum / (A.size() * 3.0);
}

// Order decides ties in the screen comparison: a later icon replaces the best only when strictly
// closer.
const LPCSTR kBoxIcons[] = {IDI_HAND, IDI_QUESTION, IDI_ASTERISK, IDI_EXCLAMATION};

// Which system icon a static control shows (IDI_HAND, ...; nullptr when none of them). In this
// process the handle tells. An icon handle of another process can neither be compared nor read
// here, so there the control's picture on the screen is compared with each system icon drawn on
// the same background, until one matches (the box may not have painted yet).
LPCSTR SystemIconOf(HWND Static, HICON Icon) {
    DWORD pid = 0;
    GetWindowThreadProcessId(Static, &pid);
    if (pid == GetCurrentProcessId()) {
        for (LPCSTR id : kBoxIcons)
            if (Icon == LoadIcon(nullptr, id))
                return id;
        return nullptr;
    }
    const int w = GetSystemMetrics(SM_CXICON), h = GetSystemMetrics(SM_CYICON);
    LPCSTR found = nullptr;
    // The control's top-left pixel serves as the background. A mean channel difference under 1.0
    // counts as a match.
    bool matched = WaitUntil(
        [&] {
            RECT r;
            if (!IsWindowVisible(Static) || !GetWindowRect(Static, &r) || r.right - r.left < w || r.bottom - r.top < h)
                return false;
            std::vector<uint32_t> shown = ScreenPixels(r.left, r.top, w, h);
            double best = 1e9;
            for (LPCSTR id : kBoxIcons) {
                // Each candidate is redrawn on that same background, so only the icon's own pixels
                // can differ.
                double d = PictureDistance(shown, IconPixels(id, w, h, shown[0]));
                if (d < best) {
                    best = d;
                    found = id;
                }
            }
            return best < 1.0;  // the same icon on the same background: all but equal
        },
        3000);
    return matched ? found : nullptr;
}
}  // namespace

// The first visible #32770 window with control 0xFFFF wins. Info is reset before filling, and
// IDI_EXCLAMATION leaves all three icon flags false.
bool FindMessageBox(DWORD Pid, MessageBoxInfo& Info) {
    for (HWND dlg : TopWindows(Pid, "#32770", true)) {
        HWND text = GetDlgItem(dlg, 0xFFFF);
        if (!text)
            continue;
        Info = MessageBoxInfo();
        Info.Wnd = dlg;
        Info.Caption = WindowText(dlg);
        Info.Text = WindowText(text);
        for (HWND b : Children(dlg, "Button"))
            Info.Buttons.push_back(WindowText(b));
        // The icon is a static control showing one of the system icons.
        for (HWND s : Children(dlg, "Static")) {
            HICON icon = reinterpret_cast<HICON>(SendMessageA(s, STM_GETICON, 0, 0));
            if (!icon)
                continue;
            LPCSTR id = SystemIconOf(s, icon);
            if (id == IDI_HAND)
                Info.HasErrorIcon = true;
            else if (id == IDI_QUESTION)
                Info.HasQuestionIcon = true;
            else if (id == IDI_ASTERISK)
                Info.HasInfoIcon = true;
        }
        return true;
    }
    return false;
}

bool WaitForMessageBox(DWORD Pid, MessageBoxInfo& Info, DWORD Ms) {
    return WaitUntil([&] { return FindMessageBox(Pid, Info); }, Ms);
}

bool PressButton(HWND Dialog, const std::string& Caption) {
    for (HWND b : Children(Dialog, "Button")) {
        if (WindowText(b) == Caption) {
            Click(b);
            return true;
        }
    }
    return false;
}

void Click(HWND Button) {
    PostMessageA(Button, BM_CLICK, 0, 0);
}

namespace {
// A block of memory in another process, for the list-view messages that take pointers.
class RemoteBuffer {
public:
    // Allocates inside the window owner's process so that pointers sent in messages are valid
    // there; Address() is nullptr if opening or allocating fails.
    RemoteBuffer(HWND Wnd, size_t Size) : size_(Size) {
        DWORD pid = 0;
        GetWindowThreadProcessId(Wnd, &pid);
        proc_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
        if (proc_)
            mem_ = VirtualAllocEx(proc_, nullptr, Size, MEM_COMMIT, PAGE_READWRITE);
    }
    ~RemoteBuffer() {
        if (mem_)
            VirtualFreeEx(proc_, mem_, 0, MEM_RELEASE);
        if (proc_)
            CloseHandle(proc_);
    }
    void* Address() const { return mem_; }
    bool Write(const void* Data, size_t Size, size_t Offset = 0) {
        SIZE_T n = 0;
        return mem_ && WriteProcessMemory(proc_, static_cast<char*>(mem_) + Offset, Data, Size, &n);
    }
    bool Read(void* Data, size_t Size, size_t Offset = 0) {
        SIZE_T n = 0;
        return mem_ && ReadProcessMemory(proc_, static_cast<char*>(mem_) + Offset, Data, Size, &n);
    }

private:
    HANDLE proc_ = nullptr;
    void* mem_ = nullptr;
    size_t size_;
};
}  // namespace

int ListViewCount(HWND LV) {
    return static_cast<int>(SendMessageA(LV, LVM_GETITEMCOUNT, 0, 0));
}

// The LVITEMA goes at offset 0 and the text area right after it; pszText holds the text area's
// address in the list view's process.
std::string ListViewText(HWND LV, int Row, int Column) {
    const size_t textSize = 1024;
    RemoteBuffer buf(LV, sizeof(LVITEMA) + textSize);
    LVITEMA item = {};
    item.iSubItem = Column;
    item.cchTextMax = textSize;
    item.pszText = static_cast<char*>(buf.Address()) + sizeof(LVITEMA);
    buf.Write(&item, sizeof item);
    LRESULT n = SendMessageA(LV, LVM_GETITEMTEXTA, Row, reinterpret_cast<LPARAM>(buf.Address()));
    std::string text(textSize, '\0');
    buf.Read(text.data(), textSize, sizeof(LVITEMA));
    text.resize(n > 0 ? std::min<size_t>(static_cast<size_t>(n), strnlen(text.data(), textSize)) : 0);
    return text;
}

// State image index 2 means checked and 1 unchecked; the index sits in bits 12 to 15, e.g. 0x2000
// gives 2.
bool ListViewChecked(HWND LV, int Row) {
    UINT state = static_cast<UINT>(SendMessageA(LV, LVM_GETITEMSTATE, Row, LVIS_STATEIMAGEMASK));
    return ((state & LVIS_STATEIMAGEMASK) >> 12) == 2;
}

bool ListViewSelected(HWND LV, int Row) {
    return (SendMessageA(LV, LVM_GETITEMSTATE, Row, LVIS_SELECTED) & LVIS_SELECTED) != 0;
}

// stateMask limits the change to the given bits. The item has to be written into the list view's
// process before the message is sent.
static void SetItemState(HWND LV, int Row, UINT State, UINT Mask) {
    RemoteBuffer buf(LV, sizeof(LVITEMA));
    LVITEMA item = {};
    item.stateMask = Mask;
    item.state = State;
    buf.Write(&item, sizeof item);
    SendMessageA(LV, LVM_SETITEMSTATE, Row, reinterpret_cast<LPARAM>(buf.Address()));
}

void ListViewSelect(HWND LV, int Row, bool Selected) {
    SetItemState(LV, Row, Selected ? LVIS_SELECTED : 0, LVIS_SELECTED);
}

void ListViewSetChecked(HWND LV, int Row, bool Checked) {
    SetItemState(LV, Row, INDEXTOSTATEIMAGEMASK(Checked ? 2 : 1), LVIS_STATEIMAGEMASK);
}

int ListBoxCount(HWND LB) {
    return static_cast<int>(SendMessageA(LB, LB_GETCOUNT, 0, 0));
}

// The buffer is sized from LB_GETTEXTLEN plus a terminator, and the result is cut to the count
// LB_GETTEXT returns.
std::wstring ListBoxTextW(HWND LB, int Row) {
    LRESULT len = SendMessageW(LB, LB_GETTEXTLEN, Row, 0);
    if (len <= 0)
        return std::wstring();
    std::wstring w(static_cast<size_t>(len) + 1, L'\0');
    len = SendMessageW(LB, LB_GETTEXT, Row, reinterpret_cast<LPARAM>(w.data()));
    w.resize(len > 0 ? static_cast<size_t>(len) : 0);
    return w;
}

// Holds up to 4095 characters plus the terminator; a failed or timed-out send gives an empty
// string.
std::wstring ControlTextW(HWND Wnd) {
    std::wstring w(4096, L'\0');
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(Wnd, WM_GETTEXT, w.size(), reinterpret_cast<LPARAM>(w.data()), SMTO_NORMAL, 5000, &result))
        return std::wstring();
    const size_t end = w.find(L'\0');
    if (end != std::wstring::npos)
        w.resize(end);
    return w;
}

std::string ListBoxText(HWND LB, int Row) {
    // Across processes Wine hands back UTF-16 here whatever the caller asked for: use the W form.
    LRESULT len = SendMessageW(LB, LB_GETTEXTLEN, Row, 0);
    if (len <= 0)
        return std::string();
    std::wstring w(static_cast<size_t>(len) + 1, L'\0');
    len = SendMessageW(LB, LB_GETTEXT, Row, reinterpret_cast<LPARAM>(w.data()));
    if (len <= 0)
        return std::string();
    // The first call measures the converted size and the second converts exactly len characters,
    // so no terminator enters the result.
    int n = WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(len), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(len), s.data(), n, nullptr, nullptr);
    return s;
}

// LB_SETSEL: the flag goes in wParam and the row in lParam.
void ListBoxSelect(HWND LB, int Row, bool Selected) {
    SendMessageA(LB, LB_SETSEL, Selected ? TRUE : FALSE, Row);
}

// Same folder and size rules as the picture reads, but the screen is blitted straight into a
// 24-bit bottom-up DIB, which is already in BMP row order.
std::string SaveScreenshot(HWND Wnd, const std::string& Name) {
    std::string dir;
    if (const char* env = std::getenv("VELM_SCREENSHOT_DIR"); env && *env)
        dir = env[0] == '/' ? WinPath(env) : env;
    else
        dir = WinPath(VELM_BIN_DIR "/../screenshots");
    CreateDirectoryA(dir.c_str(), nullptr);
    RECT r;
    if (Wnd)
        GetWindowRect(Wnd, &r);
    else
        r = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0)
        return std::string();
    // Let pending paints finish before the picture is taken.
    if (Wnd)
        RedrawWindow(Wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Sleep(300);
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    // A positive height makes the DIB bottom-up, so its bits can be written to the file unchanged.
    bi.bmiHeader.biHeight = h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY | CAPTUREBLT);
    GdiFlush();
    // The DIB pads each row to four bytes like a BMP row, e.g. w = 5 gives 16 bytes.
    DWORD stride = ((w * 3) + 3) & ~3u;
    DWORD imageSize = stride * h;
    BITMAPFILEHEADER fh = {};
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof fh + sizeof bi.bmiHeader;
    fh.bfSize = fh.bfOffBits + imageSize;
    std::string path = dir + "\\" + Name + ".bmp";
    std::string data(reinterpret_cast<const char*>(&fh), sizeof fh);
    data.append(reinterpret_cast<const char*>(&bi.bmiHeader), sizeof bi.bmiHeader);
    // The bits belong to the DIB section, so they are copied into data before the bitmap is
    // deleted below.
    data.append(static_cast<const char*>(bits), imageSize);
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return WriteFileBytes(path, data) ? path : std::string();
}

}  // namespace wintest

namespace wintest {

// The first query only learns the size. The buffer gets one extra zero byte so that a string
// stored without a terminator still ends in one.
bool ReadRunValue(HKEY Root, const std::string& Name, std::string& Data, DWORD* Type) {
    HKEY key;
    if (RegOpenKeyExA(Root, kRunKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0, size = 0;
    bool ok = RegQueryValueExA(key, Name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
    if (ok) {
        std::string buf(size + 1, '\0');
        ok = RegQueryValueExA(key, Name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &size) ==
             ERROR_SUCCESS;
        // size now holds the bytes actually returned.
        buf.resize(size);
        // For string types the stored terminator is dropped; other types, REG_MULTI_SZ included,
        // keep their raw bytes.
        if (type == REG_SZ || type == REG_EXPAND_SZ)
            buf.resize(strnlen(buf.c_str(), buf.size()));
        Data = buf;
        // Type is optional and is written only when the first query succeeded.
        if (Type)
            *Type = type;
    }
    RegCloseKey(key);
    return ok;
}

// RegCreateKeyExA opens the Run key, creating it first if it does not exist.
bool WriteRunValue(HKEY Root, const std::string& Name, const std::string& Data, DWORD Type) {
    HKEY key;
    if (RegCreateKeyExA(Root, kRunKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    // String types are stored with their terminator, e.g. "abc" as REG_SZ writes 4 bytes.
    DWORD size = static_cast<DWORD>(Data.size()) + ((Type == REG_SZ || Type == REG_EXPAND_SZ) ? 1 : 0);
    bool ok =
        RegSetValueExA(key, Name.c_str(), 0, Type, reinterpret_cast<const BYTE*>(Data.c_str()), size) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}

// Does nothing when the key cannot be opened; a value that does not exist is no error.
void DeleteRunValue(HKEY Root, const std::string& Name) {
    HKEY key;
    if (RegOpenKeyExA(Root, kRunKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return;
    RegDeleteValueA(key, Name.c_str());
    RegCloseKey(key);
}

// An unreadable key gives an empty list.
std::vector<std::string> RunValueNames(HKEY Root) {
    std::vector<std::string> names;
    HKEY key;
    if (RegOpenKeyExA(Root, kRunKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return names;
    for (DWORD i = 0;; ++i) {
        // 16384 characters is the registry's limit on a value name's length.
        char name[16384];
        // RegEnumValueA overwrites len with the name's length, so it is reset to the buffer size
        // before each call. Enumeration ends at the first call that does not succeed, normally
        // ERROR_NO_MORE_ITEMS.
        DWORD len = sizeof name;
        if (RegEnumValueA(key, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(name, len);
    }
    RegCloseKey(key);
    return names;
}

// The copy goes into its own "velmapp" TempDir, so files the program keeps beside itself stay
// apart from the build folder. A failed copy is not reported here.
VelmCopy::VelmCopy() : dir_("velmapp") {
    CopyFileTo(VelmExe(), Exe());
}

// Only the own Run value under HKEY_LOCAL_MACHINE is removed here; the folder goes when dir_ is
// destroyed after this body has run.
VelmCopy::~VelmCopy() {
    DeleteRunValue(HKEY_LOCAL_MACHINE, kOwnRunValue);
}

}  // namespace wintest
