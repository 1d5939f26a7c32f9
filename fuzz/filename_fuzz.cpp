// A start-menu command's FileName comes from a command file that may come from anywhere: whatever
// IsBareFileName lets through must name a file inside the storage folder it is appended to.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/filenames.h"

namespace {

void Check(bool Ok) {
    if (!Ok)
        std::abort();
}

bool IsDevice(std::string_view Base) {
    std::string Upper;
    for (char C : Base)
        Upper += C >= 'a' && C <= 'z' ? static_cast<char>(C - 32) : C;
    if (Upper == "CON" || Upper == "PRN" || Upper == "AUX" || Upper == "NUL")
        return true;
    return Upper.size() == 4 && (Upper.rfind("COM", 0) == 0 || Upper.rfind("LPT", 0) == 0) && Upper[3] >= '1' &&
           Upper[3] <= '9';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string name(reinterpret_cast<const char*>(Data), Size);
    if (!IsBareFileName(name))
        return 0;
    // One path component, no drive or stream, nothing Windows would strip or turn into a device.
    Check(!name.empty());
    Check(name.find_first_of("\\/:") == std::string::npos);
    Check(name.find('\0') == std::string::npos);
    Check(name != "." && name != "..");
    Check(name.back() != '.' && name.back() != ' ');
    std::string_view base(name);
    base = base.substr(0, base.find('.'));
    while (!base.empty() && base.back() == ' ')
        base.remove_suffix(1);
    Check(!IsDevice(base));
    // Appended to a folder, the path ends in exactly the name again.
    const std::string path = "C:\\Velmora\\startmenu\\1\\" + name;
    Check(path.rfind('\\') == path.size() - name.size() - 1);
    return 0;
}
