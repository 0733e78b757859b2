#pragma once
// The pet storage an NPC keeps: a centred frame with the two slots of what the storage holds,
// opened and closed by the NPC dialogue box. The slot grid sends the deposits and withdrawals;
// this window shows the server's answers.
#include <cstdint>

#include "ui/INTERBASE.h"

class InterWindow;
class ItemClass;
class ListCtrl;

constexpr int kPetStoreListId = 71;
constexpr int kPetStoreSlots = 2;

// The id a withdrawn item is matched by: its variant digit 2 taken off.
uint64_t PetStoreBaseId(uint64_t id);

class InterPetStore : public INTERBASE {
public:
    explicit InterPetStore(OBJECT* box);
    ~InterPetStore() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    // Opens for the NPC while closed, closes while open (x and y are not used).
    void ShowAtNpc(int32_t npc, int x, int y);
    bool Shown() const;
    ItemClass* At(int slot) const;
    void OnServerPacket(const uint8_t* packet, int length);

    InterWindow* frame = nullptr;
    ListCtrl* slots = nullptr;
    int32_t npcId = 0;

private:
    void OnStoreResult(const uint8_t* packet, int length);
    void OnContents(const uint8_t* packet, int length);
    void Centre();
};
