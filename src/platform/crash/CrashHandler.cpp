/*
 * Catches fatal signals, writes a text dump while the process is dying, and reads such dumps back
 * on a later start. InstallCrashHandler opens the folder, warms up the unwinder and registers
 * Handler. Handler lets one thread claim the crash, starts the alarm, writes the facts, the
 * backtrace and the memory map, runs the filter and ends through EndBySignal. It takes folder,
 * note, filter and time limit from globals, which are therefore prepared outside the signal.
 * ReadCrashDump looks for the line prefixes that Handler writes, so the two must change together.
 */
#include "platform/crash/CrashHandler.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace platform::crash {
namespace {

// g_previous runs parallel to this list: entry i keeps the action that kSignals[i] had before
// installation.
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kMaxFrames = 64;
constexpr size_t kAltStackSize = 256 * 1024;

char g_dumpDirectory[1024] = "";
// The dump folder, opened at installation: the handler only has to create a file in it.
int g_dumpFolder = -1;
std::atomic<unsigned> g_alarmSeconds{10};
std::atomic<CrashFilter> g_filter{nullptr};
// The thread id of the thread that claimed the crash, 0 while there is none.
std::atomic<int> g_inHandler{0};
// The signal being handled and the dump being written, for the alarm's handler.
volatile sig_atomic_t g_crashSignal = 0;
volatile sig_atomic_t g_dumpFd = -1;
// The program's note: two buffers, so that a handler never reads one half-written.
constexpr size_t kNoteSize = 256;
char g_notes[2][kNoteSize] = {};
std::atomic<int> g_noteIndex{0};
bool g_installed = false;
struct sigaction g_previous[sizeof kSignals / sizeof kSignals[0]];

thread_local void* t_altStack = nullptr;

// Async-signal-safe text building: fixed buffers, no allocation, no locale.
class Text {
public:
    void Add(const char* s) {
        while (*s && len_ < sizeof buf_ - 1) {
            buf_[len_++] = *s++;
        }
        buf_[len_] = 0;
    }
    // Digits are produced lowest first into tmp and copied out backwards; width pads with leading
    // zeros, so Dec(5, 2) adds "05". A 64-bit value needs at most 20 digits, so tmp holds it.
    void Dec(uint64_t v, int width = 0) {
        char tmp[24];
        int n = 0;
        do {
            tmp[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v && n < 24);
        while (n < width && n < 24) {
            tmp[n++] = '0';
        }
        while (n > 0 && len_ < sizeof buf_ - 1) {
            buf_[len_++] = tmp[--n];
        }
        buf_[len_] = 0;
    }
    void Hex(uint64_t v) {
        Add("0x");
        char tmp[17];
        int n = 0;
        do {
            tmp[n++] = "0123456789abcdef"[v & 0xF];
            v >>= 4;
        } while (v);
        while (n > 0 && len_ < sizeof buf_ - 1) {
            buf_[len_++] = tmp[--n];
        }
        buf_[len_] = 0;
    }
    const char* c_str() const { return buf_; }
    size_t size() const { return len_; }
    void Clear() {
        len_ = 0;
        buf_[0] = 0;
    }

private:
    // Room for the longest dump path: a folder of up to 1023 bytes, a slash and the file name.
    // Longer text is cut at the end, still NUL-terminated.
    char buf_[1200] = {};
    size_t len_ = 0;
};

// Continues after partial writes. An error drops the rest silently, so a full disk shortens the
// dump but does not keep the handler from finishing.
void WriteAll(int fd, const char* data, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, data, n);
        if (w <= 0) {
            return;
        }
        data += w;
        n -= static_cast<size_t>(w);
    }
}

