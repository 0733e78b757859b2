/*
 * Debugging support in four parts: message channels, a tracking allocator, error boxes and a
 * binary file. Messages are formatted once and handed to each open channel whose filter shares a
 * bit with the message's mask. The allocator hides a header in front of each block, links the
 * headers into a list and keeps running totals, which can be printed through the channels. So a
 * block from DebugAlignedAlloc must go back through DebugFree and not through free.
 */
#include "core/DebugServices.h"

#include <cstdlib>
#include <cstring>

#include "platform/base/DebugOutput.h"
#include "platform/base/MessageBox.h"
#include "platform/base/Process.h"
#include "platform/fs/FileSystem.h"
#include "platform/gfx/ErrorText.h"
#include "platform/window/Window.h"

namespace rozu {

// ---- channels --------------------------------------------------------------------------------

bool cDefaultOutputChannel::Write(const char* text) {
    platform::base::OutputDebugStringA(text);
    return true;
}

namespace {
// Created on first use, inside the constructor of the first channel set. For the static set of
// DebugChannels this means it is destroyed after that set, whose destructor still closes channel
// 0.
cDefaultOutputChannel& DefaultChannel() {
    static cDefaultOutputChannel channel;
    return channel;
}
bool ValidIndex(int i) { return i >= 0 && i < kDebugChannelCount; }
}  // namespace

DebugChannelSet::DebugChannelSet() { Reset(); }

DebugChannelSet::~DebugChannelSet() { CloseChannel(0); }

void DebugChannelSet::Reset() {
    for (auto& c : channels_) c = nullptr;
    // Must be cleared before OpenChannel: with bit 0 still set, OpenChannel would return true
    // without calling Open on the channel.
    active_ = 0;
    channels_[0] = &DefaultChannel();
    OpenChannel(0);
}

bool DebugChannelSet::AddChannel(int index, cDebugMessageChannel* channel) {
    // An occupied slot is refused, slot 0 with the default channel included; it has to be removed
    // first. The set stores only the pointer, so the channel must outlive its stay here. A new
    // channel gets no messages until OpenChannel.
    if (!ValidIndex(index) || channels_[index] != nullptr) return false;
    channels_[index] = channel;
    return true;
}

void DebugChannelSet::RemoveChannel(int index) {
    if (!ValidIndex(index)) return;
    channels_[index] = nullptr;
    // The active bit has to go together with the pointer, because Print uses the channel of every
    // active bit without a null test.
    active_ &= ~(1u << index);
}

bool DebugChannelSet::OpenChannel(int index) {
    if (!ValidIndex(index)) return false;
    // Opening an open channel succeeds without a second call to its Open.
    if (active_ & (1u << index)) return true;
    // The bit is set only after Open has succeeded, so a channel that failed to open receives
    // nothing.
    if (channels_[index] == nullptr || !channels_[index]->Open()) return false;
    active_ |= 1u << index;
    return true;
}

void DebugChannelSet::CloseChannel(int index) {
    // An active bit implies a non-null slot, so the pointer needs no test of its own below.
    if (!ValidIndex(index) || !(active_ & (1u << index))) return;
    channels_[index]->Close();
    active_ &= ~(1u << index);
}

void DebugChannelSet::SetChannelFilter(int index, uint32_t mask) {
    if (cDebugMessageChannel* c = Channel(index)) c->filterMask = mask;
}
void DebugChannelSet::AddChannelFilter(int index, uint32_t bits) {
    if (cDebugMessageChannel* c = Channel(index)) c->filterMask |= bits;
}
void DebugChannelSet::RemoveChannelFilter(int index, uint32_t bits) {
    if (cDebugMessageChannel* c = Channel(index)) c->filterMask &= ~bits;
}
uint32_t DebugChannelSet::GetChannelFilter(int index) const {
    cDebugMessageChannel* c = Channel(index);
    return c ? c->filterMask : 0;
}
cDebugMessageChannel* DebugChannelSet::Channel(int index) const {
    return ValidIndex(index) ? channels_[index] : nullptr;
}

// The text is formatted before the filters are looked at, and only once however many channels take
// it. args is consumed here, so the caller cannot use it again.
void DebugChannelSet::Print(uint32_t mask, const char* format, va_list args) {
    if (active_ == 0) return;
    char text[kDebugMessageBufferSize];
    int n = std::vsnprintf(text, sizeof text, format, args);
    if (n <= 0 || n >= kDebugMessageBufferSize) return;  // empty or too long: dropped
    for (int i = 0; i < kDebugChannelCount; ++i) {
        // One common bit is enough: a filter of 6 lets mask 2 through but not mask 1. A mask of 0
        // reaches no channel.
        if ((active_ & (1u << i)) && (channels_[i]->filterMask & mask)) channels_[i]->Write(text);
    }
}

DebugChannelSet& DebugChannels() {
    static DebugChannelSet set;
    return set;
}

void DebugMessagePrintf(DebugChannelSet& set, uint32_t mask, const char* format, ...) {
    va_list args;
    va_start(args, format);
    set.Print(mask, format, args);
    va_end(args);
}

void DebugMessagePrintf(DebugChannelSet& set, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Messages without a mask count as bit 0, so they reach the channels whose filter has that
    // bit.
    set.Print(1, format, args);
    va_end(args);
}

// ---- tracking allocator ----------------------------------------------------------------------
//
// Header layout, 184 bytes before the block (fields are copied byte-wise, since a small
// alignment can leave the header unaligned):
//   0  u32  total (24 bits) | distance from the heap block's start to the header (top 8 bits)
//   4  u32  requested size
//   8  ptr  next header (newest first)
//   16 ptr  address of the previous header's next field (null for the newest)
//   24 u16  checksum
//   28 i32  source line
//   32 char source file[128]
//   160     24 guard bytes 0xAB
// After the block: 32 guard bytes 0xEF.
namespace {

constexpr int kOffTotal = 0, kOffSize = 4, kOffNext = 8, kOffPrevLink = 16, kOffChecksum = 24,
              kOffLine = 28, kOffFile = 32, kOffGuard = 160;
constexpr int kTrailingGuard = 32;

AllocationStatistics g_stats;
int g_defaultAlignment = 0;
// Start of a doubly linked list that runs through the headers themselves; a new block goes in at
// the front.
uint8_t* g_listHead = nullptr;  // newest header

// Copies bytes instead of casting the address, since reading a pointer or integer at an unaligned
// address is undefined behaviour in C++.
template <class T>
T Get(const uint8_t* h, int off) {
    T v;
    std::memcpy(&v, h + off, sizeof v);
    return v;
}
template <class T>
void Put(uint8_t* h, int off, T v) {
    std::memcpy(h + off, &v, sizeof v);
}

void Raise(int32_t& max, int32_t cur) {
    if (cur > max) max = cur;
}

}  // namespace

// Returns null for size 0, for an alignment it does not accept, for a block too large for the
// header and when malloc fails. In each of these cases the list and the statistics stay unchanged.
void* DebugAlignedAlloc(size_t size, int alignment, const char* file, int line) {
    if (size == 0) return nullptr;
    if (alignment == -1) alignment = g_defaultAlignment;
    // The bit test accepts powers of two and also 0, which means no alignment. The default
    // alignment has been put in by now, so it is checked here too.
    if (alignment < 0 || alignment > 128 || (alignment & (alignment - 1)) != 0) return nullptr;
    size_t total = size + static_cast<size_t>(alignment) + kTrackingOverhead;
    if (total >= (1u << 24)) return nullptr;  // the header keeps the total in 24 bits
    auto* heap = static_cast<uint8_t*>(std::malloc(total));
    if (heap == nullptr) return nullptr;
    // Steps past the alignment slack and the header, then rounds down. With alignment 16 and a
    // heap block at 1008: 1008 + 16 + 184 = 1208, rounded down to 1200; the header then starts at
    // 1016, a distance of 8.
    uintptr_t addr = reinterpret_cast<uintptr_t>(heap) + static_cast<uintptr_t>(alignment) +
                     kTrackingHeaderSize;
    // Skipped for 0, where the mask would clear the whole address.
    if (alignment != 0) addr &= ~static_cast<uintptr_t>(alignment - 1);
    auto* block = reinterpret_cast<uint8_t*>(addr);
    uint8_t* h = block - kTrackingHeaderSize;
    // Rounding down takes off less than one alignment, so the distance is at most 128 and fits in
    // the top 8 bits of the first word.
    uint32_t distance = static_cast<uint32_t>(h - heap);

    Put<uint32_t>(h, kOffTotal, static_cast<uint32_t>(total) | (distance << 24));
    Put<uint32_t>(h, kOffSize, static_cast<uint32_t>(size));
    Put<uint8_t*>(h, kOffNext, g_listHead);
    Put<uint8_t*>(h, kOffPrevLink, nullptr);
    // The former first header now points back at this header's next field, so that unlinking it
    // later can write there directly.
    if (g_listHead) Put<uint8_t*>(g_listHead, kOffPrevLink, h + kOffNext);
    g_listHead = h;
    // Stays 0 until ChecksumBlock is called for the block.
    Put<uint16_t>(h, kOffChecksum, 0);
    Put<int32_t>(h, kOffLine, line);
    char name[kTrackingFileNameSize] = {};
    // A longer path is cut to fit with its terminator; the buffer starts zeroed, so no stray stack
    // bytes reach the header.
    std::snprintf(name, sizeof name, "%s", file ? file : "unknown");
    std::memcpy(h + kOffFile, name, sizeof name);
    std::memset(h + kOffGuard, 0xAB, kTrackingHeaderSize - kOffGuard);
    std::memset(block + size, 0xEF, kTrailingGuard);

    g_stats.allocations += 1;
    g_stats.usedWithDebugInfo += static_cast<int32_t>(total);
    g_stats.usedByClient += static_cast<int32_t>(size);
    g_stats.required += static_cast<int32_t>(total) - 212;
    // The peaks are raised after the three current totals have been updated, so they include this
    // block.
    Raise(g_stats.maxUsedWithDebugInfo, g_stats.usedWithDebugInfo);
    Raise(g_stats.maxUsedByClient, g_stats.usedByClient);
    Raise(g_stats.maxRequired, g_stats.required);
    return block;
}

// Takes the block out of the list and the totals, then frees the heap block behind it. The pointer
// must be one that DebugAlignedAlloc returned, since the header is read at a fixed distance before
// it. Null is ignored.
void DebugFree(void* blockPtr) {
    if (blockPtr == nullptr) return;
    auto* h = static_cast<uint8_t*>(blockPtr) - kTrackingHeaderSize;
    uint32_t word = Get<uint32_t>(h, kOffTotal);
    int32_t total = static_cast<int32_t>(word & 0xFFFFFF);
    uint32_t distance = word >> 24;
    g_stats.usedByClient -= static_cast<int32_t>(Get<uint32_t>(h, kOffSize));
    g_stats.deallocations += 1;
    g_stats.usedWithDebugInfo -= total;
    // Takes off the same amount that the allocation added, so the current totals come back to
    // where they were; the peaks stay.
    g_stats.required -= total - 212;

    auto* next = Get<uint8_t*>(h, kOffNext);
    auto* prevLink = Get<uint8_t*>(h, kOffPrevLink);
    // The link is the address of the previous next field, so the unlinking is one write. Null
    // marks the newest block, for which the list head itself moves on.
    if (prevLink) {
        std::memcpy(prevLink, &next, sizeof next);
    } else {
        g_listHead = next;
    }
    if (next) Put<uint8_t*>(next, kOffPrevLink, prevLink);
    // The block and its header lie somewhere inside the heap block; the stored distance leads back
    // to the address malloc gave, the only one free accepts.
    std::free(h - distance);
}

// Takes effect for later calls that pass alignment -1. The value is not checked here; an
// unsuitable one makes those calls return null.
void SetDefaultAlignment(int alignment) { g_defaultAlignment = alignment; }

const AllocationStatistics& GetAllocationStatistics() { return g_stats; }

// Adds up the bytes of the requested size, without header or guards, and stores the sum in the
// header. The sum wraps at 16 bits, so 65535 + 1 gives 0, and it does not notice bytes that
// swapped places.
uint16_t ChecksumBlock(void* blockPtr) {
    if (blockPtr == nullptr) return 0;
    auto* block = static_cast<uint8_t*>(blockPtr);
    uint8_t* h = block - kTrackingHeaderSize;
    uint32_t size = Get<uint32_t>(h, kOffSize);
    uint16_t sum = 0;
    for (uint32_t i = 0; i < size; ++i) sum = static_cast<uint16_t>(sum + block[i]);
    Put<uint16_t>(h, kOffChecksum, sum);
    return sum;
}

void WalkAllocations() {
    for (uint8_t* h = g_listHead; h != nullptr; h = Get<uint8_t*>(h, kOffNext)) {
    }
}

// The block must come from DebugAlignedAlloc and must not be null: unlike DebugFree, this reads
// the header without a test.
TrackingHeaderInfo ReadTrackingHeader(const void* blockPtr) {
    const auto* h = static_cast<const uint8_t*>(blockPtr) - kTrackingHeaderSize;
    TrackingHeaderInfo info;
    uint32_t word = Get<uint32_t>(h, kOffTotal);
    info.total = word & 0xFFFFFF;
    info.distance = word >> 24;
    info.size = Get<uint32_t>(h, kOffSize);
    info.checksum = Get<uint16_t>(h, kOffChecksum);
    info.line = Get<int32_t>(h, kOffLine);
    // The length is bounded by the field, so the read stays inside the header even if the
    // terminator has been overwritten.
    info.file.assign(reinterpret_cast<const char*>(h + kOffFile),
                     strnlen(reinterpret_cast<const char*>(h + kOffFile), kTrackingFileNameSize));
    return info;
}

// Each line goes out as a message of its own, under the same mask. The figures are read straight
// from the running totals, so the list is not walked.
void PrintMemoryStatistics(uint32_t mask) {
    DebugChannelSet& set = DebugChannels();
    const AllocationStatistics& s = g_stats;
    DebugMessagePrintf(set, mask, "\n*** Memory Use Statistics ***\n");
    DebugMessagePrintf(set, mask, "Total Allocations: %i\n", s.allocations);
    DebugMessagePrintf(set, mask, "Total Deallocations: %i\n", s.deallocations);
    DebugMessagePrintf(set, mask, "Maximum memory used (including debug info): %i\n",
                       s.maxUsedWithDebugInfo);
    DebugMessagePrintf(set, mask, "Maximum memory used by Client: %i\n", s.maxUsedByClient);
    DebugMessagePrintf(set, mask, "Maximum memory required: %i\n", s.maxRequired);
    DebugMessagePrintf(set, mask, "Current memory used (including debug info): %i\n",
                       s.usedWithDebugInfo);
    DebugMessagePrintf(set, mask, "Current memory used by Client: %i\n", s.usedByClient);
    DebugMessagePrintf(set, mask, "Current memory required: %i\n", s.required);
    DebugMessagePrintf(set, mask, "*** End Memory Use Statistics ***\n");
}

// Unlike DebugChannelSet::Print, which drops a text that is too long, this keeps the part that
// fits in the buffer. A formatting error gives an empty string.
void FormatToString(std::string& out, const char* format, va_list args) {
    char text[kDebugMessageBufferSize];
    int n = std::vsnprintf(text, sizeof text, format, args);
    if (n < 0) text[0] = '\0';
    out.assign(text);
}

// ---- error boxes -----------------------------------------------------------------------------

int ErrorDialog(const char* title, const char* errorText, const char* comment, const char* file,
                int line) {
    namespace pb = platform::base;
    std::string program = pb::GetExecutablePath();
    if (program.empty()) program = "<unknown application>";
    char message[1024];
    std::snprintf(message, sizeof message,
                  "%s\n\nProgram : %s\nFile : %s\nLine : %d\nError: %s\nComment: %s\n\nStack:\n%s"
                  "\n\nAbort to exit (or debug), Retry to continue,\nIgnore to disregard all "
                  "occurances of this error\n",
                  title ? title : "", program.c_str(), file ? file : "", line,
                  errorText ? errorText : "", comment ? comment : "", "<stack trace disabled>");
    // Whoever reports the error can paste the whole text.
    platform::window::SetClipboardText(message);
    int answer = pb::MessageBox(message, "ERROR NOTIFICATION...",
                                pb::MB_ABORTRETRYIGNORE | pb::MB_ICONERROR | pb::MB_TASKMODAL |
                                    pb::MB_TOPMOST);
    // Retry gives 1 and Ignore 0. Any other answer leads to the second question, where Yes gives 2
    // and anything else ends the process.
    if (answer == pb::IDRETRY) return 1;
    if (answer == pb::IDIGNORE) return 0;
    int debug = pb::MessageBox("Do you wish to debug the last error?", "DEBUG OR EXIT?",
                               pb::MB_YESNO | pb::MB_ICONQUESTION);
    if (debug == pb::IDYES) return 2;
    // No value is returned after this, so the function relies on FatalExit not coming back.
    pb::FatalExit(-1);
}

int DebugErrorBox(int32_t errorCode, const char* file, int line) {
    namespace pb = platform::base;
    // A code of 0 asks for the last system error. It is read before the dialog, whose own system
    // calls could replace it.
    if (errorCode == 0)
        errorCode = pb::LastSystemError();
    const int answer = ErrorDialog("Debug Error!", platform::gfx::DXGetErrorString(errorCode),
                                   platform::gfx::DXGetErrorDescription(errorCode), file, line);
    // Put back after the dialog, so code that looks at the last error afterwards finds the one
    // that was reported.
    pb::SetLastSystemError(errorCode);
    return answer;
}

int AssertBox(const char* expression, const char* comment, const char* file, int line) {
    return ErrorDialog("Assert Failed!", expression, comment, file, line);
}

// ---- byte-mode file --------------------------------------------------------------------------

bool EngineFile::Open(const std::string& path, int mode) {
    // An object that is already open is closed first, so when the new file cannot be opened the
    // old one is gone as well.
    Close();
    static const char* const kModes[] = {"rb", "wb", "r+b", "ab", "a+b"};
    // Modes 0 to 4 pick from the table; any other number is opened as r+b, which needs an existing
    // file. mode_ still keeps the number that was passed.
    const char* m = (mode >= 0 && mode <= 4) ? kModes[mode] : "r+b";
    stream_ = platform::fs::Open(path, m);
    if (stream_ == nullptr) return false;
    mode_ = mode;
    path_ = path;
    return true;
}

void EngineFile::Close() {
    if (stream_) {
        std::fflush(stream_);
        std::fclose(stream_);
        // Cleared so that a second Close does nothing and later reads and writes fail cleanly.
        stream_ = nullptr;
    }
}

bool EngineFile::Write(const void* data, size_t n) {
    // Zero bytes succeed even with no file open or a null pointer; Read treats them the same way.
    if (n == 0) return true;
    if (data == nullptr || stream_ == nullptr) return false;
    return std::fwrite(data, 1, n, stream_) == n;
}

bool EngineFile::Read(void* data, size_t n) {
    if (n == 0) return true;
    if (data == nullptr || stream_ == nullptr) return false;
    return std::fread(data, 1, n, stream_) == n;
}

bool EngineFile::WriteInt(int32_t v) {
    // Lowest byte first, whatever the machine's own byte order: 1000, which is 0x3E8, is written
    // as E8 03 00 00.
    uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                    static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
    return Write(b, 4);
}
bool EngineFile::WriteByte(uint8_t v) { return Write(&v, 1); }
bool EngineFile::ReadInt(int32_t& v) {
    uint8_t b[4];
    if (!Read(b, 4)) return false;
    // The top byte is widened to unsigned before the shift, since a value of 128 or more moved
    // into the sign bit would overflow an int. v is written only when all four bytes were read.
    v = static_cast<int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24));
    return true;
}
bool EngineFile::ReadByte(uint8_t& v) { return Read(&v, 1); }

