// Run values come from other programs: SplitCommandLine must cut any of them into a program path
// and parameters taken from the data, and its written-back forms must split the same way again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/cmdline.h"

namespace {

void Check(bool Ok) {
    if (!Ok)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size == 0)
        return 0;
    // The first byte decides which paths "exist", so that every branch is reached.
    const unsigned modulo = Data[0] % 8 + 2;
    auto exists = [modulo](const std::string& Path) {
        return Path.size() % modulo == 0 || (Path.size() > 4 && Path.compare(Path.size() - 4, 4, ".exe") == 0);
    };
    const std::string data(reinterpret_cast<const char*>(Data + 1), Size - 1);

    std::string file, params;
    SplitCommandLine(data, file, params, exists);
    Check(data.find(file) != std::string::npos);
    Check(params.size() <= data.size() && data.compare(data.size() - params.size(), params.size(), params) == 0);
    if (exists(data))
        Check(file == data && params.empty());

    // Restore writes "file" params; managing that again must give back what was restored.
    if (file.find('"') == std::string::npos && (params.empty() || params[0] != ' ')) {
        std::string file2, params2;
        SplitCommandLine(QuotedCommandData(file, params), file2, params2, nullptr);
        Check(file2 == file && params2 == params);
    }

    // Whatever files existed, the data starts the program it was cut into; and the plain join that
    // Unmanage writes for an edited command splits back into it.
    Check(SplitsInto(data, file, params));
    if (file.find('"') == std::string::npos)
        Check(SplitsInto(PlainCommandData(file, params), file, params));

    if (HasEnvReference(data)) {
        size_t first = data.find('%');
        Check(first != std::string::npos && data.find('%', first + 2) != std::string::npos);
    }
    return 0;
}
