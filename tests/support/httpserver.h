// A stand-in update server on 127.0.0.1 for the tests: scripts/http-test-server.py, run by the
// Unix python3 (Wine starts ELF programs natively). The test sets the answers and reads the
// requests the server saw; the server is stopped when the object goes, and stops by itself
// when nobody talks to it for a minute. An https server makes a test root certificate of its
// own, which the current user's root store of the Wine prefix trusts while the server lives.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace wintest {

class TestHttpServer {
public:
    // One request as the server saw it.
    struct Request {
        std::string Path;
        std::string UserAgent;
        std::string Accept;
        std::string CacheControl;  // Cache-Control and Pragma, joined
    };

    enum class Scheme { Http, Https };

    explicit TestHttpServer(Scheme Kind = Scheme::Http);
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    // False (with Error() telling why) when the server did not come up.
    bool Running() const { return running_; }
    const std::string& Error() const { return error_; }
    int Port() const { return port_; }
    // "http://127.0.0.1:<port>", without a trailing slash: a base address of the server list.
    // An https server is "https://localhost:<port>": Wine's WinINet matches a certificate's
    // names against DNS names only, never against an IP address.
    std::string Base() const;

    // From now on a GET of Path answers Status with Body (bytes as they are).
    void Answer(const std::string& Path, int Status, const std::string& Body);

    // From now on a GET of Path is redirected (302) to Location.
    void Redirect(const std::string& Path, const std::string& Location);

    // From now on a GET of Path answers 200 with Size bytes "x" and their length.
    void AnswerOfSize(const std::string& Path, size_t Size);

    // The ways a server can keep a client waiting or flood it.
    enum class Misbehaviour {
        Silent,   // accepts the request and never answers
        Trickle,  // answers one byte every two seconds, from the status line on
        Flood,    // answers 10 MB as fast as the client reads, with no length announced
    };
    // From now on a GET of Path is answered so.
    void AnswerBadly(const std::string& Path, Misbehaviour How);
    // Forgets every answer and the request log.
    void Clear();
    std::vector<Request> Requests();
    // Stops the server and waits until its port refuses connections; Base() stays what it was,
    // so a request there meets a refused connection.
    void Stop();

private:
    std::string Control(const std::string& Command);

    // The user's root store trusts the server's root while the server lives.
    bool TrustRoot(const std::string& RootFile);
    void DistrustRoot();

    Scheme scheme_;
    int port_ = 0;
    bool running_ = false;
    std::string error_;
    std::string portFile_;
    std::string tlsDir_;       // Unix path; empty for http
    std::string trustedRoot_;  // the root certificate the user's root store holds for the server (DER)
};

// A suite whose tests share one server, which is cleared before each test.
class HttpServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new TestHttpServer(); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(server_->Running()) << server_->Error();
        server_->Clear();
    }

    static TestHttpServer* server_;
};

}  // namespace wintest
