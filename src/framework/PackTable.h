#pragma once
// Pack archives: many data files stored as members of a few large data files, with one index
// file that maps a member's path to its data file, offset and size through a hash table kept in
// the index. Two generations: "file.ospki" with data files "file%03d.ospk" (65,536 slots), and
// "Data.opki" with data files named after each member's first folder, "c\c_n.opk" (524,288).
//
// The index is outside input: every slot and chain offset is checked against the body when it
// is loaded (an entry must lie wholly after the slot table, its path must end inside the body,
// no entry is reached twice), so look-ups walk only entries that were proven sound.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "framework/XFILE.h"

constexpr int kPackSlotsFirst = 65536;    // "file.ospki"
constexpr int kPackSlotsSecond = 524288;  // "Data.opki"
constexpr int kPackEntryHeadFirst = 16;
constexpr int kPackEntryHeadSecond = 32;
constexpr uint8_t kPackMagicDir[4] = {0x44, 0x49, 0x52, 0x1A};
constexpr uint8_t kPackMagicGpi[4] = {0x47, 0x50, 0x49, 0x1A};
constexpr uint32_t kPackLoadBody = 2;  // option bit: read the body (the pack manager passes 2)
// The folders whose content the pack manager reads from nested first-generation packs stored
// inside the main pack ("<folder>\\file.ospki" and "<folder>\\file%03d.ospk").
extern const char* const kPackNestedFolders[5];

// The member path as look-ups compare it: trailing blanks cut, A-Z lowered.
std::string PreparePackPath(std::string_view path);
// h rotated left by one bit within b bits, plus the byte, per byte; -1 for b outside 1..31.
int PackNameHash(std::string_view prepared, int bits);

// The folder in which the index's data files live: the index path up to its last separator
// (with it); "" when it has none.
std::string PackFolderOf(std::string_view path);

// Where the old index open retries when the index cannot be opened as given: the index path
// taken relative to this folder. Empty (the default) turns the retry off.
void SetPackFallbackFolder(std::string folder);
const std::string& PackFallbackFolder();

// Two helpers kept beside the table (nothing calls them): the text without its blanks, and a
// positive Win32 error number as its failure code (0x80070000 | low 16 bits; 0 and negative
// values unchanged).
std::string CopyWithoutBlanks(std::string_view text);
int32_t FailureCodeFromWin32(int32_t error);

struct PackMemberInfo {
    std::string dataPath;  // the data file, relative to where the index lies as given
    uint32_t offset = 0;
    uint32_t size = 0;
    uint32_t flags = 0;
    uint32_t storedSize = 0;
    uint32_t number = 0;
};

class xPackTable {
public:
    enum Kind { kNone = -1, kFirst = 0, kSecond = 1 };

    xPackTable() = default;
    virtual ~xPackTable();
    xPackTable(const xPackTable&) = delete;
    xPackTable& operator=(const xPackTable&) = delete;

    // Kind from the path: "Data.opki" second, "file.ospki" first (compared without case).
    static Kind KindOfPath(std::string_view path);

    bool OpenIndex(std::string_view path, uint32_t options);
    // "file.ospki" in the folder; refuses any magic other than the two known ones.
    bool OpenIndexInFolder(std::string_view folder, uint32_t options);
    // A nested first-generation index stored as a region of another file.
    bool OpenIndexFromHandle(std::string_view path, XFILE& handle, uint32_t options);
    // The same checks and linking over bytes in memory (the whole index file); the index path
    // names the kind and the folder of the data files.
    bool LoadIndexBytes(std::string_view path, const uint8_t* data, size_t size, uint32_t options);

    bool Lookup(std::string_view member, PackMemberInfo& out);
    bool Contains(std::string_view member);
    // Without the lock; paths of 260 characters or more are refused. Only while nobody loads.
    bool ContainsUnlocked(std::string_view member) const;

