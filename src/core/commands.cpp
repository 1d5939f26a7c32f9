#include "core/commands.h"

#include <cstring>
#include <memory>

#include "core/fileio.h"

namespace {

// A command's strings never hold a 0 byte, but one that came in with an embedded 0 (a registry
// value can carry one) must not split its record in two: only the part before the 0 is stored.
size_t StoredLength(const std::string& S) {
    size_t Zero = S.find('\0');
    return Zero == std::string::npos ? S.size() : Zero;
}

void AppendU32(std::string& Out, uint32_t V) {
    const char B[4] = {static_cast<char>(V & 0xFF), static_cast<char>((V >> 8) & 0xFF),
                       static_cast<char>((V >> 16) & 0xFF), static_cast<char>((V >> 24) & 0xFF)};
    Out.append(B, 4);
}

void AppendString(std::string& Out, const std::string& S) {
    Out.append(S.data(), StoredLength(S));
    Out.push_back('\0');
}

void AppendRecord(std::string& Out, const TCommand& C) {
    Out.push_back(static_cast<char>(C.Kind));
    AppendU32(Out, C.Origin);
    AppendString(Out, C.FileName);
    AppendString(Out, C.Params);
    AppendU32(Out, static_cast<uint32_t>(C.Value));
    AppendString(Out, C.Caption);
    Out.push_back(static_cast<char>(C.Enabled));
}

// The readers below never look past End; false means the file ended inside the field.
bool GetU32(const char*& P, const char* End, uint32_t& V) {
    if (End - P < 4)
        return false;
    const auto* B = reinterpret_cast<const unsigned char*>(P);
    V = uint32_t(B[0]) | uint32_t(B[1]) << 8 | uint32_t(B[2]) << 16 | uint32_t(B[3]) << 24;
    P += 4;
    return true;
}

bool GetString(const char*& P, const char* End, std::string& S) {
    const void* Zero = std::memchr(P, 0, static_cast<size_t>(End - P));
    if (!Zero)
        return false;
    const char* Z = static_cast<const char*>(Zero);
    S.assign(P, static_cast<size_t>(Z - P));
    P = Z + 1;
    return true;
}

}  // namespace

std::string ExtractFileName(const std::string& Path) {
    // '/' separates folders on Windows as well, so it cannot be part of a file's name.
    size_t Sep = Path.find_last_of("\\/:");
    return Sep == std::string::npos ? Path : Path.substr(Sep + 1);
}

void TCommandList::LoadFromBytes(std::string_view Data) {
    Clear();
    const char* P = Data.data();
    const char* End = P + Data.size();
    // The end of the data ends the list as the end byte does; a record cut short is dropped.
    while (P < End) {
        uint8_t Kind = static_cast<uint8_t>(*P);
        if (Kind == ckEndOfList)
            break;
        const char* Q = P + 1;
        auto C = std::make_unique<TCommand>();
        C->Kind = Kind;
        uint32_t Value = 0;
        if (!GetU32(Q, End, C->Origin) || !GetString(Q, End, C->FileName) || !GetString(Q, End, C->Params) ||
            !GetU32(Q, End, Value) || !GetString(Q, End, C->Caption) || Q == End)
            break;
        C->Value = static_cast<int32_t>(Value);
        C->Enabled = static_cast<uint8_t>(*Q++);
        Append(C.get());
        C.release();
        P = Q;
    }
}

std::string TCommandList::SaveToBytes() {
    std::string Image;
    Image.reserve(static_cast<size_t>(Count()) * 64 + 1);
    TCommand* C = First();
    for (int32_t I = 1; I <= Count(); ++I) {
        if (I > 1)
            C = Next();
        if (C)
            AppendRecord(Image, *C);
    }
    Image.push_back(static_cast<char>(ckEndOfList));
    return Image;
}

void TCommandList::LoadFromFile(const std::string& FileName) {
    ListFileName = ExtractFileName(FileName);
    if (!FileExists(FileName))
        return;
    // Read before clearing: a file that cannot be read leaves the list as it was.
    std::string Image;
    if (!ReadWholeFile(FileName, Image))
        return;
    LoadFromBytes(Image);
}

void TCommandList::SaveToFile(const std::string& FileName) {
    ListFileName = ExtractFileName(FileName);
    // Written beside the target and then swapped in, so a failed save keeps the old file whole.
    WriteFileAtomic(FileName, SaveToBytes());
}

TCommand* TCommandList::NewCommand(uint8_t Kind) {
    auto C = std::make_unique<TCommand>();
    C->Kind = Kind;
    switch (Kind) {
        case ckStartMenu:
            C->Origin = 0;
            break;
        case ckProgram:
            C->Origin = HKLM_ROOT;
            C->Caption = "New command";
            break;
        case ckInternal:
            C->Origin = 0;
            C->Caption = "Delay";
            break;
        default:
            break;
    }
    Append(C.get());
    return C.release();
}
