// Loads one command file and reports its size, the commands it gave and the peak memory of the
// process, before and after: what a damaged file of any size costs to load.
//   load_memory FILE
#include <cstdio>
#include <filesystem>
#include <string>

#include <sys/resource.h>

#include "core/commands.h"

namespace {

double PeakMB() {
    rusage U{};
    getrusage(RUSAGE_SELF, &U);
    return static_cast<double>(U.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: load_memory FILE\n");
        return 2;
    }
    const double FileMB = static_cast<double>(std::filesystem::file_size(argv[1])) / (1024.0 * 1024.0);
    const double Before = PeakMB();
    TCommandList L;
    L.LoadFromFile(argv[1]);
    const double After = PeakMB();
    std::printf(
        "file %.1f MB, %d commands, peak memory %.1f MB before the load and %.1f MB after "
        "(%.2f x the file)\n",
        FileMB, L.Count(), Before, After, FileMB > 0 ? (After - Before) / FileMB : 0.0);
    return 0;
}
