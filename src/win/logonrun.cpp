#include "win/logonrun.h"

#include <windows.h>

#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/commands.h"
#include "core/fileio.h"
#include "core/journal.h"
#include "core/progress.h"
#include "core/timeline.h"
#include "win/com.h"
#include "win/commandstore.h"
#include "win/listlock.h"
#include "win/logoncost.h"
#include "win/registry.h"
#include "win/runcommand.h"
#include "win/settle.h"
#include "win/startupfolders.h"
#include "win/takeover.h"
#include "win/timelinefile.h"
#include "win/trust.h"
#include "win/userplaces.h"

namespace {

// How often a run of quick program starts repaints the progress window, in ms.
constexpr uint32_t kRepaintMs = 250;

// Milliseconds since the run began, from the performance counter: the tick count moves in steps
// of 10 to 16 ms, too coarse for commands that take a few.
class TRunClock {
public:
    TRunClock() {
        QueryPerformanceFrequency(&frequency_);
        Restart();
    }
    void Restart() { QueryPerformanceCounter(&start_); }
    uint32_t Ms() const {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        if (frequency_.QuadPart <= 0)
            return 0;
        return static_cast<uint32_t>((now.QuadPart - start_.QuadPart) * 1000 / frequency_.QuadPart);
    }

private:
    LARGE_INTEGER frequency_{}, start_{};
};

// A take-over or restore that a crash cut in two is settled before anything starts; one that
// cannot be settled now keeps its command from starting, so that no program starts twice or from
// a file that never arrived. Without a journal this costs one failed open.
void SettleBeforeTheRun(TCommandList& CommandList, const std::string& CommandFile, TListPlaces& Places) {
    const std::string journal = JournalPathOf(CommandFile);
    if (!FileExists(journal))
        return;
    // Settling a Startup file moves it between the folders the shell knows.
    Places.StartupFolders = ListPlacesOn(Places.Folder).StartupFolders;
    CommandList.Persist = [&CommandFile](TCommandList& List) { List.WriteToFile(CommandFile); };
    TRegistry registry;
    // A main window open in another session may be in the middle of this very step.
    TListLock lock;
    const TSettleOutcome outcome = SettleStepInFlight(CommandList, journal, registry, Places,
                                                      [&] { return lock.Take(Places) == TListLock::Held; });
    CommandList.Persist = nullptr;
    if (outcome.Result == TSettleOutcome::Unsettled && outcome.Journal &&
        JournalCommandInList(*outcome.Journal, CommandList)) {
        CommandList.GoTo(outcome.Journal->Position);
        CommandList.DeleteCurrent();
    }
}

}  // namespace

// One of the lists the run starts: its places and its commands.
struct TListRun {
    TListPlaces Places;
    TCommandList Commands;
};

// What the run's thread takes over: the lists (the machine's first), the record, the clock and
// what the programs cost.
struct TLogonRunner::TState {
    TRunClock Clock;
    TLogonRun Record;
    std::vector<std::unique_ptr<TListRun>> Lists;
    TLogonCost Cost{[this] { return Clock.Ms(); }, TLogonCost::MeasureWindowMs()};
};

TLogonRunner::TLogonRunner(TListPlaces Places, TLogonRunView& View)
    : places_(std::move(Places)),
      view_(View),
      state_(std::make_shared<TState>()),
      finished_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}

TLogonRunner::~TLogonRunner() {
    Wait();
}

void TLogonRunner::Wait() {
    if (thread_.joinable())
        thread_.join();
}

void TLogonRunner::EndNow() {
    state_->Cost.Stop();
    Wait();
}

namespace {

// The walk over one list, on the run's own thread: each command started (or left to Windows)
// in turn, its caption and the progress shown (I counts the commands of every list, N of
// all), and what it did written into Record.
void RunCommands(TLogonRunView& View,
                 TCommandList& Commands,
                 const TListPlaces& Places,
                 TLogonRun& Record,
                 const TRunClock& Clock,
                 TLogonCost& Cost,
                 int& I,
                 int N) {
    const int n = N;
    int& i = I;
    TRegistry registry;
    // The program the last command of this list started, for a "Wait until ready" right after
    // it: a wait never waits for a program of the other list.
    UniqueKernelHandle previous;
    uint32_t paintedAt = 0;
    for (TCommand* command : Commands) {
        ++i;
        // A program that put its Run value back is started by Windows at this logon already.
        const bool byWindows = StartedByWindows(*command, registry);
        // Each new text costs the window a repaint: a run of quick starts shows every kRepaintMs
        // only. A command that may hold the run (a wait, and the last one) always shows itself
        // first, so the window never shows a stale caption for long.
        if (i == 1 || i == n || command->Kind == ckInternal || Clock.Ms() - paintedAt >= kRepaintMs) {
            const std::string caption =
                byWindows ? StartedByWindowsCaption(command->Caption) : ProgressCaption(command->Caption);
            View.ShowProgress(caption, i, n);
            paintedAt = Clock.Ms();
        }
        TTimelineEntry entry;
        entry.Caption = command->Caption;
        entry.Kind = command->Kind;
        entry.StartMs = Clock.Ms();
        entry.List = Places.ForUser() ? kUserList : kMachineList;
        entry.Origin = command->Origin;
        entry.Program = command->FileName;
        if (byWindows) {
            previous.Close();
            entry.Outcome = TOutcome::Skipped;
            entry.Detail = "its Run value is back, Windows starts it";
        } else {
            // Nothing of a single command may hold the run: no box, no prompt.
            TCommandResult result = RunCommand(*command, Places, previous, TLaunchUi::Silent, &Cost);
            entry.Outcome = result.Outcome;
            entry.ProcessId = result.ProcessId;
            entry.Detail = result.Detail;
            if (!result.Problem.empty())
                View.ShowProblem(result.Problem);
            // A program handed to the shell has no process of its own to measure.
            Cost.Started(Record.Commands.size(), result.Outcome == TOutcome::Started ? result.ProcessId : 0);
        }
        entry.EndMs = Clock.Ms();
        Record.Commands.push_back(std::move(entry));
    }
}

}  // namespace

