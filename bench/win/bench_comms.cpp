// Writes the command file of the logon-run benchmark: COUNT enabled program commands, each
// starting PROGRAM with PARAMS at normal priority, saved as the program itself saves its list.
//   bench_comms FILE PROGRAM COUNT [PARAMS]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "core/commands.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_comms FILE PROGRAM COUNT [PARAMS]\n");
        return 2;
    }
    try {
        TCommandList list;
        const int count = std::atoi(argv[3]);
        for (int i = 1; i <= count; ++i) {
            TCommand* c = list.NewCommand(ckProgram);
            c->Origin = HKCU_ROOT;
            c->FileName = argv[2];
            c->Params = argc > 4 ? argv[4] : "";
            c->Value = NORMAL_PRIORITY_CLASS;
            c->Caption = "Probe " + std::to_string(i);
            c->Enabled = 1;
        }
        list.SaveToFile(argv[1]);
        std::printf("%d commands written to %s\n", list.Count(), argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_comms: %s\n", e.what());
        return 1;
    }
    return 0;
}
