/*
 * Serves bounded reads from one region of a shared file mapping, and adds small whole-file helpers
 * over C streams. A handle gets its file from OpenWholeFile, SetFile or ShareFileOf and its region
 * from the region fields; MapRegion checks one against the other and sets view_ and cursor_. Read,
 * ReadLine and Seek map on demand, while Remaining, AtEnd and SetCursor treat an unmapped handle
 * as having nothing to read. Replacing the file drops the view, so the cursor cannot keep pointing
 * into the previous mapping.
 */
#include "framework/XFILE.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/Log.h"

SharedMappedFile OpenSharedMapping(std::string_view path) {
    auto file = std::make_shared<platform::fs::MappedFile>();
    if (!file->Open(path))
        return nullptr;
    return file;
}

XFILE::~XFILE() { Unmap(); }

bool XFILE::OpenWholeFile(std::string_view path) {
    SharedMappedFile file = OpenSharedMapping(path);
    if (!file)
        return false;
    // Regions are 32-bit, as in the index formats; a larger file is not a data file.
    if (file->size() > UINT32_MAX)
        return false;
    // SetFile comes first because it sets fileSize_, which then becomes the region size.
    SetFile(std::string(path), std::move(file));
    regionStart_ = 0;
    regionSize_ = fileSize_;
    return true;
}

void XFILE::SetFile(std::string name, SharedMappedFile file) {
    SetFile(std::make_shared<const std::string>(std::move(name)), std::move(file));
}

void XFILE::SetFile(std::shared_ptr<const std::string> name, SharedMappedFile file) {
    Unmap();
    fileName_ = std::move(name);
    file_ = std::move(file);
    // The stored size is capped at 32 bits; MapRegion checks against the mapping's real size
    // instead.
    fileSize_ = file_ ? static_cast<uint32_t>(std::min<size_t>(file_->size(), UINT32_MAX)) : 0;
}

// The region fields stay as they were, so the caller still has to set them, for example with
// CopyRegionOf, before reading.
void XFILE::ShareFileOf(const XFILE& other) {
    Unmap();
    fileName_ = other.fileName_;
    file_ = other.file_;
    fileSize_ = other.fileSize_;
}

// The values are copied unchecked; whether they fit this handle's own file is decided in
// MapRegion.
void XFILE::CopyRegionOf(const XFILE& other) {
    Unmap();
    regionStart_ = other.regionStart_;
    regionSize_ = other.regionSize_;
    regionFlags_ = other.regionFlags_;
    storedSize_ = other.storedSize_;
    packFileNumber_ = other.packFileNumber_;
}

const uint8_t* XFILE::MapRegion() {
    // The sum is taken in 64 bits so it cannot wrap: start 0xFFFFFFF0 with size 0x20 would come
    // out as 0x10 in 32 bits and pass the test.
    if (!file_ || (regionFlags_ & 1) != 0 ||
        static_cast<uint64_t>(regionStart_) + regionSize_ > file_->size()) {
        view_ = nullptr;
        cursor_ = nullptr;
        return nullptr;
    }
    view_ = file_->data() + regionStart_;
    cursor_ = view_;
    return view_;
}

void XFILE::Unmap() {
    view_ = nullptr;
    cursor_ = nullptr;
}

size_t XFILE::Remaining() const {
    if (view_ == nullptr)
        return 0;
    // Not negative, since every move of cursor_ keeps it between view_ and the region's end.
    return static_cast<size_t>(view_ + regionSize_ - cursor_);
}

size_t XFILE::Read(void* buffer, size_t n) {
    // A region that cannot be mapped gives 0, the same as the region's end.
    if (view_ == nullptr && MapRegion() == nullptr)
        return 0;
    const size_t count = std::min(n, Remaining());
    if (count > 0)
        std::memcpy(buffer, cursor_, count);
    cursor_ += count;
    return count;
}

bool XFILE::ReadLine(char* buffer, size_t size) {
    if (buffer == nullptr || size == 0)
        return false;
    // Emptied before the later checks, so a false result still leaves the caller a valid string.
    buffer[0] = '\0';
    if (view_ == nullptr && MapRegion() == nullptr)
        return false;
    const size_t left = Remaining();
    if (left == 0 || size < 2)
        return false;
    const uint8_t* end = cursor_ + left;
    const uint8_t* p = cursor_;
    // Testing p + 1 keeps both compared bytes inside the region. A lone CR or LF is ordinary text.
    while (p + 1 < end && !(p[0] == '\r' && p[1] == '\n'))
        ++p;
    // The scan stops short of the last byte only on a CR LF, so this tells a found pair from
    // running out of bytes.
    const bool pair = p + 1 < end;
    const uint8_t* lineEnd = pair ? p : end;
    size_t len = static_cast<size_t>(lineEnd - cursor_);
    // With size 4 and the line ABCDE, this call gives ABC and the next gives DE. A line of exactly
    // size - 1 bytes goes the normal way below and its pair is consumed.
    if (len > size - 1) {
        len = size - 1;
        std::memcpy(buffer, cursor_, len);
        buffer[len] = '\0';
        cursor_ += len;
        return true;
    }
    std::memcpy(buffer, cursor_, len);
    buffer[len] = '\0';
    cursor_ = pair ? p + 2 : end;
    return true;
}

