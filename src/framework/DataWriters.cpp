/*
 * Builds the client's data files as byte vectors, little-endian, in the layouts the readers
 * expect; WriteFile is the one step that touches the disk. Game tables go through the 32-bit word
 * transform, archive files are written in plain form and then scrambled as a whole, and quest and
 * tip files are changed byte by byte. The trace workbook is built in two layers: a stream of BIFF8
 * records, then the compound file around it. Counts, order and padding are part of each format, so
 * a change here needs the same change in the reader.
 */
#include "framework/DataWriters.h"

#include <algorithm>
#include <cstring>

#include "framework/MemArchive.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/CodePage.h"

namespace datawriters {
namespace {

// Stores the low 16 bits, low byte first: 0x1234 becomes 34 12. The wider writers build on this,
// so the output does not depend on the host's byte order.
void Put16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
void Put64(Bytes& b, uint64_t v) {
    Put32(b, static_cast<uint32_t>(v));
    Put32(b, static_cast<uint32_t>(v >> 32));
}
void PutDouble(Bytes& b, double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    Put64(b, bits);
}
void Set32(Bytes& b, size_t off, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[off + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Appends a table stored with the word transform.
template <typename R, typename A>
void PutTable(Bytes& out, const std::vector<R, A>& table) {
    // Taken before the insert so that the transform touches only this table; what is already in
    // the buffer may have been transformed and must not be moved twice. The records are copied as
    // they lie in memory, so their struct layout is the file layout.
    const size_t at = out.size();
    const auto* p = reinterpret_cast<const uint8_t*>(table.data());
    out.insert(out.end(), p, p + table.size() * sizeof(R));
    GameDataWordTransform(out.data() + at, table.size() * sizeof(R), datacontract::kWordModeStore);
}

// Descramble is an XOR with a key, so running it on plain bytes scrambles them. It must come after
// the last write, and it covers just the bytes written, as the buffer may be larger.
Bytes ArchiveBytes(MemArchive& ar) {
    ar.Descramble(ar.position());
    return Bytes(ar.buffer(), ar.buffer() + ar.position());
}

}  // namespace

Bytes TextTableFile(const std::vector<TextRow>& rows, uint32_t cellsPerRow) {
    // The text goes into the second cell of a row, so fewer than two cells would write past the
    // row.
    if (cellsPerRow < 2)
        cellsPerRow = 2;
    constexpr size_t kCell = 512;
    Bytes out;
    Put32(out, cellsPerRow);
    Put32(out, static_cast<uint32_t>(rows.size()));
    // Two count words, two heading cells, then the rows. Two rows of three cells take 8 + 1024 +
    // 3072 = 4104 bytes, and the second row starts at 2568. The zero fill ends each text.
    out.resize(8 + 2 * kCell + rows.size() * cellsPerRow * kCell, 0);
    const char* kHeads[2] = {"ID", "TEXT"};
    for (int h = 0; h < 2; ++h)
        std::memcpy(out.data() + 8 + h * kCell, kHeads[h], std::strlen(kHeads[h]));
    for (size_t n = 0; n < rows.size(); ++n) {
        uint8_t* row = out.data() + 8 + 2 * kCell + n * cellsPerRow * kCell;
        const std::string id = std::to_string(rows[n].id);
        std::memcpy(row, id.data(), id.size());
        // Cut to 511 bytes so that the cell keeps a closing zero.
        const size_t len = rows[n].text.size() < kCell - 1 ? rows[n].text.size() : kCell - 1;
        std::memcpy(row + kCell, rows[n].text.data(), len);
    }
    return out;
}

Bytes ItemTableFile(const GameDataTables& t, uint32_t version, uint32_t firstWord) {
    Bytes out;
    Put32(out, firstWord);
    Put32(out, version);
    // Versions below 120000 have neither the item table nor the text block after it.
    if (version >= datacontract::kItemTableMinVersion) {
        PutTable(out, t.items);
        out.insert(out.end(), kItemFileTextBytes, 0);
    }
    // No counts are written, so nothing in the file marks where one table ends; the order and the
    // lengths must be those the reader assumes. The zero blocks are stored without the transform.
    PutTable(out, t.mugongs);
    PutTable(out, t.skills);
    PutTable(out, t.classTitles);
    PutTable(out, t.table64);
    PutTable(out, t.table128);
    PutTable(out, t.table7860);
    PutTable(out, t.table16);
    out.insert(out.end(), kItemFileSkippedBytes, 0);
    PutTable(out, t.table104);
    PutTable(out, t.table96);
    return out;
}

Bytes DropTableFile(const GameDataTables& t) {
    Bytes out;
    PutTable(out, t.drops);
    return out;
}

Bytes GuildTypeLabelFile(const std::vector<GuildTypeLabelRecord>& labels) {
    Bytes out;
    for (const GuildTypeLabelRecord& r : labels)
        out.insert(out.end(), r.bytes, r.bytes + GuildTypeLabelRecord::kSize);
    return out;
}

Bytes SettingsFile(uint32_t word0, uint32_t word1) {
    Bytes out;
    Put32(out, word0);
    Put32(out, word1);
    return out;
}

Bytes SetItemFile(const std::vector<RawSetItemRecord>& sets,
                  const std::vector<SetItemOptionRecord>& options) {
    Bytes out;
    Put32(out, static_cast<uint32_t>(sets.size()));
    Put32(out, static_cast<uint32_t>(options.size()));
    // The two counts stay plain; the transform starts behind them, at offset 8.
    const size_t setsAt = out.size();
    for (const RawSetItemRecord& s : sets) {
        // Written field by field, so no struct padding reaches the file.
        Put32(out, s.id);
        out.insert(out.end(), s.name, s.name + sizeof s.name);
        for (uint64_t piece : s.pieces)
            Put64(out, piece);
        for (const auto& o : s.options) {
            Put32(out, o.a);
            Put32(out, o.code);
            Put32(out, o.value);
        }
    }
    GameDataWordTransform(out.data() + setsAt, out.size() - setsAt, datacontract::kWordModeStore);
    PutTable(out, options);
    return out;
}

// Builds the whole stream as plain text, checks it, then encodes it. On failure out is left
// untouched and error, if given, holds the reason.
bool QuestFile(const std::vector<QuestRecord>& quests, Bytes& out, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    std::string plain;
    // Numbers are decimal text with a blank after each: 12 becomes "12 ".
    auto num = [&](auto v) {
        plain += std::to_string(v);
        plain.push_back(' ');
    };
    // The byte length comes first, so a text may itself hold blanks and line breaks: "abc" is
    // stored as "3 abc" and an empty text as "0", each followed by a line break.
    auto text = [&](const std::string& s) {
        plain += std::to_string(s.size());
        if (!s.empty()) {
            plain.push_back(' ');
            plain += s;
        }
        plain.push_back('\n');
    };
    for (const QuestRecord& q : quests) {
        num(q.id);
        text(q.name);
        // values[6] comes before values[5] in the stream.
        static constexpr int kStreamOrder[8] = {0, 1, 2, 3, 4, 6, 5, 7};
        for (int i : kStreamOrder)
            num(static_cast<int>(q.values[i]));
        text(q.text2);
        text(q.text3);
        text(q.text4);
        text(q.text5);
        num(q.rewards.size());
        for (const QuestReward& r : q.rewards) {
            num(r.id);
            num(r.value);
        }
        num(q.steps.size());
        for (const QuestStep& s : q.steps) {
            num(s.id);
            num(s.value);
            num(s.code);
            num(s.slotA);
            num(s.slotB);
            // The count precedes its list; textsA and textsB have none, so their lengths are fixed
            // by the record type or known to the reader.
            num(s.entries.size());
            for (const QuestStepEntry& e : s.entries) {
                num(e.id);
                num(e.value);
                num(e.code);
                num(e.slot);
                num(e.extra);
            }
            for (const auto& t : s.textsA)
                text(t);
            for (const auto& t : s.textsB)
                text(t);
            text(s.textC);
        }
        plain.push_back('\n');
    }
    // The reader drops the last stored byte, so one more follows the stream.
    plain.push_back('\n');
    // Checked on the complete stream, before out is changed. Under the present bit table the
    // refused bytes are 0x1C and 0x13.
    for (unsigned char c : plain)
        if (!datacontract::QuestPlainByteStorable(c)) {
            char why[80];
            std::snprintf(why, sizeof why, "byte 0x%02X cannot be stored in a quest file", c);
            return fail(why);
        }

    // The header is counted as 19 bytes and a separator: the first word fills what the count
    // leaves.
    const std::string count = std::to_string(quests.size());
    // For 12 quests this is 19 - 8 - 2 - 2 = 7, giving "TRQUEST 20100210 12 ", which is 20 bytes,
    // kQuestHeaderBytes. A longer count shortens the first word.
    const size_t wordLen = 19 - datacontract::kQuestFileStamp.size() - 2 - count.size();
    // Eight digits leave one letter for the first word; nine would leave none and more would wrap
    // the unsigned subtraction, so wordLen is used only after this check.
    if (count.size() > 8)
        return fail("too many quests for the header");
    std::string header = std::string("TRQUEST__").substr(0, wordLen) + " " +
                         std::string(datacontract::kQuestFileStamp) + " " + count + " ";
    // The header is stored plain; only the stream after it is encoded.
    out.assign(header.begin(), header.end());
    for (unsigned char c : plain)
        out.push_back(datacontract::QuestEncodeByte(c));
    return true;
}

// Puts the fields in the column order LoadCoolTimeTable reads: id, byte value, name, then the
// seven values. The name's length is bounded because a full 64-byte field has no closing zero.
std::array<std::string, kCoolTimeColumns> CoolTimeRow(const CoolTimeRecord& r) {
    std::array<std::string, kCoolTimeColumns> row;
    row[0] = std::to_string(r.id);
    row[1] = std::to_string(r.byteValue);
    row[2] = std::string(r.name, strnlen(r.name, sizeof r.name));
    for (int v = 0; v < 7; ++v)
        row[3 + v] = std::to_string(r.values[v]);
    return row;
}

Bytes CoolTimeFile(const CoolTimeFileContent& content) {
    MemArchive ar(MemArchive::kModeWrite, 256);
    ar.WriteInt(content.code).WriteInt(0);
    // The reader takes one off this field, so three rows are announced as 4. A rowCountField of 0
    // or more is written as given, even if it disagrees with the rows.
    ar.WriteInt(content.rowCountField < 0 ? static_cast<uint32_t>(content.rows.size() + 1)
                                          : static_cast<uint32_t>(content.rowCountField));
    ar.WriteInt(static_cast<uint32_t>(content.titles.size()));
    for (const std::string& t : content.titles)
        ar.WriteStringZ(t);
    for (const auto& row : content.rows)
        for (const std::string& f : row)
            ar.WriteStringZ(f);
    return ArchiveBytes(ar);
}

Bytes MarketCategoryFile(const std::vector<MarketCategoryRow>& rows, uint32_t version) {
    MemArchive ar(MemArchive::kModeWrite, 256);
    ar.WriteInt(version).WriteInt(0);
    // The row field is again the count plus one, and 3 is the number of titles that follow.
    ar.WriteInt(static_cast<uint32_t>(rows.size() + 1)).WriteInt(3);
    ar.WriteStringZ("ID").WriteStringZ("NAME").WriteStringZ("LEVEL");
    for (const MarketCategoryRow& r : rows)
        ar.WriteStringZ(r.id).WriteStringZ(r.name).WriteStringZ(r.level);
    return ArchiveBytes(ar);
}

// Unlike the cool-time file, the counts here are exact and there are no column titles. The map
// keys are not written, only the fields of the entries, in map order.
Bytes ExpansionOptionFile(const ExpansionOptionTables& t, uint32_t code) {
    MemArchive ar(MemArchive::kModeWrite, 256);
    ar.WriteInt(code).WriteInt(0);
    ar.WriteInt(static_cast<uint32_t>(t.table1.size()));
    for (const auto& [key, e] : t.table1) {
        for (const auto& s : e.texts)
            ar.WriteStringZ(s);
        for (uint32_t v : e.values)
            ar.WriteInt(v);
    }
    ar.WriteInt(static_cast<uint32_t>(t.table2.size()));
    for (const auto& [key, e] : t.table2) {
        ar.WriteInt(e.id).WriteInt(e.value1).WriteStringZ(e.text).WriteInt(e.value2).WriteInt(
            e.value3);
        ar.WriteInt(static_cast<uint32_t>(e.pairs.size()));
        for (const auto& [k, p] : e.pairs)
            ar.WriteInt(p.first).WriteInt(p.second);
        ar.WriteInt(static_cast<uint32_t>(e.singles.size()));
        for (const auto& [k, v] : e.singles)
            ar.WriteInt(v);
    }
    ar.WriteInt(static_cast<uint32_t>(t.table3.size()));
    for (const auto& [key, e] : t.table3) {
        ar.WriteStringZ(e.text);
        for (uint32_t v : e.values)
            ar.WriteInt(v);
    }
    return ArchiveBytes(ar);
}

// ---- BIFF8 workbook in a version 3 compound file ----

namespace {

constexpr uint16_t kBof = 0x0809, kEof = 0x000A, kCodePage = 0x0042, kBoundSheet = 0x0085,
                   kDimensions = 0x0200, kNumber = 0x0203, kLabel = 0x0204;
constexpr uint32_t kFreeSect = 0xFFFFFFFF, kEndOfChain = 0xFFFFFFFE, kFatSect = 0xFFFFFFFD,
                   kNoStream = 0xFFFFFFFF;
constexpr size_t kSector = 512;
// The largest record body BIFF8 allows; longer data would need continuation records, which this
// writer does not produce.
constexpr size_t kMaxRecord = 8224;

void Record(Bytes& b, uint16_t type, const Bytes& body) {
    Put16(b, type);
    Put16(b, static_cast<uint32_t>(body.size()));
    b.insert(b.end(), body.begin(), body.end());
}

// The body that opens each part of the stream: kind 0x0005 starts the workbook's global part and
// 0x0010 a worksheet.
Bytes Bof(uint16_t kind) {
    Bytes r;
    Put16(r, 0x0600);
    Put16(r, kind);
    Put16(r, 0x0DBB);
    Put16(r, 0x07CC);
    Put32(r, 0);
    Put32(r, 6);
    return r;
}

void PutUtf16(Bytes& b, const std::u16string& s) {
    for (char16_t c : s)
        Put16(b, c);
}

Bytes SheetStream(const WorkbookSheet& sheet) {
    Bytes s;
    Record(s, kBof, Bof(0x0010));
    size_t cols = 0;
    for (const auto& row : sheet.rows)
        cols = row.size() > cols ? row.size() : cols;
    Bytes dim;
    // First row, one past the last row, first column, one past the last column.
    Put32(dim, 0);
    Put32(dim, static_cast<uint32_t>(sheet.rows.size()));
    Put16(dim, 0);
    Put16(dim, static_cast<uint32_t>(cols));
    Put16(dim, 0);
    Record(s, kDimensions, dim);
    for (size_t r = 0; r < sheet.rows.size() && r < 0xFFFF; ++r) {
        for (size_t c = 0; c < sheet.rows[r].size() && c < 0xFF; ++c) {
            const WorkbookCell& cell = sheet.rows[r][c];
            Bytes body;
            Put16(body, static_cast<uint32_t>(r));
            Put16(body, static_cast<uint32_t>(c));
            Put16(body, 0);
            // A cell of another kind, or with an empty text, gets no record; since each record
            // carries its own row and column, gaps need no filler.
            if (cell.kind == WorkbookCell::kNumber) {
                PutDouble(body, cell.number);
                Record(s, kNumber, body);
            } else if (cell.kind == WorkbookCell::kText && !cell.text.empty()) {
                std::u16string w = platform::text::Utf8ToUtf16(cell.text);
                // Six bytes are already in the body and three more hold the length and the width
                // flag, so (8224 - 9) / 2 = 4107 characters fit.
                const size_t maxChars = (kMaxRecord - body.size() - 3) / 2;
                if (w.size() > maxChars)
                    w.resize(maxChars);
                Put16(body, static_cast<uint32_t>(w.size()));
                body.push_back(1);  // 16-bit characters
                PutUtf16(body, w);
                Record(s, kLabel, body);
            }
        }
    }
    Record(s, kEof, {});
    return s;
}

Bytes WorkbookStream(const std::vector<WorkbookSheet>& sheets) {
    std::vector<Bytes> bodies;
    for (const auto& sh : sheets)
        bodies.push_back(SheetStream(sh));
    Bytes g;
    Record(g, kBof, Bof(0x0005));
    Bytes cp;
    Put16(cp, 1200);
    Record(g, kCodePage, cp);
    std::vector<size_t> offsetAt;
    for (const auto& sh : sheets) {
        std::u16string name =
            platform::text::Utf8ToUtf16(sh.name.empty() ? std::string("Sheet") : sh.name);
        // The length is stored in one byte.
        if (name.size() > 255)
            name.resize(255);
        Bytes b;
        // The sheet's offset is the first field of the record body, four bytes past the type and
        // size that Record is about to append at the current end.
        offsetAt.push_back(g.size() + 4);
        Put32(b, 0);  // filled below
        b.push_back(0);
        b.push_back(0);
        b.push_back(static_cast<uint8_t>(name.size()));
        b.push_back(1);
        PutUtf16(b, name);
        Record(g, kBoundSheet, b);
    }
    Record(g, kEof, {});
    // Offsets count from the start of the stream and are known only once the global part is
    // complete. With 100 global bytes and sheets of 300 and 50, they are 100 and 400.
    size_t at = g.size();
    for (size_t i = 0; i < bodies.size(); ++i) {
        Set32(g, offsetAt[i], static_cast<uint32_t>(at));
        at += bodies[i].size();
    }
    for (const auto& b : bodies)
        g.insert(g.end(), b.begin(), b.end());
    return g;
}

// Appends one 128-byte directory entry. Names may have at most 31 characters, as the 64-byte name
// field needs room for a closing zero. Both sibling links stay empty, so an entry is reached only
// as a child.
void DirEntry(Bytes& d, const std::u16string& name, uint8_t type, uint32_t child, uint32_t start,
              uint32_t size) {
    const size_t at = d.size();
    d.resize(at + 128, 0);
    for (size_t i = 0; i < name.size() && i < 31; ++i) {
        d[at + 2 * i] = static_cast<uint8_t>(name[i]);
        d[at + 2 * i + 1] = static_cast<uint8_t>(name[i] >> 8);
    }
    // Bytes, including the closing zero: "Workbook" gives (8 + 1) * 2 = 18.
    const uint32_t nameBytes = name.empty() ? 0 : static_cast<uint32_t>((name.size() + 1) * 2);
    d[at + 64] = static_cast<uint8_t>(nameBytes);
    d[at + 65] = static_cast<uint8_t>(nameBytes >> 8);
    d[at + 66] = type;
    d[at + 67] = type ? 1 : 0;  // black
    Set32(d, at + 68, kNoStream);
    Set32(d, at + 72, kNoStream);
    Set32(d, at + 76, child);
    Set32(d, at + 116, start);
    Set32(d, at + 120, size);
}

}  // namespace

Bytes Workbook(const std::vector<WorkbookSheet>& sheets) {
    return CompoundFileWithWorkbook(WorkbookStream(sheets));
}

Bytes CompoundFileWithWorkbook(Bytes stream) {
    // Larger than the mini-stream cut-off (4,096), so the stream lives in ordinary sectors;
    // the zero filler reads as the end of the records.
    size_t streamSize = stream.size() < 4608 ? 4608 : stream.size();
    // Rounded up to whole sectors: 5000 bytes become 5120.
    streamSize = (streamSize + kSector - 1) / kSector * kSector;
    stream.resize(streamSize, 0);
    const uint32_t streamSectors = static_cast<uint32_t>(streamSize / kSector);
    uint32_t fatSectors = 1;
    // Each FAT sector describes 128 sectors, and the table must also cover itself and the
    // directory. 126 stream sectors just fit one FAT sector (1 + 1 + 126 = 128); 127 need two.
    while (fatSectors * (kSector / 4) < fatSectors + 1 + streamSectors)
        ++fatSectors;
    // The header has room for 109 FAT sector numbers and no extension is written, so a stream
    // above 7,087,104 bytes gives an empty result, which the caller has to check for.
    if (fatSectors > 109)
        return {};

    Bytes out(kSector, 0);
    const uint8_t kSig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(out.data(), kSig, 8);
    out[24] = 0x3E;
    out[26] = 0x03;
    out[28] = 0xFE;
    out[29] = 0xFF;
    // Sizes as powers of two: 9 gives 512-byte sectors and must agree with kSector, 6 gives
    // 64-byte mini-sectors.
    out[30] = 9;
    out[32] = 6;
    Set32(out, 44, fatSectors);
    Set32(out, 48, fatSectors);  // the directory follows the FAT
    Set32(out, 56, 4096);
    Set32(out, 60, kEndOfChain);
    Set32(out, 68, kEndOfChain);
    for (uint32_t i = 0; i < 109; ++i)
        Set32(out, 76 + 4 * i, i < fatSectors ? i : kFreeSect);

    // Filling with 0xFF marks every entry as kFreeSect, so only the sectors in use are set below.
    Bytes fat(fatSectors * kSector, 0xFF);
    uint32_t s = 0;
    for (; s < fatSectors; ++s)
        Set32(fat, 4 * s, kFatSect);
    Set32(fat, 4 * s++, kEndOfChain);  // the directory
    // Each entry names the next sector. With one FAT sector and nine stream sectors, entry 0 is
    // the FAT, 1 the directory, 2 to 9 point to 3 to 10, and 10 ends the chain.
    for (uint32_t i = 0; i < streamSectors; ++i, ++s)
        Set32(fat, 4 * s, i + 1 < streamSectors ? s + 1 : kEndOfChain);
    out.insert(out.end(), fat.begin(), fat.end());

    Bytes dir;
    // The root's child is entry 1, the workbook, whose data starts right after the directory
    // sector. Two unused entries bring the directory to 4 * 128 = 512 bytes, one full sector.
    DirEntry(dir, u"Root Entry", 5, 1, kEndOfChain, 0);
    DirEntry(dir, u"Workbook", 2, kNoStream, fatSectors + 1, static_cast<uint32_t>(streamSize));
    DirEntry(dir, u"", 0, kNoStream, 0, 0);
    DirEntry(dir, u"", 0, kNoStream, 0, 0);
    // The sector numbers above assume this order: FAT, directory, stream.
    out.insert(out.end(), dir.begin(), dir.end());
    out.insert(out.end(), stream.begin(), stream.end());
    return out;
}

bool WriteFile(std::string_view path, const Bytes& bytes) {
    const size_t slash = path.find_last_of("\\/");
    // A file directly under the root has nothing before its slash, so no directory is created for
    // it.
    if (slash != std::string_view::npos && slash > 0)
        platform::fs::CreateDirectories(path.substr(0, slash));
    return platform::fs::WriteWholeFile(path, bytes.data(), bytes.size());
}

}  // namespace datawriters

// ---- Guide links, game tips and interface scripts ----
namespace datawriters {

Bytes GuideLinkListFile(const std::vector<GuideLinkRow>& rows, int64_t rowCountField,
                        uint32_t code) {
    MemArchive ar(MemArchive::kModeWrite, 256);
    ar.WriteInt(code).WriteInt(0);
    // As in the cool-time file, a negative argument stores the real count plus one; any other
    // value is stored as it stands.
    ar.WriteInt(rowCountField < 0 ? static_cast<uint32_t>(rows.size() + 1)
                                  : static_cast<uint32_t>(rowCountField));
    const char* const titles[] = {"ID", "KEY", "KIND", "TARGET"};
    ar.WriteInt(4);
    for (const char* t : titles)
        ar.WriteStringZ(t);
    for (const GuideLinkRow& r : rows)
        ar.WriteStringZ(r.id).WriteStringZ(r.key).WriteStringZ(r.kind).WriteStringZ(r.target);
    ar.Descramble(ar.position());
    return Bytes(ar.buffer(), ar.buffer() + ar.position());
}

Bytes TipsFile(const std::vector<TipRecord>& tips) {
    Bytes out;
    for (const TipRecord& t : tips) {
        // Four bytes of decimal length and 88 of text, zero-filled. A text of 88 bytes or more
        // fills its field and leaves no closing zero.
        uint8_t plain[datacontract::kTipRecordSize] = {};
        // A non-empty lengthField replaces the computed length, whatever the text is.
        std::string length = t.lengthField.empty() ? std::to_string(t.text.size()) : t.lengthField;
        std::memcpy(plain, length.data(), std::min<size_t>(length.size(), 4));
        std::memcpy(plain + 4, t.text.data(),
                    std::min<size_t>(t.text.size(), datacontract::kTipTextSize));
        for (uint8_t b : plain)
            out.push_back(static_cast<uint8_t>(b - datacontract::kTipByteShift));
    }
    return out;
}

namespace {

// Writes the node's record and then its children, depth first. If A has children B and D, and B
// has C, the order is A, B, C, D with child counts 2, 1, 0, 0; those counts alone carry the tree's
// shape.
void PutScriptNode(Bytes& out, const ScriptNodeContent& n) {
    uint8_t record[datacontract::kInterScriptRecordSize] = {};
    // The texts start at 112, 368 and 624, each cut to 255 bytes to keep a closing zero; the third
    // field ends at 880, where the four values begin.
    for (int i = 0; i < 3; ++i)
        std::memcpy(record + 112 + 256 * i, n.texts[i].data(), std::min<size_t>(n.texts[i].size(), 255));
    // A negative childCount means the real number of children; any other value is stored instead
    // of it.
    const int32_t values[4] = {n.values[0], n.values[1], n.values[2],
                               n.childCount < 0 ? static_cast<int32_t>(n.children.size())
                                                : n.childCount};
    std::memcpy(record + 880, values, sizeof values);
    const uint8_t* target = datacontract::WordBitTarget(datacontract::kWordModeStore);
    // The texts go through the transform too, since it covers the whole record. Bit 3 moves to bit
    // 0, so a word of 8 is stored as 1, and the load table moves it back.
    for (size_t at = 0; at < sizeof record; at += 4) {
        uint32_t w, s = 0;
        std::memcpy(&w, record + at, 4);
        for (int c = 0; c < 32; ++c)
            if (w >> c & 1u)
                s |= 1u << target[c];
        std::memcpy(record + at, &s, 4);
    }
    out.insert(out.end(), record, record + sizeof record);
    for (const ScriptNodeContent& child : n.children)
        PutScriptNode(out, child);
}

}  // namespace

Bytes InterScriptFile(const std::vector<ScriptNodeContent>& nodes) {
    Bytes out;
    for (const ScriptNodeContent& n : nodes)
        PutScriptNode(out, n);
    return out;
}

}  // namespace datawriters
