#pragma once
// The pack manager: decides whether data files come from the pack archives or from loose files
// and hands out XFILE handles either way. One main pack set ("Data.opki" in the install root's
// "PDatas" folder) and five folders packed separately as nested first-generation packs inside
// it. Paths are resolved against the pack and client folders; the process's working directory
// is never changed (the loading worker and every relative path share it).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "framework/PackTable.h"
#include "framework/XFILE.h"

class TQPackManager {
public:
    static TQPackManager& Get();
    // Drops the singleton (tests); the next Get makes a new one.
    static void DestroyForTests();
    ~TQPackManager();
    TQPackManager(const TQPackManager&) = delete;
    TQPackManager& operator=(const TQPackManager&) = delete;

    int state() const { return state_; }
    void DetectPackSystem();
    // Loads "<root>\PDatas\Data.opki" (root: the install root given, else the installed one).
    bool LoadMainPack(const std::string& installRoot = {});
    void SetInstallRootSource(std::function<std::string()> source) { installRoot_ = std::move(source); }
    bool HasInstallRootSource() const { return static_cast<bool>(installRoot_); }

    struct PackSet {
        std::string folder;
        std::string indexPath;
        int kind = -1;
    };
    PackSet FindPackFolder(std::string_view start) const;

    XFILE* GetFilePointer(std::string_view dataPath);
    XFILE* OpenFromFolderPack(std::string_view path);
    void Clear();

    xPackTable* mainTable() { return main_.get(); }
    size_t folderTableCount() const { return folders_.size(); }

    // The folders the loaded main pack set (game spelling, trailing separator on the pack
    // folder); empty until then. Tests may set them directly.
    const std::string& packFolder() const { return packFolder_; }
    const std::string& clientFolder() const { return clientFolder_; }
    void SetFolders(std::string packFolder, std::string clientFolder);

    std::recursive_mutex& lock() { return lock_; }

private:
    TQPackManager();
    friend XFILE* OpenDiskFile(std::string_view, const char*);
    friend bool CloseDataFile(XFILE*);

    int state_ = 2;
    std::unique_ptr<xPackTable> main_;
    std::map<std::string, std::unique_ptr<xPackTable>> folders_;
    std::string packFolder_;
    std::string clientFolder_;
    std::function<std::string()> installRoot_;
    std::recursive_mutex lock_;
};

// Whether data files are read from the packs: the first byte of the options record is 1.
bool PacksEnabled();
// Replaces the options test (tests, or an owner with a setting of its own); null restores it.
void SetPacksEnabledQuery(std::function<bool()> query);

// Packs first (when enabled), then the disk. Modes "wt" and "wb" go to the disk. A handle with
// an empty region is refused. Null on failure, with one log line.
XFILE* OpenDataFile(std::string_view path, const char* mode);
// A whole loose file: relative paths are tried below the client folder (when set), as given,
// then below the pack folder (when set).
XFILE* OpenDiskFile(std::string_view path, const char* mode);
// Releases a handle; false for null or a pack handle that no table knows.
bool CloseDataFile(XFILE* handle);

// Channel 1: debugger output "[PS] %s"; 2: the process log "[PS] %s"; 3: "[PS ]" and the text
// as a chat line of the interface manager (message 1076 with the value 8).
void PackLog(const char* text, int channel);
void PackLogF(const char* format, ...) __attribute__((format(printf, 1, 2)));

// How loaders hold one handle of the manager.
class XFileRef {
public:
    XFileRef() = default;
    ~XFileRef() { Close(); }
    XFileRef(const XFileRef&) = delete;
    XFileRef& operator=(const XFileRef&) = delete;
    bool Open(std::string_view path, const char* mode = "rb");
    void Close();
    XFILE* get() const { return file_; }
    XFILE* operator->() const { return file_; }

private:
    XFILE* file_ = nullptr;
};
