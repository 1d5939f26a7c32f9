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

// Hands out the command file's fields from a window of bytes that is refilled from a source
// when it runs dry; with no source the window is all the data there is. Nothing is read past
// the window's end; false means the data ended inside the field.
class TFieldReader {
public:
    explicit TFieldReader(std::string_view Data) : P(Data.data()), End(Data.data() + Data.size()) {}
    TFieldReader(const TCommandList::TByteSource& Source, size_t PieceSize)
        : Source(&Source), Piece(new char[PieceSize]), PieceSize(PieceSize), P(Piece.get()), End(P) {}

    bool Byte(uint8_t& B) {
        if (P == End && !Refill())
            return false;
        B = static_cast<uint8_t>(*P++);
        return true;
    }

    bool U32(uint32_t& V) {
        if (End - P >= 4) {
            const auto* B = reinterpret_cast<const unsigned char*>(P);
            V = uint32_t(B[0]) | uint32_t(B[1]) << 8 | uint32_t(B[2]) << 16 | uint32_t(B[3]) << 24;
            P += 4;
            return true;
        }
        V = 0;
        for (int Shift = 0; Shift < 32; Shift += 8) {
            uint8_t B;
            if (!Byte(B))
                return false;
            V |= uint32_t(B) << Shift;
        }
        return true;
    }

    // How far into the data the fields read so far reach (a window without a source only).
    size_t Offset(std::string_view Data) const { return static_cast<size_t>(P - Data.data()); }

    // The bytes up to the next 0 byte, which is passed over.
    bool String(std::string& S) {
        S.clear();
        for (;;) {
            const void* Zero = std::memchr(P, 0, static_cast<size_t>(End - P));
            if (Zero) {
                const char* Z = static_cast<const char*>(Zero);
                S.append(P, static_cast<size_t>(Z - P));
                P = Z + 1;
                return true;
            }
            S.append(P, static_cast<size_t>(End - P));
            P = End;
            if (!Refill())
                return false;
        }
    }

private:
    bool Refill() {
        if (!Source)
            return false;
        size_t N = (*Source)(Piece.get(), PieceSize);
        P = Piece.get();
        End = P + N;
        return N > 0;
    }

    const TCommandList::TByteSource* Source = nullptr;
    std::unique_ptr<char[]> Piece;
    size_t PieceSize = 0;
    const char* P;
    const char* End;
};

// Appends the commands of Fields to L up to the end byte or the end of the data; a record cut
// short by the end is dropped.
void ReadCommands(TFieldReader& Fields, TCommandList& L) {
    for (;;) {
        uint8_t Kind;
        if (!Fields.Byte(Kind) || Kind == ckEndOfList)
            return;
        auto C = std::make_unique<TCommand>();
        C->Kind = Kind;
        uint32_t Value = 0;
        if (!Fields.U32(C->Origin) || !Fields.String(C->FileName) || !Fields.String(C->Params) || !Fields.U32(Value) ||
            !Fields.String(C->Caption) || !Fields.Byte(C->Enabled))
            return;
        C->Value = static_cast<int32_t>(Value);
        L.Append(C.get());
        C.release();
    }
}

bool KnownKind(uint8_t Kind) {
    return Kind == ckStartMenu || Kind == ckProgram || Kind == ckInternal;
}

}  // namespace

std::string CommandListFault(std::string_view Data) {
    if (Data.empty())
        return "it is empty";
    TFieldReader Fields(Data);
    for (int32_t Number = 1;; ++Number) {
        uint8_t Kind;
        if (!Fields.Byte(Kind))
            return "it ends after command " + std::to_string(Number - 1) + " without the byte that ends a command list";
        if (Kind == ckEndOfList) {
            const size_t After = Data.size() - Fields.Offset(Data);
            if (After == 0)
                return {};
            return "it goes on for " + std::to_string(After) + (After == 1 ? " byte" : " bytes") +
                   " after the end of the list";
        }
        if (!KnownKind(Kind))
            return "command " + std::to_string(Number) + " (at byte " + std::to_string(Fields.Offset(Data) - 1) +
                   ") is of kind " + std::to_string(Kind) + ", which no Velmora command has";
        uint32_t Origin, Value;
        std::string FileName, Params, Caption;
        uint8_t Enabled;
        if (!Fields.U32(Origin) || !Fields.String(FileName) || !Fields.String(Params) || !Fields.U32(Value) ||
            !Fields.String(Caption) || !Fields.Byte(Enabled))
            return "it ends inside command " + std::to_string(Number);
    }
}

std::string ExtractFileName(const std::string& Path) {
    // '/' separates folders on Windows as well, so it cannot be part of a file's name.
    size_t Sep = Path.find_last_of("\\/:");
    return Sep == std::string::npos ? Path : Path.substr(Sep + 1);
}

void TCommandList::LoadFromBytes(std::string_view Data) {
    TFieldReader Fields(Data);
    TCommandList Loaded;
    ReadCommands(Fields, Loaded);
    ReplaceWithNodesOf(Loaded);
}

void TCommandList::LoadFromSource(const TByteSource& Read, size_t PieceSize) {
    TFieldReader Fields(Read, PieceSize > 0 ? PieceSize : 1);
    TCommandList Loaded;
    ReadCommands(Fields, Loaded);
    ReplaceWithNodesOf(Loaded);
}

void TCommandList::SaveToSink(const TByteSink& Write, size_t PieceSize) {
    std::string Piece;
    Piece.reserve(PieceSize + 1024);
    TCommand* C = First();
    for (int32_t I = 1; I <= Count(); ++I) {
        if (I > 1)
            C = Next();
        if (C)
            AppendRecord(Piece, *C);
        if (Piece.size() >= PieceSize) {
            Write(Piece.data(), Piece.size());
            Piece.clear();
        }
    }
    Piece.push_back(static_cast<char>(ckEndOfList));
    Write(Piece.data(), Piece.size());
}

std::string TCommandList::SaveToBytes() {
    std::string Image;
    SaveToSink([&Image](const char* Data, size_t Size) { Image.append(Data, Size); });
    return Image;
}

void TCommandList::LoadFromFile(const std::string& FileName) {
    ListFileName = ExtractFileName(FileName);
    if (!FileExists(FileName))
        return;
    // The file is read in pieces rather than whole, so that a huge damaged file costs no more
    // than the commands it holds. A file that cannot be read leaves the list as it was.
    TFileReader File;
    if (!File.Open(FileName))
        return;
    LoadFromSource([&File](char* Buffer, size_t Size) { return File.Read(Buffer, Size); });
}

void TCommandList::SaveToFile(const std::string& FileName) {
    ListFileName = ExtractFileName(FileName);
    WriteToFile(FileName);
}

void TCommandList::WriteToFile(const std::string& FileName) {
    // Written beside the target and then swapped in, so a failed save keeps the old file whole.
    // The bytes go out in pieces: a long list needs no second copy of itself in memory.
    TAtomicFileWriter File(FileName);
    SaveToSink([&File](const char* Data, size_t Size) { File.Write(Data, Size); });
    File.Commit();
}

TCommand* TCommandList::NewCommand(uint8_t Kind) {
    auto C = std::make_unique<TCommand>();
    C->Kind = Kind;
    switch (Kind) {
        case ckStartMenu: C->Origin = 0; break;
        case ckProgram:
            C->Origin = HKLM_ROOT;
            C->Caption = "New command";
            break;
        case ckInternal:
            C->Origin = 0;
            C->Caption = "Delay";
            break;
        default: break;
    }
    Append(C.get());
    return C.release();
}
