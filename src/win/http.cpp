#include "win/http.h"

#include <wininet.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "core/stringutils.h"

namespace {

struct KnownError {
    DWORD Code;
    const char* Text;
};

// Our own words for the errors a user meets, so that the box reads the same on every Windows
// (and under Wine, whose wininet.dll carries no message table).
const KnownError kKnownErrors[] = {
    {ERROR_INTERNET_TIMEOUT, "The request timed out"},
    {ERROR_INTERNET_INTERNAL_ERROR, "An internal error occurred in WinINet"},
    {ERROR_INTERNET_INVALID_URL, "The address is not valid"},
    {ERROR_INTERNET_UNRECOGNIZED_SCHEME, "The address does not begin with http:// or https://"},
    {ERROR_INTERNET_NAME_NOT_RESOLVED, "The server name could not be resolved"},
    {ERROR_INTERNET_OPERATION_CANCELLED, "The request was cancelled"},
    {ERROR_INTERNET_CANNOT_CONNECT, "The connection to the server was refused"},
    {ERROR_INTERNET_CONNECTION_ABORTED, "The connection to the server was ended abnormally"},
    {ERROR_INTERNET_CONNECTION_RESET, "The connection to the server was reset"},
    {ERROR_INTERNET_INVALID_CA, "The server's certificate was issued by an authority that is not trusted"},
    {ERROR_INTERNET_SEC_CERT_DATE_INVALID, "The server's certificate has expired or is not yet valid"},
    {ERROR_INTERNET_SEC_CERT_CN_INVALID, "The server's certificate was issued for another name"},
    {ERROR_INTERNET_SEC_CERT_REVOKED, "The server's certificate has been revoked"},
    {ERROR_INTERNET_SEC_CERT_ERRORS, "The server's certificate is not valid"},
    {ERROR_INTERNET_SECURITY_CHANNEL_ERROR, "A secure connection to the server could not be made"},
    {ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR, "The server redirected a secure request to an insecure address"},
    {ERROR_HTTP_INVALID_SERVER_RESPONSE, "The server's answer was not understood"},
    {ERROR_HTTP_REDIRECT_FAILED, "The server's redirection could not be followed"},
    {ERROR_INTERNET_DISCONNECTED, "The computer is not connected to a network"},
    {ERROR_INTERNET_SERVER_UNREACHABLE, "The server cannot be reached"},
    {ERROR_INTERNET_PROXY_SERVER_UNREACHABLE, "The proxy server cannot be reached"},
};

std::string SystemText(DWORD Code) {
    char* msg = nullptr;
    DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS;
    HMODULE wininet = GetModuleHandleA("wininet.dll");
    DWORD n = 0;
    if (Code >= INTERNET_ERROR_BASE && Code <= INTERNET_ERROR_LAST && wininet)
        n = FormatMessageA(flags | FORMAT_MESSAGE_FROM_HMODULE, wininet, Code, 0, reinterpret_cast<char*>(&msg), 0,
                           nullptr);
    else
        n = FormatMessageA(flags | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, Code, 0, reinterpret_cast<char*>(&msg), 0,
                           nullptr);
    const UniqueLocal<char*> owned(msg);
    return n && msg ? WithoutFullStop(std::string(msg, n)) : std::string();
}

[[noreturn]] void RaiseFailure(const std::string& Url, DWORD Code) {
    throw EHttpError("Cannot fetch " + Url + "\n" + InternetErrorText(Code) + ".", 0, Code);
}

std::string QueryText(HINTERNET Request, DWORD Info) {
    std::vector<char> buf(256);
    DWORD len = static_cast<DWORD>(buf.size());
    if (!HttpQueryInfoA(Request, Info, buf.data(), &len, nullptr)) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER)
            return std::string();
        buf.resize(len + 1);
        len = static_cast<DWORD>(buf.size());
        if (!HttpQueryInfoA(Request, Info, buf.data(), &len, nullptr))
            return std::string();
    }
    return std::string(buf.data(), len);
}

