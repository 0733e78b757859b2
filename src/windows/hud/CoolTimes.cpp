// Cool-downs the HUD starts on its quick slots and on the bag's items, and the look-ups of the
// skill-use path: the martial art and technique of a technique id, whether a technique may be
// used here and now, the special-cast set and the target rule of two skills.
#include <cstdint>

#include "character/Pinokio.h"
#include "framework/CoolTime.h"
#include "framework/GameDataTables.h"
#include "framework/GameGlobals.h"
#include "framework/Log.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/IFManager.h"
#include "windows/hud/InterMAIN.h"
#include "windows/hud/QuickSlots.h"
#include "windows/items/BagList.h"
#include "windows/manager/ManagerCalls.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/MugongClass.h"
#include "windows/slots/QuickClass.h"

namespace {

// An art record holds sixteen technique entries of 400 bytes from byte 336 on, each starting with
// its technique id; entry 2, for example, starts at 336 + 2 * 400 = 1136.
constexpr size_t kEntriesOff = 336, kEntrySize = 400;
constexpr int kEntryCount = 16;
constexpr uint64_t kLongCoolMs = 180000;
constexpr uint64_t kJobFiveAttackCoolMs = 10000;

// Null stands for a missing list, an index out of range and a slot of another class alike, so
// callers need only test the pointer.
QuickClass* QuickAt(int i) {
    auto* g = dynamic_cast<ListCtrl*>(QuickSlotList);
    return g && i >= 0 && i < g->slotCount ? dynamic_cast<QuickClass*>(g->At(i)) : nullptr;
}

Pinokio* OwnCharacter() {
    LocalPlayerLink* lp = LocalPlayer();
    return lp ? dynamic_cast<Pinokio*>(lp->PlayerObject()) : nullptr;
}

}  // namespace

// Step 2 of the item cool-down: the bag's items and the quick slots with the id.
void StartItemCoolDown(int64_t id, uint64_t ms) {
    // The loop runs on after a match, so every bag slot with the id starts cooling, not just the
    // first. BagList is tested in the loop condition, so without a bag the quick slots below are
    // still served.
    for (int i = 0; i < kBagSlotTotal && BagList; ++i)
        if (auto* item = dynamic_cast<ItemClass*>(BagList->At(i));
            item && static_cast<int64_t>(item->itemId) == id)
            item->SetCoolTime(ms, 1);
    for (int i = 0; i < kQuickSlotCount; ++i)
        if (QuickClass* q = QuickAt(i); q && static_cast<int64_t>(q->itemId) == id)
            q->SetCoolTime(ms, 1);
}

namespace {

// StartSkillCoolTime asks this only on map 801, and only for a skill whose table row gave a
// positive time.
bool IsLongCoolOnMap801(int32_t id) {
    switch (id) {
        case 601101: case 601102: case 601103: case 1001101: case 1001102: case 1001201:
        case 1001202:
            return true;
        default:
            return false;
    }
}

}  // namespace

// Returned by reference so that an installer can assign the function. While it is empty,
// IsTechniqueUsable builds a ChosicClass from the id instead.
std::function<SkillListEntry(int list, int32_t id)>& SkillListLookup() {
    static std::function<SkillListEntry(int, int32_t)> lookup;
    return lookup;
}

// In seconds; StartSkillCoolTime multiplies by 1000 and uses it only when the table gives no
// positive time.
int InterMAIN::GetBaseCoolSeconds(int job) {
    return job == 2 ? 12 : job == 3 ? 14 : 10;
}