    // A new handle on the member (its data file's mapping shared with other open members), or
    // null. The caller owns it.
    XFILE* OpenMember(std::string_view member);
    // Looks the member up and opens it into the caller's handle under one take of the lock: the
    // handle's region becomes the member's, its cursor at the start. A handle that holds the
    // member's data file already keeps it (no new references to the file or its path), so a
    // loader reading member after member through one handle allocates nothing. False when the
    // member is missing or its region lies outside its data file; the handle is then left with
    // an empty region.
    bool OpenMemberInto(std::string_view member, XFILE& into);
    // The first open of a member returns a copy of a handle that the table caches under the
    // member path; later opens return the cached handle itself (owned by the table).
    XFILE* OpenMemberShared(std::string_view member);
    // Destroys the handle when it is one of the cached ones; true then.
    bool CloseCached(XFILE* handle);
    bool IsCached(const XFILE* handle);

    void ListNames(std::vector<std::string>& out) const;
    void BuildFolderListing();
    void ClearFolderListing();
    const std::map<std::string, std::vector<std::string>>& FolderListing() const { return folders_; }

    Kind kind() const { return kind_; }
    int hashBits() const { return hashBits_; }
    int slotCount() const { return slotCount_; }
    bool loaded() const { return loaded_; }
    uint32_t linkedEntries() const { return linked_; }
    const std::string& indexPath() const { return indexPath_; }
    const std::string& indexFolder() const { return indexFolder_; }

private:
    // memo: use and keep the last name found (callers holding the lock only).
    bool LookupLocked(std::string_view member, PackMemberInfo& out, bool memo) const;
    struct EntryRef;
    const EntryRef* FindLocked(std::string_view member, bool memo) const;
    bool FillLocked(const EntryRef& r, PackMemberInfo& out) const;
    bool OpenDataFile(const std::string& dataPath, XFILE& into);
    // The same, leaving a handle that holds the data file opened last as it is.
    bool AttachDataFile(const std::string& dataPath, XFILE& into);
    void SetPathAndKind(std::string_view path, Kind kind);
    void BuildNumberPaths();
    void IndexNames();  // fills byName_ from entries_
    void Reset();

    std::string indexPath_;
    std::string indexFolder_;
    std::string indexName_;
    Kind kind_ = kFirst;
    int hashBits_ = 16;
    int slotCount_ = kPackSlotsFirst;
    uint32_t options_ = 1;
    bool loaded_ = false;
    uint32_t linked_ = 0;
    uint32_t headerSize_ = 0;

    std::vector<uint8_t> body_;    // the body, slot table from offset 4
    // The checked chains' entries, flattened in slot and chain order.
    struct EntryRef {
        uint32_t offset;     // in the body
        uint32_t length;     // of the path
        uint32_t hash;       // of the lowered path, see the look-up
        uint32_t reachable;  // 1: its name leads to the chain it lies in
    };
    std::vector<EntryRef> entries_;
    mutable std::string lastMember_;
    mutable size_t lastEntry_ = SIZE_MAX;
    std::vector<std::string> numberPaths_;  // first generation: data file by number
    // The name index: open addressing over the reachable entries, the first of a chain's
    // entries of one name only. A cell holds what a probe compares (the hash of the lowered
    // path, its length and place), so a look-up reads the cell and then the stored name. Kept between loads (cleared, not freed): a table loaded again,
    // as a reload or a check of many indexes does, refills the same storage instead of faulting
    // in megabytes anew.
    struct NameCell {
        uint32_t hash = 0;
        uint32_t length = 0;
        uint32_t offset = 0;  // of the entry in the body
        uint32_t entry = 0;   // index in entries_ + 1; 0: empty
    };
    std::vector<NameCell> byName_;
    uint32_t byNameMask_ = 0;
    std::string loweredScratch_;  // the load's scratch: an entry's path lowered
    std::vector<bool> covered_;  // the load's scratch: body bytes an entry already covers
    XFILE index_;

    std::map<std::string, std::unique_ptr<XFILE>> cache_;            // by prepared member path
    std::map<std::string, std::weak_ptr<const platform::fs::MappedFile>> dataFiles_;
    std::shared_ptr<const std::string> lastDataPath_;
    SharedMappedFile lastFile_;
    // The first-generation number of lastFile_ when it was opened under that number's own path
    // (UINT32_MAX: none).
    uint32_t lastNumber_ = UINT32_MAX;
    PackMemberInfo scratch_;
    std::map<std::string, std::vector<std::string>> folders_;
    mutable std::recursive_mutex lock_;
};
