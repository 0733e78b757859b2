#pragma once
// Trace texts: the printf formats of the client's debug trace points, read once from the
// workbook "TqLog.xls" (one worksheet per channel, number and text per row) and printed to the
// debugger output. A stored text is checked against the arguments of its call site before it
// is used as a format; a text whose conversions do not fit them is printed as it is.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>

class LogMgr {
public:
    // The singleton, created (and the workbook read) on first use.
    static LogMgr& Get();
    // Drops the singleton so that the next Get reads the workbook again (tests).
    static void DestroyForTests();
    ~LogMgr();

    static uint32_t MakeKey(int channel, int number) {
        return static_cast<uint32_t>(channel) << 16 | (static_cast<uint32_t>(number) & 0xFFFF);
    }
    // Null while disabled or when the key has no text.
    const char* GetTraceText(uint32_t key) const;
    void SetEnabled(bool enabled) {
        enabled_ = enabled;
        traceState = enabled ? 1 : 0;
    }
    bool IsEnabled() const { return enabled_; }
    size_t TextCount() const { return texts_.size(); }
    // What a trace point reads before it calls anything: -1 while the singleton is not made (the
    // first trace makes it, as Get does), else whether tracing is on. Packets and frames pass
    // trace points all the time, and with tracing off they cost one load and a branch.
    static inline signed char traceState = -1;

    LogMgr(const LogMgr&) = delete;
    LogMgr& operator=(const LogMgr&) = delete;

private:
    LogMgr();
    void Load();

    std::map<uint32_t, std::string> texts_;
    bool enabled_ = false;
};

// One argument of a trace point, with the kind its conversion must have.
struct TraceArg {
    enum Kind { kInt, kDouble, kString } kind;
    int64_t i = 0;
    double d = 0;
    const char* s = nullptr;

    TraceArg(int v) : kind(kInt), i(v) {}
    TraceArg(unsigned v) : kind(kInt), i(v) {}
    TraceArg(long v) : kind(kInt), i(v) {}
    TraceArg(unsigned long v) : kind(kInt), i(static_cast<int64_t>(v)) {}
    TraceArg(long long v) : kind(kInt), i(v) {}
    TraceArg(unsigned long long v) : kind(kInt), i(static_cast<int64_t>(v)) {}
    TraceArg(double v) : kind(kDouble), d(v) {}
    TraceArg(const char* v) : kind(kString), s(v ? v : "(null)") {}
    TraceArg(const std::string& v) : kind(kString), s(v.c_str()) {}
};

// Formats text with the arguments when every conversion fits the next argument's kind (and
// there are enough of them); otherwise copies the text as it is. Always terminated, never past
// outSize. Returns true when the arguments were applied.
bool FormatTraceText(const char* text, const TraceArg* args, size_t count, char* out,
                     size_t outSize);

// The trace print of every using subsystem: looks up (channel, number) and, when a text exists,
// formats it into 512 bytes and sends it to the debugger output.
void TracePrintOn(int channel, int number, std::initializer_list<TraceArg> args);
inline void TracePrint(int channel, int number, std::initializer_list<TraceArg> args = {}) {
    if (LogMgr::traceState != 0)
        TracePrintOn(channel, number, args);
}
