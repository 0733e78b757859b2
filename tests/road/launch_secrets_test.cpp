// The real client program started as the launcher starts it: once its start-up is done (it has
// sent its automatic login to the login server, here a listening socket of the test), the
// password text is not in its /proc/<pid>/cmdline, whether it came as the fourth word or on the
// descriptor CLIENT_PASSWORD_FD names; the login carries it all the same.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/Programs.h"

namespace {

namespace fs = std::filesystem;

constexpr int kBoundMs = 120000;  // generous: the start-up loads the demo install's tables

// A listening socket on a port the system chooses; accepts one connection and reads from it
// until the text arrives or the bound passes.
class LoginListener {
public:
    LoginListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(fd_, 1) != 0)
            return;
        socklen_t n = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
    }
    ~LoginListener() {
        if (peer_ >= 0)
            ::close(peer_);
        if (fd_ >= 0)
            ::close(fd_);
    }
    int Port() const { return port_; }

    bool Receive(const std::string& text, int boundMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
        auto left = [&] {
            return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        end - std::chrono::steady_clock::now())
                                        .count());
        };
        while (left() > 0) {
            pollfd p{peer_ >= 0 ? peer_ : fd_, POLLIN, 0};
            if (::poll(&p, 1, left()) <= 0)
                return false;
            if (peer_ < 0) {
                peer_ = ::accept(fd_, nullptr, nullptr);
                continue;
            }
            char buf[4096];
            const ssize_t got = ::read(peer_, buf, sizeof buf);
            if (got <= 0)
                return false;
            received_.append(buf, static_cast<size_t>(got));
            if (received_.find(text) != std::string::npos)
                return true;
        }
        return false;
    }

private:
    int fd_ = -1;
    int peer_ = -1;
    int port_ = 0;
    std::string received_;
};

std::string CommandLineOf(pid_t pid) {
    std::string s = programs::ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
    for (char& c : s)
        if (c == '\0')
            c = ' ';
    return s;
}

class LaunchSecrets : public ::testing::Test {
protected:
    void SetUp() override {
        char dirTemplate[] = "/tmp/client-launch-XXXXXX";
        ASSERT_NE(::mkdtemp(dirTemplate), nullptr);
        install = dirTemplate;
        const pid_t tool =
            programs::Spawn({DATATOOL_PROGRAM, "demo", install.string(), DATATOOL_SOURCES_DIR},
                            fs::current_path(), {}, -1);
        ASSERT_EQ(programs::WaitFor(tool), 0) << "datatool demo failed";
        client = install / "client" / "client";
        fs::copy_file(CLIENT_PROGRAM, client, fs::copy_options::overwrite_existing);
    }
    void TearDown() override {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            programs::WaitFor(pid);
        }
        if (HasFailure())
            std::printf("client log:\n%s\n",
                        programs::ReadFile(install / "client" / "log2.txt").c_str());
        std::error_code ec;
        fs::remove_all(install, ec);
    }

    // The client with the words, and the password text written to descriptor 3 when given.
    void Start(const std::vector<std::string>& words, const std::string* onDescriptor) {
        int fds[2] = {-1, -1};
        if (onDescriptor) {
            ASSERT_EQ(::pipe(fds), 0);
        }
        pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (::chdir((install / "client").c_str()) != 0)
                ::_exit(126);
            for (const char* e : {"CLIENT_VIDEO=null", "CLIENT_AUDIO=null", "CLIENT_INPUT="})
                ::putenv(const_cast<char*>(e));
            ::unsetenv("CLIENT_EXIT_AFTER_FRAMES");
            if (onDescriptor) {
                ::dup2(fds[0], 3);
                ::close(fds[0]);
                ::close(fds[1]);
                ::putenv(const_cast<char*>("CLIENT_PASSWORD_FD=3"));
            }
            std::vector<char*> argv{const_cast<char*>(client.c_str())};
            for (const std::string& w : words)
                argv.push_back(const_cast<char*>(w.c_str()));
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        if (onDescriptor) {
            ::close(fds[0]);
            const std::string line = *onDescriptor + "\n";
            ASSERT_EQ(::write(fds[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
            ::close(fds[1]);
        }
    }

    fs::path install;
    fs::path client;
    pid_t pid = -1;
};

TEST_F(LaunchSecrets, ThePasswordTextLeavesTheCommandLineOnceTheStartUpHasReadIt) {
    const std::string password = programs::PasswordText("sesame");
    for (bool onDescriptor : {false, true}) {
        SCOPED_TRACE(onDescriptor ? "on a descriptor" : "the fourth word");
        LoginListener login;
        ASSERT_GT(login.Port(), 0);
        std::vector<std::string> words = {"127.0.0.1", std::to_string(login.Port()), "KESTREL"};
        if (!onDescriptor)
            words.push_back(password);
        ASSERT_NO_FATAL_FAILURE(Start(words, onDescriptor ? &password : nullptr));
        // The automatic login is sent at the end of the start-up, with the password text.
        ASSERT_TRUE(login.Receive(password, kBoundMs)) << "no login with the password text";
        const std::string cmdline = CommandLineOf(pid);
        EXPECT_EQ(cmdline.find(password), std::string::npos) << cmdline;
        EXPECT_NE(cmdline.find("127.0.0.1 " + std::to_string(login.Port()) + " KESTREL"),
                  std::string::npos)
            << cmdline;
        ::kill(pid, SIGKILL);
        programs::WaitFor(pid);
        pid = -1;
    }
}

}  // namespace
