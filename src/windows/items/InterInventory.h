#pragma once
// The player's inventory window: the equipped items, the bag, the quest items, the money and
// the carried weight on four pages (item or quest tab, first or second equipment set), with
// the pouch beside it. Its five slot lists are the globals of BagList.h; the server's item
// messages keep them equal to the server's state (InventoryMessages.cpp) and the item marks of
// "Mark.cfg" decorate their icons (InventoryMarks.cpp).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/INTERBASE.h"
#include "windows/items/BagList.h"

class IFManager;
class InterWindow;
class InterSTATIC;
class ButtonClass;
class ItemClass;
class InterPouch;
namespace rozu {
class cTexture;
}

constexpr uint16_t kDurabilityQueryOpcode = 12582;
constexpr uint16_t kDurabilityAnswerOpcode = 12583;
constexpr int kDurabilityQuerySize = 36;
constexpr uint16_t kBagRefreshOpcode = 5724;
constexpr uint32_t kBagRefreshGapMs = 1000;
constexpr uint64_t kPouchItemId = 1600001;
constexpr uint64_t kLotteryTicketItemId = 1000000306;
constexpr uint32_t kWeightOverColour = 0xFAFF0000u;
constexpr uint32_t kWeightColour = 0xC89EF9E4u;
constexpr uint32_t kMarkFileTag = 4688;
constexpr int kMarkPathSize = 260;
constexpr int kInventoryButtonPet = 0, kInventoryButtonClose = 13, kInventoryTabItems = 15,
              kInventoryTabQuest = 16, kInventoryFirstSet = 17, kInventorySecondSet = 18;
constexpr int kNoSecondSetText = 718;
constexpr int kMoneyUnitText = 186;

extern const char* const kInventoryPages[4];
extern const char* const kInventorySizeImage;
constexpr const char* kMarkFileName = "Mark.cfg";

// One item mark: the item and its first option code select the picture.
struct InventoryMark {
    uint64_t itemId = 0;
    int32_t key = 0;
    int32_t second = 0;
    char path[kMarkPathSize] = {};
};

// The marks of a "Mark.cfg" image (already read whole): empty for a wrong tag or a count of 0
// or 1; every string is read inside the bytes.
std::vector<InventoryMark> ReadMarkTable(const uint8_t* bytes, size_t size);

// What the inventory asks of windows above it (null until they install their answers).
struct InventoryWindowLinkSet {
    // The pet quick-slot bar: its layout for the own pet's name, and its refresh.
    std::function<void(const char* petName)> loadPetSlotFile;
    std::function<void()> refreshPetSlots;
    // The quest window is told a quest item's new count.
    std::function<void(uint64_t itemId, int64_t count)> pushItemProgress;
    // The lottery: the ticket block of a ticket item.
    std::function<void(ItemClass& item, const uint8_t* block)> setTicketData;
    // The NPC repair window's two durability warnings (state -1, 0 or 1).
    std::function<void(int state)> durabilityWarning;
    // The charm window: a charm item (1008000026) was used up; while the window waits for that
    // result it stops waiting and shows the option the charm produced.
    std::function<void(int32_t option)> charmUsedUp;
};
InventoryWindowLinkSet& InventoryWindowLinks();

class InterInventory : public INTERBASE {
public:
    InterInventory(int x, int y, int ignored, IFManager* manager);
    ~InterInventory() override;

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    void OnNotify(int page) override;

    void ToggleOpen();
    bool Shown() const;
    int HasPouch() const;
    void ShowPouch();
    // The pouch, when there is one, takes its place beside the bag again.
    void PouchFollowsBag();
    InterWindow* GetPouchFrame() const;
    void SetStackSlotCount(int count);
    void OnButton(int id);
    void RequestPetSummon();
    // The item operation request (6422) of the slot grid's confirmed input boxes.
    void SendItemOperation(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3, uint32_t a4,
                           uint32_t a5, uint32_t a6, uint32_t a7);
    // The warnings a day and ten minutes before a time-limited item expires (every frame
    // while the server clock is known).
    void CheckTimeLimitNotices();
    // Length is the bytes received (header included).
    void OnServerPacket(const uint8_t* packet, int length);

    void MarkDuplicateSerials();
    void MarkPetDuplicateSerials();
    void CheckDurability();
    // The money label and slot from InventoryMoney; the weight label from the stored weights
    // ("%d / %d (%.1f%%)", or only the share when shareOnly).
    void ShowMoney();
    void ShowWeight(bool shareOnly);

    // Item marks.
    bool LoadMarks();
    rozu::cTexture* FindMarkTexture(uint64_t itemId, int32_t key, int32_t ignored) const;

    IFManager* manager = nullptr;
    InterWindow* frame = nullptr;
    ButtonClass* pageButtons[4] = {};
    ButtonClass* petButton = nullptr;
    ButtonClass* closeButton = nullptr;
    InterSTATIC* moneyLabel = nullptr;
    InterSTATIC* weightLabel = nullptr;
    InterSTATIC* stackLabel = nullptr;
    InterPouch* pouch = nullptr;
    int32_t registered = 0;
    int32_t expiredCharmShortcut = -1;
    std::vector<InventoryMark> marks;
    // The last 5724 request (ms); starts 1,100 ms before the first use.
    float lastRefreshMs = -1.0f;
    std::string lastRemovalLine;
    // Set by the first own bag list (the quick-slot rebuilds of other messages wait for it).
    bool bagReceived = false;
    // The two equipment option totals (kinds 16 and 17) the item options sum up.
    int32_t optionTotals[2] = {};

private:
    void Open();
    void Close();
    void SetPage(int page);
    void SendRequest5724();
    void RefreshPcRoomIcons();
    void OnBagList(const uint8_t* p, int length);
    void OnEquipLists(const uint8_t* p, int length);
    void OnEquipOptions(const uint8_t* p, int length);
    void OnItemAdd(const uint8_t* p, int length);
    void OnItemRemove(const uint8_t* p, int length);
    void OnItemLay(const uint8_t* p, int length);
    void OnItemsBlocked(const uint8_t* p, int length);
    void OnQuestList(const uint8_t* p, int length);
    void OnQuestItem(const uint8_t* p, int length);
    void OnMoneyWeight(const uint8_t* p, int length);
    void OnDurability(const uint8_t* p, int length);
    void AfterContents(bool quickSlots, bool petSlots);
    // Item gain, shop trade and item-use results (InventoryResults.cpp).
    void CmdItemGetResult(const uint8_t* p, int length);
    void CmdShopTradeResult(const uint8_t* p, int length);
    void UseItemResult(const uint8_t* p, int length);
    void UseReturnCharm(const uint8_t* p, int length);
    void OnSmallResult(const uint8_t* p, int length);
    // Time-limited items (InventoryTimeLimits.cpp).
    void LimitimeNotice(const uint8_t* p, int length);
    // The pet's summon answers (PetSummon.cpp).
    void OnPetSummonAnswer(const uint8_t* p, int length);
    void OnPetReturned(const uint8_t* p, int length);
    void ClearPetOut();
};
