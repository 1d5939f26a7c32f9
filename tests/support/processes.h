// Paths of the built programs as Wine sees them, throw-away folders and files, and processes
// started and waited for: what every test under Wine stands on.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace wintest {

// A Unix path of the build as Wine sees it (drive Z: is the Unix root).
std::string WinPath(const std::string& UnixPath);
// The built Velm.exe, and a helper exe from tests/tools by name (without ".exe").
std::string VelmExe();
std::string ToolExe(const std::string& Name);
std::string SourcePath(const std::string& Relative);

// A folder under the prefix's temp folder, removed with everything in it at the end.
class TempDir {
public:
    explicit TempDir(const std::string& Tag = "velm");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // Always ends in a backslash.
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& Name) const { return path_ + Name; }

private:
    std::string path_;
};

bool WriteFileBytes(const std::string& Path, const std::string& Data);
bool ReadFileBytes(const std::string& Path, std::string& Data);
// The file's bytes, or "(missing)" when it cannot be read.
std::string FileText(const std::string& Path);
// True when a file or a folder is there.
bool Exists(const std::string& Path);
void RemoveTree(const std::string& Path);
bool CopyFileTo(const std::string& From, const std::string& To);

// A started process; the handle is closed when the object goes.
class Process {
public:
    Process() = default;
    ~Process();
    Process(Process&& o) noexcept;
    Process& operator=(Process&& o) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Starts Exe with the command line `"Exe" Args` in Dir (its own folder when empty).
    static Process Start(const std::string& Exe, const std::string& Args = "", const std::string& Dir = "");
    // The same, with the file ErrorFile (made anew) as the process's standard error.
    static Process StartWithErrorFile(const std::string& Exe, const std::string& Args, const std::string& ErrorFile);
    bool Valid() const { return h_ != nullptr; }
    DWORD Id() const { return id_; }
    HANDLE Handle() const { return h_; }
    // Waits for the end; returns false on time-out.
    bool Wait(DWORD Ms);
    DWORD ExitCode() const;
    void Kill();

private:
    // Error: the standard error handle the process inherits, or none.
    static Process Start(const std::string& Exe, const std::string& Args, const std::string& Dir, HANDLE Error);

    HANDLE h_ = nullptr;
    DWORD id_ = 0;
};

// Polls Condition every 20 ms until it holds or Ms ran out.
template <class F>
bool WaitUntil(F&& Condition, DWORD Ms = 10000) {
    DWORD start = GetTickCount();
    for (;;) {
        if (Condition())
            return true;
        if (GetTickCount() - start > Ms)
            return false;
        Sleep(20);
    }
}

}  // namespace wintest
