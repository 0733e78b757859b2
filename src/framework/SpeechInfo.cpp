/*
 * Converts between the bytes of the speech table file and the three vectors of SpeechTables. Both
 * directions share one layout: three plain 32-bit counts, then the speaker, speech and schedule
 * records, with each record put through the word transform on its own. ReadBlock and WriteBlock
 * handle one block, while small lambdas map the fields to byte offsets. A field added or moved in
 * a reading lambda therefore needs the same change in the writing lambda and in the record size
 * constant.
 */
#include "framework/SpeechInfo.h"

#include <algorithm>
#include <cstring>

#include "framework/DataContract.h"
#include "framework/GameDataTables.h"

namespace {

// Copied through memcpy because p may point at an address that is not aligned for int32_t; the
// byte order is the machine's own.
int32_t I32(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
void PutI32(std::vector<uint8_t>& out, int32_t v) {
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    out.insert(out.end(), b, b + 4);
}

// One block: count records of recordSize bytes at *at, at most kSpeechTableMax kept. A block
// cut short by the end of the file keeps its whole records; the reading position always moves
// past the whole block so the next one starts where the writer put it.
template <class R, class F>
int ReadBlock(const uint8_t* data, size_t size, size_t& at, int32_t count, int recordSize,
              std::vector<R>& out, F decode) {
    out.clear();
    if (count <= 0)
        return 0;
    const int kept = std::min(count, kSpeechTableMax);
    // The transform works in place and the input is const, so each record is decoded in this
    // scratch copy.
    std::vector<uint8_t> block(static_cast<size_t>(recordSize));
    for (int i = 0; i < kept; ++i) {
        if (at + static_cast<size_t>(recordSize) > size)
            break;
        std::memcpy(block.data(), data + at, block.size());
        GameDataWordTransform(block.data(), block.size(), datacontract::kWordModeLoad);
        out.push_back(decode(block.data()));
        at += static_cast<size_t>(recordSize);
    }
    // With a count of 1200, 999 records are kept and 201 skipped; for speakers of 48 bytes that
    // makes rest 9648.
    const size_t rest = static_cast<size_t>(count - kept) * static_cast<size_t>(recordSize);
    // Comparing rest with the bytes left keeps at from passing size; once it equals size, the
    // following blocks find no record.
    at = rest > size - std::min(at, size) ? size : at + rest;
    return count - kept;
}

// ReadBlock undoes the transform one record at a time, so encode must produce exactly the record
// size it expects. No limit applies here: records past kSpeechTableMax are written too.
template <class R, class F>
void WriteBlock(std::vector<uint8_t>& out, const std::vector<R>& records, F encode) {
    for (const R& r : records) {
        std::vector<uint8_t> block;
        encode(r, block);
        GameDataWordTransform(block.data(), block.size(), datacontract::kWordModeStore);
        out.insert(out.end(), block.begin(), block.end());
    }
}

}  // namespace

SpeechInfoReadResult ReadSpeechInfo(const uint8_t* data, size_t size, SpeechTables& out) {
    SpeechInfoReadResult result;
    // Emptied before the size test, so a failed read leaves no records of an earlier one behind.
    out = SpeechTables{};
    if (!data || size < 12)
        return result;
    result.opened = true;
    const int32_t counts[3] = {I32(data), I32(data + 4), I32(data + 8)};
    for (int32_t c : counts)
        if (c <= 0)
            result.countMissing = true;
    // Each ReadBlock call moves at onward, so the three calls must stay in file order, right
    // behind the 12 header bytes.
    size_t at = 12;
    result.skipped[0] = ReadBlock(data, size, at, counts[0], kSpeakerRecordSize, out.speakers,
                                  [](const uint8_t* p) {
                                      SpeakerRecord r;
                                      r.speakerId = I32(p);
                                      r.displayValue = I32(p + 4);
                                      // The tenth id lies at 8 + 4 * 9 = 44 and ends at 48, the
                                      // speaker record size.
                                      for (int i = 0; i < kSpeakerLines; ++i)
                                          r.speechIds[i] = I32(p + 8 + 4 * i);
                                      return r;
                                  });
    result.skipped[1] = ReadBlock(data, size, at, counts[1], kSpeechRecordSize, out.speeches,
                                  [](const uint8_t* p) {
                                      SpeechRecord r;
                                      r.speechId = I32(p);
                                      r.textColourKind = I32(p + 4);
                                      r.frameKind = I32(p + 8);
                                      r.tintKind = I32(p + 12);
                                      r.usesName = I32(p + 16);
                                      // The text fills the record from 20 to 148; one that uses
                                      // all 128 bytes loses its last byte to the terminator.
                                      std::memcpy(r.text, p + 20, kSpeechTextSize);
                                      r.text[kSpeechTextSize - 1] = 0;  // always terminated
                                      return r;
                                  });
    result.skipped[2] = ReadBlock(data, size, at, counts[2], kScheduleRecordSize, out.schedules,
                                  [](const uint8_t* p) {
                                      ScheduleRecord r;
                                      r.key = I32(p);
                                      r.unused = I32(p + 4);
                                      r.speakerId = I32(p + 8);
                                      r.intervalSeconds = I32(p + 12);
                                      return r;
                                  });
    return result;
}

std::vector<uint8_t> WriteSpeechInfo(const SpeechTables& t) {
    std::vector<uint8_t> out;
    PutI32(out, static_cast<int32_t>(t.speakers.size()));
    PutI32(out, static_cast<int32_t>(t.speeches.size()));
    PutI32(out, static_cast<int32_t>(t.schedules.size()));
    WriteBlock(out, t.speakers, [](const SpeakerRecord& r, std::vector<uint8_t>& b) {
        PutI32(b, r.speakerId);
        PutI32(b, r.displayValue);
        for (int32_t id : r.speechIds)
            PutI32(b, id);
    });
    WriteBlock(out, t.speeches, [](const SpeechRecord& r, std::vector<uint8_t>& b) {
        PutI32(b, r.speechId);
        PutI32(b, r.textColourKind);
        PutI32(b, r.frameKind);
        PutI32(b, r.tintKind);
        PutI32(b, r.usesName);
        b.insert(b.end(), r.text, r.text + kSpeechTextSize);
    });
    WriteBlock(out, t.schedules, [](const ScheduleRecord& r, std::vector<uint8_t>& b) {
        PutI32(b, r.key);
        PutI32(b, r.unused);
        PutI32(b, r.speakerId);
        PutI32(b, r.intervalSeconds);
    });
    return out;
}
