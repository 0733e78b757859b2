#include "framework/PackTable.h"

#include <algorithm>
#include <cstring>

#include "framework/Log.h"
#include "platform/text/AsciiCase.h"

using platform::text::EqualsNoCase;

namespace {

uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

bool ContainsNoCase(std::string_view text, std::string_view what) {
    if (what.size() > text.size())
        return false;
    for (size_t i = 0; i + what.size() <= text.size(); ++i)
        if (EqualsNoCase(text.substr(i, what.size()), what))
            return true;
    return false;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The slot hash of the lowered bytes (as PackNameHash with b bits, b fixed so the shifts are
// constants): a load checks with it that an entry lies in the chain its name leads to.
template <int b>
uint32_t SlotHash(std::string_view lowered) {
    constexpr uint32_t mask = (1u << b) - 1;
    uint32_t h = 0;
    for (const char c : lowered)
        h = ((((h << 1) & mask) | (h >> (b - 1))) + static_cast<unsigned char>(c)) & mask;
    return h;
}

// Eight bytes lowered at once: each byte of 'A'..'Z' gains 0x20, every other byte (those of
// 0x80 and above too) stays as it is, as AsciiLower does one byte at a time.
inline uint64_t LowerWord(uint64_t w) {
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    const uint64_t low7 = w & ~kHigh;
    const uint64_t atLeastA = low7 + (0x80 - 'A') * kOnes;  // no byte carries into the next
    const uint64_t pastZ = low7 + (0x80 - 'Z' - 1) * kOnes;
    return w | ((atLeastA & ~pastZ & ~w & kHigh) >> 2);
}

// Lowers the member into out (member.size() bytes) and gives the name index's hash of the
// lowered bytes, taken eight at a time: the pack's own slot hash is a chain of one dependent
// step per byte, which cost a look-up more than everything else it does.
uint32_t PrepareAndHash(std::string_view member, char* out) {
    const size_t n = member.size();
    uint64_t h = 0x243F6A8885A308D3ull ^ n;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, member.data() + i, 8);
        w = LowerWord(w);
        std::memcpy(out + i, &w, 8);
        h = (h ^ w) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 29;
    }
    if (i < n) {
        uint64_t w = 0;
        std::memcpy(&w, member.data() + i, n - i);
        w = LowerWord(w);
        std::memcpy(out + i, &w, n - i);
        h = (h ^ w) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 29;
    }
    h *= 0xBF58476D1CE4E5B9ull;
    return static_cast<uint32_t>(h >> 32);
}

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
        c = platform::text::AsciiLower(c);
    return out;
}

int PackNameHash(std::string_view prepared, int bits) {
    if (bits <= 0 || bits > 31)
        return -1;
    // N is a power of two: "mod N" is a mask.
    const uint32_t mask = (1u << bits) - 1;
    uint32_t h = 0;
    for (unsigned char c : prepared) {
        h = (((2 * h) & mask) | ((h >> (bits - 1)) & 1)) + c;
        h &= mask;
    }
    return static_cast<int>(h);
}

std::string PackFolderOf(std::string_view path) {
    for (size_t i = path.size(); i > 0; --i)
        if (IsSeparator(path[i - 1]))
            return std::string(path.substr(0, i));
    return {};
}

std::string CopyWithoutBlanks(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != ' ')
            out += c;
    return out;
}

int32_t FailureCodeFromWin32(int32_t error) {
    if (error <= 0)
        return error;
    return static_cast<int32_t>(0x80070000u | (static_cast<uint32_t>(error) & 0xFFFFu));
}

void SetPackFallbackFolder(std::string folder) { FallbackFolder() = std::move(folder); }
const std::string& PackFallbackFolder() { return FallbackFolder(); }

xPackTable::~xPackTable() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    cache_.clear();
    dataFiles_.clear();
    lastFile_.reset();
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
    entries_.clear();
    std::fill(byName_.begin(), byName_.end(), NameCell{});
    lastMember_.clear();
    lastEntry_ = SIZE_MAX;
    lastNumber_ = UINT32_MAX;
    numberPaths_.clear();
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

