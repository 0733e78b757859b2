#pragma once
// The soul-stone synthesis window: the soul-stone tool used from the bag asks the server (144
// sub 122); the grant opens the window anywhere, registers the tool (80 sub 152) and masks the
// synthesis tools in the bag. A main item (list 99) and an optional kind-11 item (list 100) are
// placed through the server (151, 153); OK asks for the synthesis (150) and stays disabled until
// an answer comes; the made answer closes the window. Every close returns the items, unmasks the
// tools and ends the work (159). The interface manager builds it and forwards the server's
// messages to it (it acts on that copy, extra 1).
#include <cstdint>

#include "ui/INTERBASE.h"
#include "windows/items/EnhanceCommon.h"

class ButtonClass;
class InterWindow;
class ListCtrl;

extern const char* const kSoulStoneImage;
constexpr int kSoulStoneMainList = 99, kSoulStoneExtraList = 100;
constexpr uint64_t kSoulStoneToolItem = 1000000367;
// The bag slot of the soul-stone tool while the window is in use, -1 otherwise.
extern int32_t SoulStoneToolSlot;

class InterSoulStone : public INTERBASE {
public:
    explicit InterSoulStone(OBJECT* owner);
    ~InterSoulStone() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void RequestOpen(int bagSlot, int listKind);
    void OnTalkReply(const uint8_t* p, int length);
    void OnOpenGranted();
    void SendToolRegistration();
    void Toggle();
    void ClearSlots();
    void ClearToolMasks();
    void SetItemMask(uint64_t itemId, int bagSlot, uint8_t value);
    void OnUpgradeResult(const uint8_t* p, int length);
    void SendGo();
    bool Shown() const;
    ListCtrl* GridOf(int listId) const;

    InterWindow* frame = nullptr;
    ButtonClass* closeButton = nullptr;
    ButtonClass* okButton = nullptr;
    ButtonClass* cancelButton = nullptr;
    // The bag slot of the used tool (-1: none) and the main item the server accepted.
    int32_t toolSlot = -1;
    uint64_t registeredItemId = 0;
    ListCtrl* mainList = nullptr;
    ListCtrl* extraList = nullptr;
    int mainBagSlot = -1, extraBagSlot = -1;

private:
    void CloseAfterAnswer();
    void SendEnd();
    uint64_t ToolId() const;
};

// Registers the window in its interface-manager slot: built by the manager, its grids and key
// item for the slot controls, the item use's open and in-use answers, Escape's toggle.
void InstallSoulStoneWindow();
