#pragma once
// The enhancement windows of the NPC box: shown at an NPC (titled with its name unless the
// window keeps a title of its own) or closed again, emptying their slots either way; holding the
// interaction lock while shown; and asking the NPC to end the talk with the number they keep.
#include <cstdint>

#include "windows/items/EnhanceWindow.h"

class NpcUpgradeWindow : public EnhanceWindow {
public:
    virtual void ShowAtNpc(int npc, int x, int y);
    virtual void ClearSlots() = 0;
    void SendNpcClose();

    int32_t npcNumber = 0;

protected:
    // `name` is the window's name in its log lines ("npc <name> window shown : npc 5").
    NpcUpgradeWindow(OBJECT* owner, const char* image, const char* name, const char* maskLine,
                     bool titledByNpc = true);
    // Shows the frame at (x, y) for the NPC.
    virtual void Open(int npc, int x, int y);
    // Hides the frame (the premium offer put away with its cash icon when it serves the window).
    virtual void Close();
    void WhileShown() override;

    const char* name_;

private:
    bool titledByNpc_;
};