// The address a request's answer came from: the one asked, or where its redirections led.
std::string QueryUrl(HINTERNET Request) {
    std::vector<char> buf(INTERNET_MAX_URL_LENGTH + 1);
    DWORD len = static_cast<DWORD>(buf.size());
    if (!InternetQueryOptionA(Request, INTERNET_OPTION_URL, buf.data(), &len)) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER)
            return std::string();
        buf.resize(len + 1);
        len = static_cast<DWORD>(buf.size());
        if (!InternetQueryOptionA(Request, INTERNET_OPTION_URL, buf.data(), &len))
            return std::string();
    }
    return std::string(buf.data(), strnlen(buf.data(), std::min<size_t>(len, buf.size())));
}

[[noreturn]] void RaiseTooLarge(const std::string& Url, int Status) {
    throw EHttpError("Cannot fetch " + Url + "\nThe server's answer is larger than " +
                         std::to_string(THttpClient::kMaxBody / 1024) + " KiB; it was not taken.",
                     Status, 0);
}

// One request, shared by Get and the thread that talks to the server. A server that accepts
// the connection and then says nothing, or a byte now and then, keeps WinINet's blocking calls
// waiting far beyond any per-operation time-out (under Wine even closing the handles does not
// wake them), so Get waits for this thread only until its deadline and then leaves it behind:
// from then on the thread owns everything it touches and ends whenever WinINet lets it.
class TTransfer {
public:
    TTransfer(const std::string& Url, const std::string& Accept, const std::string& UserAgent)
        : Url(Url), Done(CreateEventA(nullptr, TRUE, FALSE, nullptr)), accept_(Accept), userAgent_(UserAgent) {}

    void Run() {
        try {
            Body = Fetch();
        } catch (const EHttpError&) {
            Failure = std::current_exception();
        } catch (const std::exception& e) {
            Failure = std::make_exception_ptr(EHttpError("Cannot fetch " + Url + "\n" + e.what(), 0, 0));
        }
        Abort();
        SetEvent(Done.Get());
    }

    // Closing the handles is how WinINet is told to give up on a call that waits for the server
    // (Windows wakes it at once); the thread does nothing more with them in any case.
    void Abort() {
        std::lock_guard<std::mutex> lock(lock_);
        aborted_ = true;
        request_.Close();
        connection_.Close();
        session_.Close();
    }

    const std::string Url;
    std::string Body;
    // Where the answer came from, redirections followed.
    std::string AnsweredUrl;
    std::exception_ptr Failure;
    UniqueKernelHandle Done;

private:
    std::string Fetch();

    const std::string accept_;
    const std::string userAgent_;
    // Held while the handles are made, used and closed; only the calls that wait for the
    // server run without it, so that Abort can close the handles under them.
    std::mutex lock_;
    bool aborted_ = false;
    UniqueInternet session_;
    UniqueInternet connection_;
    UniqueInternet request_;
};

