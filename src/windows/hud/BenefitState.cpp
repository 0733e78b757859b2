// The benefit state message: the premium and PC-room benefits of the own character set the
// interface manager's levels and the PC-room benefit flag, and put the benefit's icon, with its
// end date and a countdown, into the HUD's buff list.
#include "windows/hud/BenefitState.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/Log.h"
#include "framework/LogMgr.h"
#include "framework/MsgTable.h"
#include "net/PacketFields.h"
#include "windows/hud/HudBuffs.h"
#include "windows/manager/IFManager.h"
#include "windows/hud/InterMAIN.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/hud/QuickSlots.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/MugongClass.h"
#include "windows/slots/QuickClass.h"
#include "windows/slots/SlotLinks.h"

namespace {

using namespace packet_fields;

// A kind byte and a 4-byte end time for each of the two benefits: 1 + 4 + 1 + 4 = 10.
constexpr int kPayloadSize = 10;
constexpr uint32_t kItem27 = 1008000027, kItem58 = 1008000058, kItem93 = 1008000093;
constexpr uint32_t kItem227 = 1008000227;
constexpr int32_t kPcRoomSkill = 93;
constexpr int kPcRoomPremiumLevel = 6;

// Columns are kind, iconItem, shownItem, premiumLevel and pcRoomLevel. Kind 13 clears and places
// by kItem58 but builds its icon from kItem27 and sets level 3. Kinds 69 and 70 are the ones that
// set a PC-room level and leave the premium level alone.
constexpr BenefitKind kKinds[] = {
    {1, 1008000029, 1008000029, 1, -1},   {2, 1008000028, 1008000028, 2, -1},
    {3, kItem27, kItem27, 3, -1},         {4, kItem27, kItem27, 4, -1},
    {10, 1008000032, 1008000032, 5, -1},  {11, 1008000060, 1008000060, 1, -1},
    {12, 1008000059, 1008000059, 2, -1},  {13, kItem58, kItem27, 3, -1},
    {17, 1008000052, 1008000052, 1, -1},  {18, 1008000051, 1008000051, 2, -1},
    {19, 1008000050, 1008000050, 3, -1},  {20, 1008000050, 1008000050, 4, -1},
    {22, kItem27, kItem27, 3, -1},        {30, 1008000063, 1008000063, 1, -1},
    {31, 1008000062, 1008000062, 2, -1},  {32, 1008000061, 1008000061, 3, -1},
    {34, 1008000075, 1008000075, 34, -1}, {35, 1008000124, 1008000124, 3, -1},
    {36, 1008000140, 1008000140, 3, -1},  {37, 1008000141, 1008000141, 3, -1},
    {48, kItem93, kItem27, 3, -1},        {69, 1008000311, 1008000311, -1, 1},
    {70, 1008000312, 1008000312, -1, 2},
};
// Kinds whose icon items only clear old icons.
constexpr struct {
    int kind;
    uint32_t item;
} kRemovalOnly[] = {{65, 1008000225}, {66, 1008000226}, {67, 1008000227}, {68, 1008000228}};

// The premium icons that lose their countdown when the premium ends.
constexpr uint32_t kPremiumIcons[] = {1008000029, 1008000028, 1008000027, 1008000060, 1008000059,
                                      1008000058, 1008000063, 1008000062, 1008000061, 1008000227,
                                      1008000093, 1008000075, 1008000094};

// The result picks the tooltip texts in SetBenefitTooltip. Some items have a fixed kind whatever
// the level: kind 35 sets level 3, yet its item 1008000124 gives 4. The others use the level
// itself, as kind 34 does with 34.
int IconBuffKind(uint32_t item, int premiumLevel) {
    switch (item) {
        case 1008000124: case 1008000140: case 1008000141: case 1008000228:
            return 4;
        case 1008000311: case 1008000317: case 1008000319:
            return 8;
        case 1008000312: case 1008000318: case 1008000320:
            return 9;
        default:
            return premiumLevel;
    }
}

// The removal-only kinds get an item here but have no entry for FindBenefitKind. NfyItemBuff
// therefore clears their old icons and inserts no new one: kind 67 gives 1008000227 and only
// empties that family.
uint32_t IconItemOf(int kind) {
    if (const BenefitKind* k = FindBenefitKind(kind))
        return k->iconItem;
    for (const auto& r : kRemovalOnly)
        if (r.kind == kind)
            return r.item;
    return 0;
}

// With with75 false, 1008000075 does not count as a premium icon. Ending the premium passes true,
// while the test that guards the level after the PC-room benefit passes false.
bool IsPremiumIcon(uint64_t id, bool with75) {
    for (uint32_t p : kPremiumIcons)
        if (id == p && (with75 || p != 1008000075))
            return true;
    return false;
}

// Takes over q: the list holds it, or it is deleted when the insertion fails. The old occupant is
// deleted first, so anything needed from it must be copied before the call. The slot is used as an
// index without a check and must be in range.
void PutAt(ListCtrl& g, int slot, QuickClass* q) {
    if (g.objects[slot]) {
        delete g.objects[slot];
        g.objects[slot] = nullptr;
    }
    if (!g.InsertSlot(q, slot))
        delete q;
}

// End times are compared with the server's clock once its time is known, and with the local clock
// while m_dwServerTime is still 0.
int ServerNow() {
    if (g_pIFManager && g_pIFManager->m_dwServerTime != 0)
        return static_cast<int>(CurrentServerTime());
    return static_cast<int>(std::time(nullptr));
}

}  // namespace