const char* SignalName(int sig) {
    switch (sig) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGBUS:
            return "SIGBUS";
        case SIGILL:
            return "SIGILL";
        case SIGFPE:
            return "SIGFPE";
        case SIGABRT:
            return "SIGABRT";
        default:
            return "?";
    }
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(int64_t z, int& y, unsigned& m, unsigned& d) {
    // Shifts the count to start at 0000-03-01, so that the leap day falls at the end of a counted
    // year. Day 0 becomes 719468: era 4, doe 135080, yoe 369, doy 306, mp 10, which gives day 1,
    // month 1 and, with one added for January, the year 1970.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// The program counter saved when the signal interrupted the thread. The backtrace starts inside
// the handler instead, so this value is what marks the faulting instruction; 0 on other machines.
uintptr_t CodeAddress(void* uc) {
#if defined(__x86_64__)
    return static_cast<uintptr_t>(static_cast<ucontext_t*>(uc)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return static_cast<uintptr_t>(static_cast<ucontext_t*>(uc)->uc_mcontext.pc);
#else
    (void)uc;
    return 0;
#endif
}

char g_dumpPath[1200];

// Ends the process by the signal itself, with its default action (a core dump where the system
// keeps them), whatever the program had installed for it.
[[noreturn]] void EndBySignal(int sig) {
    // The default action is set before the signal is unblocked: one that is already pending
    // arrives at the unblocking and must not enter the program's handler again.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(sig);
    ::_exit(128 + sig);  // not reached: the default action of every handled signal ends us
}

// Runs when Handler overstays its time. The process still ends by the original crash signal, so
// its exit status names the fault and not the timeout.
void OnAlarm(int) {
    static const char kLate[] = "the crash handler ran out of time\n";
    if (g_dumpFd >= 0)
        WriteAll(g_dumpFd, kLate, sizeof kLate - 1);
    WriteAll(2, kLate, sizeof kLate - 1);
    EndBySignal(g_crashSignal ? static_cast<int>(g_crashSignal) : SIGALRM);
}

// Replaces whatever SIGALRM action the program had; nothing restores it, since the process is
// about to end. The signal is unblocked here because the faulting thread may have had it masked,
// and the time limit would then depend on some other thread taking it.
void StartAlarm() {
    struct sigaction sa {};
    sa.sa_handler = OnAlarm;
    sa.sa_flags = SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGALRM, &sa, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGALRM);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::alarm(g_alarmSeconds.load());
}

void Handler(int sig, siginfo_t* info, void* uc) {
    int self = static_cast<int>(::gettid());
    int owner = 0;
    // Only the first thread to fault swaps 0 for its id and goes on. On failure, owner receives
    // the id already stored, which tells a nested fault from a crash in a second thread.
    if (!g_inHandler.compare_exchange_strong(owner, self)) {
        if (owner == self) {
            // A fault inside the dump writer or the filter: end at once.
            static const char kNested[] = "fatal fault while handling a crash\n";
            WriteAll(2, kNested, sizeof kNested - 1);
            EndBySignal(g_crashSignal ? static_cast<int>(g_crashSignal) : sig);
        }
        // Another thread is writing its dump; it ends the process when it is done (or its
        // alarm does).
        while (true) {
            timespec pause{0, 10 * 1000 * 1000};
            ::nanosleep(&pause, nullptr);
        }
    }
    // Set before the alarm starts, because OnAlarm reads it to choose the signal to end by.
    g_crashSignal = sig;
    StartAlarm();

    CrashContext ctx;
    ctx.signal = sig;
    ctx.code = info ? info->si_code : 0;
    ctx.faultAddress = info ? reinterpret_cast<uintptr_t>(info->si_addr) : 0;
    // For an abort, si_addr shares its storage with the sender's process and user ids, so it would
    // not be an address.
    if (sig == SIGABRT) {
        ctx.faultAddress = 0;
    }
    ctx.codeAddress = uc ? CodeAddress(uc) : 0;
    // Static keeps the array off the alternate stack; one copy is enough because a single thread
    // gets past the claim above.
    static void* frames[kMaxFrames];
    ctx.frames = frames;

    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    int64_t secs = now.tv_sec;
    int year;
    unsigned month, day;
    // The date is worked out by hand because gmtime and strftime are not async-signal-safe. The
    // remainder gives the time: 47109 seconds into the day yields 13, 5 and 9, written as
    // "130509".
    CivilFromDays(secs / 86400, year, month, day);
    int64_t sod = secs % 86400;

    Text name;
    name.Add("crash_");
    name.Dec(static_cast<uint64_t>(::getpid()));
    name.Add("_");
    name.Dec(static_cast<uint64_t>(year), 4);
    name.Dec(month, 2);
    name.Dec(day, 2);
    name.Add("_");
    name.Dec(static_cast<uint64_t>(sod / 3600), 2);
    name.Dec(static_cast<uint64_t>(sod / 60 % 60), 2);
    name.Dec(static_cast<uint64_t>(sod % 60), 2);
    name.Add(".dmp");
    Text path;
    if (g_dumpDirectory[0]) {
        path.Add(g_dumpDirectory);
        path.Add("/");
    }
    path.Add(name.c_str());
    std::memcpy(g_dumpPath, path.c_str(), path.size() + 1);

    const int folder = g_dumpFolder >= 0 ? g_dumpFolder : AT_FDCWD;
    // Opened relative to the folder's descriptor, so a change of working directory has no effect.
    // g_dumpPath is only the text handed to the filter.
    int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    g_dumpFd = fd;
    if (fd >= 0) {
        ctx.dumpPath = g_dumpPath;
        // The facts first: whatever blocks later (the unwinder walks the loader's tables), the
        // next start has these.
        Text t;
        t.Add("signal ");
        t.Dec(static_cast<uint64_t>(sig));
        t.Add(" (");
        t.Add(SignalName(sig));
        t.Add(")\ncode ");
        // Dec takes unsigned values, so the sign is written as a word: -6 becomes "6 (negative)".
        t.Dec(static_cast<uint64_t>(ctx.code < 0 ? -ctx.code : ctx.code));
        t.Add(ctx.code < 0 ? " (negative)" : "");
        t.Add("\nfault address ");
        t.Hex(ctx.faultAddress);
        t.Add("\ncode address ");
        t.Hex(ctx.codeAddress);
        t.Add("\npid ");
        t.Dec(static_cast<uint64_t>(::getpid()));
        t.Add("\ntime ");
        t.Dec(static_cast<uint64_t>(year), 4);
        t.Add("-");
        t.Dec(month, 2);
        t.Add("-");
        t.Dec(day, 2);
        t.Add(" ");
        t.Dec(static_cast<uint64_t>(sod / 3600), 2);
        t.Add(":");
        t.Dec(static_cast<uint64_t>(sod / 60 % 60), 2);
        t.Add(":");
        t.Dec(static_cast<uint64_t>(sod % 60), 2);
        t.Add(" UTC\nepoch ");
        t.Dec(static_cast<uint64_t>(secs < 0 ? 0 : secs));
        t.Add("\nnote ");
        t.Add(g_notes[g_noteIndex.load() & 1]);
        t.Add("\n");
        WriteAll(fd, t.c_str(), t.size());
    }
    // Taken even when no dump could be opened, since the filter receives the frames too.
    ctx.frameCount = ::backtrace(frames, kMaxFrames);
    if (fd >= 0) {
        Text t;
        t.Add("backtrace ");
        t.Dec(static_cast<uint64_t>(ctx.frameCount));
        t.Add(" frames\n");
        WriteAll(fd, t.c_str(), t.size());
        ::backtrace_symbols_fd(frames, ctx.frameCount, fd);
        static const char kMaps[] = "memory map\n";
        WriteAll(fd, kMaps, sizeof kMaps - 1);
        // The load addresses differ from run to run, so the map is needed to match the backtrace's
        // addresses to their modules.
        int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
        if (maps >= 0) {
            static char buf[4096];
            ssize_t n;
            while ((n = ::read(maps, buf, sizeof buf)) > 0) {
                WriteAll(fd, buf, static_cast<size_t>(n));
            }
            ::close(maps);
        }
        // Written before the filter runs, so a filter that hangs or faults still leaves a dump
        // that ReadCrashDump reports as complete.
        static const char kEnd[] = "end\n";
        WriteAll(fd, kEnd, sizeof kEnd - 1);
    }

    if (CrashFilter filter = g_filter.load()) {
        filter(ctx);
    }
    if (fd >= 0) {
        // Cleared before the close, so that an alarm arriving in between does not write to a
        // closed descriptor.
        g_dumpFd = -1;
        ::close(fd);
    }
    EndBySignal(sig);
}

}  // namespace

