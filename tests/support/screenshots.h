// Pictures of the screen: screenshots saved for people to look at, and the pixels of a part of
// the screen or of a system icon, for tests that compare what was drawn.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace wintest {

// What the screen shows in W x H pixels at X, Y, as 32-bit pixels, top row first.
std::vector<uint32_t> ScreenPixels(int X, int Y, int W, int H);
// A system icon (IDI_HAND, ...) drawn W x H on a plain background.
std::vector<uint32_t> IconPixels(LPCSTR Id, int W, int H, uint32_t Background);
// Mean difference per colour channel of two pictures of the same size.
double PictureDistance(const std::vector<uint32_t>& A, const std::vector<uint32_t>& B);

// Saves a picture of the window (or the whole screen for nullptr) as a BMP file into the
// screenshot folder (VELM_SCREENSHOT_DIR, else the build's screenshots folder); scripts/test
// turns them into PNG. Returns the path written, empty when nothing was written.
std::string SaveScreenshot(HWND Wnd, const std::string& Name);

}  // namespace wintest
