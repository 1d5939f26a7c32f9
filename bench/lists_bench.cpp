// Costs of the list and the command file: walking, searching, sorting, loading and saving.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "core/commands.h"
#include "core/fileio.h"
#include "core/linklists.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace fs = std::filesystem;

namespace {

// Items are malloc'd ints; the list gives them back with free.
class TBenchList : public TLinkList {
public:
    uint64_t Steps() const { return WalkSteps; }
};

int64_t ComparatorCalls = 0;

TCompareResult CompareInts(const void* A, const void* B) {
    ++ComparatorCalls;
    int X = *static_cast<const int*>(A);
    int Y = *static_cast<const int*>(B);
    return X < Y ? crLess : X == Y ? crEqual : crGreater;
}

void* NewInt(int V) {
    int* P = static_cast<int*>(std::malloc(sizeof(int)));
    *P = V;
    return P;
}

void Fill(TLinkList& L, const std::vector<int>& Values) {
    for (int V : Values)
        L.Append(NewInt(V));
}

std::vector<int> Shuffled(int N, unsigned Seed) {
    std::vector<int> V(N);
    std::iota(V.begin(), V.end(), 0);
    std::shuffle(V.begin(), V.end(), std::mt19937(Seed));
    return V;
}

constexpr int Million = 1000000;

void BM_GoToNextPosition(benchmark::State& State) {
    TBenchList L;
    Fill(L, std::vector<int>(Million, 1));
    uint64_t Steps = 0;
    int64_t Calls = 0;
    for (auto _ : State) {
        L.GoTo(1);
        uint64_t Before = L.Steps();
        for (int32_t P = 2; P <= Million; ++P)
            benchmark::DoNotOptimize(L.GoTo(P));
        Steps += L.Steps() - Before;
        Calls += Million - 1;
    }
    State.SetItemsProcessed(Calls);
    State.counters["steps_per_call"] = static_cast<double>(Steps) / static_cast<double>(Calls);
}
BENCHMARK(BM_GoToNextPosition)->Unit(benchmark::kMillisecond);

void BM_Find(benchmark::State& State) {
    const int N = Million;
    TBenchList L;
    std::vector<int> Keys = Shuffled(N, 2);  // sorting a list in order would take hours
    for (int& K : Keys)
        K *= 2;  // odd probes fall between items
    Fill(L, Keys);
    L.Sort(CompareInts, false);
    std::mt19937 Rng(3);
    std::vector<int> Probes(8);
    for (int& P : Probes)
        P = static_cast<int>(Rng() % (2 * N + 2)) - 1;
    int64_t MaxCalls = 0;
    int64_t TotalCalls = 0;
    int64_t Finds = 0;
    for (auto _ : State) {
        for (int P : Probes) {
            ComparatorCalls = 0;
            benchmark::DoNotOptimize(L.Find(&P));
            MaxCalls = std::max(MaxCalls, ComparatorCalls);
            TotalCalls += ComparatorCalls;
            ++Finds;
        }
    }
    State.SetItemsProcessed(Finds);
    State.counters["max_compares"] = static_cast<double>(MaxCalls);
    State.counters["mean_compares"] = static_cast<double>(TotalCalls) / static_cast<double>(Finds);
    State.counters["bound"] = 2 + std::ceil(std::log2(N)) + 1;
}
BENCHMARK(BM_Find)->Unit(benchmark::kMillisecond);

void BM_SortRandom(benchmark::State& State) {
    const int N = Million;
    int64_t Compares = 0;
    unsigned Seed = 1;
    for (auto _ : State) {
        State.PauseTiming();
        auto L = std::make_unique<TBenchList>();
        Fill(*L, Shuffled(N, Seed++));
        ComparatorCalls = 0;
        State.ResumeTiming();
        L->Sort(CompareInts, false);
        State.PauseTiming();
        Compares += ComparatorCalls;
        L.reset();
        State.ResumeTiming();
    }
    State.counters["compares_per_nlog2n"] =
        static_cast<double>(Compares) / static_cast<double>(State.iterations()) / (N * std::log2(N));
}
BENCHMARK(BM_SortRandom)->Unit(benchmark::kMillisecond)->Iterations(5);

// A list already in order is the worst case of a first-node pivot: quadratic.
void BM_SortInOrder(benchmark::State& State) {
    const int N = static_cast<int>(State.range(0));
    std::vector<int> Values(N);
    std::iota(Values.begin(), Values.end(), 0);
    int64_t Compares = 0;
    for (auto _ : State) {
        State.PauseTiming();
        auto L = std::make_unique<TBenchList>();
        Fill(*L, Values);
        ComparatorCalls = 0;
        State.ResumeTiming();
        L->Sort(CompareInts, false);
        State.PauseTiming();
        Compares += ComparatorCalls;
        L.reset();
        State.ResumeTiming();
    }
    State.counters["compares"] = static_cast<double>(Compares) / static_cast<double>(State.iterations());
}
BENCHMARK(BM_SortInOrder)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(1);

// ------------------------------------------------------------------ command file

constexpr int CommandCount = 100000;

// A file of commands shaped like real ones: paths of programs, some parameters, short captions.
const std::string& CommandImage() {
    static const std::string Image = [] {
        TCommandList L;
        for (int I = 0; I < CommandCount; ++I) {
            TCommand* C = L.NewCommand(static_cast<uint8_t>(I % 3));
            std::string N = std::to_string(I);
            if (C->Kind == ckInternal) {
                C->Value = 1000 + I % 5000;
            } else {
                C->FileName = C->Kind == ckProgram ? "C:\\Program Files\\Vendor " + N + "\\Tool\\tool" + N + ".exe"
                                                   : "Tool " + N + ".lnk";
                C->Params = I % 2 ? "/background /minimized" : "";
                C->Value = 32;
                C->Caption = "Tool " + N;
            }
            C->Enabled = 1;
        }
        return L.SaveToBytes();
    }();
    return Image;
}

std::string BenchFile(const char* Name) {
    fs::path Dir = fs::temp_directory_path() / "velm-lists-bench";
    fs::create_directories(Dir);
    return (Dir / Name).string();
}

// The baseline: one plain buffered read of the whole file into a new string.
void PlainRead(const std::string& Path, std::string& Out) {
    std::FILE* F = std::fopen(Path.c_str(), "rb");
    std::fseek(F, 0, SEEK_END);
    std::string Bytes(static_cast<size_t>(std::ftell(F)), '\0');
    std::fseek(F, 0, SEEK_SET);
    Bytes.resize(std::fread(Bytes.data(), 1, Bytes.size(), F));
    std::fclose(F);
    Out.swap(Bytes);
}

void PlainWrite(const std::string& Path, const std::string& Bytes) {
    std::FILE* F = std::fopen(Path.c_str(), "wb");
    std::fwrite(Bytes.data(), 1, Bytes.size(), F);
    std::fclose(F);
}

// CPU time: the machine may be shared, and waiting for a core is no cost of the code.
double CpuSeconds() {
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

// The memory both sides of a comparison start from. Fresh: everything freed goes back to the
// system before each timed step, as in a program that has just started, and both sides pay for
// the pages they touch (on a virtual machine that is most of the cost). Reused: the allocator
// keeps what was freed, and each side runs in the memory its previous round left.
enum TMemory { mFresh = 0, mReused = 1 };

void SetMemory(TMemory M) {
#ifdef __GLIBC__
    // A fixed threshold also stops glibc from raising it after the first big free, which would
    // move the plain read's buffer from fresh pages into reused heap.
    mallopt(M_MMAP_THRESHOLD, M == mFresh ? 1 << 20 : 32 << 20);
    mallopt(M_TRIM_THRESHOLD, M == mFresh ? 128 << 10 : 1 << 30);
#endif
}

void Settle(TMemory M) {
#ifdef __GLIBC__
    if (M == mFresh)
        malloc_trim(0);
#endif
}

// Both sides in one loop, so that the ratio compares like with like on the same cache state.
void BM_LoadFromFileVsPlainRead(benchmark::State& State) {
    const auto Memory = static_cast<TMemory>(State.range(0));
    SetMemory(Memory);
    const std::string Path = BenchFile("load.dat");
    PlainWrite(Path, CommandImage());
    double LoadTime = 0;
    double ReadTime = 0;
    for (auto _ : State) {
        std::string Buffer;
        Settle(Memory);
        double T0 = CpuSeconds();
        PlainRead(Path, Buffer);
        double T1 = CpuSeconds();
        benchmark::DoNotOptimize(Buffer.data());
        Buffer = std::string();
        auto L = std::make_unique<TCommandList>();
        Settle(Memory);
        double T2 = CpuSeconds();
        L->LoadFromFile(Path);
        double T3 = CpuSeconds();
        if (L->Count() != CommandCount)
            State.SkipWithError("wrong count");
        L.reset();
        ReadTime += T1 - T0;
        LoadTime += T3 - T2;
        State.SetIterationTime(T3 - T2);
    }
    SetMemory(mFresh);
    auto It = static_cast<double>(State.iterations());
    State.counters["load_ms"] = LoadTime / It * 1e3;
    State.counters["plain_read_ms"] = ReadTime / It * 1e3;
    State.counters["ratio"] = LoadTime / ReadTime;
    State.SetBytesProcessed(static_cast<int64_t>(CommandImage().size()) * State.iterations());
}
BENCHMARK(BM_LoadFromFileVsPlainRead)
    ->ArgName("reused_memory")
    ->Arg(mFresh)
    ->Arg(mReused)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// What the commands alone cost, without any file: the same 100,000 commands built from fields
// that are already split, one object, its strings and its node each. LoadFromFile cannot be
// cheaper than this plus the read.
void BM_BuildCommandsOnly(benchmark::State& State) {
    std::vector<TCommand> Fields;
    {
        TCommandList L;
        L.LoadFromBytes(CommandImage());
        TCommand* C = L.First();
        for (int32_t I = 1; I <= L.Count(); ++I, C = I <= L.Count() ? L.Next() : C)
            Fields.push_back(*C);
    }
    for (auto _ : State) {
        auto L = std::make_unique<TCommandList>();
        Settle(mFresh);
        double T0 = CpuSeconds();
        for (const TCommand& F : Fields) {
            auto C = std::make_unique<TCommand>();
            C->Kind = F.Kind;
            C->Origin = F.Origin;
            C->FileName.assign(F.FileName.data(), F.FileName.size());
            C->Params.assign(F.Params.data(), F.Params.size());
            C->Value = F.Value;
            C->Caption.assign(F.Caption.data(), F.Caption.size());
            C->Enabled = F.Enabled;
            L->Append(C.release());
        }
        double T1 = CpuSeconds();
        L.reset();
        State.SetIterationTime(T1 - T0);
    }
}
BENCHMARK(BM_BuildCommandsOnly)->UseManualTime()->Unit(benchmark::kMillisecond);

// SaveToFile's own path, pieces of records written one after the other, to a plain file as the
// baseline's: no flush to the disk in either, which would only measure the disk.
void BM_SaveVsPlainWrite(benchmark::State& State) {
    const auto Memory = static_cast<TMemory>(State.range(0));
    const std::string PlainPath = BenchFile("plain.dat");
    const std::string SavePath = BenchFile("save.dat");
    Settle(mFresh);  // the commands lie in memory in list order, as after a load at start
    TCommandList L;
    L.LoadFromBytes(CommandImage());
    const std::string Bytes = CommandImage();
    SetMemory(Memory);
    double SaveTime = 0;
    double WriteTime = 0;
    for (auto _ : State) {
        Settle(Memory);
        double T0 = CpuSeconds();
        PlainWrite(PlainPath, Bytes);
        double T1 = CpuSeconds();
        Settle(Memory);
        double T2 = CpuSeconds();
        std::FILE* F = std::fopen(SavePath.c_str(), "wb");
        L.SaveToSink([F](const char* Data, size_t Size) { std::fwrite(Data, 1, Size, F); });
        std::fclose(F);
        double T3 = CpuSeconds();
        WriteTime += T1 - T0;
        SaveTime += T3 - T2;
        State.SetIterationTime(T3 - T2);
    }
    SetMemory(mFresh);
    if (fs::file_size(SavePath) != Bytes.size())
        State.SkipWithError("wrong size");
    auto It = static_cast<double>(State.iterations());
    State.counters["save_ms"] = SaveTime / It * 1e3;
    State.counters["plain_write_ms"] = WriteTime / It * 1e3;
    State.counters["ratio"] = SaveTime / WriteTime;
    State.SetBytesProcessed(static_cast<int64_t>(Bytes.size()) * State.iterations());
}
BENCHMARK(BM_SaveVsPlainWrite)
    ->ArgName("reused_memory")
    ->Arg(mFresh)
    ->Arg(mReused)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The real save, flushed to the disk and swapped in; for scale only.
void BM_SaveToFileAtomic(benchmark::State& State) {
    const std::string Path = BenchFile("atomic.dat");
    const std::string& Image = CommandImage();
    Settle(mFresh);  // the commands lie in memory in list order, as after a load at start
    TCommandList L;
    L.LoadFromBytes(Image);
    for (auto _ : State)
        L.SaveToFile(Path);
    State.SetBytesProcessed(static_cast<int64_t>(CommandImage().size()) * State.iterations());
}
BENCHMARK(BM_SaveToFileAtomic)->Unit(benchmark::kMillisecond);

}  // namespace
