// A DLL that a test puts beside a copy of Velm.exe under the name of a DLL Velm.exe uses
// (version.dll, wininet.dll). It stands in for the functions of both that Velmora calls, each of
// which fails. It leaves marks beside itself:
//   "<its file name>.loaded" when it is loaded at all;
//   "<its file name>.used" when the program's own code (not a DLL) calls one of its functions.
// Wine's own user32.dll imports version.dll, so under Wine a version.dll in the program's folder
// is loaded into every windowed program before the program runs any code of its own; only the
// second mark tells whether the program itself took it for the real one.
#include <windows.h>

namespace {

HINSTANCE Self = nullptr;

void Mark(const char* Suffix) {
    char path[MAX_PATH + 16] = {};
    DWORD n = GetModuleFileNameA(Self, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return;
    lstrcatA(path, Suffix);
    HANDLE mark = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (mark != INVALID_HANDLE_VALUE)
        CloseHandle(mark);
}

// Marks when the caller's code lies in the program's own executable, and fails as a call that
// finds nothing.
template <class R>
R Refuse(void* Caller, R Failure) {
    HMODULE from = nullptr;
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCSTR>(Caller), &from) &&
        from == GetModuleHandleA(nullptr))
        Mark(".used");
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return Failure;
}

}  // namespace

// Exported under the real names by planted.def; named apart here so as not to clash with the
// declarations of <windows.h>.
#define CALLER __builtin_return_address(0)
#define EXPORT extern "C"

// version.dll
EXPORT DWORD WINAPI PlantedGetFileVersionInfoSizeA(LPCSTR, LPDWORD) {
    return Refuse<DWORD>(CALLER, 0);
}
EXPORT DWORD WINAPI PlantedGetFileVersionInfoSizeW(LPCWSTR, LPDWORD) {
    return Refuse<DWORD>(CALLER, 0);
}
EXPORT DWORD WINAPI PlantedGetFileVersionInfoSizeExW(DWORD, LPCWSTR, LPDWORD) {
    return Refuse<DWORD>(CALLER, 0);
}
EXPORT BOOL WINAPI PlantedGetFileVersionInfoA(LPCSTR, DWORD, DWORD, LPVOID) {
    return Refuse<BOOL>(CALLER, FALSE);
}
EXPORT BOOL WINAPI PlantedGetFileVersionInfoW(LPCWSTR, DWORD, DWORD, LPVOID) {
    return Refuse<BOOL>(CALLER, FALSE);
}
EXPORT BOOL WINAPI PlantedGetFileVersionInfoExW(DWORD, LPCWSTR, DWORD, DWORD, LPVOID) {
    return Refuse<BOOL>(CALLER, FALSE);
}
EXPORT BOOL WINAPI PlantedVerQueryValueA(LPCVOID, LPCSTR, LPVOID*, PUINT) {
    return Refuse<BOOL>(CALLER, FALSE);
}
EXPORT BOOL WINAPI PlantedVerQueryValueW(LPCVOID, LPCWSTR, LPVOID*, PUINT) {
    return Refuse<BOOL>(CALLER, FALSE);
}

// wininet.dll
EXPORT LPVOID WINAPI PlantedInternetOpenA(LPCSTR, DWORD, LPCSTR, LPCSTR, DWORD) {
    return Refuse<LPVOID>(CALLER, nullptr);
}
EXPORT LPVOID WINAPI PlantedInternetConnectA(LPVOID, LPCSTR, WORD, LPCSTR, LPCSTR, DWORD, DWORD, DWORD_PTR) {
    return Refuse<LPVOID>(CALLER, nullptr);
}
EXPORT LPVOID WINAPI PlantedHttpOpenRequestA(LPVOID, LPCSTR, LPCSTR, LPCSTR, LPCSTR, LPCSTR*, DWORD, DWORD_PTR) {
    return Refuse<LPVOID>(CALLER, nullptr);
}
EXPORT BOOL WINAPI PlantedHttpAddRequestHeadersA(LPVOID, LPCSTR, DWORD, DWORD) {
    return Refuse<BOOL>(CALLER, FALSE);
}
EXPORT BOOL WINAPI PlantedHttpSendRequestA(LPVOID, LPCSTR, DWORD, LPVOID, DWORD) {
    return Refuse<BOOL>(CALLER, FALSE);
}
EXPORT BOOL WINAPI PlantedHttpQueryInfoA(LPVOID, DWORD, LPVOID, LPDWORD, LPDWORD) {
    return Refuse<BOOL>(CALLER, FALSE);
}
EXPORT BOOL WINAPI PlantedInternetReadFile(LPVOID, LPVOID, DWORD, LPDWORD) {
    return Refuse<BOOL>(CALLER, FALSE);
}
EXPORT BOOL WINAPI PlantedInternetSetOptionA(LPVOID, DWORD, LPVOID, DWORD) {
    return Refuse<BOOL>(CALLER, FALSE);
}
EXPORT BOOL WINAPI PlantedInternetCrackUrlA(LPCSTR, DWORD, DWORD, LPVOID) {
    return Refuse<BOOL>(CALLER, FALSE);
}
EXPORT BOOL WINAPI PlantedInternetCloseHandle(LPVOID) {
    return Refuse<BOOL>(CALLER, FALSE);
}

extern "C" BOOL WINAPI DllMain(HINSTANCE Instance, DWORD Reason, LPVOID) {
    if (Reason == DLL_PROCESS_ATTACH) {
        Self = Instance;
        Mark(".loaded");
    }
    return TRUE;
}