// The pointer refers to the constant table, so it stays valid and must not be deleted.
const BenefitKind* FindBenefitKind(int kind) {
    for (const BenefitKind& k : kKinds)
        if (k.kind == kind)
            return &k;
    return nullptr;
}

bool ItemBuffState::Read(const uint8_t* p, int size) {
    // A longer payload passes this test and fills the fields, but the comparison at the end then
    // gives false: size 12 stops at position 10.
    if (!p || size < kPayloadSize)
        return false;
    position = 0;
    premiumKind = p[0];
    premiumEndTime = S32(p, 1);
    pcRoomKind = p[5];
    pcRoomEndTime = S32(p, 6);
    position = kPayloadSize;
    // Both calendar times are cleared first, so a state that is read again with an end time of 0
    // does not keep the earlier date.
    premiumEnd = std::tm{};
    pcRoomEnd = std::tm{};
    if (premiumEndTime > 0) {
        const std::time_t t = premiumEndTime;
        localtime_r(&t, &premiumEnd);
    }
    if (pcRoomEndTime > 0) {
        const std::time_t t = pcRoomEndTime;
        localtime_r(&t, &pcRoomEnd);
    }
    return position == size;
}

void IFManager::SetBenefitTooltip(QuickClass& icon) {
    // Kinds without a case, among them level 5, keep these defaults and take texts 0 and 1.
    int first = 0, second = 1;
    switch (icon.buffKind) {
        case 1: first = 2131, second = 2132; break;
        case 2: first = 2129, second = 2130; break;
        case 3: first = 2127, second = 2128; break;
        case 4: first = 2125, second = 2126; break;
        case 8: first = 2248, second = 2249; break;
        case 9: first = 2250, second = 2251; break;
        case 34: first = 3278, second = 3279; break;
        default: break;
    }
    std::string tip = MainText(first);
    const char* more = MainText(second);
    // The separator is added only together with a second text, so an empty one leaves no trailing
    // mark.
    if (*more)
        tip.append("^").append(more);
    // A text past the tooltip's room ends the filling where it would pass.
    tip.resize(std::min(tip.size(), sizeof icon.longText - 1));
    // The text was cut to one byte less than the buffer, so the extra byte copied here, the
    // terminator, still fits.
    std::memcpy(icon.longText, tip.c_str(), tip.size() + 1);
}

