// The application object: title, message loop and the application-level error box that catches
// what escapes an event handler.
#pragma once

#include <windows.h>

#include <exception>
#include <string>

namespace Application {

// The common controls, and COM for the GUI thread unless WithCom is false (the logon run begins
// it only when a shortcut is to be read).
void Initialize(bool WithCom = true);
// Undoes what Initialize did (CoUninitialize only when COM was begun here).
void Finalize();

void SetTitle(const std::string& Title);
const std::string& Title();

// The main form: closing it ends the message loop.
void SetMainForm(HWND Form);
HWND MainForm();

// Runs the message loop until the application is asked to end; returns the exit code Terminate
// was given (1 when the thread's message queue failed).
int Run();
// Asks the application to end with ExitCode (the loop ends after the messages already queued).
void Terminate(int ExitCode = 0);

// The error box: the error's text, the application title as caption, error icon, OK.
void ShowException(const std::exception& E);
void ShowUnknownException();

// The plain message box: OK only unless Flags says otherwise, captioned with the title.
int ShowMessage(const std::string& Text, UINT Flags = MB_OK);

// A new font like the one Windows uses in message boxes (Segoe UI 9 since Vista), at Dpi (the
// system's DPI when 0): the one font of Velmora's windows and dialogs. The caller deletes it.
// Null when it cannot be had (use the stock GUI font then).
HFONT CreateMessageFont(int Dpi = 0);

// Modeless dialogs register themselves so that the loop gives them keyboard navigation.
void AddModeless(HWND Dialog);
void RemoveModeless(HWND Dialog);

}  // namespace Application

// Runs Handler and shows any error it raises in the error box; for handlers that are not
// reached through a window procedure of ours.
template <class F>
void GuardHandler(F&& Handler) {
    try {
        Handler();
    } catch (const std::exception& e) {
        Application::ShowException(e);
    } catch (...) {
        Application::ShowUnknownException();
    }
}

// Runs the body of a window procedure that is not one of BaseWindow's or Dialog's (a subclass):
// no C++ exception may cross into Windows, so what escapes is shown in the error box and the
// message gets 0.
template <class F>
LRESULT GuardedMessage(F&& Body) {
    try {
        return Body();
    } catch (const std::exception& e) {
        Application::ShowException(e);
    } catch (...) {
        Application::ShowUnknownException();
    }
    return 0;
}
