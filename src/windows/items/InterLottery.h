#pragma once
// The NPC's number lottery: the buy window (a grid of up to 40 numbers, a pick limit, a random
// pick and the purchase through the NPC store's trade request) and the exchange window (a ticket
// from the bag against the drawn numbers, the match rank and the hand-in), both with the draw's
// six prizes; the winners' notice and the draw schedule the ticket tooltip shows. The NPC
// dialogue box owns the object and opens it through its info request; it reads Receive's copy
// of every server packet.
#include <cstddef>
#include <cstdint>

#include "ui/INTERBASE.h"

class InterWindow;
class InterSTATIC;
class ButtonClass;
class ItemClass;
class ListCtrl;
namespace rozu {
class cTexture;
}

namespace lottery {
constexpr uint16_t kInfoRequest = 12576, kInfoAnswer = 12577, kExchangeRequest = 12578,
                   kScheduleMessage = 12579, kWinnerMessage = 5708, kPurchase = 146;
constexpr int kRecordSize = 464, kInfoRequestSize = 6 + kRecordSize, kExchangeSize = 26,
              kPurchaseSize = 138, kScheduleSize = 64;
constexpr uint16_t kBuyRecord = 160, kExchangeRecord = 176, kErrorRecord = 192;
constexpr int kList = 143, kNumberKind = 17;
constexpr int kMaxNumbers = 40, kPrizes = 6, kDrawnSlots = 15, kTicketNumberSlots = 10;
constexpr int kScheduleEntries = 5;
constexpr uint64_t kTicketItemId = 1000000306, kMoneyItemId = 2000000000;
// The purchase's number mask, at its place in the NPC store's trade request.
constexpr int kPurchaseMaskAt = 70;
// Draws of the random pick before it gives up (the pick limit is normally reached in a few).
constexpr int kRandomPickTriesPerNumber = 100;
constexpr int kButtonBuy = 40, kButtonBuyCancel = 41, kButtonBuyClose = 42, kButtonRandom = 43,
              kButtonExchange = 50, kButtonExchangeCancel = 51, kButtonExchangeClose = 52;
constexpr const char* kBuyImage = "..\\datas\\interface\\DATA\\lottery_buy.bmp";
constexpr const char* kExchangeImage = "..\\datas\\interface\\DATA\\lottery_exchange.bmp";
constexpr const char* kBuyButtonImage = "..\\datas\\interface\\data\\Lottery_buy_btn.bmp";
constexpr const char* kBuyCancelImage = "..\\datas\\interface\\DATA\\npc_enchant_btn_cancel.bmp";
constexpr const char* kCloseImage = "..\\datas\\interface\\DATA\\web_btn_close.bmp";
constexpr const char* kRandomImage = "..\\datas\\interface\\DATA\\lottery_random_btn.bmp";
constexpr const char* kExchangeButtonImage =
    "..\\datas\\interface\\data\\Lottery_exchange_btn.bmp";
constexpr const char* kExchangeCancelImage = "..\\datas\\interface\\data\\auto_btn_chat_close.bmp";
// The three number picture sets, by the number 1..40.
constexpr const char* kNormalNumberFormat = "..\\datas\\interface\\DATA\\Num_Normal\\%d_r.bmp";
constexpr const char* kHighlightNumberFormat =
    "..\\datas\\interface\\DATA\\Num_Highlight\\%d_s.bmp";
constexpr const char* kMatchNumberFormat = "..\\datas\\interface\\DATA\\Num_Match\\%d_w.bmp";
}  // namespace lottery

struct LotteryPrize {
    uint64_t itemId = 0;  // the money item for money
    int64_t money = 0;
    int32_t codes[5] = {};
    uint8_t timeLimit[36] = {};
};

// The draw's record: the payload of the info request and of its answer.
struct LotteryDrawRecord {
    int16_t draw = 0;  // an error answer's code
    int16_t count = 0;  // N, the numbers on the grid
    int16_t pickLimit = 0;
    uint16_t kind = 0;
    uint32_t firstDate = 0, secondDate = 0;
    int64_t money = 0;
    uint64_t drawnMask = 0;
    LotteryPrize prizes[lottery::kPrizes];

