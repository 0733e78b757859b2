#pragma once
// HTTP and FTP over libcurl, in place of WinINet: FTP uploads (passive mode, missing folders
// made on the way), folder creation, HTTP GET with its status and length, and asynchronous
// requests whose completions are run on the main thread (Drain), with an optional poster that
// wakes the main loop as a window message would.
// Credentials are passed in by the caller's settings and never appear in a URL, a log line or an
// error text.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::inet {

struct FtpEndpoint {
    std::string host;
    uint16_t port = 21;
    std::string user;
    std::string password;
    bool passive = true;
    bool requireTls = false;  // explicit TLS (AUTH TLS) for the whole session
    long timeoutMs = 30000;
    std::string agent;  // kept for the caller's records; FTP sends no agent
};

struct TransferResult {
    bool ok = false;
    long responseCode = 0;  // the last FTP reply code
    std::string error;      // empty on success
};

// Creates the remote folder; its parents are made as needed. Fails when the last level exists
// already (as FtpCreateDirectory does) or cannot be made.
TransferResult FtpCreateDirectory(const FtpEndpoint& endpoint, const std::string& remoteDir);
// Uploads a local file in image (binary) mode as the remote path ("12/16/VNM/name.dmp").
// With createMissingDirs the folders of the path are made on the way.
TransferResult FtpUpload(const FtpEndpoint& endpoint, const std::string& localPath,
                         const std::string& remotePath, bool createMissingDirs);

struct HttpRequest {
    std::string url;  // http:// or https:// (certificates are verified)
    std::string agent = "HttpDownloader";
    long timeoutMs = 30000;
    size_t maxBody = 64u << 20;  // a longer body fails the request
    bool noCache = true;         // ask caches along the way for a fresh copy
};

struct HttpResponse {
    bool ok = false;             // a response arrived (whatever its status)
    long status = 0;             // HTTP status code
    int64_t contentLength = -1;  // the Content-Length header, -1 when absent
    std::vector<uint8_t> body;
    std::string error;
};

HttpResponse HttpGet(const HttpRequest& request);

// The parts of an absolute URL, %-escapes decoded (InternetCrackUrl with ICU_DECODE). The port
// is the scheme's default when the URL names none; the path is "/" when empty and keeps its
// query. False for anything that is not an absolute URL with a host.
struct UrlParts {
    std::string scheme;
    std::string host;
    int port = 0;
    std::string path;
};
bool SplitUrl(const std::string& url, UrlParts& parts);

// Requests run one after another on a worker thread; their completions wait in a queue until
// the main thread drains it. The poster, when given, is called from the worker with
// (msg, request id, 0) as each completion is queued (wire it to the window's PostMessage).
class AsyncRequests {
public:
    using Poster = std::function<void(uint32_t msg, uintptr_t wParam, intptr_t lParam)>;
    using HttpDone = std::function<void(uint32_t id, const HttpResponse&)>;
    using FtpDone = std::function<void(uint32_t id, const TransferResult&)>;

    explicit AsyncRequests(Poster poster = {}, uint32_t msg = 0);
    // Aborts the request in progress, drops the waiting ones and their completions.
    ~AsyncRequests();
    AsyncRequests(const AsyncRequests&) = delete;
    AsyncRequests& operator=(const AsyncRequests&) = delete;

    uint32_t Get(HttpRequest request, HttpDone done);
    uint32_t Upload(FtpEndpoint endpoint, std::string localPath, std::string remotePath,
                    bool createMissingDirs, FtpDone done);
    // Runs the queued completions on the calling thread; returns how many ran.
    size_t Drain();
    // Waits up to the time for every submitted request to complete (not to be drained).
    bool WaitIdle(int timeoutMs);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::inet
