/*
 * Performs FTP uploads, FTP folder creation and HTTP GETs through a libcurl bound at run time, and
 * splits URLs with its parser. A transfer initialises the library once, makes an Easy handle, sets
 * its options, performs it, and reads the outcome before the handle is destroyed. These calls
 * block their caller; AsyncRequests runs the same functions on one worker thread. Finished work is
 * queued as a completion, announced through the poster, and run by whichever thread calls Drain. A
 * thread-local pointer connects the worker's shutdown flag to curl's progress callback.
 */
#include "platform/inet/Internet.h"

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/base/SharedLibrary.h"

namespace platform::inet {
namespace {

// libcurl and the two dozen libraries it brings (TLS, Kerberos, LDAP, SSH...) are loaded by
// their soname when the first transfer or address needs them, not at every start of the
// client: resolving their symbols cost the start-up several milliseconds before main.
struct CurlLibrary {
    // True only when the library opened and each function below was bound; the pointers may be
    // called only then.
    bool loaded = false;
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    // This function is variadic and called through a pointer, so its arguments are not converted
    // to the type an option expects. Numeric options need an exact long or curl_off_t, hence the
    // 1L literals and the casts at the calls.
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_perform) easy_perform = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_easy_escape) easy_escape = nullptr;
    decltype(&curl_free) free = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
    decltype(&curl_url) url = nullptr;
    decltype(&curl_url_set) url_set = nullptr;
    decltype(&curl_url_get) url_get = nullptr;
    decltype(&curl_url_cleanup) url_cleanup = nullptr;
};

const CurlLibrary& Curl() {
    // A function-local static is initialised once even when several threads arrive together. In
    // the lines below the bind call stands left of && so that it still runs after an earlier
    // failure, while ok stays false.
    static const CurlLibrary library = [] {
        CurlLibrary lib;
        void* handle = base::OpenSharedLibrary("libcurl.so.4");
        bool ok = handle != nullptr;
        ok = base::BindFunction(handle, "curl_global_init", lib.global_init) && ok;
        ok = base::BindFunction(handle, "curl_easy_init", lib.easy_init) && ok;
        ok = base::BindFunction(handle, "curl_easy_setopt", lib.easy_setopt) && ok;
        ok = base::BindFunction(handle, "curl_easy_getinfo", lib.easy_getinfo) && ok;
        ok = base::BindFunction(handle, "curl_easy_perform", lib.easy_perform) && ok;
        ok = base::BindFunction(handle, "curl_easy_cleanup", lib.easy_cleanup) && ok;
        ok = base::BindFunction(handle, "curl_easy_strerror", lib.easy_strerror) && ok;
        ok = base::BindFunction(handle, "curl_easy_escape", lib.easy_escape) && ok;
        ok = base::BindFunction(handle, "curl_free", lib.free) && ok;
        ok = base::BindFunction(handle, "curl_slist_append", lib.slist_append) && ok;
        ok = base::BindFunction(handle, "curl_slist_free_all", lib.slist_free_all) && ok;
        ok = base::BindFunction(handle, "curl_url", lib.url) && ok;
        ok = base::BindFunction(handle, "curl_url_set", lib.url_set) && ok;
        ok = base::BindFunction(handle, "curl_url_get", lib.url_get) && ok;
        ok = base::BindFunction(handle, "curl_url_cleanup", lib.url_cleanup) && ok;
        lib.loaded = ok;  // the library stays loaded for the process
        return lib;
    }();
    return library;
}

// What a transfer reports when it has no handle.
const char* NoHandleText() {
    return Curl().loaded ? "out of memory" : "libcurl.so.4 could not be loaded";
}

void GlobalInit() {
    // The worker and direct callers may start their first transfers at the same time; call_once
    // makes the others wait until the global set-up is finished.
    static std::once_flag once;
    std::call_once(once, [] {
        if (Curl().loaded)
            Curl().global_init(CURL_GLOBAL_DEFAULT);
    });
}

// Set by AsyncRequests while it shuts down: the worker's transfer in progress stops.
thread_local std::atomic<bool>* t_abort = nullptr;

// A nonzero return makes curl abandon the transfer. On threads other than a worker t_abort is
// null, so direct calls run until they finish or time out.
int Progress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return t_abort && t_abort->load() ? 1 : 0;
}

