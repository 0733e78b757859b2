#include "platform/fs/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/text/CodePage.h"

namespace platform::fs {
namespace {

char FoldChar(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

std::string Fold(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        c = FoldChar(c);
    }
    return out;
}

// Sort order of listings: without regard to case (as the Windows file system hands names out),
// bytes deciding between names that differ only in case.
bool NameLess(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        char x = FoldChar(a[i]), y = FoldChar(b[i]);
        if (x != y) {
            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
        }
    }
    if (a.size() != b.size()) {
        return a.size() < b.size();
    }
    return a < b;
}

// A component as it is named on disk: game texts are CP1258 bytes, names on Linux are UTF-8.
// A component that already is UTF-8 (plain ASCII, or a path the system gave us) stays as it is.
std::string DiskName(std::string_view component) {
    if (text::IsValidUtf8(component)) {
        return std::string(component);
    }
    return text::Cp1258ToUtf8(component);
}

// Backslashes to slashes, doubled separators collapsed, split into components.
struct SplitPath {
    bool absolute = false;
    std::vector<std::string_view> parts;
};

const DriveRoot* FindDrive(char letter) {
    const char upper = (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 32) : letter;
    for (const DriveRoot& d : DriveRoots()) {
        if (d.letter == upper) {
            return &d;
        }
    }
    return nullptr;
}

SplitPath Split(std::string_view path, std::string& storage) {
    storage.assign(path);
    std::replace(storage.begin(), storage.end(), '\\', '/');
    // "C:/..." names the folder the drive letter stands for; an unknown letter stays a name.
    if (storage.size() >= 2 && storage[1] == ':' && (storage.size() == 2 || storage[2] == '/')) {
        if (const DriveRoot* d = FindDrive(storage[0])) {
            storage = d->target + "/" + storage.substr(2);
        }
    }
    SplitPath sp;
    sp.absolute = !storage.empty() && storage[0] == '/';
    std::string_view s(storage);
    size_t i = 0;
    while (i < s.size()) {
        size_t j = s.find('/', i);
        if (j == std::string_view::npos) {
            j = s.size();
        }
        if (j > i) {
            sp.parts.push_back(s.substr(i, j - i));
        }
        i = j + 1;
    }
    return sp;
}

std::string CurrentDirectory() {
    std::vector<char> buf(4096);
    while (::getcwd(buf.data(), buf.size()) == nullptr) {
        if (errno != ERANGE) {
            return ".";
        }
        buf.resize(buf.size() * 2);
    }
    return buf.data();
}

bool ReadFolderNames(const std::string& dir, std::vector<std::string>& names) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) {
        return false;
    }
    while (dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) {
            continue;
        }
        names.emplace_back(e->d_name);
    }
    ::closedir(d);
    return true;
}

// The cached listings, by absolute folder path: folded name -> names on disk that fold to it,
// in byte order.
class FolderCache {
public:
    std::optional<std::string> Find(const std::string& dir, const std::string& name) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = folders_.find(dir);
        bool fresh = false;
        if (it == folders_.end()) {
            it = Reread(dir);
            fresh = true;
            if (it == folders_.end()) {
                return std::nullopt;
            }
        }
        if (auto hit = Match(it->second.names, dir, name)) {
            return hit;
        }
        if (fresh || Unchanged(dir, it->second)) {
            return std::nullopt;
        }
        // A miss may be a file made since the folder was read, or a stale name.
        it = Reread(dir);
        if (it == folders_.end()) {
            return std::nullopt;
        }
        return Match(it->second.names, dir, name);
    }

    void Clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        folders_.clear();
    }

