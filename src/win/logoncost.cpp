#include "win/logoncost.h"

#include <winternl.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "core/logonimpact.h"
#include "core/quietspan.h"
#include "win/processlist.h"

namespace {

// How often every program is looked at: often enough for a time until ready within a tenth of a
// second, seldom enough that the list of processes costs the logon nothing worth naming.
constexpr DWORD kTickMs = 100;

uint64_t Ms(uint64_t HundredNs) {
    return HundredNs / 10000;
}

}  // namespace

// A process of a program's tree as last seen in the list.
struct TLogonCost::TMember {
    DWORD Id;
    uint64_t Created;
    uint64_t Cpu;
    uint64_t Read;
    uint64_t Written;
    bool Seen;  // in the latest list
};

struct TLogonCost::TProgram {
    size_t Entry = 0;
    DWORD Id = 0;
    uint32_t StartMs = 0;
    // The time it was made (a FILETIME, as the list's): every process of its tree began later.
    uint64_t Began = 0;
    UniqueKernelHandle Process;
    UniqueKernelHandle Job;  // null when the program could not be put into a job of its own
    // Read from the list of processes (no job, or no account kept in it).
    std::vector<TMember> Members;
    // A program without windows is ready once it and its processes are quiet, as "Wait until
    // ready" decides.
    TQuietSpan Quiet;
    bool Windowless = false;
    bool Done = false;
    uint32_t EndMs = 0;
    TProgramCost Cost;
};

TLogonCost::TLogonCost(std::function<uint32_t()> Clock, uint32_t MeasureMs)
    : clock_(std::move(Clock)), measureMs_(MeasureMs), stop_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}

TLogonCost::~TLogonCost() {
    Stop();
    if (sampler_.joinable())
        sampler_.join();
}

uint32_t TLogonCost::MeasureWindowMs() {
    char text[16];
    const DWORD n = GetEnvironmentVariableA("VELM_TEST_MEASURE_MS", text, sizeof text);
    if (n > 0 && n < sizeof text) {
        const unsigned long ms = std::strtoul(text, nullptr, 10);
        if (ms > 0 && ms < kMeasureMs)
            return static_cast<uint32_t>(ms);
    }
    return kMeasureMs;
}

void TLogonCost::Suspended(HANDLE Process, DWORD ProcessId) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        pending_.reset();
    }
    auto program = std::make_unique<TProgram>();
    program->Id = ProcessId;
    program->StartMs = clock_();
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    program->Began = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    HANDLE own = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), Process, GetCurrentProcess(), &own, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return;
    program->Process.Attach(own);
    // A job of its own, which lets a process leave it when it asks to (programs that make jobs
    // for their own children need that on Windows 7), and never ends a process when Velmora ends.
    program->Job.Attach(CreateJobObjectA(nullptr, nullptr));
    if (program->Job) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_BREAKAWAY_OK;
        if (!SetInformationJobObject(program->Job.Get(), JobObjectExtendedLimitInformation, &limits, sizeof limits) ||
            !AssignProcessToJobObject(program->Job.Get(), Process))
            program->Job.Close();  // Windows 7 with Velmora in a job, for one: the list serves
    }
    std::lock_guard<std::mutex> guard(lock_);
    pending_ = std::move(program);
}

void TLogonCost::Started(size_t Entry, DWORD ProcessId) {
    std::lock_guard<std::mutex> guard(lock_);
    std::unique_ptr<TProgram> program = std::move(pending_);
    if (!program || ProcessId == 0 || program->Id != ProcessId || stopped_)
        return;
    program->Entry = Entry;
    program->Members.push_back({ProcessId, 0, 0, 0, 0, true});
    // The sampler takes it at its next tick: the run never waits for a tick to end.
    incoming_.push_back(std::move(program));
    anyStarted_ = true;
    if (!sampler_.joinable())
        sampler_ = std::thread([this] { SampleUntilDone(); });
}

