#pragma once
// The attribute window: an item, an attribute stone, a third ingredient and the premium icon.
// It opens at an NPC (the NPC box's attribute entry) or anywhere through the attribute charm;
// each placement is the server's to accept (81), OK asks for the attribute, the answer is a chat
// line and a voice; closing returns what was placed and, in charm mode, cancels the charm.
//
// Its grids 56 (third) and 56 (premium icon) share a list id: the window keeps each grid itself
// and answers the grid look-ups with the third, never by the id alone.
#include <cstdint>

#include "windows/items/EnhanceWindow.h"

class ListCtrl;

constexpr const char* kAttributeImage = "..\\datas\\interface\\DATA\\attribute_window.bmp";
constexpr uint64_t kAttributeCashIcon = kPremiumCashIcon;

class InterAttribute : public EnhanceWindow {
public:
    explicit InterAttribute(OBJECT* owner);

    void ShowAtNpc(int npc, int x, int y);
    void RequestOpen(int charmSlot, int charmList);
    void SendAttributeRequest(bool enhance);
    void ReturnItems();
    void UnmaskCharmItems();
    void CloseNpcTalk();
    void OpenWithCharm();
    void OnUpgradeAnswer(const uint8_t* packet, int length) override;
    void OnTalkReply(const uint8_t* packet, int length) override;

    // The grid of a list id the slot grids ask for (56: the third ingredient's).
    ListCtrl* GridOf(int listId) const;
    // The charm the window was opened with (its id), 0 outside charm mode.
    uint64_t CharmId() const;

    int32_t charmMode = 0;
    int32_t charmSlot = enhance::kNoCharm;
    int32_t charmList = 0;
    int32_t npcId = 0;
    ListCtrl* itemGrid = nullptr;   // 55
    ListCtrl* thirdGrid = nullptr;  // 56 at (112, 283); the cash grid, 56 too, at (158, 282)
    ListCtrl* stoneGrid = nullptr;  // 57

private:
    void OnButton(int button) override;
    void Place(ListCtrl* grid, int* kept, const enhance::UpgradeResult& r);
    int itemBagSlot_ = -1, thirdBagSlot_ = -1, stoneBagSlot_ = -1;
};

// The attribute window of the NPC box, null while the box or the window is not built.
InterAttribute* TheAttributeWindow();
