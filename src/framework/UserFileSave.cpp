/*
 * Writes a user file whole and, on failure, reports it through the log and the installed notice.
 * Two sets of paths under one mutex remember what was already reported; the path text is the key,
 * so two spellings of one file count separately.
 */
#include "framework/UserFileSave.h"

#include <mutex>
#include <set>

#include "framework/LinkTables.h"
#include "framework/Log.h"
#include "platform/fs/FileSystem.h"

namespace {

struct FailureState {
    std::mutex mutex;
    std::set<std::string> logged;
    std::set<std::string> told;
};

FailureState& State() {
    static FailureState* s = new FailureState;  // saves may run from destructors at exit
    return *s;
}

}  // namespace

UserFileNoticeLinkSet& UserFileNoticeLinks() {
    static UserFileNoticeLinkSet links;
    return links;
}
CLIENT_LINK_TABLE(UserFileNoticeLinkSet, UserFileNoticeLinks(), tell);

bool SaveUserFile(std::string_view path, const void* data, size_t size) {
    if (platform::fs::WriteWholeFile(path, data, size))
        return true;
    FailureState& s = State();
    const std::string name(path);
    const std::function<bool(const std::string&)>& tell = UserFileNoticeLinks().tell;
    bool log = false, toTell = false;
    {
        // The lock ends before logging and telling: the notice is outside code, and a save made
        // from it would block on this mutex.
        std::lock_guard<std::mutex> lock(s.mutex);
        log = s.logged.insert(name).second;
        toTell = !s.told.count(name);
    }
    if (log)
        LogLine("%s could not be saved; it keeps what it held", name.c_str());
    // Only a delivered notice is remembered.
    if (toTell && tell && tell(name)) {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.told.insert(name);
    }
    return false;
}

void ResetUserFileFailuresForTests() {
    FailureState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.logged.clear();
    s.told.clear();
}
