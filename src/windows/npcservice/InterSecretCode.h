#pragma once
// The number-card game at an NPC: the server keeps a secret three-digit number; the player lays
// three number cards from the bag (lists 87 to 89) and submits them as a guess; the server
// answers with strikes and balls, the tries left and the cards' new counts. The client never
// judges a guess.
#include <cstdint>

#include "ui/INTERBASE.h"

class InterWindow;
class ListCtrl;

constexpr const char* kSecretCodeImage = "..\\datas\\interface\\data\\secret_code.bmp";
constexpr uint16_t kCardLayOpcode = 5696;
constexpr uint16_t kCardAnswerOpcode = 5697;
constexpr uint16_t kGuessOpcode = 5698;
constexpr uint16_t kVerdictOpcode = 5699;
constexpr int kCardSlots = 3;
constexpr int kFirstCardList = 87;
constexpr int kGameTries = 10;

class InterSecretCode : public INTERBASE {
public:
    explicit InterSecretCode(OBJECT* owner);
    ~InterSecretCode() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void ShowAtNpc(int32_t npc, int x, int y);
    bool Shown() const;
    // The slot grid's drop on list 87, 88 or 89.
    void DropCard(int list, int bagSlot);
    void OnCardAnswer(const uint8_t* packet, int length);
    void OnVerdict(const uint8_t* packet, int length);
    void ClearCards();
    ListCtrl* Card(int position) const;  // 1..3

    InterWindow* frame = nullptr;
    ListCtrl* cards[kCardSlots] = {};
    int32_t npcNumber = 0;

private:
    void SetItemMask(int bagSlot, uint64_t id, uint8_t mask);
    void SetItemCount(int bagSlot, int count);
    void Guess();
    void Leave();
};
