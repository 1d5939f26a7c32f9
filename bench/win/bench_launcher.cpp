// The baseline of the logon-run benchmark: the least a launcher can do. It starts PROGRAM COUNT
// times with CreateProcessA (quoted path and PARAMS, the program's folder as working folder),
// closes both handles at once and ends; no window, no command file, no settings. When
// VELM_BENCH_LOOP_LOG names a file, it appends "COUNT MS" to it: the time from its first start to
// the end of its last, to set beside the same span of a logon run's record.
//   bench_launcher PROGRAM COUNT [PARAMS]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    if (__argc < 3)
        return 2;
    const std::string program = __argv[1];
    const int count = std::atoi(__argv[2]);
    const std::string params = __argc > 3 ? __argv[3] : "";
    std::string dir = program.substr(0, program.find_last_of("\\:") + 1);

    LARGE_INTEGER frequency, began, ended;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&began);
    int failed = 0;
    for (int i = 0; i < count; ++i) {
        std::string cmd = "\"" + program + "\"";
        if (!params.empty())
            cmd += " " + params;
        std::vector<char> cmdBuf(cmd.begin(), cmd.end());
        cmdBuf.push_back('\0');
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi = {};
        if (!CreateProcessA(program.c_str(), cmdBuf.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr,
                            dir.empty() ? nullptr : dir.c_str(), &si, &pi)) {
            ++failed;
            continue;
        }
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    QueryPerformanceCounter(&ended);
    char log[MAX_PATH];
    DWORD n = GetEnvironmentVariableA("VELM_BENCH_LOOP_LOG", log, sizeof log);
    if (n > 0 && n < sizeof log) {
        if (FILE* f = std::fopen(log, "a")) {
            std::fprintf(f, "%d %.3f\n", count, (ended.QuadPart - began.QuadPart) * 1000.0 / frequency.QuadPart);
            std::fclose(f);
        }
    }
    return failed == 0 ? 0 : 1;
}
