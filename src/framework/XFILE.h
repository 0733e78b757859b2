#pragma once
// The file handle of the packed-file system: read access to one region of one file (a whole
// loose file, or one member inside a pack data file) with a cursor, line reads and seeks, so a
// loader cannot tell a packed member from a loose file.
//
// The underlying file is mapped read-only once and the mapping is shared by every handle on it
// (all members of one pack data file), so a region may start at any byte: there is no view
// alignment to honour. Reads never pass the region's end nor the caller's buffer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "platform/fs/FileSystem.h"

// The open file under one or more XFILEs.
using SharedMappedFile = std::shared_ptr<const platform::fs::MappedFile>;

// Maps the file read-only; null when it cannot be opened.
SharedMappedFile OpenSharedMapping(std::string_view path);

class XFILE {
public:
    enum SeekOrigin { kSeekBegin = 0, kSeekCurrent = 1, kSeekEnd = 2 };

    XFILE() = default;
    virtual ~XFILE();
    XFILE(const XFILE&) = delete;
    XFILE& operator=(const XFILE&) = delete;

    // Opens the file as a whole-file region; false when it cannot be opened.
    bool OpenWholeFile(std::string_view path);
    // Takes another handle's file (mapping and size, not its region or cursor).
    void ShareFileOf(const XFILE& other);
    void SetFile(std::string name, SharedMappedFile file);
    void SetFile(std::shared_ptr<const std::string> name, SharedMappedFile file);
    // Copies another handle's region fields (start, size, flags, stored size, number).
    void CopyRegionOf(const XFILE& other);
    bool HasFile() const { return file_ != nullptr; }
    const SharedMappedFile& File() const { return file_; }

    // The region's first byte, with the cursor put there; null when the region lies outside the
    // file or holds a separately stored form (flags bit 0), which nothing here can decode.
    const uint8_t* MapRegion();
    void Unmap();
    bool IsMapped() const { return view_ != nullptr; }

    // Copies at most n bytes from the cursor, never past the region's end; returns the count
    // and advances the cursor by it. Maps the region first when needed.
    size_t Read(void* buffer, size_t n);
    // Copies up to the next CR LF (without it) and moves behind the pair; with no pair, what
    // remains of the region. At most size - 1 bytes are copied and a NUL ends them; a line
    // longer than that is cut there and the cursor stops behind what was copied. False at the
    // region's end (or with no room for one byte).
    bool ReadLine(char* buffer, size_t size);
    // Begin: start + offset; current: cursor + offset; end: the region end. The cursor stays
    // inside the region. Returns the distance from the region start.
    uint32_t Seek(int32_t offset, int origin);
    bool AtEnd() const;
    const uint8_t* GetCursor() const { return cursor_; }
    // A cursor outside the region is clamped into it.
    void SetCursor(const uint8_t* cursor);
    // Bytes from the cursor to the region end.
    size_t Remaining() const;

    void SetFileName(std::string name) {
        fileName_ = std::make_shared<const std::string>(std::move(name));
    }
    uint32_t RegionStart() const { return regionStart_; }
    void SetRegionStart(uint32_t v) { regionStart_ = v; Unmap(); }
    uint32_t RegionSize() const { return regionSize_; }
    void SetRegionSize(uint32_t v) { regionSize_ = v; Unmap(); }
    uint8_t RegionFlags() const { return regionFlags_; }
    void SetRegionFlags(uint8_t v) { regionFlags_ = v; }
    uint32_t StoredSize() const { return storedSize_; }
    void SetStoredSize(uint32_t v) { storedSize_ = v; }
    uint32_t FileSize() const { return fileSize_; }
    void SetFileSize(uint32_t v) { fileSize_ = v; }
    int32_t PackFileNumber() const { return packFileNumber_; }
    void SetPackFileNumber(int32_t v) { packFileNumber_ = v; }
    bool FromPack() const { return fromPack_; }
    void SetFromPack(bool v) { fromPack_ = v; }

private:
    // Shared by the handles on one file, so that opening a member copies no text.
    std::shared_ptr<const std::string> fileName_;
    SharedMappedFile file_;
    uint32_t fileSize_ = 0;
    uint32_t regionStart_ = 0;
    uint32_t regionSize_ = 0;
    uint8_t regionFlags_ = 0;
    uint32_t storedSize_ = 0;
    int32_t packFileNumber_ = 0;
    bool fromPack_ = false;
    const uint8_t* view_ = nullptr;
    const uint8_t* cursor_ = nullptr;
};

// The whole-file read routines over C streams. Only the new-buffer read has a loader in this
// client; the others serve the packed-file system's tools. Every read is bounded by the
// caller's buffer.
namespace xFileIO {
// n bytes from the stream into buffer, NUL-terminated (the buffer holds bufferSize bytes, so at
// most bufferSize - 1 are read). Gives the bytes read; 0 for a null stream, n = 0 or a short
// read (logged with n).
size_t sRead(std::FILE* stream, char* buffer, size_t bufferSize, size_t n);
// The file's first n bytes (n = 0: all of it) into the caller's buffer, NUL-terminated; gives
// the bytes read, 0 when the file cannot be opened (logged with the path).
size_t ReadFile(const char* path, char* buffer, size_t bufferSize, size_t n = 0);
// The whole file into a new buffer of length + 1 bytes (NUL-terminated); false and size 0 for
// a null or empty path or a file that cannot be opened.
bool ReadFileNew(const char* path, std::unique_ptr<char[]>& out, size_t& size);
// A model file's format by the tag its first 256 bytes begin with: ".Bin" 1, ".Asc" 2, ".Ase"
// 3, ".Xpm" 4, anything else 0 (also a path without an extension, and an unreadable file,
// which is logged). The short form knows only ".Bin" and ".Asc".
int ModelFileKind(const char* path);
int ModelFileKindShort(const char* path);
// Line n (from 0) of a text file, lines of at most 1,023 characters, without its line break;
// false when the file cannot be opened or has fewer lines.
bool ReadLineOf(const char* path, int n, std::string& out);
}  // namespace xFileIO