void TLogonRunner::Start() {
    TState& state = *state_;
    // The record's times count from its beginning: a row's start plus Began is when it started.
    state.Record.Began = FileTimeNow();
    state.Clock.Restart();
    int count = 0;
    try {
        // Windows' own order: the machine's places before the user's.
        std::vector<TListPlaces> lists = {places_};
        TListPlaces own = UserListPlaces(places_);
        if (!own.Folder.empty())
            lists.push_back(std::move(own));
        std::vector<std::string> refusals;
        for (TListPlaces& places : lists) {
            const std::string listName = TCommandStore::ListFileNameIn(places.Folder);
            const std::string listPath = places.Folder + listName;
            // A user who never managed an entry of their own has no list: nothing to check or start.
            if (places.ForUser() && !FileExists(listPath))
                continue;
            // Windows starts this run in every user's logon, administrators' included: nothing is
            // started that somebody else could have put there. Each list is checked on its own; a
            // list that fails starts nothing of its own, and the other still runs.
            const std::optional<TTrustProblem> problem = places.ForUser()
                                                             ? CheckLogonTrust(places.Folder, listName, std::string())
                                                             : CheckLogonTrust(places.Folder, listName);
            if (problem) {
                refusals.push_back(places.ForUser() ? "Your own list: " + problem->Text : problem->Text);
                continue;
            }
            auto run = std::make_unique<TListRun>();
            run->Places = places;
            run->Commands.LoadFromFile(listPath);
            SettleBeforeTheRun(run->Commands, listPath, run->Places);
            state.Lists.push_back(std::move(run));
        }
        std::string note;
        for (const std::string& refusal : refusals)
            note += (note.empty() ? "" : "\n\n") + refusal;
        state.Record.Note = note;
        for (const auto& list : state.Lists)
            count += list->Commands.Count();
        if (!refusals.empty() && count == 0) {
            view_.Refuse(note);
            state.Record.TotalMs = state.Clock.Ms();
            AppendLogonRun(LogonRecordPath(), state.Record);
            SetEvent(finished_.Get());
            return;
        }
        view_.Begin(count);
        StartThread(count);
    } catch (...) {
        // Nothing runs: whoever waits for the run's end (the hidden window) need not wait.
        SetEvent(finished_.Get());
        throw;
    }
}

void TLogonRunner::StartThread(int Count) {
    // The commands run on a thread of their own: painting the window costs about as much as
    // starting a program, and the calling thread paints while the run starts the next one.
    thread_ = std::thread([this, Count, state = state_] {
        bool failed = false;
        try {
            int index = 0;
            for (const auto& list : state->Lists)
                RunCommands(view_, list->Commands, list->Places, state->Record, state->Clock, state->Cost, index,
                            Count);
        } catch (const std::exception& e) {
            view_.ShowError(e.what());
            failed = true;
        }
        EndCom();
        view_.RunDone(failed);
        if (!failed) {
            state->Record.TotalMs = state->Clock.Ms();
            // A run that started no process of its own has measured all there was.
            const bool measuring = state->Cost.Measuring();
            state->Record.Measuring = measuring ? TMeasuring::Pending : TMeasuring::Done;
            state->Record.MeasuredMs = state->Record.TotalMs;
            // Everything has been started and the window goes: the record costs the logon
            // nothing, and a record that cannot be written changes nothing of the run.
            const std::string path = LogonRecordPath();
            AppendLogonRun(path, state->Record);
            if (measuring) {
                state->Cost.Wait();
                state->Cost.FillIn(state->Record);
                ReplaceLogonRunIn(path, state->Record);
            }
        }
        SetEvent(finished_.Get());
    });
}
