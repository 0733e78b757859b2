// The interface manager's messages that report an action's outcome or carry one system line: a
// drop result, the skill-use result, the arrival after a move and the single lines. Each reads
// within its smallest packet; a shorter one is ignored.
#include <cstdio>
#include <cstring>
#include <vector>

#include "framework/GameDataTables.h"
#include "framework/GameGlobals.h"
#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "net/PacketFields.h"
#include "windows/manager/IFManager.h"
#include "windows/hud/InterMAIN.h"
#include "windows/manager/ServerMessages.h"
#include "windows/manager/SharedOperations.h"
#include "ui/NoticeChat.h"
#include "windows/hud/InterNotice.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/items/BagList.h"
#include "windows/manager/ManagerCalls.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/MugongClass.h"
#include "windows/slots/QuickClass.h"

namespace {

using namespace packet_fields;

constexpr int kColour = 9;

// Lines composed at run time are written into this one text table entry and then shown by passing
// its id to AddSysMessage. Each use overwrites the last, so the message has to be added right
// after the text is written.
char* Scratch() {
    return MainTextTable().GetText(MsgTable::kScratchText2);
}
constexpr int kEventColour = 8;
constexpr int kWebPageClose = 5;
constexpr int kEventNoticeMs = 10000;
constexpr int32_t kEventSkill = 202;      // its name and icon stand for the running event
constexpr uint8_t kEventIconKind = 13;    // the buff list's event icon
// The event text follows the 6-byte header, the 4-byte state at 6 and the 4-byte seconds at 10.
constexpr int kEventTextOffset = 14;
constexpr int kEventTextMax = 255;

// Null when the notice window is missing, is of another type or has no chat; callers test it
// before they make an entry.
NoticeChat* NoticeDisplays(IFManager& manager) {
    auto* notice = dynamic_cast<InterNotice*>(manager.Window(InterfaceWindowSlot::kInterNotice));
    return notice ? notice->chat : nullptr;
}

NoticeEntry* MakeNotice(const char* text, int16_t key, uint32_t ms) {
    auto* e = new NoticeEntry;
    safe_strcpy(e->text, text, sizeof e->text);
    e->key = key;
    e->duration = ms;
    return e;
}

// The event's icon leads the buff list: every older one goes, the others move back one slot
// (the last one drops off a full list); each is placed again at its new slot.
void PutEventIcon(uint32_t ms) {
    auto* buffs = dynamic_cast<ListCtrl*>(BuffList);
    if (!buffs || buffs->slotCount <= 0)
        return;
    std::vector<SlotObject*> others;
    for (int i = 0; i < buffs->slotCount; ++i) {
        SlotObject* o = buffs->objects[i];
        // Every slot is emptied first, with the pointers kept in others, so the icons can be
        // inserted again at new positions without meeting an occupied slot.
        buffs->objects[i] = nullptr;
        if (!o)
            continue;
        if (auto* q = dynamic_cast<QuickClass*>(o); q && q->entryKind == kEventIconKind)
            delete q;
        else
            others.push_back(o);
    }
    // Leaves room for the new icon: with 20 slots and 20 older icons the last is deleted and 19
    // remain. The insertion loop at the end then reaches slot 19 at most.
    while (!others.empty() && static_cast<int>(others.size()) >= buffs->slotCount) {
        delete others.back();
        others.pop_back();
    }
    auto* icon = new QuickClass(kEventIconKind);
    // The skill object serves only as a source for the name and the two pictures and is deleted
    // again. If it can't be made, the icon still goes in, without them.
    if (SkillClass* skill = SkillClass::SkillClassFromId(kEventSkill, 0, 1)) {
        safe_strcpy(icon->name, skill->name, sizeof icon->name);
        icon->icon = skill->icon;
        icon->miniIcon = skill->miniIcon;
        delete skill;
    }
    icon->itemId = static_cast<uint64_t>(kEventSkill);
    icon->SetCoolTime(ms, 1);
    buffs->InsertSlot(icon, 0);
    for (size_t i = 0; i < others.size(); ++i)
        buffs->InsertSlot(others[i], static_cast<int>(i) + 1);
}

}  // namespace