// Handler needs this stack when the thread's own is exhausted, as there is then no room for a
// signal frame. Repeated calls on one thread keep the first mapping.
bool EnableAlternateStackForThisThread() {
    if (t_altStack) {
        return true;
    }
    void* mem =
        ::mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mem == MAP_FAILED) {
        return false;
    }
    stack_t ss{};
    ss.ss_sp = mem;
    ss.ss_size = kAltStackSize;
    if (::sigaltstack(&ss, nullptr) != 0) {
        ::munmap(mem, kAltStackSize);
        return false;
    }
    t_altStack = mem;
    return true;
}

bool InstallCrashHandler(const CrashSettings& settings) {
    const char* dir = settings.dumpDirectory ? settings.dumpDirectory : "";
    size_t n = std::strlen(dir);
    if (n >= sizeof g_dumpDirectory) {
        return false;
    }
    // Length and folder are checked before any global changes, so a failure here leaves an earlier
    // installation as it was.
    const int folder = ::open(n ? dir : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        return false;
    }
    if (g_dumpFolder >= 0) {
        ::close(g_dumpFolder);
    }
    g_dumpFolder = folder;
    std::memcpy(g_dumpDirectory, dir, n + 1);
    // Zero becomes one second, because alarm(0) would cancel the alarm instead of starting it.
    g_alarmSeconds = settings.alarmSeconds ? settings.alarmSeconds : 1;
    g_inHandler = 0;
    g_crashSignal = 0;
    // backtrace loads its unwinder on first use, which is not safe inside a handler.
    void* warm[2];
    ::backtrace(warm, 2);
    EnableAlternateStackForThisThread();
    // Registering twice would store Handler itself in g_previous, and uninstalling would then
    // restore it instead of the program's own actions.
    if (g_installed) {
        return true;
    }
    struct sigaction sa {};
    sa.sa_sigaction = Handler;
    // SA_NODEFER lets a second fault of the same kind enter Handler again, where the claim check
    // recognises it and ends the process with a message.
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
        if (::sigaction(kSignals[i], &sa, &g_previous[i]) != 0) {
            // Puts back the signals already taken over, so a failure leaves none of them half
            // installed.
            for (size_t j = 0; j < i; ++j) {
                ::sigaction(kSignals[j], &g_previous[j], nullptr);
            }
            return false;
        }
    }
    g_installed = true;
    return true;
}

