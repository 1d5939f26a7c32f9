// The Windows twin of fileio_posix.cpp: the one place where the core touches the system.
#include "core/fileio.h"

#include <windows.h>

#include <algorithm>

#include "core/stringutils.h"
#include "core/uniquehandle.h"

namespace {

// What FormatMessage allocated for the caller.
struct SystemAllocation {
    // The traits that let UniqueHandle free the FormatMessage buffer with LocalFree; a null
    // pointer means nothing was allocated.
    static char* Invalid() { return nullptr; }
    static bool Valid(char* P) { return P != nullptr; }
    static void Close(char* P) { LocalFree(P); }
};

}  // namespace

bool FileExists(const std::string& Path) {
    DWORD a = GetFileAttributesA(Path.c_str());
    // GetFileAttributesA gives INVALID_FILE_ATTRIBUTES for a missing or unreachable path, so both
    // checks answer false then.
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::string& Path) {
    DWORD a = GetFileAttributesA(Path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

std::string SystemErrorText(uint32_t Code) {
    char* msg = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER, Windows stores a pointer to its own buffer in msg,
    // hence the cast of &msg. n is the count of characters, 0 on failure.
    DWORD n =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, Code, 0, reinterpret_cast<char*>(&msg), 0, nullptr);
    // Frees the buffer with LocalFree when the function returns, after the string has been copied
    // out of it.
    const UniqueHandle<char*, SystemAllocation> owned(msg);
    // When Windows has no text for Code, the number itself stands in the message, e.g. "system
    // error 1234".
    return WithoutFullStop(n && msg ? std::string(msg, n) : "system error " + std::to_string(Code));
}

std::string LastSystemErrorText() {
    // Adds a full stop, so the messages built around it end as sentences.
    return SystemErrorText(GetLastError()) + ".";
}

namespace {

// Turns the intptr_t that TOsFile holds back into the HANDLE it was made from.
HANDLE Handle(const TOsFile& File) {
    return reinterpret_cast<HANDLE>(File.Get());
}

}  // namespace

bool TOsFileTraits::Close(intptr_t H) {
    return CloseHandle(reinterpret_cast<HANDLE>(H)) != 0;
}

bool TFileReader::Open(const std::string& Path) {
    // FILE_SHARE_READ lets others read the file but not write it while it is open.
    // FILE_FLAG_SEQUENTIAL_SCAN hints that it is read from front to back.
    HANDLE h = CreateFileA(Path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD err = GetLastError();
        // A missing file or a missing folder on the path gives false; any other error throws with
        // its text.
        if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND)
            return false;
        throw EFileError("Cannot open file \"" + Path + "\". " + SystemErrorText(err) + ".");
    }
    handle_.Attach(reinterpret_cast<intptr_t>(h));
    path_ = Path;
    return true;
}

size_t TFileReader::Read(char* Buffer, size_t Size) {
    DWORD n = 0;
    // ReadFile takes a DWORD count, so one call asks for at most 1 GiB (1 << 30 bytes); a larger
    // Size simply returns fewer bytes. n is 0 at end of file.
    DWORD want = static_cast<DWORD>(std::min<size_t>(Size, 1u << 30));
    if (!ReadFile(Handle(handle_), Buffer, want, &n, nullptr))
        throw EFileError("Cannot read file \"" + path_ + "\". " + LastSystemErrorText());
    return n;
}

TAtomicFileWriter::TAtomicFileWriter(const std::string& Path) : path_(Path), temp_(Path + ".tmp") {
    // Share mode 0 keeps others from opening the temporary file while it is written. CREATE_ALWAYS
    // truncates a leftover one.
    HANDLE h = CreateFileA(temp_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        throw EFileError("Cannot create file \"" + path_ + "\". " + LastSystemErrorText());
    handle_.Attach(reinterpret_cast<intptr_t>(h));
}

TAtomicFileWriter::~TAtomicFileWriter() {
    CloseAndRemove();
}

void TAtomicFileWriter::CloseAndRemove() {
    if (handle_) {
        handle_.Close();
        DeleteFileA(temp_.c_str());
    }
}

// Every failure here is reported as a write failure, whatever the step.
void TAtomicFileWriter::Fail(const char*, const std::string& Why) {
    CloseAndRemove();
    // After Commit has detached the handle, CloseAndRemove does nothing, so this call is what
    // deletes the temporary file then.
    DeleteFileA(temp_.c_str());
    throw EFileError("Cannot write file \"" + path_ + "\". " + Why);
}

void TAtomicFileWriter::Write(const char* Data, size_t Size) {
    if (!handle_)
        throw EFileError("Cannot write file \"" + path_ + "\". It is closed.");
    size_t done = 0;
    while (done < Size) {
        // Writes go in pieces of at most 1 MiB (1 << 20 bytes), which always fits the DWORD count.
        // For example, 3 MiB left takes three calls when each piece is written in full.
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(Size - done, 1u << 20));
        DWORD n = 0;
        // A write of zero bytes counts as a failure, so the loop either advances or throws.
        if (!WriteFile(Handle(handle_), Data + done, chunk, &n, nullptr) || n == 0)
            Fail("write", LastSystemErrorText());
        done += n;
    }
}

void TAtomicFileWriter::Commit() {
    if (!handle_)
        throw EFileError("Cannot write file \"" + path_ + "\". It is closed.");
    // The data reaches the disk before the move makes Path name it.
    if (!FlushFileBuffers(Handle(handle_)))
        Fail("write", LastSystemErrorText());
    // Closing can report a failed write of its own: the temporary file stays out of place then.
    if (!TOsFileTraits::Close(handle_.Detach()))
        Fail("write", LastSystemErrorText());
    // MOVEFILE_REPLACE_EXISTING lets the temporary file replace an old Path.
    // MOVEFILE_WRITE_THROUGH returns only once the move is done on disk.
    if (!MoveFileExA(temp_.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        Fail("write", LastSystemErrorText());
}
