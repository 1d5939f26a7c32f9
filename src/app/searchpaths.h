// Where Windows may look for what Velm.exe loads: DLLs only in the system folder, never beside
// Velm.exe or in the current folder, where a user who may write there could put one of their own.
#pragma once

// The first thing Velm.exe does: DLLs loaded from now on come from the system folder only, and a
// bare file name is never searched in the current folder before the system's folders. Each
// setting is taken only where the running Windows has it.
void RestrictSearchPaths();