// States 0, 1, 4 and 5 print one system line, 2 shows a timed notice, and 3 starts the event with
// a countdown notice and a buff icon. Only state 3 reads past byte 10, so it makes a second length
// check.
void IFManager::OnEventState(const uint8_t* p, int length) {
    if (length < 10) {
        LogLine("event state too short : %d", length);
        return;
    }
    const uint32_t state = U32(p, 6);
    switch (state) {
        case 0:
        case 4: AddSysMessage(2553, kEventColour); return;
        case 1: AddSysMessage(2551, kEventColour); return;
        case 5: AddSysMessage(2552, kEventColour); return;
        case 2:
            if (NoticeChat* chat = NoticeDisplays(*this))
                chat->AddNotice(MakeNotice(MainText(2550), kNoticeKeyOrdinary, kEventNoticeMs),
                                false);
            return;
        case 3: {
            if (length < kEventTextOffset) {
                LogLine("event start too short : %d", length);
                return;
            }
            const uint32_t seconds = U32(p, 10);
            // At most a day: the milliseconds stay within the notice's and the icon's counters.
            const uint32_t ms = (seconds < 86400u ? seconds : 86400u) * 1000u;
            // Zero-filled and one byte longer than the copy limit, so the text is terminated
            // whether the copy stops at a zero byte, at the packet's end or at 255 characters. A
            // packet of 20 bytes leaves room for 6.
            char text[kEventTextMax + 1] = {};
            const int room = length - kEventTextOffset;
            const int n = room < kEventTextMax ? room : kEventTextMax;
            for (int i = 0; i < n && p[kEventTextOffset + i]; ++i)
                text[i] = static_cast<char>(p[kEventTextOffset + i]);
            if (NoticeChat* chat = NoticeDisplays(*this)) {
                // The running countdown is taken away before the new one is pushed, so a repeated
                // start replaces it instead of adding a second notice under the same key.
                chat->RemoveNotice(kNoticeKeyCountdown, true);
                chat->PushNotice(MakeNotice(text, kNoticeKeyCountdown, ms));
            }
            PutEventIcon(ms);
            // The log shows the seconds as received, before the limit of one day: 100000 is logged
            // as such while the notice and icon run for 86400000 ms.
            LogLine("event started for %u s : %s", seconds, text);
            return;
        }
        default:
            return;  // states above 5 are not events
    }
}

void IFManager::OnWebMallPage(const uint8_t* p, int length) {
    // 14 bytes cover the furthest read, the 4-byte value at offset 10, so the branches below need
    // no checks of their own.
    if (length < 14) {
        LogLine("web mall page too short : %d", length);
        return;
    }
    const uint8_t command = p[6], sub = p[7];
    // Closing is the web window's page of kind 5; its two state bytes are the web window's own.
    const auto close = [] {
        if (const auto& open = ManagerMessages().openWebPage)
            open(kWebPageClose);
    };
    // Only commands 1 and 5 look at the sub code. Every other command goes straight to the close
    // at the end.
    if (command == 1 || command == 5) {
        switch (sub) {
            case 1:
                // The mall's page (kind 7 with the argument) is the web window's to open.
                LogLine("web mall page: open %u value %u", U32(p, 10), U16(p, 8));
                if (const auto& open = ManagerMessages().openWebMall)
                    open(U16(p, 8));
                return;
            case 2:
                close();
                // The player left the mall: a premium choice under way is offered again.
                Query(InterfaceWindowSlot::kInterPremiumCashItem, InterfaceQuery::kWebShopClosed);
                return;
            case 3:
                close();
                AddSysMessage(1120, kColour);
                return;
            // Sub 5 leaves the page as it is, unlike the default, which closes it and prints a
            // line.
            case 5: return;
            default:
                close();
                AddSysMessage(1115, kColour);
                return;
        }
    }
    // Command 2 also offers the premium rebirth to a dead character, with the premium windows.
    close();
}

