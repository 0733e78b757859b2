/*
 * Finds data files in the pack archives or on disk and hands them out as XFILE handles.
 * OpenDataFile is the main way in: with packs enabled it asks GetFilePointer, which searches the
 * main table and then the nested packs, and falls back to OpenDiskFile. LoadMainPack must have
 * succeeded before packed files can be found, and it also sets the two folders that relative disk
 * paths are tried against. Handles go back through CloseDataFile, since some belong to a table's
 * cache and others to the caller. The tables are used under the manager's recursive lock.
 */
#include "framework/TQPackManager.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>

#include "framework/Log.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "framework/OptionsRecord.h"
#include "platform/base/DebugOutput.h"

namespace {

std::unique_ptr<TQPackManager>& Instance() {
    static std::unique_ptr<TQPackManager> instance;
    return instance;
}

std::function<bool()>& EnabledQuery() {
    static std::function<bool()> query;
    return query;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// A path with a colon anywhere, such as "c:a.ini", counts as absolute and is not joined to a
// folder.
bool IsRelative(std::string_view path) {
    return !path.empty() && !IsSeparator(path[0]) && path.find(':') == std::string_view::npos;
}

std::string Join(const std::string& folder, std::string_view path) {
    std::string out = folder;
    if (!out.empty() && !IsSeparator(out.back()))
        out += '\\';
    out += path;
    return out;
}

// Changes ASCII letters only, so the bytes of Korean or other multibyte names pass through
// untouched, whatever the locale.
std::string Lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return out;
}

bool EqualNoCase(std::string_view a, std::string_view b) { return Lowered(a) == Lowered(b); }

constexpr int kInterfaceManagerClass = 14;
constexpr int kChatLineMessage = 1076;
constexpr int kChatLineValue = 8;

}  // namespace

TQPackManager& TQPackManager::Get() {
    std::unique_ptr<TQPackManager>& instance = Instance();
    if (!instance) {
        // The constructor is private, which rules out std::make_unique here.
        instance.reset(new TQPackManager());
        DebugOutputPrintf("Creation :%s", "TQPackManager");
    }
    return *instance;
}

void TQPackManager::DestroyForTests() { Instance().reset(); }

TQPackManager::TQPackManager() = default;

TQPackManager::~TQPackManager() {
    // Silent: at process exit the process log has already been handed over and removed, and a
    // line now would make a new one.
    std::lock_guard<std::recursive_mutex> guard(lock_);
    main_.reset();
    folders_.clear();
}

void TQPackManager::SetFolders(std::string packFolder, std::string clientFolder) {
    packFolder_ = std::move(packFolder);
    clientFolder_ = std::move(clientFolder);
}

// State 2 means undecided. A failed load leaves it at 2, so the next call tries again, while state
// 1 is only reported.
void TQPackManager::DetectPackSystem() {
    if (state_ == 2) {
        if (LoadMainPack()) {
            state_ = 1;
            PackLogF("System Use = %s", "TRUE");
        } else {
            PackLogF("System Use = %s", "FALSE");
        }
        return;
    }
    PackLogF("System Use = %s", state_ == 1 ? "TRUE" : "FALSE");
}

bool TQPackManager::LoadMainPack(const std::string& installRoot) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // A loaded pack stays in place even if another root is passed; Clear has to drop it first.
    if (main_)
        return true;
    std::string root = installRoot;
    if (root.empty() && installRoot_)
        root = installRoot_();
    if (root.empty())
        return false;
    while (!root.empty() && IsSeparator(root.back()))
        root.pop_back();
    const std::string pdatas = root + "\\PDatas";
    if (!platform::fs::IsDirectory(pdatas))
        return false;
    // The folder as the system spells it, so that later joins match the files on disk.
    std::string spelled = platform::fs::ToGamePath(platform::fs::ResolvePath(pdatas));
    if (spelled.empty() || !IsSeparator(spelled.back()))
        spelled += '\\';
    // Both folders are set before the index is checked, so they stay set for OpenDiskFile even
    // when the load then fails.
    packFolder_ = spelled;
    clientFolder_ = root + "\\Client";
    const std::string index = packFolder_ + "Data.opki";
    if (!platform::fs::IsRegularFile(index))
        return false;
    auto table = std::make_unique<xPackTable>();
    if (!table->OpenIndex(index, kPackLoadBody))
        return false;
    // Stored only after the index has opened, so a non-null main_ means a usable table.
    main_ = std::move(table);
    return true;
}

