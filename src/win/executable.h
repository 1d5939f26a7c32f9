// Where the running Velm.exe is: Velmora keeps its files beside itself.
#pragma once

#include <string>

// The full path of the running executable.
std::string ExecutablePath();

// The folder of the running executable, ending in a backslash.
std::string ExecutableFolder();