// Owns one curl handle and the buffer curl writes its error text into, so the object must stay in
// place while the handle is in use. It is passed by reference, since a copy would clean up the
// same handle twice. h is null when the library is not loaded or no handle could be made, and
// callers test it before setting options.
struct Easy {
    CURL* h;
    char error[CURL_ERROR_SIZE] = {};
    Easy() : h(Curl().loaded ? Curl().easy_init() : nullptr) {
        if (h) {
            Curl().easy_setopt(h, CURLOPT_ERRORBUFFER, error);
            // Transfers can run on a worker thread, where curl's use of signals for timeouts would
            // affect the whole process.
            Curl().easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
            // curl leaves progress reporting off by default, and Progress would then not be
            // called.
            Curl().easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
            Curl().easy_setopt(h, CURLOPT_XFERINFOFUNCTION, Progress);
        }
    }
    ~Easy() {
        if (h) {
            Curl().easy_cleanup(h);
        }
    }
    // The buffer holds the detailed message for this transfer; if curl wrote none, the general
    // text for the code is used.
    std::string ErrorText(CURLcode rc) const {
        return error[0] ? std::string(error) : std::string(Curl().easy_strerror(rc));
    }
};

// Each path segment escaped, the slashes kept.
std::string EscapePath(CURL* h, const std::string& path) {
    // Escaping the path in one piece would turn its slashes into %2F. By segments, "a b/c#d"
    // becomes "a%20b/c%23d", and empty segments, as in "a//b", keep their slashes. The loop
    // condition admits start == size, which handles an empty path and the empty segment after a
    // trailing slash.
    std::string out;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        std::string seg =
            path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!seg.empty()) {
            char* e = Curl().easy_escape(h, seg.c_str(), static_cast<int>(seg.size()));
            out += e ? e : "";
            Curl().free(e);
        }
        if (slash == std::string::npos) {
            break;
        }
        out += '/';
        start = slash + 1;
    }
    return out;
}

bool SafeRemotePath(const std::string& path) {
    // A reply or a command line must not be forged through the name.
    for (char c : path) {
        // An FTP command ends at its line break, and a zero byte would cut the name short where it
        // is passed on through c_str().
        if (c == '\r' || c == '\n' || c == 0) {
            return false;
        }
    }
    return true;
}

void SetEndpoint(Easy& e, const FtpEndpoint& ep, const std::string& path) {
    // curl copies string options, so url may go out of scope after the call. For port 21 and path
    // "a b/c.txt" the URL ends in ":21/a%20b/c.txt".
    std::string url =
        "ftp://" + ep.host + ":" + std::to_string(ep.port) + "/" + EscapePath(e.h, path);
    Curl().easy_setopt(e.h, CURLOPT_URL, url.c_str());
    Curl().easy_setopt(e.h, CURLOPT_PROTOCOLS_STR, "ftp");
    Curl().easy_setopt(e.h, CURLOPT_USERNAME, ep.user.c_str());
    Curl().easy_setopt(e.h, CURLOPT_PASSWORD, ep.password.c_str());
    // CURLUSESSL_ALL makes the transfer fail if the server refuses TLS, rather than go on
    // unencrypted.
    if (ep.requireTls) {
        Curl().easy_setopt(e.h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    }
    if (!ep.passive) {
        // Setting this option selects active mode, where the server connects back; "-" stands for
        // the machine's default address.
        Curl().easy_setopt(e.h, CURLOPT_FTPPORT, "-");
    }
    // The same limit covers connecting and the whole transfer, so a large upload has to finish
    // within it.
    Curl().easy_setopt(e.h, CURLOPT_TIMEOUT_MS, ep.timeoutMs);
    Curl().easy_setopt(e.h, CURLOPT_CONNECTTIMEOUT_MS, ep.timeoutMs);
}

// Call after easy_perform and while e is alive, because both the response code and the error text
// come from it. The code is filled in for failed transfers too, which shows what the server last
// answered.
TransferResult Finish(Easy& e, CURLcode rc) {
    TransferResult r;
    Curl().easy_getinfo(e.h, CURLINFO_RESPONSE_CODE, &r.responseCode);
    r.ok = rc == CURLE_OK;
    if (!r.ok) {
        r.error = e.ErrorText(rc);
    }
    return r;
}

size_t ReadFromFile(char* buffer, size_t size, size_t count, void* file) {
    // A return of 0 at the end of the file tells curl that there is no more data.
    return std::fread(buffer, size, count, static_cast<std::FILE*>(file));
}

// The state of one HttpGet, handed to WriteBody by pointer. overflow records that the size limit,
// not the network, ended the transfer.
struct Body {
    std::vector<uint8_t>* out;
    size_t limit;
    bool overflow = false;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    auto* b = static_cast<Body*>(user);
    size_t n = size * count;
    // With a limit of 1000 and 900 bytes held, a chunk of 100 still fits and one of 101 is refused
    // whole. Returning fewer bytes than were offered makes curl stop with a write error; the bytes
    // already stored remain.
    if (b->out->size() + n > b->limit) {
        b->overflow = true;
        return 0;
    }
    b->out->insert(b->out->end(), data, data + n);
    return n;
}

}  // namespace

