#pragma once
// The item mixture window and its two further frames. The mixture frame: the player picks one
// of a few fixed recipe items, sees its ingredients with what the bag holds, chooses how many to
// make, and the server makes them from the bag's ingredients. The ghost frame (opened by using
// the ghost tool from the bag, once the server grants it) combines a main item with a kind-27
// item and an optional kind-11 item; the disassembly frame (opened at an NPC) takes a main item
// apart with a kind-28 item and an optional kind-11 item. Both place their items through the
// upgrade request (80) and read its answer (81). The window receives packets through the
// dispatcher's delivery to every interface object and acts on it whatever its extra value.
#include <cstdint>
#include <vector>

#include "ui/INTERBASE.h"
#include "windows/items/EnhanceCommon.h"

class IFManager;
class InterWindow;
class ButtonClass;
class ListCtrl;

constexpr int kMixtureRecipeListId = 108, kMixtureResultListId = 109;
constexpr int kMixtureIngredientListId = 110;
constexpr int kMixtureRecipeSlots = 15, kMixtureIngredientSlots = 12;
constexpr int kMixtureIngredients = 10;
extern const char* const kMixtureImage;
extern const char* const kGhostImage;
extern const char* const kDisassemblyImage;
// The ghost frame's slots (main, kind 11, kind 27) and the disassembly frame's (main, kind 11,
// kind 28, and two that take no item).
constexpr int kGhostMainList = 111, kGhostExtraList = 112, kGhostStoneList = 113;
constexpr int kDisassemblyMainList = 114, kDisassemblyExtraList = 115;
constexpr int kDisassemblyStoneList = 116, kDisassemblyResultList = 117, kDisassemblyBackList = 118;
// The bag items that open the synthesis windows; masked while one of those windows is in use.
const std::vector<uint64_t>& SynthesisToolItemIds();
constexpr uint64_t kGhostToolItem = 1000000330;
// The bag slot of the ghost tool while a ghost frame is in use, -1 otherwise (bag slot 0 is a
// real slot). Read by the item use through the window's hand-over.
extern int32_t GhostToolSlot;
// The manager's toggle value that opens the disassembly frame (1 opens the mixture).
constexpr int kGiboDisassemblyFrame = 2;
// The recipe items of the two tabs (0 ends a tab).
extern const uint64_t kMixtureRecipeTabs[2][2];

class InterGibo : public INTERBASE {
public:
    explicit InterGibo(IFManager* manager);
    ~InterGibo() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void ShowMixture(bool open);
    bool MixtureShown() const;
    void SetMixtureTab(int tab);
    void SelectRecipe(int slot);
    void ChangeQuantity(bool up);
    void SendMixtureRequest();
    void OnMixtureResult(const uint8_t* p, int length);
    void OnPacket(const uint8_t* p, int length);
    void OnOk();
    void ClearChoice();
    void DrawMixtureCounts();

    // The ghost and disassembly frames.
    void RequestOpen(int bagSlot, int listKind);
    void OnTalkReply(const uint8_t* p, int length);
    void OnOpenGranted();
    void ShowGhost(bool open);
    void ShowDisassembly(bool open);
    bool GhostShown() const;
    bool DisassemblyShown() const;
    void SendGhostRequest(uint32_t sub);
    void ClearToolMasks();
    void ClearGhostSlots();
    void ClearDisassemblySlots();
    void SetItemMask(uint64_t itemId, int bagSlot, uint8_t value);
    void OnUpgradeResult(const uint8_t* p, int length);
    ListCtrl* GridOf(int listId) const;
    // The ghost frame's close: the tool's masks go, the work ends (179), the slots empty.
    void CloseGhost();
    // Where the required total of ingredient k is drawn (frame-relative): under its own slot.
    static void TotalRect(int k, int* x1, int* y1, int* x2, int* y2);

    InterWindow* mixtureFrame = nullptr;
    ButtonClass* tabButtons[2] = {};
    ListCtrl* recipeList = nullptr;
    ListCtrl* resultList = nullptr;
    ListCtrl* ingredientList = nullptr;
    int currentTab = 0;
    uint32_t quantity = 0;
    uint32_t owned[kMixtureIngredients] = {};
    uint32_t perUnit[kMixtureIngredients] = {};
    bool shortFlag = false;
    int64_t moneyBefore = 0;
    IFManager* manager = nullptr;

    InterWindow* ghostFrame = nullptr;
    InterWindow* disassemblyFrame = nullptr;
    // 111-113 and 114-118, in list order.
    ListCtrl* ghostLists[3] = {};
    ListCtrl* disassemblyLists[5] = {};
    // The bag slot each placed icon came from (-1: none), by the lists above.
    int ghostBagSlots[3] = {-1, -1, -1};
    int disassemblyBagSlots[3] = {-1, -1, -1};
    // The bag slot of the used tool, kept from the use until the grant (-1: none).
    int32_t toolSlot = -1;

private:
    void BuildFrames();
    void Line(int text) const;
    void EndTalk() const;
    void ShowFrame(InterWindow* frame, bool open);
    void PlaceIcon(int listIndex, bool ghost, const enhance::UpgradeResult& r, bool takeValues);
    void ClearSlots(bool ghost);
};

// Registers the window in its interface-manager slot (built by the manager, Escape closes a
// shown mixture frame without ending the talk, the NPC box opens it with its toggle).
void InstallMixtureWindow();