// Applies one benefit message in a fixed order: decode, date texts, PC-room flag, removal of old
// icons, the new icon, then the cases where one benefit has ended. The level that is left in
// m_wPremiumLevel depends on that order, as later steps overwrite it.
void IFManager::NfyItemBuff(const uint8_t* packet, int length) {
    if (!packet || length < 6)
        return;
    const auto& ownId = InterfaceWorld().ownId;
    if (!ownId || U16(packet, 0) != ownId())
        return;
    ItemBuffState s;
    // Read gets the smaller of the declared size and the bytes really present, so a packet cut
    // short fails there. The declared size must also be exactly 10, which makes 16 bytes with the
    // header the smallest packet that passes.
    if (!s.Read(packet + 6, std::min<int>(U16(packet, 4), length - 6)) ||
        U16(packet, 4) != kPayloadSize)
        return;
    // 2. The end's date and time texts.
    char date[128] = {}, clock[128] = {}, hourMinute[128] = {};
    const std::tm& e = s.premiumEnd;
    safe_sprintf(date, sizeof date, "%d/%d/%d", e.tm_year + 1900, e.tm_mon + 1, e.tm_mday);
    // Text 1702 takes the minute as a number. Below 10 the minute is turned into text with a
    // leading zero, 5 becoming "05", and goes into text 1701 instead.
    if (e.tm_min > 9) {
        const TraceArg args[] = {TraceArg(e.tm_hour), TraceArg(e.tm_min)};
        FormatTraceText(MainText(1702), args, 2, clock, sizeof clock);
    } else {
        char minute[16];
        safe_sprintf(minute, sizeof minute, "0%d", e.tm_min);
        const TraceArg args[] = {TraceArg(e.tm_hour), TraceArg(minute)};
        FormatTraceText(MainText(1701), args, 2, clock, sizeof clock);
    }
    safe_sprintf(hourMinute, sizeof hourMinute, "%d:%d", e.tm_hour, e.tm_min);
    // 3, 4. The icon item and the PC-room flag.
    const uint32_t iconItem = IconItemOf(s.premiumKind);
    // The PC-room benefit button is the window of its registry slot.
    constexpr InterfaceWindowSlot kButton = InterfaceWindowSlot::kInterPcRoomBenefit;
    if (s.pcRoomKind != 0) {
        PremiumServiceFlag = 1;
    } else {
        PremiumServiceFlag = 0;
        // The line is printed only if the benefit window is open at this moment, so the question
        // has to be asked before the window is closed.
        if (Query(kButton, InterfaceQuery::kShown) != 0)
            AddSysMessage(2662, 9);
        ToggleWindow(kButton, 0);
    }
    // With both kinds 0 the flag and window above are already updated, and the icons and levels
    // stay untouched. The two ending steps below thus each run only while the other benefit is
    // active.
    if (s.premiumKind == 0 && s.pcRoomKind == 0)
        return;
    ListCtrl* g = hudbuffs::Grid();
    if (!g)
        return;
    // 6, 7. The insertion slot, found again after each removal of an old icon.
    int slot = g->FreeOrHoldingSlot(iconItem);
    if (slot < 0)
        return;
    // Kinds 13 and 48 have icon items of their own but build the icon from kItem27, so a search
    // for the icon item would not cover them. For this family the search looks for kItem27 and
    // kItem227 instead.
    const bool familyOf27 =
        iconItem == kItem27 || iconItem == kItem58 || iconItem == kItem93 || iconItem == kItem227;
    for (int i = 0; i < g->slotCount;) {
        SlotObject* o = g->objects[i];
        const bool old = o && (familyOf27 ? o->itemId == kItem27 || o->itemId == kItem227
                                          : iconItem != 0 && o->itemId == iconItem);
        // The index stays put after a removal, so whatever RemoveSlot leaves at that position is
        // tested as well. The target slot is looked up again because the removal may have changed
        // which one is free.
        if (old) {
            g->RemoveSlot(i);
            slot = g->FreeOrHoldingSlot(iconItem);
        } else {
            ++i;
        }
    }
    // 8. The premium benefit's icon.
    if (const BenefitKind* k = FindBenefitKind(s.premiumKind); k && slot >= 0) {
        // The level is set before IconBuffKind reads it for the new icon. A -1 in the table keeps
        // the current level.
        if (k->premiumLevel >= 0)
            m_wPremiumLevel = static_cast<int16_t>(k->premiumLevel);
        if (k->pcRoomLevel >= 0)
            m_wPcRoomLevel = static_cast<int16_t>(k->pcRoomLevel);
        QuickClass* q = hudbuffs::ItemIcon(k->shownItem);
        q->buffKind = IconBuffKind(k->iconItem, m_wPremiumLevel);
        // An end at or before now has nothing left to count down.
        const int64_t left = int64_t{s.premiumEndTime} - ServerNow();
        // The countdown takes milliseconds, and the product is 64 bits wide: 30 days left are
        // 2592000 s, or 2592000000 ms, more than a signed 32-bit value holds.
        if (s.premiumEndTime > 0 && left > 0)
            q->SetCoolTime(static_cast<uint64_t>(left) * 1000u, QuickCoolKind::kBuff);
        else
            q->coolKind = QuickCoolKind::kNone;
        safe_sprintf(q->setText1, sizeof q->setText1, "%s", date);
        safe_sprintf(q->setText2, sizeof q->setText2, "%s", clock);
        safe_sprintf(q->extraText, sizeof q->extraText, "%s", hourMinute);
        if (q->buffKind != 0)
            SetBenefitTooltip(*q);
        PutAt(*g, slot, q);
    }
    // 9.
    if (PremiumServiceFlag == 1) {
        ToggleWindow(kButton, 1);
        m_wPremiumLevel = kPcRoomPremiumLevel;
    }
    // 10. The premium ended: its icon stays without a countdown.
    if (s.premiumKind == 0) {
        for (int i = 0; i < g->slotCount && g->objects[i]; ++i) {
            if (!IsPremiumIcon(g->objects[i]->itemId, true))
                continue;
            // A fresh icon without a countdown replaces the old one. The tooltip text is copied
            // first because PutAt deletes the old icon. Only the first premium icon is handled,
            // and the search ends at the first empty slot.
            QuickClass* q = hudbuffs::ItemIcon(g->objects[i]->itemId);
            safe_sprintf(q->longText, sizeof q->longText, "%s", g->objects[i]->longText);
            q->coolKind = QuickCoolKind::kNone;
            PutAt(*g, i, q);
            break;
        }
    }
    // 11. The PC-room benefit ended: its skill icon stays without a countdown.
    if (s.pcRoomKind == 0) {
        bool premium = false;
        for (int i = 0; i < g->slotCount; ++i)
            premium = premium || (g->objects[i] && IsPremiumIcon(g->objects[i]->itemId, false));
        bool met = false;
        for (int i = 0; i < g->slotCount && g->objects[i]; ++i) {
            if (g->objects[i]->itemId != kPcRoomSkill)
                continue;
            PutAt(*g, i, hudbuffs::SkillIcon(kPcRoomSkill));
            met = true;
        }
        // The level drops to 0 only if a PC-room icon was in the list and no premium icon is left
        // to justify it. For this the premium search looks through all slots, past any empty ones.
        if (!premium && met)
            m_wPremiumLevel = 0;
    }
}
