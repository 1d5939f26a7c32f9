/*
 * Whole-file reading and atomic whole-file writing, built on TFileReader and TAtomicFileWriter.
 */
#include "core/fileio.h"

bool ReadWholeFile(const std::string& Path, std::string& Data) {
    TFileReader reader;
    if (!reader.Open(Path))
        return false;
    std::string out;
    char buffer[65536];
    while (size_t n = reader.Read(buffer, sizeof buffer))
        out.append(buffer, n);
    // Data is swapped in only after the read completes, so a raised EFileError leaves it
    // unchanged.
    Data.swap(out);
    return true;
}

void WriteFileAtomic(const std::string& Path, const std::string& Data) {
    TAtomicFileWriter writer(Path);
    writer.Write(Data.data(), Data.size());
    writer.Commit();
}
