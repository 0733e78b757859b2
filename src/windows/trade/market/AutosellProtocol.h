#pragma once
// The consignment market's one request (325) and one answer (326). Both start with the action
// code; the answer then carries a result (1 success) and, on success only, the action's data:
// a page count and ten entries for a search, ten entries for the own sales and the settlement
// list, the settled amount for a settlement. The market window builds its requests here and
// hands every 326 to ReadAutosellAnswer; the result's system line comes from AutosellResultLine.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "windows/slots/ItemOptions.h"

enum class AutosellAction : uint16_t {
    kRegister = 1,
    kBuy = 2,
    kSearch = 3,
    kMySales = 4,
    kSettle = 5,
    kCancel = 6,
    kSettlementList = 7,
};

constexpr uint16_t kAutosellRequestOpcode = 325;
constexpr uint16_t kAutosellAnswerOpcode = 326;
constexpr size_t kAutosellRecordSize = 166;
constexpr int kAutosellRecordsPerAnswer = 10;
constexpr size_t kAutosellSellerSize = 23;
constexpr size_t kAutosellSearchTextSize = 65;
// Offsets are from the packet's start (the payload's plus the 6-byte header): the records of a
// list answer start at payload byte 14, and the whole answer needs 6 + 14 + 1,660 bytes.
constexpr size_t kAutosellRecordsOffset = 20;
constexpr size_t kAutosellListAnswerSize =
    kAutosellRecordsOffset + kAutosellRecordsPerAnswer * kAutosellRecordSize;
// The header and the action and result every answer holds.
constexpr size_t kAutosellAnswerHeadSize = 12;
// The settled amount is 8 bytes at payload byte 6.
constexpr size_t kAutosellSettleAnswerSize = 20;

// One market entry as the list answers carry it (166 bytes on the wire).
struct AutosellRecord {
    int64_t saleId = 0;  // the server's key; 0 in an empty place of a block
    char seller[kAutosellSellerSize + 1] = {};
    int64_t serial = 0;
    int64_t itemId = 0;
    uint16_t count = 0;
    int32_t options[kItemOptionSlots] = {};
    ItemExtraInfo extraInfo;
    int64_t price = 0;  // of the whole entry
    int32_t remainingSeconds = 0;

    bool Empty() const { return saleId == 0; }
    // Reads one record from its 166 bytes (the seller's name bounded by its 23-byte field).
    static AutosellRecord FromBytes(const uint8_t* bytes);
};

// One request, header included (id 0, opcode 325, the payload's size).
std::vector<uint8_t> AutosellSearchRequest(uint32_t sortMode, const uint16_t (&category)[5],
                                           uint32_t page, const char* text);
std::vector<uint8_t> AutosellRegisterRequest(uint32_t bagSlot, uint16_t period, int64_t totalPrice,
                                             uint16_t count, int64_t itemId,
                                             const int32_t (&options)[kItemOptionSlots],
                                             const ItemExtraInfo& extraInfo);
// Buy, Settle and Cancel of one entry (the price is sent for a buy only).
std::vector<uint8_t> AutosellItemRequest(AutosellAction action, const AutosellRecord& record);
// MySales and SettlementList.
std::vector<uint8_t> AutosellListRequest(AutosellAction action);

struct AutosellAnswer {
    uint16_t action = 0;
    int32_t result = 0;
    int32_t pageCount = 0;        // Search
    int64_t settledAmount = 0;    // Settle
    int recordCount = 0;          // Search, MySales, SettlementList: always ten on success
    AutosellRecord records[kAutosellRecordsPerAnswer];

    bool Succeeded() const { return result == 1; }
};

// The bytes an answer of this action and result needs before its fields are read.
size_t AutosellAnswerMinimum(uint16_t action, int32_t result);
// False (nothing read) when the packet is shorter than its action needs: a list answer of ten
// entries needs 1,680 bytes with its header.
bool ReadAutosellAnswer(const uint8_t* packet, size_t length, AutosellAnswer* out);

// What a result shows after the action's own handling: a text-table line (0: none) or the
// notice popup (text 4242 with an OK button).
struct AutosellResultLine {
    int text = 0;
    bool noticePopup = false;
};
AutosellResultLine AutosellResultFor(uint16_t action, int32_t result);
constexpr int kAutosellNoticeText = 4242;
