#include "framework/PackTable.h"

#include <cstring>

#include "framework/Log.h"

namespace {

uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

bool ContainsNoCase(std::string_view text, std::string_view what) {
    if (what.size() > text.size())
        return false;
    for (size_t i = 0; i + what.size() <= text.size(); ++i)
        if (EqualNoCase(text.substr(i, what.size()), what))
            return true;
    return false;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::string& FallbackFolder() {
    static std::string folder;
    return folder;
}

// Opens the file as given, then once more below the fallback folder when one is set.
SharedMappedFile MapWithFallback(const std::string& path) {
    SharedMappedFile file = OpenSharedMapping(path);
    const std::string& fallback = FallbackFolder();
    if (!file && !fallback.empty() && !path.empty() && !IsSeparator(path[0])) {
        std::string retry = fallback;
        if (!IsSeparator(retry.back()))
            retry += '\\';
        file = OpenSharedMapping(retry + path);
    }
    return file;
}

}  // namespace

const char* const kPackNestedFolders[5] = {"patchobject", "lightmap", "unionlgt", "unionmod",
                                           "xnavi_client"};

std::string PreparePackPath(std::string_view path) {
    while (!path.empty() && path.back() == ' ')
        path.remove_suffix(1);
    std::string out(path);
    for (char& c : out)
        c = Lower(c);
    return out;
}

int PackNameHash(std::string_view prepared, int bits) {
    if (bits <= 0 || bits > 31)
        return -1;
    const uint32_t n = 1u << bits;
    uint32_t h = 0;
    for (unsigned char c : prepared) {
        h = (((2 * h) % n) | ((h >> (bits - 1)) & 1)) + c;
        h %= n;
    }
    return static_cast<int>(h);
}

std::string PackFolderOf(std::string_view path) {
    for (size_t i = path.size(); i > 0; --i)
        if (IsSeparator(path[i - 1]))
            return std::string(path.substr(0, i));
    return {};
}

void SetPackFallbackFolder(std::string folder) { FallbackFolder() = std::move(folder); }
const std::string& PackFallbackFolder() { return FallbackFolder(); }

xPackTable::~xPackTable() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    cache_.clear();
    dataFiles_.clear();
    folders_.clear();
}

xPackTable::Kind xPackTable::KindOfPath(std::string_view path) {
    if (ContainsNoCase(path, "Data.opki"))
        return kSecond;
    if (ContainsNoCase(path, "file.ospki"))
        return kFirst;
    return kNone;
}

void xPackTable::Reset() {
    body_.clear();
    slots_.clear();
    loaded_ = false;
    linked_ = 0;
    headerSize_ = 0;
}

void xPackTable::SetPathAndKind(std::string_view path, Kind kind) {
    indexPath_ = std::string(path);
    indexFolder_ = PackFolderOf(path);
    indexName_ = indexPath_.substr(indexFolder_.size());
    kind_ = kind;
    hashBits_ = kind == kSecond ? 19 : 16;
    slotCount_ = kind == kSecond ? kPackSlotsSecond : kPackSlotsFirst;
}

bool xPackTable::OpenIndex(std::string_view path, uint32_t options) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const Kind kind = KindOfPath(path);
    if (kind == kNone) {
        kind_ = kNone;
        return false;
    }
    SharedMappedFile file = MapWithFallback(std::string(path));
    if (!file)
        return false;
    return LoadIndexBytes(path, file->data(), file->size(), options);
}

bool xPackTable::OpenIndexInFolder(std::string_view folder, uint32_t options) {
    std::string path(folder);
    if (!path.empty() && !IsSeparator(path.back()))
        path += '\\';
    path += "file.ospki";
    SharedMappedFile file = MapWithFallback(path);
    if (!file)
        return false;
    if (file->size() < 16) {
        LogLine("%s 파일의 헤더정보을 읽지 못했습니다.", "file.ospki");
        return false;
    }
    if (std::memcmp(file->data(), kPackMagicDir, 4) != 0 &&
        std::memcmp(file->data(), kPackMagicGpi, 4) != 0)
        return false;
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return LoadIndexBytes(path, file->data(), file->size(), options);
}

