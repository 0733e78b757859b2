/*
 * Keeps received bytes in a growing buffer and wraps the platform's HTTP calls in two clients.
 * HttpDownloader only remembers a host in Connect; each OpenRequest is then one blocking GET that
 * reports a length. HttpAsyncRequest goes from Start through repeated Step calls, one state at a
 * time, until kFinished or kFailed, passing the body in blocks to the sink. Close brings it back
 * to kIdle, which Start requires.
 */
#include "app/HttpDownloader.h"

#include <algorithm>
#include <cstring>

namespace pi = platform::inet;

bool StorageMemory::Reserve(size_t capacity, size_t growthStep) {
    if (growthStep == 0)
        return false;
    // A capacity of 0 still allocates one byte, but capacity_ records 0, so the first Write grows
    // the buffer.
    buffer_ = std::make_unique<uint8_t[]>(capacity == 0 ? 1 : capacity);
    std::memset(buffer_.get(), 0, capacity == 0 ? 1 : capacity);
    size_ = 0;
    capacity_ = capacity;
    step_ = growthStep;
    return true;
}

bool StorageMemory::Write(const uint8_t* bytes, size_t count) {
    if (count == 0)
        return true;
    if (bytes == nullptr)
        return false;
    // Reaching the capacity exactly also grows, so a byte stays free behind the data. With
    // capacity 100, step 50 and 90 bytes held, writing 10 grows to 150.
    if (size_ + count >= capacity_) {
        if (step_ == 0)
            return false;
        size_t grown = capacity_;
        while (size_ + count >= grown)
            grown += step_;
        auto next = std::make_unique<uint8_t[]>(grown);
        // The held bytes must be copied before the move below frees the old buffer.
        if (size_ > 0)
            std::memcpy(next.get(), buffer_.get(), size_);
        buffer_ = std::move(next);
        capacity_ = grown;
    }
    std::memcpy(buffer_.get() + size_, bytes, count);
    size_ += count;
    return true;
}

// ---------------------------------------------------------------------------------------------

namespace {
std::string HostPort(const std::string& host, int port) {
    return port == 80 ? host : host + ":" + std::to_string(port);
}
}  // namespace

bool HttpDownloader::Connect(const std::string& host, int port) {
    // Closing first means that a refused host or port leaves no earlier connection behind. Nothing
    // is sent here.
    Close();
    if (host.empty() || port <= 0 || port > 65535)
        return false;
    host_ = host;
    port_ = port;
    return true;
}

int64_t HttpDownloader::OpenRequest(const std::string& path) {
    // Reset first, so that lastStatus gives 0 and not the previous answer's status when the
    // request fails.
    status_ = 0;
    if (host_.empty())
        return 0;
    pi::HttpRequest request;
    request.url = "http://" + HostPort(host_, port_) + (path.empty() || path[0] != '/' ? "/" : "") + path;
    request.agent = "HttpDownloader";
    request.noCache = true;
    const pi::HttpResponse r = pi::HttpGet(request);
    if (!r.ok)
        return 0;
    status_ = r.status;
    if (r.status == 200 || r.status == 401 || r.status == 407)
        return r.contentLength > 0 ? r.contentLength : 0;  // a 401/407 body is dropped
    return 0;
}

void HttpDownloader::Close() {
    host_.clear();
    port_ = 80;
}

namespace {
// Made by the static constructors before the entry point runs and closed at process exit, as
// the client always did; nothing in the client asks it for a download.
HttpDownloader g_httpDownloader;
}  // namespace

HttpDownloader& GlobalHttpDownloader() {
    return g_httpDownloader;
}

bool SplitUrl(const std::string& url, std::string& host, std::string& path) {
    pi::UrlParts parts;
    // The longest part accepted is 2083 bytes; on failure host and path keep their values.
    if (!pi::SplitUrl(url, parts) || parts.host.size() >= 2084 || parts.path.size() >= 2084)
        return false;
    host = parts.host;
    path = parts.path;
    return true;
}

// ---------------------------------------------------------------------------------------------

HttpAsyncRequest::HttpAsyncRequest() = default;

HttpAsyncRequest::~HttpAsyncRequest() { Close(); }

bool HttpAsyncRequest::Start(const std::string& agent, const std::string& url, IHttpStorage* sink) {
    sink_ = sink;
    if (state_ != kIdle)
        return false;
    pi::UrlParts parts;
    if (!pi::SplitUrl(url, parts)) {
        lastError_ = 12006;  // ERROR_INTERNET_UNRECOGNIZED_SCHEME
        state_ = kFailed;
        return false;
    }
    host_ = parts.host;
    path_ = parts.path;
    agent_ = agent;
    // The port chosen before the start decides the scheme (443 secure, the certificate
    // verified); a plain request goes to the URL's own port.
    if (port_ == 443)
        url_ = "https://" + host_ + path_;
    else
        url_ = "http://" + HostPort(host_, parts.port > 0 ? parts.port : 80) + path_;
    requests_ = std::make_unique<pi::AsyncRequests>();
    done_ = false;
    readAt_ = 0;
    response_ = {};
    state_ = kConnected;  // the platform connects with the request itself
    return true;
}

// Each call does one step and returns, so the owner has to keep calling.
void HttpAsyncRequest::Step() {
    switch (state_) {
        case kConnected:
            state_ = kOpening;
            // Only GET requests are made; another verb for the secure variant is refused.
            if (port_ == 443 && !verb_.empty() && verb_ != "GET") {
                lastError_ = 12004;  // ERROR_INTERNET_INTERNAL_ERROR
                state_ = kFailed;
                break;
            }
            state_ = kOpened;
            break;
        case kOpened: {
            state_ = kSending;
            pi::HttpRequest request;
            request.url = url_;
            request.agent = agent_;
            // The callback only stores the answer; the state moves on in the kSending step, after
            // Drain.
            requests_->Get(request, [this](uint32_t, const pi::HttpResponse& r) {
                response_ = r;
                done_ = true;
            });
            break;
        }
        case kSending:
            requests_->Drain();
            if (!done_)
                break;  // still pending, as ERROR_IO_PENDING
            if (!response_.ok) {
                lastError_ = 12029;  // ERROR_INTERNET_CANNOT_CONNECT
                state_ = kFailed;
                break;
            }
            state_ = kSent;
            break;
        case kSent:
            state_ = kEnding;
            state_ = kReady;
            break;
        case kReady: {
            state_ = kReading;
            // A body of 5000 bytes takes three steps: 4096, then 904, then 0, which ends in
            // kFinished. Without a sink the bytes are skipped.
            const size_t n = std::min(sizeof buffer_, response_.body.size() - readAt_);
            if (n > 0)
                std::memcpy(buffer_, response_.body.data() + readAt_, n);
            readAt_ += n;
            if (n == 0) {
                state_ = kFinished;
                break;
            }
            if (sink_ != nullptr)
                sink_->Write(buffer_, n);
            state_ = kReady;
            break;
        }
        case kDataRead:
            state_ = kReady;
            break;
        default:
            break;
    }
}

// Waits without changing the state; a further Step is needed to take the answer.
bool HttpAsyncRequest::WaitForSend(int timeoutMs) {
    return state_ == kSending && requests_ && requests_->WaitIdle(timeoutMs);
}

// lastError_, the port and the verb survive, so the error can still be read afterwards.
void HttpAsyncRequest::Close() {
    requests_.reset();
    done_ = false;
    response_ = {};
    readAt_ = 0;
    state_ = kIdle;
}
