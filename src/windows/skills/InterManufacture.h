#pragma once
// The manufacture window: a crafter of one of three kinds opens it through the server, sees the
// recipes the server lists by category with their makeable counts, places catalysts, and runs a
// queue of makes step by step; each step has a timed progress on its slot, a ready request when
// it starts, a create request when it ends and a server result, while the character plays the
// crafting motions every client sees. The materials page converts suitable bag items the same
// way. The recipe lists, the catalyst list, the owned stacks and the makeable counts are the
// data side (ManufactureRecipes.cpp).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/GameDataTables.h"
#include "ui/INTERBASE.h"

class IFManager;
class InterWindow;
class ButtonClass;
class TextBox;
class SliderCtrl;
class ListCtrl;
class ItemClass;
class INTERBASE;

constexpr int kRecipeListId = 90, kQueueListId = 91, kMaterialsListId = 92;
constexpr int kCatalystRecipeListId = 140, kCatalystListId = 141;
constexpr int kRecipeSlots = 100, kQueueSlots = 115, kMaterialSlots = 108;
constexpr int kRecipeCategories = 9;
constexpr int kMaterialEntries = 10;
constexpr size_t kMaterialListAt = 428;
constexpr size_t kItemClassAt = 74, kItemPartAt = 80;
constexpr double kRecipeStepSeconds = 10.0, kMaterialStepSeconds = 2.0;

extern const char* const kManufactureCursorImage;
extern const char* const kManufactureCatalystImage;
// The page pictures of kind 1..3 (pages 0..3; null where the kind has no such page).
extern const char* const kManufacturePages[3][4];

// The own craft values the window reads: kind (0 none, 1 Att, 2 Def, 3 Bomb), grade 1..8,
// points, the craft allowance a recipe's requirement must reach.
struct CraftValues {
    uint16_t kind = 0;
    int16_t grade = 0;
    uint32_t points = 0;
    uint32_t allowance = 0;
    // Set when a profession was taken up at an NPC during this session.
    uint32_t professionChanged = 0;
};
CraftValues& OwnCraftValues();

// What the window asks of the characters and the inventory; an empty link reads as "none".
struct ManufactureLinkSet {
    std::function<int()> ownActionState;
    // The HUD's pet flag (the own character's second busy value, which would also hold the
    // window shut, is set by no message this client reads).
    std::function<bool()> ownBusy;
    // The bag state: 2 the extended bag, 1 the pouch not usable, else 36 slots.
    std::function<int()> pouchState;
    std::function<bool()> inventoryShown;
    std::function<void()> toggleInventory;
    // The crafting motion of a character (state 1 plays the motion of the kind, any other
    // switches the effect off).
    std::function<void(int characterId, int state, int kind)> makeMotion;
    // The own character's crafting effect off.
    std::function<void()> ownEffectOff;
};
ManufactureLinkSet& ManufactureLinks();

// The motion of a make-state kind (1..11), 0 for the others.
int CraftMotionOfKind(int kind);

struct ManufactureRecipe {
    ItemRecord record;
    int16_t rate1 = 0, rate2 = 0, rate3 = 0;
    int16_t group = 0;
    int16_t requirement = 0;
};
struct CatalystEntry {
    uint64_t itemId = 0;
    uint16_t group = 0;
    int16_t bonus1 = 0, bonus2 = 0;
};
struct OwnedStack {
    uint64_t itemId = 0;
    int32_t count = 0;
};
struct MaterialRow {
    uint64_t id = 0;
    std::string name;
    int32_t owned = 0, needed = 0;
};
struct QueueCatalyst {
    uint64_t itemId = 0;
    uint16_t bagSlot = 0;
};
struct PendingCatalyst {
    uint64_t recipe = 0, catalyst = 0;
    uint16_t bagSlot = 0;
};

class InterManufacture : public INTERBASE {
public:
    explicit InterManufacture(IFManager* manager);
    ~InterManufacture() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    void OnNotify(int page) override;

    // Opening, closing, packets.
    void RequestToggle();
    void OnPacket(const uint8_t* p, int length);
    void OnOpenReply(const uint8_t* p, int length);
    void Reset();
    void CloseOrCancel();
    bool Shown() const;
    bool IsMaking() const { return making != 0; }
    InterWindow* GetFrame() const { return frame; }
    int Page() const;

    // Categories, lists, layout.
    bool SelectCategory(int index);
    void LayoutLists();
    void ShowRecipeNames();
    void ShowGradeText();

    // The queue and making.
    void QueueRecipe(uint64_t itemId);
    void OpenCatalyst(const ManufactureRecipe& r);
    void DropCatalyst(uint64_t itemId, int bagSlot);
    void SendCatalystRequest();
    void CancelCatalyst();
    void RemoveFromQueue(int slot);
    void StartMaking();
    void SendCreateRequest();
    void ContinueQueue();
    void OnMaterialResult(int32_t result);
    void OnCreateResult(int32_t result);
    void OnCatalystResult(int32_t result);
    void OnMakeMotion(const uint8_t* p, int length);

    // The data side (ManufactureRecipes.cpp).
    void OnRecipeList(const uint8_t* p, int length);
    void OnRecipeListMore(const uint8_t* p, int length);
    void ClearRecipeLists();
    void AddRecipe(uint64_t itemId, int rate1, int rate2, int rate3, int group, int requirement);
    bool FindRecipe(uint64_t itemId, ManufactureRecipe* out) const;
    void FillRecipeList();
    void BuildOwnedStacks();
    int32_t CountMakeable(uint64_t itemId) const;
    void MarkMakeable();
    bool HasCatalystFor(uint64_t itemId) const;
    void BuildMaterialRows(uint64_t itemId, std::vector<MaterialRow>* rows) const;

    InterWindow* frame = nullptr;
    InterWindow* catalystFrame = nullptr;
    ButtonClass* tabs[8] = {};
    SliderCtrl* recipeSlider = nullptr;
    SliderCtrl* queueSlider = nullptr;
    SliderCtrl* materialSlider = nullptr;
    TextBox* recipeNames[4] = {};
    TextBox* gradeText = nullptr;
    TextBox* pointsText = nullptr;
    TextBox* catalystTexts[2] = {};
    ListCtrl* recipeList = nullptr;
    ListCtrl* queueList = nullptr;
    ListCtrl* materialList = nullptr;
    ListCtrl* catalystRecipeList = nullptr;
    ListCtrl* catalystList = nullptr;
    int category = 0;
    uint8_t making = 0;
    uint8_t createSent = 0;
    std::vector<OwnedStack> ownedStacks;
    std::vector<CatalystEntry> catalysts;
    std::vector<ManufactureRecipe> categories[kRecipeCategories];
    QueueCatalyst queueCatalysts[kQueueSlots] = {};
    PendingCatalyst pending;
    IFManager* manager = nullptr;
    // The category marker's position (frame-relative).
    int markerX = 66, markerY = 93;

private:
    void Line(int text) const;
    void ChatLine(int text, const char* name, const char* second) const;
    void Send(const std::vector<uint8_t>& b) const;
    void SendState(int state, int kind) const;
    void SendReady(int slot) const;
    int BagSlotLimit() const;
    void ClearBagMark(int bagSlot) const;
    void ReleaseQueueCatalysts();
    void RefreshAfterTabChange();
    ItemClass* QueueItem(int slot) const;
    ItemClass* MaterialItem(int slot) const;
    int LastFinished(ListCtrl* list) const;
    void StopRunning(ListCtrl* list, bool sendCancel);
    bool RecipePage() const;
    void DrawMarker();
};