private:
    using Names = std::unordered_map<std::string, std::vector<std::string>>;
    struct Listing {
        Names names;
        // The folder as it was when read: any entry made or removed since moves its change
        // time. A change within the clock tick of the reading leaves the time as it was, so
        // such a listing is "racy" and a miss reads the folder again.
        struct stat folder {};
        timespec readAt{};
        bool racy = true;
    };

    static bool SameTime(const timespec& a, const timespec& b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    }
    static int64_t Nanoseconds(const timespec& t) {
        return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
    }

    // Whether a miss can be trusted without a new reading: the folder is the one read, its
    // times have not moved, and they were well before the reading.
    static bool Unchanged(const std::string& dir, const Listing& l) {
        if (l.racy) {
            return false;
        }
        struct stat now {};
        if (::stat(dir.c_str(), &now) != 0) {
            return false;
        }
        return now.st_dev == l.folder.st_dev && now.st_ino == l.folder.st_ino &&
               SameTime(now.st_mtim, l.folder.st_mtim) && SameTime(now.st_ctim, l.folder.st_ctim);
    }

    std::unordered_map<std::string, Listing>::iterator Reread(const std::string& dir) {
        Listing listing;
        // The clock first, the folder's times next, the names last: a change after the times
        // were taken either moves them or falls in the racy window.
        ::clock_gettime(CLOCK_REALTIME_COARSE, &listing.readAt);
        const bool timed = ::stat(dir.c_str(), &listing.folder) == 0;
        std::vector<std::string> names;
        if (!ReadFolderNames(dir, names)) {
            folders_.erase(dir);
            return folders_.end();
        }
        std::sort(names.begin(), names.end());
        for (auto& n : names) {
            listing.names[Fold(n)].push_back(std::move(n));
        }
        // Making, removing or renaming an entry sets the folder's modification time to the
        // clock's; folders whose times have whole seconds only may be on a file system that
        // keeps seconds (or two): the window grows to match.
        const timespec& changed = listing.folder.st_mtim;
        const int64_t window = changed.tv_nsec == 0 ? 2000000000 : 50000000;
        listing.racy = !timed || Nanoseconds(changed) + window >= Nanoseconds(listing.readAt);
        auto& slot = folders_[dir];
        slot = std::move(listing);
        return folders_.find(dir);
    }

    // The name exactly as written when it is there, else the first that differs only in case.
    // A cached name that has gone since is no hit.
    static std::optional<std::string> Match(const Names& listing, const std::string& dir,
                                            const std::string& name) {
        auto it = listing.find(Fold(name));
        if (it == listing.end()) {
            return std::nullopt;
        }
        const auto& candidates = it->second;
        auto exact = std::find(candidates.begin(), candidates.end(), name);
        const std::string& chosen = exact != candidates.end() ? *exact : candidates.front();
        struct stat st {};
        std::string full = dir == "/" ? "/" + chosen : dir + "/" + chosen;
        if (::lstat(full.c_str(), &st) != 0) {
            return std::nullopt;
        }
        return chosen;
    }

    std::mutex mutex_;
    std::unordered_map<std::string, Listing> folders_;
};

FolderCache& Cache() {
    static FolderCache cache;
    return cache;
}

bool StatPath(const std::string& p, struct stat& st) {
    return ::stat(p.c_str(), &st) == 0;
}

// The resolved folder part and the disk name of the last component as written.
bool SplitParent(std::string_view path, std::string& parent, std::string& leaf) {
    std::string storage;
    SplitPath sp = Split(path, storage);
    if (sp.parts.empty()) {
        return false;
    }
    leaf = DiskName(sp.parts.back());
    std::string dir = sp.absolute ? "/" : "";
    for (size_t i = 0; i + 1 < sp.parts.size(); ++i) {
        dir += sp.parts[i];
        dir += '/';
    }
    parent = dir.empty() ? "." : ResolvePath(dir);
    return true;
}

