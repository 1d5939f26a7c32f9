#include "core/commands.h"

#include <cstring>
#include <memory>

#include "core/fileio.h"

namespace {

// A command's strings never hold a 0 byte, but one that came in with an embedded 0 (a registry
// value can carry one) must not split its record in two: only the part before the 0 is stored.
size_t StoredLength(const std::string& S) {
    size_t zero = S.find('\0');
    return zero == std::string::npos ? S.size() : zero;
}

void AppendU32(std::string& Out, uint32_t V) {
    const char b[4] = {static_cast<char>(V & 0xFF), static_cast<char>((V >> 8) & 0xFF),
                       static_cast<char>((V >> 16) & 0xFF), static_cast<char>((V >> 24) & 0xFF)};
    Out.append(b, 4);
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
    explicit TFieldReader(std::string_view Data) : p_(Data.data()), end_(Data.data() + Data.size()) {}
    TFieldReader(const TCommandList::TByteSource& Source, size_t PieceSize)
        : source_(&Source), piece_(new char[PieceSize]), pieceSize_(PieceSize), p_(piece_.get()), end_(p_) {}

    bool Byte(uint8_t& B) {
        if (p_ == end_ && !Refill())
            return false;
        B = static_cast<uint8_t>(*p_++);
        return true;
    }

    bool U32(uint32_t& V) {
        if (end_ - p_ >= 4) {
            const auto* b = reinterpret_cast<const unsigned char*>(p_);
            V = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
            p_ += 4;
            return true;
        }
        V = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            uint8_t b;
            if (!Byte(b))
                return false;
            V |= uint32_t(b) << shift;
        }
        return true;
    }

    // How far into the data the fields read so far reach (a window without a source only).
    size_t Offset(std::string_view Data) const { return static_cast<size_t>(p_ - Data.data()); }

    // The bytes up to the next 0 byte, which is passed over.
    bool String(std::string& S) {
        S.clear();
        for (;;) {
            const void* zero = std::memchr(p_, 0, static_cast<size_t>(end_ - p_));
            if (zero) {
                const char* z = static_cast<const char*>(zero);
                S.append(p_, static_cast<size_t>(z - p_));
                p_ = z + 1;
                return true;
            }
            S.append(p_, static_cast<size_t>(end_ - p_));
            p_ = end_;
            if (!Refill())
                return false;
        }
    }

private:
    bool Refill() {
        if (!source_)
            return false;
        size_t n = (*source_)(piece_.get(), pieceSize_);
        p_ = piece_.get();
        end_ = p_ + n;
        return n > 0;
    }

    const TCommandList::TByteSource* source_ = nullptr;
    std::unique_ptr<char[]> piece_;
    size_t pieceSize_ = 0;
    const char* p_;
    const char* end_;
};

// Appends the commands of Fields to L up to the end byte or the end of the data; a record cut
// short by the end is dropped.
void ReadCommands(TFieldReader& Fields, TCommandList& L) {
    for (;;) {
        uint8_t kind;
        if (!Fields.Byte(kind) || kind == ckEndOfList)
            return;
        auto c = std::make_unique<TCommand>();
        c->Kind = kind;
        uint32_t value = 0;
        if (!Fields.U32(c->Origin) || !Fields.String(c->FileName) || !Fields.String(c->Params) || !Fields.U32(value) ||
            !Fields.String(c->Caption) || !Fields.Byte(c->Enabled))
            return;
        c->Value = static_cast<int32_t>(value);
        L.Append(c.get());
        c.release();
    }
}

bool KnownKind(uint8_t Kind) {
    return Kind == ckStartMenu || Kind == ckProgram || Kind == ckInternal;
}

}  // namespace

