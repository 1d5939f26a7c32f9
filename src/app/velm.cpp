// Velm.exe: one copy at a time; "/S" as the first argument runs the managed commands
// (Windows starts Velmora so at logon), anything else opens the main window. The Windows
// Installer package starts it with two more first arguments that show no window at all:
// "/restoreall" gives every managed entry back before an uninstall removes Velmora, and
// "/commandlist <file>" makes an administrator's prepared list the first comms.dat.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/searchpaths.h"
#include "app/ustart.h"
#include "core/locations.h"
#include "ui/application.h"
#include "ui/uedit.h"
#include "ui/umain.h"
#include "ui/uabout.h"
#include "win/commandstore.h"
#include "win/elevation.h"
#include "win/executable.h"
#include "win/handles.h"
#include "win/installreport.h"
#include "win/listlock.h"
#include "win/registry.h"
#include "win/restoreall.h"
#include "win/startup_locations.h"

namespace {

// The usual splitting of the command line (quotes removed) gives argv; only argv[1] counts.
bool StartupModeRequested() {
    return __argc >= 2 && __argv[1] && std::strcmp(__argv[1], "/S") == 0;
}

bool FirstArgumentIs(const char* Mode) {
    return __argc >= 2 && __argv[1] && std::strcmp(__argv[1], Mode) == 0;
}

// Exit code 0 only when every entry is back in Windows' place.
int RestoreAllMode(bool AnotherCopyRuns) {
    TRestoreAllReport Report;
    // A copy open in another session holds the machine-wide lock, not this session's semaphore.
    TListLock Lock;
    if (AnotherCopyRuns) {
        // Its list in memory would be saved over what was given back here.
        Report.Problems.push_back("Velmora was running, so no entry was put back.");
    } else if (Lock.Take(AppDir) != TListLock::Held) {
        Report.Problems.push_back(Lock.Why() + " No entry was put back.");
    } else {
        TRegistry Registry;
        try {
            // The package's uninstall runs it as the system account on Windows.
            Report = RestoreAll(Registry, !RunsAsLocalSystem());
        } catch (const std::exception& E) {
            Report.Problems.push_back(E.what());
        }
    }
    ReportRestoreAll(Report);
    return Report.AllBack() ? 0 : 1;
}

// Exit code 0 when the list was installed or a command file was there already.
int CommandListMode() {
    try {
        if (__argc < 3 || !__argv[2] || !*__argv[2])
            throw std::runtime_error("no command file is named after /commandlist");
        TCommandStore::InstallPreparedList(AppDir, __argv[2]);
        return 0;
    } catch (const std::exception& e) {
        ReportCommandListRefused(e.what());
        return 1;
    }
}

constexpr char kInstanceName[] = "Velm";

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

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    RestrictSearchPaths();
    // Its existence alone marks a running copy; it is never waited on.
    UniqueKernelHandle instance(CreateSemaphoreA(nullptr, 0, 1, kInstanceName));
    const bool anotherCopyRuns = instance && GetLastError() == ERROR_ALREADY_EXISTS;
    // The installer's modes run unseen, in the middle of an install or an uninstall.
    if (FirstArgumentIs("/restoreall") || FirstArgumentIs("/commandlist")) {
        SetAppDir(ExecutableFolder());
        return FirstArgumentIs("/restoreall") ? RestoreAllMode(anotherCopyRuns) : CommandListMode();
    }
    if (anotherCopyRuns) {
        instance.Close();
        Application::ShowMessage("Velmora is already running", MB_OK);
        return 0;
    }

    SetAppDir(ExecutableFolder());
    // The logon run loads COM only for a shortcut it starts: most lists have none.
    Application::Initialize(!StartupModeRequested());
    Application::SetTitle("Windows Velmora");

    int code = 0;
    if (StartupModeRequested()) {
        auto form = std::make_unique<TFStartup>();
        FStartup = form.get();
        try {
            // Without its window the run would wait in the message loop for a close that never
            // comes, holding "Velm" so that every later start says it is already running.
            if (form->Create())
                RunStartup(FStartup);
            else
                code = TFStartup::kExitNoWindow;
        } catch (const std::exception& e) {
            // The run cannot go on: say why and end, as the logon run has no window to return to.
            Application::ShowException(e);
            code = 1;
        }
        if (code == 0) {
            code = Application::Run();
            // The run's thread may still be writing the logon record.
            form->WaitForRun();
            if (code == 0)
                code = form->ExitCode();
        }
        FStartup = nullptr;
    } else {
        // Installed where it belongs, Velmora's folder and the machine's Run key are an elevated
        // process's to write, while the Start menu starts every program without elevation.
        const TStartAction action =
            DecideStart({ProcessElevationType(), CanWriteFolder(AppDir), CanWriteMachineRunKey()});
        if (action == TStartAction::RelaunchElevated) {
            switch (HandOverToElevatedCopy(instance, nullptr)) {
                case THandOver::Elevated: Application::Finalize(); return 0;
                case THandOver::AnotherCopyRuns:
                    instance.Close();
                    Application::ShowMessage("Velmora is already running", MB_OK);
                    Application::Finalize();
                    return 0;
                case THandOver::Stay: break;
            }
        }
        // The main window first (it becomes the main form), then the dialogs it opens.
        auto form = std::make_unique<TFMain>();
        FMain = form.get();
        if (action != TStartAction::Open) {
            // An administrator who said No, or a user whom a prompt could make one, may ask again.
            const bool canAsk = ProcessElevationType() != TElevationType::Full;
            form->OpenReadOnly(canAsk ? TFMain::NeedsRights : TFMain::CannotWrite);
            if (canAsk)
                form->AskForRights = [&] {
                    const THandOver handOver = HandOverToElevatedCopy(instance, form->Window());
                    if (handOver == THandOver::AnotherCopyRuns)
                        Application::ShowMessage("Velmora is already running", MB_OK);
                    return handOver != THandOver::Stay;
                };
        }
        bool created = false;
        GuardHandler([&] { created = form->Create(); });
        auto edit = std::make_unique<TFEdit>();
        FEdit = edit.get();
        auto about = std::make_unique<TFAbout>();
        FAbout = about.get();
        if (created) {
            ShowWindow(form->Window(), SW_SHOWNORMAL);
            code = Application::Run();
        }
        FAbout = nullptr;
        FEdit = nullptr;
        FMain = nullptr;
    }

    Application::Finalize();
    return code;
}
