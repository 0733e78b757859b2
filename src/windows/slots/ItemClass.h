#pragma once
// The icon object of one item: made from the item's 64-bit id and the item table, it carries
// the per-item values the server sent (serial, count, options, time limit, durability, price),
// draws the icon with its overlays, shades and count, and runs the cool-down and time-limit
// countdowns once a frame. The slot grids hold it and forward draw and update to it.
#include <cstdint>

#include "windows/slots/ItemOptions.h"
#include "windows/slots/SlotObject.h"

struct ItemRecord;
struct SetItemRecord;

constexpr uint64_t kPlaceholderItemId = 2000000000;
constexpr uint32_t kExpiredRemainSeconds = 1000000000;
constexpr int32_t kExpiryWarningSkill = 99;
constexpr uint32_t kExpiryWarningMs = 240000;
constexpr int kItemRequiredTitleSize = 32;

constexpr const char* kTimeOverlayPath = "..\\datas\\interface\\data\\GiganjeCorver.bmp";
constexpr const char* kUngsinguOverlayPath = "..\\datas\\interface\\data\\UNGSINGU.bmp";
constexpr const char* kRepairOverlayPath = "..\\datas\\interface\\data\\repairCorver.bmp";

// The shade colours over an item icon.
constexpr uint32_t kExpiredShadeColour = 0x64FE9405u;
constexpr uint32_t kVariantBShadeColour = 0x64C8C8C8u;
constexpr uint32_t kWorkShadeColour = 0x64FFFFFFu;
constexpr uint32_t kGaugeTextColour = 0xFF010101u;
constexpr uint32_t kCountTextColour = 0xFFFFFFFFu;
constexpr uint32_t kServiceCountTextColour = 0xFFB9645Au;

// An id with its variant digit stripped: the id the record is looked up by and the variant
// marks the digit carried.
struct DecodedItemId {
    int64_t id = 0;
    int32_t variantA = 0;
    int32_t variantB = 0;
};
// withMarkRule false leaves out the 008/65..68 rule (the refill of an existing object).
DecodedItemId DecodeItemId(int64_t id, bool withMarkRule = true);

class ItemClass : public SlotObject {
public:
    // An empty item (overlays loaded, no icon) for windows that refill one object.
    ItemClass();
    // The object of an item id; an id without a record keeps the defaults, logs one line per id
    // and shows no icon.
    static ItemClass* ItemClassFromId(uint64_t itemId, uint64_t serial, int64_t count,
                                      uint16_t slot);
    ~ItemClass() override;

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    bool IsItemSlot() override { return true; }

    // Refills the object for another id (see ItemClassFromId for the differences).
    void ResetItem(uint64_t itemId, int64_t count);

    void SetCoolTime(uint64_t durationMs, int32_t kind);
    void SetExpireTime(int32_t time) {
        expireAt = time;
        hasExpireAt = time != 0;
    }
    int32_t GetExpireTime() const { return expireAt; }
    int32_t HasExpireTime() const { return hasExpireAt; }
    // Only while the NPC shop is open.
    void SetShopPrice(uint64_t price, uint32_t kind);
    void SetShopMask(uint64_t value) { shopPrice = value; }
    bool IsRepairable() const { return kind == 50; }
    void SetDurability(int16_t value);
    int16_t GetDurability() const { return extraInfo.durability; }
    void SetMarkOverlay(rozu::cTexture* texture) { markOverlay = texture; }
    int32_t GetCount() const { return static_cast<int32_t>(static_cast<uint64_t>(count)); }
    int16_t GetRecShort94() const { return static_cast<int16_t>(recShort94); }
    void SetAltIcon(uint64_t id, bool keep);
    void SetAltIconEx(uint64_t id, bool keep, int32_t state);
    const SetItemRecord* FindSetRecord() const;
    int GetSetIndex() const;

    // Options and time limits.
    void SetOption(const int32_t (&codes)[kItemOptionSlots], const ItemExtraInfo* extra);
    void SetTimeLimit(const ItemExtraInfo* extra);
    const ItemExtraInfo* GetTimeLimit() const { return &extraInfo; }
    void GetOptionValues(int32_t (&out)[kItemOptionSlots]) const;
    void SetRemainTime(uint32_t seconds);
    uint32_t GetRemainSeconds() const;
    void UpdateTimeKind();
    // Whether the item counts as expired for the bonus sums.
    bool IsExpiredTimeLimit() const { return (timeKind == 1 || timeKind == 2) && expired == 1; }

    // Tooltips (ItemTooltip.cpp, ItemTooltipStats.cpp, ItemTooltipClosing.cpp).
    void DrawTooltip(int rowOffset);
    void DrawTooltipList130(int rowOffset);
    // The 1-based position of the n-th set bit among bits 0..39 of shopPrice; -1 for n <= 0,
    // 0 when fewer are set.
    int GetNthMaskNumber(int n) const;
    // The enhancement level with the bonuses of the item buffs and worn options for the part.
    int GetEffectiveEnhanceLevel(int part) const;
    static int GetStepBonus(int value, int part) { return part == 1 || part == 3 ? 3 * value : 0; }
    bool HasOptionKind(int kind) const;
    void FormatEnhanceEffect(char* row, int size, int effectKind, int index, int partClass) const;
    // Field n of a '^'-separated text into out (at most size bytes, no terminator added):
    // 1 when it ended at a '^', 2 when it was the last field, 0 for an empty text or too few.
    static int GetCaretField(char* out, const char* text, int size, int n);
    int GetWeaponLevelPenalty() const;
    int GetLevelPenalty() const;
    bool IsWornPart() const { return (partCode >= 1 && partCode <= 9) || partCode == 21; }
    bool MeetsGradeLevel() const;
    void GetWornSetMembers(uint8_t (&out)[20]) const;

