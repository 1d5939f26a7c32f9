#include "core/fileio.h"

bool ReadWholeFile(const std::string& Path, std::string& Data) {
    TFileReader Reader;
    if (!Reader.Open(Path))
        return false;
    std::string Out;
    char Buffer[65536];
    while (size_t N = Reader.Read(Buffer, sizeof Buffer))
        Out.append(Buffer, N);
    Data.swap(Out);
    return true;
}

void WriteFileAtomic(const std::string& Path, const std::string& Data) {
    TAtomicFileWriter Writer(Path);
    Writer.Write(Data.data(), Data.size());
    Writer.Commit();
}
