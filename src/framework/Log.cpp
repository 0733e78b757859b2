#include "framework/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "framework/HeldCalls.h"
#include "platform/base/DebugOutput.h"
#include "platform/fs/FileSystem.h"

namespace {

constexpr const char* kFallbackLogName = "log2.txt";
constexpr int kLineBufferSize = 256;
constexpr int kLogToFileBufferSize = 1024;
constexpr int kStampBufferSize = 128;

// Formats into a fixed buffer; a text longer than the buffer is cut at size - 1 characters.
void FormatCut(char* buffer, int size, const char* format, va_list args) {
    std::memset(buffer, 0, static_cast<size_t>(size));
    int n = std::vsnprintf(buffer, static_cast<size_t>(size), format, args);
    if (n < 0)
        buffer[0] = '\0';
    buffer[size - 1] = '\0';
}

std::atomic<LogLineObserver> g_lineObserver{nullptr};

void Observe(const char* line) {
    if (LogLineObserver observer = g_lineObserver.load())
        observer(line);
}

const char* EnsureLogFileName() {
    char* name = LogFileNameBuffer();
    if (name[0] == '\0')
        safe_sprintf(name, kLogFileNameSize, "%s", kFallbackLogName);
    return name;
}

// The log file stays open between lines: opening, seeking and closing it for every line cost
// more than the line itself on paths that log each server answer. Each line is flushed at once
// (the roads read the file while the client runs), and the file is opened again whenever the
// name changes or no longer names the held file (removed, replaced, another working
// directory), so every line lands where opening the file afresh would have put it.
class HeldLogFile {
public:
    bool Append(const char* name, const char* line, const char* stamp) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!file_ || std::strncmp(name, name_, kLogFileNameSize) != 0 ||
            !platform::fs::StillNames(file_, name)) {
            Close();
            file_ = std::fopen(name, "a");
            if (file_ == nullptr)
                return false;
            // Not through safe_sprintf: its failure line would come back here under the lock.
            std::strncpy(name_, name, kLogFileNameSize - 1);
            name_[kLogFileNameSize - 1] = '\0';
        }
        if (stamp)
            std::fprintf(file_, "%s (%s)\n", line, stamp);
        else
            std::fprintf(file_, "%s\n", line);
        std::fflush(file_);
        return true;
    }

private:
    void Close() {
        if (file_)
            std::fclose(file_);
        file_ = nullptr;
        name_[0] = '\0';
    }

    std::mutex mutex_;
    std::FILE* file_ = nullptr;
    char name_[kLogFileNameSize] = {};
};

HeldLogFile& TheLogFile() {
    static HeldLogFile* file = new HeldLogFile;  // never destroyed: lines may come at exit
    return *file;
}

}  // namespace

LogLineObserver SetLogLineObserver(LogLineObserver observer) {
    return g_lineObserver.exchange(observer);
}

char* LogFileNameBuffer() {
    static char name[kLogFileNameSize] = {};
    return name;
}

int LogLine(const char* format, ...) {
    char line[kLineBufferSize];
    va_list args;
    va_start(args, format);
    FormatCut(line, kLineBufferSize, format, args);
    va_end(args);
    if (HeldCalls* held = HeldCallsOfThisThread()) {
        held->Add([text = std::string(line)] { LogLine("%s", text.c_str()); });
        return 1;
    }
    if (!TheLogFile().Append(EnsureLogFileName(), line, nullptr))
        return 0;
    Observe(line);
    return 1;
}

void TruncateLogFile() {
    const char* name = LogFileNameBuffer();
    if (name[0] == '\0')
        name = kFallbackLogName;
    std::FILE* file = std::fopen(name, "wb");
    if (file != nullptr)
        std::fclose(file);
}

int LogToFile(const char* fileName, const char* format, ...) {
    if (fileName == nullptr)
        return 0;
    std::FILE* file = std::fopen(fileName, "a+");
    if (file == nullptr)
        return 0;
    char line[kLogToFileBufferSize];
    va_list args;
    va_start(args, format);
    FormatCut(line, kLogToFileBufferSize, format, args);
    va_end(args);
    std::fseek(file, 0, SEEK_END);
    std::fprintf(file, "%s\n", line);
    std::fclose(file);
    return 1;
}

int LogLineStamped(const char* format, ...) {
    char line[kLineBufferSize];
    va_list args;
    va_start(args, format);
    FormatCut(line, kLineBufferSize, format, args);
    va_end(args);

    // The stamp is wall-clock local time, meant for a human reading the file.
    char stamp[kStampBufferSize] = {};
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (const std::tm* t = std::localtime(&now))
        local = *t;
    std::snprintf(stamp, sizeof stamp, "%02d-%02d_%02d:%02d:%02d", local.tm_mon + 1, local.tm_mday,
                  local.tm_hour, local.tm_min, local.tm_sec);

    if (!TheLogFile().Append(EnsureLogFileName(), line, stamp))
        return 0;
    Observe(line);
    return 1;
}

// Both sinks keep their call sites' texts but print nothing: they sit on per-frame paths.
void TraceStub(const char*) {}

void safe_strcpy(char* dst, const char* src, int dstSize, int max) {
    if (dst == src || src == nullptr)
        return;
    if (dst == nullptr || dstSize <= 0) {
        LogLine("safe_strcpy() ERROR1 : %d - %s", dstSize, src);
        return;
    }
    if (src[0] == '\0') {
        std::memset(dst, 0, static_cast<size_t>(dstSize));
        return;
    }
    size_t bound = static_cast<size_t>(dstSize - 1);
    if (max != -1 && max >= 0 && static_cast<size_t>(max) < bound)
        bound = static_cast<size_t>(max);
    // Never read past the bound: the source need not be terminated within it.
    size_t n = 0;
    while (n < bound && src[n] != '\0')
        ++n;
    std::memmove(dst, src, n);
    dst[n] = '\0';
}

bool safe_sprintf(char* dst, int dstSize, const char* format, ...) {
    if (dst == nullptr || dstSize <= 0)
        return false;
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(dst, static_cast<size_t>(dstSize), format, args);
    va_end(args);
    // A text that needs the last byte for itself does not fit with its terminator: it would lose
    // its last character, so it counts as an overflow like any longer one.
    if (n < 0 || n >= dstSize) {
        std::memset(dst, 0, static_cast<size_t>(dstSize));
        LogLine("safe_sprintf !!!!!! : %s", format);
        return false;
    }
    dst[dstSize - 1] = '\0';
    return true;
}

int ZeroFillCopy(void* dst, const void* src, int srcLen, int dstSize) {
    if (dst == nullptr || dstSize <= 0)
        return 0;
    std::memset(dst, 0, static_cast<size_t>(dstSize));
    if (src != nullptr && srcLen > 0) {
        int n = srcLen < dstSize ? srcLen : dstSize;
        std::memcpy(dst, src, static_cast<size_t>(n));
        return n;
    }
    return 0;
}

bool IsChosicCode(int64_t code) {
    if (code < 0)
        return false;
    int64_t t = (code / 10000) % 10;
    int64_t g = code / 100000;
    if (t < 3 || t > 5)
        return false;
    switch (g) {
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 8:
        case 9:
            return true;
        default:
            return false;
    }
}

void DebugOutputPrintf(const char* format, ...) {
    char text[kLineBufferSize];
    va_list args;
    va_start(args, format);
    FormatCut(text, kLineBufferSize, format, args);
    va_end(args);
    platform::base::OutputDebugStringA(text);
}