std::string TTransfer::Fetch() {
    URL_COMPONENTSA parts = {};
    parts.dwStructSize = sizeof parts;
    char host[INTERNET_MAX_HOST_NAME_LENGTH + 1] = "";
    std::vector<char> path(Url.size() + 2);
    std::vector<char> extra(Url.size() + 2);
    parts.lpszHostName = host;
    parts.dwHostNameLength = sizeof host;
    parts.lpszUrlPath = path.data();
    parts.dwUrlPathLength = static_cast<DWORD>(path.size());
    parts.lpszExtraInfo = extra.data();
    parts.dwExtraInfoLength = static_cast<DWORD>(extra.size());
    if (!InternetCrackUrlA(Url.c_str(), static_cast<DWORD>(Url.size()), 0, &parts))
        RaiseFailure(Url, GetLastError());
    if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)
        RaiseFailure(Url, ERROR_INTERNET_UNRECOGNIZED_SCHEME);
    const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    std::string object =
        std::string(path.data(), parts.dwUrlPathLength) + std::string(extra.data(), parts.dwExtraInfoLength);
    if (object.empty())
        object = "/";

    std::unique_lock<std::mutex> lock(lock_);
    // After each call: an abort comes first, then the call's own failure.
    auto check = [&](bool Ok) {
        const DWORD error = GetLastError();
        if (aborted_)
            RaiseFailure(Url, ERROR_INTERNET_OPERATION_CANCELLED);
        if (!Ok)
            RaiseFailure(Url, error);
    };
    auto waiting = [&](auto&& Call) {
        lock.unlock();
        const bool ok = Call();
        const DWORD error = GetLastError();
        lock.lock();
        SetLastError(error);
        return ok;
    };
    check(true);

    // Handles of its own for every request: one left behind at its deadline shares nothing
    // with the next.
    session_.Attach(InternetOpenA(userAgent_.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    check(static_cast<bool>(session_));
    DWORD timeout = THttpClient::kTimeoutMs;
    for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT,
                         INTERNET_OPTION_DATA_SEND_TIMEOUT, INTERNET_OPTION_DATA_RECEIVE_TIMEOUT})
        InternetSetOptionA(session_.Get(), option, &timeout, sizeof timeout);
    // One attempt: a retry could not finish before the deadline anyway.
    DWORD retries = 1;
    InternetSetOptionA(session_.Get(), INTERNET_OPTION_CONNECT_RETRIES, &retries, sizeof retries);

    connection_.Attach(
        InternetConnectA(session_.Get(), host, parts.nPort, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
    check(static_cast<bool>(connection_));

    // Always the server's current answer: no cache, and no proxy cache either. Certificate
    // checks stay as WinINet makes them.
    DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE |
                  INTERNET_FLAG_NO_UI | (secure ? INTERNET_FLAG_SECURE : 0);
    request_.Attach(HttpOpenRequestA(connection_.Get(), "GET", object.c_str(), nullptr, nullptr, nullptr, flags, 0));
    check(static_cast<bool>(request_));
    const HINTERNET request = request_.Get();

    const std::string headers = "Accept: " + accept_ + "\r\n";
    check(HttpAddRequestHeadersA(request, headers.c_str(), static_cast<DWORD>(headers.size()),
                                 HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE));
    check(waiting([&] { return HttpSendRequestA(request, nullptr, 0, nullptr, 0); }));
    AnsweredUrl = QueryUrl(request);

    DWORD status = 0;
    DWORD len = sizeof status;
    check(HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &len, nullptr));
    if (status < 200 || status > 299) {
        std::string reason = WithoutFullStop(QueryText(request, HTTP_QUERY_STATUS_TEXT));
        std::string text = "HTTP " + std::to_string(status) + (reason.empty() ? "" : " " + reason);
        throw EHttpError("Cannot fetch " + Url + "\nThe server answered " + text + ".", static_cast<int>(status), 0);
    }
    // A length announced above the limit is refused before a byte of it is read.
    DWORD announced = 0;
    len = sizeof announced;
    if (HttpQueryInfoA(request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &announced, &len, nullptr) &&
        announced > THttpClient::kMaxBody)
        RaiseTooLarge(Url, static_cast<int>(status));

    // Take what has come as soon as it comes, so that a request given up stops at the next
    // piece, and never more than one byte beyond the limit.
    std::string body;
    char buf[16384];
    for (;;) {
        DWORD available = 0;
        check(waiting([&] { return InternetQueryDataAvailable(request, &available, 0, 0); }));
        if (available == 0)
            break;
        const DWORD want =
            static_cast<DWORD>(std::min<size_t>({available, sizeof buf, THttpClient::kMaxBody + 1 - body.size()}));
        DWORD n = 0;
        check(waiting([&] { return InternetReadFile(request, buf, want, &n); }));
        if (n == 0)
            break;
        body.append(buf, n);
        if (body.size() > THttpClient::kMaxBody)
            RaiseTooLarge(Url, static_cast<int>(status));
    }
    return body;
}

}  // namespace

std::string InternetErrorText(DWORD Code) {
    for (const KnownError& e : kKnownErrors)
        if (e.Code == Code)
            return e.Text + std::string(" (error ") + std::to_string(Code) + ")";
    std::string text = SystemText(Code);
    if (text.empty())
        text = "The request failed";
    return text + " (error " + std::to_string(Code) + ")";
}

