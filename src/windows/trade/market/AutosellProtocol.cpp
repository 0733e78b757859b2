/*
 * Packs the market's requests into byte buffers and reads its answers back into records. A request
 * starts as a zeroed buffer with the header and the action in place, and its builder then writes
 * fields at fixed payload offsets, so a field left out is sent as zero. On the way back, the
 * length needed for the action and result is checked before the fields are read, and the caller's
 * answer is filled only once that has passed. No state is kept between calls.
 */
#include "windows/trade/market/AutosellProtocol.h"

#include <cstring>

#include "framework/Log.h"
#include "net/PacketFields.h"

namespace {

constexpr size_t kHeaderSize = 6;
constexpr size_t kSearchPayload = 101;
constexpr size_t kRegisterPayload = 82;
constexpr size_t kItemPayload = 52;
constexpr size_t kListPayload = 6;

// Bytes 0 and 1 stay zero, 2 and 3 take the opcode, 4 and 5 the payload size without the header;
// the action is the payload's first two bytes. Offsets are not checked, so each field must fit the
// payload size given to the constructor.
class Request {
public:
    Request(AutosellAction action, size_t payload) : bytes_(kHeaderSize + payload) {
        Put(2, kAutosellRequestOpcode, 2);
        Put(4, payload, 2);
        Put(kHeaderSize, static_cast<uint16_t>(action), 2);
    }
    // At a payload offset.
    Request& At(size_t off, uint64_t v, int n) {
        Put(kHeaderSize + off, v, n);
        return *this;
    }
    uint8_t* Data(size_t off) { return bytes_.data() + kHeaderSize + off; }
    std::vector<uint8_t> Take() { return std::move(bytes_); }

private:
    // Writes the low byte first: opcode 325 (0x0145) becomes 45 01.
    void Put(size_t off, uint64_t v, int n) {
        for (int i = 0; i < n; ++i)
            bytes_[off + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    }
    std::vector<uint8_t> bytes_;
};

void PutOptions(Request& r, size_t off, const int32_t (&options)[kItemOptionSlots]) {
    for (int i = 0; i < kItemOptionSlots; ++i)
        r.At(off + 4 * static_cast<size_t>(i), static_cast<uint32_t>(options[i]), 4);
}

bool ListAction(uint16_t action) {
    return action == static_cast<uint16_t>(AutosellAction::kSearch) ||
           action == static_cast<uint16_t>(AutosellAction::kMySales) ||
           action == static_cast<uint16_t>(AutosellAction::kSettlementList);
}

}  // namespace

AutosellRecord AutosellRecord::FromBytes(const uint8_t* b) {
    using namespace packet_fields;
    AutosellRecord r;
    r.saleId = S64(b, 0);
    std::memcpy(r.seller, b + 41, kAutosellSellerSize);
    // Index 22 is the field's last byte, so at most 22 characters of the name are kept.
    r.seller[kAutosellSellerSize - 1] = 0;  // the name ends inside its field
    r.serial = S64(b, 64);
    r.itemId = S64(b, 72);
    r.count = U16(b, 80);
    for (int i = 0; i < kItemOptionSlots; ++i)
        r.options[i] = S32(b, 84 + 4 * i);
    r.extraInfo = ItemExtraInfo::FromBytes(b + 104, kItemExtraInfoSize);
    r.price = S64(b, 152);
    r.remainingSeconds = S32(b, 162);
    return r;
}

std::vector<uint8_t> AutosellSearchRequest(uint32_t sortMode, const uint16_t (&category)[5],
                                           uint32_t page, const char* text) {
    Request r(AutosellAction::kSearch, kSearchPayload);
    r.At(2, sortMode, 4);
    // One category of weapons is asked for under another second value.
    const uint16_t second = category[0] == 6 && category[2] == 46 ? 4 : category[1];
    // Categories {6, 1, 46, 0, 0} therefore go out as 6, 4, 46, 0, 0.
    r.At(6, category[0], 2).At(8, second, 2).At(10, category[2], 2);
    r.At(12, category[3], 2).At(14, category[4], 2).At(16, page, 4);
    if (text) {
        while (*text == ' ')
            ++text;
        // The text has payload bytes 36 to 100, the end of the 101. A text of 65 or more
        // characters is cut there and has no closing zero.
        std::memcpy(r.Data(36), text, strnlen(text, kAutosellSearchTextSize));
    }
    return r.Take();
}

std::vector<uint8_t> AutosellRegisterRequest(uint32_t bagSlot, uint16_t period, int64_t totalPrice,
                                             uint16_t count, int64_t itemId,
                                             const int32_t (&options)[kItemOptionSlots],
                                             const ItemExtraInfo& extraInfo) {
    Request r(AutosellAction::kRegister, kRegisterPayload);
    r.At(2, bagSlot, 4).At(6, period, 2).At(8, static_cast<uint64_t>(totalPrice), 8);
    r.At(16, count, 2).At(18, static_cast<uint64_t>(itemId), 8);
    PutOptions(r, 26, options);
    uint8_t limit[kItemExtraInfoSize];
    extraInfo.ToBytes(limit);
    std::memcpy(r.Data(46), limit, sizeof limit);
    return r.Take();
}

std::vector<uint8_t> AutosellItemRequest(AutosellAction action, const AutosellRecord& record) {
    Request r(action, kItemPayload);
    r.At(6, static_cast<uint64_t>(record.saleId), 8).At(14, record.count, 2);
    r.At(16, static_cast<uint64_t>(record.itemId), 8);
    PutOptions(r, 24, record.options);
    // Settle and Cancel keep the same 52-byte payload, with these last 8 bytes left zero.
    if (action == AutosellAction::kBuy)
        r.At(44, static_cast<uint64_t>(record.price), 8);
    return r.Take();
}

std::vector<uint8_t> AutosellListRequest(AutosellAction action) {
    return Request(action, kListPayload).Take();
}

// A failed answer needs just its 12-byte head whatever the action, so a refused search is not
// dropped for lacking ten records.
size_t AutosellAnswerMinimum(uint16_t action, int32_t result) {
    if (result != 1)
        return kAutosellAnswerHeadSize;
    if (ListAction(action))
        return kAutosellListAnswerSize;
    if (action == static_cast<uint16_t>(AutosellAction::kSettle))
        return kAutosellSettleAnswerSize;
    return kAutosellAnswerHeadSize;
}

bool ReadAutosellAnswer(const uint8_t* p, size_t length, AutosellAnswer* out) {
    using namespace packet_fields;
    if (!p || length < kAutosellAnswerHeadSize) {
        LogLine("autosell answer short : %zu bytes", length);
        return false;
    }
    // Filled as a local, so *out is left untouched when either length check fails.
    AutosellAnswer a;
    a.action = U16(p, 6);
    a.result = S32(p, 8);
    if (length < AutosellAnswerMinimum(a.action, a.result)) {
        LogLine("autosell answer short : action %u result %d %zu bytes", a.action, a.result,
                length);
        return false;
    }
    if (a.Succeeded()) {
        if (ListAction(a.action)) {
            if (a.action == static_cast<uint16_t>(AutosellAction::kSearch))
                a.pageCount = S32(p, 12);
            // Ten places are read even when fewer are filled; readers must test the records for
            // emptiness to find the end of the list.
            a.recordCount = kAutosellRecordsPerAnswer;
            for (int i = 0; i < kAutosellRecordsPerAnswer; ++i)
                a.records[i] = AutosellRecord::FromBytes(
                    p + kAutosellRecordsOffset + static_cast<size_t>(i) * kAutosellRecordSize);
        } else if (a.action == static_cast<uint16_t>(AutosellAction::kSettle)) {
            a.settledAmount = S64(p, 12);
        }
    }
    *out = a;
    return true;
}

// Codes 0 and -1 are worded by action and -10 has words for a buy and a cancel; the other codes
// with a line use the same one for every action. Success (1) gets none here, since HandleAnswer
// shows its own texts for that.
AutosellResultLine AutosellResultFor(uint16_t action, int32_t result) {
    using A = AutosellAction;
    const A act = static_cast<A>(action);
    AutosellResultLine line;
    switch (result) {
        case 0:
        case -1:
            switch (act) {
                case A::kRegister: line.text = 4223; break;
                case A::kBuy: line.text = 4134; break;
                case A::kSearch: line.text = 4225; break;
                case A::kMySales: line.text = 4228; break;
                case A::kSettle: line.text = 4229; break;
                case A::kSettlementList: line.text = 4230; break;
                default: break;  // Cancel and unknown actions show nothing
            }
            break;
        case -2: line.text = 1169; break;
        case -3: line.text = 2509; break;
        case -4: line.text = 260; break;
        case -5: line.text = 3690; break;
        case -6: line.text = 1325; break;
        case -7: line.text = 4207; break;
        case -9: line.text = 4233; break;
        case -10:
            line.text = act == A::kBuy ? 225 : act == A::kCancel ? 238 : 0;
            break;
        case -12: line.text = 4269; break;
        case -13: line.noticePopup = true; break;
        default: break;  // 1, -8, -11 and any other code: no line of their own
    }
    return line;
}
