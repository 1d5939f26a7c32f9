// Whole-file reading and writing for Velmora's own files (command file, options.ini,
// update servers.txt). Paths are byte strings in the system code page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "core/uniquehandle.h"

// Raised when a file exists but cannot be read or written.
class EFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The system's handle of an open file: a descriptor, or a HANDLE on Windows; -1 for none on both.
struct TOsFileTraits {
    static intptr_t Invalid() { return -1; }
    static bool Valid(intptr_t H) { return H != -1; }
    // False when the system reports an error on closing (written data may be lost).
    static bool Close(intptr_t H);
};
using TOsFile = UniqueHandle<intptr_t, TOsFileTraits>;

// True when Path names an existing file (not a folder).
bool FileExists(const std::string& Path);

// True when Path names an existing folder.
bool DirectoryExists(const std::string& Path);

// Reads a file from its start to its end in pieces, so that a big file need not be held whole.
class TFileReader {
public:
    TFileReader() = default;
    TFileReader(const TFileReader&) = delete;
    TFileReader& operator=(const TFileReader&) = delete;

    // False when there is no such file; raises EFileError when it exists but cannot be opened
    // (locked, no access).
    bool Open(const std::string& Path);
    // Up to Size bytes into Buffer; 0 at the end of the file. Raises EFileError when reading fails.
    size_t Read(char* Buffer, size_t Size);

private:
    std::string path_;
    TOsFile handle_;
};

// Reads the whole file. Returns false when there is no such file; raises EFileError when
// the file exists but cannot be read (locked, no access).
bool ReadWholeFile(const std::string& Path, std::string& Data);

// Replaces a file so that a crash or a full disk in the middle leaves the old one whole: the
// bytes go to a temporary file beside it (its name plus ".tmp"), are flushed, and only then take
// its place in Commit. Every step raises EFileError when it fails, and the file stays as it was;
// a writer dropped before Commit removes its temporary file.
class TAtomicFileWriter {
public:
    explicit TAtomicFileWriter(const std::string& Path);
    ~TAtomicFileWriter();
    TAtomicFileWriter(const TAtomicFileWriter&) = delete;
    TAtomicFileWriter& operator=(const TAtomicFileWriter&) = delete;

    void Write(const char* Data, size_t Size);
    void Commit();

private:
    [[noreturn]] void Fail(const char* What, const std::string& Why);
    void CloseAndRemove();

    std::string path_;
    std::string temp_;
    TOsFile handle_;
};

// Replaces Path with Data through a TAtomicFileWriter.
void WriteFileAtomic(const std::string& Path, const std::string& Data);

// The system's message for error Code (a GetLastError code on Windows, an errno value elsewhere)
// to put into a sentence: without the line break and full stop Windows ends it with; "system
// error <Code>" when the system has no message for it.
std::string SystemErrorText(uint32_t Code);

// The message of the last system error as a sentence of an EFileError text.
std::string LastSystemErrorText();
