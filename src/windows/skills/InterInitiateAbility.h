#pragma once
// The ability initiation between two players: the item used on another player invites it
// through the server; question pages, the main frame with both names and offers, two
// confirmations and a last question lead to the server's completion or cancellation. From the
// first question to the end the preview mode is on: the martial-arts window shows the preview
// record and refuses every change.
#include <cstdint>
#include <ctime>

#include "ui/INTERBASE.h"

class IFManager;
class InterWindow;
class TextBox;

extern const char* const kInitiationPages[4];
extern const char* const kInitiationMainImage;
constexpr uint64_t kInitiationItems[2] = {1008000130, 1008000344};
constexpr int kInitiationResults = 36;
constexpr int64_t kInitiationMoneyLimit = 20000000000LL;
constexpr uint64_t kInitiationCountLimit = 9999;
constexpr uint32_t kNoPartner = 0xFFFF;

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
    void OnPacket(const uint8_t* packet, int length);
    bool Shown() const;

    InterWindow* messageFrame = nullptr;
    InterWindow* mainFrame = nullptr;
    TextBox* questionText[4] = {};
    TextBox* upperName = nullptr;
    TextBox* lowerName = nullptr;
    int questionPage = -1;
    uint8_t initiator = 0, invitationSent = 0, upperConfirm = 0, lowerConfirm = 0;
    uint32_t partnerId = kNoPartner;
    char partnerName[65] = {};
    int itemList = 0, itemSlot = 0;
    uint64_t itemId = 0;
    int64_t upperMoney = 0, lowerMoney = 0;
    int lowerItems = 0;
    IFManager* manager = nullptr;

private:
    void Send(uint32_t command);
    void OnAnswer(const uint8_t* p, int length);
    void OnOffer(const uint8_t* p, int length);
    void Line(int text) const;
    void ResultLine(int32_t result, uint32_t time);
    void ClearQuickSlots();
    bool PartnerLevelBelowOwn() const;
};

// The interface's busy flag for deals (the personal-shop hot key refuses while it is set).
extern uint8_t InitiationDealBusy;
// Set after a completed initiation: the HUD uses the preview job.
extern uint8_t InitiationCompleted;