std::string Join(const std::string& dir, const std::string& name) {
    if (dir.empty() || dir == ".") {
        return name;
    }
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

bool WriteAll(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

bool CopyResolved(const std::string& from, const std::string& to, bool failIfExists) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return false;
    }
    struct stat src {};
    if (::fstat(in, &src) != 0 || !S_ISREG(src.st_mode)) {
        ::close(in);
        return false;
    }
    // Copying a file onto itself would truncate it before it is read.
    struct stat dst {};
    if (StatPath(to, dst) && dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) {
        ::close(in);
        return false;
    }
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (failIfExists ? O_EXCL : O_TRUNC);
    int out = ::open(to.c_str(), flags, src.st_mode & 0777);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    uint8_t buf[65536];
    for (;;) {
        ssize_t r = ::read(in, buf, sizeof buf);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0) {
            ok = false;
            break;
        }
        if (r == 0)
            break;
        if (!WriteAll(out, buf, static_cast<size_t>(r))) {
            ok = false;
            break;
        }
    }
    ::close(in);
    if (::close(out) != 0) {
        ok = false;
    }
    if (!ok) {
        ::unlink(to.c_str());
    }
    return ok;
}

// The wildcard test of listings: * any run, ? any one character, without regard to case.
bool WildcardMatch(std::string_view pattern, std::string_view name) {
    size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || FoldChar(pattern[p]) == FoldChar(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

bool RemoveTreeResolved(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return false;
    }
    std::vector<std::string> names;
    if (!ReadFolderNames(path, names)) {
        return false;
    }
    bool ok = true;
    for (const auto& n : names) {
        std::string child = path + "/" + n;
        struct stat cs {};
        if (::lstat(child.c_str(), &cs) != 0) {
            continue;  // gone meanwhile
        }
        // Links are removed, never followed.
        if (S_ISDIR(cs.st_mode)) {
            ok = RemoveTreeResolved(child) && ok;
        } else if (::unlink(child.c_str()) != 0) {
            ok = false;
        }
    }
    return ::rmdir(path.c_str()) == 0 && ok;
}

}  // namespace

const std::vector<DriveRoot>& DriveRoots() {
    static const std::vector<DriveRoot> roots = [] {
        std::vector<DriveRoot> out;
        out.push_back({'C', "/", "", DriveKind::kFixed});
        const char* home = std::getenv("HOME");
        if (home != nullptr && home[0] == '/' && std::strcmp(home, "/") != 0) {
            struct stat st {};
            if (::stat(home, &st) == 0 && S_ISDIR(st.st_mode)) {
                std::string h(home);
                while (h.size() > 1 && h.back() == '/') {
                    h.pop_back();
                }
                const size_t slash = h.rfind('/');
                out.push_back({'D', h, h.substr(slash + 1), DriveKind::kFixed});
            }
        }
        return out;
    }();
    return roots;
}

std::string ToDrivePath(std::string_view gamePath) {
    std::string out(gamePath);
    if (!out.empty() && (out[0] == '\\' || out[0] == '/')) {
        out = "C:" + out;
    }
    return out;
}

std::string ResolvePath(std::string_view path) {
    if (path.empty()) {
        return {};
    }
    std::string storage;
    SplitPath sp = Split(path, storage);
    std::string out = sp.absolute ? "/" : "";
    std::string base = sp.absolute ? "" : CurrentDirectory();  // the absolute folder so far
    bool missing = false;
    for (std::string_view part : sp.parts) {
        std::string name;
        if (part == ".") {
            continue;
        }
        if (part == "..") {
            name = "..";
        } else {
            name = DiskName(part);
            if (!missing) {
                const std::string dir = base.empty() ? "/" : base;
                auto hit = Cache().Find(dir, name);
                if (!hit && name != part) {
                    hit = Cache().Find(dir, std::string(part));  // stored with the game's bytes
                }
                if (hit) {
                    name = *hit;
                } else {
                    missing = true;
                }
            }
        }
        if (!out.empty() && out.back() != '/') {
            out += '/';
        }
        out += name;
        base += '/';
        base += name;
    }
    if (out.empty()) {
        return ".";
    }
    return out;
}

