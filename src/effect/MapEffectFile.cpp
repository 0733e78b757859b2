/*
 * Converts the bytes of a map's decoration list to records and back. Reading copies the record
 * block, undoes the word transform on the copy and decodes fixed offsets record by record; writing
 * fills a zeroed buffer at the same offsets and transforms the block last. The header word stays
 * outside the transform in both directions. Numbers pass through the byte helpers, least
 * significant byte first, so neither alignment nor host byte order affects them.
 */
#include "effect/MapEffectFile.h"

#include <algorithm>
#include <cstring>

#include "framework/DataContract.h"
#include "framework/GameDataTables.h"

namespace mapeffects {

namespace {

uint32_t Word(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void PutWord(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

float Float(const uint8_t* p) {
    const uint32_t w = Word(p);
    float f;
    std::memcpy(&f, &w, sizeof f);
    return f;
}

uint32_t FloatWord(float f) {
    uint32_t w;
    std::memcpy(&w, &f, sizeof w);
    return w;
}

}  // namespace

MapEffectFileContent ReadMapEffectFile(const uint8_t* data, size_t size) {
    MapEffectFileContent out;
    // A file of 4 bytes or fewer ends as kNoRecord, one of 5 to 291 as kCutRecord; the header is
    // still reported when its four bytes are there.
    if (!data || size < kHeaderBytes + kRecordBytes) {
        if (data && size >= kHeaderBytes)
            out.header = Word(data);
        out.end = size > kHeaderBytes ? MapEffectFileEnd::kCutRecord : MapEffectFileEnd::kNoRecord;
        return out;
    }
    out.header = Word(data);
    const size_t available = (size - kHeaderBytes) / kRecordBytes;
    const size_t count = std::min(available, kRecordCount);
    // Only the records the file holds are turned back: the records it lacks stay empty.
    std::vector<uint8_t> block(data + kHeaderBytes, data + kHeaderBytes + count * kRecordBytes);
    // The block is a multiple of 288 bytes long, so no word is split.
    GameDataWordTransform(block.data(), block.size(), datacontract::kWordModeLoad);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* r = block.data() + i * kRecordBytes;
        // The search stops at 256 bytes, so a name cannot run on into the coordinates behind it.
        const void* zero = std::memchr(r, 0, kNameBytes);
        if (!zero) {
            out.end = MapEffectFileEnd::kUnterminatedName;
            return out;
        }
        MapEffectRecord rec;
        rec.name.assign(reinterpret_cast<const char*>(r),
                        static_cast<const uint8_t*>(zero) - r);
        rec.x = Float(r + 256);
        rec.y = Float(r + 260);
        rec.z = Float(r + 264);
        rec.startFrame = static_cast<int32_t>(Word(r + 268));
        rec.key = Word(r + 272);
        rec.loop = Word(r + 276);
        rec.forward = Word(r + 280);
        rec.animate = Word(r + 284);
        out.records.push_back(std::move(rec));
    }
    // Of 1000 bytes, 996 follow the header: three records and 132 bytes over, so kCutRecord. Once
    // 100 records are present, whatever follows them is ignored.
    if (available < kRecordCount && (size - kHeaderBytes) % kRecordBytes != 0)
        out.end = MapEffectFileEnd::kCutRecord;
    return out;
}

std::vector<uint8_t> WriteMapEffectFile(uint32_t header,
                                        const std::vector<MapEffectRecord>& records) {
    const size_t count = std::min(records.size(), kRecordCount);
    std::vector<uint8_t> out(kHeaderBytes + count * kRecordBytes, 0);
    PutWord(out.data(), header);
    for (size_t i = 0; i < count; ++i) {
        const MapEffectRecord& rec = records[i];
        uint8_t* r = out.data() + kHeaderBytes + i * kRecordBytes;
        // At most 255 bytes go into the zeroed buffer, which leaves the terminating zero the
        // reader looks for.
        std::memcpy(r, rec.name.data(), std::min(rec.name.size(), kNameBytes - 1));
        PutWord(r + 256, FloatWord(rec.x));
        PutWord(r + 260, FloatWord(rec.y));
        PutWord(r + 264, FloatWord(rec.z));
        PutWord(r + 268, static_cast<uint32_t>(rec.startFrame));
        PutWord(r + 272, rec.key);
        PutWord(r + 276, rec.loop);
        PutWord(r + 280, rec.forward);
        PutWord(r + 284, rec.animate);
    }
    // Has to follow the last PutWord, since the fields are written in plain form.
    GameDataWordTransform(out.data() + kHeaderBytes, out.size() - kHeaderBytes,
                          datacontract::kWordModeStore);
    return out;
}

}  // namespace mapeffects
