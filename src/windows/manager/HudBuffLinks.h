#pragma once
// What the HUD's buff icons, own buff states and special item uses ask of the characters,
// NPCs and windows around them, filled by each answer's owner in its install function. Every
// member has an empty default that reads as "nothing there".
#include <cstdint>
#include <functional>

class OBJECT;

struct HudBuffLinkSet {
    // Characters: the debuff icons over a player character (on: add, off: remove).
    std::function<void(OBJECT* character, int32_t id, bool on)> characterDebuffIcon;
    // owner: NPCs (NPC1): the icons over an NPC.
    std::function<void(OBJECT* npc, int32_t id, bool on)> npcDebuffIcon;
    // Characters: the player character's linked effect is let go (skill buffs 440..449 end),
    // and a character's linked effect (stat effect 15 ends).
    std::function<void()> clearOwnLinkedEffect;
    std::function<void(OBJECT* character)> clearLinkedEffect;
    // Characters: the effect-20 mark of a character.
    std::function<void(OBJECT* character, bool on)> effect20Mark;
    // Characters: the player character's move at its place with style 2 (the move lock).
    std::function<void()> sendMoveInPlace;
    // Characters: the own transformed flag; the own look back from its record; the model
    // re-dressed as the transformed look.
    std::function<bool()> transformed;
    std::function<void()> setTransformed;
    std::function<void()> restoreOwnLook;
    std::function<void()> dressTransformed;
    // Characters: the body type of a character of the character table (0 when unknown).
    std::function<int(int32_t id)> bodyType;
    // Characters: a player character's effect slots at effect set 0.
    std::function<void(OBJECT* character)> setEffectSet0;
    // Characters: the player character decides whether it may start a special use now (0
    // yes, 2 busy with text 41, other: it keeps the use as an action of its own).
    std::function<int(int32_t art, uint64_t item, int slot)> askSpecialUse;
    // Characters: an NPC's answer to the type query (message 1056).
    std::function<int(OBJECT* npc)> npcType;
    // Application shell: a full-screen fade at a character, registered as input handler.
    std::function<void(uint32_t ms, OBJECT* target, int style)> startFade;
    // Characters: the own weapon model reloaded from a model file name.
    std::function<void(const char* file)> reloadWeapon;
    // owner: inventory: the item in the own equipment's weapon slot (0 for none). Characters:
    // the own model letter.
    std::function<uint64_t()> ownWeaponItem;
    std::function<char()> ownModelLetter;
    // owner: skills (martial-arts window): the martial art a special item is used with (the
    // last learned one of the allowed level); 0 for none.
    std::function<int32_t()> chooseMartialArt;
    // owner: couples: the own couple state and level.
    std::function<int()> coupleState;
    std::function<int()> coupleLevel;
    // The timer mode of the NPC dialogue's service buffs: 2 timed as the other buffs, 1 a
    // cool-down, -1 none while there is no dialogue box.
    std::function<int()> serviceTimerMode;
    // owner: status window: the refresh after a buff change.
    std::function<void()> refreshStatusWindow;
};
HudBuffLinkSet& HudBuffLinks();
