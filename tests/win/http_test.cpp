// THttpClient against the local test server: the body as it came, the headers Velmora sends,
// fresh answers, errors that say what went wrong, the size limit, the deadline against servers
// that keep a client waiting, cancelling, and requests on a thread of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "support/httpserver.h"
#include "support/wintest.h"
#include "win/http.h"

using namespace wintest;

namespace {

// This is a named fixture over HttpServerTest, whose server_ answers every TEST_F below.
class HttpClient : public HttpServerTest {};

// Runs Get and turns an EHttpError into its message text. Status and Code are optional
// out-parameters, written only when that exception is thrown. A Get that succeeds yields "(no
// error)", so a test searching for error words fails visibly. Exceptions of any other type pass
// through.
std::string FetchError(THttpClient& Client, const std::string& Url, int* Status = nullptr, DWORD* Code = nullptr) {
    try {
        Client.Get(Url);
    } catch (const EHttpError& e) {
        if (Status)
            *Status = e.Status;
        if (Code)
            *Code = e.SystemError;
        return e.what();
    }
    return "(no error)";
}

}  // namespace

TEST_F(HttpClient, BodyComesBackByteForByteWithVelmorasHeaders) {
    // The length 20 is given explicitly because the body holds a \x00 that would end a C string.
    // The 8 characters "0.9;I;D;", CR LF (2), EF BB BF (3), 01 00 FF (3) and " end" (4) make 20.
    // The line break, byte-order mark and high bytes show that no text translation happens.
    const std::string body("0.9;I;D;\r\n\xEF\xBB\xBF\x01\x00\xFF end", 20);
    server_->Answer("/update/Velm.txt", 200, body);
    THttpClient web;
    web.SetUserAgent("Windows Velmora Version 1.0.0");
    EXPECT_EQ(web.Get(server_->Base() + "/update/Velm.txt"), body);

    std::vector<TestHttpServer::Request> seen = server_->Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Path, "/update/Velm.txt");
    EXPECT_EQ(seen[0].UserAgent, "Windows Velmora Version 1.0.0");
    // This is the Accept header a client sends when SetAccept was never called.
    EXPECT_EQ(seen[0].Accept, "text/html, */*");
}

// The same URL is fetched three times with a different answer each time, so a body served from a
// cache would fail the second or third check.
TEST_F(HttpClient, EveryRequestGetsTheServersCurrentAnswer) {
    THttpClient web;
    server_->Answer("/update/servers.txt", 200, "http://a.example;");
    EXPECT_EQ(web.Get(server_->Base() + "/update/servers.txt"), "http://a.example;");
    server_->Answer("/update/servers.txt", 200, "http://b.example;");
    EXPECT_EQ(web.Get(server_->Base() + "/update/servers.txt"), "http://b.example;");
    // An empty body is an answer too.
    server_->Answer("/update/servers.txt", 200, "");
    // An empty 200 body comes back as an empty string, not as an error.
    EXPECT_EQ(web.Get(server_->Base() + "/update/servers.txt"), "");
}

TEST_F(HttpClient, UserAgentAndAcceptCanBeChangedBetweenRequests) {
    server_->Answer("/x", 200, "x");
    THttpClient web;
    web.SetUserAgent("first");
    web.Get(server_->Base() + "/x");
    web.SetUserAgent("second");
    web.SetAccept("text/plain");
    web.Get(server_->Base() + "/x");
    std::vector<TestHttpServer::Request> seen = server_->Requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].UserAgent, "first");
    EXPECT_EQ(seen[1].UserAgent, "second");
    EXPECT_EQ(seen[1].Accept, "text/plain");
}

TEST_F(HttpClient, PathsAreSentAsTheyStand) {
    // A base ending in a slash gives a double slash; the query stays.
    server_->Answer("//update/Velm.txt", 200, "double");
    server_->Answer("/a?b=c", 200, "query");
    THttpClient web;
    EXPECT_EQ(web.Get(server_->Base() + "//update/Velm.txt"), "double");
    EXPECT_EQ(web.Get(server_->Base() + "/a?b=c"), "query");
}