    // The data model, in the order of the item's record and values.
    uint64_t serial = 0;
    uint8_t inUseMark = 0;
    uint8_t unusableMark = 0;
    uint8_t extraMark = 0;
    uint8_t pouchMark = 0;
    char factionLabel3[kFactionLabelSize] = {};
    int32_t recByte79 = 0;
    int64_t count = 0;
    // A service window's counted material draws its count like a shop item.
    bool showsCount = false;
    int32_t partCode = 0;
    uint64_t linkValue = 0;
    uint32_t recValues100[4] = {};
    int32_t recShort94 = 0;
    int32_t attack1 = 0, attack2 = 0;
    int32_t defence = 0;
    int32_t stat5 = 0, stat6 = 0;
    int32_t option200Value = 0;
    int32_t recShort96 = 0;
    int32_t recBytes118[3] = {};
    int32_t optionStyle = 0;
    uint32_t recValue124 = 0;
    int32_t recShort82 = 0;
    int32_t recByte116 = 0;
    int32_t variantA = 0;
    int32_t variantB = 0;
    uint8_t tradeFlag = 1;
    int32_t coolKind = 0;
    uint64_t coolStart = 0, coolEnd = 0, coolRemaining = 0;
    uint8_t coolBlink = 0;
    uint32_t recValue412 = 0;
    int32_t requiredRankGrade = 0;
    int32_t kind = 0;
    int32_t recipeValueA = 0, recipeValueB = 0, recipeValueC = 0, recipeValueD = 0;
    int32_t extraOptionCount = 0;
    int32_t enhanceLevel = 0;
    ItemOption options[kItemOptionSlots];
    // Time limit.
    int32_t timeKind = -1;
    int32_t shownRemainSeconds = -1;
    int32_t timeAux2 = 0;
    uint32_t remainSeconds = 0;
    uint64_t remainTick = 0;
    int32_t expired = 0;
    int32_t warnStage = 0;
    int32_t expiredShade = 0;
    int32_t hasRemain = 0;
    int32_t expiryNoticePending = 1;
    int16_t expiryDate[5] = {};
    int32_t expiryTime = 0;
    // The day and ten-minute warnings before the expiry, each given once per item object.
    uint8_t dayNoticeShown = 0;
    uint8_t tenMinuteNoticeShown = 0;
    // Overlays and work progress.
    rozu::cTexture* timeOverlay = nullptr;
    rozu::cTexture* ungsinguOverlay = nullptr;
    int32_t ungsinguFlag = 0;
    uint8_t workState = 0;
    float workStart = 0, workEnd = 0;
    uint8_t workReverse = 0;
    int32_t recordIndex = -1;
    uint8_t altIconShown = 0;
    rozu::cTexture* markOverlay = nullptr;
    const SetItemRecord* setRecord = nullptr;
    ItemExtraInfo extraInfo;
    int32_t expireAt = 0;
    int32_t hasExpireAt = 0;
    uint64_t shopPrice = 0;
    uint32_t priceKind = 0;
    rozu::cTexture* repairOverlay = nullptr;
    // The enhancement penalty the tooltip last showed.
    int32_t penaltyPercent = 0;
    // A look item's look (its second option code modulo 1,000 when the server sent it).
    int32_t lookValue = 0;

private:
    void CopyRecord(const ItemRecord& r, bool refill);
    void LoadItemIcon(bool refill);
    void Update();
    void Draw(int rowOffset);
    void DrawCoolShade();
    void TimeWarnings();
};

// The item a slot object is, or nullptr. Objects answer whether they are items themselves, which
// costs one call where a cast through the type information walks the class tree: the bag's
// answers look at every slot of the bag several times.
inline ItemClass* AsItem(SlotObject* object) {
    return object && object->IsItemSlot() ? static_cast<ItemClass*>(object) : nullptr;
}

// The free look-ups over the inventory's lists (through the slot links; none without them).
bool IsEquippedBySerial(uint64_t serial, int* slot = nullptr);
bool IsInList123BySerial(uint64_t serial);
ItemClass* FindEquippedBySerial(uint64_t serial);
int CountItemsById(uint64_t itemId, bool bag, bool equipment);
bool IsPremiumIconItem(uint64_t itemId);
// Text 2076 with the record's name for a premium-icon id, else empty; out holds size bytes.
void BuildPremiumItemText(uint64_t itemId, char* out, int size);
bool IsGaugeItem(uint64_t itemId);
// The class title an item requires, into out (size bytes); empty when no title record fits.
void LookupRequiredTitle(int side, int job, int grade, char* out, int size);
