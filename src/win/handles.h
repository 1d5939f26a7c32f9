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
    static bool Valid(HANDLE H) { return H != nullptr && H != INVALID_HANDLE_VALUE; }
    static void Close(HANDLE H) { ::CloseHandle(H); }
};
struct FileHandleTraits {  // CreateFile: INVALID_HANDLE_VALUE when missing
    static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
    static bool Valid(HANDLE H) { return H != nullptr && H != INVALID_HANDLE_VALUE; }
    static void Close(HANDLE H) { ::CloseHandle(H); }
};
struct FindHandleTraits {
    static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
    static bool Valid(HANDLE H) { return H != nullptr && H != INVALID_HANDLE_VALUE; }
    static void Close(HANDLE H) { ::FindClose(H); }
};
struct KeyHandleTraits {
    static HKEY Invalid() { return nullptr; }
    static bool Valid(HKEY H) { return H != nullptr; }
    static void Close(HKEY H) { ::RegCloseKey(H); }
};
struct InternetHandleTraits {
    static HINTERNET Invalid() { return nullptr; }
    static bool Valid(HINTERNET H) { return H != nullptr; }
    static void Close(HINTERNET H) { ::InternetCloseHandle(H); }
};
template <class H>
struct GdiObjectTraits {  // fonts, bitmaps, brushes: made by the program, so deleted by it
    static H Invalid() { return nullptr; }
    static bool Valid(H Handle) { return Handle != nullptr; }
    static void Close(H Handle) { ::DeleteObject(Handle); }
};
struct IconTraits {  // icons loaded at a size of their own (LR_SHARED icons are never owned)
    static HICON Invalid() { return nullptr; }
    static bool Valid(HICON H) { return H != nullptr; }
    static void Close(HICON H) { ::DestroyIcon(H); }
};
template <class T>
struct LocalMemoryTraits {  // what the system allocated for the caller with LocalAlloc
    static T Invalid() { return nullptr; }
    static bool Valid(T H) { return H != nullptr; }
    static void Close(T H) { ::LocalFree(H); }
};

struct GlobalMemoryTraits {  // GlobalAlloc: what the clipboard takes over once SetClipboardData took it
    static HGLOBAL Invalid() { return nullptr; }
    static bool Valid(HGLOBAL H) { return H != nullptr; }
    static void Close(HGLOBAL H) { ::GlobalFree(H); }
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
    ComPtr(ComPtr&& O) noexcept : p_(std::exchange(O.p_, nullptr)) {}
    ComPtr& operator=(ComPtr&& O) noexcept {
        if (this != &O) {
            Reset();
            p_ = std::exchange(O.p_, nullptr);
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