// Restores the signal actions only; the folder, filter and note remain for a later installation.
void UninstallCrashHandler() {
    if (!g_installed) {
        return;
    }
    for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
        ::sigaction(kSignals[i], &g_previous[i], nullptr);
    }
    g_installed = false;
}

void SetCrashFilter(CrashFilter filter) {
    g_filter = filter;
}

void SetCrashNote(const char* text) {
    // Fills the buffer that is not current and switches the index last. A null text gives an empty
    // note.
    const int next = (g_noteIndex.load() + 1) & 1;
    char* buf = g_notes[next];
    size_t n = 0;
    for (; text && text[n] && n < kNoteSize - 1; ++n) {
        // One line: a line break would end the note early in the dump.
        buf[n] = text[n] == '\n' || text[n] == '\r' ? ' ' : text[n];
    }
    buf[n] = 0;
    g_noteIndex = next;
}

const char* DumpDirectory() {
    return g_dumpDirectory;
}

namespace {

// rest changes only on a match; a line shorter than the prefix does not match.
bool Starts(const std::string& line, const char* prefix, std::string& rest) {
    const size_t n = std::strlen(prefix);
    if (line.compare(0, n, prefix) != 0) {
        return false;
    }
    rest = line.substr(n);
    return true;
}

}  // namespace

bool ReadCrashDump(const std::string& path, CrashDump& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    out = CrashDump{};
    std::string line, rest;
    bool header = false;
    // The header is short; the backtrace and the map that follow are only looked through for
    // the end line.
    while (std::getline(in, line)) {
        if (Starts(line, "signal ", rest)) {
            // atoi stops at the space, so "11 (SIGSEGV)" gives 11. This line alone decides whether
            // the file counts as a dump.
            out.signal = std::atoi(rest.c_str());
            header = true;
        } else if (Starts(line, "fault address ", rest)) {
            out.faultAddress = static_cast<uintptr_t>(std::strtoull(rest.c_str(), nullptr, 16));
        } else if (Starts(line, "code address ", rest)) {
            out.codeAddress = static_cast<uintptr_t>(std::strtoull(rest.c_str(), nullptr, 16));
        } else if (Starts(line, "pid ", rest)) {
            out.pid = std::strtoull(rest.c_str(), nullptr, 10);
        } else if (Starts(line, "epoch ", rest)) {
            out.faultTime = std::strtoll(rest.c_str(), nullptr, 10);
        } else if (Starts(line, "note ", rest)) {
            out.note = rest;
        } else if (line == "end") {
            out.complete = true;
        }
    }
    return header;
}

std::vector<std::string> ListCrashDumps(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // With ec passed, a folder that cannot be opened gives an empty list instead of an exception.
    for (const auto& e : std::filesystem::directory_iterator(folder.empty() ? "." : folder, ec)) {
        const std::string n = e.path().filename().string();
        if (n.rfind("crash_", 0) == 0 && e.path().extension() == ".dmp" &&
            e.is_regular_file(ec)) {
            names.push_back(n);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace platform::crash
