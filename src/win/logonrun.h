// The logon run: what Windows starts Velmora for with /S. It starts the machine's list first and
// then the user's own (Windows' own order: the machine's places before the user's). For each list
// it checks that nobody but an administrator (or the user logging on) could have changed what it
// would start, reads it and settles a step left in flight; a list that fails its check starts
// nothing of its own, and the other still runs. Then it starts the commands one after another on
// a thread of its own, writing what each did into the logon record. What it shows goes to a view:
// the small progress window. When the window has gone, it goes on measuring what each program
// of both lists costs (win/logoncost.h) and writes the record again with the figures.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "core/listplaces.h"
#include "win/handles.h"

// What the run shows. Begin and Refuse come from the thread that starts the run, the others from
// the run's own thread.
class TLogonRunView {
public:
    virtual ~TLogonRunView() = default;
    // Instead of the run: says why nothing is started.
    virtual void Refuse(const std::string& Text) = 0;
    // The run starts Count commands.
    virtual void Begin(int Count) = 0;
    // Command Index of Count runs; Caption says which.
    virtual void ShowProgress(const std::string& Caption, int Index, int Count) = 0;
    // A command could not be started (Text says why); the run goes on with the next one at once.
    // A view with nowhere to show it passes over it: the logon record has it.
    virtual void ShowProblem(const std::string& /*Text*/) {}
    // An error ended the run before its last command (or before its first: the list cannot be
    // read). Shown without waiting for an answer: nobody may be there to give one.
    virtual void ShowError(const std::string& Text) = 0;
    // Nothing more to show; Failed when an error ended the run.
    virtual void RunDone(bool Failed) = 0;
};

class TLogonRunner {
public:
    // Places: those of the machine's list (Velmora's folder); the user's own list is where the
    // user logging on keeps it.
    TLogonRunner(TListPlaces Places, TLogonRunView& View);
    // Waits for the run's thread.
    ~TLogonRunner();
    TLogonRunner(const TLogonRunner&) = delete;
    TLogonRunner& operator=(const TLogonRunner&) = delete;

    // The checks, the lists and settling, on the calling thread; then the commands on a thread of
    // their own, while the calling thread keeps the view painted. When every list that has
    // commands fails its check, the view is told why instead. Raises when a command list cannot be
    // read: nothing has been started then.
    void Start();
    // Waits until the run's thread has written the logon record (with the figures, when it
    // measured programs).
    void Wait();
    // Signalled once the run's thread has ended: the record is written with whatever it holds.
    HANDLE Finished() const { return finished_.Get(); }
    // The session is ending: the measuring stops where it is, the record is written with what it
    // has, and this returns when it is.
    void EndNow();

private:
    void StartThread(int Count);
    struct TState;
    TListPlaces places_;
    TLogonRunView& view_;
    std::shared_ptr<TState> state_;
    UniqueKernelHandle finished_;
    std::thread thread_;
};