// Walks from start towards the root and returns the first folder holding a known set: kind 0 for
// the file.ospki pair, 1 for Data.opki. From "C:\a\b" it tries "C:\a\b\", "C:\a\" and "C:\", then
// gives up with kind -1 because "C:" has no separator left.
TQPackManager::PackSet TQPackManager::FindPackFolder(std::string_view start) const {
    std::string folder(start);
    if (!folder.empty() && !IsSeparator(folder.back()))
        folder += '\\';
    for (;;) {
        if (platform::fs::IsRegularFile(folder + "file.ospki") &&
            platform::fs::IsRegularFile(folder + "file000.ospk"))
            return {folder, folder + "file.ospki", 0};
        if (platform::fs::IsRegularFile(folder + "Data.opki") &&
            platform::fs::IsRegularFile(folder + "Common_0.opk"))
            return {folder, folder + "Data.opki", 1};
        if (platform::fs::IsRegularFile(folder + "ko_KR_0.opk"))
            return {folder, folder + "Data.opki", 1};
        // Up one level: drop the trailing separator and the last component.
        std::string up = folder;
        while (!up.empty() && IsSeparator(up.back()))
            up.pop_back();
        const size_t sep = up.find_last_of("\\/");
        if (up.empty() || sep == std::string::npos)
            return {};
        folder = up.substr(0, sep + 1);
    }
}

XFILE* TQPackManager::GetFilePointer(std::string_view dataPath) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (!main_) {
        PackLogF("[error] GetFilePointer() 해쉬 테이블 생성 안됨");
        return nullptr;
    }
    const std::string path = Lowered(dataPath);
    std::string member;
    if (path.find("pdatas") == std::string::npos) {
        const size_t at = path.find("datas");
        if (at == std::string::npos)
            return nullptr;
        if (at + 6 <= path.size())
            member = path.substr(at + 6);
    }
    if (member.empty())
        return nullptr;
    if (XFILE* f = main_->OpenMemberShared(member))
        return f;
    for (const char* folder : kPackNestedFolders) {
        const size_t at = member.find(folder);
        if (at == std::string::npos)
            continue;
        const std::string prefix = member.substr(0, at + std::strlen(folder)) + "\\";
        auto it = folders_.find(folder);
        // The nested index is itself a member of the main pack. It is read on first use and kept
        // in folders_; a failed attempt stores nothing, so a later call tries again.
        if (it == folders_.end()) {
            std::unique_ptr<XFILE> index(main_->OpenMember(prefix + "file.ospki"));
            if (!index)
                return nullptr;
            auto table = std::make_unique<xPackTable>();
            if (!table->OpenIndexFromHandle(prefix + "file.ospki", *index, kPackLoadBody))
                return nullptr;
            it = folders_.emplace(folder, std::move(table)).first;
        }
        PackMemberInfo inner;
        if (!it->second->Lookup(member, inner))
            continue;
        // The nested data file is itself a member of the main pack: the member's region is the
        // inner offset within the outer one, and must lie inside it.
        PackMemberInfo outer;
        // The sum is made in 64 bits so that a large offset and size cannot wrap round and pass
        // the test.
        if (!main_->Lookup(inner.dataPath, outer) ||
            static_cast<uint64_t>(inner.offset) + inner.size > outer.size)
            continue;
        std::unique_ptr<XFILE> data(main_->OpenMember(inner.dataPath));
        if (!data)
            continue;
        // Narrows the outer file's handle to the inner member. With the outer region at 5000 and
        // an inner offset of 200, reading starts at 5200.
        data->SetRegionStart(outer.offset + inner.offset);
        data->SetRegionSize(inner.size);
        data->SetStoredSize(inner.storedSize);
        data->SetRegionFlags(0);
        return data.release();
    }
    return nullptr;
}

XFILE* TQPackManager::OpenFromFolderPack(std::string_view path) {
    const std::string folder = PackFolderOf(path);
    // Relies on PackFolderOf returning a leading part of path: the name is whatever follows that
    // many characters.
    const std::string name(path.substr(folder.size()));
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // The map compares keys by exact case, so a scan is needed to find a folder spelled
    // differently and avoid loading its index twice.
    for (auto& [key, table] : folders_)
        if (EqualNoCase(key, folder))
            return table->OpenMemberShared(name);
    auto table = std::make_unique<xPackTable>();
    if (!table->OpenIndexInFolder(folder, kPackLoadBody))
        return nullptr;
    // Taken before the move, which leaves table null.
    xPackTable* t = table.get();
    folders_[folder] = std::move(table);
    return t->OpenMemberShared(name);
}

void TQPackManager::Clear() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    main_.reset();
    folders_.clear();
    PackLogF("TQPackManager::Clear()");
}

bool PacksEnabled() {
    if (EnabledQuery())
        return EnabledQuery()();
    return Options().ToBytes()[0] == 1;
}

void SetPacksEnabledQuery(std::function<bool()> query) { EnabledQuery() = std::move(query); }

