#pragma once
// The buff grid of the HUD as the windows that put icons on it reach it (the bag's buff items,
// the quest skills, the NPC answers and the HUD's own buff states), and the lines their
// handlers post.
#include <cstdint>

class ListCtrl;
class QuickClass;
class SlotObject;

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
