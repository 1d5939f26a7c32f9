#include "support/httpserver.h"

#include <windows.h>

#include <cstdio>
#include <exception>

#include "support/wintest.h"
#include "win/http.h"

namespace wintest {

namespace {

const char kPython[] = "/usr/bin/python3";

std::string PercentEncoded(const std::string& Bytes) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : Bytes) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
            c == '-' || c == '_') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::vector<std::string> Split(const std::string& S, char Sep) {
    std::vector<std::string> parts;
    size_t a = 0;
    for (;;) {
        size_t b = S.find(Sep, a);
        parts.push_back(S.substr(a, b == std::string::npos ? std::string::npos : b - a));
        if (b == std::string::npos)
            return parts;
        a = b + 1;
    }
}

}  // namespace

TestHttpServer* HttpServerTest::server_ = nullptr;

TestHttpServer::TestHttpServer() {
    static unsigned counter = 0;
    char name[64];
    std::snprintf(name, sizeof name, "/http-test-%lu-%u.port", GetCurrentProcessId(), ++counter);
    // The server is a Unix program: it gets Unix paths, the test reads the same file through Z:.
    const std::string unixPortFile = std::string(VELM_BIN_DIR) + name;
    portFile_ = WinPath(unixPortFile);
    DeleteFileA(portFile_.c_str());

    const std::string python = WinPath(kPython);
    if (GetFileAttributesA(python.c_str()) == INVALID_FILE_ATTRIBUTES) {
        error_ = std::string(kPython) + " is missing: the test server needs it";
        return;
    }
    std::string cmd = std::string("python3 \"") + VELM_SOURCE_DIR +
                      "/scripts/http-test-server.py\" --port 0 --port-file \"" + unixPortFile + "\" --idle 60";
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    std::vector<char> buf(cmd.begin(), cmd.end());
    buf.push_back(0);
    // Wine runs an ELF program natively and hands back no process handle, so the server is
    // watched through its port file and stopped by a request.
    if (!CreateProcessA(python.c_str(), buf.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        error_ = "cannot start " + std::string(kPython) + " (error " + std::to_string(GetLastError()) + ")";
        return;
    }
    if (pi.hProcess)
        CloseHandle(pi.hProcess);
    if (pi.hThread)
        CloseHandle(pi.hThread);

    std::string text;
    if (!WaitUntil([&] { return ReadFileBytes(portFile_, text) && !text.empty(); }, 15000)) {
        error_ = "the test server did not start (no port file " + unixPortFile + ")";
        return;
    }
    port_ = std::atoi(text.c_str());
    try {
        if (Control("ping") != "pong")
            error_ = "the test server does not answer";
    } catch (const std::exception& e) {
        error_ = std::string("the test server does not answer: ") + e.what();
    }
    running_ = error_.empty();
}

TestHttpServer::~TestHttpServer() {
    if (running_) {
        try {
            Control("quit");
        } catch (const std::exception&) {
            // It stops by itself when idle.
        }
    }
    DeleteFileA(portFile_.c_str());
}

void TestHttpServer::Stop() {
    if (!running_)
        return;
    try {
        Control("quit");
    } catch (const std::exception&) {
    }
    running_ = false;
    WaitUntil(
        [&] {
            try {
                Control("ping");
                return false;
            } catch (const EHttpError& e) {
                return e.Status == 0;
            }
        },
        10000);
}

std::string TestHttpServer::Base() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

std::string TestHttpServer::Control(const std::string& Command) {
    THttpClient client;
    client.SetUserAgent("Velmora test");
    return client.Get(Base() + "/__velm/" + Command);
}

void TestHttpServer::Answer(const std::string& Path, int Status, const std::string& Body) {
    Control("set?path=" + PercentEncoded(Path) + "&status=" + std::to_string(Status) + "&body=" + PercentEncoded(Body));
}

void TestHttpServer::AnswerOfSize(const std::string& Path, size_t Size) {
    Control("set?path=" + PercentEncoded(Path) + "&size=" + std::to_string(Size));
}

void TestHttpServer::AnswerBadly(const std::string& Path, Misbehaviour How) {
    const char* mode = How == Misbehaviour::Silent ? "silent" : How == Misbehaviour::Trickle ? "trickle" : "flood";
    Control("set?path=" + PercentEncoded(Path) + "&mode=" + mode);
}

void TestHttpServer::Clear() {
    Control("clear");
}

std::vector<TestHttpServer::Request> TestHttpServer::Requests() {
    std::vector<Request> requests;
    for (const std::string& line : Split(Control("log"), '\n')) {
        if (line.empty())
            continue;
        std::vector<std::string> f = Split(line, '\t');
        f.resize(4);
        requests.push_back({f[0], f[1], f[2], f[3]});
    }
    return requests;
}

}  // namespace wintest