void xPackTable::BuildNumberPaths() {
    // First generation: the data file names of the numbers in use (below 1,000, the three
    // digits of the name), made once so that look-ups format nothing.
    numberPaths_.clear();
    if (kind_ != kFirst)
        return;
    uint32_t top = 0;
    for (const EntryRef& r : entries_)
        top = std::max(top, std::min<uint32_t>(U32(body_.data() + r.offset + 12) + 1, 1000));
    for (uint32_t n = 0; n < top; ++n) {
        char file[32];
        std::snprintf(file, sizeof file, "file%03u.ospk", n);
        numberPaths_.push_back(indexFolder_ + file);
    }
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
    BuildNumberPaths();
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
    std::vector<bool>& used = covered_;
    used.assign(bodyLen, false);
    uint32_t linked = 0;
    std::string& lowered = loweredScratch_;
    static const uint8_t kZeros[4096] = {};
    for (int s = 0; s < slotCount_; ++s) {
        // Most slots are empty: skip zero runs a page at a time.
        const uint8_t* at = body_.data() + 4 + static_cast<size_t>(s) * 4;
        if (s % 1024 == 0 && s + 1024 <= slotCount_ && std::memcmp(at, kZeros, 4096) == 0) {
            s += 1023;
            continue;
        }
        uint32_t off = U32(at);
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
            const std::string_view name(reinterpret_cast<const char*>(body_.data() + off + head),
                                        end - off - head);
            lowered.resize(name.size());
            const uint32_t hash = PrepareAndHash(name, lowered.data());
            // The chain's own hash finds only the names that lead to it: an entry filed in
            // another slot's chain is never found, as a walk of the chains would not find it.
            const uint32_t slot = hashBits_ == 19 ? SlotHash<19>(lowered) : SlotHash<16>(lowered);
            entries_.push_back({off, static_cast<uint32_t>(name.size()), hash,
                                uint32_t(slot == static_cast<uint32_t>(s))});
            ++linked;
            off = U32(body_.data() + off);
        }
    }
    IndexNames();
    BuildNumberPaths();
    linked_ = linked;
    loaded_ = true;
    return true;
}

void xPackTable::IndexNames() {
    // A power of two at least twice the entries: probes stay short and the mask is the modulo.
    size_t cells = 16;
    while (cells < entries_.size() * 2)
        cells *= 2;
    if (byName_.size() < cells)
        byName_.assign(cells, NameCell{});
    else
        std::fill(byName_.begin(), byName_.begin() + static_cast<std::ptrdiff_t>(cells),
                  NameCell{});
    byNameMask_ = static_cast<uint32_t>(cells - 1);
    const size_t head = kind_ == kSecond ? kPackEntryHeadSecond : kPackEntryHeadFirst;
    auto name = [&](const EntryRef& r) {
        return std::string_view(reinterpret_cast<const char*>(body_.data() + r.offset + head),
                                r.length);
    };
    for (size_t n = 0; n < entries_.size(); ++n) {
        const EntryRef& r = entries_[n];
        if (!r.reachable)
            continue;
        // In chain order: a name that comes again later in its chain is never the one found.
        uint32_t i = r.hash & byNameMask_;
        bool again = false;
        for (; byName_[i].entry != 0; i = (i + 1) & byNameMask_) {
            const NameCell& cell = byName_[i];
            const EntryRef& other = entries_[cell.entry - 1];
            if (cell.hash == r.hash && other.length == r.length &&
                EqualsNoCase(name(other), name(r))) {
                again = true;
                break;
            }
        }
        if (!again)
            byName_[i] = {r.hash, r.length, r.offset, static_cast<uint32_t>(n + 1)};
    }
}

const xPackTable::EntryRef* xPackTable::FindLocked(std::string_view member, bool memo) const {
    if (!loaded_ || kind_ == kNone || body_.empty())
        return nullptr;
    while (!member.empty() && member.back() == ' ')
        member.remove_suffix(1);
    const size_t head = kind_ == kSecond ? kPackEntryHeadSecond : kPackEntryHeadFirst;
    const EntryRef* found = nullptr;
    // A loader asks whether a member is there and then opens it: the second asking of the same
    // name takes the entry the first one found.
    if (memo && lastEntry_ < entries_.size() && member == lastMember_) {
        found = &entries_[lastEntry_];
    } else {
        // Prepared (lowered) into a buffer the thread keeps, with the name index's hash, in
        // one pass.
        thread_local std::string prepared;
        prepared.resize(member.size());
        const uint32_t want = PrepareAndHash(member, prepared.data());
        for (uint32_t i = want & byNameMask_; !byName_.empty(); i = (i + 1) & byNameMask_) {
            const NameCell& cell = byName_[i];
            if (cell.entry == 0)
                break;
            if (cell.hash != want || cell.length != prepared.size())
                continue;
            const uint32_t n = cell.entry - 1;
            const char* stored = reinterpret_cast<const char*>(body_.data() + cell.offset + head);
            if (std::memcmp(stored, prepared.data(), cell.length) != 0 &&
                !EqualsNoCase(std::string_view(stored, cell.length), prepared))
                continue;
            const EntryRef& r = entries_[n];
            found = &r;
            if (memo) {
                lastMember_.assign(member);
                lastEntry_ = n;
            }
            break;
        }
    }
    return found;
}

bool xPackTable::LookupLocked(std::string_view member, PackMemberInfo& out, bool memo) const {
    const EntryRef* found = FindLocked(member, memo);
    return found != nullptr && FillLocked(*found, out);
}