// The result tells whether the opcode belongs here, not whether the packet was used: a known
// opcode with a short or unwanted packet still gives true, and false comes only from the default.
// The id and opcode are read before any length check, so the caller must pass at least 4 bytes.
bool IFManager::OnActionMessage(const uint8_t* p, int length) {
    const int id = U16(p, 0);
    switch (U16(p, 2)) {
        case 15: {
            if (length < 22 || U32(p, 6) == 0)
                return true;
            const uint32_t kind = U32(p, 10), slot = U32(p, 14);
            // Valid slots are 0 to 65. The check comes before the kind is looked at, so it also
            // applies to kind 2, which does not use the slot.
            if (slot > 65) {
                LogLine("CmdItemDropResult slot Error");
                return true;
            }
            char amount[32];
            FormatThousands(static_cast<int32_t>(U32(p, 18)), amount, sizeof amount);
            // Kind 2 prints just the amount and its text, while kind 1 puts the item's name and
            // label in front. The item is looked up in the bag, so its name can only be printed
            // while it is still in that slot.
            if (kind == 2) {
                safe_sprintf(Scratch(), MsgTable::kTextSize, "%s%s", amount, MainText(38));
            } else if (kind == 1) {
                auto* item = BagList ? dynamic_cast<ItemClass*>(BagList->At(static_cast<int>(slot)))
                                     : nullptr;
                if (!item)
                    return true;
                safe_sprintf(Scratch(), MsgTable::kTextSize, "%s%s %s%s", item->name,
                             item->factionLabel1, amount, MainText(37));
            } else {
                return true;
            }
            AddSysMessage(static_cast<int>(MsgTable::kScratchText2), kColour);
            return true;
        }
        case 61: {
            if (length < 18 || id >= 40000)
                return true;
            const int32_t skill = static_cast<int32_t>(U32(p, 6));
            const uint8_t result = p[10], sub = p[11];
            int actor = id;
            // This has to come before skills 200 and 201 replace the actor below: the block is
            // lifted for the id in the header, even when the result then turns out to concern
            // another character.
            if (actor == OwnCharacterId())
                m_bBlockDrop = 0;
            if (skill == 200 || skill == 201)
                actor = U16(p, 14);
            // Other characters' actions are the character parser's; the HUD's part is the own.
            if (actor != OwnCharacterId())
                return true;
            auto* hud = dynamic_cast<InterMAIN*>(Window(InterfaceWindowSlot::kInterMAIN));
            switch (result) {
                case 1:
                    // The sub byte is moved up by 8 bits to form the second argument, so a sub of
                    // 3 is passed as 768.
                    if (hud)
                        hud->StartSkillCoolTime(skill, uint32_t{sub} << 8);
                    if (skill == 1 && sub == 4)
                        AddSysMessage(39, kColour);
                    else if (skill == 201201)
                        AddSysMessage(1995, kColour);
                    else if (skill == 301201)
                        AddSysMessage(1996, kColour);
                    else if (skill == 401401)
                        AddSysMessage(1997, kColour);
                    break;
                case 0: AddSysMessage(40, kColour); break;
                case 2: AddSysMessage(41, kColour); break;
                case 3:
                    // Result 3 prints its line for the one value 400001 at offset 14. The 18-byte
                    // minimum checked above covers this read.
                    if (U32(p, 14) == 400001)
                        AddSysMessage(42, kColour);
                    break;
                case 6: AddSysMessage(2004, kColour); break;
                case 7: AddSysMessage(3332, kColour); break;
                default: break;
            }
            return true;
        }
        case 25:
            // The whole packet and its length go to the HUD, which has to do its own length check;
            // none is made here.
            if (auto* hud = dynamic_cast<InterMAIN*>(Window(InterfaceWindowSlot::kInterMAIN)))
                hud->OnQuickSlotResult(p, length);
            else
                LogLine("quick slot result without the HUD");
            return true;
        case 5897:
            OnEventState(p, length);
            return true;
        case 213:
            OnWebMallPage(p, length);
            return true;
        case 121: {
            // The mini map and the charm windows belong to the own character, so the arrival of
            // another one is dropped. The position text uses the floats at 6 and 14 and skips the
            // four bytes between them.
            if (length < 22 || id != OwnCharacterId())
                return true;
            safe_sprintf(Scratch(), MsgTable::kTextSize, "[%d %d]%s", F32Int(p, 6), F32Int(p, 14),
                         MainText(36));
            AddSysMessage(static_cast<int>(MsgTable::kScratchText2), kColour);
            const int map = static_cast<int>(U32(p, 18));
            LogLine("Set Mini_map : %d\n", map);
            SetMiniMap(map);
            // A charm chosen before the move belongs to the place that was left.
            CloseCharmWindows();
            return true;
        }
        case 5913:
            if (length >= 10) {
                FormatTextNumber(Scratch(), MsgTable::kTextSize, MainText(2554), U32(p, 6));
                AddSysMessage(static_cast<int>(MsgTable::kScratchText2), kColour);
            }
            return true;
        case 6017:
            // Value 1 selects text 2846 and anything else 2845, both in colour 12 instead of the
            // usual 9.
            if (length >= 10 && id == OwnCharacterId())
                AddSysMessage(U32(p, 6) == 1 ? 2846 : 2845, 12);
            return true;
        case 6337:
            if (length >= 18 && U32(p, 14) == 2)
                AddSysMessage(2917, kColour);
            return true;
        case 16417:
            // No length check is needed, as nothing is read from the payload.
            AddSysMessage(3762, kColour);
            return true;
        default:
            return false;
    }
}
