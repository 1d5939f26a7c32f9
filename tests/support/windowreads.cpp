/*
 * Finds windows by enumerating them with a filter (process, class, visibility) passed through
 * LPARAM, and reads them with window messages. Message boxes are recognised by their text control
 * 0xFFFF and summed up in a MessageBoxInfo. An icon in another process is identified by comparing
 * screen pixels with freshly drawn system icons. List-view messages that take a pointer get a
 * RemoteBuffer allocated inside the window's process. List-box and plain-text reads rely on the
 * system's own marshalling, with room sized for any row.
 */
#include "support/windowreads.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>

#include "support/screenshots.h"

namespace wintest {

namespace {
struct EnumTop {
    DWORD pid;
    const char* cls;
    bool visibleOnly;
    std::vector<HWND>* out;
};

// Returning TRUE keeps the enumeration going, so every matching window is collected in enumeration
// order. The cheap process-id test runs before the class-name read.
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

// Only visible windows count. found keeps the first window of the last check, or nullptr if no
// check found one.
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

// The length reported first can exceed the text actually copied, so the string is cut to the count
// GetWindowTextA returns, or to empty when it returns 0.
std::string WindowText(HWND Wnd) {
    // WM_GETTEXT across processes is marshalled by the system.
    int n = GetWindowTextLengthA(Wnd);
    std::string s(static_cast<size_t>(n) + 1, '\0');
    n = GetWindowTextA(Wnd, s.data(), n + 1);
    s.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return s;
}

// Names longer than 255 characters come back cut short.
std::string ClassOf(HWND Wnd) {
    char cls[256] = {};
    GetClassNameA(Wnd, cls, sizeof cls);
    return cls;
}

// EnumChildWindows also visits grandchildren, so a control inside a group or a child dialog is
// found too.
std::vector<HWND> Children(HWND Parent, const char* ClassName) {
    std::vector<HWND> out;
    EnumKids e{ClassName, &out};
    EnumChildWindows(Parent, EnumKidsProc, reinterpret_cast<LPARAM>(&e));
    return out;
}

// A null Text matches the first child of the class; a null ClassName matches any class.
HWND FindChild(HWND Parent, const char* ClassName, const char* Text) {
    for (HWND w : Children(Parent, ClassName))
        if (!Text || WindowText(w) == Text)
            return w;
    return nullptr;
}

namespace {
// The order matters for the screen comparison: a distance that ties keeps the earlier icon,
// because only a strictly smaller one replaces it.
const LPCSTR kBoxIcons[] = {IDI_HAND, IDI_QUESTION, IDI_ASTERISK, IDI_EXCLAMATION};

// Which system icon a static control shows (IDI_HAND, ...; nullptr when none of them). In this
// process the handle tells. An icon handle of another process can neither be compared nor read
// here, so there the control's picture on the screen is compared with each system icon drawn on
// the same background, until one matches (the box may not have painted yet).
LPCSTR SystemIconOf(HWND Static, HICON Icon) {
    DWORD pid = 0;
    GetWindowThreadProcessId(Static, &pid);
    // Inside this process LoadIcon returns the same shared handle the control holds, so a plain
    // handle comparison is enough.
    if (pid == GetCurrentProcessId()) {
        for (LPCSTR id : kBoxIcons)
            if (Icon == LoadIcon(nullptr, id))
                return id;
        return nullptr;
    }
    const int w = GetSystemMetrics(SM_CXICON), h = GetSystemMetrics(SM_CYICON);
    LPCSTR found = nullptr;
    bool matched = WaitUntil(
        [&] {
            RECT r;
            // A hidden control, or one smaller than an icon, is not ready yet, so this check fails
            // and is tried again.
            if (!IsWindowVisible(Static) || !GetWindowRect(Static, &r) || r.right - r.left < w || r.bottom - r.top < h)
                return false;
            std::vector<uint32_t> shown = ScreenPixels(r.left, r.top, w, h);
            double best = 1e9;
            for (LPCSTR id : kBoxIcons) {
                // The top-left pixel stands in for the dialog's background, on the assumption that
                // the icon's corner is transparent there.
                double d = PictureDistance(shown, IconPixels(id, w, h, shown[0]));
                if (d < best) {
                    best = d;
                    found = id;
                }
            }
            return best < 1.0;  // the same icon on the same background: all but equal
        },
        3000);
    // found holds the closest icon even when none came under the threshold, so it is returned only
    // on a match.
    return matched ? found : nullptr;
}
}  // namespace

// Takes the first visible #32770 window that has control 0xFFFF and returns true for it even when
// it shows no icon. IDI_EXCLAMATION is recognised but sets none of the three flags.
bool FindMessageBox(DWORD Pid, MessageBoxInfo& Info) {
    for (HWND dlg : TopWindows(Pid, "#32770", true)) {
        HWND text = GetDlgItem(dlg, 0xFFFF);
        if (!text)
            continue;
        // Resetting Info keeps buttons and flags from an earlier call from leaking into this one.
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

// Info holds whatever the last successful FindMessageBox call wrote.
bool WaitForMessageBox(DWORD Pid, MessageBoxInfo& Info, DWORD Ms) {
    return WaitUntil([&] { return FindMessageBox(Pid, Info); }, Ms);
}

// The caption must match exactly, including any '&', e.g. "&Yes" rather than "Yes".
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
    // The memory must live in the process that owns the window, so that the pointer in the message
    // is valid where the message is handled. Address() stays nullptr when either OpenProcess or
    // the allocation fails.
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
    // Both Write and Read return false without touching anything when the remote block was never
    // allocated.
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

// Layout in the remote block: the LVITEMA at offset 0 and the 1024-byte text area right after it,
// which item.pszText points to in the other process's addresses.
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
    // n is the count the list view reports; strnlen caps it at the first terminator actually read
    // back.
    text.resize(n > 0 ? std::min<size_t>(static_cast<size_t>(n), strnlen(text.data(), textSize)) : 0);
    return text;
}

std::wstring ListViewTextW(HWND LV, int Row, int Column) {
    const size_t textChars = 1024;
    RemoteBuffer buf(LV, sizeof(LVITEMW) + textChars * sizeof(wchar_t));
    LVITEMW item = {};
    item.iSubItem = Column;
    item.cchTextMax = textChars;
    item.pszText = reinterpret_cast<wchar_t*>(static_cast<char*>(buf.Address()) + sizeof(LVITEMW));
    buf.Write(&item, sizeof item);
    LRESULT n = SendMessageW(LV, LVM_GETITEMTEXTW, Row, reinterpret_cast<LPARAM>(buf.Address()));
    std::wstring text(textChars, L'\0');
    buf.Read(text.data(), textChars * sizeof(wchar_t), sizeof(LVITEMW));
    text.resize(n > 0 ? std::min<size_t>(static_cast<size_t>(n), wcsnlen(text.data(), textChars)) : 0);
    return text;
}

// Bits 12 to 15 hold the state image index, where 1 is unchecked and 2 is checked. Example: state
// 0x2000 gives index 2, so true.
bool ListViewChecked(HWND LV, int Row) {
    UINT state = static_cast<UINT>(SendMessageA(LV, LVM_GETITEMSTATE, Row, LVIS_STATEIMAGEMASK));
    return ((state & LVIS_STATEIMAGEMASK) >> 12) == 2;
}

bool ListViewSelected(HWND LV, int Row) {
    return (SendMessageA(LV, LVM_GETITEMSTATE, Row, LVIS_SELECTED) & LVIS_SELECTED) != 0;
}

// Only the bits in Mask change. The LVITEMA has to be in the list view's process because
// LVM_SETITEMSTATE takes a pointer.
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

std::wstring ListBoxTextW(HWND LB, int Row) {
    LRESULT len = SendMessageW(LB, LB_GETTEXTLEN, Row, 0);
    if (len <= 0)
        return std::wstring();
    // LB_GETTEXT takes no size: the window may refill the list between the two messages (a view
    // that sorts does), and a longer row would then run past a buffer of the length asked first.
    // Across processes Wine copies back the row's own length, so the room must cover any row.
    constexpr size_t kRoom = 32768;
    // Example: a row of 10 characters still gets 32768; the resize below never goes past the
    // buffer's last slot.
    std::wstring w(std::max(static_cast<size_t>(len) + 1, kRoom), L'\0');
    len = SendMessageW(LB, LB_GETTEXT, Row, reinterpret_cast<LPARAM>(w.data()));
    w.resize(len > 0 ? std::min(static_cast<size_t>(len), w.size() - 1) : 0);
    return w;
}

// The timeout keeps a hung window from blocking the test for more than 5 s. The zeroed buffer
// gives an empty string when nothing was copied.
std::string ControlText(HWND Wnd) {
    char buf[2048] = {};
    DWORD_PTR result = 0;
    SendMessageTimeoutA(Wnd, WM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(buf), SMTO_NORMAL, 5000, &result);
    return std::string(buf, strnlen(buf, sizeof buf));
}

// 4096 characters including the terminator; a failed or timed-out send gives an empty string.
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
    const std::wstring w = ListBoxTextW(LB, Row);
    if (w.empty())
        return std::string();
    const int len = static_cast<int>(w.size());
    // The first call measures and the second converts. Passing an explicit length keeps a
    // terminator out of the result.
    int n = WideCharToMultiByte(CP_ACP, 0, w.data(), len, nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, w.data(), len, s.data(), n, nullptr, nullptr);
    return s;
}

// LB_SETSEL takes the flag in wParam and the row in lParam, the reverse of most list-box messages.
void ListBoxSelect(HWND LB, int Row, bool Selected) {
    SendMessageA(LB, LB_SETSEL, Selected ? TRUE : FALSE, Row);
}
// The RECT is filled in the header's process; it stays all zero when the buffer or the message
// fails.
RECT HeaderItemRect(HWND Header, int Item) {
    RECT r = {0, 0, 0, 0};
    RemoteBuffer buf(Header, sizeof r);
    if (buf.Address() && SendMessageA(Header, HDM_GETITEMRECT, Item, reinterpret_cast<LPARAM>(buf.Address())))
        buf.Read(&r, sizeof r);
    return r;
}

// Only the button-down and button-up messages are posted, with no mouse move and no real cursor.
// MAKELPARAM keeps 16 bits of each coordinate.
void ClickAt(HWND Wnd, int X, int Y) {
    const LPARAM at = MAKELPARAM(X, Y);
    PostMessageA(Wnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageA(Wnd, WM_LBUTTONUP, 0, at);
}

}  // namespace wintest
