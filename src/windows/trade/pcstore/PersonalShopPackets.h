#pragma once
// The personal shop's protocol: the set-up request 203 (title, an item, open, close), the trade
// request 206 (visit, buy, leave), their answers 205 and 207 and the item marks 38. The server
// keeps the shop; both sides of a sale hear 207. Every reader stays inside the bytes received:
// titles end within their 32 bytes, counts stop at the records the packet holds and the rows.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "windows/slots/ItemOptions.h"

constexpr uint16_t kShopSetupOpcode = 203;
constexpr uint16_t kShopSetupResultOpcode = 205;
constexpr uint16_t kShopActionOpcode = 206;
constexpr uint16_t kShopActionResultOpcode = 207;
constexpr uint16_t kShopItemMarksOpcode = 38;
constexpr size_t kPersonalShopItemSize = 92;
constexpr int kShopRows = 8;
constexpr int kShopTitleSize = 32;
constexpr int kShopTitleMin = 4;
constexpr int kShopMinimumLevel = 20;
// The item whose record carries an amount and a kind in place of its options.
constexpr uint64_t kShopAmountItemId = 1000000306ULL;

enum class ShopSetupAction : uint8_t { kTitle = 1, kItem = 2, kOpen = 3, kClose = 4 };
enum class ShopAction : uint8_t { kVisit = 1, kBuy = 2, kLeave = 3 };

// The sub-windows and confirm pages InterPCStore::ShowPage shows or hides.
enum class ShopPage : int {
    kTitleEntry = 1,
    kBuyQuantity = 2,
    kOwnShop = 3,
    kOwnShopToggle = 4,
    kVisitShop = 5,
    kConfirmOpen = 6,
    kConfirmClose = 7,
    kConfirmBuy = 8,
};

// The 92-byte item record of the protocol; the windows keep their rows in it.
struct PersonalShopItem {
    uint64_t itemId = 0;  // 0: an empty row
    uint64_t serial = 0;
    int16_t count = 0;
    int16_t slot = 0;     // the bag slot in a registration, the row in a purchase
    int64_t price = 0;    // per piece
    int32_t options[kItemOptionSlots] = {};
    uint8_t timeLimit[kItemExtraInfoSize] = {};
    int32_t expiry = 0;

    bool Empty() const { return itemId == 0; }
    // Item 1000000306 carries an amount (64-bit at the options' place) and a kind after it.
    int64_t Amount() const;
    uint32_t AmountKind() const { return static_cast<uint32_t>(options[2]); }
    void SetAmount(int64_t amount, uint32_t kind);

    void ToBytes(uint8_t* out) const;  // 92 bytes, the last four zero
    static PersonalShopItem FromBytes(const uint8_t* bytes);
};

// Requests, header included (id 0).
std::vector<uint8_t> ShopTitleRequest(const char* title, int length);
std::vector<uint8_t> ShopItemRequest(const PersonalShopItem& item);
std::vector<uint8_t> ShopOpenCloseRequest(ShopSetupAction action);
std::vector<uint8_t> ShopActionRequest(ShopAction action, int32_t shopId,
                                       const PersonalShopItem* item);

// Answer 205.
struct ShopSetupResult {
    uint8_t action = 0;
    uint8_t result = 0;
    bool shopEnded = false;                 // failure only
    char title[kShopTitleSize + 1] = {};    // action 1 success
    PersonalShopItem item;                  // action 2 success
    bool Succeeded() const { return result == action; }
    static bool Read(const uint8_t* p, size_t length, ShopSetupResult* out);
};

// Answer 207.
struct ShopActionResult {
    uint8_t action = 0;
    uint8_t result = 0;
    int32_t shopId = -1;
    bool shopEnded = false;                 // failure only
    int16_t visitorId = -1;                 // action 1 about the own shop
    char title[kShopTitleSize + 1] = {};    // action 1 about another shop
    int itemCount = 0;                      // the records read, at most eight
    PersonalShopItem items[kShopRows];
    PersonalShopItem bought;                // action 2
    uint64_t remainingSerial = 0;           // action 2: what is left of the row's stack
    bool Succeeded() const { return result == action; }
    // ownId tells the visit of the own shop (a visitor id) from another's (title and items).
    static bool Read(const uint8_t* p, size_t length, int32_t ownId, ShopActionResult* out);
};

// Message 38: the marked items (serial and id).
struct ShopItemMark {
    uint64_t serial = 0;
    int64_t itemId = 0;
};
std::vector<ShopItemMark> ReadShopItemMarks(const uint8_t* p, size_t length);

// The system line of a result (0: none): the client's own refusals reuse it.
int ShopResultText(uint16_t opcode, int action, int result);
// The price text's colour by the unit price (the market's result and my-sales lists too).
uint32_t ShopPriceColour(int64_t price);
