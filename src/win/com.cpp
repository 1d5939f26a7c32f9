#include "win/com.h"

#include <objbase.h>

namespace {

// Whether UseCom began COM on this thread (and so owes it a CoUninitialize).
thread_local bool g_comBegun = false;

}  // namespace

bool UseCom() {
    if (g_comBegun)
        return true;
    const HRESULT result = CoInitialize(nullptr);
    if (FAILED(result))
        // Begun by somebody else in another model: still usable, and not ours to end.
        return result == RPC_E_CHANGED_MODE;
    g_comBegun = true;
    return true;
}

void EndCom() {
    if (!g_comBegun)
        return;
    CoUninitialize();
    g_comBegun = false;
}