// No answer was set for /missing, so the server replies 404. The message must carry both "HTTP
// <status>" and the full URL asked for.
TEST_F(HttpClient, StatusOtherThanSuccessIsAnErrorThatNamesIt) {
    server_->Answer("/gone", 410, "gone");
    server_->Answer("/broken", 500, "oops");
    server_->Answer("/created", 201, "made");
    THttpClient web;
    int status = 0;
    std::string text = FetchError(web, server_->Base() + "/missing", &status);
    EXPECT_EQ(status, 404);
    EXPECT_NE(text.find("HTTP 404"), std::string::npos) << text;
    EXPECT_NE(text.find(server_->Base() + "/missing"), std::string::npos) << text;

    text = FetchError(web, server_->Base() + "/gone", &status);
    EXPECT_EQ(status, 410);
    EXPECT_NE(text.find("HTTP 410"), std::string::npos) << text;
    text = FetchError(web, server_->Base() + "/broken", &status);
    EXPECT_EQ(status, 500);
    EXPECT_NE(text.find("HTTP 500"), std::string::npos) << text;
    // Every 2xx is a success.
    EXPECT_EQ(web.Get(server_->Base() + "/created"), "made");
}

// None of these is an http(s) URL, so no HTTP exchange happens. The status stays 0, a system error
// code is set, and the text names "error <code>".
TEST_F(HttpClient, AddressesThatAreNotWebAddressesAreRefusedInWords) {
    THttpClient web;
    for (const char* url : {"/update/Velm.txt", "ftp://127.0.0.1/update/Velm.txt", "file:///C:/windows/win.ini", ""}) {
        DWORD code = 0;
        int status = -1;
        std::string text = FetchError(web, url, &status, &code);
        EXPECT_EQ(status, 0) << url;
        EXPECT_NE(code, 0u) << url;
        EXPECT_EQ(text.find("(no error)"), std::string::npos) << url;
        EXPECT_NE(text.find("error " + std::to_string(code)), std::string::npos) << text;
    }
}

// After Stop the port refuses connections. The message must hold both the words and the numeric
// code.
TEST(HttpClientOffline, RefusedConnectionIsAnErrorInWords) {
    TestHttpServer server;
    ASSERT_TRUE(server.Running()) << server.Error();
    server.Stop();
    THttpClient web;
    DWORD code = 0;
    int status = -1;
    std::string text = FetchError(web, server.Base() + "/update/Velm.txt", &status, &code);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(code, static_cast<DWORD>(ERROR_INTERNET_CANNOT_CONNECT)) << text;
    EXPECT_NE(text.find("refused"), std::string::npos) << text;
    EXPECT_NE(text.find("12029"), std::string::npos) << text;
}

// The .invalid top-level domain is reserved and never resolves, so this test needs no network.
TEST(HttpClientOffline, UnknownHostIsAnErrorInWords) {
    THttpClient web;
    DWORD code = 0;
    std::string text = FetchError(web, "http://velmora-update.invalid/update/Velm.txt", nullptr, &code);
    EXPECT_EQ(code, static_cast<DWORD>(ERROR_INTERNET_NAME_NOT_RESOLVED)) << text;
    EXPECT_NE(text.find("could not be resolved"), std::string::npos) << text;
}

// The limit is inclusive: a body of exactly kMaxBody bytes is returned, and one byte more is an
// error naming the URL.
TEST_F(HttpClient, AnswersAreTakenUpTo64KiB) {
    const size_t limit = THttpClient::kMaxBody;
    ASSERT_EQ(limit, 65536u);
    server_->AnswerOfSize("/limit", limit);
    server_->AnswerOfSize("/over", limit + 1);
    THttpClient web;
    EXPECT_EQ(web.Get(server_->Base() + "/limit"), std::string(limit, 'x'));
    int status = 0;
    std::string text = FetchError(web, server_->Base() + "/over", &status);
    EXPECT_NE(text.find("larger than 64 KiB"), std::string::npos) << text;
    EXPECT_NE(text.find(server_->Base() + "/over"), std::string::npos) << text;
}

