#pragma once
// The ability initiation between two players: the item used on another player invites it
// through the server; question pages, the main frame with both names and offers, two
// confirmations and a last question lead to the server's completion or cancellation. From the
// first question to the end the preview mode is on: the martial-arts window shows the preview
// record and refuses every change.
#include <cstdint>
#include <ctime>
#include <functional>
#include <vector>

#include "ui/INTERBASE.h"

class BoxMessage;
class IFManager;
class InterWindow;
class ItemClass;
class ListCtrl;
class TextBox;
class ButtonClass;
namespace rozu {
class cTexture;
}

extern const char* const kInitiationPages[4];
extern const char* const kInitiationMainImage;
constexpr uint64_t kInitiationItems[2] = {1008000130, 1008000344};
constexpr int kInitiationResults = 36;
constexpr int64_t kInitiationMoneyLimit = 20000000000LL;
constexpr uint64_t kInitiationCountLimit = 9999;
constexpr uint32_t kNoPartner = 0xFFFF;
// The two sides' item lists (18 slots each) and money slots.
constexpr int kInitiationUpperItemsId = 81, kInitiationLowerItemsId = 82;
constexpr int kInitiationUpperMoneyId = 83, kInitiationLowerMoneyId = 84;
constexpr int kInitiationItemSlots = 18;
extern const char* const kInitiationConfirmImage;

// What the window asks of the characters and the windows around it.
struct InitiationWindowLinkSet {
    // A class voice (kind 2) of the own character, and an item's sound.
    std::function<void(int number)> voice;
    std::function<void(uint64_t itemId)> itemSound;
    // An initiation that ends abnormally deletes the initiation effect on the own character
    // and resets its motion state.
    std::function<void()> removeOwnEffect;
    std::function<void()> resetOwnMotion;
    // The couple window's status panel is hidden when an initiation answer arrives.
    std::function<void()> closeCoupleStatus;
};
InitiationWindowLinkSet& InitiationLinks();

// The result table: the text and the voice of result −r (−1: none).
struct InitiationResult {
    int16_t text, voice;
};
const InitiationResult& InitiationResultOf(int32_t result);

class InterInitiateAbility : public INTERBASE {
public:
    explicit InterInitiateAbility(IFManager* manager);
    ~InterInitiateAbility() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    int CheckUseItem(int list, int bagSlot, uint64_t itemId);
    void ShowQuestion(int page, int kind);
    void ShowMainFrame();
    void EndInitiation();
    void OnButton(int id);
    void OpenPreviewTab(int id);
    void OnPacket(const uint8_t* packet, int length);
    bool Shown() const;
    // Sets the mark of the bag slot when it holds the item (slots 0..114).
    void MarkBagItem(uint64_t id, int slot, uint8_t mark);
    void DrawConfirmMarks();
    // The items offered into a side's list, and the money amount in a side's money slot.
    int ItemCount(bool upper) const;
    int64_t Money(bool upper) const;
    ListCtrl* Grid(int listId) const;
    // The partner's level + 1 while a partner is named (the slot grid's drop rule), else 0.
    int PartnerLevelForDrops() const;

    InterWindow* messageFrame = nullptr;
    InterWindow* mainFrame = nullptr;
    TextBox* questionText[4] = {};
    TextBox* upperName = nullptr;
    TextBox* lowerName = nullptr;
    TextBox* upperMoneyText = nullptr;
    TextBox* lowerMoneyText = nullptr;
    ListCtrl* upperItems = nullptr;
    ListCtrl* lowerItems = nullptr;
    ListCtrl* upperMoneySlot = nullptr;
    ListCtrl* lowerMoneySlot = nullptr;
    BoxMessage* messageBox = nullptr;
    rozu::cTexture* confirmMark = nullptr;
    // The question pages' buttons (100..106), then the main frame's (108..114).
    std::vector<ButtonClass*> buttons;
    int questionPage = -1;
    uint8_t initiator = 0, invitationSent = 0, upperConfirm = 0, lowerConfirm = 0;
    uint32_t partnerId = kNoPartner;
    char partnerName[65] = {};
    int itemList = 0, itemSlot = 0;
    uint64_t itemId = 0;
    IFManager* manager = nullptr;

private:
    void Send(uint32_t command);
    void OnAnswer(const uint8_t* p, int length);
    void OnOffer(const uint8_t* p, int length);
    void Line(int text) const;
    int PartnerLevel() const;
    bool PartnerBelow() const;
    void ConfirmedLine() const;
    void ResultLine(int32_t result, uint32_t time);
    void ClearQuickSlots();
    // The lists, money, texts, message box and confirm flags as at the item's use.
    void ResetSides();
    void SetMoney(bool upper, int64_t amount);
    void EndAbnormally();
    void CloseValueWindows();
    void PlaceBeside();
};

// The interface's busy flag for deals (the personal-shop hot key refuses while it is set).
extern uint8_t InitiationDealBusy;
// Set after a completed initiation: the HUD uses the preview job.
extern uint8_t InitiationCompleted;
