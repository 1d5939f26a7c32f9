// Where the running Velm.exe is (Velmora keeps its files beside itself), and paths as Windows
// compares them.
#pragma once

#include <string>

// The full path of the running executable.
std::string ExecutablePath();

// The folder of the running executable, ending in a backslash.
std::string ExecutableFolder();

// Path made full against the current folder; Path itself when Windows cannot make it so.
std::string FullPath(const std::string& Path);

// Whether two texts are equal as Windows compares names: without regard to case, in the
// system's code page.
bool SameTextAsWindows(const std::string& A, const std::string& B);

// Whether two paths name the same file as Windows compares names: whole, without regard to case.
bool SamePath(const std::string& A, const std::string& B);