void InterMAIN::StartSkillCoolTime(int32_t skill, uint32_t code) {
    if (skill < 100000)
        return;
    // The record's sixth byte: the stage of a staged skill.
    const int stage = static_cast<int>((code >> 8) & 0xFF);
    // Each of these three skills cools down only at its own stage. A code of 0x0300 gives stage 3,
    // which lets 601102 through and stops 601101 and 601103; other skills ignore the stage.
    if ((skill == 601101 && stage != 2) || (skill == 601102 && stage != 3) ||
        (skill == 601103 && stage != 5))
        return;
    const CharacterInfo& own = OwnCharacterInfo();
    // With an attack in flight, job 5 puts ten seconds on the slots of the character's current
    // skill, not of the skill passed in. The return is taken even when no slot matches, so the
    // table is not consulted in that case.
    if (own.job == 5)
        if (Pinokio* me = OwnCharacter(); me && me->m_attackInFlight != 0) {
            for (int i = 0; i < kQuickSlotCount; ++i)
                if (QuickClass* q = QuickAt(i);
                    q && static_cast<int32_t>(q->itemId) == me->m_currentSkill)
                    q->SetCoolTime(kJobFiveAttackCoolMs, 1);
            return;
        }
    // Only slots of entry kind 2 count, and the return after the first match means one call starts
    // at most one slot.
    for (int i = 0; i < kQuickSlotCount; ++i) {
        QuickClass* q = QuickAt(i);
        if (!q || q->entryKind != 2 || static_cast<int32_t>(q->itemId) != skill)
            continue;
        // The technique's own cool time is its row of the cool-time table.
        const CoolTimeRecord* row = FindCoolTimeRecord(skill);
        // The order of the next steps matters: the table's time comes first, map 801 may replace
        // it with 180000 ms, and the job's base time fills in last. A listed skill without a
        // positive table time therefore gets the base time even on map 801, such as 14 * 1000 =
        // 14000 ms for job 3.
        uint64_t ms = row && row->values[0] > 0 ? static_cast<uint64_t>(row->values[0]) : 0;
        if (ms != 0 && CurrentWorldMap() == 801 && IsLongCoolOnMap801(skill))
            ms = kLongCoolMs;
        if (ms == 0)
            ms = static_cast<uint64_t>(GetBaseCoolSeconds(own.job)) * 1000u;
        q->SetCoolTime(ms, 1);
        LogLine("skill cool time started : %d on quick slot %d for %llu ms", skill, i,
                static_cast<unsigned long long>(ms));
        return;
    }
}

// After the 6-byte header come the category at 6, the 64-bit id at 10 and the minimum time at 18,
// which ends at byte 22; hence the length test.
void InterMAIN::OnItemCoolTime(const uint8_t* packet, int length) {
    if (length < 6 + 16) {
        LogLine("item cool time too short : %d", length);
        return;
    }
    // Joins four bytes, lowest first, so the offset needs no alignment. Each byte is widened to 32
    // bits before its shift, which keeps the top byte out of a sign bit.
    auto u32 = [packet](int off) {
        return uint32_t{packet[off]} | uint32_t{packet[off + 1]} << 8 |
               uint32_t{packet[off + 2]} << 16 | uint32_t{packet[off + 3]} << 24;
    };
    const auto category = static_cast<int32_t>(u32(6));
    const auto id = static_cast<int64_t>(uint64_t{u32(10)} | uint64_t{u32(14)} << 32);
    const auto minimum = static_cast<int32_t>(u32(18));
    const CoolTimeRecord* found = FindCoolTimeRecord(id);
    if (!found) {
        // An id the table does not hold starts nothing.
        LogLine("item cool time for an unknown item : %lld", static_cast<long long>(id));
        return;
    }
    // A negative time becomes 0; cast directly to unsigned, -1 would turn into an enormous
    // cool-down.
    auto ms = [](int32_t v) { return static_cast<uint64_t>(v > 0 ? v : 0); };
    LogLine("item cool time started : %lld", static_cast<long long>(id));
    StartItemCoolDown(id, ms(found->values[0]));
    const std::vector<CoolTimeRecord>& table = CoolTimeTable();
    // Rows with the same non-zero values[1] cool down together, each for its own time; zero means
    // the item shares with none.
    if (found->values[1] != 0)
        for (const CoolTimeRecord& r : table)
            if (r.id != id && r.values[1] == found->values[1])
                StartItemCoolDown(r.id, ms(r.values[0]));
    // The packet's category is matched against byteValue, and the minimum raises short times: with
    // a minimum of 5000, a row of 3000 starts at 5000 and one of 8000 keeps 8000. A row that also
    // shares values[1] is started twice, this time being the later one.
    if (category != 0)
        for (const CoolTimeRecord& r : table)
            if (r.id != id && static_cast<int32_t>(r.byteValue) == category)
                StartItemCoolDown(r.id, ms(r.values[0] > minimum ? r.values[0] : minimum));
}

