#include "win/selfregistration.h"

#include <windows.h>

#include "core/cmdline.h"
#include "core/scannedentries.h"
#include "win/executable.h"
#include "win/registry.h"

std::string OwnRunData(const std::string& ExePath) {
    return "\"" + ExePath + "\" /S";
}

void SelfRegister(TRegistry& Registry) {
    // Without the key open the write fails (OpenRunKey leaves none open): the caller is told.
    OpenRunKey(Registry, HKEY_LOCAL_MACHINE);
    Registry.WriteString(kOwnValueName, OwnRunData(ExecutablePath()));
}

TOwnRunTarget OwnRunTarget(TRegistry& Registry, const std::string& ExePath, std::string& Data) {
    Data.clear();
    if (!OpenRunKey(Registry, HKEY_LOCAL_MACHINE))
        return TOwnRunTarget::None;
    DWORD type = REG_NONE;
    if (!Registry.TryReadString(kOwnValueName, Data, &type))
        return TOwnRunTarget::Other;  // not text: whatever it is, it is not this copy's
    std::string program, params;
    SplitCommandLine(Data, program, params, [](const std::string& Path) {
        const DWORD attributes = GetFileAttributesA(Path.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    });
    if (program.empty())
        return TOwnRunTarget::None;
    return SamePath(program, ExePath) ? TOwnRunTarget::ThisCopy : TOwnRunTarget::Other;
}
