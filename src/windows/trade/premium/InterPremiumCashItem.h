#pragma once
// The premium cash-item window: buys and uses a premium cash item at the moment it is needed.
// Two roads go through it. The rebirth road: the own character died with a premium rebirth
// available, the choice frame offers two premium rebirths beside the ordinary revival, the cash
// is checked (5920 → 5921), the player confirms and the item is bought and used (5922 → 5923).
// The enhancement road: an enhancement window (the served window) had an item registered, the
// offer frame proposes the enhancement cash item, its icon goes into the served window, and the
// served window's go button has the cash checked and confirmed before its own request is sent.
//
// Five centred frames; only the first shown one, in the order rebirth choice, confirm, no-cash,
// offer, notice, answers clicks.
#include <cstdint>
#include <functional>

#include "ui/INTERBASE.h"

class ButtonClass;
class IFManager;
class InterSTATIC;
class InterWindow;

namespace PremiumCashButton {
constexpr int kFirstRebirth = 901;
constexpr int kSecondRebirth = 902;
constexpr int kOrdinaryRevival = 903;  // also the choice frame's close button
constexpr int kConfirmOk = 904;
constexpr int kConfirmCancel = 905;
constexpr int kMallOk = 906;
constexpr int kMallCancel = 907;
constexpr int kOfferOk = 908;
constexpr int kOfferCancel = 909;
constexpr int kOfferClose = 910;
constexpr int kOfferToday = 911;
constexpr int kNoticeRetry = 912;
constexpr int kNoticeCancel = 913;
constexpr int kNoticeClose = 914;
}  // namespace PremiumCashButton

constexpr uint16_t kCashQueryOpcode = 5920;
constexpr uint16_t kCashQueryResultOpcode = 5921;
constexpr uint16_t kCashItemUseOpcode = 5922;
constexpr uint16_t kCashItemUseResultOpcode = 5923;
constexpr uint16_t kCashOfferRequestOpcode = 5926;
constexpr uint16_t kCashNoticeOpcode = 6340;

constexpr int64_t kFirstRebirthItem = 1008000159;
constexpr int64_t kSecondRebirthItem = 1008000160;
constexpr int64_t kEnhanceCashItem = 1008000161;
constexpr int32_t kEnhanceChoice = 10;

// Which served window the enhancement road works for; anything else is the rebirth road.
namespace OfferKind {
constexpr int kRebirth = 0;
constexpr int kNpcEnchant = 4;
constexpr int kNpcAging = 6;
constexpr int kAttribute = 17;
constexpr int kPetEnchant = 24;
constexpr int kPetYongmuldan = 25;
constexpr int kAging = 99;
constexpr int kItemEnchant = 105;
}  // namespace OfferKind

extern const char* const kRebirthChoiceImage1;
extern const char* const kRebirthChoiceImage2;
extern const char* const kCashConfirmImage;
extern const char* const kNoCashImage;
extern const char* const kOfferImage;
extern const char* const kOfferTodayImage;
extern const char* const kCashNoticeImage;

// One served window: put (true) or clear (false) the cash item's icon, and its go (true) or
// cancel (false) request.
struct PremiumServedWindow {
    std::function<void(bool put)> setIcon;
    std::function<void(bool go)> request;
};

// What the window does in the windows around it. An empty hook does nothing (a served window
// that is not there takes no part).
struct PremiumCashLinkSet {
    PremiumServedWindow npcEnchant;     // kinds 4 and 105
    PremiumServedWindow npcAging;       // 6
    PremiumServedWindow attribute;      // 17
    PremiumServedWindow petEnchant;     // 24
    PremiumServedWindow petYongmuldan;  // 25
    PremiumServedWindow aging;          // 99 (its cancel closes the window)
    // The NPC dialogue box closed (the player cannot pay at the NPC).
    std::function<void()> closeNpcBox;
    // The own character's rebirth state: the premium choice flag, and all of it zeroed.
    std::function<void(bool chosen)> setRebirthChosen;
    std::function<void()> clearOwnRebirthState;
    // The auto-play window: its answer to a cash check, and whether its auto rebirth is on.
    std::function<void(const uint8_t* packet, int length)> autoPlayCashResult;
    std::function<bool()> autoRebirthOn;
    // The PC-room benefit and the two premium buff grades.
    std::function<bool()> pcRoomBenefit;
    std::function<int()> buffGrade;
    std::function<int()> buffGrade2;
};
PremiumCashLinkSet& PremiumCashLinks();

class InterPremiumCashItem : public INTERBASE {
public:
    explicit InterPremiumCashItem(IFManager* manager);
    ~InterPremiumCashItem() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void ShowRebirthWindow(bool show, int32_t secondAllowed);
    void ClearRebirthState();
    void SetKind(int32_t kind) { offerKind = kind; }
    // True when nothing was shown and the caller goes on without the offer.
    bool TryShowOffer();
    void ShowRebirthOffer(bool start);
    void ShowOfferFrame(bool show);
    void ShowNoCashFrame(bool show);
    void ShowCashConfirm(bool show);
    void ShowNotice(bool show, int mode);
    void SendCashQuery(int64_t choiceValue);
    void SendCashItemUse();
    void OnServerMessage(const uint8_t* packet, int length);
    void OnCashQueryResult(const uint8_t* packet, int length);
    void OnCashItemUseResult(const uint8_t* packet, int length);
    void OnNoticeState(const uint8_t* packet, int length);
    void OnButton(int id);
    // The frames at the screen's middle again (after a screen-size change).
    void PlaceFrames();

    bool ChoiceShown() const;
    bool ConfirmShown() const;
    bool NoCashShown() const;
    bool OfferShown() const;
    bool NoticeShown() const;
    // A frame other windows wait for is up, or a query is in flight.
    bool Busy() const;

    uint8_t cashItemChosen = 0;
    uint8_t queryInFlight = 0;
    uint8_t skipToday = 0;
    uint8_t confirmPending = 0;
    int32_t secondChoiceAllowed = 0;
    int32_t offerKind = 0;
    int32_t choice = 0;
    int64_t cashItemId = 0;

    InterWindow* choiceFrame = nullptr;
    InterWindow* confirmFrame = nullptr;
    InterWindow* noCashFrame = nullptr;
    InterWindow* offerFrame = nullptr;
    InterWindow* noticeFrame = nullptr;
    ButtonClass* secondRebirth = nullptr;
    ButtonClass* todayCheck = nullptr;
    ButtonClass* noticeButtons[3] = {};
    InterSTATIC* priceText = nullptr;
    InterSTATIC* firstNumber = nullptr;
    InterSTATIC* secondNumber = nullptr;
    InterSTATIC* offerBody = nullptr;
    InterSTATIC* noticeBody = nullptr;
    IFManager* manager = nullptr;

private:
    const PremiumServedWindow* Served() const;
    void ServedIcon(bool put) const;
    void ServedRequest(bool go) const;
    void CloseNpcBoxForKind() const;
    void SetRebirthChosen(bool chosen) const;
    void BackToChoice();
    void Line(int text) const;
};

// The window in its slot, null when the interface manager or the window is not there.
InterPremiumCashItem* ThePremiumCashWindow();
