// Display scale. Velmora's windows are laid out in pixels of a 96-DPI screen; every position and
// size goes through ScaleToDpi with the DPI of the window it is in. Windows 10 (1607) and later
// give each window the DPI of its monitor; older systems have one DPI for the whole screen.
#pragma once

#include <windows.h>

// Sent by Windows 8.1 and later; the headers show it only to programs that require Windows 7.
#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

// Pixels of a 96-DPI design at Dpi, rounded to the nearest pixel.
int ScaleToDpi(int DesignPixels, int Dpi);
// Back from Dpi to 96-DPI pixels (what options.ini keeps).
int UnscaleFromDpi(int Pixels, int Dpi);

// The DPI the system lays its screen out at (what a window gets before it knows its monitor).
int SystemDpi();
// The DPI of Wnd's monitor where Windows says so, else the system DPI.
int WindowDpi(HWND Wnd);

// A window size of the given client size, with the frame, caption and menu of that DPI.
SIZE WindowSizeForClient(int ClientWidth, int ClientHeight, DWORD Style, DWORD ExStyle, bool HasMenu, int Dpi);
