#include "platform/inet/Internet.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/Winsock.h"
#include "support/LoopbackServers.h"

namespace pi = platform::inet;
namespace pn = platform::net;
namespace fs = std::filesystem;

namespace {

using loopback::AcceptBounded;
using loopback::FtpServer;
using loopback::Listen;
using loopback::LoopbackServer;
using loopback::SendText;

// Handles one request per connection with a fixed reply chosen by path, and keeps the raw request
// text so that a test can inspect the headers. The replies announce Connection: close, so the
// request that follows a redirect arrives on a new connection.
class HttpServer : public LoopbackServer {
public:
    // Guards requests, which Serve appends to while a test may be reading it.
    std::mutex mutex;
    std::vector<std::string> requests;

protected:
    void Serve(pn::SOCKET c) override {
        std::string req;
        char buf[1024];
        // A request can arrive in pieces, so they are gathered until the blank line that ends the
        // headers. A client that hangs up before then gets no reply and leaves no record.
        while (req.find("\r\n\r\n") == std::string::npos) {
            int n = pn::recv(c, buf, sizeof buf, 0);
            if (n <= 0) {
                return;
            }
            req.append(buf, static_cast<size_t>(n));
        }
        {
            // Recorded before the reply goes out, so a client that has its answer can count on
            // finding its request in the list. The lock ends with this block and is not held while
            // sending.
            std::lock_guard<std::mutex> lock(mutex);
            requests.push_back(req);
        }
        // Takes the text between the first two spaces, assuming a three-letter method. In "GET
        // /moved HTTP/1.1" the path starts at 4 and the next space is at 10, which leaves the 6
        // characters of "/moved".
        std::string path = req.substr(4, req.find(' ', 4) - 4);
        if (path == "/notice.txt") {
            SendText(c,
                     "HTTP/1.1 200 OK\r\nContent-Length: 11\r\nConnection: close\r\n\r\n"
                     "hello world");
        } else if (path == "/nolength") {
            // Without a Content-Length the end of the connection marks the end of the body.
            SendText(c, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nuntil the end");
        } else if (path == "/moved") {
            SendText(c,
                     "HTTP/1.1 302 Found\r\nLocation: /notice.txt\r\nContent-Length: 0\r\n"
                     "Connection: close\r\n\r\n");
        } else {
            SendText(c,
                     "HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\nConnection: close\r\n\r\n"
                     "no!");
        }
    }
};

// Just enough of an FTP server for uploads: log-in, folders, passive data connections, STOR.
// Reads the request and never answers; returns once the client hangs up.
class SilentServer : public LoopbackServer {
public:
    // Set while serving and polled from the test's thread, hence atomic.
    std::atomic<bool> requestSeen{false};

protected:
    void Serve(pn::SOCKET c) override {
        char buf[1024];
        while (true) {
            // A negative result ends the service and zero means that nothing has come yet, so the
            // wait starts again. A hang-up makes the socket readable with recv returning 0, which
            // is the usual way out.
            int ready = pn::WaitReadable(c, 100);
            if (ready < 0) {
                return;
            }
            if (ready == 0) {
                continue;
            }
            if (pn::recv(c, buf, sizeof buf, 0) <= 0) {
                return;
            }
            requestSeen = true;
        }
    }
};

class InetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep tests that run at the same time, even in separate
        // processes, out of each other's files.
        dir_ = fs::temp_directory_path() /
               ("inet_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Binary mode writes line ends and zero bytes exactly as given. The stream is a temporary, so
    // the file is flushed and closed before its path is returned.
    std::string MakeFile(const char* name, const std::string& content) {
        std::ofstream((dir_ / name), std::ios::binary) << content;
        return (dir_ / name).string();
    }
    // The upload test searches the recorded commands for this password, so the two literals must
    // change together.
    pi::FtpEndpoint Endpoint(uint16_t port) {
        pi::FtpEndpoint ep;
        ep.host = "127.0.0.1";
        ep.port = port;
        ep.user = "reporter";
        ep.password = "s3cret";
        ep.timeoutMs = 10000;
        return ep;
    }
    fs::path dir_;
};

// The path must bring its own leading slash, since it is joined directly to the port.
std::string Url(uint16_t port, const char* path) {
    return "http://127.0.0.1:" + std::to_string(port) + path;
}

}  // namespace

TEST_F(InetTest, HttpGetReportsStatusLengthAndBody) {
    HttpServer server;
    server.Start();
    struct Case {
        const char* path;
        long status;
        int64_t length;
        std::string body;
    };
    // ok says that a response came back, not that its status was a success: the 404 case passes
    // the same check. A missing Content-Length is reported as -1, and /moved shows the status,
    // length and body of the page it leads to instead of those of the 302.
    const Case cases[] = {
        {"/notice.txt", 200, 11, "hello world"},
        {"/nolength", 200, -1, "until the end"},
        {"/missing", 404, 3, "no!"},
        {"/moved", 200, 11, "hello world"},  // redirects are followed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        pi::HttpRequest req;
        req.url = Url(server.port(), c.path);
        req.timeoutMs = 10000;
        pi::HttpResponse r = pi::HttpGet(req);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.contentLength, c.length);
        EXPECT_EQ(std::string(r.body.begin(), r.body.end()), c.body);
    }
    std::lock_guard<std::mutex> lock(server.mutex);
    ASSERT_FALSE(server.requests.empty());
    // The first entry is the plain /notice.txt fetch, as the cases run in order.
    EXPECT_NE(server.requests[0].find("User-Agent: HttpDownloader"), std::string::npos);
    EXPECT_NE(server.requests[0].find("Cache-Control: no-cache"), std::string::npos);
}