std::string ToGamePath(std::string_view path) {
    std::string out(path);
    std::replace(out.begin(), out.end(), '/', '\\');
    return out;
}

bool Exists(std::string_view path) {
    struct stat st {};
    return StatPath(ResolvePath(path), st);
}

bool IsDirectory(std::string_view path) {
    struct stat st {};
    return StatPath(ResolvePath(path), st) && S_ISDIR(st.st_mode);
}

bool IsRegularFile(std::string_view path) {
    struct stat st {};
    return StatPath(ResolvePath(path), st) && S_ISREG(st.st_mode);
}

int64_t FileSize(std::string_view path) {
    struct stat st {};
    if (!StatPath(ResolvePath(path), st) || !S_ISREG(st.st_mode)) {
        return -1;
    }
    return static_cast<int64_t>(st.st_size);
}

bool CanOpenExclusive(std::string_view path) {
    std::string p = ResolvePath(path);
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return ok;
}

bool StillNames(std::FILE* held, const char* path) {
    if (!held || !path)
        return false;
    struct stat open {}, named {};
    if (::fstat(::fileno(held), &open) != 0 || ::stat(path, &named) != 0)
        return false;
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

std::FILE* Open(std::string_view path, const char* mode) {
    if (!mode || (mode[0] != 'r' && mode[0] != 'w' && mode[0] != 'a')) {
        return nullptr;
    }
    // The Windows runtime's extra mode letters (t text, c commit, n, S, R, T, D, N) have no
    // meaning here; keep the ones both runtimes share.
    std::string m(1, mode[0]);
    for (const char* c = mode + 1; *c; ++c) {
        if ((*c == '+' || *c == 'b' || *c == 'x') && m.find(*c) == std::string::npos) {
            m += *c;
        }
    }
    m += 'e';  // not inherited by child processes
    std::string p = ResolvePath(path);
    if (p.empty()) {
        return nullptr;
    }
    return std::fopen(p.c_str(), m.c_str());
}

bool ReadWholeFile(std::string_view path, std::vector<uint8_t>& out) {
    std::string p = ResolvePath(path);
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        out.clear();
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        out.clear();
        return false;
    }
    // Straight into the vector at the size the file has now; a file that shrank meanwhile is cut
    // to what was read, one that grew is read on to its end (the rare path copies).
    // Not cleared first: a vector reused for a file of the same size is neither freed nor filled
    // again, only read into.
    const size_t size = static_cast<size_t>(st.st_size);
    out.resize(size);
    size_t have = 0;
    for (;;) {
        uint8_t more[4096];
        const bool probing = have == size;  // usually one read that returns 0
        ssize_t r =
            probing ? ::read(fd, more, sizeof more) : ::read(fd, out.data() + have, size - have);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0) {
            ::close(fd);
            out.clear();
            return false;
        }
        if (r == 0)
            break;
        if (probing) {
            out.insert(out.end(), more, more + r);
            continue;  // have stays behind out.size(): keep probing into the stack buffer
        }
        have += static_cast<size_t>(r);
    }
    ::close(fd);
    if (have < size)
        out.resize(have);
    return true;
}

