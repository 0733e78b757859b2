// The two HTTP clients against an HTTP server the test starts on 127.0.0.1, and the memory
// storage's growth.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "app/HttpDownloader.h"
#include "platform/net/Winsock.h"
#include "support/LoopbackServers.h"

namespace pn = platform::net;

namespace {

// Serves connections until destroyed: /ok (200 with a length), /big (200, 10,000 bytes),
// /one (200, one byte), /bare (200 without a length), /secret (401 with a body), /proxy (407
// with a body), anything else 404.
class HttpServer {
public:
    // The address has port 0, so the system picks a free one and getsockname reads it back. The
    // socket listens and port_ is set before the thread starts, so a client may connect as soon as
    // the constructor returns; up to the backlog it simply waits.
    HttpServer() {
        listen_ = pn::socket(pn::AF_INET, pn::SOCK_STREAM, pn::IPPROTO_TCP);
        pn::sockaddr_in a{};
        a.sin_family = pn::AF_INET;
        a.sin_addr.s_addr = pn::htonl(pn::INADDR_LOOPBACK);
        pn::bind(listen_, reinterpret_cast<pn::sockaddr*>(&a), sizeof a);
        pn::listen(listen_, 8);
        int len = sizeof a;
        pn::getsockname(listen_, reinterpret_cast<pn::sockaddr*>(&a), &len);
        port_ = pn::ntohs(a.sin_port);
        thread_ = std::thread([this] {
            // The wait is cut into 50 ms pieces so that the loop notices stop_; a plain accept
            // would block and the destructor's join would hang. Connections are served one after
            // another.
            while (!stop_) {
                if (pn::WaitReadable(listen_, 50) != 1)
                    continue;
                const pn::SOCKET c = pn::accept(listen_, nullptr, nullptr);
                if (c != pn::INVALID_SOCKET) {
                    Serve(c);
                    pn::closesocket(c);
                }
            }
        });
    }
    // The thread must have ended before the listening socket is closed, because its loop still
    // uses it.
    ~HttpServer() {
        stop_ = true;
        thread_.join();
        pn::closesocket(listen_);
    }
    int port() const { return port_; }

private:
    // send may take fewer bytes than offered, so the rest is sent from where it stopped. An error
    // ends it quietly, and the client then sees a short body.
    static void SendAll(pn::SOCKET c, const std::string& s) {
        for (size_t at = 0; at < s.size();) {
            const int n = pn::send(c, s.data() + at, static_cast<int>(s.size() - at), 0);
            if (n <= 0)
                return;
            at += static_cast<size_t>(n);
        }
    }
    // A request may arrive in several pieces, so reading goes on until the blank line that ends
    // the headers, or until 3 seconds pass without data.
    void Serve(pn::SOCKET c) {
        std::string req;
        char buf[1024];
        while (req.find("\r\n\r\n") == std::string::npos && pn::WaitReadable(c, 3000) == 1) {
            const int n = pn::recv(c, buf, sizeof buf, 0);
            if (n <= 0)
                return;
            req.append(buf, static_cast<size_t>(n));
        }
        // The path starts after the four characters of "GET ". For "GET /ok HTTP/1.1" the next
        // blank is at 7, so 7 - 4 = 3 characters are taken: "/ok".
        const std::string path = req.substr(4, req.find(' ', 4) - 4);
        // The length is computed from the body and the connection is announced as closing, since
        // the server handles one request for each connection.
        auto reply = [&](const char* status, const std::string& body) {
            SendAll(c, std::string("HTTP/1.1 ") + status + "\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        };
        if (path == "/ok")
            reply("200 OK", "hello");
        else if (path == "/big")
            reply("200 OK", std::string(10000, 'b'));
        else if (path == "/one")
            reply("200 OK", "1");
        else if (path == "/bare")
            SendAll(c, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nno length");
        else if (path == "/secret")
            reply("401 Unauthorized", "no entry here");
        else if (path == "/proxy")
            reply("407 Proxy Authentication Required", "proxy");
        else
            reply("404 Not Found", "none");
    }
    pn::SOCKET listen_;
    int port_ = 0;
    // Atomic because the test's thread sets it while the server's thread reads it.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// OpenRequest returns the body's length for 200, 401 and 407, but 0 for the 404, although that
// reply carries four bytes. A 0 can also come from a 200 without a length, so lastStatus() is
// needed to tell them apart.
TEST(HttpDownloader, ReportsLengthsByStatus) {
    HttpServer server;
    HttpDownloader d;
    EXPECT_FALSE(d.Connect(""));
    // One Connect serves all the requests below, even though the server closes the connection
    // after every reply.
    ASSERT_TRUE(d.Connect("127.0.0.1", server.port()));
    EXPECT_EQ(d.OpenRequest("/ok"), 5);
    EXPECT_EQ(d.lastStatus(), 200);
    EXPECT_EQ(d.OpenRequest("/secret"), 13);  // the body was read and dropped
    EXPECT_EQ(d.lastStatus(), 401);
    EXPECT_EQ(d.OpenRequest("/proxy"), 5);
    EXPECT_EQ(d.lastStatus(), 407);
    EXPECT_EQ(d.OpenRequest("/one"), 1);
    EXPECT_EQ(d.OpenRequest("/bare"), 0);  // no Content-Length
    EXPECT_EQ(d.lastStatus(), 200);
    EXPECT_EQ(d.OpenRequest("/missing"), 0);
    d.Close();
    EXPECT_FALSE(d.connected());
    EXPECT_EQ(d.OpenRequest("/ok"), 0);
}

// Steps the request until it finishes or fails; the send waits on the platform's completion.
int RunToEnd(HttpAsyncRequest& r) {
    // The step limit turns a request that makes no progress into a failed check on the returned
    // state instead of an endless loop.
    for (int i = 0; i < 1000 && r.GetState() != HttpAsyncRequest::kFinished &&
                    r.GetState() != HttpAsyncRequest::kFailed;
         ++i) {
        if (r.GetState() == HttpAsyncRequest::kSending)
            r.WaitForSend(10000);
        r.Step();
    }
    return r.GetState();
}

TEST(HttpAsyncRequest, BodyReachesTheSinkInChunks) {
    HttpServer server;
    StorageMemory sink;
    // The body is far larger than the first 16 bytes, so the sink must grow while it is filled:
    // ten steps of 1000 lead to 10,016.
    ASSERT_TRUE(sink.Reserve(16, 1000));
    HttpAsyncRequest r;
    ASSERT_TRUE(r.Start("agent", "http://127.0.0.1:" + std::to_string(server.port()) + "/big", &sink));
    EXPECT_EQ(r.host(), "127.0.0.1");
    EXPECT_EQ(r.path(), "/big");
    // A request that has been started refuses another Start and is not disturbed by it; after
    // Close it is idle and the same object is used again below.
    EXPECT_FALSE(r.Start("agent", "http://127.0.0.1/", &sink));  // not idle
    EXPECT_EQ(RunToEnd(r), HttpAsyncRequest::kFinished);
    ASSERT_EQ(sink.Size(), 10000u);
    EXPECT_EQ(sink.Data()[9999], 'b');
    r.Close();
    EXPECT_EQ(r.GetState(), HttpAsyncRequest::kIdle);
    // A body of one byte is one read.
    StorageMemory one;
    ASSERT_TRUE(one.Reserve(16, 16));
    ASSERT_TRUE(r.Start("agent", "http://127.0.0.1:" + std::to_string(server.port()) + "/one", &one));
    EXPECT_EQ(RunToEnd(r), HttpAsyncRequest::kFinished);
    ASSERT_EQ(one.Size(), 1u);
    EXPECT_EQ(one.Data()[0], '1');
}

TEST(HttpAsyncRequest, FailuresEndInState21) {
    // Holds a port on which connections are refused, for as long as the test runs.
    loopback::RefusingPort refusing;
    const int closedPort = refusing.port();
    StorageMemory sink;
    HttpAsyncRequest r;
    // Start itself succeeds, because the address is well formed; the refused connection shows up
    // while the request is stepped.
    ASSERT_TRUE(r.Start("agent", "http://127.0.0.1:" + std::to_string(closedPort) + "/x", &sink));
    EXPECT_EQ(RunToEnd(r), HttpAsyncRequest::kFailed);
    EXPECT_NE(r.lastError(), 0);
    HttpAsyncRequest bad;
    // A malformed address fails inside Start, without a step, and leaves the request in the failed
    // state rather than idle.
    EXPECT_FALSE(bad.Start("agent", "not a url", &sink));
    EXPECT_EQ(bad.GetState(), HttpAsyncRequest::kFailed);
    std::string host, path;
    // Escapes are decoded, %20 to a blank, and the query stays part of the path.
    EXPECT_TRUE(SplitUrl("http://example.test/a%20b?q", host, path));
    EXPECT_EQ(host, "example.test");
    EXPECT_EQ(path, "/a b?q");
    // Host and path each fit a buffer of 2,084 bytes with its terminator.
    EXPECT_TRUE(SplitUrl("http://example.test/" + std::string(2082, 'p'), host, path));
    // The leading slash counts: 1 + 2082 = 2083 characters and the terminator fill 2,084 bytes
    // exactly. One more letter no longer fits. The host has no slash, so its limit is 2083
    // letters.
    EXPECT_EQ(path.size(), 2083u);
    EXPECT_FALSE(SplitUrl("http://example.test/" + std::string(2083, 'p'), host, path));
    EXPECT_TRUE(SplitUrl("http://" + std::string(2083, 'h') + "/", host, path));
    EXPECT_EQ(host.size(), 2083u);
    EXPECT_FALSE(SplitUrl("http://" + std::string(2084, 'h') + "/", host, path));
}

TEST(StorageMemory, GrowsByTheStepAndRefusesAZeroStep) {
    StorageMemory s;
    EXPECT_FALSE(s.Reserve(8, 0));
    // Without a capacity and a step there is no way to grow, so the write is refused instead of
    // storing anything.
    EXPECT_FALSE(s.Write(reinterpret_cast<const uint8_t*>("x"), 1));  // nothing reserved
    EXPECT_TRUE(s.Write(nullptr, 0));                                 // nothing to store
    ASSERT_TRUE(s.Reserve(4, 3));
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(s.Data()[i], 0) << i;  // a fresh buffer is zeroed
    const uint8_t bytes[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // 3 bytes stay below the capacity of 4, so the buffer does not grow yet.
    EXPECT_TRUE(s.Write(bytes, 3));
    EXPECT_EQ(s.Capacity(), 4u);
    EXPECT_TRUE(s.Write(bytes + 3, 1));  // 4 reaches the capacity: one step
    EXPECT_EQ(s.Capacity(), 7u);
    // Growth goes on until the capacity is greater than the size, not equal to it: 7 + 3 = 10
    // still equals the 10 bytes stored, so another step leads to 13. The bytes written earlier
    // must survive the moves.
    EXPECT_TRUE(s.Write(bytes + 4, 6));  // 10: two more steps
    EXPECT_EQ(s.Capacity(), 13u);
    EXPECT_EQ(std::memcmp(s.Data(), bytes, 10), 0);
    // Reset forgets the contents but keeps the buffer, so the next body can use the capacity
    // already gained.
    s.Reset();
    EXPECT_EQ(s.Size(), 0u);
    EXPECT_EQ(s.Capacity(), 13u);
}

}  // namespace