bool xPackTable::OpenIndexFromHandle(std::string_view path, XFILE& handle, uint32_t options) {
    const uint8_t* data = handle.MapRegion();
    if (data == nullptr)
        return false;
    std::lock_guard<std::recursive_mutex> guard(lock_);
    Reset();
    SetPathAndKind(path, kFirst);
    // Nested indexes are always of the first generation, whatever their name says.
    const std::string keep = indexPath_;
    const bool ok = LoadIndexBytes("file.ospki", data, handle.RegionSize(), options);
    SetPathAndKind(keep, kFirst);
    return ok;
}

bool xPackTable::LoadIndexBytes(std::string_view path, const uint8_t* data, size_t size,
                                uint32_t options) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    Reset();
    const Kind kind = KindOfPath(path);
    if (kind == kNone || data == nullptr) {
        kind_ = kNone;
        return false;
    }
    SetPathAndKind(path, kind);
    options_ = options;
    if (size < 16 || size > UINT32_MAX)
        return false;
    uint32_t headerSize = 16;
    if (std::memcmp(data, kPackMagicGpi, 4) == 0)
        headerSize = 20;
    else if (std::memcmp(data, kPackMagicDir, 4) != 0 && (data[0] & 4) != 0)
        headerSize = 20;
    if (size < headerSize)
        return false;
    if (U32(data + 4) != size)
        return false;
    const uint32_t bodyOffset = U32(data + 8);
    if (bodyOffset < headerSize || bodyOffset > size)
        return false;
    headerSize_ = headerSize;
    const size_t bodyLen = size - bodyOffset;
    const size_t slotEnd = 4 + static_cast<size_t>(slotCount_) * 4;
    slots_.assign(static_cast<size_t>(slotCount_), 0);
    if ((options & kPackLoadBody) == 0) {
        loaded_ = true;
        return true;
    }
    if (bodyLen < slotEnd)
        return false;
    body_.assign(data + bodyOffset, data + size);
    body_.push_back(0);
    const size_t head = kind_ == kSecond ? kPackEntryHeadSecond : kPackEntryHeadFirst;
    // Every byte an entry covers (head, path and its NUL) may belong to one entry only: this
    // refuses loops, chains that share entries and overlapping entries, and bounds the work.
    std::vector<bool> used(bodyLen, false);
    uint32_t linked = 0;
    for (int s = 0; s < slotCount_; ++s) {
        uint32_t off = U32(body_.data() + 4 + static_cast<size_t>(s) * 4);
        const uint32_t first = off;
        while (off != 0) {
            if (off < slotEnd || off + head >= bodyLen)
                return false;
            size_t end = off;
            for (;; ++end) {
                if (end >= bodyLen || used[end])
                    return false;
                if (end >= off + head && body_[end] == 0)
                    break;
            }
            for (size_t i = off; i <= end; ++i)
                used[i] = true;
            ++linked;
            off = U32(body_.data() + off);
        }
        slots_[static_cast<size_t>(s)] = first;
    }
    linked_ = linked;
    loaded_ = true;
    return true;
}

bool xPackTable::LookupLocked(const std::string& prepared, PackMemberInfo& out) const {
    if (!loaded_ || kind_ == kNone || body_.empty())
        return false;
    const int h = PackNameHash(prepared, hashBits_);
    if (h < 0 || h >= slotCount_)
        return false;
    const size_t head = kind_ == kSecond ? kPackEntryHeadSecond : kPackEntryHeadFirst;
    uint32_t off = slots_[static_cast<size_t>(h)];
    // The chains were proven finite when the index was loaded; the count is a second guard.
    for (uint32_t steps = 0; off != 0 && steps <= linked_; ++steps) {
        const uint8_t* e = body_.data() + off;
        const char* name = reinterpret_cast<const char*>(e + head);
        const std::string_view stored(name);
        if (EqualNoCase(stored, prepared)) {
            out = PackMemberInfo{};
            out.offset = U32(e + 4);
            out.size = U32(e + 8);
            if (kind_ == kFirst) {
                out.number = U32(e + 12);
                char file[32];
                std::snprintf(file, sizeof file, "file%03u.ospk", out.number);
                out.dataPath = indexFolder_ + file;
                return true;
            }
            out.storedSize = U32(e + 16);
            out.number = U32(e + 20);
            out.flags = U32(e + 24);
            // The data file lies in the member's first folder: that folder must be a plain
            // name, or a crafted index could send the open anywhere on the disk.
            size_t sep = 0;
            while (sep < stored.size() && !IsSeparator(stored[sep]))
                ++sep;
            const std::string_view folder = stored.substr(0, sep);
            if (sep == stored.size() || folder.empty() || folder == "." || folder == ".." ||
                folder.find(':') != std::string_view::npos)
                return false;
            char file[48];
            std::snprintf(file, sizeof file, "_%u.opk", out.number);
            out.dataPath = indexFolder_ + std::string(folder) + "\\" + std::string(folder) + file;
            return true;
        }
        off = U32(e);
    }
    return false;
}

