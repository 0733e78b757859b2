#pragma once
// The process log and the bounded string routines that every part of the client uses.
#include <cstdint>
#include <cstddef>

// The name of the log file, relative to the working directory (16 bytes; "log2.txt" when empty).
char* LogFileNameBuffer();
constexpr int kLogFileNameSize = 16;

// Appends one formatted line (at most 255 characters) to the process log.
int LogLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void TruncateLogFile();
// Sees every line LogLine and LogLineStamped write (before the stamp), on the writer's thread;
// scripted runs wait on it. Returns the observer it replaced; nullptr for none.
using LogLineObserver = void (*)(const char* line);
LogLineObserver SetLogLineObserver(LogLineObserver observer);
int LogToFile(const char* fileName, const char* format, ...) __attribute__((format(printf, 2, 3)));
int LogLineStamped(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Compiled out: the object trace was a debug build's alone. Inline and empty, so the call sites
// on the packet and frame paths cost nothing.
inline void ObjectDebugPrint(const char*, ...) __attribute__((format(printf, 1, 2)));
inline void ObjectDebugPrint(const char*, ...) {}
void TraceStub(const char* format);

// Bounded copy with a terminating NUL; max -1 for none.
void safe_strcpy(char* dst, const char* src, int dstSize, int max = -1);
// Bounded formatted print: true when the whole text fitted; on overflow the buffer is cleared.
bool safe_sprintf(char* dst, int dstSize, const char* format, ...) __attribute__((format(printf, 3, 4)));
int ZeroFillCopy(void* dst, const void* src, int srcLen, int dstSize);
bool IsChosicCode(int64_t code);

// Formats into a 256-byte buffer and writes to the debugger output.
void DebugOutputPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