THttpClient::THttpClient() : cancelled_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}

void THttpClient::Cancel() {
    if (cancelled_)
        SetEvent(cancelled_.Get());
}

std::string THttpClient::Get(const std::string& Url, std::string* AnsweredUrl) {
    if (cancelled_ && WaitForSingleObject(cancelled_.Get(), 0) == WAIT_OBJECT_0)
        RaiseFailure(Url, ERROR_INTERNET_OPERATION_CANCELLED);
    auto transfer = std::make_shared<TTransfer>(Url, accept_, userAgent_);
    if (!transfer->Done)
        RaiseFailure(Url, GetLastError());
    try {
        std::thread([transfer] { transfer->Run(); }).detach();
    } catch (const std::system_error&) {
        RaiseFailure(Url, ERROR_NOT_ENOUGH_MEMORY);
    }

    const HANDLE waits[] = {transfer->Done.Get(), cancelled_.Get()};
    const DWORD ended = WaitForMultipleObjects(cancelled_ ? 2 : 1, waits, FALSE, kTimeoutMs);
    const DWORD error = GetLastError();
    if (ended == WAIT_OBJECT_0) {
        if (transfer->Failure)
            std::rethrow_exception(transfer->Failure);
        if (AnsweredUrl)
            *AnsweredUrl = transfer->AnsweredUrl;
        return std::move(transfer->Body);
    }
    transfer->Abort();
    if (ended == WAIT_OBJECT_0 + 1)
        RaiseFailure(Url, ERROR_INTERNET_OPERATION_CANCELLED);
    if (ended == WAIT_TIMEOUT)
        throw EHttpError("Cannot fetch " + Url + "\nThe server sent no complete answer within " +
                             std::to_string(kTimeoutMs / 1000) + " seconds (error " +
                             std::to_string(ERROR_INTERNET_TIMEOUT) + ").",
                         0, ERROR_INTERNET_TIMEOUT);
    RaiseFailure(Url, error);
}

struct TBackgroundGet::State {
    std::mutex Lock;
    HWND Notify = nullptr;  // none once the caller let go
    UINT Msg = 0;
    THttpClient Client;
    bool Finished = false;
    std::string Body;
    std::string AnsweredUrl;
    std::exception_ptr Failure;
};

TBackgroundGet::TBackgroundGet(const THttpClient& Settings, const std::string& Url, HWND Notify, UINT Msg)
    : state_(std::make_shared<State>()), url_(Url) {
    static std::atomic<WPARAM> serial{0};
    id_ = ++serial;
    state_->Notify = Notify;
    state_->Msg = Msg;
    state_->Client.SetAccept(Settings.Accept());
    state_->Client.SetUserAgent(Settings.UserAgent());
    // The thread keeps its own reference: it may outlive this object.
    std::thread([state = state_, url = url_, id = id_] {
        std::string body, answered;
        std::exception_ptr failure;
        try {
            body = state->Client.Get(url, &answered);
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(state->Lock);
        state->Body = std::move(body);
        state->AnsweredUrl = std::move(answered);
        state->Failure = failure;
        state->Finished = true;
        if (state->Notify)
            PostMessageA(state->Notify, state->Msg, id, 0);
    }).detach();
}

TBackgroundGet::~TBackgroundGet() {
    Cancel();
}

void TBackgroundGet::Cancel() {
    {
        std::lock_guard<std::mutex> lock(state_->Lock);
        state_->Notify = nullptr;
    }
    state_->Client.Cancel();
}

std::string TBackgroundGet::Result() const {
    std::lock_guard<std::mutex> lock(state_->Lock);
    if (state_->Failure)
        std::rethrow_exception(state_->Failure);
    if (!state_->Finished)
        throw EHttpError("Cannot fetch " + url_ + "\nThe request has not ended yet.", 0, 0);
    return state_->Body;
}

std::string TBackgroundGet::AnsweredUrl() const {
    std::lock_guard<std::mutex> lock(state_->Lock);
    return state_->AnsweredUrl;
}
