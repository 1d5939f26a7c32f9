// Small move-only owners for the handles Velmora holds: kernel objects, keys, Internet handles,
// GDI objects, icons and device contexts. No bare CloseHandle, DeleteObject or DestroyIcon in
// logic.
#pragma once

#include <windows.h>
#include <wininet.h>

#include <utility>

#include "core/uniquehandle.h"

struct KernelHandleTraits {  // CreateProcess, CreateSemaphore, OpenProcess...: null when missing
    static HANDLE Invalid() { return nullptr; }
    static bool Valid(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void Close(HANDLE h) { ::CloseHandle(h); }
};
struct FileHandleTraits {  // CreateFile: INVALID_HANDLE_VALUE when missing
    static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
    static bool Valid(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void Close(HANDLE h) { ::CloseHandle(h); }
};
struct FindHandleTraits {
    static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
    static bool Valid(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void Close(HANDLE h) { ::FindClose(h); }
};
struct KeyHandleTraits {
    static HKEY Invalid() { return nullptr; }
    static bool Valid(HKEY h) { return h != nullptr; }
    static void Close(HKEY h) { ::RegCloseKey(h); }
};
struct InternetHandleTraits {
    static HINTERNET Invalid() { return nullptr; }
    static bool Valid(HINTERNET h) { return h != nullptr; }
    static void Close(HINTERNET h) { ::InternetCloseHandle(h); }
};
template <class H>
struct GdiObjectTraits {  // fonts, bitmaps, brushes: made by the program, so deleted by it
    static H Invalid() { return nullptr; }
    static bool Valid(H h) { return h != nullptr; }
    static void Close(H h) { ::DeleteObject(h); }
};
struct IconTraits {  // icons loaded at a size of their own (LR_SHARED icons are never owned)
    static HICON Invalid() { return nullptr; }
    static bool Valid(HICON h) { return h != nullptr; }
    static void Close(HICON h) { ::DestroyIcon(h); }
};
template <class T>
struct LocalMemoryTraits {  // what the system allocated for the caller with LocalAlloc
    static T Invalid() { return nullptr; }
    static bool Valid(T h) { return h != nullptr; }
    static void Close(T h) { ::LocalFree(h); }
};

struct GlobalMemoryTraits {  // GlobalAlloc: what the clipboard takes over once SetClipboardData took it
    static HGLOBAL Invalid() { return nullptr; }
    static bool Valid(HGLOBAL h) { return h != nullptr; }
    static void Close(HGLOBAL h) { ::GlobalFree(h); }
};

using UniqueKernelHandle = UniqueHandle<HANDLE, KernelHandleTraits>;
using UniqueFileHandle = UniqueHandle<HANDLE, FileHandleTraits>;
using UniqueFindHandle = UniqueHandle<HANDLE, FindHandleTraits>;
using UniqueKey = UniqueHandle<HKEY, KeyHandleTraits>;
using UniqueInternet = UniqueHandle<HINTERNET, InternetHandleTraits>;
using UniqueFont = UniqueHandle<HFONT, GdiObjectTraits<HFONT>>;
using UniqueBitmap = UniqueHandle<HBITMAP, GdiObjectTraits<HBITMAP>>;
using UniqueBrush = UniqueHandle<HBRUSH, GdiObjectTraits<HBRUSH>>;
using UniqueIcon = UniqueHandle<HICON, IconTraits>;
template <class T>
using UniqueLocal = UniqueHandle<T, LocalMemoryTraits<T>>;
using UniqueGlobal = UniqueHandle<HGLOBAL, GlobalMemoryTraits>;

// A window's device context (the screen's for no window) for the length of a scope. Objects
// selected through Select stay selected until then; the one that was selected first goes back
// before the context is released.
class WindowDC {
public:
    explicit WindowDC(HWND Window) : window_(Window), dc_(::GetDC(Window)) {}
    ~WindowDC() {
        if (!dc_)
            return;
        if (old_)
            ::SelectObject(dc_, old_);
        ::ReleaseDC(window_, dc_);
    }
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;

    HDC Get() const { return dc_; }
    explicit operator bool() const { return dc_ != nullptr; }
    void Select(HGDIOBJ Object) {
        if (!dc_ || !Object)
            return;
        HGDIOBJ previous = ::SelectObject(dc_, Object);
        if (!old_)
            old_ = previous;
    }

private:
    HWND window_;
    HDC dc_;
    HGDIOBJ old_ = nullptr;
};

// A COM interface pointer that releases what it holds.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() { Reset(); }
    ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ComPtr& operator=(ComPtr&& o) noexcept {
        if (this != &o) {
            Reset();
            p_ = std::exchange(o.p_, nullptr);
        }
        return *this;
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;

    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    void Reset() {
        if (p_)
            p_->Release();
        p_ = nullptr;
    }
    // For CoCreateInstance / QueryInterface out-parameters.
    void** PutVoid() {
        Reset();
        return reinterpret_cast<void**>(&p_);
    }

private:
    T* p_ = nullptr;
};
