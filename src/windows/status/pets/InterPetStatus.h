#pragma once
// The pet status window: four pages on one frame (status, bag, two skill pages) over the own
// pet's record, the learn request that teaches the pet a martial art with the own points, the
// bag's locks by grade, the seven pet actions, and the two badges near the screen's corner.
#include <array>
#include <cstdint>
#include <functional>

#include "ui/INTERBASE.h"

class ButtonClass;
class GageBar;
class IconClass;
class InterWindow;
class ListCtrl;
class TextBox;
struct WindowPosEntry;

constexpr int kPetStatusLists[] = {59, 60, 62, 63, 70};
constexpr int kPetSkillSlots = 16;
constexpr int kPetActionSlots = 7;
constexpr uint32_t kFirstPetAction = 8600001;
constexpr int kPetLearnOpcode = 69;
constexpr int kPetLearnPayload = 316;

// The pet's learn request (69): the header id is the pet's; the payload holds the skill entry's
// id (its low 32 bits) at 0 and the own martial-art points at 312, zero between.
struct PetLearnRequest {
    uint16_t petId = 0;
    uint32_t skillId = 0;
    uint32_t points = 0;
    std::array<uint8_t, 6 + kPetLearnPayload> Bytes() const;
};
constexpr int kLoyaltyFrames = 8;

// What the window asks of owners that are not in this layer's reach.
struct PetStatusLinkSet {
    std::function<bool()> personalShopBusy;
    // The pet quick-slot bar refreshes its entries.
    std::function<void()> refreshQuickSlots;
    // The options window's page-3 slider is made usable (true) or not.
    std::function<void(bool usable)> setOptionSliderUsable;
    // The game options are sent again.
    std::function<void()> sendGameOptions;
    // The main HUD's two percentage values: index 0 (text 3373) or 1 (3374) back to 0.
    std::function<void(int index)> resetHudPercent;
    // The character status window shows the pet count.
    std::function<void(int count)> setPetCount;
};
PetStatusLinkSet& PetStatusLinks();

// The loyalty icon frame of a loyalty value, and its two tooltip texts and colour.
struct LoyaltyLook {
    int frame;
    int texts[2];
    uint32_t colour;
};
LoyaltyLook LoyaltyLookOf(int32_t loyalty);

class InterPetStatus : public INTERBASE {
public:
    InterPetStatus(int x, int y, int openFlag, OBJECT* manager, WindowPosEntry* entry);
    ~InterPetStatus() override;

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    bool Shown() const;
    int Page() const;
    void Toggle();
    void Clear();
    // The base's Refresh stays callable beside the packet form.
    using INTERBASE::Refresh;
    void Refresh(const uint8_t* packet);
    void SetLoyalty(int32_t loyalty);
    void ApplyLevelCap();
    void BuildSkillLists(const uint8_t* packet);
    void UpdateLearnButtons();
    void UpdateBagLocks();
    void UpdateActionEntries();
    void ClearOptionLines();
    void ClearOptionLinesIfQueued();
    void OnButton(int id);
    void OnServerPacket(const uint8_t* packet, int length);
    void ShowForceBadge(bool on);
    void PlaceBadges();
    ListCtrl* ListOf(int listId) const;

    InterWindow* frame = nullptr;
    TextBox* nameText = nullptr;
    TextBox* kindText = nullptr;
    TextBox* levelText = nullptr;
    TextBox* statTexts[4] = {};
    TextBox* foodText = nullptr;
    GageBar* gauges[3] = {};       // HP, MP, experience
    TextBox* gaugeTexts[3] = {};
    IconClass* loyaltyIcon = nullptr;
    IconClass* portrait = nullptr;
    TextBox* optionLeft[5] = {};
    TextBox* optionRight[5] = {};
    ListCtrl* equipment = nullptr;  // 59
    ListCtrl* bag = nullptr;        // 60
    IconClass* bagLocks[16] = {};
    TextBox* ratioText = nullptr;
    ListCtrl* skills[2] = {};       // 62, 63
    ButtonClass* learnButtons[2][kPetSkillSlots] = {};
    ListCtrl* actions = nullptr;    // 70
    TextBox* pointsText = nullptr;
    InterWindow* mingmingBadge = nullptr;
    InterWindow* forceBadge = nullptr;
    // The pet count answer 4185 last reported for kinds 10..12.
    int petCount = 0;
    // The options slider's state as the level cap left it.
    bool sliderUsable = true;

private:
    void OnLearnResult(const uint8_t* packet, int length);
    void OnRatio(const uint8_t* packet, int length);
    void OnEquipment(const uint8_t* packet);
    void OnPetDetails(const uint8_t* packet, int length);
    void OnItemAdded(const uint8_t* packet, int length);
    void OnItemRemoved(const uint8_t* packet, int length);
    void OnItemUsed(const uint8_t* packet, int length);
    void UpdatePetSummary();
    void SendLearn(int page, int slot);

    WindowPosEntry* entry_ = nullptr;
};
