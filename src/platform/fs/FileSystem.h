#pragma once
// Windows-style paths resolved on Linux. Game code keeps its paths as it writes them
// ("..\datas\interface\DATA\x.bmp", mixed case, doubled separators); every call here maps them:
// backslashes become slashes, doubled separators collapse, and every existing component is
// matched without regard to case. Relative paths are relative to the working directory.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace platform::fs {

// The drives a game path may start with ("C:\music\a.mp3"): the file browser lists them as its
// drive table. C: is the file-system root "/"; D: is the user's home folder (from HOME, when it
// is a folder other than "/"), labelled with the folder's own name. Other letters name nothing
// and stay an ordinary first component. Fixed for the process.
enum class DriveKind { kFixed, kCdRom };
struct DriveRoot {
    char letter;         // 'A'..'Z'
    std::string target;  // the Linux folder it stands for, without a trailing slash except "/"
    std::string label;   // the volume name shown after the root; empty when it has none
    DriveKind kind;
};
const std::vector<DriveRoot>& DriveRoots();
// An absolute game path ("\home\x") in drive form ("C:\home\x"); others unchanged.
std::string ToDrivePath(std::string_view gamePath);

// The Linux path for a game path. Components that exist are matched without regard to case;
// the first missing component and those after it are kept as written (so a file can be made).
// Game texts are CP1258 bytes and names on disk UTF-8: a component that is not UTF-8 is
// converted from CP1258 (a name stored on disk with the CP1258 bytes themselves is found too).
// Relative results stay relative; an empty path gives "" and "." gives ".".
std::string ResolvePath(std::string_view path);

// A system path (the executable's, the working directory) in the game's spelling, with
// backslashes, so that the game's own path arithmetic works on it; ResolvePath takes it back.
std::string ToGamePath(std::string_view path);

bool Exists(std::string_view path);  // a file or a folder
bool IsDirectory(std::string_view path);
bool IsRegularFile(std::string_view path);
int64_t FileSize(std::string_view path);  // -1 when there is no such file

// The client's existence test: the file can be opened for reading with no sharing. On Linux:
// it is a regular file that this process can open for reading.
bool CanOpenExclusive(std::string_view path);

// fopen through the path resolution; nullptr on failure.
std::FILE* Open(std::string_view path, const char* mode);

// Whether `held`, a file this process keeps open, is still the file that `path` names, taken as
// given (no resolution, relative to the working directory now): false once the file was removed
// or replaced, or the working directory is another one. A writer that keeps its file open uses
// it to write where a fresh open would.
bool StillNames(std::FILE* held, const char* path);

bool ReadWholeFile(std::string_view path, std::vector<uint8_t>& out);
// Replaces the file whole or not at all: the bytes go to a file beside it, reach the disk, and
// then take its name. On false the file is as it was (a new file is not made), whatever the
// cause: a full disk, a folder that cannot be written, or the process stopping part way.
bool WriteWholeFile(std::string_view path, const void* data, size_t size);
// For tests: false makes saves go the way they go where the file system has no unnamed files
// (through a named file of their own, which a kill may leave behind).
void SetUnnamedSaveFilesForTests(bool use);

bool DeleteFile(std::string_view path);
// Fails when the target exists, as MoveFile does; a new spelling of the same name only changes
// its case. Files move to another volume by copy and delete, folders do not.
bool MoveFile(std::string_view from, std::string_view to);
// A copy onto the source itself fails and leaves it whole.
bool CopyFile(std::string_view from, std::string_view to, bool failIfExists);
bool CreateDirectory(std::string_view path);    // one level; false when it exists already
bool CreateDirectories(std::string_view path);  // every missing level; true when it exists
bool RemoveDirectory(std::string_view path);    // an empty folder
bool RemoveTree(std::string_view path);         // a folder and all it holds; links not followed

// Wildcard listing: the pattern's folder part is resolved as a path, its last component is a
// pattern with * and ? matched without regard to case ("*.*" matches every name). Names only,
// as they are on disk, sorted without regard to case; "." and ".." are never listed.
struct DirEntry {
    std::string name;
    bool isDirectory = false;
    int64_t size = 0;
};
std::vector<DirEntry> List(std::string_view pattern);

std::string GetCurrentDirectory();
bool SetCurrentDirectory(std::string_view path);

// Forget the cached folder listings (files made outside these calls become visible at once
// anyway: a miss in the cache rereads the folder).
void InvalidateCache();

// A read-only memory map of a whole file. An empty file opens with size 0.
class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;

    bool Open(std::string_view path);
    void Close();
    bool IsOpen() const { return open_; }
    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }

private:
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    bool open_ = false;
};

// The text-mode reader of the Windows C runtime: CRLF reads as LF and a 0x1A byte ends the
// input. Lines keep their LF, as fgets does.
class TextReader {
public:
    bool Open(std::string_view path);
    bool IsOpen() const { return open_; }
    // fgets: at most size - 1 bytes, stops after LF; false at the end of the input.
    bool ReadLine(char* buffer, int size);
    // The next line without its LF; false at the end of the input.
    bool ReadLine(std::string& line);
    // All the text after the conversion.
    const std::string& Text() const { return text_; }

private:
    std::string text_;
    size_t pos_ = 0;
    bool open_ = false;
};

}  // namespace platform::fs
