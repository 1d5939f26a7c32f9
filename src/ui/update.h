// The update check: asks a server from "update servers.txt" (or the one typed into the server
// box) for the latest version and its two links, and takes the server's own list of update
// servers home when it came over https (one that came over http is only shown). The requests
// run on threads of their own: the dialog answers throughout, and its Check button cancels a
// check that is running.
#pragma once

#include <memory>
#include <string>

#include "core/appfiles.h"
#include "ui/dialog.h"
#include "win/http.h"

class TFUpdate : public Dialog {
public:
    // Window class: tests and automation find the dialog by it.
    static constexpr const char* kClassName = "TFUpdate";
    // The server list beside the executable.
    static constexpr const char* kServerListName = kServerListFileName;

    // Control ids (none is IDOK or IDCANCEL, so that Enter does not close the dialog).
    enum : int {
        IDC_LCURVER = 101,
        IDC_LLATVER,
        IDC_LABEL3,
        IDC_CSERVER,
        IDC_BCHECK,
        IDC_LABEL1,
        IDC_EINFO,
        IDC_BCOPYINFO,
        IDC_BOPENINFO,
        IDC_LABEL2,
        IDC_EDOWN,
        IDC_BCOPYDOWN,
        IDC_BOPENDOWN,
        IDC_BOK,
    };

    // BCheck's caption, and what it reads while a check runs.
    static constexpr const char* kCheckCaption = "Check for Updates";
    static constexpr const char* kCancelCaption = "Cancel";

    // Sets the caption "Check for updates for <ProductId>" and shows the dialog modally over
    // the main window; returns how it was closed.
    int Execute(const std::string& ProductId);

    std::string CurrentVersion;
    std::string ProductId;
    THttpClient* WebClient = nullptr;  // not owned
    // Velmora's folder, where the server list lies; ends in a backslash.
    std::string Folder;

protected:
    bool OnInit() override;
    bool OnCommand(int Id, int Code, HWND Control) override;
    bool OnMessage(UINT Msg, WPARAM wParam, LPARAM lParam, INT_PTR& Result) override;

private:
    // What the request in flight fetches.
    enum class TStep { None, VersionFile, ServerList };

    void CreateControls();
    void FormShow();
    void BCheckClick();
    void CopyLink(int EditId);
    void OpenLinkOf(int EditId);
    std::string SelectedServer() const;
    void StartFetch(TStep Step, const std::string& Url);
    void CancelCheck();
    void FetchDone(WPARAM Id);
    void VersionFileArrived(const std::string& Body);
    // OverHttps: the list came over https all the way; only then may it replace the local one.
    void ServerListArrived(const std::string& Body, bool OverHttps);

    HWND CServer = nullptr;
    std::unique_ptr<TBackgroundGet> fetch_;
    TStep step_ = TStep::None;
    // The server the running check asks, fixed when it began.
    std::string base_;
    // An error met while the dialog was being set up, shown once the dialog is on screen.
    std::string showError_;
};

// Creates the dialog, lets it ask through Web, shows it for ProductId with the server list of
// Folder and frees it when it has closed. The main window calls it with "Velm", its Web client
// and Velmora's folder.
void CheckForUpdates(const std::string& ProductId, THttpClient& Web, const std::string& Folder);
