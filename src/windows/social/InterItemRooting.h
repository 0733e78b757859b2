#pragma once
// The loot window: the server offers one item the party shares out; the player accepts or
// declines it, or, as the leader of a party of kind 4, picks the member who gets it. An offer
// not answered within 30 seconds is declined.
#include <cstdint>

#include "ui/INTERBASE.h"
#include "windows/social/PartyPackets.h"

class InterSTATIC;
class InterWindow;
class ItemClass;

constexpr int kLootAcceptOkId = 20, kLootAcceptCancelId = 21;
constexpr int kLootChoiceOkId = 22, kLootChoiceCancelId = 23;
constexpr int kLootMembers = 8;
constexpr uint32_t kLootTimeoutMs = 30000;
extern const char* const kLootChoiceImage;
extern const char* const kLootMemberBoxImage;

class InterItemRooting : public INTERBASE {
public:
    explicit InterItemRooting(OBJECT* owner);
    ~InterItemRooting() override;

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    void OnLootOffer(const uint8_t* packet, int length);
    void OnButton(int id);
    void ShowAcceptBox(bool show);
    void ShowChoiceBox(bool show);
    void SendLootAnswer(int32_t answer, const char* name);
    void SetMemberName(int index, const char* name);
    bool AcceptShown() const;
    bool ChoiceShown() const;

    InterWindow* acceptBox = nullptr;
    InterWindow* choiceBox = nullptr;
    InterSTATIC* acceptText = nullptr;
    InterSTATIC* memberNames[kLootMembers] = {};
    ItemClass* icon = nullptr;
    uint32_t shownTick = 0;
    char chosenName[kPartyNameSize] = {};
    LootOffer offer;

private:
    void DropIcon();
    void MakeIcon(InterWindow* box, int x, int y);
};

InterItemRooting* TheLootWindow();
