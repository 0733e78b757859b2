/*
 * Decides which log lines caused by outside input get written, charging each request against three
 * limits under one mutex: the kind's own line credit, a byte credit shared by all kinds, and a
 * total for the open connection. LogInputLine and AdmitInputLog ask Admit, write the note it may
 * hand back, then let the line through or drop it; InputLogBlock::Write goes through
 * AdmitInputLog. Refusals are counted per kind and surface with that kind's next grant or through
 * ReportAll. LogLine is called after the mutex is released, so file work and the line observer run
 * outside it.
 */
#include "framework/LogBudget.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "framework/Log.h"
#include "platform/base/Clock.h"

namespace {

constexpr int kLineSize = 256;  // LogLine's own bound, terminator included

// Never destroyed: kinds of other files may unlink themselves after this file's statics are gone.
std::mutex& Mutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}
// Constant-initialised, so a kind constructed while another file's statics are being set up finds
// a valid empty list to link into. Guarded by Mutex(), like the counters below.
InputLogKind* g_kinds = nullptr;

// The byte allowance, in thousandths of a byte so that every elapsed millisecond adds a whole
// number of units: kInputLogBytesPerSecond bytes a second is that many units a millisecond.
bool g_bytesStarted = false;
int64_t g_byteCredit = 0;
uint32_t g_bytesLastMs = 0;

// What the connection now open has written, and whether its end of allowance was said.
size_t g_connectionBytes = 0;
bool g_connectionFullSaid = false;

constexpr int64_t kByteUnit = 1000;
// 16,384 * 1,000 = 16,384,000 units; at 2,048 units a millisecond an empty allowance is full again
// after 8,000 ms.
constexpr int64_t kByteCap = static_cast<int64_t>(kInputLogBurstBytes) * kByteUnit;

// Call with the mutex held. The first call after start or reset grants the full burst, as there is
// no earlier time to measure from.
void RefillBytes(uint32_t now) {
    if (!g_bytesStarted) {
        g_bytesStarted = true;
        g_byteCredit = kByteCap;
    } else {
        // Unsigned subtraction survives the wrap of the tick counter: from 0xFFFFFFF0 to 0x10 is
        // 32 ms.
        const int64_t elapsed = static_cast<uint32_t>(now - g_bytesLastMs);
        g_byteCredit += elapsed * static_cast<int64_t>(kInputLogBytesPerSecond);
        if (g_byteCredit > kByteCap)
            g_byteCredit = kByteCap;
    }
    g_bytesLastMs = now;
}

size_t FormatNote(char* out, const InputLogKind& kind, uint32_t count) {
    const int n = std::snprintf(out, kLineSize, "%u more \"%s\" lines were left out of the log",
                                count, kind.Name());
    // snprintf returns the length the whole text would have had, so a longer note counts as the
    // 255 characters really in the buffer.
    return n < 0 ? 0 : (n >= kLineSize ? kLineSize - 1 : static_cast<size_t>(n));
}

}  // namespace

struct InputLogBudgetAccess {
    // Credit is held in milliseconds. With burst 10 and interval 1,000 the cap is 10,000: ten
    // lines pass at once, the eleventh waits for another 1,000 ms, and a long silence saves up no
    // more than ten.
    static void Refill(InputLogKind& k, uint32_t now) {
        const int64_t cap = static_cast<int64_t>(k.burst_) * k.intervalMs_;
        if (!k.started_) {
            k.started_ = true;
            k.credit_ = cap;
        } else {
            const int64_t elapsed = static_cast<uint32_t>(now - k.lastMs_);
            k.credit_ += elapsed;
            if (k.credit_ > cap)
                k.credit_ = cap;
        }
        k.lastMs_ = now;
    }

    // Decides under the lock; fills `note` (else leaves it empty) for the caller to write
    // first, granted or not: on a grant the kind's pending count, on the refusal that reaches
    // the connection's allowance the line that says so.
    static bool Admit(InputLogKind& k, size_t bytes, char* note) {
        note[0] = '\0';
        std::lock_guard<std::mutex> lock(Mutex());
        const uint32_t now = platform::base::GetTickCount();
        Refill(k, now);
        RefillBytes(now);
        size_t noteBytes = 0;
        // The pending count is priced together with the request, so both fit or neither goes out;
        // the extra byte is the newline LogLine adds.
        if (k.suppressed_ > 0)
            noteBytes = FormatNote(note, k, k.suppressed_) + 1;
        const int64_t cost = static_cast<int64_t>(bytes + noteBytes) * kByteUnit;
        // Nothing is spent yet, so a refusal changes only the count. A request that exceeds 16,384
        // bytes with its note fails here however long the silence, since the byte credit stops at
        // its cap.
        if (k.credit_ < static_cast<int64_t>(k.intervalMs_) || g_byteCredit < cost) {
            ++k.suppressed_;
            note[0] = '\0';
            return false;
        }
        // This total does not refill with time; BeginConnection or ResetAll clears it. The flag
        // lets the notice out once, and the notice is not charged. A smaller request can still
        // pass afterwards if it fits in what remains.
        if (g_connectionBytes + bytes + noteBytes > kInputLogBytesPerConnection) {
            ++k.suppressed_;
            note[0] = '\0';
            if (!g_connectionFullSaid) {
                g_connectionFullSaid = true;
                std::snprintf(note, kLineSize,
                              "this connection has written %zu bytes of its input to the log; "
                              "more is left out until it ends",
                              g_connectionBytes);
            }
            return false;
        }
        k.credit_ -= k.intervalMs_;
        g_byteCredit -= cost;
        g_connectionBytes += bytes + noteBytes;
        // The count now exists only in the note text, so the caller has to write it.
        k.suppressed_ = 0;
        return true;
    }

