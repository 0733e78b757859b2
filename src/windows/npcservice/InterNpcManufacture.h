#pragma once
// The craft profession window: the NPC of a craft profession offers it, the player confirms, the
// server's answer (5945) says whether the profession was taken; every answer ends the talk.
// The window is outside the dialogue box's forward list: it acts on the dispatcher's copy of
// its answer (extra 0).
#include <array>
#include <cstdint>
#include <functional>

#include "ui/INTERBASE.h"

class InterWindow;
class InterSTATIC;

constexpr uint16_t kCraftProfessionOpcode = 5944;
constexpr uint16_t kCraftProfessionResultOpcode = 5945;
// The request states 24 payload bytes and sends 30 bytes in all.
constexpr uint16_t kCraftProfessionSizeWord = 24;
constexpr int kCraftProfessionRequestSize = 30;
constexpr const char* kCraftProfessionImage =
    "..\\datas\\interface\\DATA\\npc_box_quest_close.bmp";

// The request: the profession (1 to 3) at payload 0, the rest 0.
std::array<uint8_t, kCraftProfessionRequestSize> CraftProfessionRequest(uint8_t profession);
// The answer's signed result byte (-1 refused, 0 nothing, 1 to 3 the profession taken); false
// when the packet is not a 5945 or too short to hold it.
bool ReadCraftProfessionResult(const uint8_t* packet, int length, int8_t* result);

// What the craft services need of the windows above them: the own craft profession (the box's
// check of the profession kinds reads it), taking one up (profession, grade 1, changed flag) and
// the status window's refresh after an answer.
struct CraftServiceLinkSet {
    std::function<int()> ownProfession;
    std::function<void(int profession)> takeProfession;
    std::function<void()> refreshStatus;
};
CraftServiceLinkSet& CraftServiceLinks();

class InterNpcManufacture : public INTERBASE {
public:
    explicit InterNpcManufacture(OBJECT* owner);
    ~InterNpcManufacture() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void ShowAtNpc(int npc, int profession, int x, int y);
    void SendProfessionRequest();
    void SendNpcClose();
    void OnProfessionResult(const uint8_t* packet, int length);

    bool Shown() const;

    InterWindow* frame = nullptr;
    InterSTATIC* description = nullptr;
    uint8_t profession = 0;
    int32_t npcNumber = 0;
};

// The craft profession window of the NPC box, null while the box or the window is not built.
InterNpcManufacture* TheCraftProfessionWindow();
