/*
 * Every picture here goes through Pixels, which sets up a top-down 32-bit DIB section in a memory
 * DC, lets a callback draw into it and copies the bits out. ScreenPixels (a blit from the screen)
 * and IconPixels (an icon over a filled background) therefore return the same layout, and
 * PictureDistance can compare them channel by channel. SaveScreenshot takes a ScreenPixels capture
 * and rewrites it as a bottom-up 24-bit BMP file.
 */
#include "support/screenshots.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "support/processes.h"

namespace wintest {

namespace {
// A W x H picture as 32-bit pixels, top row first: what Draw(memory DC, screen DC, pixels)
// puts into a memory DC.
template <class F>
std::vector<uint32_t> Pixels(int W, int H, F Draw) {
    std::vector<uint32_t> out(static_cast<size_t>(W) * H);
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = W;
    // A negative height makes the DIB top-down, so the first row in bits is the top row of the
    // picture.
    bi.bmiHeader.biHeight = -H;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bmp);
    Draw(mem, screen, static_cast<uint32_t*>(bits));
    // GDI may batch drawing; flushing first makes the memcpy below see every pixel Draw wrote.
    GdiFlush();
    std::memcpy(out.data(), bits, out.size() * sizeof(uint32_t));
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return out;
}
}  // namespace

std::vector<uint32_t> ScreenPixels(int X, int Y, int W, int H) {
    return Pixels(W, H,
                  [&](HDC Mem, HDC Screen, uint32_t*) { BitBlt(Mem, 0, 0, W, H, Screen, X, Y, SRCCOPY | CAPTUREBLT); });
}

std::vector<uint32_t> IconPixels(LPCSTR Id, int W, int H, uint32_t Background) {
    return Pixels(W, H, [&](HDC Mem, HDC, uint32_t* Bits) {
        // Filling the DIB before the icon is drawn gives the icon's transparent parts this
        // background colour.
        std::fill_n(Bits, static_cast<size_t>(W) * H, Background);
        DrawIconEx(Mem, 0, 0, LoadIcon(nullptr, Id), W, H, 0, nullptr, DI_NORMAL);
    });
}

double PictureDistance(const std::vector<uint32_t>& A, const std::vector<uint32_t>& B) {
    double sum = 0;
    // Only the low three bytes are compared and the top byte is ignored; B needs at least as many
    // pixels as A. Example: 0x000A1420 against 0x00000000 gives (32 + 20 + 10) / 3, about 20.7.
    for (size_t i = 0; i < A.size(); ++i)
        for (int shift = 0; shift < 24; shift += 8)
            sum += std::abs(static_cast<int>((A[i] >> shift) & 0xFF) - static_cast<int>((B[i] >> shift) & 0xFF));
    return A.empty() ? 0 : sum / (A.size() * 3.0);
}

std::string SaveScreenshot(HWND Wnd, const std::string& Name) {
    std::string dir;
    // A value starting with '/' is taken as a Unix path and mapped with WinPath; any other value
    // is used as a Windows path.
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
    const std::vector<uint32_t> pixels = ScreenPixels(r.left, r.top, w, h);
    // A 24-bit BMP: rows bottom up, each padded to four bytes.
    const DWORD stride = ((w * 3) + 3) & ~3u;
    std::string image(static_cast<size_t>(stride) * h, '\0');
    for (int y = 0; y < h; ++y) {
        // The file's first row is the picture's bottom row, because the 32-bit capture is
        // top-down.
        const uint32_t* row = &pixels[static_cast<size_t>(h - 1 - y) * w];
        char* out = &image[static_cast<size_t>(y) * stride];
        for (int x = 0; x < w; ++x) {
            out[x * 3] = static_cast<char>(row[x] & 0xFF);
            out[x * 3 + 1] = static_cast<char>((row[x] >> 8) & 0xFF);
            out[x * 3 + 2] = static_cast<char>((row[x] >> 16) & 0xFF);
        }
    }
    BITMAPINFOHEADER ih = {};
    ih.biSize = sizeof ih;
    ih.biWidth = w;
    // A positive height tells readers that the rows are stored bottom up.
    ih.biHeight = h;
    ih.biPlanes = 1;
    ih.biBitCount = 24;
    ih.biCompression = BI_RGB;
    BITMAPFILEHEADER fh = {};
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof fh + sizeof ih;
    fh.bfSize = fh.bfOffBits + static_cast<DWORD>(image.size());
    const std::string path = dir + "\\" + Name + ".bmp";
    std::string data(reinterpret_cast<const char*>(&fh), sizeof fh);
    data.append(reinterpret_cast<const char*>(&ih), sizeof ih);
    data += image;
    return WriteFileBytes(path, data) ? path : std::string();
}

}  // namespace wintest
