#include "framework/UserFileSave.h"

#include <mutex>
#include <set>

#include "framework/Log.h"
#include "platform/fs/FileSystem.h"

namespace {

struct FailureState {
    std::mutex mutex;
    std::function<bool(const std::string&)> tell;
    std::set<std::string> logged;
    std::set<std::string> told;
};

FailureState& State() {
    static FailureState* s = new FailureState;  // saves may run from destructors at exit
    return *s;
}

}  // namespace

bool SaveUserFile(std::string_view path, const void* data, size_t size) {
    if (platform::fs::WriteWholeFile(path, data, size))
        return true;
    FailureState& s = State();
    const std::string name(path);
    std::function<bool(const std::string&)> tell;
    bool log = false;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        log = s.logged.insert(name).second;
        if (!s.told.count(name))
            tell = s.tell;
    }
    if (log)
        LogLine("%s could not be saved; it keeps what it held", name.c_str());
    if (tell && tell(name)) {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.told.insert(name);
    }
    return false;
}

void SetUserFileFailureNotice(std::function<bool(const std::string& path)> tell) {
    FailureState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.tell = std::move(tell);
}

void ResetUserFileFailuresForTests() {
    FailureState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.tell = nullptr;
    s.logged.clear();
    s.told.clear();
}
