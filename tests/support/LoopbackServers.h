/*
 * Gives tests real TCP peers on the loopback interface, on ports the system picks, so tests
 * running side by side do not fight over a number. Start binds and listens on the caller's thread
 * before it launches the server thread, so port() can be read as soon as Start returns. That one
 * thread accepts a connection, hands it to Serve and closes it afterwards, so connections are
 * served strictly one after another. The FTP server fills in Serve with a command loop and shares
 * its command log, folders and files with the test under one mutex.
 */
#pragma once
// Servers on 127.0.0.1 for tests that speak to the network: a thread that serves connections
// until it is stopped, and a small FTP server (one account "reporter" / "s3cret", passive data
// connections, folders and stored files kept for inspection).
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/Winsock.h"

namespace loopback {

namespace pn = platform::net;

// A port on 127.0.0.1 that refuses every connection for as long as this object lives: bound,
// never listening, so that no other program (a server a test beside this one starts) can take
// it between a closed server's going and the connection that expects the refusal.
class RefusingPort {
public:
    RefusingPort() {
        s_ = pn::socket(pn::AF_INET, pn::SOCK_STREAM, 0);
        pn::sockaddr_in addr{};
        addr.sin_family = pn::AF_INET;
        addr.sin_addr.s_addr = pn::htonl(pn::INADDR_LOOPBACK);
        int len = sizeof addr;
        // The zeroed address asks for port 0, so the system chooses a free one and getsockname
        // tells which. If either call fails, port() stays 0.
        if (pn::bind(s_, reinterpret_cast<pn::sockaddr*>(&addr), sizeof addr) == 0 &&
            pn::getsockname(s_, reinterpret_cast<pn::sockaddr*>(&addr), &len) == 0)
            port_ = pn::ntohs(addr.sin_port);
    }
    ~RefusingPort() { pn::closesocket(s_); }
    // A copy would close the same socket a second time and end the reservation early.
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    uint16_t port() const { return port_; }

private:
    pn::SOCKET s_;
    uint16_t port_ = 0;
};

// Binds to port 0 and hands the number the system chose back through the reference; the caller
// owns the returned socket and must close it.
inline pn::SOCKET Listen(uint16_t& port) {
    pn::SOCKET s = pn::socket(pn::AF_INET, pn::SOCK_STREAM, 0);
    pn::sockaddr_in addr{};
    addr.sin_family = pn::AF_INET;
    addr.sin_addr.s_addr = pn::htonl(pn::INADDR_LOOPBACK);
    pn::bind(s, reinterpret_cast<pn::sockaddr*>(&addr), sizeof addr);
    // From here the system completes connections by itself and queues them, so a client may
    // connect before anyone calls accept.
    pn::listen(s, 4);
    int len = sizeof addr;
    pn::getsockname(s, reinterpret_cast<pn::sockaddr*>(&addr), &len);
    port = pn::ntohs(addr.sin_port);
    return s;
}

// Accepts within five seconds, with reads bounded the same way.
inline pn::SOCKET AcceptBounded(pn::SOCKET listener) {
    // Anything but 1 gives up, so callers must be ready for INVALID_SOCKET.
    if (pn::WaitReadable(listener, 5000) != 1) {
        return pn::INVALID_SOCKET;
    }
    pn::SOCKET c = pn::accept(listener, nullptr, nullptr);
    uint32_t ms = 5000;
    pn::setsockopt(c, pn::SOL_SOCKET, pn::SO_RCVTIMEO, reinterpret_cast<const char*>(&ms),
                   sizeof ms);
    return c;
}

// One send may take only part of the text, so the loop goes on from the first unsent byte. A
// failed send ends it silently; the client then simply misses the reply.
inline void SendText(pn::SOCKET s, const std::string& text) {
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
                // The short wait is what lets the loop look at stop_ again: an idle server notices
                // Stop within about 50 ms.
                if (pn::WaitReadable(listener_, 50) != 1) {
                    continue;
                }
                pn::SOCKET c = pn::accept(listener_, nullptr, nullptr);
                if (c == pn::INVALID_SOCKET) {
                    continue;
                }
                // A client that connects and then says nothing would otherwise hold the only
                // server thread, and with it Stop, without end.
                uint32_t ms = 5000;
                pn::setsockopt(c, pn::SOL_SOCKET, pn::SO_RCVTIMEO,
                               reinterpret_cast<const char*>(&ms), sizeof ms);
                Serve(c);
                pn::closesocket(c);
            }
        });
    }
    // The thread is joined before the listener is closed because it still waits on that socket. A
    // second call does nothing, as the thread is no longer joinable. stop_ is not set back, so an
    // object serves for one Start.
    void Stop() {
        if (thread_.joinable()) {
            stop_ = true;
            thread_.join();
            pn::closesocket(listener_);
        }
    }
    uint16_t port() const { return port_; }

protected:
    // Runs on the server thread. It must return before the next client is served or Stop can
    // finish, and it leaves c open, since the caller closes it.
    virtual void Serve(pn::SOCKET c) = 0;

private:
    pn::SOCKET listener_ = pn::INVALID_SOCKET;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Login, current folder and data listener are locals of Serve and begin anew with each connection;
// the public members last across connections. A test must hold the mutex to read or change them
// while the server runs.
class FtpServer : public LoopbackServer {
public:
    std::mutex mutex;
    std::vector<std::string> commands;
    // Absolute paths without a trailing slash, except the root, which must be there for the first
    // MKD to find a parent.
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
            // TCP keeps no line borders: after "USER a\r\nPA" the line is "USER a" and "PA" waits
            // in pending for the rest.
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
            // Held until this command is answered, a transfer included, and released before the
            // wait for the next one. A test that has read the reply and then locks sees the
            // command's full effect.
            std::lock_guard<std::mutex> lock(mutex);
            commands.push_back(verb == "PASS" ? "PASS" : line);
            // Makes a name absolute, folds repeated slashes and drops the last one: "a//b/" in "/"
            // becomes "//a//b/" and then "/a/b". An empty name gives the current folder; ".." is
            // kept as plain text.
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
                // For "/a" the parent comes out empty, which stands for the root.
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
                // The reply goes out before anything is accepted; the client's data connection
                // waits in this listener's queue until STOR takes it.
                dataListener = Listen(port);
                if (verb == "EPSV") {
                    SendText(c, "229 Entering Extended Passive Mode (|||" + std::to_string(port) +
                                    "|)\r\n");
                } else {
                    // The port travels as two bytes: 50000 is sent as 195,80, since 195 * 256 + 80
                    // = 50000.
                    SendText(c, "227 Entering Passive Mode (127,0,0,1," +
                                    std::to_string(port >> 8) + "," + std::to_string(port & 0xFF) +
                                    ")\r\n");
                }
            } else if (verb == "STOR" && dataListener != pn::INVALID_SOCKET) {
                SendText(c, "150 send it\r\n");
                pn::SOCKET d = AcceptBounded(dataListener);
                std::string content;
                int n;
                // The end of the file is the client closing the data connection. Reusing buf is
                // fine, as the control bytes read earlier are already in pending.
                while (d != pn::INVALID_SOCKET && (n = pn::recv(d, buf, sizeof buf, 0)) > 0) {
                    content.append(buf, static_cast<size_t>(n));
                }
                pn::closesocket(d);
                pn::closesocket(dataListener);
                // A listener serves one transfer: a further STOR without a new EPSV or PASV falls
                // through to the 502 answer.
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

}  // namespace loopback