uint32_t XFILE::Seek(int32_t offset, int origin) {
    if (view_ == nullptr && MapRegion() == nullptr)
        return 0;
    // 64 bits, so cursor plus offset cannot overflow before the clamp; a seek to -5 from the start
    // ends at 0.
    int64_t pos = 0;
    switch (origin) {
        case kSeekBegin: pos = offset; break;
        case kSeekCurrent: pos = (cursor_ - view_) + static_cast<int64_t>(offset); break;
        // The offset is ignored here, and an unknown origin also goes to the end.
        default: pos = regionSize_; break;
    }
    pos = std::clamp<int64_t>(pos, 0, regionSize_);
    cursor_ = view_ + pos;
    return static_cast<uint32_t>(pos);
}

// True before the region is mapped, so a loop that tests this first needs MapRegion before it.
bool XFILE::AtEnd() const {
    return view_ == nullptr || cursor_ >= view_ + regionSize_;
}

void XFILE::SetCursor(const uint8_t* cursor) {
    if (view_ == nullptr)
        return;
    cursor_ = std::clamp(cursor, view_, view_ + regionSize_);
}

namespace xFileIO {

size_t sRead(std::FILE* stream, char* buffer, size_t bufferSize, size_t n) {
    if (stream == nullptr || n == 0 || buffer == nullptr || bufferSize == 0)
        return 0;
    const size_t want = n < bufferSize - 1 ? n : bufferSize - 1;
    const size_t got = std::fread(buffer, 1, want, stream);
    buffer[got] = '\0';
    // A request larger than the buffer counts as short too: n 20 with a 16-byte buffer reads 15
    // bytes and returns 0.
    if (got != n) {
        LogLine("xFileIO::sRead - failed : size(%d).", static_cast<int>(n));
        return 0;
    }
    return got;
}

size_t ReadFile(const char* path, char* buffer, size_t bufferSize, size_t n) {
    std::FILE* f = path != nullptr ? platform::fs::Open(path, "rb") : nullptr;
    if (f == nullptr) {
        LogLine("'%s' 파일을 오픈할 수 없습니다.", path ? path : "");
        return 0;
    }
    // The stream is measured and rewound. For an empty file n stays 0 and sRead returns before it
    // touches the buffer.
    if (n == 0 && std::fseek(f, 0, SEEK_END) == 0) {
        const long length = std::ftell(f);
        n = length > 0 ? static_cast<size_t>(length) : 0;
        std::fseek(f, 0, SEEK_SET);
    }
    const size_t got = sRead(f, buffer, bufferSize, n);
    std::fclose(f);
    return got;
}

bool ReadFileNew(const char* path, std::unique_ptr<char[]>& out, size_t& size) {
    // Both results are reset first, so no failure path leaves old contents behind.
    size = 0;
    out.reset();
    if (path == nullptr || path[0] == '\0') {
        LogLine("파일 경로가 NULL이거나 빈 문자열을 설정하였습니다.");
        return false;
    }
    std::vector<uint8_t> bytes;
    if (!platform::fs::ReadWholeFile(path, bytes)) {
        LogLine("'%s' 파일을 오픈할수 없습니다.", path);
        return false;
    }
    // The extra byte holds the NUL and is not counted in size; an empty file succeeds with a
    // one-byte buffer.
    out = std::make_unique<char[]>(bytes.size() + 1);
    if (!bytes.empty())
        std::memcpy(out.get(), bytes.data(), bytes.size());
    out[bytes.size()] = '\0';
    size = bytes.size();
    return true;
}

namespace {

int KindOfTag(const char* path, bool onlyBinAsc) {
    const char* dot = path != nullptr ? std::strrchr(path, '.') : nullptr;
    const char* slash = path != nullptr ? std::strrchr(path, '/') : nullptr;
    const char* back = path != nullptr ? std::strrchr(path, '\\') : nullptr;
    // A dot before the last separator belongs to a directory, as in data.v1/model, and the file is
    // not opened.
    if (dot == nullptr || (slash && slash > dot) || (back && back > dot))
        return 0;  // no extension
    std::FILE* f = platform::fs::Open(path, "rb");
    if (f == nullptr) {
        LogLine("'%s'파일을 오픈할 수 없습니다.", path);
        return 0;
    }
    // One byte more than is read, so the NUL fits even when got is 256.
    char header[257] = {};
    const size_t got = std::fread(header, 1, 256, f);
    std::fclose(f);
    header[got] = '\0';
    struct Tag {
        const char* text;
        int kind;
    };
    static constexpr Tag kTags[] = {{".Bin", 1}, {".Asc", 2}, {".Ase", 3}, {".Xpm", 4}};
    for (const Tag& t : kTags) {
        // Relies on the table being ordered by kind.
        if (onlyBinAsc && t.kind > 2)
            break;
        if (std::strncmp(header, t.text, std::strlen(t.text)) == 0)
            return t.kind;
    }
    return 0;
}

}  // namespace

int ModelFileKind(const char* path) {
    return KindOfTag(path, false);
}

int ModelFileKindShort(const char* path) {
    return KindOfTag(path, true);
}

bool ReadLineOf(const char* path, int n, std::string& out) {
    out.clear();
    std::FILE* f = path != nullptr && n >= 0 ? platform::fs::Open(path, "r") : nullptr;
    if (f == nullptr)
        return false;
    char line[1024];
    bool found = false;
    // i counts fgets results, so a line of 1,500 characters takes up two numbers.
    for (int i = 0; std::fgets(line, sizeof line, f) != nullptr; ++i) {
        if (i == n) {
            size_t len = std::strlen(line);
            while (len > 0 && (line[len - 1] == '\n' || line[len - 1] == '\r'))
                --len;
            out.assign(line, len);
            found = true;
            break;
        }
    }
    std::fclose(f);
    return found;
}

}  // namespace xFileIO
