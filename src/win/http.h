// Velmora's one HTTP client (the main window's Web): a blocking GET through WinINet.
#pragma once

#include <windows.h>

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
    // Requests block the calling thread; none of the three waits may last longer than this.
    static constexpr DWORD kTimeoutMs = 15000;

    THttpClient() = default;
    THttpClient(const THttpClient&) = delete;
    THttpClient& operator=(const THttpClient&) = delete;

    const std::string& Accept() const { return accept_; }
    void SetAccept(const std::string& Accept) { accept_ = Accept; }
    const std::string& UserAgent() const { return userAgent_; }
    // The agent goes to InternetOpen, so a new one opens a new session at the next request.
    void SetUserAgent(const std::string& UserAgent);

    // GET of an http:// or https:// address; the body's bytes as they came, never from a
    // cache. Raises EHttpError for an answer other than 2xx and for every failure on the way.
    std::string Get(const std::string& Url);

private:
    HINTERNET Session(const std::string& Url);

    std::string accept_ = "text/html, */*";
    std::string userAgent_ = "Velmora";
    UniqueInternet session_;
};

// The words for a WinINet or system error code as the error box shows them.
std::string InternetErrorText(DWORD Code);
