#pragma once
// The question before a confirming world region acts: a centred box with the side's text, OK
// (the region's action goes to the world) and cancel. The world's movement test shows it inside
// such a region and closes it when the character walks out.
#include <cstdint>

#include "ui/INTERBASE.h"

class ButtonClass;
class InterSTATIC;
class InterWindow;

constexpr int kPkNoticeOk = 201, kPkNoticeCancel = 202;

class InterPkPropensityQuestNotice : public INTERBASE {
public:
    explicit InterPkPropensityQuestNotice(OBJECT* manager);
    ~InterPkPropensityQuestNotice() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    // Only while hidden: keeps the region, takes the side's text (1: 2268, 2: 2269, another side
    // keeps the text) and shows the box.
    void Show(uint16_t regionCode, int32_t regionKind, int32_t side);
    // Only while shown: forgets the region and hides the box.
    void Close();
    void Toggle();
    bool Shown() const;

    // The HUD's buff list (50 slots) carries a quest skill once, counting its duration down:
    // the first empty slot takes it and the added flag is set. A full list builds no entry and
    // leaves the flag clear, so a later call may still place it.
    void AddQuestSkillToQuickSlots(int32_t skillId, uint64_t durationMs);
    // Every entry of the skill leaves the list; the entries after each move up one slot.
    void RemoveQuestSkillFromQuickSlots(int32_t skillId);
    void SetQuestSkillAdded(uint8_t value) { questSkillAdded = value; }

    uint16_t regionCode = 0;
    int32_t regionKind = 0;
    int32_t side = 0;
    uint8_t questSkillAdded = 0;
    InterWindow* frame = nullptr;
    InterSTATIC* text = nullptr;
    ButtonClass* ok = nullptr;
    ButtonClass* cancel = nullptr;
};

void InstallPkPropensityNotice();
