#pragma once
// The player trade: a two-page request box in which an invitation is waited for (the
// inviter's page) or answered (the invited player's page), and the trade frame with both
// players' names, guilds, class titles, up to 18 items and an amount of money each, the confirm
// button, its stamps and the trade chat. The server runs the trade; the window shows its state
// and sends the player's commands (151), hearing the answers 152 and the placements 154.
#include <cstdint>
#include <functional>

#include "ui/INTERBASE.h"
#include "windows/items/TradePacket.h"

class BoxMessage;
class ButtonClass;
class InterMsgBox;
class InterSTATIC;
class InterWindow;
class ItemClass;
class ListCtrl;
class TextBox;
namespace rozu {
class cTexture;
}

constexpr int kTradeSlots = 18;
constexpr int kTradeOwnItemListId = 15;
constexpr int kTradePartnerItemListId = 16;
constexpr int kTradeOwnMoneyListId = 17;
constexpr int kTradePartnerMoneyListId = 18;
constexpr int64_t kTradeMoneyLimit = 20000000000LL;
constexpr int64_t kTradeCountLimit = 9999;
constexpr uint64_t kTradeKeptMarkItemId = 1600001;  // its bag mark outlives the trade
constexpr int kTradeChatLines = 4;

extern const char* const kTradeFrameImage;
extern const char* const kTradeRequestImages[2];
extern const char* const kTradeStampImage;

// Globals other windows read: the trade frame is shown; an invitation left and its answer has
// not come; a command left and its answer has not come (the ability-reset window sets it too).
extern uint8_t TradeWindowOpen;
extern uint8_t& TradeInvitePending;  // the HUD's one-shot byte of its trade command
extern uint8_t TradeAnswerPending;
extern ListCtrl* TradeOwnItemList;
extern ListCtrl* TradePartnerItemList;
extern ListCtrl* TradeOwnMoneyList;
extern ListCtrl* TradePartnerMoneyList;
extern BoxMessage* TradeChatBox;

// What the window asks of the rest of the client.
struct TradeWindowLinkSet {
    // The camera is in or leaving its close-up view.
    std::function<bool()> cameraCloseUp;
    // A class voice (kind 2) and an item's sound (kind 1).
    std::function<void(int number)> voice;
    std::function<void(uint64_t itemId)> itemSound;
    // The exit window's hold count moves by delta.
    std::function<void(int delta)> exitHold;
    // The cursor lets go of any dragged icon.
    std::function<void()> resetCursor;
    // The inventory window opens (always: it is marked hidden first).
    std::function<void()> openInventory;
};
TradeWindowLinkSet& TradeWindowLinks();

class InterExchange : public INTERBASE {
public:
    explicit InterExchange(OBJECT* manager);
    ~InterExchange() override;

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    // Which frame: 0 the request box, 1 the trade frame.
    void Show(int part, bool show);
    void OnServerPacket(const uint8_t* packet, int length);
    void OnTradeAnswer(const TradePacket& t);
    void OnTradeItemAnswer(const TradeItemAnswer& a);
    void OnConfirmBoxAnswer(intptr_t box, intptr_t answer);
    void DrawConfirmStamps();
    // A command while no answer is awaited; SendCommandNow skips that test (the automatic
    // decline and the close-all before the personal shop).
    void SendCommand(uint32_t command);
    void SendCommandNow(uint32_t command);
    // The close-all step: the open trade is cancelled, a waiting invitation withdrawn or
    // declined.
    void CloseForShop();

    bool RequestShown() const;
    bool TradeShown() const;
    int RequestPage() const;
    bool ConfirmBoxShown() const;
    const char* PageText(int page) const;
    const char* Name(bool own) const;
    const char* Guild(bool own) const;
    const char* ClassTitle(bool own) const;
    const char* MoneyText(bool own) const;

    InterWindow* requestBox = nullptr;
    InterWindow* tradeFrame = nullptr;
    InterMsgBox* confirmBox = nullptr;
    uint8_t partnerConfirmed = 0;
    uint8_t ownConfirmed = 0;
    uint32_t inviterId = 0;

private:
    void Post(int text);
    void PostNamed(const char* name, int text);
    void ClearLists();
    void ClearMarks();
    ItemClass* MoneyItem(bool own) const;
    void SetMoneyText(bool own, const char* amount);
    bool ResultPass(uint32_t result, uint32_t command);

    OBJECT* manager_ = nullptr;
    rozu::cTexture* stamp_ = nullptr;
    InterSTATIC* pageText_[2] = {};
    TextBox* name_[2] = {};  // [0] partner, [1] own
    TextBox* guild_[2] = {};
    TextBox* title_[2] = {};
    TextBox* money_[2] = {};
    ListCtrl* items_[2] = {};
    ListCtrl* moneyList_[2] = {};
    int page_ = 0;
};
