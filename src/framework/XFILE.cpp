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
    fileSize_ = file_ ? static_cast<uint32_t>(std::min<size_t>(file_->size(), UINT32_MAX)) : 0;
}

void XFILE::ShareFileOf(const XFILE& other) {
    Unmap();
    fileName_ = other.fileName_;
    file_ = other.file_;
    fileSize_ = other.fileSize_;
}

void XFILE::CopyRegionOf(const XFILE& other) {
    Unmap();
    regionStart_ = other.regionStart_;
    regionSize_ = other.regionSize_;
    regionFlags_ = other.regionFlags_;
    storedSize_ = other.storedSize_;
    packFileNumber_ = other.packFileNumber_;
}

const uint8_t* XFILE::MapRegion() {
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
    return static_cast<size_t>(view_ + regionSize_ - cursor_);
}

size_t XFILE::Read(void* buffer, size_t n) {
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
    buffer[0] = '\0';
    if (view_ == nullptr && MapRegion() == nullptr)
        return false;
    const size_t left = Remaining();
    if (left == 0 || size < 2)
        return false;
    const uint8_t* end = cursor_ + left;
    const uint8_t* p = cursor_;
    while (p + 1 < end && !(p[0] == '\r' && p[1] == '\n'))
        ++p;
    const bool pair = p + 1 < end;
    const uint8_t* lineEnd = pair ? p : end;
    size_t len = static_cast<size_t>(lineEnd - cursor_);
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
    int64_t pos = 0;
    switch (origin) {
        case kSeekBegin: pos = offset; break;
        case kSeekCurrent: pos = (cursor_ - view_) + static_cast<int64_t>(offset); break;
        default: pos = regionSize_; break;
    }
    pos = std::clamp<int64_t>(pos, 0, regionSize_);
    cursor_ = view_ + pos;
    return static_cast<uint32_t>(pos);
}

bool XFILE::AtEnd() const {
    return view_ == nullptr || cursor_ >= view_ + regionSize_;
}

void XFILE::SetCursor(const uint8_t* cursor) {
    if (view_ == nullptr)
        return;
    cursor_ = std::clamp(cursor, view_, view_ + regionSize_);
}

namespace xFileIO {

bool ReadFileNew(const char* path, std::unique_ptr<char[]>& out, size_t& size) {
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
    out = std::make_unique<char[]>(bytes.size() + 1);
    if (!bytes.empty())
        std::memcpy(out.get(), bytes.data(), bytes.size());
    out[bytes.size()] = '\0';
    size = bytes.size();
    return true;
}

}  // namespace xFileIO