namespace {

// Whatever was written reaches the disk before the name moves to it: a rename alone may be kept
// while the bytes it names are not.
bool WriteAndSync(int fd, const void* data, size_t size) {
    if (!WriteAll(fd, static_cast<const uint8_t*>(data), size))
        return false;
    while (::fsync(fd) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

// The folder's entry for the new file, kept across a power cut. A file system that cannot sync
// a folder still has the file whole under one name or the other, so the result is not asked for.
void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

std::atomic<unsigned> g_tempSerial{0};
std::atomic<bool> g_unnamedSaveFiles{true};

// A name in the target's folder that no other save, of this process or another, is using.
std::string UniqueTempName(const std::string& folder, const std::string& leaf) {
    return Join(folder, "." + leaf + "." + std::to_string(::getpid()) + "." +
                            std::to_string(g_tempSerial.fetch_add(1)) + ".tmp");
}

// The bytes of an open file, in the target's permissions, on the disk.
bool FillTemp(int fd, const struct stat* old, const void* data, size_t size) {
    // The settings file keeps the permissions it was given.
    if (old && ::fchmod(fd, old->st_mode & 07777) != 0 && errno != EPERM)
        return false;
    return WriteAndSync(fd, data, size);
}

// Written unnamed, then given the one name the target's saves use beside it, "." + leaf +
// ".new": a kill between the naming and the rename leaves that name, and the next save of the
// file takes it over, so at most one scrap is ever left per file. False when the file system or
// the process cannot make unnamed files or name them (no /proc); nothing is left then.
bool SaveThroughUnnamed(const std::string& folder, const std::string& temp, const struct stat* old,
                        const void* data, size_t size, bool* tried) {
    *tried = false;
    if (!g_unnamedSaveFiles)
        return false;
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    *tried = true;
    bool ok = FillTemp(fd, old, data, size);
    bool named = false;
    if (ok) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        for (int attempt = 0; attempt < 3 && !named; ++attempt) {
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0)
                named = true;
            else if (errno == EEXIST)
                ::unlink(temp.c_str());  // a scrap of a save that was stopped
            else
                break;
        }
        if (!named)
            *tried = errno != ENOENT && errno != EPERM && errno != EOPNOTSUPP;
    }
    ok = ::close(fd) == 0 && ok && named;
    return ok;
}

// The bytes go to a file in the target's folder, which then takes the target's name in one
// rename: whenever the process stops, the target holds either its old bytes or all the new ones.
// An unnamed file is used where the file system has them, so a kill during the writing leaves
// nothing behind; elsewhere a named one of its own, which a kill may leave.
bool ReplaceAtomically(const std::string& target, const void* data, size_t size) {
    const size_t slash = target.find_last_of('/');
    const std::string folder =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
    const std::string leaf = slash == std::string::npos ? target : target.substr(slash + 1);
    if (leaf.empty())
        return false;
    struct stat oldStat {};
    const bool hadOld = ::stat(target.c_str(), &oldStat) == 0;
    if (hadOld && !S_ISREG(oldStat.st_mode))
        return false;
    const struct stat* old = hadOld ? &oldStat : nullptr;

    std::string temp = Join(folder, "." + leaf + ".new");
    bool tried = false;
    bool ok = SaveThroughUnnamed(folder, temp, old, data, size, &tried);
    if (!ok && !tried) {
        int fd = -1;
        for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
            temp = UniqueTempName(folder, leaf);
            fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0 && errno != EEXIST)
                return false;
        }
        if (fd < 0)
            return false;
        ok = FillTemp(fd, old, data, size);
        ok = ::close(fd) == 0 && ok;
        if (!ok) {
            ::unlink(temp.c_str());
            return false;
        }
    }
    if (!ok)
        return false;
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    SyncFolder(folder);
    return true;
}

}  // namespace

void SetUnnamedSaveFilesForTests(bool use) {
    g_unnamedSaveFiles = use;
}

bool WriteWholeFile(std::string_view path, const void* data, size_t size) {
    if (!data && size > 0) {
        return false;
    }
    std::string p = ResolvePath(path);
    if (p.empty()) {
        return false;
    }
    // A link is followed as a plain write would: the file it names is the one replaced.
    struct stat st {};
    if (::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char* real = ::realpath(p.c_str(), nullptr);
        if (!real) {
            return false;
        }
        p = real;
        std::free(real);
    }
    return ReplaceAtomically(p, data, size);
}

bool DeleteFile(std::string_view path) {
    std::string p = ResolvePath(path);
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
        return false;
    }
    return ::unlink(p.c_str()) == 0;
}

