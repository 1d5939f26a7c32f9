// Functions of Windows DLLs that older systems lack, looked up at their first use so that Velmora
// still starts where they are missing.
#pragma once

#include <windows.h>

// The function Name of the loaded DLL Module (such as "user32.dll") as a pointer of type F; null
// when the DLL is not loaded or has no such function.
template <class F>
F SystemFunction(const char* Module, const char* Name) {
    const HMODULE module = GetModuleHandleA(Module);
    return module ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, Name))) : nullptr;
}
