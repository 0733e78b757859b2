#pragma once
// The smith's enchant window: the item to enchant, its stone, an optional extra material and the
// premium cash item's icon. Each placement is the server's to accept (81 with the placed item);
// go asks for the enchant, whose answer is a chat line, a voice and the cost or count line;
// cancel and closing give every placed item back. Using an enchant cash item opens it away from
// any NPC (cash mode), whose every go answer and whose closing end that mode.
//
// Its grids 22 (extra) and 22 (cash icon) share a list id: the window keeps each grid itself and
// answers the grid look-ups with the extra, never by the id alone.
#include <cstdint>
#include <vector>

#include "windows/npcservice/NpcUpgradeWindow.h"

class ListCtrl;

constexpr const char* kEnchantImage = "..\\datas\\interface\\DATA\\npc_box_enchant.bmp";
constexpr uint64_t kEnchantCashIcon = kPremiumCashIcon;
constexpr uint64_t kBenefitIcon = kPremiumBenefitIcon;
// The NPC talk's form that asks for cash mode, and the list kinds its cash item comes from.
constexpr uint32_t kEnchantCashTalk = 105;
// (the list ids of the bag and the pet's bag, as the charm helpers read them).
constexpr int kCashFromBag = 1, kCashFromPetBag = 60;

class InterNPCEnchant : public EnchantTwinWindow {
public:
    explicit InterNPCEnchant(OBJECT* owner);

    // Opens or closes the window as every NPC service does; the benefit icon follows.
    void ShowAtNpc(int npc, int x, int y) override;
    void SendEnchantRequest(bool go);
    void RequestOpen(int bagSlot, int listKind);
    void OnUpgradeAnswer(const uint8_t* packet, int length) override;
    void OnTalkReply(const uint8_t* packet, int length) override;

    // The cash item's id while in cash mode (the slot grids then send the cash sub-commands).
    uint64_t CashItemId() const;

    // Its grids: the item 21, the extra 22 at (113, 283), the stone 23, the cash icon 22 too at
    // (158, 283).
    int32_t cashMode = 0;
    int32_t cashSlot = 0;
    int32_t cashList = 0;

private:
    // Opened away from any NPC in cash mode, titled for it.
    void Open(int npc, int x, int y) override;
    // Closing ends cash mode, and the cash item's use with it.
    void Close() override;
    void OnButton(int button) override;
    void SendCash(uint32_t sub, uint16_t idWord);
};

// The enchant window of the NPC box, null while the box or the window is not built.
InterNPCEnchant* TheEnchantWindow();
// The bag items masked while cash mode is on.
const std::vector<uint64_t>& EnchantCashMaskedIds();
// Builds the window into the NPC box's registry (the enchant entry, kinds 4 and 105).
void InstallEnchantWindow();
