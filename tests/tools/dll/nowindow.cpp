// A DLL whose CBT hook refuses every window of the class named by VELM_REFUSED_CLASS in the
// process that loads it, as a desktop that cannot take a window would. A test sets it as a global
// hook; Windows loads it into every process that then makes windows.
#include <windows.h>

#include <cstring>

extern "C" __declspec(dllexport) LRESULT CALLBACK RefuseWindowHook(int Code, WPARAM wParam, LPARAM lParam) {
    if (Code == HCBT_CREATEWND) {
        char refused[256] = {};
        char cls[256] = {};
        DWORD n = GetEnvironmentVariableA("VELM_REFUSED_CLASS", refused, sizeof refused);
        if (n > 0 && n < sizeof refused && GetClassNameA(reinterpret_cast<HWND>(wParam), cls, sizeof cls) > 0 &&
            std::strcmp(cls, refused) == 0)
            return 1;
    }
    return CallNextHookEx(nullptr, Code, wParam, lParam);
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
    return TRUE;
}