bool MoveFile(std::string_view from, std::string_view to) {
    std::string src = ResolvePath(from);
    struct stat ss {};
    if (src.empty() || ::lstat(src.c_str(), &ss) != 0) {
        return false;
    }
    std::string parent, leaf;
    if (!SplitParent(to, parent, leaf)) {
        return false;
    }
    std::string dst = ResolvePath(to);
    struct stat ds {};
    if (::lstat(dst.c_str(), &ds) == 0) {
        if (ds.st_dev != ss.st_dev || ds.st_ino != ss.st_ino) {
            return false;  // the target exists
        }
        // The same file under a name that differs in case: a rename of its case.
        dst = Join(parent, leaf);
        if (dst == src) {
            return true;
        }
    }
    if (::renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno == EINVAL || errno == ENOSYS) {
        // A file system without the no-replace rename.
        if (::lstat(dst.c_str(), &ds) == 0) {
            return false;
        }
        return ::rename(src.c_str(), dst.c_str()) == 0;
    }
    if (errno == EXDEV && S_ISREG(ss.st_mode)) {
        // Another volume: a file moves by copy and delete, a folder does not move.
        return CopyResolved(src, dst, true) && ::unlink(src.c_str()) == 0;
    }
    return false;
}

bool CopyFile(std::string_view from, std::string_view to, bool failIfExists) {
    return CopyResolved(ResolvePath(from), ResolvePath(to), failIfExists);
}

bool CreateDirectory(std::string_view path) {
    std::string p = ResolvePath(path);
    return !p.empty() && ::mkdir(p.c_str(), 0777) == 0;
}

bool CreateDirectories(std::string_view path) {
    std::string storage;
    SplitPath sp = Split(path, storage);
    if (sp.parts.empty()) {
        return sp.absolute;
    }
    std::string prefix = sp.absolute ? "/" : "";
    for (std::string_view part : sp.parts) {
        prefix += part;
        prefix += '/';
        std::string p = ResolvePath(prefix);
        struct stat st {};
        if (StatPath(p, st)) {
            if (!S_ISDIR(st.st_mode)) {
                return false;
            }
            continue;
        }
        if (::mkdir(p.c_str(), 0777) != 0 &&
            !(errno == EEXIST && StatPath(p, st) && S_ISDIR(st.st_mode))) {
            return false;
        }
    }
    return true;
}

bool RemoveDirectory(std::string_view path) {
    std::string p = ResolvePath(path);
    return !p.empty() && ::rmdir(p.c_str()) == 0;
}

bool RemoveTree(std::string_view path) {
    std::string p = ResolvePath(path);
    return !p.empty() && RemoveTreeResolved(p);
}

std::vector<DirEntry> List(std::string_view pattern) {
    std::vector<DirEntry> out;
    std::string storage;
    SplitPath sp = Split(pattern, storage);
    if (sp.parts.empty() || storage.back() == '/') {
        return out;  // no name part to match
    }
    std::string folder = sp.absolute ? "/" : "";
    for (size_t i = 0; i + 1 < sp.parts.size(); ++i) {
        folder += sp.parts[i];
        folder += '/';
    }
    std::string dir = folder.empty() ? "." : ResolvePath(folder);
    std::string pat = DiskName(sp.parts.back());
    if (pat == "*.*") {
        pat = "*";  // every name, with or without a dot
    }
    std::vector<std::string> names;
    if (!ReadFolderNames(dir, names)) {
        return out;
    }
    for (auto& n : names) {
        if (!WildcardMatch(pat, n)) {
            continue;
        }
        std::string full = Join(dir, n);
        struct stat st {};
        if (!StatPath(full, st) && ::lstat(full.c_str(), &st) != 0) {
            continue;
        }
        DirEntry e;
        e.name = std::move(n);
        e.isDirectory = S_ISDIR(st.st_mode);
        e.size = S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : 0;
        out.push_back(std::move(e));
    }
    std::sort(out.begin(), out.end(),
              [](const DirEntry& a, const DirEntry& b) { return NameLess(a.name, b.name); });
    return out;
}