bool EngineFile::WriteString(const std::string& s, uint32_t* byteCount) {
    // The stored count includes the terminating zero: "abc" is written as the count 4 and then
    // four bytes, eight in all, which is the size + 5 reported through byteCount.
    if (!WriteInt(static_cast<int32_t>(s.size() + 1))) return false;
    if (!Write(s.c_str(), s.size() + 1)) return false;
    if (byteCount) *byteCount = static_cast<uint32_t>(s.size() + 5);
    return true;
}

bool EngineFile::ReadString(std::string& s) {
    int32_t n = 0;
    if (!ReadInt(n)) return false;
    // A count of 0 is a valid empty string. A negative one also empties s but answers false.
    if (n <= 0) {
        s.clear();
        return n == 0;
    }
    // Compared before the buffer is allocated, so a damaged count cannot ask for a huge amount of
    // memory.
    long remaining = Size() - Tell();
    if (n > remaining) return false;  // a count past the end of the file is refused
    std::string buf(static_cast<size_t>(n), '\0');
    if (!Read(buf.data(), buf.size())) return false;
    // Copies up to the first zero byte, which drops the stored terminator and anything after an
    // earlier zero.
    s.assign(buf.c_str());
    return true;
}

// Gives -1 when no file is open, as Size does.
long EngineFile::Tell() const { return stream_ ? std::ftell(stream_) : -1; }
// On a stream opened for both reading and writing, C asks for a seek or flush between a write and
// a following read.
bool EngineFile::Seek(long position) { return stream_ && std::fseek(stream_, position, SEEK_SET) == 0; }
bool EngineFile::SeekRelative(long offset) {
    return stream_ && std::fseek(stream_, offset, SEEK_CUR) == 0;
}
long EngineFile::Size() const {
    if (!stream_) return -1;
    // The size is found by moving to the end, so the position is remembered here and restored
    // below; ReadString relies on this when it reads on after its size check.
    long here = std::ftell(stream_);
    std::fseek(stream_, 0, SEEK_END);
    long size = std::ftell(stream_);
    std::fseek(stream_, here, SEEK_SET);
    return size;
}

}  // namespace rozu
