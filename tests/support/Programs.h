#pragma once
// Running the project's own programs from a test or benchmark: start one in a folder with extra
// environment words, wait for it, read the development server's start-up lines (its ports, then
// "ready": each wait is for the next output, never a sleep), and the launcher's password text.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/MD5.h"

namespace programs {

inline std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Starts a program with its arguments in the folder; stdout to the descriptor when one is given.
inline pid_t Spawn(const std::vector<std::string>& argv, const std::filesystem::path& dir,
                   const std::vector<std::string>& env, int stdoutFd) {
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    if (::chdir(dir.c_str()) != 0)
        ::_exit(126);
    for (const std::string& e : env)
        ::putenv(const_cast<char*>(e.c_str()));
    if (stdoutFd >= 0)
        ::dup2(stdoutFd, STDOUT_FILENO);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
}

inline int WaitFor(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Reads the descriptor until a line "ready" (or it closes, or nothing comes for waitMs).
inline std::string ReadUntilReady(int fd, int waitMs) {
    std::string out;
    pollfd p{fd, POLLIN, 0};
    while (out.find("\nready\n") == std::string::npos && out.rfind("ready\n", 0) != 0) {
        if (::poll(&p, 1, waitMs) <= 0)
            break;
        char buf[256];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

inline int PortOf(const std::string& serverOut, const std::string& key) {
    std::istringstream in(serverOut);
    std::string word;
    int port = 0;
    while (in >> word)
        if (word == key && in >> port)
            return port;
    return 0;
}

// The MD5 text of the upper-cased password, as the launcher passes it.
inline std::string PasswordText(std::string password) {
    for (char& c : password)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    CMD5 md5;
    return md5.MD5HexDigest(password.c_str());
}

}  // namespace programs