std::string GetCurrentDirectory() {
    return CurrentDirectory();
}

bool SetCurrentDirectory(std::string_view path) {
    std::string p = ResolvePath(path);
    return !p.empty() && ::chdir(p.c_str()) == 0;
}

void InvalidateCache() {
    Cache().Clear();
}

// ---------------------------------------------------------------------------------------------

namespace {
const uint8_t kEmptyView = 0;  // what an empty file's map points at
}

MappedFile::~MappedFile() {
    Close();
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(other.data_), size_(other.size_), open_(other.open_) {
    other.data_ = nullptr;
    other.size_ = 0;
    other.open_ = false;
}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        Close();
        data_ = other.data_;
        size_ = other.size_;
        open_ = other.open_;
        other.data_ = nullptr;
        other.size_ = 0;
        other.open_ = false;
    }
    return *this;
}

bool MappedFile::Open(std::string_view path) {
    Close();
    std::string p = ResolvePath(path);
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    if (st.st_size == 0) {
        ::close(fd);
        data_ = &kEmptyView;
        size_ = 0;
        open_ = true;
        return true;
    }
    void* view = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (view == MAP_FAILED) {
        return false;
    }
    data_ = static_cast<const uint8_t*>(view);
    size_ = static_cast<size_t>(st.st_size);
    open_ = true;
    return true;
}

void MappedFile::Close() {
    if (open_ && size_ > 0) {
        ::munmap(const_cast<uint8_t*>(data_), size_);
    }
    data_ = nullptr;
    size_ = 0;
    open_ = false;
}

// ---------------------------------------------------------------------------------------------

bool TextReader::Open(std::string_view path) {
    text_.clear();
    pos_ = 0;
    open_ = false;
    std::vector<uint8_t> raw;
    if (!ReadWholeFile(path, raw)) {
        return false;
    }
    // The text runs between the CRs of CR LF pairs are copied whole (a byte at a time made a
    // script file's read most of its parse).
    const char* bytes = reinterpret_cast<const char*>(raw.data());
    // 0x1A ends the input in text mode.
    const void* eof = raw.empty() ? nullptr : std::memchr(bytes, 0x1A, raw.size());
    const size_t end = eof ? size_t(static_cast<const char*>(eof) - bytes) : raw.size();
    text_.reserve(end);
    size_t from = 0;
    for (size_t i = 0; i < end; ++i) {
        const void* cr = std::memchr(bytes + i, '\r', end - i);
        if (!cr)
            break;
        i = size_t(static_cast<const char*>(cr) - bytes);
        if (i + 1 < end && bytes[i + 1] == '\n') {
            text_.append(bytes + from, i - from);  // the LF that follows is kept
            from = i + 1;
        }
    }
    text_.append(bytes + from, end - from);
    open_ = true;
    return true;
}

bool TextReader::ReadLine(char* buffer, int size) {
    if (!buffer || size <= 0 || pos_ >= text_.size()) {
        return false;
    }
    size_t room = static_cast<size_t>(size) - 1;
    size_t n = 0;
    while (n < room && pos_ < text_.size()) {
        char c = text_[pos_++];
        buffer[n++] = c;
        if (c == '\n') {
            break;
        }
    }
    buffer[n] = '\0';
    return true;
}

bool TextReader::ReadLine(std::string& line) {
    line.clear();
    if (pos_ >= text_.size()) {
        return false;
    }
    size_t end = text_.find('\n', pos_);
    if (end == std::string::npos) {
        line.assign(text_, pos_, std::string::npos);
        pos_ = text_.size();
    } else {
        line.assign(text_, pos_, end - pos_);
        pos_ = end + 1;
    }
    return true;
}

}  // namespace platform::fs
