#pragma once
// The mixture frame of the item mixture window: the player picks one of a few fixed recipe
// items, sees its ingredients with what the bag holds, chooses how many to make, and the server
// makes them from the bag's ingredients. The window receives packets through the dispatcher's
// delivery to every interface object and acts on it whatever its extra value.
#include <cstdint>

#include "ui/INTERBASE.h"

class IFManager;
class InterWindow;
class ButtonClass;
class ListCtrl;

constexpr int kMixtureRecipeListId = 108, kMixtureResultListId = 109;
constexpr int kMixtureIngredientListId = 110;
constexpr int kMixtureRecipeSlots = 15, kMixtureIngredientSlots = 12;
constexpr int kMixtureIngredients = 10;
extern const char* const kMixtureImage;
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

private:
    void Line(int text) const;
    void EndTalk() const;
};

// Registers the window in its interface-manager slot (built by the manager, Escape closes a
// shown mixture frame without ending the talk, the NPC box opens it with its toggle).
void InstallMixtureWindow();