bool xPackTable::FillLocked(const EntryRef& r, PackMemberInfo& out) const {
    const size_t head = kind_ == kSecond ? kPackEntryHeadSecond : kPackEntryHeadFirst;
    {
        const uint8_t* e = body_.data() + r.offset;
        const std::string_view stored(reinterpret_cast<const char*>(e + head), r.length);
        // Fields one by one, so that a caller's reused record keeps its path's buffer.
        out.offset = U32(e + 4);
        out.size = U32(e + 8);
        char file[48];
        if (kind_ == kFirst) {
            out.flags = 0;
            out.storedSize = 0;
            out.number = U32(e + 12);
            if (out.number < numberPaths_.size()) {
                out.dataPath.assign(numberPaths_[out.number]);
                return true;
            }
            std::snprintf(file, sizeof file, "file%03u.ospk", out.number);
            out.dataPath.assign(indexFolder_).append(file);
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
        std::snprintf(file, sizeof file, "_%u.opk", out.number);
        out.dataPath.assign(indexFolder_).append(folder).append("\\").append(folder).append(file);
        return true;
    }
}

bool xPackTable::Lookup(std::string_view member, PackMemberInfo& out) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return LookupLocked(member, out, true);
}

bool xPackTable::Contains(std::string_view member) {
    PackMemberInfo info;
    return Lookup(member, info);
}

bool xPackTable::ContainsUnlocked(std::string_view member) const {
    if (member.size() >= 260)
        return false;
    PackMemberInfo info;
    return LookupLocked(member, info, false);
}

bool xPackTable::OpenDataFile(const std::string& dataPath, XFILE& into) {
    // Members of one data file usually come one after another: the last one opened is kept.
    if (lastFile_ && lastDataPath_ && dataPath == *lastDataPath_) {
        into.SetFile(lastDataPath_, lastFile_);
        return true;
    }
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
    lastDataPath_ = std::make_shared<const std::string>(dataPath);
    lastFile_ = file;
    lastNumber_ = UINT32_MAX;
    into.SetFile(lastDataPath_, std::move(file));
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
    const EntryRef* found = FindLocked(member, true);
    if (found == nullptr)
        return nullptr;
    auto f = std::make_unique<XFILE>();
    if (kind_ == kFirst) {
        // A first-generation data file is named by its number alone: a member of the data file
        // opened last (members of one file are read one after another) takes its mapping
        // without making and comparing the file's path.
        const uint8_t* e = body_.data() + found->offset;
        const uint32_t number = U32(e + 12);
        if (number == lastNumber_ && lastFile_ && lastDataPath_) {
            f->SetFile(lastDataPath_, lastFile_);
            f->SetRegionStart(U32(e + 4));
            f->SetRegionSize(U32(e + 8));
            f->SetRegionFlags(0);
            f->SetStoredSize(0);
            f->SetPackFileNumber(static_cast<int32_t>(number));
            f->SetFromPack(true);
            return RegionInsideFile(*f) ? f.release() : nullptr;
        }
    }
    PackMemberInfo& info = scratch_;
    if (!FillLocked(*found, info) || !OpenDataFile(info.dataPath, *f))
        return nullptr;
    // Only a number whose path the load made names its file (others are formatted anew).
    if (kind_ == kFirst && info.number < numberPaths_.size())
        lastNumber_ = info.number;
    FillRegion(*f, info);
    if (!RegionInsideFile(*f))
        return nullptr;
    return f.release();
}

bool xPackTable::AttachDataFile(const std::string& dataPath, XFILE& into) {
    if (lastFile_ && lastDataPath_ && into.File() == lastFile_ && dataPath == *lastDataPath_)
        return true;
    return OpenDataFile(dataPath, into);
}

bool xPackTable::OpenMemberInto(std::string_view member, XFILE& into) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // No memo of the name: the one call both looks up and opens.
    const EntryRef* found = FindLocked(member, false);
    bool opened = false;
    if (found != nullptr && kind_ == kFirst) {
        const uint8_t* e = body_.data() + found->offset;
        const uint32_t number = U32(e + 12);
        if (number == lastNumber_ && lastFile_ && lastDataPath_) {
            if (into.File() != lastFile_)
                into.SetFile(lastDataPath_, lastFile_);
            into.SetRegionStart(U32(e + 4));
            into.SetRegionSize(U32(e + 8));
            into.SetRegionFlags(0);
            into.SetStoredSize(0);
            into.SetPackFileNumber(static_cast<int32_t>(number));
            into.SetFromPack(true);
            opened = true;
        }
    }
    if (found != nullptr && !opened) {
        PackMemberInfo& info = scratch_;
        if (FillLocked(*found, info) && AttachDataFile(info.dataPath, into)) {
            if (kind_ == kFirst && info.number < numberPaths_.size())
                lastNumber_ = info.number;
            FillRegion(into, info);
            opened = true;
        }
    }
    if (opened && RegionInsideFile(into))
        return true;  // the first read maps the region, cursor at its start
    into.SetRegionStart(0);
    into.SetRegionSize(0);
    return false;
}

XFILE* xPackTable::OpenMemberShared(std::string_view member) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const std::string key = PreparePackPath(member);
    auto it = cache_.find(key);
    if (it != cache_.end())
        return it->second.get();
    PackMemberInfo info;
    if (!LookupLocked(key, info, true))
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
    for (const EntryRef& r : entries_)
        out.emplace_back(reinterpret_cast<const char*>(body_.data() + r.offset + head), r.length);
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