TEST_F(InetTest, HttpGetFailuresAreReportedNotThrown) {
    HttpServer server;
    server.Start();
    pi::HttpRequest req;
    req.url = Url(server.port(), "/notice.txt");
    // The body is 11 bytes long, so a limit of 4 must turn an otherwise good download into an
    // error.
    req.maxBody = 4;
    pi::HttpResponse r = pi::HttpGet(req);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "body too large");

    server.Stop();
    loopback::RefusingPort refusing;
    req.url = Url(refusing.port(), "/notice.txt");
    // Raises the limit to 1 MiB, which leaves the refused connection as the reason to fail.
    req.maxBody = 1 << 20;
    r = pi::HttpGet(req);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
    req.url = "file:///etc/passwd";  // only http and https
    r = pi::HttpGet(req);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.body.empty());
}

TEST_F(InetTest, FtpUploadMakesTheFoldersAndStoresInImageModeOverPassive) {
    FtpServer server;
    server.Start();
    // The explicit length of 10 carries the string past its zero byte. Together with the CR LF
    // pair and 0xFF, this shows up a transfer that stops early or rewrites line ends.
    std::string bytes("MDMP\0\x01\x02\r\n\xff", 10);
    std::string local = MakeFile("crash.dmp", bytes);
    pi::TransferResult r =
        pi::FtpUpload(Endpoint(server.port()), local, "12/16/VNM/16__crash.dmp", true);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.responseCode, 226);
    std::lock_guard<std::mutex> lock(server.mutex);
    // The upload names a relative path, and the server files it under its root, hence the leading
    // slash.
    ASSERT_EQ(server.files.count("/12/16/VNM/16__crash.dmp"), 1u);
    EXPECT_EQ(server.files["/12/16/VNM/16__crash.dmp"], bytes);  // binary intact
    bool passive = false, image = false;
    for (const auto& c : server.commands) {
        // Either passive command will do. Searching with rfind from position 0 matches at the
        // start of the command and nowhere else.
        passive |= c.rfind("EPSV", 0) == 0 || c.rfind("PASV", 0) == 0;
        image |= c == "TYPE I";
        EXPECT_EQ(c.find("s3cret"), std::string::npos);
    }
    EXPECT_TRUE(passive);
    EXPECT_TRUE(image);
}

TEST_F(InetTest, FtpFailuresWrongPasswordMissingFolderMissingFile) {
    FtpServer server;
    server.Start();
    std::string local = MakeFile("log.txt", "log lines\n");
    pi::FtpEndpoint wrong = Endpoint(server.port());
    wrong.password = "nope";
    pi::TransferResult r = pi::FtpUpload(wrong, local, "a.txt", false);
    EXPECT_FALSE(r.ok);
    // The error text must not repeat the password that was tried.
    EXPECT_EQ(r.error.find("nope"), std::string::npos);

    // The last argument is false, so the missing folder is not created and the upload fails; with
    // true, the test above gets its folders made.
    r = pi::FtpUpload(Endpoint(server.port()), local, "absent/a.txt", false);
    EXPECT_FALSE(r.ok);
    r = pi::FtpUpload(Endpoint(server.port()), (dir_ / "none").string(), "a.txt", false);
    EXPECT_FALSE(r.ok);
    // A line break in the remote name would end the FTP command early and send "DELE x" as a
    // command of its own, so such a name must make the upload fail.
    r = pi::FtpUpload(Endpoint(server.port()), local, "a.txt\r\nDELE x", false);
    EXPECT_FALSE(r.ok);
    std::lock_guard<std::mutex> lock(server.mutex);
    EXPECT_TRUE(server.files.empty());
}

TEST_F(InetTest, FtpCreateDirectoryMakesParentsAndRefusesAnExistingFolder) {
    FtpServer server;
    server.Start();
    pi::TransferResult r = pi::FtpCreateDirectory(Endpoint(server.port()), "12/16/VNM");
    ASSERT_TRUE(r.ok) << r.error;
    {
        // The lock lasts for this block only, which leaves the mutex free for the server during
        // the next request.
        std::lock_guard<std::mutex> lock(server.mutex);
        EXPECT_EQ(server.dirs.count("/12"), 1u);
        EXPECT_EQ(server.dirs.count("/12/16/VNM"), 1u);
    }
    // The same call again now finds the whole path in place, and that counts as a failure rather
    // than a quiet success.
    r = pi::FtpCreateDirectory(Endpoint(server.port()), "12/16/VNM");
    EXPECT_FALSE(r.ok);
}