void TLogonCost::SampleUntilDone() {
    while (WaitForSingleObject(stop_.Get(), kTickMs) == WAIT_TIMEOUT) {
        bool sealed = false;
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (stopped_)
                break;
            for (auto& program : incoming_)
                programs_.push_back(std::move(program));
            incoming_.clear();
            // Programs may still come until the run says it has started its last.
            sealed = sealed_;
        }
        Sample();
        if (sealed && std::all_of(programs_.begin(), programs_.end(), [](auto& P) { return P->Done; }))
            break;
    }
    std::lock_guard<std::mutex> guard(lock_);
    for (auto& program : incoming_)
        programs_.push_back(std::move(program));
    incoming_.clear();
}

bool TLogonCost::Measuring() const {
    std::lock_guard<std::mutex> guard(lock_);
    return anyStarted_;
}

void TLogonCost::Wait() {
    {
        // No more programs come: the sampler ends with the last measurement.
        std::lock_guard<std::mutex> guard(lock_);
        pending_.reset();
        sealed_ = true;
    }
    if (sampler_.joinable())
        sampler_.join();
}

void TLogonCost::Stop() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopped_ = true;
    }
    if (stop_)
        SetEvent(stop_.Get());
}

void TLogonCost::FillIn(TLogonRun& Run) const {
    // After Wait: the sampler has ended and handed every program over.
    std::lock_guard<std::mutex> guard(lock_);
    bool allDone = true;
    uint32_t last = 0;
    for (const auto& program : programs_) {
        if (program->Entry >= Run.Commands.size())
            continue;
        TProgramCost cost = program->Cost;
        cost.Measured = true;
        cost.Impact = ImpactOf(cost);
        Run.Commands[program->Entry].Cost = cost;
        allDone = allDone && program->Done;
        last = std::max(last, program->Done ? program->EndMs : clock_());
    }
    Run.Measuring = allDone ? TMeasuring::Done : TMeasuring::CutShort;
    Run.MeasuredMs = std::max(last, Run.TotalMs);
}

bool TLogonCost::TakeList() {
    if (!list_.Take())
        return false;
    // Velmora has read its command file: a list that shows no reads for it counts no I/O.
    const DWORD self = GetCurrentProcessId();
    for (const TListedProcess& p : list_.Processes)
        if (p.Id == self)
            listedIo_ = p.Read > 0;
    return true;
}

void TLogonCost::Sample() {
    // One list a tick, taken when the first program needs it.
    bool taken = false, haveList = false;
    const uint32_t now = clock_();
    for (auto& program : programs_) {
        if (program->Done)
            continue;
        const bool fromJob = program->Job && jobAccounting_;
        if (!fromJob && !taken) {
            haveList = TakeList();
            taken = true;
        }
        Measure(*program, now, fromJob || !haveList ? nullptr : &list_.Processes);
        // The system may say only at the first query that it keeps no account: this program
        // is read from the list from this tick on.
        if (fromJob && !jobAccounting_) {
            if (!taken) {
                haveList = TakeList();
                taken = true;
            }
            Measure(*program, now, haveList ? &list_.Processes : nullptr);
        }
    }
}

void TLogonCost::Measure(TProgram& Program, uint32_t Now, const std::vector<TListedProcess>* Listed) {
    const bool mainAlive = WaitForSingleObject(Program.Process.Get(), 0) == WAIT_TIMEOUT;
    bool treeAlive = mainAlive;
    if (Program.Job && jobAccounting_ && !Listed) {
        JOBOBJECT_BASIC_AND_IO_ACCOUNTING_INFORMATION account = {};
        if (!QueryInformationJobObject(Program.Job.Get(), JobObjectBasicAndIoAccountingInformation, &account,
                                       sizeof account, nullptr)) {
            // Wine answers ERROR_INVALID_FUNCTION: no job of this run keeps an account.
            jobAccounting_ = false;
            return;
        }
        Program.Cost.CpuMs = static_cast<uint32_t>(
            Ms(account.BasicInfo.TotalUserTime.QuadPart + account.BasicInfo.TotalKernelTime.QuadPart));
        Program.Cost.DiskKnown = true;
        Program.Cost.ReadBytes = account.IoInfo.ReadTransferCount;
        Program.Cost.WriteBytes = account.IoInfo.WriteTransferCount;
        treeAlive = account.BasicInfo.ActiveProcesses > 0;
    } else if (Listed) {
        FollowTree(Program, *Listed);
        uint64_t cpu = 0, read = 0, written = 0;
        for (const TMember& m : Program.Members) {
            cpu += m.Cpu;
            read += m.Read;
            written += m.Written;
            treeAlive = treeAlive || m.Seen;
        }
        Program.Cost.CpuMs = static_cast<uint32_t>(std::min<uint64_t>(Ms(cpu), UINT32_MAX));
        Program.Cost.DiskKnown = listedIo_;
        Program.Cost.ReadBytes = listedIo_ ? read : 0;
        Program.Cost.WriteBytes = listedIo_ ? written : 0;
    }
    UpdateReadiness(Program, Now, mainAlive, treeAlive);
    if (!treeAlive || Now - Program.StartMs >= measureMs_) {
        if (Program.Cost.Ready == TReadiness::Unknown)
            Program.Cost.Ready = TReadiness::NotReady;
        Program.Done = true;
        Program.EndMs = Now;
        // Closing the job ends nothing: no limit asks for that.
        Program.Job.Close();
        Program.Process.Close();
        Program.Members.clear();
        Program.Quiet.Clear();
    }
}

