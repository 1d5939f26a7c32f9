// What each program the logon run starts costs: its processor time and that of every process it
// starts, the bytes they read and write, and the time until it is ready, from its start until
// it and its processes have ended or for its first minute.
//
// Windows accounts a whole tree of processes in a job object, processes that ended long ago
// included: each program goes into a job of its own before it runs its first instruction. Where
// a job cannot be had, or the system keeps no account in it (Wine), the programs and the
// processes they start are read from the system's list of processes, one list per tick for all
// of them; the disk is then unknown unless that list counts I/O.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/timeline.h"
#include "win/handles.h"
#include "win/processlist.h"
#include "win/runutils.h"

class TLogonCost : public TProcessStartHook {
public:
    // Clock: milliseconds on the run's clock (the logon record's). MeasureMs: how long a program
    // is measured at most.
    TLogonCost(std::function<uint32_t()> Clock, uint32_t MeasureMs);
    // Ends every measurement where it is.
    ~TLogonCost() override;
    TLogonCost(const TLogonCost&) = delete;
    TLogonCost& operator=(const TLogonCost&) = delete;

    // How long the logon run measures a program: the first minute, or VELM_TEST_MEASURE_MS
    // milliseconds when a test asks for less.
    static uint32_t MeasureWindowMs();

    // From the launcher, on the run's thread: a new process, still suspended. It goes into a job
    // of its own and is held until the run says which command started it.
    void Suspended(HANDLE Process, DWORD ProcessId) override;
    // The command whose row is Entry started the process ProcessId (0: none, or not as a process
    // of its own): its measuring begins. A held process of another id is let go unmeasured.
    void Started(size_t Entry, DWORD ProcessId);
    // True once a program is being measured.
    bool Measuring() const;
    // No more programs come: waits until each program's measuring has ended, or Stop.
    void Wait();
    // From any thread: every measuring ends now with what it has (the session is ending).
    void Stop();
    // Puts each measured program's figures and impact into its row of Run, and how far the
    // measuring got.
    void FillIn(TLogonRun& Run) const;

private:
    struct TMember;
    struct TProgram;
    // The sampler's thread: a tick every kTickMs until every program is measured, or Stop.
    void SampleUntilDone();
    void Sample();
    void Measure(TProgram& Program, uint32_t Now, const std::vector<TListedProcess>* Listed);
    void FollowTree(TProgram& Program, const std::vector<TListedProcess>& Listed);
    void UpdateReadiness(TProgram& Program, uint32_t Now, bool MainAlive, bool TreeAlive);
    // Reads the list of processes into list_; false when the system gives none.
    bool TakeList();

    std::function<uint32_t()> clock_;
    uint32_t measureMs_;
    // Guards what the run's thread hands over (pending_, incoming_, the flags, the sampler's
    // start); the sampler measures outside it, so that starting a program never waits for a tick.
    mutable std::mutex lock_;
    std::unique_ptr<TProgram> pending_;
    std::vector<std::unique_ptr<TProgram>> incoming_;
    // The sampler's own; read by FillIn once the sampler has ended.
    std::vector<std::unique_ptr<TProgram>> programs_;
    // The sampler's own: false once the system said it keeps no account in a job.
    bool jobAccounting_ = true;
    // The sampler's own: whether the process list counts I/O (Velmora's own entry shows reads), as of the last list.
    bool listedIo_ = false;
    bool anyStarted_ = false;
    bool stopped_ = false;
    // Wait was called: no program comes any more.
    bool sealed_ = false;
    UniqueKernelHandle stop_;
    std::thread sampler_;
    // The sampler's own: the list of processes of the latest tick.
    TProcessList list_;
};
