#pragma once
// One budget for the log lines that outside input causes (server packets, login replies, bytes
// on the wire). Each such line kind may speak in a short burst and then about once a second; what
// it was refused is counted and written, as one line, the next time the kind speaks. All kinds
// together also draw on one byte allowance, so that no input stream can grow the log faster than
// kInputLogBytesPerSecond (after a first kInputLogBurstBytes). Lines are never cut: a line or a
// block of lines is written whole or not at all, so the first occurrences stay whole.
//
// Time comes from the platform tick clock (platform::base::GetTickCount), which tests replace.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int kInputLogBurst = 10;              // lines (or blocks) of one kind before the rate
constexpr uint32_t kInputLogIntervalMs = 1000;  // then one a second
constexpr size_t kInputLogBurstBytes = 16384;   // all kinds together, before the rate
constexpr size_t kInputLogBytesPerSecond = 2048;
// And each server connection, for its whole life: a slow drip of bad input, which the rate lets
// through, cannot grow the log without end either. Reaching it is said in one line; the counts of
// what was left out are still written when the connection ends.
constexpr size_t kInputLogBytesPerConnection = 256 * 1024;

// A line kind: a static object at its call site. Kinds link themselves into one list so that
// pending counts can be written when a connection ends.
class InputLogKind {
public:
    explicit InputLogKind(const char* name, int burst = kInputLogBurst,
                          uint32_t intervalMs = kInputLogIntervalMs);
    ~InputLogKind();
    InputLogKind(const InputLogKind&) = delete;
    InputLogKind& operator=(const InputLogKind&) = delete;

    const char* Name() const { return name_; }
    // Lines refused since the kind last spoke (or since the count was written).
    uint32_t Suppressed() const;

private:
    friend struct InputLogBudgetAccess;
    const char* name_;
    int burst_;
    uint32_t intervalMs_;
    bool started_ = false;
    int64_t credit_ = 0;  // in line-milliseconds: a line costs intervalMs_
    uint32_t lastMs_ = 0;
    uint32_t suppressed_ = 0;
    InputLogKind* next_ = nullptr;
};

// Formats one line and writes it through LogLine when the kind and the byte allowance let it;
// returns 1 when written, 0 when refused (counted).
int LogInputLine(InputLogKind& kind, const char* format, ...) __attribute__((format(printf, 2, 3)));

// For a site that writes something other than one LogLine (a hex dump, several files): asks for
// `bytes` at once. True when granted (the kind's pending count has then been written); false
// when refused (counted as one suppressed line).
bool AdmitInputLog(InputLogKind& kind, size_t bytes);

// Several lines that belong together (one bad record's dump): formatted first, then written
// whole under one admission, or counted as one suppressed entry.
class InputLogBlock {
public:
    void Add(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // True when written.
    bool Write(InputLogKind& kind);

private:
    std::vector<std::string> lines_;
    size_t bytes_ = 0;
};

// Writes the pending count of every kind that has one (within the byte allowance); the rest stay
// pending. Called when a connection ends, so that a flood followed by silence is still reported.
void ReportSuppressedInputLogs();

// A server connection starts: its own allowance of kInputLogBytesPerConnection begins.
void BeginInputLogConnection();

// Forgets every kind's counts and refills the allowance (a fresh log).
void ResetInputLogBudget();
