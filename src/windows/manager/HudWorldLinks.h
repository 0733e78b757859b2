#pragma once
// The links the HUD (and the interface manager's combo picture) read of the world around them,
// filled by the subsystems that own each answer.
#include <functional>

class OBJECT;

// What the HUD asks of the subsystems around it.
struct HudWorldLinks {
    // The own character's grade (the grade mark).
    std::function<int()> ownGrade;
    // owner: subsystem 12, HUD actions: the ready request once the own character exists.
    std::function<void()> sendReady;
    // The own character's dan state byte and musician kind (-1 while there is none).
    std::function<int()> ownDanState;
    std::function<int()> ownMusicianKind;
    // The character's grade aura for a job grade, and its grade effect for a grade value.
    std::function<void(OBJECT* character, int grade)> gradeAura;
    std::function<void(OBJECT* character, int grade)> gradeEffect;
    // An NPC's model height (the hit number stands over its head), and a player character's
    // (the combo picture rises over it).
    std::function<float(OBJECT* npc)> npcModelHeight;
    std::function<float(OBJECT* character)> modelHeight;
    // The overlay is not drawn while one of these windows covers the bar: the chat window in
    // its mode 1, the consignment market's main frame, the web window's mall.
    std::function<bool()> overlayCovered;
    // The quest window's two notice queues: the item progress first, then the messages.
    std::function<void()> drawQuestNotices;
};
HudWorldLinks& HudWorld();
