// Whatever the logon record holds, reading it must not fail, and the runs read from it must be
// written and read back unchanged: the logon run appends to whatever it finds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/timeline.h"

namespace {

void Check(bool Ok) {
    if (!Ok)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string text(reinterpret_cast<const char*>(Data), Size);
    std::vector<TLogonRun> runs = ParseLogonRecord(text);
    const std::string written = FormatLogonRecord(runs);
    Check(ParseLogonRecord(written) == runs);

    TLogonRun next;
    next.Began = Size;
    next.Commands.push_back({text.substr(0, 64), 2, 0, 1, TOutcome::Ready, 0, text.substr(0, 16)});
    AddLogonRun(runs, next);
    Check(runs.size() <= kKeptLogonRuns);
    Check(ParseLogonRecord(FormatLogonRecord(runs)) == runs);
    for (const TLogonRun& run : runs)
        (void)LogonRunText(run, "now");
    return 0;
}
