#include "win/http.h"

#include <wininet.h>

#include <vector>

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

std::string Trimmed(std::string S) {
    while (!S.empty() && (S.back() == '\r' || S.back() == '\n' || S.back() == ' ' || S.back() == '.'))
        S.pop_back();
    return S;
}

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
    std::string s = n && msg ? Trimmed(std::string(msg, n)) : std::string();
    if (msg)
        LocalFree(msg);
    return s;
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

void THttpClient::SetUserAgent(const std::string& UserAgent) {
    if (UserAgent == userAgent_)
        return;
    userAgent_ = UserAgent;
    session_.Close();
}

HINTERNET THttpClient::Session(const std::string& Url) {
    if (session_)
        return session_.Get();
    UniqueInternet s(InternetOpenA(userAgent_.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!s)
        RaiseFailure(Url, GetLastError());
    DWORD timeout = kTimeoutMs;
    for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT,
                         INTERNET_OPTION_DATA_SEND_TIMEOUT, INTERNET_OPTION_DATA_RECEIVE_TIMEOUT})
        InternetSetOptionA(s.Get(), option, &timeout, sizeof timeout);
    // One attempt: a retry would double the time the window stays blocked.
    DWORD retries = 1;
    InternetSetOptionA(s.Get(), INTERNET_OPTION_CONNECT_RETRIES, &retries, sizeof retries);
    session_ = std::move(s);
    return session_.Get();
}

std::string THttpClient::Get(const std::string& Url) {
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

    HINTERNET session = Session(Url);
    UniqueInternet connection(
        InternetConnectA(session, host, parts.nPort, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
    if (!connection)
        RaiseFailure(Url, GetLastError());

    // Always the server's current answer: no cache, and no proxy cache either. Certificate
    // checks stay as WinINet makes them.
    DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE |
                  INTERNET_FLAG_NO_UI | (secure ? INTERNET_FLAG_SECURE : 0);
    UniqueInternet request(
        HttpOpenRequestA(connection.Get(), "GET", object.c_str(), nullptr, nullptr, nullptr, flags, 0));
    if (!request)
        RaiseFailure(Url, GetLastError());

    const std::string headers = "Accept: " + accept_ + "\r\n";
    if (!HttpAddRequestHeadersA(request.Get(), headers.c_str(), static_cast<DWORD>(headers.size()),
                                HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE))
        RaiseFailure(Url, GetLastError());
    if (!HttpSendRequestA(request.Get(), nullptr, 0, nullptr, 0))
        RaiseFailure(Url, GetLastError());

    DWORD status = 0;
    DWORD len = sizeof status;
    if (!HttpQueryInfoA(request.Get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &len, nullptr))
        RaiseFailure(Url, GetLastError());
    if (status < 200 || status > 299) {
        std::string reason = Trimmed(QueryText(request.Get(), HTTP_QUERY_STATUS_TEXT));
        std::string text = "HTTP " + std::to_string(status) + (reason.empty() ? "" : " " + reason);
        throw EHttpError("Cannot fetch " + Url + "\nThe server answered " + text + ".", static_cast<int>(status), 0);
    }

    std::string body;
    char buf[16384];
    for (;;) {
        DWORD n = 0;
        if (!InternetReadFile(request.Get(), buf, sizeof buf, &n))
            RaiseFailure(Url, GetLastError());
        if (n == 0)
            break;
        body.append(buf, n);
    }
    return body;
}
