#include "platform/base/Process.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace platform::base {
namespace {

// readlink with room for any length; a link to a removed file carries " (deleted)".
bool ReadLink(const std::string& link, std::string& target) {
    std::vector<char> buf(256);
    for (;;) {
        ssize_t n = ::readlink(link.c_str(), buf.data(), buf.size());
        if (n < 0) {
            return false;
        }
        if (static_cast<size_t>(n) < buf.size()) {
            target.assign(buf.data(), static_cast<size_t>(n));
            break;
        }
        if (buf.size() >= (1u << 20)) {
            return false;
        }
        buf.resize(buf.size() * 2);
    }
    constexpr std::string_view kDeleted = " (deleted)";
    if (target.size() > kDeleted.size() &&
        target.compare(target.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0) {
        target.resize(target.size() - kDeleted.size());
    }
    return true;
}

std::string BaseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The first word of the process's command line; empty for kernel threads and zombies.
std::string CommandName(const std::string& procDir) {
    int fd = ::open((procDir + "/cmdline").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    char buf[4096];
    ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0) {
        return {};
    }
    buf[n] = '\0';
    return BaseName(buf);  // up to the first NUL
}

bool SameNameNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// A Windows executable name stands for the Linux one without its ".exe".
bool NameMatches(const std::string& exeName, std::string_view name) {
    if (SameNameNoCase(exeName, name)) {
        return true;
    }
    constexpr std::string_view kExe = ".exe";
    return name.size() > kExe.size() &&
           SameNameNoCase(name.substr(name.size() - kExe.size()), kExe) &&
           SameNameNoCase(exeName, name.substr(0, name.size() - kExe.size()));
}

}  // namespace

uint32_t GetCurrentProcessId() {
    return static_cast<uint32_t>(::getpid());
}

std::string GetExecutablePath() {
    std::string path;
    return ReadLink("/proc/self/exe", path) ? path : std::string();
}

std::string GetExecutableName() {
    return BaseName(GetExecutablePath());
}

int CountProcessesByName(std::string_view name) {
    if (name.empty()) {
        return 0;
    }
    DIR* d = ::opendir("/proc");
    if (!d) {
        return 0;
    }
    int count = 0;
    while (dirent* e = ::readdir(d)) {
        const char* p = e->d_name;
        if (*p == '\0' || std::strspn(p, "0123456789") != std::strlen(p)) {
            continue;
        }
        const std::string dir = std::string("/proc/") + p;
        std::string exe;
        std::string exeName = ReadLink(dir + "/exe", exe) ? BaseName(exe) : CommandName(dir);
        if (!exeName.empty() && NameMatches(exeName, name)) {
            ++count;
        }
    }
    ::closedir(d);
    return count;
}

int64_t MillisecondsSinceProcessStart() {
    // Field 22 of /proc/self/stat is the start in clock ticks after boot; the command name
    // (field 2) may hold spaces, so the fields are counted from its closing parenthesis.
    std::FILE* f = std::fopen("/proc/self/stat", "r");
    if (!f)
        return -1;
    char line[1024] = {};
    const size_t n = std::fread(line, 1, sizeof line - 1, f);
    std::fclose(f);
    line[n] = 0;
    const char* p = std::strrchr(line, ')');
    if (!p)
        return -1;
    unsigned long long start = 0;
    int field = 2;
    for (const char* q = p + 1; *q && field < 22; ++q) {
        if (*q == ' ') {
            ++field;
            if (field == 22)
                start = std::strtoull(q + 1, nullptr, 10);
        }
    }
    const long ticks = ::sysconf(_SC_CLK_TCK);
    timespec now{};
    if (field != 22 || ticks <= 0 || ::clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        return -1;
    const int64_t nowMs = int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    return nowMs - int64_t(start) * 1000 / ticks;
}

// Linux schedules each thread by its own nice value; 10 is well below the normal 0 without
// starving the thread when the machine is idle.
void LowerCurrentThreadPriority() {
    constexpr int kLowNice = 10;
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kLowNice);
}

int LastSystemError() {
    return errno;
}

void SetLastSystemError(int error) {
    errno = error;
}

}  // namespace platform::base