TransferResult FtpCreateDirectory(const FtpEndpoint& endpoint, const std::string& remoteDir) {
    GlobalInit();
    TransferResult r;
    std::string dir = remoteDir;
    // Without this, "a/b/" would ask for "a/b" as a parent and for "a/b/" as the new folder.
    while (!dir.empty() && dir.back() == '/') {
        dir.pop_back();
    }
    if (dir.empty() || !SafeRemotePath(dir)) {
        r.error = "bad folder name";
        return r;
    }
    Easy e;
    if (!e.h) {
        r.error = NoHandleText();
        return r;
    }
    // The empty path keeps the URL at the login folder; the folder names travel in the quoted
    // commands instead.
    SetEndpoint(e, endpoint, "");
    // The parents may exist already ('*' lets those MKDs fail); the last level must be new.
    curl_slist* quote = nullptr;
    size_t pos = 0;
    // The search starts at index 1, so a leading slash does not produce a command with an empty
    // name. "/a/b" gives "*MKD /a" and then "MKD /a/b".
    while ((pos = dir.find('/', pos + 1)) != std::string::npos) {
        quote = Curl().slist_append(quote, ("*MKD " + dir.substr(0, pos)).c_str());
    }
    quote = Curl().slist_append(quote, ("MKD " + dir).c_str());
    Curl().easy_setopt(e.h, CURLOPT_QUOTE, quote);
    // No listing is wanted; the quoted commands are the whole job.
    Curl().easy_setopt(e.h, CURLOPT_NOBODY, 1L);
    CURLcode rc = Curl().easy_perform(e.h);
    r = Finish(e, rc);
    // curl keeps a pointer to the list and does not copy it, so it can be freed only after the
    // transfer has run.
    Curl().slist_free_all(quote);
    return r;
}

TransferResult FtpUpload(const FtpEndpoint& endpoint, const std::string& localPath,
                         const std::string& remotePath, bool createMissingDirs) {
    GlobalInit();
    TransferResult r;
    // A trailing slash would leave no file name to store under.
    if (remotePath.empty() || remotePath.back() == '/' || !SafeRemotePath(remotePath)) {
        r.error = "bad remote name";
        return r;
    }
    std::FILE* f = std::fopen(localPath.c_str(), "rb");
    if (!f) {
        r.error = "cannot open " + localPath;
        return r;
    }
    std::fseek(f, 0, SEEK_END);
    long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    Easy e;
    if (!e.h) {
        std::fclose(f);
        r.error = NoHandleText();
        return r;
    }
    SetEndpoint(e, endpoint, remotePath);
    Curl().easy_setopt(e.h, CURLOPT_UPLOAD, 1L);
    Curl().easy_setopt(e.h, CURLOPT_TRANSFERTEXT, 0L);  // image mode
    Curl().easy_setopt(e.h, CURLOPT_READFUNCTION, ReadFromFile);
    Curl().easy_setopt(e.h, CURLOPT_READDATA, f);
    Curl().easy_setopt(e.h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size < 0 ? 0 : size));
    // The RETRY form tries to enter a folder again even after its MKD fails, which covers another
    // connection having created it in the meantime.
    Curl().easy_setopt(e.h, CURLOPT_FTP_CREATE_MISSING_DIRS,
                       createMissingDirs ? static_cast<long>(CURLFTP_CREATE_DIR_RETRY)
                                         : static_cast<long>(CURLFTP_CREATE_DIR_NONE));
    CURLcode rc = Curl().easy_perform(e.h);
    r = Finish(e, rc);
    // curl reads from f during easy_perform, so the file stays open until then.
    std::fclose(f);
    return r;
}

