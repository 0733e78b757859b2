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

namespace pi = platform::inet;
namespace pn = platform::net;
namespace fs = std::filesystem;

namespace {

pn::SOCKET Listen(uint16_t& port) {
    pn::SOCKET s = pn::socket(pn::AF_INET, pn::SOCK_STREAM, 0);
    pn::sockaddr_in addr{};
    addr.sin_family = pn::AF_INET;
    addr.sin_addr.s_addr = pn::htonl(pn::INADDR_LOOPBACK);
    pn::bind(s, reinterpret_cast<pn::sockaddr*>(&addr), sizeof addr);
    pn::listen(s, 4);
    int len = sizeof addr;
    pn::getsockname(s, reinterpret_cast<pn::sockaddr*>(&addr), &len);
    port = pn::ntohs(addr.sin_port);
    return s;
}

// Accepts within five seconds, with reads bounded the same way.
pn::SOCKET AcceptBounded(pn::SOCKET listener) {
    if (pn::WaitReadable(listener, 5000) != 1) {
        return pn::INVALID_SOCKET;
    }
    pn::SOCKET c = pn::accept(listener, nullptr, nullptr);
    uint32_t ms = 5000;
    pn::setsockopt(c, pn::SOL_SOCKET, pn::SO_RCVTIMEO, reinterpret_cast<const char*>(&ms),
                   sizeof ms);
    return c;
}

void SendText(pn::SOCKET s, const std::string& text) {
    size_t off = 0;
    while (off < text.size()) {
        int n = pn::send(s, text.data() + off, static_cast<int>(text.size() - off), 0);
        if (n <= 0) {
            return;
        }
        off += static_cast<size_t>(n);
    }
}

// A server thread on 127.0.0.1 that serves connections until it is stopped.
class LoopbackServer {
public:
    virtual ~LoopbackServer() { Stop(); }
    void Start() {
        listener_ = Listen(port_);
        thread_ = std::thread([this] {
            while (!stop_) {
                if (pn::WaitReadable(listener_, 50) != 1) {
                    continue;
                }
                pn::SOCKET c = pn::accept(listener_, nullptr, nullptr);
                if (c == pn::INVALID_SOCKET) {
                    continue;
                }
                uint32_t ms = 5000;
                pn::setsockopt(c, pn::SOL_SOCKET, pn::SO_RCVTIMEO,
                               reinterpret_cast<const char*>(&ms), sizeof ms);
                Serve(c);
                pn::closesocket(c);
            }
        });
    }
    void Stop() {
        if (thread_.joinable()) {
            stop_ = true;
            thread_.join();
            pn::closesocket(listener_);
        }
    }
    uint16_t port() const { return port_; }

protected:
    virtual void Serve(pn::SOCKET c) = 0;

private:
    pn::SOCKET listener_ = pn::INVALID_SOCKET;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class HttpServer : public LoopbackServer {
public:
    std::mutex mutex;
    std::vector<std::string> requests;

protected:
    void Serve(pn::SOCKET c) override {
        std::string req;
        char buf[1024];
        while (req.find("\r\n\r\n") == std::string::npos) {
            int n = pn::recv(c, buf, sizeof buf, 0);
            if (n <= 0) {
                return;
            }
            req.append(buf, static_cast<size_t>(n));
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            requests.push_back(req);
        }
        std::string path = req.substr(4, req.find(' ', 4) - 4);
        if (path == "/notice.txt") {
            SendText(c,
                     "HTTP/1.1 200 OK\r\nContent-Length: 11\r\nConnection: close\r\n\r\n"
                     "hello world");
        } else if (path == "/nolength") {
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
class FtpServer : public LoopbackServer {
public:
    std::mutex mutex;
    std::vector<std::string> commands;
    std::set<std::string> dirs{"/"};
    std::map<std::string, std::string> files;

protected:
    void Serve(pn::SOCKET c) override {
        std::string cwd = "/";
        std::string pending;
        pn::SOCKET dataListener = pn::INVALID_SOCKET;
        bool loggedIn = false;
        SendText(c, "220 test server\r\n");
        std::string user;
        char buf[512];
        while (true) {
            size_t eol;
            while ((eol = pending.find("\r\n")) == std::string::npos) {
                int n = pn::recv(c, buf, sizeof buf, 0);
                if (n <= 0) {
                    if (dataListener != pn::INVALID_SOCKET) {
                        pn::closesocket(dataListener);
                    }
                    return;
                }
                pending.append(buf, static_cast<size_t>(n));
            }
            std::string line = pending.substr(0, eol);
            pending.erase(0, eol + 2);
            std::string verb = line.substr(0, line.find(' '));
            std::string arg = line.size() > verb.size() + 1 ? line.substr(verb.size() + 1) : "";
            std::lock_guard<std::mutex> lock(mutex);
            commands.push_back(verb == "PASS" ? "PASS" : line);
            auto resolve = [&](const std::string& name) {
                std::string p = name.empty() || name[0] != '/' ? cwd + "/" + name : name;
                std::string out;
                for (size_t i = 0; i < p.size(); ++i) {
                    if (p[i] == '/' && (out.empty() ? false : out.back() == '/')) {
                        continue;
                    }
                    out += p[i];
                }
                if (out.size() > 1 && out.back() == '/') {
                    out.pop_back();
                }
                return out.empty() ? std::string("/") : out;
            };
            if (verb == "USER") {
                user = arg;
                SendText(c, "331 password please\r\n");
            } else if (verb == "PASS") {
                loggedIn = user == "reporter" && arg == "s3cret";
                SendText(c, loggedIn ? "230 welcome\r\n" : "530 wrong\r\n");
            } else if (!loggedIn) {
                SendText(c, "530 log in first\r\n");
            } else if (verb == "PWD") {
                SendText(c, "257 \"" + cwd + "\"\r\n");
            } else if (verb == "CWD") {
                std::string d = resolve(arg);
                if (dirs.count(d)) {
                    cwd = d;
                    SendText(c, "250 ok\r\n");
                } else {
                    SendText(c, "550 no such folder\r\n");
                }
            } else if (verb == "MKD") {
                std::string d = resolve(arg);
                std::string parent = d.substr(0, d.rfind('/'));
                if (dirs.count(d) || !dirs.count(parent.empty() ? "/" : parent)) {
                    SendText(c, "550 cannot\r\n");
                } else {
                    dirs.insert(d);
                    SendText(c, "257 \"" + d + "\" made\r\n");
                }
            } else if (verb == "TYPE") {
                SendText(c, "200 type " + arg + "\r\n");
            } else if (verb == "EPSV" || verb == "PASV") {
                uint16_t port = 0;
                dataListener = Listen(port);
                if (verb == "EPSV") {
                    SendText(c, "229 Entering Extended Passive Mode (|||" + std::to_string(port) +
                                    "|)\r\n");
                } else {
                    SendText(c, "227 Entering Passive Mode (127,0,0,1," +
                                    std::to_string(port >> 8) + "," + std::to_string(port & 0xFF) +
                                    ")\r\n");
                }
            } else if (verb == "STOR" && dataListener != pn::INVALID_SOCKET) {
                SendText(c, "150 send it\r\n");
                pn::SOCKET d = AcceptBounded(dataListener);
                std::string content;
                int n;
                while (d != pn::INVALID_SOCKET && (n = pn::recv(d, buf, sizeof buf, 0)) > 0) {
                    content.append(buf, static_cast<size_t>(n));
                }
                pn::closesocket(d);
                pn::closesocket(dataListener);
                dataListener = pn::INVALID_SOCKET;
                std::string path = resolve(arg);
                std::string parent = path.substr(0, path.rfind('/'));
                if (dirs.count(parent.empty() ? "/" : parent)) {
                    files[path] = content;
                    SendText(c, "226 stored\r\n");
                } else {
                    SendText(c, "553 no folder\r\n");
                }
            } else if (verb == "QUIT") {
                SendText(c, "221 bye\r\n");
                return;
            } else {
                SendText(c, "502 not here\r\n");
            }
        }
    }
};

// Reads the request and never answers; returns once the client hangs up.
class SilentServer : public LoopbackServer {
public:
    std::atomic<bool> requestSeen{false};

protected:
    void Serve(pn::SOCKET c) override {
        char buf[1024];
        while (true) {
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
        dir_ = fs::temp_directory_path() /
               ("inet_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string MakeFile(const char* name, const std::string& content) {
        std::ofstream((dir_ / name), std::ios::binary) << content;
        return (dir_ / name).string();
    }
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
    EXPECT_NE(server.requests[0].find("User-Agent: HttpDownloader"), std::string::npos);
    EXPECT_NE(server.requests[0].find("Cache-Control: no-cache"), std::string::npos);
}

TEST_F(InetTest, HttpGetFailuresAreReportedNotThrown) {
    HttpServer server;
    server.Start();
    pi::HttpRequest req;
    req.url = Url(server.port(), "/notice.txt");
    req.maxBody = 4;
    pi::HttpResponse r = pi::HttpGet(req);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "body too large");

    uint16_t closedPort = server.port();
    server.Stop();
    req.url = Url(closedPort, "/notice.txt");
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
    std::string bytes("MDMP\0\x01\x02\r\n\xff", 10);
    std::string local = MakeFile("crash.dmp", bytes);
    pi::TransferResult r =
        pi::FtpUpload(Endpoint(server.port()), local, "12/16/VNM/16__crash.dmp", true);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.responseCode, 226);
    std::lock_guard<std::mutex> lock(server.mutex);
    ASSERT_EQ(server.files.count("/12/16/VNM/16__crash.dmp"), 1u);
    EXPECT_EQ(server.files["/12/16/VNM/16__crash.dmp"], bytes);  // binary intact
    bool passive = false, image = false;
    for (const auto& c : server.commands) {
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
    EXPECT_EQ(r.error.find("nope"), std::string::npos);

    r = pi::FtpUpload(Endpoint(server.port()), local, "absent/a.txt", false);
    EXPECT_FALSE(r.ok);
    r = pi::FtpUpload(Endpoint(server.port()), (dir_ / "none").string(), "a.txt", false);
    EXPECT_FALSE(r.ok);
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
        std::lock_guard<std::mutex> lock(server.mutex);
        EXPECT_EQ(server.dirs.count("/12"), 1u);
        EXPECT_EQ(server.dirs.count("/12/16/VNM"), 1u);
    }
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
    pi::AsyncRequests requests(
        [&](uint32_t msg, uintptr_t id, intptr_t) {
            std::lock_guard<std::mutex> lock(mutex);
            posted.push_back({msg, id});
        },
        0x8001);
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
    bool ran = false;
    {
        pi::AsyncRequests requests;
        pi::HttpRequest req;
        req.url = Url(server.port(), "/never");
        req.timeoutMs = 3600 * 1000;  // only the abort can end it
        requests.Get(req, [&](uint32_t, const pi::HttpResponse&) { ran = true; });
        for (int i = 0; i < 1000 && !server.requestSeen; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(server.requestSeen);
    }
    EXPECT_FALSE(ran);
}
