/*
 * Runs a Python test HTTP(S) server as a Unix process under Wine. It learns the server's port from
 * a file the server writes. For HTTPS, it adds the server's generated CA to the user's root store.
 * Tests steer the server through GET requests on /__velm/ paths: canned answers, redirects, sized
 * or misbehaving answers, clearing, and a request log. Stop and the destructor send "quit", and
 * the destructor also removes the trusted root and the temporary files.
 */
#include "support/httpserver.h"

#include <windows.h>

#include <wincrypt.h>

#include <cstdio>
#include <exception>

#include "support/wintest.h"
#include "win/http.h"

namespace wintest {

namespace {

const char kPython[] = "/usr/bin/python3";

// Keeps letters, digits and / . - _ unchanged and writes every other byte as %XX. For example, "a
// b" becomes "a%20b" and byte 0xC3 becomes "%C3".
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

// Empty fields are kept: "a\t\tb" gives "a", "", "b", and an empty string gives one empty part.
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

TestHttpServer::TestHttpServer(Scheme Kind) : scheme_(Kind) {
    // The process id and counter name each server's files, for example "/http-test-1234-1.port".
    static unsigned counter = 0;
    char name[64];
    std::snprintf(name, sizeof name, "/http-test-%lu-%u", GetCurrentProcessId(), ++counter);
    // The server is a Unix program: it gets Unix paths, the test reads the same file through Z:.
    const std::string unixPortFile = std::string(VELM_BIN_DIR) + name + ".port";
    portFile_ = WinPath(unixPortFile);
    // Removes any earlier file so the wait below sees only this server's port.
    DeleteFileA(portFile_.c_str());
    if (scheme_ == Scheme::Https) {
        tlsDir_ = std::string(VELM_BIN_DIR) + name + "-tls";
        // Clears old certificates, so the root read later is the one this server creates.
        RemoveTree(WinPath(tlsDir_));
    }

    const std::string python = WinPath(kPython);
    // From here, each failure puts its message in error_ and returns before running_ is set.
    if (GetFileAttributesA(python.c_str()) == INVALID_FILE_ATTRIBUTES) {
        error_ = std::string(kPython) + " is missing: the test server needs it";
        return;
    }
    // With --port 0, the server picks its own port and writes it to the port file.
    std::string cmd = std::string("python3 \"") + VELM_SOURCE_DIR +
                      "/scripts/http-test-server.py\" --port 0 --port-file \"" + unixPortFile + "\" --idle 60";
    if (!tlsDir_.empty())
        cmd += " --tls-dir \"" + tlsDir_ + "\"";
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    // CreateProcessA needs a writable, zero-terminated command line.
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
    // Waits up to 15 s for a non-empty port file.
    if (!WaitUntil([&] { return ReadFileBytes(portFile_, text) && !text.empty(); }, 15000)) {
        error_ = "the test server did not start (no port file " + unixPortFile + ")";
        return;
    }
    // For example, "8123\n" gives 8123, and text that is not a number gives 0.
    port_ = std::atoi(text.c_str());
    // TrustRoot has already set error_ when it fails.
    if (!tlsDir_.empty() && !TrustRoot(WinPath(tlsDir_ + "/ca.der")))
        return;
    try {
        // For HTTPS this ping also depends on the root just trusted.
        if (Control("ping") != "pong")
            error_ = "the test server does not answer";
    } catch (const std::exception& e) {
        error_ = std::string("the test server does not answer: ") + e.what();
    }
    // True only when every step above passed.
    running_ = error_.empty();
}

TestHttpServer::~TestHttpServer() {
    // Exceptions are swallowed because a destructor must not throw.
    if (running_) {
        try {
            Control("quit");
        } catch (const std::exception&) {
            // It stops by itself when idle.
        }
    }
    DeleteFileA(portFile_.c_str());
    DistrustRoot();
    if (!tlsDir_.empty())
        RemoveTree(WinPath(tlsDir_));
}

namespace {

// The user's root store, with every change written through when it is closed. (Wine writes a
// store's changes to the registry only when its last reference goes: a certificate context kept
// from it would keep them from the chain engine.)
class RootStore {
public:
    RootStore() : store_(CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, "Root")) {}
    ~RootStore() {
        if (store_)
            CertCloseStore(store_, 0);
    }
    RootStore(const RootStore&) = delete;
    RootStore& operator=(const RootStore&) = delete;
    HCERTSTORE Get() const { return store_; }

private:
    HCERTSTORE store_;
};

}  // namespace

bool TestHttpServer::TrustRoot(const std::string& RootFile) {
    if (!ReadFileBytes(RootFile, trustedRoot_) || trustedRoot_.empty()) {
        error_ = "the https test server made no root certificate (" + RootFile + "; is openssl there?)";
        return false;
    }
    // Wine asks nobody before a root goes into the user's store (Windows would).
    RootStore store;
    // REPLACE_EXISTING lets the same certificate be added again without failing.
    if (!store.Get() || !CertAddEncodedCertificateToStore(
                            store.Get(), X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(trustedRoot_.data()),
                            static_cast<DWORD>(trustedRoot_.size()), CERT_STORE_ADD_REPLACE_EXISTING, nullptr)) {
        error_ = "cannot trust the test root (error " + std::to_string(GetLastError()) + ")";
        // Cleared so that DistrustRoot has nothing to remove.
        trustedRoot_.clear();
        return false;
    }
    return true;
}

void TestHttpServer::DistrustRoot() {
    if (trustedRoot_.empty())
        return;
    PCCERT_CONTEXT root = CertCreateCertificateContext(
        X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(trustedRoot_.data()), static_cast<DWORD>(trustedRoot_.size()));
    // Cleared before the lookup, so a second call returns at once.
    trustedRoot_.clear();
    if (!root)
        return;
    RootStore store;
    if (store.Get()) {
        // CERT_FIND_EXISTING matches the identical certificate. CertDeleteCertificateFromStore
        // also releases the found context, so only root is freed afterwards.
        if (PCCERT_CONTEXT found =
                CertFindCertificateInStore(store.Get(), X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, root, nullptr))
            CertDeleteCertificateFromStore(found);
    }
    CertFreeCertificateContext(root);
}

void TestHttpServer::Stop() {
    if (!running_)
        return;
    try {
        Control("quit");
    } catch (const std::exception&) {
    }
    // Cleared so the destructor does not send "quit" again.
    running_ = false;
    // Polls for up to 10 s until a ping fails with an EHttpError whose Status is 0, meaning no
    // HTTP answer came at all. A reply, or an error with a status, keeps it waiting.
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
    if (scheme_ == Scheme::Https)
        return "https://localhost:" + std::to_string(port_);
    return "http://127.0.0.1:" + std::to_string(port_);
}

std::string TestHttpServer::Control(const std::string& Command) {
    THttpClient client;
    client.SetUserAgent("Velmora test");
    // For example, Control("ping") sends GET Base()/__velm/ping and returns the body. Failures
    // arrive as exceptions from the client.
    return client.Get(Base() + "/__velm/" + Command);
}

void TestHttpServer::Answer(const std::string& Path, int Status, const std::string& Body) {
    // For example, Answer("/a b", 200, "x") sends "set?path=/a%20b&status=200&body=x".
    Control("set?path=" + PercentEncoded(Path) + "&status=" + std::to_string(Status) + "&body=" + PercentEncoded(Body));
}

void TestHttpServer::Redirect(const std::string& Path, const std::string& Location) {
    Control("set?path=" + PercentEncoded(Path) + "&status=302&location=" + PercentEncoded(Location));
}

void TestHttpServer::AnswerOfSize(const std::string& Path, size_t Size) {
    Control("set?path=" + PercentEncoded(Path) + "&size=" + std::to_string(Size));
}

void TestHttpServer::AnswerBadly(const std::string& Path, Misbehaviour How) {
    // Silent and Trickle map to their names; any other value maps to "flood".
    const char* mode = How == Misbehaviour::Silent ? "silent" : How == Misbehaviour::Trickle ? "trickle" : "flood";
    Control("set?path=" + PercentEncoded(Path) + "&mode=" + mode);
}

void TestHttpServer::Clear() {
    Control("clear");
}

std::vector<TestHttpServer::Request> TestHttpServer::Requests() {
    std::vector<Request> requests;
    // One request per log line, with empty lines skipped.
    for (const std::string& line : Split(Control("log"), '\n')) {
        if (line.empty())
            continue;
        std::vector<std::string> f = Split(line, '\t');
        // Pads lines with fewer than four tab-separated fields with empty strings and drops any
        // fields past the fourth.
        f.resize(4);
        requests.push_back({f[0], f[1], f[2], f[3]});
    }
    return requests;
}

}  // namespace wintest
