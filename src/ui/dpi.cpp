/*
 * Converts between 96-DPI design pixels and a window's pixels, and finds which DPI to use. The
 * per-window DPI, per-system DPI and DPI-aware frame functions are looked up in user32 at run
 * time. Each one falls back to an older call when the lookup or the call gives nothing: WindowDpi
 * falls back to SystemDpi, which falls back to the screen DC's DPI, and that falls back to 96.
 */
#include "ui/dpi.h"

#include "win/handles.h"
#include "win/systemfunction.h"

namespace {

// Functions of Windows 10 (1607) and later, looked up so that Velmora still starts on older
// systems.
template <class F>
F User32Function(const char* Name) {
    return SystemFunction<F>("user32.dll", Name);
}

// A null window gives a DC for the whole screen; if there is none, or it reports a non-positive
// DPI, 96 is used so that callers never divide by zero.
int ScreenDcDpi() {
    WindowDC screen(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen.Get(), LOGPIXELSY) : 96;
    return dpi > 0 ? dpi : 96;
}

}  // namespace

int ScaleToDpi(int DesignPixels, int Dpi) {
    // MulDiv rounds to the nearest pixel: 10 design pixels give 15 at 144 DPI, and 12.5 rounds to
    // 13 at 120 DPI.
    return MulDiv(DesignPixels, Dpi, 96);
}

int UnscaleFromDpi(int Pixels, int Dpi) {
    // A non-positive Dpi returns Pixels unchanged instead of dividing by it.
    return Dpi > 0 ? MulDiv(Pixels, 96, Dpi) : Pixels;
}

int SystemDpi() {
    using GetDpiForSystemFn = UINT(WINAPI*)();
    // Looked up once, on the first call; a null pointer means the system does not have the
    // function.
    static const auto getDpiForSystem = User32Function<GetDpiForSystemFn>("GetDpiForSystem");
    if (getDpiForSystem)
        if (const UINT dpi = getDpiForSystem())
            return static_cast<int>(dpi);
    return ScreenDcDpi();
}

int WindowDpi(HWND Wnd) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow = User32Function<GetDpiForWindowFn>("GetDpiForWindow");
    if (Wnd && getDpiForWindow)
        if (const UINT dpi = getDpiForWindow(Wnd))
            return static_cast<int>(dpi);
    return SystemDpi();
}

SIZE WindowSizeForClient(int ClientWidth, int ClientHeight, DWORD Style, DWORD ExStyle, bool HasMenu, int Dpi) {
    using AdjustForDpiFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
    static const auto adjustForDpi = User32Function<AdjustForDpiFn>("AdjustWindowRectExForDpi");
    RECT r = {0, 0, ClientWidth, ClientHeight};
    // When the DPI-aware function is missing or fails, the plain call adjusts r at the system's
    // DPI instead.
    if (!adjustForDpi || !adjustForDpi(&r, Style, HasMenu, ExStyle, static_cast<UINT>(Dpi)))
        AdjustWindowRectEx(&r, Style, HasMenu, ExStyle);
    // r started at the origin, so its left and top are now negative by the frame's size, and the
    // differences give the outer size.
    return SIZE{r.right - r.left, r.bottom - r.top};
}
