/*
 * Gives the core its POSIX file access: existence tests, error text, a reader and an atomic
 * writer. TAtomicFileWriter writes into Path plus ".tmp", and only Commit moves that file over
 * Path, after fsync and close. Fail and the destructor delete the temporary file on every other
 * way out. Fail always throws, so the code after each of its calls runs only on success.
 */
#include "core/fileio.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool FileExists(const std::string& Path) {
    struct stat st;
    return stat(Path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& Path) {
    struct stat st;
    return stat(Path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string SystemErrorText(uint32_t Code) {
    return std::strerror(static_cast<int>(Code));
}

std::string LastSystemErrorText() {
    return SystemErrorText(static_cast<uint32_t>(errno));
}

bool TOsFileTraits::Close(intptr_t h) {
    return close(static_cast<int>(h)) == 0;
}

bool TFileReader::Open(const std::string& Path) {
    int fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A missing file, or a path through something that is not a folder, counts as absent and
        // gives false. Any other failure throws.
        if (errno == ENOENT || errno == ENOTDIR)
            return false;
        throw EFileError("Cannot open file \"" + Path + "\". " + LastSystemErrorText());
    }
    handle_.Attach(fd);
    path_ = Path;
    return true;
}

size_t TFileReader::Read(char* Buffer, size_t Size) {
    for (;;) {
        ssize_t n = read(static_cast<int>(handle_.Get()), Buffer, Size);
        // Zero means end of file. A read cut short by a signal is retried.
        if (n >= 0)
            return static_cast<size_t>(n);
        if (errno != EINTR)
            throw EFileError("Cannot read file \"" + path_ + "\". " + LastSystemErrorText());
    }
}

TAtomicFileWriter::TAtomicFileWriter(const std::string& Path) : path_(Path), temp_(Path + ".tmp") {
    // O_TRUNC discards whatever an interrupted earlier run left in the temporary file.
    int fd = open(temp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw EFileError("Cannot create file \"" + path_ + "\". " + LastSystemErrorText());
    handle_.Attach(fd);
}

TAtomicFileWriter::~TAtomicFileWriter() {
    CloseAndRemove();
}

void TAtomicFileWriter::CloseAndRemove() {
    if (handle_) {
        handle_.Close();
        unlink(temp_.c_str());
    }
}

void TAtomicFileWriter::Fail(const char* What, const std::string& Why) {
    CloseAndRemove();
    // Once Commit has detached the handle, CloseAndRemove does nothing, so this second unlink is
    // what removes the temporary file then.
    unlink(temp_.c_str());
    throw EFileError(std::string("Cannot ") + What + " file \"" + path_ + "\". " + Why);
}

void TAtomicFileWriter::Write(const char* Data, size_t Size) {
    if (!handle_)
        throw EFileError("Cannot write file \"" + path_ + "\". It is closed.");
    size_t done = 0;
    while (done < Size) {
        ssize_t n = write(static_cast<int>(handle_.Get()), Data + done, Size - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes is taken as a failure, so the loop either advances or throws.
        if (n <= 0)
            Fail("write", LastSystemErrorText());
        done += static_cast<size_t>(n);
    }
}

void TAtomicFileWriter::Commit() {
    if (!handle_)
        throw EFileError("Cannot write file \"" + path_ + "\". It is closed.");
    // The data reaches the disk before the rename makes Path name it, so a crash leaves either the
    // old file or the new one whole.
    if (fsync(static_cast<int>(handle_.Get())) != 0)
        Fail("write", LastSystemErrorText());
    // Closing can report a failed write of its own: the temporary file stays out of place then.
    if (!TOsFileTraits::Close(handle_.Detach()))
        Fail("write", LastSystemErrorText());
    // handle_ is already empty here, so the destructor no longer touches the files; on failure
    // Fail removes the temporary file.
    if (rename(temp_.c_str(), path_.c_str()) != 0)
        Fail("replace", LastSystemErrorText());
}
