#include "win/desktopshell.h"

#include <windows.h>

#include <exdisp.h>
#include <servprov.h>
#include <shldisp.h>
#include <shlobj.h>

#include "win/com.h"
#include "win/handles.h"
#include "win/widetext.h"

namespace {

// A VARIANT that clears itself.
struct Variant : VARIANT {
    Variant() { VariantInit(this); }
    ~Variant() { VariantClear(this); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
};

// The desktop's Shell.Application: the desktop window's browser, its active view (the desktop
// folder view), the view's dispatch object and the application behind it. Every object lives in
// Explorer's process, so what it starts is started by Explorer.
ComPtr<IShellDispatch2> DesktopShellDispatch() {
    ComPtr<IShellDispatch2> none;
    ComPtr<IShellWindows> windows;
    if (FAILED(
            CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER, IID_IShellWindows, windows.PutVoid())))
        return none;
    Variant desktop, root;
    desktop.vt = VT_I4;
    desktop.lVal = CSIDL_DESKTOP;
    long window = 0;
    ComPtr<IDispatch> browserDispatch;
    // S_FALSE and no object when no desktop window is registered.
    if (windows->FindWindowSW(&desktop, &root, SWC_DESKTOP, &window, SWFO_NEEDDISPATCH,
                              reinterpret_cast<IDispatch**>(browserDispatch.PutVoid())) != S_OK ||
        !browserDispatch)
        return none;
    ComPtr<IServiceProvider> services;
    if (FAILED(browserDispatch->QueryInterface(IID_IServiceProvider, services.PutVoid())))
        return none;
    ComPtr<IShellBrowser> browser;
    if (FAILED(services->QueryService(SID_STopLevelBrowser, IID_IShellBrowser, browser.PutVoid())))
        return none;
    ComPtr<IShellView> view;
    if (FAILED(browser->QueryActiveShellView(reinterpret_cast<IShellView**>(view.PutVoid()))) || !view)
        return none;
    ComPtr<IDispatch> background;
    if (FAILED(view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, background.PutVoid())))
        return none;
    ComPtr<IShellFolderViewDual> folderView;
    if (FAILED(background->QueryInterface(IID_IShellFolderViewDual, folderView.PutVoid())))
        return none;
    ComPtr<IDispatch> application;
    if (FAILED(folderView->get_Application(reinterpret_cast<IDispatch**>(application.PutVoid()))) || !application)
        return none;
    ComPtr<IShellDispatch2> shell;
    if (FAILED(application->QueryInterface(IID_IShellDispatch2, shell.PutVoid())))
        return none;
    return shell;
}

}  // namespace

bool OpenThroughDesktopShell(const std::string& Target) {
    if (!UseCom())
        return false;
    ComPtr<IShellDispatch2> shell = DesktopShellDispatch();
    if (!shell)
        return false;
    const std::wstring target = AnsiToWide(Target);
    BSTR file = SysAllocString(target.c_str());
    if (!file)
        return false;
    Variant parameters, folder, verb, show;
    verb.vt = VT_BSTR;
    verb.bstrVal = SysAllocString(L"open");
    show.vt = VT_I4;
    show.lVal = SW_SHOWNORMAL;
    const HRESULT result = shell->ShellExecute(file, parameters, folder, verb, show);
    SysFreeString(file);
    // S_FALSE is the shell's own "could not".
    return result == S_OK;
}
