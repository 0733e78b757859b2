#pragma once
// Two small HTTP clients over the platform's HTTP layer, with a storage interface for the
// received bytes: HttpDownloader (connect, then a GET whose content length it reports) and
// HttpAsyncRequest (one request as a state machine stepped by its owner, the body handed to an
// IHttpStorage). The client keeps a global downloader but makes no request with either.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/inet/Internet.h"

class IHttpStorage {
public:
    virtual ~IHttpStorage() = default;
    virtual bool Write(const uint8_t* bytes, size_t count) = 0;
    virtual size_t Size() const = 0;
    virtual void Reset() = 0;
};

class StorageMemory : public IHttpStorage {
public:
    StorageMemory() = default;
    ~StorageMemory() override = default;
    // A fresh zeroed buffer of the capacity; a growth step of 0 is refused (false, nothing
    // changed), since the buffer could then never grow.
    bool Reserve(size_t capacity, size_t growthStep);
    // Grows by the step while the bytes held plus the count reach the capacity; false only when
    // no step was reserved and the bytes do not fit.
    bool Write(const uint8_t* bytes, size_t count) override;
    size_t Size() const override { return size_; }
    void Reset() override { size_ = 0; }
    const uint8_t* Data() const { return buffer_.get(); }
    size_t Capacity() const { return capacity_; }
    // Takes the buffer as its own start; size and capacity stay as they were.
    void Adopt(std::unique_ptr<uint8_t[]> buffer) { buffer_ = std::move(buffer); }

private:
    std::unique_ptr<uint8_t[]> buffer_;
    size_t size_ = 0;
    size_t capacity_ = 0;
    size_t step_ = 0;
};

class HttpDownloader {
public:
    HttpDownloader() = default;
    ~HttpDownloader() { Close(); }
    // Remembers the host (and port, 80 unless given); true when there is one.
    bool Connect(const std::string& host, int port = 80);
    // GET of the path: 200 gives the Content-Length (0 when absent); 401 or 407 read and drop
    // the body and give that answer's Content-Length; anything else 0.
    int64_t OpenRequest(const std::string& path);
    void Close();
    bool connected() const { return !host_.empty(); }
    long lastStatus() const { return status_; }

private:
    std::string host_;
    int port_ = 80;
    long status_ = 0;
};

// The process's downloader (created before the entry point, as the client's static object).
HttpDownloader& GlobalHttpDownloader();

// URL into host and path (2,084 bytes each at most); false when it cannot be split.
bool SplitUrl(const std::string& url, std::string& host, std::string& path);

class HttpAsyncRequest {
public:
    enum State {
        kIdle = 0, kConnecting = 1, kConnected = 2, kOpening = 3, kOpened = 4, kSending = 5,
        kSent = 6, kEnding = 16, kReady = 7, kReading = 8, kDataRead = 9, kFinished = 20,
        kFailed = 21,
    };

    HttpAsyncRequest();
    ~HttpAsyncRequest();
    HttpAsyncRequest(const HttpAsyncRequest&) = delete;
    HttpAsyncRequest& operator=(const HttpAsyncRequest&) = delete;

    void SetHost(const std::string& host) { host_ = host; }
    void SetVerb(const std::string& verb) { verb_ = verb; }
    void SetPort(int port) { port_ = port; }
    int GetState() const { return state_; }
    int lastError() const { return lastError_; }
    const std::string& host() const { return host_; }
    const std::string& path() const { return path_; }

    // 443 is the secure variant (https, the certificate verified); any other port plain http.
    bool Start(const std::string& agent, const std::string& url, IHttpStorage* sink);
    // One step of the machine; the send completes when the platform's request does.
    void Step();
    // Waits up to the time for a request being sent to complete (owners that cannot poll).
    bool WaitForSend(int timeoutMs);
    void Close();

private:
    IHttpStorage* sink_ = nullptr;
    std::string host_, path_, verb_ = "GET", agent_, url_;
    int state_ = kIdle;
    int port_ = 80;
    int lastError_ = 0;
    uint8_t buffer_[4096] = {};
    std::unique_ptr<platform::inet::AsyncRequests> requests_;
    bool done_ = false;
    platform::inet::HttpResponse response_;
    size_t readAt_ = 0;
};
