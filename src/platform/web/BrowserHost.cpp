#include "platform/web/BrowserHost.h"

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>

#include "platform/base/DebugOutput.h"

namespace platform::web {

namespace {

class ForkExecLauncher final : public ProgramLauncher {
public:
    bool Launch(const std::vector<std::string>& argv) override {
        if (argv.empty() || argv[0].empty())
            return false;
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        int ready[2];
        // Closed by a successful exec: a byte on it means the program could not be run.
        if (pipe2(ready, O_CLOEXEC) != 0)
            return false;
        pid_t child = fork();
        if (child < 0) {
            close(ready[0]);
            close(ready[1]);
            return false;
        }
        if (child == 0) {
            // The middle process exits at once; the grandchild is adopted by init.
            close(ready[0]);
            pid_t grand = fork();
            if (grand == 0) {
                setsid();
                execvp(args[0], args.data());
                char failed = 1;
                (void)!write(ready[1], &failed, 1);
                _exit(127);
            }
            _exit(grand < 0 ? 1 : 0);
        }
        close(ready[1]);
        int status = 0;
        waitpid(child, &status, 0);
        char failed = 0;
        ssize_t n = read(ready[0], &failed, 1);
        close(ready[0]);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0 && n <= 0;
    }
};

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i])
            return false;
    return true;
}

}  // namespace

ProgramLauncher& SystemLauncher() {
    static ForkExecLauncher launcher;
    return launcher;
}

bool IsBrowserAddress(std::string_view a) {
    size_t rest = 0;
    if (StartsWithNoCase(a, "http://"))
        rest = 7;
    else if (StartsWithNoCase(a, "https://"))
        rest = 8;
    else
        return false;
    if (a.size() == rest || a[rest] == '/')
        return false;  // no host
    for (char c : a) {
        auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b == 0x7F)
            return false;
    }
    return true;
}

std::string EncodeAddress(std::string_view a) {
    std::string out;
    for (char c : a) {
        auto b = static_cast<unsigned char>(c);
        if (b > 0x7F) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", b);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

std::vector<std::string> BrowserCommand(std::string_view address) {
    if (!IsBrowserAddress(address))
        return {};
    return {"xdg-open", EncodeAddress(address)};
}

int BrowserHost::Create(window::HWND parent, const window::RECT& rect, uint32_t style) {
    BrowserWindow w;
    w.id = nextId_++;
    w.parent = parent;
    w.rect = rect;
    w.style = style == 0 ? WS_CHILD_VISIBLE : style;
    w.child = (w.style & window::WS_CHILD) != 0;
    windows_.emplace(w.id, w);
    return w.id;
}

bool BrowserHost::Navigate(int id, std::string_view address, std::string_view postData,
                           std::string_view headers) {
    auto it = windows_.find(id);
    if (it == windows_.end() || address.empty())
        return false;
    BrowserWindow& w = it->second;
    w.address = address;
    w.postData = postData;
    w.headers = headers;
    std::vector<std::string> argv = BrowserCommand(address);
    if (argv.empty()) {
        ++w.refused;
        base::OutputDebugStringA("web: address refused (only http and https open)\n");
        return false;
    }
    if (!postData.empty())  // the form itself is not logged: it may hold an account
        base::OutputDebugStringA(
            "web: POST data cannot go to the desktop browser; opening the "
            "address alone\n");
    if (!launcher_->Launch(argv)) {
        base::OutputDebugStringA("web: the desktop browser could not be started\n");
        return false;
    }
    ++w.navigations;
    return true;
}

bool BrowserHost::Move(int id, const window::RECT& rect) {
    auto it = windows_.find(id);
    if (it == windows_.end())
        return false;
    it->second.rect = rect;
    return true;
}

bool BrowserHost::Close(int id) {
    return windows_.erase(id) != 0;
}

const BrowserWindow* BrowserHost::Find(int id) const {
    auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : &it->second;
}

std::vector<const BrowserWindow*> BrowserHost::ChildWindows() const {
    std::vector<const BrowserWindow*> out;
    for (const auto& [id, w] : windows_)
        if (w.child)
            out.push_back(&w);
    return out;
}

}  // namespace platform::web
