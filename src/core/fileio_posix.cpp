#include "core/fileio.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/commands.h"

bool FileExists(const std::string& Path) {
    struct stat st;
    return stat(Path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& Path) {
    struct stat st;
    return stat(Path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string LastSystemErrorText() {
    return std::strerror(errno);
}

TFileReader::~TFileReader() {
    if (FHandle >= 0)
        close(static_cast<int>(FHandle));
}

bool TFileReader::Open(const std::string& Path) {
    int fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return false;
        throw EFileError("Cannot open file \"" + Path + "\". " + LastSystemErrorText());
    }
    if (FHandle >= 0)
        close(static_cast<int>(FHandle));
    FHandle = fd;
    FPath = Path;
    return true;
}

size_t TFileReader::Read(char* Buffer, size_t Size) {
    for (;;) {
        ssize_t n = read(static_cast<int>(FHandle), Buffer, Size);
        if (n >= 0)
            return static_cast<size_t>(n);
        if (errno != EINTR)
            throw EFileError("Cannot read file \"" + FPath + "\". " + LastSystemErrorText());
    }
}

void WriteFileAtomic(const std::string& Path, const std::string& Data) {
    std::string tmp = Path + ".tmp";
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw EFileError("Cannot create file \"" + Path + "\". " + LastSystemErrorText());
    size_t done = 0;
    while (done < Data.size()) {
        ssize_t n = write(fd, Data.data() + done, Data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            std::string err = LastSystemErrorText();
            close(fd);
            unlink(tmp.c_str());
            throw EFileError("Cannot write file \"" + Path + "\". " + err);
        }
        done += static_cast<size_t>(n);
    }
    if (fsync(fd) != 0 || close(fd) != 0) {
        std::string err = LastSystemErrorText();
        unlink(tmp.c_str());
        throw EFileError("Cannot write file \"" + Path + "\". " + err);
    }
    if (rename(tmp.c_str(), Path.c_str()) != 0) {
        std::string err = LastSystemErrorText();
        unlink(tmp.c_str());
        throw EFileError("Cannot replace file \"" + Path + "\". " + err);
    }
}
