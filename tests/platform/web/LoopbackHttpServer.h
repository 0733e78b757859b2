#pragma once
// A small HTTP/1.1 server for the page tests: it listens on 127.0.0.1 only, on a port the
// system chooses, records every request (method, path, headers, body) and answers each path
// with the page the test gave it. A path can be held: its answer waits until the test lets it
// go, so a test sees the page loading for as long as it wants. The server stops when it is
// destroyed, or by itself after its lifetime, whichever comes first.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace platform::web::testing {

struct HttpRequest {
    std::string method, path, body;
    std::map<std::string, std::string> headers;  // names in lower case
};

class LoopbackHttpServer {
public:
    explicit LoopbackHttpServer(std::chrono::seconds lifetime = std::chrono::seconds(300))
        : deadline_(std::chrono::steady_clock::now() + lifetime) {
        listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        socklen_t len = sizeof a;
        if (listen_ < 0 || bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            listen(listen_, 16) != 0 ||
            getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~LoopbackHttpServer() {
        stop_ = true;
        ReleaseAll();
        if (thread_.joinable())
            thread_.join();
        if (listen_ >= 0)
            close(listen_);
    }

    int Port() const { return port_; }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    void Page(const std::string& path, const std::string& html) {
        std::lock_guard<std::mutex> lock(mutex_);
        pages_[path] = html;
    }
    void Hold(const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex_);
        held_.insert(path);
    }
    void ReleaseAll() {
        std::lock_guard<std::mutex> lock(mutex_);
        held_.clear();
        released_.notify_all();
    }
    std::vector<HttpRequest> Requests() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }
    // The requests for a path (the query string is part of it).
    std::vector<HttpRequest> RequestsFor(const std::string& path) const {
        std::vector<HttpRequest> out;
        for (const HttpRequest& r : Requests())
            if (r.path == path)
                out.push_back(r);
        return out;
    }

private:
    bool Stopped() const { return stop_ || std::chrono::steady_clock::now() > deadline_; }

    void Serve() {
        while (!Stopped()) {
            pollfd p{listen_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            const int c = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0)
                continue;
            // One thread per connection: a held answer must not stop the others.
            std::lock_guard<std::mutex> lock(mutex_);
            workers_.emplace_back([this, c] {
                Handle(c);
                close(c);
            });
        }
        std::vector<std::thread> workers;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            workers.swap(workers_);
        }
        for (std::thread& t : workers)
            t.join();
    }

    // Reads until the headers and the body of Content-Length have arrived.
    bool Read(int c, HttpRequest& r) {
        std::string data;
        size_t headerEnd = std::string::npos;
        size_t want = 0;
        char buf[4096];
        while (!Stopped()) {
            if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + want)
                break;
            pollfd p{c, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            const ssize_t n = recv(c, buf, sizeof buf, 0);
            if (n <= 0)
                return false;
            data.append(buf, size_t(n));
            if (headerEnd == std::string::npos &&
                (headerEnd = data.find("\r\n\r\n")) != std::string::npos) {
                Parse(data.substr(0, headerEnd), r);
                auto it = r.headers.find("content-length");
                want = it == r.headers.end() ? 0 : std::stoul(it->second);
            }
        }
        if (headerEnd == std::string::npos)
            return false;
        r.body = data.substr(headerEnd + 4, want);
        return true;
    }

    static void Parse(const std::string& head, HttpRequest& r) {
        size_t pos = head.find("\r\n");
        const std::string line = head.substr(0, pos);
        const size_t s1 = line.find(' '), s2 = line.rfind(' ');
        r.method = line.substr(0, s1);
        r.path = line.substr(s1 + 1, s2 - s1 - 1);
        while (pos != std::string::npos && pos < head.size()) {
            const size_t next = head.find("\r\n", pos + 2);
            const std::string h = head.substr(
                pos + 2, next == std::string::npos ? std::string::npos : next - pos - 2);
            const size_t colon = h.find(':');
            if (colon != std::string::npos) {
                std::string name = h.substr(0, colon);
                for (char& ch : name)
                    ch = char(std::tolower(static_cast<unsigned char>(ch)));
                size_t v = colon + 1;
                while (v < h.size() && h[v] == ' ')
                    ++v;
                r.headers[name] = h.substr(v);
            }
            pos = next;
        }
    }

    void Handle(int c) {
        HttpRequest r;
        if (!Read(c, r))
            return;
        std::string body;
        bool found = false;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            requests_.push_back(r);
            const std::string path = r.path.substr(0, r.path.find('?'));
            while (held_.count(path) && !Stopped())
                released_.wait_for(lock, std::chrono::milliseconds(50));
            auto it = pages_.find(path);
            found = it != pages_.end();
            if (found)
                body = it->second;
        }
        const std::string head = std::string(found ? "HTTP/1.1 200 OK" : "HTTP/1.1 404 Not Found") +
                                 "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                                 std::to_string(body.size()) +
                                 "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
        const std::string all = head + body;
        size_t sent = 0;
        while (sent < all.size()) {
            const ssize_t n = send(c, all.data() + sent, all.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += size_t(n);
        }
    }

    std::chrono::steady_clock::time_point deadline_;
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    std::map<std::string, std::string> pages_;
    std::set<std::string> held_;
    std::vector<HttpRequest> requests_;
    std::vector<std::thread> workers_;
};

// A port on 127.0.0.1 that refuses every connection for as long as this object lives: bound,
// never listening, so that no other program (a server a test beside this one starts) can take
// it between a closed server's going and the connection that expects the refusal.
class RefusingPort {
public:
    RefusingPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            port_ = ntohs(addr.sin_port);
    }
    ~RefusingPort() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    int Port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace platform::web::testing
