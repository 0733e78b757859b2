/*
 * Connects the HUD's buff and debuff lists, and some actions of characters, to the callback sets
 * that other modules call. InstallHudBuffLinks fills those sets once, and its callbacks use the
 * small helpers above it. The HUD, the lists and the player are looked up at each call instead of
 * being stored, so a callback that runs while one is missing does nothing or gives a fallback
 * result. Icons made here pass to a list, and are deleted if the list refuses them.
 */
#include "windows/hud/BuffInstall.h"

#include <cstdio>
#include <cstring>

#include "app/KeyHandler.h"
#include "app/ScrFader.h"
#include "character/CPinoDeburp.h"
#include "character/Pinokio.h"
#include "character/PinokioFight.h"
#include "framework/GameGlobals.h"
#include "framework/Log.h"
#include "ui/InterToolTipBox.h"
#include "ui/flash/InterWebFlash.h"
#include "windows/hud/HudBuffs.h"
#include "windows/manager/IFManager.h"
#include "windows/hud/InterMAIN.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/items/ItemUseArgs.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/QuickClass.h"
#include "windows/slots/SlotLinks.h"

namespace {

// The closing separator is part of the value, because AddStripIcon joins the file name directly to
// it.
constexpr const char* kStripFolder = "..\\datas\\interface\\DATA\\";
constexpr int kSpecialUseFadeKey = 120;  // the left mouse button

InterMAIN* Hud() {
    return g_pIFManager ? dynamic_cast<InterMAIN*>(
                              g_pIFManager->Window(InterfaceWindowSlot::kInterMAIN))
                        : nullptr;
}

// The debuff strip is a list of its own, separate from the buff list that hudbuffs::Grid returns.
// A callback must use the same one for adding and removing.
ListCtrl* DebuffGrid() {
    InterMAIN* hud = Hud();
    return hud ? dynamic_cast<ListCtrl*>(hud->m_pDebuffList) : nullptr;
}

Pinokio* OwnPinokio() {
    LocalPlayerLink* player = LocalPlayer();
    return player ? dynamic_cast<Pinokio*>(player->PlayerObject()) : nullptr;
}

// The debuff strip's icon of a kind in the HUD's debuff list: the strip's picture, its tooltip
// as the name, the manager's small picture of the kind.
void AddStripIcon(int kind, const char* tooltip) {
    ListCtrl* g = DebuffGrid();
    // The range check protects the index into kStripIconFiles further down, and the search by id
    // keeps a kind from appearing twice.
    if (!g || kind < 0 || kind >= kStripKinds || g->FindById(kind))
        return;
    auto* q = new QuickClass(0);
    char path[128];
    std::snprintf(path, sizeof path, "%s%s", kStripFolder, kStripIconFiles[kind]);
    q->LoadIcon(path);
    q->miniIcon = g_pIFManager ? g_pIFManager->DebuffIcon(kind) : nullptr;
    std::snprintf(q->name, sizeof q->name, "%s", tooltip ? tooltip : "");
    std::snprintf(q->longText, sizeof q->longText, "%s", tooltip ? tooltip : "");
    // The kind doubles as the icon's id: the duplicate check above and removeBuffSlot both find
    // the icon by it.
    q->itemId = static_cast<uint64_t>(kind);
    q->coolKind = QuickCoolKind::kNone;
    if (!g->AddToFirstFreeSlot(q))
        delete q;
}

// Returns true only when the icon is really in the list; without a list, or when InsertFront
// refuses, it gives false and nothing is left allocated.
bool InsertTimedSlot(const TimedEffectSlot& s) {
    ListCtrl* g = hudbuffs::Grid();
    if (!g)
        return false;
    auto* q = new QuickClass(static_cast<uint8_t>(s.kind));
    q->icon = s.icon;
    q->itemId = static_cast<uint64_t>(s.skillId);
    q->buffEntry = s.showRemaining ? 1 : 0;
    std::snprintf(q->name, sizeof q->name, "%s", s.name);
    std::snprintf(q->longText, sizeof q->longText, "%s", s.tooltip);
    // A time of 0 or below means an effect without a countdown, not one that has already run out.
    if (s.coolTimeMs > 0)
        q->SetCoolTime(static_cast<uint64_t>(s.coolTimeMs), QuickCoolKind::kBuff);
    else
        q->coolKind = QuickCoolKind::kNone;
    if (g->InsertFront(q))
        return true;
    delete q;
    return false;
}

std::vector<MallBuffIcon> MallIcons(int count) {
    std::vector<MallBuffIcon> out;
    ListCtrl* g = hudbuffs::Grid();
    // Yields one entry for each slot looked at, so an entry's position equals its slot number; a
    // slot without a QuickClass keeps the entry's default values. The length is the smaller of
    // count and the slot count, and 0 without a list.
    for (int i = 0; g && i < count && i < g->slotCount; ++i) {
        MallBuffIcon icon;
        if (auto* q = dynamic_cast<QuickClass*>(g->objects[i])) {
            icon.empty = false;
            icon.kind = q->buffKind;
            icon.endDate = q->setText1;
            icon.endTime = q->extraText;
        }
        out.push_back(icon);
    }
    return out;
}

// The skill use of a queued skill: the extended item use with the skill as its item and the
// use kind in its id list.
void SendSkillUse(int32_t skill, uint8_t slot, int32_t kind) {
    ItemUseArgs a;
    a.flags = ItemUseFlag::kItemIds;
    a.itemId = skill;
    a.slot = slot;
    // Two ids are sent, the use kind followed by a 0. The skill itself travels in itemId.
    a.itemIdCount = 2;
    a.itemIds[0] = kind;
    a.itemIds[1] = 0;
    // Sized for the 6-byte header and the largest block; only the n bytes that were built are
    // sent.
    uint8_t packet[6 + kItemUseMaxBlock];
    const int n = BuildItemUsePacket(a, 0, packet);
    if (const auto& send = ManagerMessages().send)
        send(packet, n);
}

}  // namespace

