// Whatever options.ini holds, writing it and reading it back must give the same entries, and
// writing that again the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/inifile.h"
#include "core/trustpaths.h"

namespace {

void Check(bool Ok) {
    if (!Ok)
        std::abort();
}

bool SameEntries(const TIniFile& A, const TIniFile& B) {
    const auto& a = A.Sections();
    const auto& b = B.Sections();
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].Name != b[i].Name || a[i].Lines.size() != b[i].Lines.size())
            return false;
        for (size_t k = 0; k < a[i].Lines.size(); ++k) {
            const TIniLine& x = a[i].Lines[k];
            const TIniLine& y = b[i].Lines[k];
            if (x.IsKey != y.IsKey || x.Key != y.Key || x.Value != y.Value)
                return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string text(reinterpret_cast<const char*>(Data), Size);
    TIniFile first;
    first.LoadFromText(text);
    const std::string written = first.SaveToText();

    TIniFile second;
    second.LoadFromText(written);
    Check(SameEntries(first, second));
    Check(second.SaveToText() == written);

    // What the program reads from it must not fail, and a write must land where it is read.
    // Whatever it says, the command file the logon run takes is a file in Velmora's own folder.
    Check(IsOwnFolderFileName(CommandFileNameOf(first.ReadString("", "Commands", kDefaultCommandFile))));
    (void)first.ReadInteger("Columns", "0", 150);
    first.WriteString("", "Commands", "comms.dat");
    first.WriteInteger("columns", "4", 123);
    Check(first.ReadString("", "commands", "") == "comms.dat");
    Check(first.ReadInteger("Columns", "4", 0) == 123);
    TIniFile third;
    third.LoadFromText(first.SaveToText());
    Check(SameEntries(first, third));
    return 0;
}
