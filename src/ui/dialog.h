// The base of Velmora's modal dialogs. The dialog is built in memory with no controls; the
// derived class creates them in OnInit at pixel positions of a 96-DPI design, scaled to the
// dialog's DPI, in the main window's font. `this` is stored at WM_INITDIALOG, and no exception crosses the dialog
// procedure: it is shown in the application's error box.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <string>

#include "win/handles.h"

class Dialog {
public:
    Dialog() = default;
    virtual ~Dialog() = default;
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    // The modal results: kResultOK only when the dialog ended with it, kResultCancel for every other end.
    static constexpr int kResultOK = 1;
    static constexpr int kResultCancel = 2;

    // The dialog's window while it is shown, nullptr otherwise.
    HWND Window() const { return hwnd_; }

protected:
    // Shows the dialog modally over the main window (centred over it, or on the screen without
    // one) with a fixed dialog border, and returns kResultOK when End(kResultOK) closed it, else kResultCancel
    // (also when it could not be shown). ClassName, when given, names a dialog class of its own
    // so that the window can be found.
    int ShowModal(const char* ClassName, const std::string& Caption, int ClientWidth, int ClientHeight);
    void End(INT_PTR Result);

    // WM_INITDIALOG: create the controls here. True lets the system focus the first tab stop.
    virtual bool OnInit() { return true; }
    // WM_COMMAND; true when handled. IDOK and IDCANCEL that it leaves go to OnOK and OnCancel.
    virtual bool OnCommand(int Id, int Code, HWND Control) { return false; }
    // Enter (IDOK) and Escape or a button with the id IDCANCEL. Velmora's dialogs have no default
    // and no cancel button unless one says otherwise: neither key closes them.
    virtual void OnOK() {}
    virtual void OnCancel() {}
    // WM_NOTIFY; true when handled, with Result as the message's result.
    virtual bool OnNotify(NMHDR* Header, LRESULT& Result) { return false; }
    // The close box (and Alt+F4): ends the dialog with kResultCancel unless overridden.
    virtual void OnClose() { End(kResultCancel); }
    // Any other message; true when handled.
    virtual bool OnMessage(UINT Msg, WPARAM wParam, LPARAM lParam, INT_PTR& Result) { return false; }

    // Layout in design pixels: the dialog's DPI over 96 gives the scale (as in BaseWindow).
    int Scale(int DesignPixels) const;
    // A child control at a design position, in the dialog's font. Height 0 means the height of
    // one line of text (labels); Width 0 the width of Text.
    HWND AddControl(const char* ClassName,
                    const char* Text,
                    DWORD Style,
                    int X,
                    int Y,
                    int Width,
                    int Height,
                    int Id,
                    DWORD ExStyle = 0);
    HWND Item(int Id) const { return GetDlgItem(hwnd_, Id); }
    // The dialog's font: the main window's (the system's message font) at the dialog's DPI.
    HFONT Font() const { return font_ ? font_.Get() : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }
    std::string ItemText(int Id) const;
    void SetItemText(int Id, const std::string& Text);

    HWND hwnd_ = nullptr;
    // Set before ShowModal: the window the dialog is modal over in the main window's place (a box
    // that a dialog opens over itself).
    HWND owner_ = nullptr;

private:
    static INT_PTR CALLBACK DialogProc(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam);
    INT_PTR HandleMessage(UINT Msg, WPARAM wParam, LPARAM lParam);
    void PlaceOverOwner();

    int clientWidth_ = 0;
    int clientHeight_ = 0;
    int dpi_ = 96;
    UniqueFont font_;
};