TEST_F(HttpClient, CancelEndsARequestAtOnceAndEveryLaterOne) {
    server_->AnswerBadly("/silent", TestHttpServer::Misbehaviour::Silent);
    server_->Answer("/x", 200, "x");
    THttpClient web;
    std::string text;
    DWORD code = 0;
    DWORD cancelledAt = 0, endedAt = 0;
    // The thread writes text, code and endedAt. The test reads them only after join, which orders
    // those writes before the reads.
    std::thread asker([&] {
        text = FetchError(web, server_->Base() + "/silent", nullptr, &code);
        endedAt = GetTickCount();
    });
    // Once the server has the request, the client is waiting for its answer.
    ASSERT_TRUE(WaitUntil([&] { return server_->Requests().size() == 1; }, 5000));
    cancelledAt = GetTickCount();
    web.Cancel();
    asker.join();
    EXPECT_EQ(code, static_cast<DWORD>(ERROR_INTERNET_OPERATION_CANCELLED)) << text;
    EXPECT_NE(text.find("cancelled"), std::string::npos) << text;
    // Tick counts are unsigned DWORDs, so the difference stays right even if the counter wraps
    // between the two readings.
    EXPECT_LT(endedAt - cancelledAt, 1000u);
    // A cancelled client asks nothing more.
    code = 0;
    // The request count staying at 1 proves that a cancelled client fails before contacting the
    // server.
    FetchError(web, server_->Base() + "/x", nullptr, &code);
    EXPECT_EQ(code, static_cast<DWORD>(ERROR_INTERNET_OPERATION_CANCELLED));
    EXPECT_EQ(server_->Requests().size(), 1u);
}

namespace {

// A message-only window that collects what background requests post to it.
class MessageSink {
public:
    // WM_APP + 7 is a private message number from the range set aside for applications.
    static constexpr UINT kDone = WM_APP + 7;
    // HWND_MESSAGE as parent makes a message-only window. The predefined STATIC class needs no
    // registration.
    MessageSink() { wnd_ = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr); }
    ~MessageSink() { DestroyWindow(wnd_); }
    HWND Wnd() const { return wnd_; }
    // The wParams of the kDone messages that arrive within Ms.
    std::vector<WPARAM> Collect(DWORD Ms, size_t StopAt) {
        std::vector<WPARAM> ids;
        const DWORD start = GetTickCount();
        while (ids.size() < StopAt && GetTickCount() - start < Ms) {
            MSG msg;
            while (PeekMessageA(&msg, wnd_, kDone, kDone, PM_REMOVE))
                ids.push_back(msg.wParam);
            Sleep(10);
        }
        return ids;
    }

private:
    HWND wnd_ = nullptr;
};

}  // namespace

TEST_F(HttpClient, BackgroundRequestsPostTheirEndAndACancelledOnePostsNothing) {
    server_->Answer("/update/Velm.txt", 200, "0.9;I;D;");
    server_->AnswerBadly("/silent", TestHttpServer::Misbehaviour::Silent);
    MessageSink sink;
    ASSERT_NE(sink.Wnd(), nullptr);
    THttpClient web;
    web.SetUserAgent("Windows Velmora Version 0.9");

    TBackgroundGet found(web, server_->Base() + "/update/Velm.txt", sink.Wnd(), MessageSink::kDone);
    TBackgroundGet missing(web, server_->Base() + "/missing", sink.Wnd(), MessageSink::kDone);
    auto cancelled = std::make_unique<TBackgroundGet>(web, server_->Base() + "/silent", sink.Wnd(), MessageSink::kDone);
    // The id is read now because reset destroys the object.
    const WPARAM cancelledId = cancelled->Id();
    EXPECT_NE(found.Id(), missing.Id());
    EXPECT_NE(found.Id(), cancelledId);
    // All three requests must be on the server first, so the silent one is in flight when its
    // TBackgroundGet is destroyed.
    ASSERT_TRUE(WaitUntil([&] { return server_->Requests().size() == 3; }, 5000));
    cancelled.reset();

    // Three messages are asked for while only two are expected. Collect therefore waits the full 3
    // seconds, which shows that the cancelled request never posts.
    std::vector<WPARAM> ids = sink.Collect(3000, 3);
    // Both lists are sorted because the background requests may finish in either order.
    std::sort(ids.begin(), ids.end());
    std::vector<WPARAM> expected = {found.Id(), missing.Id()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ids, expected);

    // Result gives the body, or throws the error the background request met, as the 404 case below
    // shows.
    EXPECT_EQ(found.Result(), "0.9;I;D;");
    try {
        missing.Result();
        ADD_FAILURE() << "no error for a 404";
    } catch (const EHttpError& e) {
        EXPECT_EQ(e.Status, 404);
    }
    // The requests went out with the client's headers.
    for (const TestHttpServer::Request& r : server_->Requests())
        EXPECT_EQ(r.UserAgent, "Windows Velmora Version 0.9");
}

