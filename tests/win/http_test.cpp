// THttpClient against the local test server: the body as it came, the headers Velmora sends,
// fresh answers, and errors that say what went wrong.
#include <gtest/gtest.h>

#include "support/httpserver.h"
#include "win/http.h"

using namespace wintest;

namespace {

class HttpClient : public ::testing::Test {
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

TestHttpServer* HttpClient::server_ = nullptr;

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
    const std::string body("0.9;I;D;\r\n\xEF\xBB\xBF\x01\x00\xFF end", 20);
    server_->Answer("/update/Velm.txt", 200, body);
    THttpClient web;
    web.SetUserAgent("Windows Velmora Version 1.0.0");
    EXPECT_EQ(web.Get(server_->Base() + "/update/Velm.txt"), body);

    std::vector<TestHttpServer::Request> seen = server_->Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Path, "/update/Velm.txt");
    EXPECT_EQ(seen[0].UserAgent, "Windows Velmora Version 1.0.0");
    EXPECT_EQ(seen[0].Accept, "text/html, */*");
}

TEST_F(HttpClient, EveryRequestGetsTheServersCurrentAnswer) {
    THttpClient web;
    server_->Answer("/update/servers.txt", 200, "http://a.example;");
    EXPECT_EQ(web.Get(server_->Base() + "/update/servers.txt"), "http://a.example;");
    server_->Answer("/update/servers.txt", 200, "http://b.example;");
    EXPECT_EQ(web.Get(server_->Base() + "/update/servers.txt"), "http://b.example;");
    // An empty body is an answer too.
    server_->Answer("/update/servers.txt", 200, "");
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

TEST(HttpClientOffline, UnknownHostIsAnErrorInWords) {
    THttpClient web;
    DWORD code = 0;
    std::string text = FetchError(web, "http://velmora-update.invalid/update/Velm.txt", nullptr, &code);
    EXPECT_EQ(code, static_cast<DWORD>(ERROR_INTERNET_NAME_NOT_RESOLVED)) << text;
    EXPECT_NE(text.find("could not be resolved"), std::string::npos) << text;
}
