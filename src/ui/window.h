// The base of Velmora's top-level windows: `this` travels through CreateWindowEx, is stored
// at WM_NCCREATE, and every later message goes to the object's HandleMessage. An exception
// never crosses the window procedure: it is shown in the application's error box.
#pragma once

#include <windows.h>

#include <string>

#include "ui/application.h"
#include "ui/dpi.h"
#include "ui/resource.h"
#include "win/handles.h"

template <class DERIVED>
class BaseWindow {
public:
    BaseWindow() = default;
    // The window procedure finds the object by its address: a copy would have no window.
    BaseWindow(const BaseWindow&) = delete;
    BaseWindow& operator=(const BaseWindow&) = delete;
    virtual ~BaseWindow() {
        if (hwnd_ && IsWindow(hwnd_)) {
            SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
            DestroyWindow(hwnd_);
        }
    }

    HWND Window() const { return hwnd_; }

    // The window's DPI, and a 96-DPI design figure in pixels at it (the dialogs scale the same way).
    int Dpi() const { return dpi_; }
    int Scale(int DesignPixels) const { return ScaleToDpi(DesignPixels, dpi_); }
    int Unscale(int Pixels) const { return UnscaleFromDpi(Pixels, dpi_); }

    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        DERIVED* self = nullptr;
        if (msg == WM_NCCREATE) {
            auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
            self = static_cast<DERIVED*>(cs->lpCreateParams);
            SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
            static_cast<BaseWindow*>(self)->hwnd_ = hwnd;
            static_cast<BaseWindow*>(self)->dpi_ = WindowDpi(hwnd);
        } else {
            self = reinterpret_cast<DERIVED*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        }
        // Messages can arrive before WM_NCCREATE, and after the object let go of its window.
        if (!self)
            return DefWindowProcA(hwnd, msg, wParam, lParam);
        try {
            LRESULT r = static_cast<BaseWindow*>(self)->HandleMessage(msg, wParam, lParam);
            if (msg == WM_NCDESTROY) {
                SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
                static_cast<BaseWindow*>(self)->hwnd_ = nullptr;
            }
            return r;
        } catch (const std::exception& e) {
            Application::ShowException(e);
        } catch (...) {
            Application::ShowUnknownException();
        }
        return msg == WM_NCCREATE ? TRUE : 0;
    }

protected:
    // Registers the class once and creates the window; returns false when it could not.
    bool CreateWindowOf(const char* ClassName,
                        const char* Caption,
                        DWORD Style,
                        DWORD ExStyle,
                        int X,
                        int Y,
                        int Width,
                        int Height,
                        HWND Parent = nullptr,
                        HMENU Menu = nullptr,
                        HICON Icon = nullptr) {
        HINSTANCE inst = GetModuleHandleA(nullptr);
        WNDCLASSEXA wc = {};
        if (!GetClassInfoExA(inst, ClassName, &wc)) {
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = DERIVED::WindowProc;
            wc.hInstance = inst;
            wc.lpszClassName = ClassName;
            wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
            wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
            wc.hIcon = Icon ? Icon : LoadIcon(inst, MAKEINTRESOURCE(IDI_VELM));
            if (!wc.hIcon)
                wc.hIcon = LoadIcon(nullptr, IDI_APPLICATION);
            if (!RegisterClassExA(&wc))
                return false;
        }
        CreateWindowExA(ExStyle, ClassName, Caption, Style, X, Y, Width, Height, Parent, Menu, inst,
                        static_cast<DERIVED*>(this));
        return hwnd_ != nullptr;
    }

    virtual LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) = 0;

    LRESULT Default(UINT msg, WPARAM wParam, LPARAM lParam) { return DefWindowProcA(hwnd_, msg, wParam, lParam); }

    HWND hwnd_ = nullptr;
    // Until the window exists, the system's: the window is made at that scale.
    int dpi_ = SystemDpi();
};
