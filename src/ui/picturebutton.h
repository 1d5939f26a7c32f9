// The picture buttons of Velmora's windows: a 32 x 32 picture that acts on a click, takes no
// keyboard focus, shows its hint as a tooltip, and carries the hint as its window text so that
// screen readers and automation find it by name. A click reaches the parent as WM_COMMAND
// (BN_CLICKED) with the button's id, like any push button.
#pragma once

#include <windows.h>

// X and Y are pixels in Parent; Size is the side in pixels (0: 32 at the system's DPI).
HWND CreatePictureButton(HWND Parent, int Id, int X, int Y, int PictureId, const char* Hint, int Size = 0);
// Moves the button and gives it a new side, with its picture drawn afresh at that size (after a
// change of DPI: a stretched picture would be blurred).
void PlacePictureButton(HWND Button, int X, int Y, int Size);
