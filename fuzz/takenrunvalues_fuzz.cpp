// Any bytes as the file of Run values kept beside a command list: parsing must stay inside the
// data, what it accepts must be written back byte for byte and read back the same, and no entry
// it gives may make Unmanage write data that starts another program than the command's.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/cmdline.h"
#include "core/takenrunvalues.h"

namespace {

void Check(bool Ok) {
    if (!Ok)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string_view text(reinterpret_cast<const char*>(Data), Size);
    const auto values = ParseTakenRunValues(text);
    if (!values)
        return 0;
    Check(FormatTakenRunValues(*values) == text);
    Check(ParseTakenRunValues(FormatTakenRunValues(*values)) == values);

    // Each entry given to a command of its key, as a list read back would have it: what Unmanage
    // writes always splits into that command's program and parameters.
    TCommandList list;
    for (const TTakenRunValue& v : *values) {
        Check(v.Value.Type == kRunValueString || v.Value.Type == kRunValueExpandString);
        Check(v.Value.Data.find('\0') == std::string::npos && v.Caption.find('\0') == std::string::npos);
        TCommand* c = list.NewCommand(ckProgram);
        c->Origin = v.Origin;
        c->Caption = v.Caption;
        // Half of them as taken over, the others as if the user had edited them since.
        if (list.Count() % 2)
            SplitCommandLine(v.Value.Data, c->FileName, c->Params, nullptr);
        else
            c->FileName = v.Caption;
    }
    AttachTakenRunValues(list, *values);
    for (const TCommand* c : list) {
        const TRunValueData restored = RunValueToRestore(*c);
        if (c->FileName.find('"') == std::string::npos)
            Check(SplitsInto(restored.Data, c->FileName, c->Params));
    }
    return 0;
}
