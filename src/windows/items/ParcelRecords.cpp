/*
 * Translates the parcel post's messages between raw packet bytes and plain structures. On the way
 * in, ParcelListResult::Read takes the header and hands each record to ParcelWireRecord::Read; on
 * the way out, each request builder starts from the zeroed buffer of Request and writes its fields
 * at fixed offsets. Items travel both ways as an opaque 88-byte block, which the ParcelItemBlock
 * accessors read in place.
 */
#include "windows/items/ParcelRecords.h"

#include <cstring>

#include "net/NetReader.h"
#include "net/PacketFields.h"

namespace {

using namespace packet_fields;

// N is the whole packet with its 6-byte header, and the length field holds only what follows: 7
// bytes give 1, 350 give 344. The buffer starts zeroed, so text shorter than its field is already
// terminated.
template <size_t N>
std::array<uint8_t, N> Request(uint16_t opcode) {
    std::array<uint8_t, N> b{};
    PutU16(b.data() + 2, opcode);
    PutU16(b.data() + 4, static_cast<uint16_t>(N - 6));
    return b;
}

// A text of at most `size` - 1 characters, cut at its field's end.
void PutText(uint8_t* at, const char* text, size_t size) {
    if (text)
        std::memcpy(at, text, strnlen(text, size - 1));
}

// The field need not contain a NUL. A 32-byte sender without one is cut to 31 characters, so the
// terminator fits in out.
void ReadText(char* out, size_t outSize, const uint8_t* at, size_t field) {
    const size_t n = std::min(outSize - 1, strnlen(reinterpret_cast<const char*>(at), field));
    std::memcpy(out, at, n);
    out[n] = 0;
}

}  // namespace

uint64_t ParcelItemBlock::Serial() const {
    return U64(bytes, 0);
}
uint64_t ParcelItemBlock::ItemId() const {
    return U64(bytes, 8);
}
uint16_t ParcelItemBlock::Count() const {
    return U16(bytes, 16);
}
int32_t ParcelItemBlock::Option(int i) const {
    return i >= 0 && i < 5 ? S32(bytes, 20 + 4 * i) : 0;
}
int32_t ParcelItemBlock::Expiry() const {
    return S32(bytes, 80);
}
// Clears the block first, so the gaps stay zero. The options fill bytes 20 to 39 and the time
// limit 40 to 75; Expiry, read from byte 80, is therefore 0 after Set.
void ParcelItemBlock::Set(uint64_t serial, uint64_t itemId, uint16_t count,
                          const int32_t (&options)[5], const uint8_t (&timeLimit)[36]) {
    std::memset(bytes, 0, sizeof bytes);
    for (int i = 0; i < 8; ++i) {
        bytes[i] = static_cast<uint8_t>(serial >> (8 * i));
        bytes[8 + i] = static_cast<uint8_t>(itemId >> (8 * i));
    }
    PutU16(bytes + 16, count);
    for (int i = 0; i < 5; ++i)
        PutU32(bytes + 20 + 4 * i, static_cast<uint32_t>(options[i]));
    std::memcpy(bytes + 40, timeLimit, sizeof timeLimit);
}

ParcelWireRecord ParcelWireRecord::Read(const uint8_t* at) {
    ParcelWireRecord r;
    r.kind = at[0];
    r.id = U32(at, 4);
    ReadText(r.sender, sizeof r.sender, at + 8, 32);
    ReadText(r.message, sizeof r.message, at + 40, 212);
    std::memcpy(r.item.bytes, at + 252, kParcelItemBlockSize);
    r.money = S64(at, 340);
    std::memcpy(r.date, at + 348, 5);
    return r;
}

// Fills a local result and moves it out at the end, so a false return leaves *out untouched. With
// 829 bytes and 3 announced records, (829 - 17) / 356 gives 2, and 2 are read; announced still
// says 3.
bool ParcelListResult::Read(const uint8_t* p, int length, ParcelListResult* out) {
    if (!p || length < kParcelListHeader)
        return false;
    ParcelListResult r;
    for (int i = 0; i < 3; ++i)
        r.counters[i] = static_cast<int16_t>(U16(p, 6 + 2 * i));
    r.result = p[12];
    r.total = U16(p, 13);
    r.announced = U16(p, 15);
    // Only records wholly inside the bytes received are read, at most a table's worth.
    int n = std::min<int>(r.announced, (length - kParcelListHeader) / kParcelWireRecordSize);
    n = std::min(n, kParcelTableSize);
    for (int i = 0; i < n; ++i)
        r.records.push_back(
            ParcelWireRecord::Read(p + kParcelListHeader + kParcelWireRecordSize * i));
    *out = std::move(r);
    return true;
}

std::array<uint8_t, 7> ParcelListRequestBytes() {
    return Request<7>(parcel_opcode::kListRequest);
}

std::array<uint8_t, 350> ParcelSendRequestBytes(const char* ownName, const char* recipient,
                                                const char* message, const ParcelItemBlock& item,
                                                int64_t money) {
    auto b = Request<350>(parcel_opcode::kSendRequest);
    PutText(b.data() + 10, ownName, 15);
    PutText(b.data() + 25, recipient, 15);
    // The text is cut at 200 bytes and its length sent ahead of it, though the field from 42 to
    // 253 has room for 212.
    const size_t length = message ? strnlen(message, kParcelMessageLimit) : 0;
    PutU16(b.data() + 40, static_cast<uint16_t>(length));
    if (message)
        std::memcpy(b.data() + 42, message, length);
    // The item ends at 254 + 88 = 342, where the 8 bytes of money begin, low byte first, and close
    // the 350-byte packet.
    std::memcpy(b.data() + 254, item.bytes, kParcelItemBlockSize);
    for (int i = 0; i < 8; ++i)
        b[342 + static_cast<size_t>(i)] =
            static_cast<uint8_t>(static_cast<uint64_t>(money) >> (8 * i));
    return b;
}

std::array<uint8_t, 11> ParcelReceiveRequestBytes(uint32_t id, uint8_t kind) {
    auto b = Request<11>(parcel_opcode::kReceiveRequest);
    PutU32(b.data() + 6, id);
    b[10] = kind;
    return b;
}

std::array<uint8_t, 10> ParcelReturnRequestBytes(uint32_t id) {
    auto b = Request<10>(parcel_opcode::kReturnRequest);
    PutU32(b.data() + 6, id);
    return b;
}
