#pragma once
// The guild wear synthesis at an NPC: an item of kind 21 (upper slot, list 79) and one of kind 9
// (lower slot, list 80), dragged in from the inventory, become a guild garment. One request
// (80, sub-command 120); every result ends the talk, and the window opens empty each time.
#include <cstdint>

#include "ui/INTERBASE.h"

class InterWindow;
class ListCtrl;

constexpr const char* kWearSynthesisImage = "..\\datas\\interface\\DATA\\munpa_wear_synthesis.bmp";
constexpr int kWearUpperList = 79;
constexpr int kWearLowerList = 80;
constexpr uint32_t kWearSynthesisCommand = 120;

class InterMunpaWearSynthesis : public INTERBASE {
public:
    explicit InterMunpaWearSynthesis(OBJECT* owner);
    ~InterMunpaWearSynthesis() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void ShowAtNpc(int32_t npc, bool shown);
    bool Shown() const;
    void ClearSlots();
    void CloseNpc();
    void OnResult(uint16_t sub, uint16_t result);

    int32_t npcNumber = 0;
    InterWindow* frame = nullptr;
    ListCtrl* upper = nullptr;
    ListCtrl* lower = nullptr;

private:
    void Send();
};