HttpResponse HttpGet(const HttpRequest& request) {
    GlobalInit();
    HttpResponse r;
    Easy e;
    if (!e.h) {
        r.error = NoHandleText();
        return r;
    }
    // The body is written straight into the response, so after a failure r.body may hold a partial
    // answer.
    Body body{&r.body, request.maxBody};
    Curl().easy_setopt(e.h, CURLOPT_URL, request.url.c_str());
    Curl().easy_setopt(e.h, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are held to the same two protocols as the first request, and to five hops.
    Curl().easy_setopt(e.h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    Curl().easy_setopt(e.h, CURLOPT_FOLLOWLOCATION, 1L);
    Curl().easy_setopt(e.h, CURLOPT_MAXREDIRS, 5L);
    Curl().easy_setopt(e.h, CURLOPT_USERAGENT, request.agent.c_str());
    Curl().easy_setopt(e.h, CURLOPT_TIMEOUT_MS, request.timeoutMs);
    Curl().easy_setopt(e.h, CURLOPT_CONNECTTIMEOUT_MS, request.timeoutMs);
    Curl().easy_setopt(e.h, CURLOPT_WRITEFUNCTION, WriteBody);
    Curl().easy_setopt(e.h, CURLOPT_WRITEDATA, &body);
    curl_slist* headers = nullptr;
    headers = Curl().slist_append(headers, "Accept: */*");
    if (request.noCache) {
        headers = Curl().slist_append(headers, "Cache-Control: no-cache");
        headers = Curl().slist_append(headers, "Pragma: no-cache");
    }
    Curl().easy_setopt(e.h, CURLOPT_HTTPHEADER, headers);
    CURLcode rc = Curl().easy_perform(e.h);
    // The header list is borrowed by curl in the same way as the quote list, so it is freed after
    // the transfer.
    Curl().slist_free_all(headers);
    Curl().easy_getinfo(e.h, CURLINFO_RESPONSE_CODE, &r.status);
    // curl reports -1 when the server gave no length.
    curl_off_t length = -1;
    Curl().easy_getinfo(e.h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    r.contentLength = length;
    // ok speaks of the transfer, not of the status: a 404 page that arrives completely gives ok
    // with status 404.
    r.ok = rc == CURLE_OK;
    if (!r.ok) {
        // curl's own text would speak of a failed write, which hides the real cause.
        r.error = body.overflow ? std::string("body too large") : e.ErrorText(rc);
    }
    return r;
}

bool SplitUrl(const std::string& url, UrlParts& parts) {
    parts = UrlParts{};
    CURLU* u = Curl().loaded ? Curl().url() : nullptr;
    if (!u) {
        return false;
    }
    bool ok = Curl().url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
    // Copies one part into out and releases curl's string; out is untouched when the part is
    // absent.
    auto get = [&](CURLUPart part, std::string& out, unsigned flags) {
        char* v = nullptr;
        if (Curl().url_get(u, part, &v, flags) != CURLUE_OK) {
            return false;
        }
        out = v;
        Curl().free(v);
        return true;
    };
    std::string port, query;
    // CURLU_DEFAULT_PORT supplies the scheme's usual port when the URL names none. A missing part
    // in this chain makes the whole split fail.
    ok = ok && get(CURLUPART_SCHEME, parts.scheme, 0) && get(CURLUPART_HOST, parts.host, 0) &&
         !parts.host.empty() && get(CURLUPART_PORT, port, CURLU_DEFAULT_PORT) &&
         get(CURLUPART_PATH, parts.path, CURLU_URLDECODE);
    // The query is optional, so its absence does not change ok.
    if (ok && get(CURLUPART_QUERY, query, CURLU_URLDECODE)) {
        parts.path.push_back('?');
        parts.path.append(query);
    }
    Curl().url_cleanup(u);
    if (!ok) {
        parts = UrlParts{};
        return false;
    }
    parts.port = std::atoi(port.c_str());
    if (parts.path.empty()) {
        // push_back rather than assigning "/": GCC 12 at -O3 warns of a memcpy overlap that the
        // assignment of a literal cannot have (-Wrestrict, a known false report).
        parts.path.push_back('/');
    }
    return true;
}

// The state shared by the owner and the worker. mutex guards the queues, nextId, busy and stop.
// poster and msg are set before a worker exists and not changed afterwards; abort is atomic
// because Progress reads it without the lock.
struct AsyncRequests::Impl {
    struct Job {
        uint32_t id;
        std::function<std::function<void()>()> run;  // does the work, gives the completion
    };
    Poster poster;
    uint32_t msg = 0;
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<Job> jobs;
    std::deque<std::function<void()>> done;
    uint32_t nextId = 1;
    // Counts jobs that are waiting, running or not yet announced. Completions waiting for Drain
    // are not included.
    size_t busy = 0;
    bool stop = false;
    std::atomic<bool> abort{false};
    std::thread worker;

    void Work() {
        t_abort = &abort;
        std::unique_lock<std::mutex> lock(mutex);
        while (true) {
            cv.wait(lock, [&] { return stop || !jobs.empty(); });
            // Jobs still queued at shutdown are discarded without being run.
            if (stop) {
                return;
            }
            Job job = std::move(jobs.front());
            jobs.pop_front();
            // The lock is released during the transfer, so Submit, Drain and the destructor are
            // not held up by the network.
            lock.unlock();
            std::function<void()> completion = job.run();
            lock.lock();
            // Shutdown began during the transfer; its completion is dropped.
            if (stop) {
                return;
            }
            done.push_back(std::move(completion));
            if (poster) {
                // The poster is called without the lock, so it may itself call Submit or Drain
                // without a deadlock.
                Poster p = poster;
                lock.unlock();
                p(msg, job.id, 0);
                lock.lock();
            }
            // Idle only once the completion is queued and announced.
            --busy;
            // WaitIdle sleeps on the same condition variable as the worker.
            cv.notify_all();
        }
    }

    uint32_t Submit(std::function<std::function<void()>()> run, uint32_t id) {
        std::lock_guard<std::mutex> lock(mutex);
        // The job is queued and counted under one lock, so WaitIdle cannot see it waiting while
        // busy is 0.
        jobs.push_back({id, std::move(run)});
        ++busy;
        // The thread starts with the first job. It blocks on the mutex until this function
        // returns.
        if (!worker.joinable()) {
            worker = std::thread([this] { Work(); });
        }
        cv.notify_all();
        return id;
    }
    uint32_t NewId() {
        std::lock_guard<std::mutex> lock(mutex);
        uint32_t id = nextId++;
        // Id 0 is not given out: after 4294967295 the counter wraps to 0 and is moved on to 1.
        if (nextId == 0) {
            nextId = 1;
        }
        return id;
    }
};

AsyncRequests::AsyncRequests(Poster poster, uint32_t msg) : impl_(std::make_unique<Impl>()) {
    impl_->poster = std::move(poster);
    impl_->msg = msg;
}

AsyncRequests::~AsyncRequests() {
    {
        // Setting stop under the lock keeps the worker from missing the wake-up between testing
        // its condition and going to sleep. abort ends a transfer at its next progress call, and
        // the join keeps Impl alive until the worker has left it. Completions not yet drained are
        // destroyed without being run.
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->stop = true;
        impl_->abort = true;
        impl_->cv.notify_all();
    }
    if (impl_->worker.joinable()) {
        impl_->worker.join();
    }
}

uint32_t AsyncRequests::Get(HttpRequest request, HttpDone done) {
    // The id is taken first because the job captures it. The outer function runs on the worker and
    // does the transfer; the one it returns carries the response to done on the draining thread.
    // An empty done is allowed.
    uint32_t id = impl_->NewId();
    return impl_->Submit(
        [id, request = std::move(request), done = std::move(done)]() -> std::function<void()> {
            HttpResponse r = HttpGet(request);
            return [id, r = std::move(r), done] {
                if (done) {
                    done(id, r);
                }
            };
        },
        id);
}

uint32_t AsyncRequests::Upload(FtpEndpoint endpoint, std::string localPath, std::string remotePath,
                               bool createMissingDirs, FtpDone done) {
    // Works in two stages as Get does. The local file is opened when the job runs, not here, so it
    // has to exist until then.
    uint32_t id = impl_->NewId();
    return impl_->Submit(
        [id, endpoint = std::move(endpoint), localPath = std::move(localPath),
         remotePath = std::move(remotePath), createMissingDirs,
         done = std::move(done)]() -> std::function<void()> {
            TransferResult r = FtpUpload(endpoint, localPath, remotePath, createMissingDirs);
            return [id, r = std::move(r), done] {
                if (done) {
                    done(id, r);
                }
            };
        },
        id);
}

size_t AsyncRequests::Drain() {
    std::deque<std::function<void()>> ready;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        // The swap keeps the lock short and lets the completions run without it, so they may start
        // new requests. Completions that arrive meanwhile wait for the next call.
        ready.swap(impl_->done);
    }
    for (auto& f : ready) {
        f();
    }
    return ready.size();
}

bool AsyncRequests::WaitIdle(int timeoutMs) {
    std::unique_lock<std::mutex> lock(impl_->mutex);
    // False means the time ran out. True means the completions are queued, not that they have run,
    // so Drain is still needed. Called from the poster it could not succeed, because that job is
    // counted as busy until the poster returns.
    return impl_->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return impl_->busy == 0; });
}

}  // namespace platform::inet