// Either output pointer may be null, and neither target is written when the search fails.
bool InterMAIN::FindMugongChosic(int32_t id, int* mugongIndex, int* chosicIndex) {
    const auto& arts = GameData().mugongs;
    // The art's id is the technique's with its last digit cleared, so 601103 is looked up under
    // 601100.
    const uint32_t artId = static_cast<uint32_t>(id / 10 * 10);
    for (size_t a = 0; a < arts.size() && a < static_cast<size_t>(kMugongCount); ++a) {
        if (arts[a].Id() != artId)
            continue;
        for (int e = 0; e < kEntryCount; ++e)
            if (arts[a].I32(kEntriesOff + kEntrySize * static_cast<size_t>(e)) == id) {
                if (mugongIndex)
                    *mugongIndex = static_cast<int>(a);
                if (chosicIndex)
                    *chosicIndex = e;
                return true;
            }
        // Once the art's id matches, no later art is tried, so an id missing from its sixteen
        // entries fails here.
        LogOncePerKey("chosic", id, "Can't Find chosic");
        return false;
    }
    LogOncePerKey("mugong", id, "Can't Find mugong");
    return false;
}

bool InterMAIN::IsSpecialCastSkill(int32_t id) {
    switch (id) {
        case 601101: case 601102: case 601103: case 201201: case 301201: case 401401:
        case 801201: case 801202: case 801301: case 801302: case 801401: case 430102:
        case 440102: case 430202: case 440202: case 430302: case 440302: case 901301:
        case 901302: case 901303:
            return true;
        default:
            return false;
    }
}

// Returns 1 only when nothing is selected and the skill is 801303 or 801401; a missing local
// player counts as nothing selected.
int InterMAIN::IsTargetRefusedForSkill(int32_t id) {
    LocalPlayerLink* lp = LocalPlayer();
    const int32_t target = lp ? lp->SelectedTargetSlot() : 0xFFFF;
    const bool twoSkills = id == 801303 || id == 801401;
    // 0xFFFF is 65535 and would pass the first comparison, so it has to be excluded for the test
    // below to see it.
    if (target >= 10000 && target != 0xFFFF)
        return 0;
    if (target == 0xFFFF)
        return twoSkills ? 1 : 0;
    // The kind of the object at the index (player, NPC) comes with the object table's query.
    return 0;
}

// Returns 1 for usable and 0 for refused. Only the map ban below tells the player why; the later
// refusals are silent.
int IsTechniqueUsable(int32_t id) {
    const int map = CurrentWorldMap();
    if (map == 8001 || map == 9001 || map == 9101 || map == 9201)
        switch (id) {
            case 501201: case 501202: case 501203: case 601101: case 601102: case 801202:
            case 801401:
                if (g_pIFManager)
                    g_pIFManager->AddSysMessage(40, 9);
                return 0;
            default:
                break;
        }
    if (id == 400001)
        return 1;
    int list = 0;
    if (IsChosicCode(static_cast<int64_t>(id))) {
        list = 0;
    } else {
        // The thousands digit picks the list: an id ending in 0102 gives 0 and list 1, one ending
        // in 1101 gives 1 and list 2. Any other digit is usable at once, without the level, side,
        // job or region tests.
        const int digit = (id % 10000) / 1000;
        if (digit == 0)
            list = 1;
        else if (digit == 1)
            list = 2;
        else
            return 1;
    }
    SkillListEntry entry;
    if (const auto& lookup = SkillListLookup(); lookup) {
        entry = lookup(list, id);
    } else if (ChosicClass* c = ChosicClass::ChosicClassFromId(id)) {
        // The object made from the id belongs to this function, so its fields are copied before
        // the delete. This branch does not set learned, which keeps the default of SkillListEntry.
        entry.found = c->itemId == static_cast<uint64_t>(static_cast<int64_t>(id));
        entry.requiredLevel = c->requiredLevel;
        entry.requiredSide = c->requiredSide;
        entry.requiredJob = c->requiredJob;
        delete c;
    }
    if (!entry.found || !entry.learned)
        return 0;
    const CharacterInfo& own = OwnCharacterInfo();
    if (own.level < entry.requiredLevel)
        return 0;
    if (entry.requiredSide != 0 && entry.requiredSide != own.side)
        return 0;
    if (entry.requiredJob != 0) {
        // Jobs 6, 7 and 8 appear in the requirements as 11, 12 and 13, so a required job of 12
        // admits a character whose job is 7. A requirement of 0 skips the test.
        const int wanted = own.job == 6 ? 11 : own.job == 7 ? 12 : own.job == 8 ? 13 : own.job;
        if (entry.requiredJob != wanted)
            return 0;
    }
    Pinokio* me = OwnCharacter();
    // Maps 23002 to 23999 skip the region test, and without an own character there is no position
    // to test.
    if ((map >= 23002 && map <= 23999) || !me)
        return 1;
    const auto& inside = QuickSlotLinks().insideRegionOutline;
    if (inside && inside(me->m_position.x, me->m_position.y, me->m_position.z))
        return 0;
    return 1;
}