    static void Link(InputLogKind& k) {
        std::lock_guard<std::mutex> lock(Mutex());
        k.next_ = g_kinds;
        g_kinds = &k;
    }

    static void Unlink(InputLogKind& k) {
        std::lock_guard<std::mutex> lock(Mutex());
        // Walking the address of each link lets the first kind be removed in the same way as a
        // later one.
        for (InputLogKind** at = &g_kinds; *at != nullptr; at = &(*at)->next_) {
            if (*at == &k) {
                *at = k.next_;
                break;
            }
        }
    }

    static uint32_t Suppressed(const InputLogKind& k) {
        std::lock_guard<std::mutex> lock(Mutex());
        return k.suppressed_;
    }

    // Charges the shared byte credit but neither the kind's line credit nor the connection total,
    // so counts can still be written once those are used up.
    static void ReportAll() {
        std::vector<std::string> notes;
        {
            std::lock_guard<std::mutex> lock(Mutex());
            RefillBytes(platform::base::GetTickCount());
            for (InputLogKind* k = g_kinds; k != nullptr; k = k->next_) {
                if (k->suppressed_ == 0)
                    continue;
                char note[kLineSize];
                const size_t n = FormatNote(note, *k, k->suppressed_);
                const int64_t cost = static_cast<int64_t>(n + 1) * kByteUnit;
                // Stops at the first count that does not fit; it and the ones after it keep their
                // numbers for a later call.
                if (g_byteCredit < cost)
                    break;
                g_byteCredit -= cost;
                k->suppressed_ = 0;
                notes.emplace_back(note, n);
            }
        }
        for (const std::string& note : notes)
            LogLine("%s", note.c_str());
    }

    // Clearing the started flags is what refills: the next Refill or RefillBytes finds them false
    // and replaces the zero credit with the full cap.
    static void ResetAll() {
        std::lock_guard<std::mutex> lock(Mutex());
        for (InputLogKind* k = g_kinds; k != nullptr; k = k->next_) {
            k->started_ = false;
            k->credit_ = 0;
            k->suppressed_ = 0;
        }
        g_bytesStarted = false;
        g_byteCredit = 0;
        g_connectionBytes = 0;
        g_connectionFullSaid = false;
    }

    static void BeginConnection() {
        std::lock_guard<std::mutex> lock(Mutex());
        g_connectionBytes = 0;
        g_connectionFullSaid = false;
    }
};

// Both values are raised to at least 1: a zero burst would make the cap 0 and refuse every line,
// and a zero interval would make lines cost nothing.
InputLogKind::InputLogKind(const char* name, int burst, uint32_t intervalMs)
    : name_(name), burst_(burst < 1 ? 1 : burst), intervalMs_(intervalMs < 1 ? 1 : intervalMs) {
    InputLogBudgetAccess::Link(*this);
}

InputLogKind::~InputLogKind() {
    InputLogBudgetAccess::Unlink(*this);
}

uint32_t InputLogKind::Suppressed() const {
    return InputLogBudgetAccess::Suppressed(*this);
}

// Formats before asking, because the price is the length as written: at most 255 characters plus
// the newline. A pending count goes out first and so stands ahead of the line that released it.
int LogInputLine(InputLogKind& kind, const char* format, ...) {
    char line[kLineSize];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n < 0)
        line[0] = '\0';
    const size_t len = n < 0 ? 0 : (n >= kLineSize ? kLineSize - 1 : static_cast<size_t>(n));
    char note[kLineSize];
    const bool granted = InputLogBudgetAccess::Admit(kind, len + 1, note);
    if (note[0] != '\0')
        LogLine("%s", note);
    if (!granted)
        return 0;
    LogLine("%s", line);
    return 1;
}

bool AdmitInputLog(InputLogKind& kind, size_t bytes) {
    char note[kLineSize];
    const bool granted = InputLogBudgetAccess::Admit(kind, bytes, note);
    if (note[0] != '\0')
        LogLine("%s", note);
    return granted;
}

void InputLogBlock::Add(const char* format, ...) {
    char line[kLineSize];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n < 0)
        line[0] = '\0';
    lines_.emplace_back(line);
    bytes_ += lines_.back().size() + 1;
}

// One admission spends one line credit however many lines the block holds. The lines stay in the
// block, so a second granted Write would print them again.
bool InputLogBlock::Write(InputLogKind& kind) {
    if (!AdmitInputLog(kind, bytes_))
        return false;
    for (const std::string& line : lines_)
        LogLine("%s", line.c_str());
    return true;
}

void ReportSuppressedInputLogs() {
    InputLogBudgetAccess::ReportAll();
}

void BeginInputLogConnection() {
    InputLogBudgetAccess::BeginConnection();
}

void ResetInputLogBudget() {
    InputLogBudgetAccess::ResetAll();
}