// Assigns each link directly, so a callback set earlier is replaced and a repeated call has the
// same result.
void InstallHudBuffLinks() {
    StripLinks& strip = TheStripLinks();
    strip.addBuffSlot = AddStripIcon;
    strip.removeBuffSlot = [](int id) {
        if (ListCtrl* g = DebuffGrid())
            g->RemoveSlotById(id);
    };
    strip.clearBuffSlots = [] {
        if (ListCtrl* g = DebuffGrid())
            g->Clear();
    };

    ToolTipBoxLinks().insertTimedSlot = InsertTimedSlot;
    ToolTipBoxLinks().removeTimedSlot = [](int32_t id) {
        if (ListCtrl* g = hudbuffs::Grid())
            g->RemoveSlotById(id);
    };
    WebMall().buffIcons = MallIcons;
    PinokioFight().sendSkillUse225 = SendSkillUse;

    SlotHudLinkSet& slots = SlotHudLinks();
    slots.addTimedBuffEntry = [](int32_t skill, uint32_t ms) {
        if (InterMAIN* hud = Hud())
            hud->SetTimedBuff(skill, ms);
    };
    slots.removeBuffEntries = [](uint64_t id) {
        ListCtrl* g = hudbuffs::Grid();
        // Removes every icon with this id, not just the first. The index advances only when
        // nothing was removed, so a slot that is filled again by the removal is not skipped.
        for (int i = 0; g && i < g->slotCount;) {
            if (g->objects[i] && g->objects[i]->itemId == id)
                g->RemoveSlot(i);
            else
                ++i;
        }
    };
    slots.checkBuffItemConflict = [](uint64_t id) {
        InterMAIN* hud = Hud();
        // Without a HUD the answer is true, the same as a conflict. The id is split into its low
        // and high 32 bits: 0x0000000500000064 is passed as 100 and 5.
        return !hud || hud->CheckBuffItemConflict(static_cast<uint32_t>(id),
                                                  static_cast<uint32_t>(id >> 32)) != 0;
    };
    slots.canUseSpecialItem = [](uint64_t id, int slot) {
        if (InterMAIN* hud = Hud())
            hud->CanUseSpecialItem(id, slot);
    };
    slots.askUseItem = [](bool show, int32_t value, int32_t pending) {
        if (InterMAIN* hud = Hud())
            hud->AskUseItem(show, value, pending);
    };
    slots.useQuickSlot = [](int slot) {
        if (InterMAIN* hud = Hud())
            hud->UseQuickSlot(slot);
    };
    slots.askHudUse = [](int mode, int slot, int list, const char* name, int text, int value) {
        InterMAIN* hud = Hud();
        if (!hud)
            return;
        // Slot and list are stored in the HUD before any prompt opens, since the calls below do
        // not carry them. Mode 0 asks for the item's use, 1 shows a message by text number, and
        // every other mode shows text with the name and value.
        hud->m_nAskSlot = slot;
        hud->m_nAskBag = list;
        if (mode == 0)
            hud->AskUseItem(true, 0, 0);
        else if (mode == 1)
            hud->ShowHudMessage(1, 0, text);
        else
            hud->ShowHudText(1, name, text, value);
    };

    HudBuffLinkSet& links = HudBuffLinks();
    links.characterDebuffIcon = [](OBJECT* character, int32_t id, bool on) {
        if (auto* p = dynamic_cast<Pinokio*>(character)) {
            if (on)
                p->AddDebuffIcon(id);
            else
                p->RemoveDebuff(id);
        }
    };
    links.sendMoveInPlace = [] {
        // Sends the character's current position as the destination, so the move message goes out
        // without a change of place.
        if (Pinokio* own = OwnPinokio())
            own->SendMove(own->m_position.x, own->m_position.y, own->m_position.z, 2);
    };
    links.setEffectSet0 = [](OBJECT* character) {
        if (auto* p = dynamic_cast<Pinokio*>(character))
            p->SetEffectSet0();
    };
    // The effect a skill buff of 440..449 or stat effect 15 keeps on its character is the
    // grade-up aura: it goes with the buff.
    links.clearOwnLinkedEffect = [] {
        if (Pinokio* own = OwnPinokio())
            own->EndGradeUpAura();
    };
    links.clearLinkedEffect = [](OBJECT* character) {
        if (auto* p = dynamic_cast<Pinokio*>(character))
            p->EndGradeUpAura();
    };
    // Stat effect 20 shows as the looping fortune mark (mark 2) for as long as it lasts.
    links.effect20Mark = [](OBJECT* character, bool on) {
        if (auto* p = dynamic_cast<Pinokio*>(character))
            p->SetMarkAB(2, on ? 1 : 0);
    };
    // A special use's fade frames the other character; its style byte goes into that
    // character's state record each frame, and the left button cuts it short.
    links.startFade = [](uint32_t ms, OBJECT* target, int style) {
        // A fade needs a character to frame: its slotIndex is handed to the fader, so without a
        // target none is created.
        if (!target)
            return;
        auto* fader = new ScrFader(kScrFaderModeNear, ms, target->slotIndex);
        // Only the low byte of the style is kept, so 257 would arrive as 1. It is set before the
        // fader is registered, so the handler starts out with the right style.
        fader->state = static_cast<uint8_t>(style);
        AddKeyHandler(kSpecialUseFadeKey, fader);
    };
}