    // The record from the bytes there are; a field past them reads 0.
    static LotteryDrawRecord Read(const uint8_t* bytes, size_t size);
    void Write(uint8_t (&out)[lottery::kRecordSize]) const;
};

struct LotteryScheduleEntry {
    uint32_t draw = 0, firstDate = 0, secondDate = 0;
};
struct LotterySchedule {
    uint32_t count = 0;  // 0..5
    LotteryScheduleEntry entries[lottery::kScheduleEntries];
};

// Numbers 1-based and ascending; picture kinds 0 normal, 1 highlight, 2 match.
struct LotteryNumberList {
    int32_t count = 0;
    int32_t numbers[lottery::kMaxNumbers] = {};
    int32_t kinds[lottery::kMaxNumbers] = {};
};

class InterLottery : public INTERBASE {
public:
    explicit InterLottery(OBJECT* npcBox);
    ~InterLottery() override;

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    // Asks for the draw of the buy window (160) or of the exchange window (176).
    void SendInfoRequest(int kind);
    // A grid slot clicked: the number in or out of the picks; 0 when refused.
    int ToggleNumber(int index);
    // Picks up to the pick limit of distinct numbers, each from the tick clock's two readings.
    void RandomPick();
    void Buy();
    // The ticket dropped on the exchange window.
    void PlaceTicket(ItemClass& ticket);
    void Exchange();
    // 1 the buy window, 2 the exchange window, 0 neither.
    int VisibleWindow() const;
    void ShowWindow(int which, bool show);
    void Reset();
    // A line of channel 6 for the code (the table of the window's messages and server codes).
    void ShowMessage(int code);
    // The match rank text of m drawn numbers out of the ticket's c.
    static int MatchText(int matched, int count);
    // The match result label: the rank text of the placed ticket.
    void ShowMatchResult(int matched, int count);
    static LotteryNumberList MaskToNumbers(uint64_t mask);
    const LotteryScheduleEntry* FindSchedule(uint32_t draw) const;
    // A ticket item's block: the u64 number mask and the u32 draw number.
    static void SetTicketData(ItemClass& ticket, const uint8_t* block);

    void OnServerPacket(const uint8_t* packet, int length);
    void AnnounceWinner(const uint8_t* notice, int size);
    void StoreSchedule(const uint8_t* schedule, int size);

    InterWindow* buyFrame = nullptr;
    InterWindow* exchangeFrame = nullptr;
    InterSTATIC* buyTexts[9] = {};
    InterSTATIC* exchangeTexts[5] = {};
    InterSTATIC* rankLabels[2][lottery::kPrizes] = {};
    InterSTATIC* prizeLabels[2][lottery::kPrizes] = {};
    ListCtrl* numberGrid = nullptr;
    ListCtrl* prizeLists[2] = {};
    ListCtrl* drawnList = nullptr;
    ListCtrl* ticketSlot = nullptr;
    ListCtrl* ticketNumbers = nullptr;
    uint64_t mask = 0;
    int pickLimit = 6;
    int ticketBagSlot = -1;
    int exchangeDraw = 0;
    int numberCount = 0;
    LotterySchedule schedule;

private:
    void Build();
    void BuildExchange();
    void LoadNumberImages();
    void FillBuyWindow(const LotteryDrawRecord& r);
    void FillExchangeWindow(const LotteryDrawRecord& r);
    void FillPrizes(int window, const LotteryDrawRecord& r);
    void ShowNumbers(ListCtrl* list, const LotteryNumberList& numbers);
    void ShowGrid();
    void ShowTicketNumbers(uint64_t ticketMask);
    void SendBuy();
    void Recentre();
    bool NumberShown(int index) const;

    rozu::cTexture* pictures_[3][lottery::kMaxNumbers] = {};
    uint64_t ticketMask_ = 0;
};

// The lottery the NPC dialogue box holds (null while none).
InterLottery* TheLottery();
