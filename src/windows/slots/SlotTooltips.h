#pragma once
// The tooltips of the technique, martial-art, skill and quick-slot icons: built from the
// object's own fields, the own character's values and the text table in the tooltip pass while
// the mouse rests on the icon. The technique, skill and quick-slot tooltips go to the shared
// tooltip renderer; the martial-art object draws its small box itself.
#include <cstdint>
#include <string>
#include <vector>

class ChosicClass;
class MugongClass;
class SkillClass;
class QuickClass;

struct SlotTipLine {
    std::string text;
    uint32_t colour = 0xFFEBEBFFu;
};

// The technique values of the own character the combination lines read: five per-group
// tables and a bonus table (the own status record's; zero until it fills them).
struct TechniqueGroupTables {
    int32_t T[64] = {}, U[64] = {}, V[64] = {}, W[64] = {};
    int32_t B[16] = {};
};
TechniqueGroupTables& OwnTechniqueTables();

// The penalty percent of a negative value S (0 for S >= 0).
int NegativeValuePenalty(int32_t valueS);

std::vector<SlotTipLine> TechniqueTooltipLines(const ChosicClass& technique);
std::vector<SlotTipLine> SkillTooltipLines(const SkillClass& skill);
std::vector<SlotTipLine> MugongTooltipLines(const MugongClass& art);
std::vector<SlotTipLine> QuickTooltipLines(const QuickClass& entry);

// The tooltip pass of each object: nothing unless the mouse is over the icon and the own
// character's object exists.
void ShowTechniqueTooltip(const ChosicClass& technique);
void ShowSkillTooltip(const SkillClass& skill);
void ShowMugongTooltip(const MugongClass& art);
void ShowQuickTooltip(const QuickClass& entry);

// Where the box of lines goes: (x, y, width, height) for the object at screen (x, y).
struct SlotTipBox {
    int x = 0, y = 0, width = 0, height = 0;
};
SlotTipBox PlaceAboveIcon(const std::vector<SlotTipLine>& lines, int x, int y, int screenWidth,
                          bool keepLeft);
SlotTipBox PlaceRightOfIcon(const std::vector<SlotTipLine>& lines, int x, int y, int screenWidth,
                            int screenHeight);
