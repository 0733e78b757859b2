/*
 * Makes the icons for the HUD's buff grid, finds slots for them and posts the matching system
 * lines. ItemIcon and SkillIcon create a temporary slot object from an id, let IconFrom copy what
 * an icon needs, and delete the temporary before returning. The scratch lines share one text
 * entry, so each is formatted and posted in the same call.
 */
#include "windows/slots/BuffIcons.h"

#include "framework/GameDataTables.h"
#include "framework/Log.h"
#include "framework/LogMgr.h"
#include "framework/MsgTable.h"
#include "windows/manager/HudLinks.h"
#include "windows/manager/IFManager.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/MugongClass.h"
#include "windows/slots/QuickClass.h"

namespace hudbuffs {

ListCtrl* Grid() {
    return dynamic_cast<ListCtrl*>(BuffList);
}

// The caller receives a new icon that shares no text buffer with the source, so the source may be
// deleted afterwards.
QuickClass* IconFrom(const SlotObject& s) {
    auto* q = new QuickClass(0);
    safe_sprintf(q->name, sizeof q->name, "%s", s.name);
    safe_sprintf(q->longText, sizeof q->longText, "%s", s.longText);
    q->icon = s.icon;
    q->miniIcon = s.miniIcon;
    q->itemId = s.itemId;
    q->buffEntry = 1;
    return q;
}

int FindBuffSlot(int64_t id) {
    ListCtrl* g = Grid();
    // -1 also stands for a missing grid, so a caller needs only one test before using the slot.
    return g ? g->FreeOrHoldingSlot(static_cast<uint64_t>(id)) : -1;
}

QuickClass* ItemIcon(uint64_t id) {
    ItemClass* item = ItemClass::ItemClassFromId(id, 0, 1, 0);
    item->ResetItem(id, 1);
    QuickClass* q = IconFrom(*item);
    delete item;
    return q;
}

QuickClass* SkillIcon(int32_t id) {
    SkillClass* skill = SkillClass::SkillClassFromId(id, 0, 1);
    QuickClass* q = IconFrom(*skill);
    delete skill;
    return q;
}

const char* TextOf(int n) {
    return MainTextTable().GetText(static_cast<uint32_t>(n));
}

void Line(int text) {
    if (g_pIFManager)
        g_pIFManager->AddSysMessage(text, 9);
}

void ScratchLine(int text, int64_t value) {
    const TraceArg args[] = {TraceArg(static_cast<long long>(value))};
    // Writes over the shared scratch text, which Line then posts by its number; posting first
    // would show the previous content.
    FormatTraceText(TextOf(text), args, 1, MainTextTable().GetText(MsgTable::kScratchText2),
                    MsgTable::kTextSize);
    Line(static_cast<int>(MsgTable::kScratchText2));
}

void ScratchLineName(int text, const char* name) {
    const TraceArg args[] = {TraceArg(name)};
    FormatTraceText(TextOf(text), args, 1, MainTextTable().GetText(MsgTable::kScratchText2),
                    MsgTable::kTextSize);
    Line(static_cast<int>(MsgTable::kScratchText2));
}

}  // namespace hudbuffs