// The processes of a program's tree: the program, and every process whose parent is one of them
// and began after it. A member that ended keeps what it was last seen with; a process id that came
// back for a younger process is not its own member any more.
void TLogonCost::FollowTree(TProgram& Program, const std::vector<TListedProcess>& Listed) {
    for (TMember& m : Program.Members)
        m.Seen = false;
    for (bool grew = true; grew;) {
        grew = false;
        for (const TListedProcess& p : Listed) {
            auto member = std::find_if(Program.Members.begin(), Program.Members.end(), [&](const TMember& M) {
                return M.Id == p.Id && (M.Created == 0 || M.Created == p.Created);
            });
            if (member != Program.Members.end()) {
                // The program itself is known from its start; its time of creation from here.
                member->Created = p.Created;
                member->Cpu = std::max(member->Cpu, p.Cpu);
                member->Read = std::max(member->Read, p.Read);
                member->Written = std::max(member->Written, p.Written);
                member->Seen = true;
                continue;
            }
            if (p.ParentId == 0 || p.ParentId == p.Id)
                continue;
            // A program that ended before it was ever listed is known by its id alone.
            const bool ofTree = std::any_of(Program.Members.begin(), Program.Members.end(), [&](const TMember& M) {
                return M.Id == p.ParentId && (M.Created != 0 ? M.Created <= p.Created : Program.Began <= p.Created);
            });
            if (!ofTree)
                continue;
            // The parent's id may have come back for a process that is not of the tree.
            const bool parentTaken = std::any_of(Listed.begin(), Listed.end(), [&](const TListedProcess& Other) {
                return Other.Id == p.ParentId && Other.Created <= p.Created &&
                       std::none_of(Program.Members.begin(), Program.Members.end(),
                                    [&](const TMember& M) { return M.Id == Other.Id && M.Created == Other.Created; });
            });
            if (!parentTaken) {
                Program.Members.push_back({p.Id, p.Created, p.Cpu, p.Read, p.Written, true});
                grew = true;
            }
        }
    }
}

void TLogonCost::UpdateReadiness(TProgram& Program, uint32_t Now, bool MainAlive, bool TreeAlive) {
    if (Program.Cost.Ready != TReadiness::Unknown)
        return;
    const uint32_t since = Now - Program.StartMs;
    if (!TreeAlive) {
        // It has done its work and ended.
        Program.Cost.Ready = TReadiness::Ready;
        Program.Cost.ReadyMs = since;
        return;
    }
    if (MainAlive && !Program.Windowless) {
        switch (WaitForInputIdle(Program.Process.Get(), 0)) {
            case 0:
                Program.Cost.Ready = TReadiness::Ready;
                Program.Cost.ReadyMs = since;
                return;
            case WAIT_TIMEOUT: return;
            default: Program.Windowless = true;  // no message queue: a program without windows
        }
    }
    // Without windows, or the program ended and left its processes: quiet for long enough.
    if (Program.Quiet.Look(Now, Program.Cost.CpuMs)) {
        Program.Cost.Ready = TReadiness::Ready;
        // It became quiet at the beginning of the quiet span.
        Program.Cost.ReadyMs = Program.Quiet.QuietSince() - Program.StartMs;
    }
}