bool xPackTable::Lookup(std::string_view member, PackMemberInfo& out) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return LookupLocked(PreparePackPath(member), out);
}

bool xPackTable::Contains(std::string_view member) {
    PackMemberInfo info;
    return Lookup(member, info);
}

bool xPackTable::ContainsUnlocked(std::string_view member) const {
    if (member.size() >= 260)
        return false;
    PackMemberInfo info;
    return LookupLocked(PreparePackPath(member), info);
}

bool xPackTable::OpenDataFile(const std::string& dataPath, XFILE& into) {
    SharedMappedFile file;
    auto it = dataFiles_.find(dataPath);
    if (it != dataFiles_.end())
        file = it->second.lock();
    if (!file) {
        file = MapWithFallback(dataPath);
        if (!file)
            return false;
        dataFiles_[dataPath] = file;
    }
    into.SetFile(dataPath, std::move(file));
    return true;
}

namespace {
void FillRegion(XFILE& f, const PackMemberInfo& info) {
    f.SetRegionStart(info.offset);
    f.SetRegionSize(info.size);
    f.SetRegionFlags(static_cast<uint8_t>(info.flags));
    f.SetStoredSize(info.storedSize);
    f.SetPackFileNumber(static_cast<int32_t>(info.number));
    f.SetFromPack(true);
}
bool RegionInsideFile(const XFILE& f) {
    return static_cast<uint64_t>(f.RegionStart()) + f.RegionSize() <= f.FileSize();
}
}  // namespace

XFILE* xPackTable::OpenMember(std::string_view member) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    PackMemberInfo info;
    if (!LookupLocked(PreparePackPath(member), info))
        return nullptr;
    auto f = std::make_unique<XFILE>();
    if (!OpenDataFile(info.dataPath, *f))
        return nullptr;
    FillRegion(*f, info);
    if (!RegionInsideFile(*f))
        return nullptr;
    return f.release();
}

XFILE* xPackTable::OpenMemberShared(std::string_view member) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const std::string key = PreparePackPath(member);
    auto it = cache_.find(key);
    if (it != cache_.end())
        return it->second.get();
    PackMemberInfo info;
    if (!LookupLocked(key, info))
        return nullptr;
    auto cached = std::make_unique<XFILE>();
    if (!OpenDataFile(info.dataPath, *cached))
        return nullptr;
    FillRegion(*cached, info);
    if (!RegionInsideFile(*cached))
        return nullptr;
    auto copy = std::make_unique<XFILE>();
    copy->ShareFileOf(*cached);
    copy->CopyRegionOf(*cached);
    copy->SetFromPack(true);
    cache_[key] = std::move(cached);
    return copy.release();
}

bool xPackTable::IsCached(const XFILE* handle) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (const auto& [key, f] : cache_)
        if (f.get() == handle)
            return true;
    return false;
}

bool xPackTable::CloseCached(XFILE* handle) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
        if (it->second.get() == handle) {
            cache_.erase(it);
            return true;
        }
    }
    return false;
}

void xPackTable::ListNames(std::vector<std::string>& out) const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (!loaded_ || body_.empty())
        return;
    const size_t head = kind_ == kSecond ? kPackEntryHeadSecond : kPackEntryHeadFirst;
    for (uint32_t first : slots_) {
        for (uint32_t off = first, steps = 0; off != 0 && steps <= linked_; ++steps) {
            out.emplace_back(reinterpret_cast<const char*>(body_.data() + off + head));
            off = U32(body_.data() + off);
        }
    }
}

void xPackTable::BuildFolderListing() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (kind_ != kSecond)
        return;
    std::vector<std::string> names;
    ListNames(names);
    for (const std::string& n : names) {
        const std::string folder = PackFolderOf(n);
        folders_[folder].push_back(n.substr(folder.size()));
    }
}

void xPackTable::ClearFolderListing() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    folders_.clear();
}
