// Any bytes as a journal of a step in flight: parsing must stay inside the data, and what it
// accepts must be written back byte for byte and read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/journal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string_view text(reinterpret_cast<const char*>(Data), Size);
    const std::optional<TJournal> journal = ParseJournal(text);
    if (!journal)
        return 0;
    // A step about a command names its place in the list; one about an entry alone names none.
    const bool placed = IsEntryStep(journal->Step) ? journal->Position == 0 && journal->Count == 0
                                                   : journal->Position >= 1 && journal->Position <= journal->Count;
    if (!placed)
        std::abort();
    const std::string again = FormatJournal(*journal);
    if (again != text)
        std::abort();
    if (ParseJournal(again) != journal)
        std::abort();
    return 0;
}
