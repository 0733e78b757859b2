// The pet bar's entries in use: item use requests, martial-art orders and actions handed to the
// pet, automatic use on timers and HP/MP thresholds, the behaviour mode, the riding state, the
// pet's buff icons and the martial-art cool-downs.
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "ui/CheckBoxes.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/manager/SharedOperations.h"
#include "windows/status/pets/InterPetQuickslot.h"
#include "windows/status/pets/PetRecords.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/MugongClass.h"
#include "windows/slots/QuickClass.h"
#include "windows/slots/SlotClock.h"

namespace {

constexpr int kOrderMessage = 2009;
constexpr int kModeMessage = 1118719;
constexpr int kAttackMessage = 4010;
constexpr int kCallMessage = 8600001;
constexpr int kNoMpText = 1788;
// Seconds between automatic uses once RestartAutoUseTimers has run for the id; a freshly ticked
// toggle starts with 100.
constexpr float kConfirmedPeriod = 8.0f;

// Reads little-endian byte by byte, so p needs no alignment. It checks no length: callers must
// have made sure of the four bytes.
uint32_t U32At(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint64_t U64At(const uint8_t* p) { return U32At(p) | static_cast<uint64_t>(U32At(p + 4)) << 32; }

// Guards the per-slot arrays: a bad index is logged with the caller's label and the caller
// returns.
bool BarIndex(int i, const char* op) {
    if (i >= 0 && i < kPetBarSlots)
        return true;
    LogLine("%s slot error :%d", op, i);
    return false;
}

// The technique's values as the martial-art table gives them (MP cost, cool-down and duration
// in ms); an id outside the table reports itself and reads as all zero.
struct Technique {
    int32_t mpCost = 0;
    uint64_t coolMs = 0;
    uint64_t durationMs = 0;
};
Technique TechniqueOf(int64_t id) {
    ChosicClass c;
    c.SetChosic(static_cast<int32_t>(id));
    Technique t;
    // An id that SetChosic did not take over shows as a different itemId, and the zero values are
    // returned.
    if (c.itemId != static_cast<uint64_t>(static_cast<uint32_t>(id)))
        return t;
    t.mpCost = c.valueB;
    // Negative table values become 0 before the cast; -1 turned unsigned would be a practically
    // endless time.
    t.coolMs = c.valueE > 0 ? static_cast<uint64_t>(c.valueE) : 0;
    t.durationMs = c.valueF > 0 ? static_cast<uint64_t>(c.valueF) : 0;
    return t;
}

// Kind-bound buff items shown on a pet of another kind: the two texts of their tooltip.
bool BoundTooltip(int64_t id, int petKind, int* first) {
    struct Bound {
        int64_t a, b;
        int kind;
        int text;
    };
    // Each row holds two item ids, the pet kind they belong to and the first text; the second text
    // is the next number. Item 1000000170 on a pet of kind 1 gives 1924 and 1925, while on kind 2
    // nothing matches and first is left untouched.
    constexpr Bound kBound[] = {{1000000167, 1000000168, 1, 1922},
                                {1000000170, 1000000171, 2, 1924},
                                {1000000173, 1000000174, 3, 1926},
                                {1000000176, 1000000177, 4, 1928}};
    for (const Bound& b : kBound)
        if ((id == b.a || id == b.b) && petKind != b.kind) {
            *first = b.text;
            return true;
        }
    return false;
}

}  // namespace

// A mark of 1 makes UseMugong refuse its slot, so zeroing the marks lets every slot give orders
// again.
void InterPetQuickslot::ClearSlotValues() {
    for (int32_t& m : useMarks)
        m = 0;
}

// The way in for automatic use as well: UpdateAutoUse calls this, so a busy window or an unusable
// entry holds back timed uses too.
void InterPetQuickslot::ActionQuick(int slot) {
    if (!BarIndex(slot, "ActionQuick"))
        return;
    const PetBarEntry& e = entries[slot];
    if (WindowBusyFlag || !e.filled || !e.usable)
        return;
    if (IsPetItemEntry(e.kind)) {
        UseItem(slot);
    } else if (IsPetArtEntry(e.kind)) {
        if (!GetOwnPet())
            return;
        UseMugong(e.id, slot);
    } else if (e.kind == kPetEntryAction) {
        UseAction(slot);
    } else {
        return;
    }
    // Reached even if the call above sent nothing, for instance because of a cool-down, so an
    // automatic attempt that fails there waits a whole period. The early returns leave the timer
    // alone.
    timers[slot].elapsed = 0.0f;
    LogLine("pet quick slot %d used : %lld", slot, static_cast<long long>(e.id));
}

void InterPetQuickslot::UseItem(int slot) {
    if (!BarIndex(slot, "UseItem"))
        return;
    const PetBarEntry& e = entries[slot];
    if (!e.filled || !IsPetItem(static_cast<uint64_t>(e.id)))
        return;
    // The request names a slot of the pet bag, whose sixteen slots are all it has.
    if (e.sourceList != kPetBagList || e.sourceSlot < 0 || e.sourceSlot >= kPetBagSlots)
        return;
    const std::vector<uint8_t> p =
        PetUseItemPacket(static_cast<uint16_t>(OwnPetInfo().id), e.sourceList, e.sourceSlot,
                         static_cast<uint64_t>(e.id), static_cast<uint32_t>(e.count));
    // Without a send function installed the request is dropped silently.
    if (const auto& send = ManagerMessages().send)
        send(p.data(), static_cast<int>(p.size()));
}

void InterPetQuickslot::UseMugong(int64_t id, int slot) {
    if (!BarIndex(slot, "UseMugong"))
        return;
    OBJECT* pet = GetOwnPet();
    if (!pet)
        return;
    const Technique t = TechniqueOf(id);
    const uint64_t now = SlotTickMs();
    // Refuses while the slot's last order is still marked 1, while the art cools down or while its
    // buff icon is up.
    if (useMarks[slot] == 1 || entries[slot].coolEndMs > now || IsBuffActive(id))
        return;
    // With too little MP the order goes on only if reservedCount is above zero; otherwise the
    // player gets a system message and nothing is sent.
    if (PetMp(OwnPetInfo()) < t.mpCost) {
        if (reservedCount <= 0) {
            if (g_pIFManager)
                g_pIFManager->AddSysMessage(kNoMpText, 9);
            return;
        }
        // Raised just for this one order: each way out below lowers it, so the pet can see it only
        // while handling the order message.
        mpShort = true;
    }
    // Stays -1 for an art that must not be ordered, which ends the call before the pet is told.
    int orderMode = -1;
    switch (GetPetMugongKind(PetKindNow(), id)) {
        case 1:
            orderMode = 1;
            break;
        case 2:
        case 3:
            orderMode = 0;
            break;
        case 4: {
            // Riding arts share their cool-down: one still cooling anywhere on the bar blocks them
            // all, whatever its id.
            for (const PetBarEntry& other : entries)
                if (other.filled && IsPetArtEntry(other.kind) &&
                    GetPetMugongKind(PetKindNow(), other.id) == 4 && other.coolEndMs > now) {
                    mpShort = false;
                    return;
                }
            // Other riding arts keep mode -1 and are not ordered.
            if (id >= 700401 && id <= 700403)
                orderMode = 6;
            break;
        }
        default:
            break;
    }
    if (orderMode < 0) {
        mpShort = false;
        return;
    }
    // The pet's answer becomes the slot's mark. An answer of 1 blocks further orders from this
    // slot until the mark changes, as ClearSlotValues does.
    useMarks[slot] = static_cast<int32_t>(pet->OnMessage(kOrderMessage, static_cast<intptr_t>(id),
                                                         orderMode));
    mpShort = false;
}

void InterPetQuickslot::UseAction(int slot) {
    if (!BarIndex(slot, "UseAction"))
        return;
    OBJECT* pet = GetOwnPet();
    if (!pet)
        return;
    switch (entries[slot].id) {
        case 8600001:
            pet->OnMessage(kCallMessage, 0, 0);
            break;
        case 8600002:
            if (const auto& f = PetQuickslotLinks().requestSummon)
                f();
            break;
        case 8600003:
            // Three of the actions share the order message under mode 5, passing 1, 3 or 4 where
            // UseMugong passes an art's id.
            pet->OnMessage(kOrderMessage, 1, 5);
            break;
        case 8600005:
            pet->OnMessage(kAttackMessage, 0, 0);
            LogLine("pet ordered to attack");
            break;
        case 8600006:
            pet->OnMessage(kOrderMessage, 3, 5);
            break;
        case 8600007:
            pet->OnMessage(kOrderMessage, 4, 5);
            break;
        default:
            break;
    }
}

void InterPetQuickslot::ToggleAutoUse(int slot) {
    if (!BarIndex(slot, "btid"))
        return;
    const PetBarEntry& e = entries[slot];
    if (!e.filled || !GetOwnPet())
        return;
    bool allowed = false;
    if (IsPetArtEntry(e.kind)) {
        const int k = GetPetMugongKind(PetKindNow(), e.id);
        // Kind 0, an art that is not this pet's, can't be ticked in either state.
        allowed = k == 4 ? riding : (k >= 1 && k <= 3 && !riding);
    } else if (IsPetItemEntry(e.kind)) {
        const int cls = ClassifyPetItem(static_cast<uint64_t>(e.id));
        // Among items only HP and MP potions qualify, the two classes UpdateAutoUse has thresholds
        // for.
        allowed = cls == 1 || cls == 2;
    }
    if (!allowed)
        return;
    toggleChecked[slot] = !toggleChecked[slot];
    // Elapsed starts equal to the period, so the next update with any frame time passes the limit
    // and checks the entry at once instead of after 100 seconds. Unticking stores enabled as
    // false, which stops the timer.
    timers[slot] = AutoUseTimer{100.0f, 100.0f, toggleChecked[slot]};
    SyncToggles(slot);
}

// Runs once per frame over the bar. Once a ticked slot's timer has passed its period, the entry's
// own condition is tested; ActionQuick then does the use and sets elapsed back to 0.
void InterPetQuickslot::UpdateAutoUse(float frameSeconds) {
    const PetInfo& pet = OwnPetInfo();
    const int32_t hp = PetHp(pet), maxHp = PetMaxHp(pet), mp = PetMp(pet), maxMp = PetMaxMp(pet);
    for (int i = 0; i < kPetBarSlots; ++i) {
        const PetBarEntry& e = entries[i];
        AutoUseTimer& t = timers[i];
        if (!e.filled || !toggleEnabled[i] || !toggleChecked[i] || !t.enabled || t.period <= 0)
            continue;
        t.elapsed += frameSeconds;
        // If the condition below fails, elapsed stays past the period, so a potion is tested again
        // each frame and goes out as soon as HP or MP falls far enough.
        if (!(t.elapsed > t.period))
            continue;
        // At most one of the two is above 0, as an entry is either an art or an item; actions get
        // 0 in both and do not fire.
        const int art = IsPetArtEntry(e.kind) ? GetPetMugongKind(PetKindNow(), e.id) : 0;
        const int cls = IsPetItemEntry(e.kind) ? ClassifyPetItem(static_cast<uint64_t>(e.id)) : 0;
        bool fire = false;
        if (art == 1) {
            // Kind 1 arts fire by themselves in any behaviour mode but 0.
            fire = mode != 0;
        } else if (art == 2 || art == 4) {
            fire = true;
        } else if (cls == 1 || art == 3) {
            // Of the kind 3 arts only the three listed fire automatically; any other ends in the
            // default case.
            switch (e.id) {
                case 700101: case 700102: case 700103:
                    // Below 90 percent in whole numbers: with 250 maximum HP the limit is 225, so
                    // 224 fires and 225 does not.
                    fire = hp < maxHp * 90 / 100;
                    break;
                case 1000000179:
                    // Fires only when more than 70 HP are missing: with a maximum of 500 that is
                    // 429 or less. The stronger potions wait for a larger gap.
                    fire = hp < maxHp - 70;
                    break;
                case 1000000180:
                    fire = hp < maxHp - 160;
                    break;
                case 1000000181:
                    fire = hp < maxHp - 300;
                    break;
                default:
                    break;
            }
        } else if (cls == 2) {
            // The MP potions use the same three gaps as the HP potions.
            fire = (e.id == 1000000182 && mp < maxMp - 70) ||
                   (e.id == 1000000183 && mp < maxMp - 160) ||
                   (e.id == 1000000184 && mp < maxMp - 300);
        }
        if (fire)
            ActionQuick(i);
    }
}

// Every ticked slot holding the used id restarts together, so two slots with the same potion do
// not fire one right after the other.
void InterPetQuickslot::RestartAutoUseTimers(int64_t usedId) {
    for (int i = 0; i < kPetBarSlots; ++i)
        if (entries[i].filled && entries[i].id == usedId && toggleChecked[i])
            timers[i] = AutoUseTimer{0.0f, kConfirmedPeriod, true};
}

void InterPetQuickslot::SelectMode(int button, bool quiet) {
    if (button < 16 || button > 19)
        return;
    // Done for quiet calls too, so after any mode change each slot can give orders again.
    ClearSlotValues();
    // Buttons 16 to 19 stand for modes 0 to 3.
    mode = button - 16;
    for (auto& frame : modeMarks)
        for (int m = 0; m < 4; ++m)
            if (frame[m])
                frame[m]->SetCheck(m == mode);
    // A quiet call changes the stored mode and the check marks but does not tell the pet.
    if (quiet)
        return;
    if (OBJECT* pet = GetOwnPet()) {
        pet->OnMessage(kModeMessage, mode, 0);
        LogLine("pet mode %d", mode);
    }
}

void InterPetQuickslot::OnPetAction(const uint8_t* packet, int length) {
    // Ten bytes cover the action code, read as four bytes at offset 6.
    if (!packet || length < 10)
        return;
    const int id = packet[0] | packet[1] << 8;
    if (id < 40000 || !IsOwnPetId(id) || !GetOwnPet())
        return;
    const uint32_t code = U32At(packet + 6);
    if (code != 3 && code != 4)
        return;
    // Code 3 starts riding and 4 ends it; other codes were turned away above.
    riding = code == 3;
    const int kind = PetKindNow();
    for (int i = 0; i < kPetBarSlots; ++i) {
        PetBarEntry& e = entries[i];
        if (!e.filled)
            continue;
        if (IsPetArtEntry(e.kind)) {
            const bool ridingArt = GetPetMugongKind(kind, e.id) == 4;
            e.usable = ridingArt == riding;
            // Only arts have their toggle switched here. toggleChecked keeps its value, and
            // UpdateAutoUse needs both.
            toggleEnabled[i] = e.usable;
        } else if (riding) {
            // While riding, items stay usable, and of the actions only classes 1 and 3.
            e.usable = IsPetItemEntry(e.kind) || (e.kind == kPetEntryAction &&
                                                  (ClassifyPetAction(e.id) == 1 ||
                                                   ClassifyPetAction(e.id) == 3));
        } else {
            e.usable = !(e.kind == kPetEntryAction && ClassifyPetAction(e.id) == 3);
        }
        SyncIcon(i);
        SyncToggles(i);
    }
    LogLine("pet bar riding %s", riding ? "on" : "off");
}

int InterPetQuickslot::GetSpeedClass() const {
    const auto& link = PetQuickslotLinks().petSpeed;
    // The link's value wins when one is installed; the member is the fallback.
    const float f = link ? link() : speedFactor;
    // Exact comparison: only these three factors count, and anything else, such as 1.3, is class
    // 0.
    if (f == 1.2f)
        return 1;
    if (f == 1.5f)
        return 2;
    if (f == 2.0f)
        return 3;
    return 0;
}

bool InterPetQuickslot::IsBuffActive(int64_t id) const {
    for (const PetBuffIcon& b : buffs)
        if (b.filled && b.id == id)
            return true;
    return false;
}

// Returns the first free place or the place already showing this id, emptied, whichever comes
// first; kPetBuffSlots means the row is full. Stopping at the first gap is enough because the
// icons are kept packed: OnBuffRemoved closes the gap it makes. With gaps, a second icon of the
// same id could appear.
int InterPetQuickslot::TakeBuffSlot(int64_t id) {
    for (int k = 0; k < kPetBuffSlots; ++k) {
        if (!buffs[k].filled)
            return k;
        if (buffs[k].id == id) {
            buffs[k] = PetBuffIcon{};
            if (SlotObject* o = buffList->At(k)) {
                // The list lets go of the object before it is deleted, so it holds no dangling
                // pointer.
                buffList->objects[k] = nullptr;
                delete o;
            }
            return k;
        }
    }
    return kPetBuffSlots;
}

// The index must be below kPetBuffSlots; callers check TakeBuffSlot's result first. Timing starts
// now with the full duration, even when an icon is only being moved.
void InterPetQuickslot::PutBuff(int index, int64_t id, uint64_t durationMs, bool fromItem) {
    PetBuffIcon& b = buffs[index];
    b = PetBuffIcon{};
    b.filled = true;
    b.id = id;
    b.durationMs = durationMs;
    b.startMs = SlotTickMs();
    b.fromItem = fromItem;
    auto* q = new QuickClass(static_cast<uint8_t>(fromItem ? kPetEntryItem : kPetEntryArt));
    q->itemId = static_cast<uint64_t>(id);
    q->buffEntry = 1;
    q->width = q->height = 16;
    if (fromItem) {
        // A temporary item only lends its name, text and icon; the list gets the QuickClass.
        ItemClass item;
        item.ResetItem(static_cast<uint64_t>(id), 1);
        std::memcpy(q->name, item.name, sizeof q->name);
        std::memcpy(q->longText, item.longText, sizeof q->longText);
        q->icon = item.icon;
        int first = 0;
        if (BoundTooltip(id, PetKindNow(), &first)) {
            b.tooltipTexts[0] = first;
            b.tooltipTexts[1] = first + 1;
            // The two texts are joined with a caret and replace the item's own long text.
            const std::string tip = std::string(MainTextTable().GetText(first)) + "^" +
                                    MainTextTable().GetText(first + 1);
            std::snprintf(q->longText, sizeof q->longText, "%s", tip.c_str());
        }
    } else {
        ChosicClass c;
        c.SetChosic(static_cast<int32_t>(id));
        std::memcpy(q->name, c.name, sizeof q->name);
        std::memcpy(q->longText, c.longText, sizeof q->longText);
        q->icon = c.icon;
    }
    q->SetCoolTime(durationMs, QuickCoolKind::kBuff);
    if (SlotObject* old = buffList->At(index)) {
        buffList->objects[index] = nullptr;
        delete old;
    }
    // On success the list owns the object. If it is refused, the object is deleted, but the entry
    // stays filled, so IsBuffActive still reports the buff.
    if (buffList->InsertSlot(q, index))
        b.icon = q;
    else
        delete q;
}

void InterPetQuickslot::StartArtCoolDown(int64_t artId) {
    const Technique t = TechniqueOf(artId);
    const uint64_t now = SlotTickMs();
    // All slots with this art cool down together. coolEndMs is what UseMugong tests, while
    // SetCoolTime drives the icon. An id outside the table has cool-down 0, so its end equals now
    // and does not block.
    for (int i = 0; i < kPetBarSlots; ++i) {
        PetBarEntry& e = entries[i];
        if (!e.filled || e.id != artId)
            continue;
        e.coolEndMs = now + t.coolMs;
        if (auto* q = dynamic_cast<QuickClass*>(slots->At(i)))
            q->SetCoolTime(t.coolMs, 1);
    }
}

void InterPetQuickslot::OnAttackCoolTime(const uint8_t* p, int n) {
    // Byte 45 must be non-zero and is the last one read, hence the minimum of 46.
    if (n < 46 || p[45] == 0)
        return;
    StartArtCoolDown(static_cast<int32_t>(U32At(p + 24)));
}

void InterPetQuickslot::OnMugongUseCoolTime(const uint8_t* p, int n) {
    if (n < 5 || p[4] != 1)
        return;
    StartArtCoolDown(static_cast<int32_t>(U32At(p)));
}

void InterPetQuickslot::OnMugongBuffAdded(const uint8_t* p, int n) {
    if (n < 6 || p[4] != 1 || !GetOwnPet())
        return;
    const int64_t id = static_cast<int32_t>(U32At(p));
    const int kind = GetPetMugongKind(PetKindNow(), id);
    // Only kind 2 arts get an icon, and riding arts when byte 5 is set; for both the duration
    // comes from the table, not from the packet.
    if (kind != 2 && !(kind == 4 && p[5] != 0))
        return;
    const int index = TakeBuffSlot(id);
    if (index >= kPetBuffSlots)
        return;
    PutBuff(index, id, TechniqueOf(id).durationMs, false);
}

void InterPetQuickslot::OnBuffRemoved(const uint8_t* p, int n) {
    // The word at 12 tells an end from a start: zero is handled here, non-zero in OnItemBuffAdded.
    if (n < 16 || U32At(p + 12) != 0)
        return;
    const int64_t id = static_cast<int64_t>(U64At(p));
    const int kind = PetKindNow();
    // While the pet has one of the known speed factors, the end of any riding art takes down the
    // first riding icon, even if its id differs.
    const bool speedArt = GetSpeedClass() != 0 && GetPetMugongKind(kind, id) == 4;
    int found = -1;
    for (int k = 0; k < kPetBuffSlots && found < 0; ++k)
        if (buffs[k].filled &&
            (buffs[k].id == id || (speedArt && GetPetMugongKind(kind, buffs[k].id) == 4)))
            found = k;
    if (found < 0)
        return;
    // The icons after the ended one move up a place, each with its full time again.
    PetBuffIcon kept[kPetBuffSlots];
    // Copied first because the loops below overwrite buffs. The icon pointers in the copy go stale
    // once the objects are deleted; only id, duration and origin are used from it.
    for (int k = 0; k < kPetBuffSlots; ++k)
        kept[k] = buffs[k];
    for (int k = found; k < kPetBuffSlots; ++k) {
        buffs[k] = PetBuffIcon{};
        if (SlotObject* o = buffList->At(k)) {
            buffList->objects[k] = nullptr;
            delete o;
        }
    }
    // With icons at 0 to 3 and number 1 ended, 2 moves to 1 and 3 to 2, which leaves the row
    // without a gap for TakeBuffSlot.
    for (int k = found + 1; k < kPetBuffSlots; ++k)
        if (kept[k].filled)
            PutBuff(k - 1, kept[k].id, kept[k].durationMs, kept[k].fromItem);
}

void InterPetQuickslot::OnItemBuffAdded(const uint8_t* p, int n) {
    if (n < 24 || U32At(p + 12) == 0)
        return;
    const uint64_t id = U64At(p);
    if (!IsPetItem(id))
        return;
    const int index = TakeBuffSlot(static_cast<int64_t>(id));
    if (index >= kPetBuffSlots)
        return;
    // Unlike for arts, the duration in ms comes from the packet, eight bytes at offset 16, which
    // is why 24 bytes are required.
    PutBuff(index, static_cast<int64_t>(id), U64At(p + 16), true);
}
