// Any bytes as a command file: loading must stay inside the data, and what it keeps must come
// back unchanged through a save and a second load. The strict whole-file check takes exactly the
// files that come back byte for byte and hold only kinds Velmora's commands have.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/commands.h"

namespace {

bool SameCommand(const TCommand& A, const TCommand& B) {
    return A.Kind == B.Kind && A.Origin == B.Origin && A.FileName == B.FileName && A.Params == B.Params &&
           A.Value == B.Value && A.Caption == B.Caption && A.Enabled == B.Enabled;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    TCommandList First;
    First.LoadFromBytes(std::string_view(reinterpret_cast<const char*>(Data), Size));
    if (First.Count() > 0 && First.CurrentIndex() != First.Count())
        std::abort();
    std::string Saved = First.SaveToBytes();

    // The saved image is a prefix of the input up to the last complete record, plus the end byte.
    if (Saved.back() != '\x03' || Saved.size() - 1 > Size ||
        std::string_view(Saved.data(), Saved.size() - 1) !=
            std::string_view(reinterpret_cast<const char*>(Data), Saved.size() - 1))
        std::abort();

    TCommandList Second;
    Second.LoadFromBytes(Saved);
    if (Second.Count() != First.Count())
        std::abort();
    if (First.Count() > 0) {
        const TCommand* A = First.First();
        const TCommand* B = Second.First();
        for (int32_t I = 1;; ++I) {
            if (!SameCommand(*A, *B))
                std::abort();
            if (I == First.Count())
                break;
            A = First.Next();
            B = Second.Next();
        }
    }
    if (Second.SaveToBytes() != Saved)
        std::abort();

    const std::string_view Input(reinterpret_cast<const char*>(Data), Size);
    bool KnownKinds = true;
    for (int32_t I = 1; I <= First.Count(); ++I) {
        const TCommand* C = I == 1 ? First.First() : First.Next();
        KnownKinds = KnownKinds && C->Kind <= ckInternal;
    }
    if (CommandListFault(Input).empty() != (Saved == Input && KnownKinds))
        std::abort();

    // Read in small pieces, as from a file, the same bytes give the same list.
    size_t At = 0;
    TCommandList Third;
    Third.LoadFromSource(
        [&](char* Buffer, size_t Want) {
            size_t N = std::min(Want, Size - At);
            std::memcpy(Buffer, Data + At, N);
            At += N;
            return N;
        },
        Size > 0 ? 1 + Data[Size - 1] % 13 : 1);
    if (Third.Count() != First.Count() || Third.SaveToBytes() != Saved)
        std::abort();
    return 0;
}
