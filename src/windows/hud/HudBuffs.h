#pragma once
// What the HUD's buff icons, own buff states and special item uses ask of the characters,
// NPCs and windows around them, and the helpers their handlers share. Every member has an
// empty default that reads as "nothing there": no linked effect, body type 0, no target
// answer, no couple, no NPC service record.
#include <cstdint>
#include <functional>
#include "windows/manager/HudBuffLinks.h"

class OBJECT;
class ListCtrl;
class QuickClass;
class SlotObject;

// The script of the couple-buff tooltip (set by the install; tests point it elsewhere).
const char*& CoupleTooltipScriptPath();

namespace hudbuffs {

// The HUD's buff grid, or null.
ListCtrl* Grid();
// A buff icon with the name, pictures, id and tooltip of a slot object.
QuickClass* IconFrom(const SlotObject& source);
// The first slot that is empty or holds the id; -1 when every slot holds another buff.
int FindBuffSlot(int64_t id);
// The item's and the skill's temporary objects' icons (the caller deletes the object).
QuickClass* ItemIcon(uint64_t id);
QuickClass* SkillIcon(int32_t id);
// A system line of a text, colour 9.
void Line(int text);
// Text 1023 filled by format with the arguments through the checked formatter, then posted.
void ScratchLine(int text, int64_t value);
void ScratchLineName(int text, const char* name);
const char* TextOf(int n);

}  // namespace hudbuffs
