#pragma once
// The aging window an aging charm opens anywhere: the item, a third ingredient, up to three
// materials and the premium (or PC-room) icon. The charm's use asks the server (144 sub 101);
// the reply opens the window titled with the charm's name; each placement is the server's to
// accept (81 subs 41-43), OK asks for the aging (40) and the answer reports the outcome and the
// cost; closing returns the items and cancels the charm (49).
//
// Its grids 50 (third) and 50 (premium icon) share a list id: the window keeps each grid itself
// and answers the grid look-ups with the third.
#include <cstdint>

#include "windows/items/EnhanceWindow.h"

class InterSTATIC;
class ListCtrl;

constexpr const char* kAgingImage = "..\\datas\\interface\\DATA\\npc_box_aging.bmp";
constexpr uint64_t kAgingPcRoomIcon = kPremiumBenefitIcon;
constexpr uint64_t kAgingCashIcon = kPremiumCashIcon;
constexpr int kAgingCharmNames = 13;
constexpr int kAgingMaterialSlots = 3;

// The index of the charm's name for its item id (0 for an id the table does not list).
int AgingCharmNameIndex(uint64_t charmId);
// The name of that index as copied from the text table at construction ("" for a missing one).
const char* AgingCharmName(int index);

class InterMyAging : public EnhanceWindow {
public:
    explicit InterMyAging(OBJECT* owner);

    void RequestOpen(int charmSlot, int charmList);
    void Toggle();
    void SendAgingRequest();
    void ReturnItems();
    void UnmaskCharmItems();
    void OpenWithCharm();
    void OnUpgradeAnswer(const uint8_t* packet, int length) override;
    void OnTalkReply(const uint8_t* packet, int length) override;

    int StoredCharmSlot() const { return storedCharmSlot_; }
    ListCtrl* GridOf(int listId) const;
    uint64_t CharmId() const { return enhance::CharmItemId(charmList, charmSlot); }

    int32_t charmSlot = enhance::kNoCharm;
    int32_t charmList = 0;
    InterSTATIC* costField = nullptr;
    InterSTATIC* pointsField = nullptr;
    ListCtrl* itemGrid = nullptr;      // 49
    ListCtrl* thirdGrid = nullptr;     // 50 at (113, 282); the cash grid, 50 too, at (158, 282)
    ListCtrl* materialGrid = nullptr;  // 51, three slots

private:
    void OnButton(int button) override;
    void SendCharm(uint32_t sub);
    void CloseAfterOutcome();
    int storedCharmSlot_ = enhance::kNoCharm;
    int itemBagSlot_ = -1, thirdBagSlot_ = -1;
    int materialBagSlots_[kAgingMaterialSlots] = {-1, -1, -1};
};