std::string CommandListFault(std::string_view Data) {
    if (Data.empty())
        return "it is empty";
    TFieldReader fields(Data);
    for (int32_t number = 1;; ++number) {
        uint8_t kind;
        if (!fields.Byte(kind))
            return "it ends after command " + std::to_string(number - 1) + " without the byte that ends a command list";
        if (kind == ckEndOfList) {
            const size_t after = Data.size() - fields.Offset(Data);
            if (after == 0)
                return {};
            return "it goes on for " + std::to_string(after) + (after == 1 ? " byte" : " bytes") +
                   " after the end of the list";
        }
        if (!KnownKind(kind))
            return "command " + std::to_string(number) + " (at byte " + std::to_string(fields.Offset(Data) - 1) +
                   ") is of kind " + std::to_string(kind) + ", which no Velmora command has";
        uint32_t origin, value;
        std::string fileName, params, caption;
        uint8_t enabled;
        if (!fields.U32(origin) || !fields.String(fileName) || !fields.String(params) || !fields.U32(value) ||
            !fields.String(caption) || !fields.Byte(enabled))
            return "it ends inside command " + std::to_string(number);
    }
}

std::string ExtractFileName(const std::string& Path) {
    // '/' separates folders on Windows as well, so it cannot be part of a file's name.
    size_t sep = Path.find_last_of("\\/:");
    return sep == std::string::npos ? Path : Path.substr(sep + 1);
}

void TCommandList::LoadFromBytes(std::string_view Data) {
    TFieldReader fields(Data);
    TCommandList loaded;
    ReadCommands(fields, loaded);
    ReplaceWithNodesOf(loaded);
}

void TCommandList::LoadFromSource(const TByteSource& Read, size_t PieceSize) {
    TFieldReader fields(Read, PieceSize > 0 ? PieceSize : 1);
    TCommandList loaded;
    ReadCommands(fields, loaded);
    ReplaceWithNodesOf(loaded);
}

void TCommandList::SaveToSink(const TByteSink& Write, size_t PieceSize) {
    std::string piece;
    piece.reserve(PieceSize + 1024);
    TCommand* c = First();
    for (int32_t i = 1; i <= Count(); ++i) {
        if (i > 1)
            c = Next();
        if (c)
            AppendRecord(piece, *c);
        if (piece.size() >= PieceSize) {
            Write(piece.data(), piece.size());
            piece.clear();
        }
    }
    piece.push_back(static_cast<char>(ckEndOfList));
    Write(piece.data(), piece.size());
}

std::string TCommandList::SaveToBytes() {
    std::string image;
    SaveToSink([&image](const char* Data, size_t Size) { image.append(Data, Size); });
    return image;
}

void TCommandList::LoadFromFile(const std::string& FileName) {
    ListFileName = ExtractFileName(FileName);
    if (!FileExists(FileName))
        return;
    // The file is read in pieces rather than whole, so that a huge damaged file costs no more
    // than the commands it holds. A file that cannot be read leaves the list as it was.
    TFileReader file;
    if (!file.Open(FileName))
        return;
    LoadFromSource([&file](char* Buffer, size_t Size) { return file.Read(Buffer, Size); });
}

void TCommandList::SaveToFile(const std::string& FileName) {
    ListFileName = ExtractFileName(FileName);
    WriteToFile(FileName);
}

void TCommandList::WriteToFile(const std::string& FileName) {
    // Written beside the target and then swapped in, so a failed save keeps the old file whole.
    // The bytes go out in pieces: a long list needs no second copy of itself in memory.
    TAtomicFileWriter file(FileName);
    SaveToSink([&file](const char* Data, size_t Size) { file.Write(Data, Size); });
    file.Commit();
}

TCommand* TCommandList::NewCommand(uint8_t Kind) {
    auto c = std::make_unique<TCommand>();
    c->Kind = Kind;
    switch (Kind) {
        case ckStartMenu: c->Origin = 0; break;
        case ckProgram:
            c->Origin = HKLM_ROOT;
            c->Caption = "New command";
            break;
        case ckInternal:
            c->Origin = 0;
            c->Caption = "Delay";
            break;
        default: break;
    }
    Append(c.get());
    return c.release();
}
