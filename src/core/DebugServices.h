#pragma once
// The engine core's diagnostics: 32 debug message channels behind one printf-style entry point,
// a tracking allocator that tags each block with its source location and keeps statistics,
// error and assertion boxes, and a byte-mode file stream. Nothing here writes the process log.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

namespace rozu {

class cDebugMessageChannel {
public:
    virtual ~cDebugMessageChannel() = default;
    virtual bool Open() { return true; }
    virtual void Close() {}
    virtual bool Write(const char* text) = 0;
    uint32_t filterMask = 0;
};

// Hands every text to the debugger output.
class cDefaultOutputChannel : public cDebugMessageChannel {
public:
    cDefaultOutputChannel() { filterMask = 0xFFFFFFFFu; }
    bool Write(const char* text) override;
};

constexpr int kDebugChannelCount = 32;
constexpr int kDebugMessageBufferSize = 2048;

class DebugChannelSet {
public:
    DebugChannelSet();  // the default output channel at index 0, open
    ~DebugChannelSet();
    bool AddChannel(int index, cDebugMessageChannel* channel);
    void RemoveChannel(int index);
    bool OpenChannel(int index);
    void CloseChannel(int index);
    void SetChannelFilter(int index, uint32_t mask);
    void AddChannelFilter(int index, uint32_t bits);
    void RemoveChannelFilter(int index, uint32_t bits);
    uint32_t GetChannelFilter(int index) const;
    uint32_t ActiveMask() const { return active_; }
    cDebugMessageChannel* Channel(int index) const;
    void Reset();  // back to the state after construction

    void Print(uint32_t mask, const char* format, va_list args);

private:
    cDebugMessageChannel* channels_[kDebugChannelCount];
    uint32_t active_ = 0;
};

// The one channel set of the process.
DebugChannelSet& DebugChannels();

void DebugMessagePrintf(DebugChannelSet& set, uint32_t mask, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void DebugMessagePrintf(DebugChannelSet& set, const char* format, ...)
    __attribute__((format(printf, 2, 3)));  // mask 1

// Tracking allocator. Every block carries a 184-byte header before it and 32 guard bytes after.
constexpr int kTrackingHeaderSize = 184;
constexpr int kTrackingOverhead = 216;  // header, trailing guard
constexpr int kTrackingFileNameSize = 128;

struct AllocationStatistics {
    int32_t allocations = 0;
    int32_t deallocations = 0;
    int32_t usedWithDebugInfo = 0;
    int32_t maxUsedWithDebugInfo = 0;
    int32_t usedByClient = 0;
    int32_t maxUsedByClient = 0;
    int32_t required = 0;
    int32_t maxRequired = 0;
};

void* DebugAlignedAlloc(size_t size, int alignment, const char* file, int line);
void DebugFree(void* block);
void SetDefaultAlignment(int alignment);
const AllocationStatistics& GetAllocationStatistics();
uint16_t ChecksumBlock(void* block);
void WalkAllocations();
void PrintMemoryStatistics(uint32_t mask);

// What a block's header records (for diagnostics and tests).
struct TrackingHeaderInfo {
    uint32_t total = 0;
    uint32_t distance = 0;
    uint32_t size = 0;
    uint16_t checksum = 0;
    int32_t line = 0;
    std::string file;
};
TrackingHeaderInfo ReadTrackingHeader(const void* block);

// printf into a 2,048-byte buffer; a longer text is cut to 2,047 characters.
void FormatToString(std::string& out, const char* format, va_list args);

// Error boxes: 0 ignore from now on, 1 continue, 2 break into the debugger; abort + no ends the
// process with exit code -1.
int ErrorDialog(const char* title, const char* errorText, const char* comment, const char* file,
                int line);
int DebugErrorBox(int32_t errorCode, const char* file, int line);
int AssertBox(const char* expression, const char* comment, const char* file, int line);

// A file opened in byte mode.
class EngineFile {
public:
    ~EngineFile() { Close(); }
    bool Open(const std::string& path, int mode);  // 0 rb, 1 wb, 2 r+b, 3 ab, 4 a+b
    void Close();
    bool IsOpen() const { return stream_ != nullptr; }
    bool Write(const void* data, size_t n);
    bool Read(void* data, size_t n);
    bool WriteInt(int32_t v);
    bool WriteByte(uint8_t v);
    bool ReadInt(int32_t& v);
    bool ReadByte(uint8_t& v);
    bool WriteString(const std::string& s, uint32_t* byteCount);
    bool ReadString(std::string& s);
    long Tell() const;
    bool Seek(long position);
    bool SeekRelative(long offset);
    long Size() const;
    int Mode() const { return mode_; }
    const std::string& Path() const { return path_; }

private:
    int mode_ = 0;
    std::FILE* stream_ = nullptr;
    std::string path_;
};

}  // namespace rozu