TEST_F(InetTest, AsyncCompletionsArePostedAndRunOnTheDrainingThread) {
    HttpServer http;
    http.Start();
    FtpServer ftp;
    ftp.Start();
    std::mutex mutex;
    std::vector<std::pair<uint32_t, uintptr_t>> posted;
    // The poster is called with the message number given below and the request's id. It may be
    // called from a transfer's thread, so posted has a lock of its own.
    pi::AsyncRequests requests(
        [&](uint32_t msg, uintptr_t id, intptr_t) {
            std::lock_guard<std::mutex> lock(mutex);
            posted.push_back({msg, id});
        },
        0x8001);
    // Needs no lock: the callbacks that fill it run inside Drain, on this thread, as they check
    // themselves.
    std::vector<std::string> ran;
    std::thread::id mainThread = std::this_thread::get_id();
    pi::HttpRequest req;
    req.url = Url(http.port(), "/notice.txt");
    uint32_t a = requests.Get(req, [&](uint32_t id, const pi::HttpResponse& r) {
        EXPECT_EQ(std::this_thread::get_id(), mainThread);
        ran.push_back("get " + std::to_string(id) + " " + std::to_string(r.status));
    });
    std::string local = MakeFile("bundle.txt", "report");
    uint32_t b = requests.Upload(
        Endpoint(ftp.port()), local, "up/bundle.txt", true,
        [&](uint32_t id, const pi::TransferResult& r) {
            EXPECT_EQ(std::this_thread::get_id(), mainThread);
            ran.push_back("ftp " + std::to_string(id) + " " + (r.ok ? "ok" : r.error));
        });
    EXPECT_NE(a, b);
    EXPECT_TRUE(ran.empty());  // nothing runs before the drain
    // Waits for the transfers to finish without running their callbacks, which is why Drain still
    // finds two afterwards.
    ASSERT_TRUE(requests.WaitIdle(20000));
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The two requests run side by side: either may finish first.
        std::sort(posted.begin(), posted.end());
        const std::vector<std::pair<uint32_t, uintptr_t>> expected = {
            {0x8001u, std::min<uintptr_t>(a, b)}, {0x8001u, std::max<uintptr_t>(a, b)}};
        EXPECT_EQ(posted, expected);
    }
    EXPECT_EQ(requests.Drain(), 2u);
    // The callbacks may run in either order, so the list is sorted before the comparison; "ftp"
    // then comes ahead of "get".
    std::sort(ran.begin(), ran.end());
    const std::vector<std::string> expectedRan = {"ftp " + std::to_string(b) + " ok",
                                                  "get " + std::to_string(a) + " 200"};
    EXPECT_EQ(ran, expectedRan);
    EXPECT_EQ(requests.Drain(), 0u);
}

TEST(SplitUrl, GivesSchemeHostPortAndDecodedPath) {
    struct Case {
        const char* url;
        bool ok;
        const char* scheme;
        const char* host;
        int port;
        const char* path;
    };
    // A URL without a port gets 80 for http. The query stays attached to the path, and escapes are
    // decoded in both: %20 becomes a space, %21 an exclamation mark. A missing path becomes "/",
    // and a URL that cannot be split leaves the parts empty and the port 0.
    const Case cases[] = {
        {"http://patch.example.org/list%20a.txt", true, "http", "patch.example.org", 80,
         "/list a.txt"},
        {"https://shop.example.org:8443/a?b=c%21", true, "https", "shop.example.org", 8443,
         "/a?b=c!"},
        {"http://host", true, "http", "host", 80, "/"},
        {"not a url", false, "", "", 0, ""},
        {"", false, "", "", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        pi::UrlParts p;
        ASSERT_EQ(pi::SplitUrl(c.url, p), c.ok);
        EXPECT_EQ(p.scheme, c.scheme);
        EXPECT_EQ(p.host, c.host);
        EXPECT_EQ(p.port, c.port);
        EXPECT_EQ(p.path, c.path);
    }
}

TEST_F(InetTest, DestroyingTheRequestsAbortsATransferInProgress) {
    SilentServer server;
    server.Start();
    // Declared outside the block so that the callback's reference stays valid while requests is
    // being destroyed.
    bool ran = false;
    {
        pi::AsyncRequests requests;
        pi::HttpRequest req;
        req.url = Url(server.port(), "/never");
        req.timeoutMs = 3600 * 1000;  // only the abort can end it
        requests.Get(req, [&](uint32_t, const pi::HttpResponse&) { ran = true; });
        // Waits up to 1000 times 5 ms, about five seconds, for the request to reach the server.
        // Leaving the block sooner could destroy requests before the transfer was under way, and
        // the abort would go untested.
        for (int i = 0; i < 1000 && !server.requestSeen; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(server.requestSeen);
    }
    // Drain was never called, and destroying the object must not run the callback in its place.
    EXPECT_FALSE(ran);
}
