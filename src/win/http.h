// Velmora's one HTTP client (the main window's Web): a GET through WinINet that always ends
// within a deadline, and the same GET on a thread of its own for a window that must keep
// answering while it waits.
#pragma once

#include <windows.h>

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>

#include "win/handles.h"

// A request that did not bring back a 2xx answer. Status is the HTTP status when the server
// answered, 0 otherwise; SystemError is the WinINet or system error code when there was one.
class EHttpError : public std::runtime_error {
public:
    EHttpError(const std::string& Message, int Status, DWORD SystemError)
        : std::runtime_error(Message), Status(Status), SystemError(SystemError) {}
    int Status;
    DWORD SystemError;
};

class THttpClient {
public:
    // No request lasts longer than this in all, however slowly the server answers.
    static constexpr DWORD kTimeoutMs = 15000;
    // The largest answer taken; Velmora's texts on the server are a few hundred bytes.
    static constexpr size_t kMaxBody = 64 * 1024;

    THttpClient();
    THttpClient(const THttpClient&) = delete;
    THttpClient& operator=(const THttpClient&) = delete;

    const std::string& Accept() const { return accept_; }
    void SetAccept(const std::string& Accept) { accept_ = Accept; }
    const std::string& UserAgent() const { return userAgent_; }
    void SetUserAgent(const std::string& UserAgent) { userAgent_ = UserAgent; }

    // GET of an http:// or https:// address; the body's bytes as they came, never from a
    // cache. Blocks the calling thread for at most kTimeoutMs. Raises EHttpError for an answer
    // other than 2xx, a body above kMaxBody, the deadline, Cancel, and every failure on the way.
    // AnsweredUrl, when given, receives the address the answer came from once redirections were
    // followed (empty when WinINet cannot say).
    std::string Get(const std::string& Url, std::string* AnsweredUrl = nullptr);

    // From any thread: the Get in flight, and every later one, ends at once with an error.
    void Cancel();

private:
    std::string accept_ = "text/html, */*";
    std::string userAgent_ = "Velmora";
    UniqueKernelHandle cancelled_;
};

// A GET with a client's headers on a thread of its own. When it has ended (body, error or
// deadline) it posts Msg to Notify with Id() as wParam, unless it was cancelled before.
class TBackgroundGet {
public:
    TBackgroundGet(const THttpClient& Settings, const std::string& Url, HWND Notify, UINT Msg);
    // Cancels: the thread may still wait for the server, but it touches nothing of the caller's
    // and posts nothing.
    ~TBackgroundGet();
    TBackgroundGet(const TBackgroundGet&) = delete;
    TBackgroundGet& operator=(const TBackgroundGet&) = delete;

    // Tells this request's message from a cancelled one's that was already on its way.
    WPARAM Id() const { return id_; }
    const std::string& Url() const { return url_; }
    // After the message: the body, or the request's error raised again.
    std::string Result() const;
    // After the message: where the body came from (THttpClient::Get's AnsweredUrl).
    std::string AnsweredUrl() const;
    // No message comes after this, and the request ends as soon as WinINet lets it.
    void Cancel();

private:
    struct State;
    std::shared_ptr<State> state_;
    WPARAM id_ = 0;
    std::string url_;
};

// The words for a WinINet or system error code as the error box shows them.
std::string InternetErrorText(DWORD Code);
