/*
 * Extracts sheet names and cell values, numbers and text, from a BIFF8 workbook held in memory.
 * ReadWorkbook has CompoundFile copy the "Workbook" stream out of its scattered sectors, then
 * reads that copy record by record. ReadGlobals must come first: it yields the offset of each
 * sheet and the shared strings that text cells refer to by index. ReadSheet then fills one Sheet
 * per entry. Sizes and sector numbers from the file are checked before use; a damaged container
 * fails the read, while a damaged record mostly costs just its own cell or the rest of its sheet.
 */
#include "framework/WorkbookReader.h"

#include <algorithm>
#include <cstring>

#include "platform/text/CodePage.h"

namespace workbook {
namespace {

constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFreeSector = 0xFFFFFFFF;
constexpr size_t kHeaderDifat = 109;

// Little-endian, put together byte by byte, so neither alignment nor the host's byte order
// matters. The caller makes sure the bytes exist.
uint16_t U16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
double F64(const uint8_t* p) {
    uint64_t bits = 0;
    // Starts at the last byte, which is the highest in little-endian order.
    for (int i = 7; i >= 0; --i)
        bits = bits << 8 | p[i];
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// The sectors, allocation tables and directory of a compound file. Every sector number read
// from the file is checked against the sectors present, and every chain walk stops after as
// many steps as the table has entries, so a looping chain ends the read.
class CompoundFile {
public:
    // Must succeed before FindStream is called. The data is not copied, so it has to outlive this
    // object.
    bool Open(const uint8_t* data, size_t size);
    bool FindStream(const char16_t* name, std::vector<uint8_t>& out) const;

private:
    // The header fills the first sector's place, hence the + 1: with 512-byte sectors, sector 3
    // begins at 2048. A non-null result always has a full sector behind it.
    const uint8_t* SectorAt(uint32_t s) const {
        return s < sectorCount_ ? data_ + (static_cast<size_t>(s) + 1) * sectorSize_ : nullptr;
    }
    bool Chain(uint32_t start, const std::vector<uint32_t>& table, size_t limit,
               std::vector<uint32_t>& out) const;
    bool ReadRegular(uint32_t start, uint64_t size, std::vector<uint8_t>& out) const;
    bool ReadMini(uint32_t start, uint64_t size, std::vector<uint8_t>& out) const;

    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t sectorSize_ = 512;
    size_t miniSectorSize_ = 64;
    uint32_t sectorCount_ = 0;
    // Streams smaller than this live in the mini stream, larger ones in ordinary sectors.
    uint32_t cutoff_ = 4096;
    std::vector<uint32_t> fat_;
    std::vector<uint32_t> miniFat_;
    std::vector<uint8_t> directory_;
    std::vector<uint8_t> miniStream_;
};

// On false, out still holds the sectors walked so far. ReadRegular and ReadMini build on that and
// check the count themselves, while Open takes false as damage.
bool CompoundFile::Chain(uint32_t start, const std::vector<uint32_t>& table, size_t limit,
                         std::vector<uint32_t>& out) const {
    out.clear();
    std::vector<bool> seen(table.size(), false);
    for (uint32_t s = start; s != kEndOfChain;) {
        if (s >= table.size() || seen[s] || out.size() >= limit)
            return false;  // past the table, looping, or longer than asked
        seen[s] = true;
        out.push_back(s);
        s = table[s];
    }
    return true;
}

bool CompoundFile::ReadRegular(uint32_t start, uint64_t size, std::vector<uint8_t>& out) const {
    out.clear();
    // A stream cannot be larger than the file, which also bounds the reservation below.
    if (size > size_)
        return false;
    std::vector<uint32_t> chain;
    // Rounds up: 1000 bytes in 512-byte sectors need (1000 + 511) / 512 = 2, and the second
    // contributes 488 bytes.
    const size_t needed = static_cast<size_t>((size + sectorSize_ - 1) / sectorSize_);
    if (size == 0)
        return true;
    // The walk stops once the size is covered (a chain may run on past it); a short chain is
    // damage.
    Chain(start, fat_, needed, chain);
    if (chain.size() < needed)
        return false;
    out.reserve(static_cast<size_t>(size));
    for (uint32_t s : chain) {
        const uint8_t* p = SectorAt(s);
        if (!p)
            return false;
        const size_t take = std::min(sectorSize_, static_cast<size_t>(size) - out.size());
        out.insert(out.end(), p, p + take);
        if (out.size() == size)
            break;
    }
    return out.size() == size;
}

// Like ReadRegular, but the sectors are pieces of miniStream_, which has no header: mini sector 3
// begins at 3 * 64 = 192.
bool CompoundFile::ReadMini(uint32_t start, uint64_t size, std::vector<uint8_t>& out) const {
    out.clear();
    if (size > miniStream_.size())
        return false;
    if (size == 0)
        return true;
    const size_t needed = static_cast<size_t>((size + miniSectorSize_ - 1) / miniSectorSize_);
    std::vector<uint32_t> chain;
    Chain(start, miniFat_, needed, chain);
    if (chain.size() < needed)
        return false;
    for (uint32_t s : chain) {
        const size_t at = static_cast<size_t>(s) * miniSectorSize_;
        // The full mini sector has to be present, even if only part of it is taken.
        if (at + miniSectorSize_ > miniStream_.size())
            return false;
        const size_t take = std::min(miniSectorSize_, static_cast<size_t>(size) - out.size());
        out.insert(out.end(), miniStream_.begin() + at, miniStream_.begin() + at + take);
        if (out.size() == size)
            break;
    }
    return out.size() == size;
}

// The order is fixed by dependence: the FAT is needed to follow the directory, the directory's
// root entry locates the mini stream, and reading that needs the FAT again.
bool CompoundFile::Open(const uint8_t* data, size_t size) {
    static const uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    if (!data || size < 512 || std::memcmp(data, kSignature, 8) != 0 || U16(data + 28) != 0xFFFE)
        return false;
    const uint16_t shift = U16(data + 30);
    const uint16_t miniShift = U16(data + 32);
    // The sizes are powers of two: shift 9 means 512 bytes, 12 means 4096, and 6 gives mini
    // sectors of 64.
    if ((shift != 9 && shift != 12) || miniShift != 6)
        return false;
    data_ = data;
    size_ = size;
    sectorSize_ = size_t{1} << shift;
    miniSectorSize_ = size_t{1} << miniShift;
    if (size < sectorSize_)
        return false;
    // Counts whole sectors after the header and drops a partial tail: 2600 bytes give (2600 - 512)
    // / 512 = 4.
    const size_t sectors = (size - sectorSize_) / sectorSize_;
    // The cap keeps kEndOfChain and kFreeSector from ever passing as real sector numbers.
    sectorCount_ = sectors > 0xFFFFFFF0u ? 0xFFFFFFF0u : static_cast<uint32_t>(sectors);
    const uint32_t fatSectors = U32(data + 44);
    const uint32_t firstDirectory = U32(data + 48);
    cutoff_ = U32(data + 56);
    const uint32_t firstMiniFat = U32(data + 60);
    const uint32_t miniFatSectors = U32(data + 64);
    uint32_t nextDifat = U32(data + 68);
    const uint32_t difatSectors = U32(data + 72);
    // No table can have more sectors than the file holds, so the lists built below stay bounded by
    // the file's size.
    if (fatSectors > sectorCount_ || difatSectors > sectorCount_ || miniFatSectors > sectorCount_)
        return false;

    // The FAT's own sectors: the header's list, then the chained DIFAT sectors.
    std::vector<uint32_t> fatList;
    // The 109 entries start at byte 76 and end exactly at 512, the smallest size accepted above.
    for (size_t i = 0; i < kHeaderDifat && fatList.size() < fatSectors; ++i)
        fatList.push_back(U32(data + 76 + 4 * i));
    // The last word of a DIFAT sector is the number of the next one, so a 512-byte sector lists
    // 127 FAT sectors, not 128.
    const size_t perDifat = sectorSize_ / 4 - 1;
    for (uint32_t d = 0; d < difatSectors && fatList.size() < fatSectors; ++d) {
        const uint8_t* p = SectorAt(nextDifat);
        if (!p)
            return false;
        for (size_t i = 0; i < perDifat && fatList.size() < fatSectors; ++i)
            fatList.push_back(U32(p + 4 * i));
        nextDifat = U32(p + 4 * perDifat);
    }
    if (fatList.size() < fatSectors)
        return false;
    fat_.clear();
    fat_.reserve(fatList.size() * (sectorSize_ / 4));
    for (uint32_t s : fatList) {
        const uint8_t* p = SectorAt(s);
        if (!p)
            return false;
        // Entries are appended in list order because the position is the sector number: with 128
        // entries per sector, entry 5 of the second FAT sector describes sector 133.
        for (size_t i = 0; i < sectorSize_ / 4; ++i)
            fat_.push_back(U32(p + 4 * i));
    }

    std::vector<uint32_t> chain;
    if (!Chain(firstDirectory, fat_, sectorCount_, chain) || chain.empty())
        return false;
    directory_.clear();
    for (uint32_t s : chain) {
        const uint8_t* p = SectorAt(s);
        if (!p)
            return false;
        directory_.insert(directory_.end(), p, p + sectorSize_);
    }
    if (directory_.size() < 128 || directory_[66] != 5)
        return false;  // the first entry is the root

    miniFat_.clear();
    // Without a mini FAT the table stays empty, and any non-empty small stream then fails to read.
    if (miniFatSectors > 0 && firstMiniFat != kEndOfChain && firstMiniFat != kFreeSector) {
        if (!Chain(firstMiniFat, fat_, miniFatSectors, chain))
            return false;
        for (uint32_t s : chain) {
            const uint8_t* p = SectorAt(s);
            if (!p)
                return false;
            for (size_t i = 0; i < sectorSize_ / 4; ++i)
                miniFat_.push_back(U32(p + 4 * i));
        }
    }
    // The root entry's own start and size describe the mini stream, which lies in ordinary sectors
    // whatever its size.
    const uint32_t rootStart = U32(directory_.data() + 116);
    // With 512-byte sectors only the low 32 bits of the size are used, as in FindStream.
    const uint64_t rootSize = shift == 9 ? U32(directory_.data() + 120)
                                         : (static_cast<uint64_t>(U32(directory_.data() + 124))
                                                << 32 | U32(directory_.data() + 120));
    miniStream_.clear();
    if (rootSize > 0 && rootStart != kEndOfChain && !ReadRegular(rootStart, rootSize, miniStream_))
        miniStream_.clear();  // damaged: only streams in ordinary sectors stay readable
    return true;
}

// Compares without regard to ASCII case.
bool SameName(const uint8_t* entry, const char16_t* name) {
    const uint16_t bytes = U16(entry + 64);
    if (bytes < 2 || bytes > 64 || bytes % 2)
        return false;
    // The stored length is in bytes and includes the terminating zero: "Workbook" is stored as 18,
    // which gives 8 characters.
    const size_t chars = bytes / 2 - 1;
    size_t i = 0;
    for (; i < chars; ++i) {
        char16_t a = static_cast<char16_t>(U16(entry + 2 * i));
        char16_t b = name[i];
        if (!b)
            return false;
        if (a >= u'a' && a <= u'z')
            a = static_cast<char16_t>(a - 32);
        if (b >= u'a' && b <= u'z')
            b = static_cast<char16_t>(b - 32);
        if (a != b)
            return false;
    }
    // The wanted name must end here too, or an entry that is merely its beginning would match.
    return name[i] == 0;
}

bool CompoundFile::FindStream(const char16_t* name, std::vector<uint8_t>& out) const {
    const bool large = sectorSize_ == 4096;
    // Goes through the 128-byte entries in order instead of following the directory's tree. The
    // first stream of that name decides, even when reading it fails.
    for (size_t at = 0; at + 128 <= directory_.size(); at += 128) {
        const uint8_t* e = directory_.data() + at;
        if (e[66] != 2 || !SameName(e, name))
            continue;
        const uint32_t start = U32(e + 116);
        const uint64_t size =
            large ? (static_cast<uint64_t>(U32(e + 124)) << 32 | U32(e + 120)) : U32(e + 120);
        return size < cutoff_ ? ReadMini(start, size, out) : ReadRegular(start, size, out);
    }
    return false;
}

// ---- BIFF8 records ----

constexpr uint16_t kBof = 0x0809, kEof = 0x000A, kBoundSheet = 0x0085, kSst = 0x00FC,
                   kContinue = 0x003C, kNumber = 0x0203, kLabel = 0x0204, kLabelSst = 0x00FD,
                   kRk = 0x027E, kMulRk = 0x00BD, kFormula = 0x0006;

struct Record {
    uint16_t type = 0;
    const uint8_t* body = nullptr;
    size_t size = 0;
};

// The record at pos, or false past the stream's end or for a length past it.
bool NextRecord(const std::vector<uint8_t>& s, size_t& pos, Record& r) {
    // pos moves only on success, so a failed call leaves it at the record that did not fit.
    if (pos + 4 > s.size())
        return false;
    r.type = U16(s.data() + pos);
    r.size = U16(s.data() + pos + 2);
    if (pos + 4 + r.size > s.size())
        return false;
    r.body = s.data() + pos + 4;
    pos += 4 + r.size;
    return true;
}

// Bytes of a record and its continuation records read as one sequence. Text characters carry
// a new option byte at the start of each continuation; other fields simply run on.
class Segments {
public:
    // Keeps only the pointer; the stream must outlive the Segments.
    void Add(const uint8_t* p, size_t n) { parts_.push_back({p, n}); }

    // A null out skips the bytes. A failed call may already have consumed some of them.
    bool Bytes(size_t n, uint8_t* out) {
        while (n > 0) {
            if (!Available())
                return false;
            const size_t take = std::min(n, parts_[part_].n - pos_);
            if (out) {
                std::memcpy(out, parts_[part_].p + pos_, take);
                out += take;
            }
            pos_ += take;
            n -= take;
        }
        return true;
    }

    // Needs at least one part, which holds because ReadString has read the count and option byte
    // before.
    bool Characters(size_t count, bool wide, std::u16string& out) {
        while (count > 0) {
            if (pos_ >= parts_[part_].n) {
                if (part_ + 1 >= parts_.size())
                    return false;
                ++part_;
                pos_ = 0;
                uint8_t flags;
                if (!Bytes(1, &flags))
                    return false;
                // The width can change in the middle of a string. With 10 wide characters and 12
                // bytes left, 6 come from this record; the other 4 take one byte each if the
                // continuation's option bit is 0.
                wide = flags & 1;
                // Back to the test at the top, since a continuation may hold nothing but its
                // option byte.
                continue;
            }
            const size_t width = wide ? 2 : 1;
            const size_t fit = (parts_[part_].n - pos_) / width;
            if (fit == 0)
                return false;  // half a character at a record's end
            const size_t take = std::min(count, fit);
            const uint8_t* p = parts_[part_].p + pos_;
            for (size_t i = 0; i < take; ++i)
                out.push_back(wide ? static_cast<char16_t>(U16(p + 2 * i))
                                   : static_cast<char16_t>(p[i]));
            pos_ += take * width;
            count -= take;
        }
        return true;
    }

private:
    // Steps over finished and empty parts. At the very end part_ stays on the last part, so it
    // remains a valid index for Characters.
    bool Available() {
        while (part_ < parts_.size() && pos_ >= parts_[part_].n) {
            if (part_ + 1 >= parts_.size())
                return false;
            ++part_;
            pos_ = 0;
        }
        return part_ < parts_.size();
    }

    struct Part {
        const uint8_t* p;
        size_t n;
    };
    std::vector<Part> parts_;
    size_t part_ = 0, pos_ = 0;
};

// A unicode string with a 16-bit (long) or 8-bit character count and its option byte, the
// rich-text runs and phonetic block skipped.
bool ReadString(Segments& in, bool longCount, std::string& out) {
    uint8_t head[3];
    if (!in.Bytes(longCount ? 2 : 1, head))
        return false;
    const size_t count = longCount ? U16(head) : head[0];
    uint8_t flags;
    if (!in.Bytes(1, &flags))
        return false;
    uint8_t word[4];
    size_t runs = 0, phonetic = 0;
    // Both sizes stand before the characters, while the data they measure follows them.
    if (flags & 0x08) {
        if (!in.Bytes(2, word))
            return false;
        runs = U16(word);
    }
    if (flags & 0x04) {
        if (!in.Bytes(4, word))
            return false;
        phonetic = U32(word);
    }
    std::u16string text;
    if (!in.Characters(count, flags & 1, text))
        return false;
    // Each formatting run takes 4 bytes. Skipping both blocks is what puts the next shared string
    // at its proper start.
    if (!in.Bytes(runs * 4, nullptr) || !in.Bytes(phonetic, nullptr))
        return false;
    out = platform::text::Utf16ToUtf8(text);
    return true;
}

// Bit 1 selects a 30-bit signed integer, otherwise the upper bits of a double; bit 0 divides by
// 100. The value 49383 is 12345 * 4 + 3, so it reads as 12345 / 100 = 123.45, and 0x3FF00000 reads
// as 1.0.
double RkValue(uint32_t rk) {
    double v;
    if (rk & 2) {
        v = static_cast<double>(static_cast<int32_t>(rk) >> 2);
    } else {
        const uint64_t bits = static_cast<uint64_t>(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, sizeof v);
    }
    return rk & 1 ? v / 100 : v;
}

// The offset counts from the start of the workbook stream and leads to the sheet's BOF record.
struct BoundSheet {
    uint32_t offset = 0;
    std::string name;
};

bool ReadGlobals(const std::vector<uint8_t>& s, std::vector<BoundSheet>& sheets,
                 std::vector<std::string>& sst) {
    size_t pos = 0;
    Record r;
    if (!NextRecord(s, pos, r) || r.type != kBof || r.size < 4 || U16(r.body) != 0x0600)
        return false;  // not BIFF8
    while (NextRecord(s, pos, r) && r.type != kEof) {
        if (r.type == kBoundSheet && r.size >= 8) {
            if (r.body[5] != 0)
                continue;  // a chart, macro or module sheet
            Segments in;
            in.Add(r.body + 6, r.size - 6);
            BoundSheet b;
            b.offset = U32(r.body);
            if (ReadString(in, false, b.name))
                sheets.push_back(std::move(b));
        } else if (r.type == kSst && r.size >= 8) {
            Segments in;
            in.Add(r.body + 8, r.size - 8);
            // The count is only an upper limit: the loop ends at the first string that cannot be
            // read, so an inflated value adds nothing.
            const uint32_t unique = U32(r.body + 4);
            // look runs ahead and pos follows only past a continuation, so the first record of
            // another type is left for the outer loop.
            size_t look = pos;
            Record c;
            while (NextRecord(s, look, c) && c.type == kContinue) {
                in.Add(c.body, c.size);
                pos = look;
            }
            for (uint32_t i = 0; i < unique; ++i) {
                std::string text;
                if (!ReadString(in, true, text))
                    break;  // a short table keeps the strings read so far
                sst.push_back(std::move(text));
            }
        }
    }
    return true;
}

// Cell records begin with the row and column, two bytes each. A later record for the same cell
// replaces the earlier one.
void Put(Sheet& sheet, const uint8_t* body, Cell cell) {
    sheet.cells[{U16(body), U16(body + 2)}] = std::move(cell);
}

void ReadSheet(const std::vector<uint8_t>& s, uint32_t offset, const std::vector<std::string>& sst,
               Sheet& sheet) {
    size_t pos = offset;
    Record r;
    // An offset that does not lead to a BOF record, or lies past the stream, leaves the sheet
    // without cells.
    if (!NextRecord(s, pos, r) || r.type != kBof)
        return;
    while (NextRecord(s, pos, r) && r.type != kEof) {
        Cell cell;
        switch (r.type) {
            case kNumber:
                // Row, column and format take 6 bytes and the double 8, hence 14.
                if (r.size >= 14)
                    Put(sheet, r.body, {Cell::kNumber, F64(r.body + 6), {}});
                break;
            case kRk:
                if (r.size >= 10)
                    Put(sheet, r.body, {Cell::kNumber, RkValue(U32(r.body + 6)), {}});
                break;
            case kFormula:
                // Only a cached number result; other results mark bytes 6..7 0xFFFF.
                if (r.size >= 14 && U16(r.body + 12) != 0xFFFF)
                    Put(sheet, r.body, {Cell::kNumber, F64(r.body + 6), {}});
                break;
            case kMulRk:
                if (r.size >= 6) {
                    const uint16_t row = U16(r.body);
                    const uint16_t first = U16(r.body + 2);
                    // Besides the 6-byte entries the record has the row, first column and last
                    // column, 6 bytes in all: size 24 gives 3 cells. In each entry the number
                    // follows a 2-byte format index, hence the + 2 below.
                    const size_t count = (r.size - 6) / 6;
                    for (size_t i = 0; i < count; ++i)
                        sheet.cells[{row, static_cast<uint32_t>(first + i)}] = {
                            Cell::kNumber, RkValue(U32(r.body + 4 + 6 * i + 2)), {}};
                }
                break;
            case kLabel:
                if (r.size >= 9) {
                    Segments in;
                    in.Add(r.body + 6, r.size - 6);
                    cell.kind = Cell::kText;
                    if (ReadString(in, true, cell.text))
                        Put(sheet, r.body, std::move(cell));
                }
                break;
            case kLabelSst:
                // An index past the shared strings, as after a short table, produces no cell.
                if (r.size >= 10 && U32(r.body + 6) < sst.size())
                    Put(sheet, r.body, {Cell::kText, 0, sst[U32(r.body + 6)]});
                break;
            default:
                break;
        }
    }
}

}  // namespace

bool ReadCompoundStream(const uint8_t* data, size_t size, const char16_t* streamName,
                        std::vector<uint8_t>& stream) {
    // The file object lives only for this call; stream receives its own copy of the bytes.
    CompoundFile file;
    return file.Open(data, size) && file.FindStream(streamName, stream);
}

// On false, sheets is empty. On true, it follows the workbook's order and may include sheets in
// which no cell could be read.
bool ReadWorkbook(const uint8_t* data, size_t size, std::vector<Sheet>& sheets) {
    sheets.clear();
    std::vector<uint8_t> stream;
    if (!ReadCompoundStream(data, size, u"Workbook", stream))
        return false;
    std::vector<BoundSheet> bound;
    std::vector<std::string> sst;
    if (!ReadGlobals(stream, bound, sst))
        return false;
    for (const BoundSheet& b : bound) {
        Sheet sheet;
        sheet.name = b.name;
        ReadSheet(stream, b.offset, sst, sheet);
        sheets.push_back(std::move(sheet));
    }
    return true;
}

}  // namespace workbook
