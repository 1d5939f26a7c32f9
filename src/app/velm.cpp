// Velm.exe: one copy at a time; "/S" as the first argument runs the managed commands
// (Windows starts Velmora so at logon), anything else opens the main window. The Windows
// Installer package starts it with two more first arguments that show no window at all:
// "/restoreall" gives every managed entry back before an uninstall removes Velmora, and
// "/commandlist <file>" makes an administrator's prepared list the first comms.dat.
//
// WinMain only decides: each mode is a function of its own, given the places of the list it
// works on.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

#include "app/searchpaths.h"
#include "core/listplaces.h"
#include "ui/application.h"
#include "ui/measuringwindow.h"
#include "ui/startupwindow.h"
#include "ui/umain.h"
#include "win/commandstore.h"
#include "win/executable.h"
#include "win/handles.h"
#include "win/installreport.h"
#include "win/listlock.h"
#include "win/logonrun.h"
#include "win/processrights.h"
#include "win/registry.h"
#include "win/restoreall.h"
#include "win/startupfolders.h"
#include "win/userplaces.h"

namespace {

constexpr char kInstanceName[] = "Velm";
constexpr char kTitle[] = "Windows Velmora";

// The usual splitting of the command line (quotes removed) gives argv; only argv[1] counts.
bool FirstArgumentIs(const char* Mode) {
    return __argc >= 2 && __argv[1] && std::strcmp(__argv[1], Mode) == 0;
}

// Exit code 0 only when every entry is back in Windows' place. The package passes the SID of
// the user who runs the uninstall as the second argument: that user gets the entries of an older
// list that are in a user's places. Without it, the user running this does.
int RestoreAllMode(const std::string& Folder, bool AnotherCopyRuns) {
    TRestoreAllReport report;
    if (AnotherCopyRuns) {
        // Its list in memory would be saved over what was given back here.
        report.Problems.push_back("Velmora was running, so no entry was put back.");
        report.NothingTried = true;
    } else {
        std::string uninstalling = __argc >= 3 && __argv[2] ? __argv[2] : "";
        if (uninstalling.empty() && !RunsAsLocalSystem())
            uninstalling = ProcessUserSid();
        TRegistry registry;
        try {
            report = RestoreEveryList(registry, ListPlacesOn(Folder), uninstalling);
        } catch (const std::exception& e) {
            report.Problems.push_back(e.what());
        }
    }
    ReportRestoreAll(Folder, report);
    if (__argc >= 3 && __argv[2])
        ForgetRestoreCheck(__argv[2]);
    return report.AllBack() ? 0 : 1;
}

// The package's check before it uninstalls: whether /restoreall could try anything now. Its
// answer goes where the package's search for it reads it (HKEY_CURRENT_USER of the user who runs
// the uninstall): the reason when nothing could be tried, nothing when all is well. Exit code 0
// either way: the package decides.
int RestoreCheckMode(const std::string& Folder, bool AnotherCopyRuns) {
    std::string why;
    if (AnotherCopyRuns)
        why = "Velmora is running.";
    else
        try {
            why = WhyNothingCanBeRestored(ListPlacesOn(Folder));
        } catch (const std::exception& e) {
            why = e.what();
        }
    RecordRestoreCheck(why);
    return 0;
}

// Exit code 0 when the list was installed or a command file was there already.
int CommandListMode(const std::string& Folder) {
    try {
        if (__argc < 3 || !__argv[2] || !*__argv[2])
            throw std::runtime_error("no command file is named after /commandlist");
        TCommandStore::InstallPreparedList(Folder, __argv[2]);
        return 0;
    } catch (const std::exception& e) {
        ReportCommandListRefused(e.what());
        return 1;
    }
}

// The logon run: its small window, the commands on their own thread, the measuring of the
// programs after the window has gone, and the exit code the run ends with.
int LogonRunMode(const std::string& Folder, UniqueKernelHandle& Instance) {
    // The logon run loads COM only for a shortcut it starts: most lists have none.
    Application::Initialize(false);
    Application::SetTitle(kTitle);
    int code = 0;
    {
        TFStartup form;
        // The Startup folders of the shell are asked for only when a step left in flight needs them.
        TLogonRunner run(ListPlacesWithoutShell(Folder), form);
        bool created = false;
        try {
            // Without its window the run would wait in the message loop for a close that never
            // comes, holding "Velm" so that every later start says it is already running.
            created = form.Create();
            if (created)
                run.Start();
            else
                code = TFStartup::kExitNoWindow;
        } catch (const std::exception& e) {
            // The run cannot go on (its list cannot be read): the window says why for a few
            // seconds and the run ends. A box would wait at logon, behind other windows, for an
            // answer nobody may be there to give.
            if (created) {
                form.ShowError(std::string("Velmora started nothing. ") + e.what());
                form.RunDone(true);
            } else {
                Application::ShowException(e);
                code = 1;
            }
        }
        if (code == 0) {
            code = Application::Run();
            // The window has gone and nothing more is started: the main window and /restoreall
            // need not wait for the measuring, and a second copy may run.
            Instance.Close();
            TFMeasuring measuring(run);
            measuring.StayUntilMeasured();
            // The run's thread may still be writing the logon record.
            run.Wait();
            if (code == 0)
                code = form.ExitCode();
        }
    }
    Application::Finalize();
    return code;
}

// The command line after the program's name, as this copy was given it.
std::string ArgumentsAfterProgram() {
    const char* p = GetCommandLineA();
    if (*p == '"') {
        for (++p; *p && *p != '"'; ++p) {
        }
        if (*p)
            ++p;
    } else {
        while (*p && *p != ' ' && *p != '\t')
            ++p;
    }
    while (*p == ' ' || *p == '\t')
        ++p;
    return p;
}

enum class THandOver { Elevated, Stay, AnotherCopyRuns };

// Starts this program again through the consent prompt. The single-instance semaphore goes first,
// so that the elevated copy finds no copy running; when the user says No this copy takes it back,
// unless another copy started meanwhile.
THandOver HandOverToElevatedCopy(UniqueKernelHandle& Instance, HWND Owner) {
    Instance.Close();
    const TElevatedLaunch launch = RunElevated(ExecutablePath(), ArgumentsAfterProgram(), Owner);
    if (launch.Result == TElevatedLaunch::Started)
        return THandOver::Elevated;
    Instance.Attach(CreateSemaphoreA(nullptr, 0, 1, kInstanceName));
    if (Instance && GetLastError() == ERROR_ALREADY_EXISTS)
        return THandOver::AnotherCopyRuns;
    if (launch.Result == TElevatedLaunch::Failed)
        Application::ShowMessage(
            "Windows could not start Velmora with administrator rights (error " + std::to_string(launch.Error) + ").",
            MB_OK | MB_ICONERROR);
    return THandOver::Stay;
}

// The main window. It opens without asking for rights: the user's own entries can always be
// changed, and those for everyone stay read-only until the user asks for the rights they need.
int MainWindowMode(const std::string& Folder, UniqueKernelHandle& Instance) {
    Application::Initialize();
    Application::SetTitle(kTitle);
    int code = 0;
    // Installed where it belongs, Velmora's folder and the machine's Run key are an elevated
    // process's to write, while the Start menu starts every program without elevation.
    const TStartAction action = DecideStart({ProcessElevationType(), CanWriteFolder(Folder), CanWriteMachineRunKey()});
    const TListPlaces places = ListPlacesOn(Folder);
    TFMain form(places, UserListPlaces(places));
    TMainSession::TMissingRights rights = TMainSession::HasRights;
    if (action != TStartAction::Open) {
        // An administrator who is not elevated may ask; the button is offered only where Windows'
        // consent prompt can give the rights.
        const bool canAsk = action == TStartAction::RelaunchElevated;
        rights = canAsk ? TMainSession::NeedsRights : TMainSession::CannotWrite;
        if (canAsk)
            form.OfferRights([&] {
                const THandOver handOver = HandOverToElevatedCopy(Instance, form.Window());
                if (handOver == THandOver::AnotherCopyRuns)
                    Application::ShowMessage("Velmora is already running", MB_OK);
                return handOver != THandOver::Stay;
            });
    }
    bool created = false;
    GuardHandler([&] { created = form.Create(rights); });
    if (created) {
        ShowWindow(form.Window(), SW_SHOWNORMAL);
        code = Application::Run();
    }
    Application::Finalize();
    return code;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    RestrictSearchPaths();
    // Velmora keeps its files beside itself.
    const std::string folder = WithTrailingBackslash(ExecutableFolder());
    // Its existence alone marks a running copy; it is never waited on.
    UniqueKernelHandle instance(CreateSemaphoreA(nullptr, 0, 1, kInstanceName));
    const bool anotherCopyRuns = instance && GetLastError() == ERROR_ALREADY_EXISTS;
    // The installer's modes run unseen, in the middle of an install or an uninstall.
    if (FirstArgumentIs("/restoreall"))
        return RestoreAllMode(folder, anotherCopyRuns);
    if (FirstArgumentIs("/restorecheck"))
        return RestoreCheckMode(folder, anotherCopyRuns);
    if (FirstArgumentIs("/commandlist"))
        return CommandListMode(folder);
    if (anotherCopyRuns) {
        instance.Close();
        Application::ShowMessage("Velmora is already running", MB_OK);
        return 0;
    }
    if (FirstArgumentIs("/S"))
        return LogonRunMode(folder, instance);
    return MainWindowMode(folder, instance);
}