// The second argument of Get receives the URL that finally answered, after any redirections.
TEST_F(HttpClient, AnswerTellsWhereItCameFromAfterRedirections) {
    TestHttpServer secure(TestHttpServer::Scheme::Https);
    ASSERT_TRUE(secure.Running()) << secure.Error();
    for (TestHttpServer* server : {server_, &secure})
        server->Answer("/update/servers.txt", 200, "list of " + server->Base());
    struct Case {
        std::string Asked, Answered;
    };
    const Case cases[] = {
        {server_->Base() + "/update/servers.txt", server_->Base() + "/update/servers.txt"},
        {secure.Base() + "/update/servers.txt", secure.Base() + "/update/servers.txt"},
        {server_->Base() + "/to-https", secure.Base() + "/update/servers.txt"},
        // WinINet under Wine follows a redirection from https to plain http without a word.
        {secure.Base() + "/to-http", server_->Base() + "/update/servers.txt"},
    };
    server_->Redirect("/to-https", secure.Base() + "/update/servers.txt");
    secure.Redirect("/to-http", server_->Base() + "/update/servers.txt");
    THttpClient web;
    for (const Case& c : cases) {
        std::string answered = "(not set)";
        const std::string body = web.Get(c.Asked, &answered);
        EXPECT_EQ(answered, c.Answered) << c.Asked;
        // The expected body is derived from the answering URL. Cutting it at "/update/" leaves the
        // server base, which that server put into its body.
        EXPECT_EQ(body, "list of " + c.Answered.substr(0, c.Answered.find("/update/"))) << c.Asked;
    }

    // The same through a request on a thread of its own.
    MessageSink sink;
    TBackgroundGet get(web, server_->Base() + "/to-https", sink.Wnd(), MessageSink::kDone);
    // Collect returns as soon as the one message arrives. The 20 seconds are only an upper bound.
    ASSERT_EQ(sink.Collect(20000, 1), std::vector<WPARAM>{get.Id()});
    EXPECT_EQ(get.Result(), "list of " + secure.Base());
    EXPECT_EQ(get.AnsweredUrl(), secure.Base() + "/update/servers.txt");
}

TEST(HttpClientBadServers, EachEndsWithAnErrorInWordsWithinTheDeadline) {
    TestHttpServer server;
    ASSERT_TRUE(server.Running()) << server.Error();
    using M = TestHttpServer::Misbehaviour;
    struct Case {
        const char* Name;
        M How;
        // The flood case expects code 0 because going over the size limit carries no system error.
        DWORD Code;  // 0: none expected
        const char* Words;
    };
    const Case cases[] = {
        {"never answers", M::Silent, ERROR_INTERNET_TIMEOUT, "no complete answer within 15 seconds"},
        {"answers a byte every two seconds", M::Trickle, ERROR_INTERNET_TIMEOUT,
         "no complete answer within 15 seconds"},
        {"sends 10 MB", M::Flood, 0, "larger than 64 KiB"},
    };
    struct Outcome {
        std::string Text;
        DWORD Code = 0;
        DWORD Ms = 0;
    };
    // Each thread writes only its own outcome, so the threads share no written data until join.
    Outcome outcomes[3];
    for (int i = 0; i < 3; ++i)
        server.AnswerBadly("/bad" + std::to_string(i), cases[i].How);
    // All three at once, each with a client of its own: the deadline is the client's, not the server's.
    std::vector<std::thread> askers;
    for (int i = 0; i < 3; ++i) {
        // i is captured by value because the loop variable changes before the threads run.
        askers.emplace_back([&, i] {
            THttpClient web;
            const DWORD start = GetTickCount();
            outcomes[i].Text = FetchError(web, server.Base() + "/bad" + std::to_string(i), nullptr, &outcomes[i].Code);
            outcomes[i].Ms = GetTickCount() - start;
        });
    }
    for (std::thread& t : askers)
        t.join();
    for (int i = 0; i < 3; ++i) {
        const Case& c = cases[i];
        const Outcome& o = outcomes[i];
        EXPECT_NE(o.Text.find(c.Words), std::string::npos) << c.Name << ": " << o.Text;
        EXPECT_NE(o.Text.find(server.Base() + "/bad"), std::string::npos) << c.Name << ": " << o.Text;
        EXPECT_EQ(o.Code, c.Code) << c.Name << ": " << o.Text;
        // 16000 ms leaves one second over the 15-second deadline named in the expected words.
        EXPECT_LT(o.Ms, 16000u) << c.Name;
        // The measured times are printed so the test log shows how close each case came to the
        // deadline.
        std::printf("%s: error after %lu ms\n", c.Name, static_cast<unsigned long>(o.Ms));
    }
}
