#pragma once
// The premium choice window: for a premium item with a choice, one item out of each of two
// groups of three, then the item's use (4115) with the two picks. The answer (4116) belongs to
// the premium item-use window.
#include <cstdint>

#include "ui/INTERBASE.h"

class ButtonClass;
class CImageClass;
class IFManager;
class InterWindow;
class TextBox;

namespace PremiumSelectButton {
constexpr int kCancel = 98;  // cancel and close
constexpr int kOk = 99;
constexpr int kGroup0 = 101;  // group boxes 101, 102
constexpr int kRow0 = 110;    // choice rows 110..112
}  // namespace PremiumSelectButton

constexpr int kPremiumGroups = 2;
constexpr int kPremiumRows = 3;
struct PremiumChoiceItem {
    uint64_t id;
    int nameText;
};
extern const PremiumChoiceItem PremiumChoiceItems[kPremiumGroups][kPremiumRows];
// The premium items dimmed while a choice is open.
constexpr int kPremiumSelectableCount = 20;
extern const uint64_t kPremiumSelectableIds[kPremiumSelectableCount];
// OK and cancel come back this long after the second group's list closed.
constexpr uint32_t kPremiumListSettleMs = 50;

class InterPremiumSelect : public INTERBASE {
public:
    explicit InterPremiumSelect(IFManager* manager);
    ~InterPremiumSelect() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void Show(bool show, int groups);
    void SetSourceItem(int32_t slot, uint64_t itemId);
    void MarkSelectableItems(int mask);
    void ResetGroups();
    void OpenChoiceList(int group);
    void CloseChoiceList();
    void ChooseItem(int row);
    void SendSelection();
    void OnButton(int id);
    void OnUpdate();

    bool Shown() const;

    InterWindow* frame = nullptr;
    ButtonClass* ok = nullptr;
    ButtonClass* cancel = nullptr;
    ButtonClass* groupBox[kPremiumGroups] = {};
    TextBox* groupPrompt[kPremiumGroups] = {};
    ButtonClass* chosenBack[kPremiumGroups] = {};
    CImageClass* chosenIcon[kPremiumGroups][kPremiumRows] = {};
    TextBox* chosenName[kPremiumGroups] = {};
    ButtonClass* rows[kPremiumRows] = {};
    TextBox* rowNames[kPremiumRows] = {};
    CImageClass* choiceIcon[kPremiumGroups][kPremiumRows] = {};
    // The pictures of the boxes and rows: a one-image button shows its picture only under the
    // pointer, so each clickable box lies over a picture that follows it.
    CImageClass* boxImage[kPremiumGroups] = {};
    CImageClass* chosenImage[kPremiumGroups] = {};
    CImageClass* rowImage[kPremiumRows] = {};
    char names[kPremiumGroups][kPremiumRows][30] = {};

    int32_t groupCount = 0;
    int32_t currentGroup = -1;
    int32_t lastChoice = -1;
    bool listOpen = false;
    uint32_t chosenItem[kPremiumGroups] = {};
    int32_t sourceSlot = -1;
    uint64_t sourceItemId = 0;
    uint32_t listClosedAt = 0;
    IFManager* manager = nullptr;

private:
    void ShowChosenLook(int group, bool chosen, int row);
    void SyncImages();
    CImageClass* Image(int x, int y, const char* path);
};