// One XFILE serves all the attempts, and the first that opens wins. The client folder comes first,
// so a file there hides one of the same name in the pack folder.
XFILE* OpenDiskFile(std::string_view path, const char* /*mode*/) {
    TQPackManager& m = TQPackManager::Get();
    auto f = std::make_unique<XFILE>();
    bool ok = false;
    if (IsRelative(path) && !m.clientFolder_.empty())
        ok = f->OpenWholeFile(Join(m.clientFolder_, path));
    if (!ok)
        ok = f->OpenWholeFile(path);
    if (!ok && IsRelative(path) && !m.packFolder_.empty())
        ok = f->OpenWholeFile(Join(m.packFolder_, path));
    if (!ok)
        return nullptr;
    // The handle carries the path the caller asked for, not the joined one that opened.
    f->SetFileName(std::string(path));
    return f.release();
}

XFILE* OpenDataFile(std::string_view path, const char* mode) {
    // The log's %s needs a terminated string, which a string_view does not promise.
    const std::string p(path);
    const std::string m = Lowered(mode ? mode : "");
    // Write modes return here, so neither the pack lookup nor the empty-file refusal below applies
    // to them.
    if (m == "wt" || m == "wb")
        return OpenDiskFile(path, mode);
    XFILE* f = nullptr;
    if (PacksEnabled()) {
        f = TQPackManager::Get().GetFilePointer(path);
        if (f != nullptr) {
            PackLogF("[Pack][Success] filename = %s", p.c_str());
        } else {
            f = OpenDiskFile(path, mode);
            if (f == nullptr) {
                PackLogF("[Pack][Failed] filename = %s", p.c_str());
                return nullptr;
            }
        }
    } else {
        PackLogF("[Non-Pack] filename = %s", p.c_str());
        f = OpenDiskFile(path, mode);
    }
    if (f != nullptr && f->RegionSize() == 0) {
        PackLogF("파일은 존재하지만 데이터가 없는 경우! filename = %s", p.c_str());
        // The handle may come from a table's cache, so it has to go back through CloseDataFile and
        // not be deleted directly.
        CloseDataFile(f);
        return nullptr;
    }
    return f;
}

bool CloseDataFile(XFILE* handle) {
    if (handle == nullptr)
        return false;
    handle->Unmap();
    if (handle->FromPack()) {
        TQPackManager& m = TQPackManager::Get();
        std::lock_guard<std::recursive_mutex> guard(m.lock_);
        // A table that recognises the handle keeps charge of it, so the delete below must not be
        // reached in that case.
        if (m.main_ && m.main_->CloseCached(handle))
            return true;
        for (auto& [key, table] : m.folders_)
            if (table->CloseCached(handle))
                return true;
        // Not a cached handle: a copy or a nested member's own handle, released here.
    }
    delete handle;
    return true;
}

namespace {
// Chat lines wait in the object message queue: their texts must outlive the call.
const char* KeepChatLine(std::string text) {
    // A deque leaves its other elements where they are when one is added at the back or removed at
    // the front, so earlier c_str pointers stay valid. A text is dropped only after
    // kObjectMessageQueueSize newer ones.
    static std::deque<std::string> lines;
    static std::mutex guard;
    std::lock_guard<std::mutex> g(guard);
    lines.push_back(std::move(text));
    while (lines.size() > static_cast<size_t>(kObjectMessageQueueSize))
        lines.pop_front();
    return lines.back().c_str();
}
}  // namespace

void PackLog(const char* text, int channel) {
    if (text == nullptr)
        return;
    char line[300];
    switch (channel) {
        case 1:
            std::snprintf(line, sizeof line, "[PS] %s", text);
            platform::base::OutputDebugStringA(line);
            break;
        case 2:
            LogLine("[PS] %s", text);
            break;
        case 3: {
            // Without an interface manager object the line is dropped.
            if (OBJECT* manager = FindFirstObjectOfClass(kInterfaceManagerClass)) {
                std::snprintf(line, sizeof line, "[PS ]%s", text);
                SendObjectMessage(manager, kChatLineMessage,
                                  reinterpret_cast<intptr_t>(KeepChatLine(line)), kChatLineValue);
            }
            break;
        }
        default:
            break;
    }
}

// Text beyond 255 characters is cut. The result is passed on as an argument and not as a format,
// so a percent sign in a file name is harmless.
void PackLogF(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    PackLog(text, 2);
}

bool XFileRef::Open(std::string_view path, const char* mode) {
    // The old handle is released first, so a failed Open leaves the reference empty.
    Close();
    file_ = OpenDataFile(path, mode);
    return file_ != nullptr;
}

void XFileRef::Close() {
    if (file_ != nullptr) {
        CloseDataFile(file_);
        // Cleared so that a second Close, or the destructor after it, does not release the handle
        // again.
        file_ = nullptr;
    }
}
