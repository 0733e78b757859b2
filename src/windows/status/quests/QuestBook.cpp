/*
 * Keeps the step reached for each position of the quest table and derives quest states, NPC marks,
 * sorted lists and level-up mails from it. Server lists and resets write the steps, and StateAt
 * combines a step with the own character's values and items to give a state. The marks and the
 * list builders first filter on a compact summary array, then ask StateAt only for positions that
 * pass. CurrentSummaries must run before that array is walked or sorted by, because it follows
 * table changes and makes the progress at least as long as the table. The static lists are shared
 * without a lock.
 */
#include "windows/status/quests/QuestBook.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "framework/GameDataTables.h"
#include "framework/GameGlobals.h"
#include "framework/Log.h"
#include "framework/OBJECT.h"
#include "framework/ObjectList.h"
#include "net/PacketFields.h"
#include "npc/NPC1.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/items/BagList.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "framework/LinkTables.h"

using namespace quest_fields;

namespace {

// Indexed by quest table position, not by id. The readers here only lengthen it, which keeps
// existing steps; ClearQuestProgress alone empties it.
std::vector<QuestProgress>& Progress() {
    static std::vector<QuestProgress> progress;
    return progress;
}

// What the lists filter and sort by, one small entry per position, so that the walks (one per
// NPC whose marks are asked, 200 around a town) read a flat array instead of every record and
// its current step far apart. The records' part is made again when the table changed; the
// current step's NPC when the entry's step is not the progress's any more.
struct Summary {
    // The step for which stepNpc was worked out. Current compares it with the real progress to
    // notice a stale entry.
    uint32_t step = 0;
    int32_t stepNpc = 0;  // the NPC of the current step; 0 for none or one out of range
    uint32_t steps = 0;   // the record's number of steps
    uint8_t level = 0;
    uint8_t category = 0;
};

// The change counter starts with all bits set, so that an ordinary counter value differs at the
// first call and the entries get built.
struct Summaries {
    std::vector<Summary> entries;
    uint64_t changes = ~uint64_t{0};
};

Summaries& SummaryTable() {
    static Summaries table;
    return table;
}

// The step's 64-bit id is taken as an NPC number only if it fits in 32 bits. A finished quest has
// no current step and gives 0, which matches no NPC because the callers turn number 0 away first.
int32_t StepNpc(const QuestRecord& q, uint32_t step) {
    if (step >= q.steps.size())
        return 0;
    const int64_t id = q.steps[step].id;
    return id >= INT32_MIN && id <= INT32_MAX ? static_cast<int32_t>(id) : 0;
}

// The summaries of every position, the progress as long as the table. Cheap when nothing changed.
std::vector<Summary>& CurrentSummaries() {
    const auto& list = QuestRecords();
    Summaries& t = SummaryTable();
    // The walks index the progress by summary position without a bounds check, so it has to be at
    // least as long as the table before they start.
    if (Progress().size() < list.size())
        Progress().resize(list.size());
    // The size is compared as well as the change counter, so the entries always match the table's
    // length.
    if (t.changes != QuestListChanges() || t.entries.size() != list.size()) {
        t.entries.resize(list.size());
        for (size_t i = 0; i < list.size(); ++i) {
            Summary& e = t.entries[i];
            e.steps = static_cast<uint32_t>(std::min<size_t>(list[i].steps.size(), UINT32_MAX));
            e.level = list[i].values[0];
            e.category = list[i].values[7];
            e.step = Progress()[i].step;
            e.stepNpc = StepNpc(list[i], e.step);
        }
        t.changes = QuestListChanges();
    }
    return t.entries;
}

// The entry of position i with its step brought up to the progress's.
const Summary& Current(std::vector<Summary>& entries, size_t i, uint32_t step) {
    // Steps are written without telling the summaries, so the NPC is corrected here on reading.
    // Only walks that look at stepNpc need this call.
    Summary& e = entries[i];
    if (e.step != step) {
        e.step = step;
        e.stepNpc = StepNpc(QuestRecords()[i], step);
    }
    return e;
}

// Without a link the value is 0, and StateAt then finds every quest that demands a kind value
// unavailable.
int8_t OwnKindValue() {
    const auto& f = QuestOwnerLinks().kindValue;
    return f ? f() : 0;
}

bool HiddenQuestsShown() {
    const auto& f = QuestOwnerLinks().hiddenQuests;
    return f && f();
}

bool HasLocalPlayer() {
    LocalPlayerLink* p = LocalPlayer();
    return p && p->PlayerObject();
}

// Every requirement of the step before the reached one is met.
bool RequirementsMet(const QuestRecord& q, uint32_t step) {
    // Requirements belong to the step before the reached one: at step 1 the entries of steps[0]
    // are checked. Step 0 has none before it and counts as not met, while a step equal to the
    // number of steps is still a valid index after subtracting one.
    if (step == 0 || step > q.steps.size())
        return false;
    for (const QuestStepEntry& r : q.steps[step - 1].entries)
        if (!HasQuestItem(static_cast<uint64_t>(r.id), r.value))
            return false;
    return true;
}

// The list order: smaller state first, then minimum level ascending, 0 first or last.
void SortByStateAndLevel(std::vector<QuestListEntry>& out, bool byState, bool zeroLast) {
    // Reads the summaries as they stand, so the caller must have run CurrentSummaries for the same
    // table; the positions in the list index them directly.
    const std::vector<Summary>& entries = SummaryTable().entries;
    auto level = [&](const QuestListEntry& e) {
        const int l = entries[static_cast<size_t>(e.position)].level;
        // Levels are bytes, so 256 lies above every real one and puts quests without a minimum
        // level at the end.
        return zeroLast && l == 0 ? 256 : l;
    };
    // A stable sort leaves quests of equal state and level in table order.
    std::stable_sort(out.begin(), out.end(), [&](const QuestListEntry& a, const QuestListEntry& b) {
        if (byState && a.state != b.state)
            return a.state < b.state;
        return level(a) < level(b);
    });
}

using namespace packet_fields;

const Table7860Record* NpcRecordOf(int32_t npc) {
    if (npc == 0)
        return nullptr;
    for (const Table7860Record& r : GameData().table7860)
        if (r.I32(0) == npc)
            return &r;
    return nullptr;
}

}  // namespace

// Starts with empty functions; the readers above test for that and fall back to 0 and false.
QuestOwnerLinkSet& QuestOwnerLinks() {
    static QuestOwnerLinkSet links;
    return links;
}

// The pointer leads into a vector that can grow or be cleared, so use it at once and do not keep
// it.
QuestProgress* ProgressAt(int position) {
    const auto n = QuestRecords().size();
    if (position < 0 || static_cast<size_t>(position) >= n)
        return nullptr;
    if (Progress().size() < n)
        Progress().resize(n);
    return &Progress()[static_cast<size_t>(position)];
}

uint32_t StepAt(int position) {
    const QuestProgress* p = ProgressAt(position);
    return p ? p->step : 0;
}

// Linear search; with duplicate ids the first position wins. Code that already walks positions
// should use them directly.
int FindQuestPosition(int32_t id) {
    const auto& list = QuestRecords();
    for (size_t i = 0; i < list.size(); ++i)
        if (static_cast<int32_t>(list[i].id) == id)
            return static_cast<int>(i);
    return -1;
}

// A single slot must hold the whole count, since stacks are not added up: two slots of 5 do not
// meet a need for 10. A missing quest-item list fails a counted requirement, whereas a missing bag
// meets one that asks for absence.
bool HasQuestItem(uint64_t itemId, int64_t count) {
    if (count != 0) {
        if (!QuestItemList)
            return false;
        for (int i = 0; i < kQuestItemSlotTotal; ++i)
            if (auto* item = dynamic_cast<ItemClass*>(QuestItemList->At(i));
                item && item->itemId == itemId && item->count >= count)
                return true;
        return false;
    }
    if (BagList)
        for (int i = 0; i < kBagSlotTotal; ++i)
            if (SlotObject* o = BagList->At(i); o && o->itemId == itemId)
                return false;
    return true;
}

namespace {

// The state of the quest at a position (the lists walk positions: no search by id).
QuestState StateAt(int at) {
    const QuestRecord& q = QuestRecords()[static_cast<size_t>(at)];
    const uint32_t step = StepAt(at);
    const size_t n = q.steps.size();
    // With 3 steps and the requirements met, step 1 is ready for the next step, step 2 can be
    // completed and step 3 is finished. The owner's level and job matter only while the step is 0.
    if (step != 0) {
        if (step >= n)
            return QuestState::kFinished;
        if (!RequirementsMet(q, step))
            return QuestState::kInProgress;
        return step + 1 == n ? QuestState::kCompletable : QuestState::kStepReady;
    }
    const CharacterInfo& own = OwnCharacterInfo();
    // Mismatches of kind, side and job are tested before level and grade, so a quest for another
    // job is unavailable even when the level is too low as well. A 0 in the record means no
    // condition. The signed link value is compared as an unsigned byte, -1 as 255.
    if (KindValue(q) != 0 && KindValue(q) != static_cast<uint8_t>(OwnKindValue()))
        return QuestState::kUnavailable;
    if (Side(q) != 0 && Side(q) != own.side)
        return QuestState::kUnavailable;
    if (Job(q) != 0 && Job(q) != own.job)
        return QuestState::kUnavailable;
    if (MinLevel(q) != 0 && MinLevel(q) > own.level)
        return QuestState::kNotReady;
    if (MinJobGrade(q) != 0 && MinJobGrade(q) > static_cast<int8_t>(own.grade))
        return QuestState::kNotReady;
    return QuestState::kAcceptable;
}

}  // namespace

QuestState GetQuestState(int32_t questId) {
    const int at = FindQuestPosition(questId);
    return at < 0 ? QuestState::kUnavailable : StateAt(at);
}

// Combines the marks of all quests whose current step belongs to the NPC, so several bits can be
// set at once. The cheap NPC comparison comes first because StateAt may search the item slots.
uint8_t GetNpcQuestMark(int32_t npcNumber) {
    if (npcNumber == 0)
        return 0;
    uint8_t mark = 0;
    std::vector<Summary>& entries = CurrentSummaries();
    const std::vector<QuestProgress>& progress = Progress();
    for (size_t i = 0; i < entries.size(); ++i) {
        if (Current(entries, i, progress[i].step).stepNpc != npcNumber)
            continue;
        switch (StateAt(static_cast<int>(i))) {
            case QuestState::kInProgress:
            case QuestState::kStepReady: mark |= kQuestMarkInProgress; break;
            case QuestState::kCompletable: mark |= kQuestMarkCompletable; break;
            case QuestState::kAcceptable: mark |= kQuestMarkAcceptable; break;
            default: break;
        }
        // With all three bits set, further quests cannot change the result.
        if (mark == (kQuestMarkInProgress | kQuestMarkCompletable | kQuestMarkAcceptable))
            break;
    }
    return mark;
}

// Only the steps go back to 0; the record of earlier declines stays.
void ResetQuestSteps() {
    for (QuestProgress& p : Progress())
        p.step = 0;
}

// Emptying the list is enough: ProgressAt and CurrentSummaries lengthen it again with default
// entries. Pointers from ProgressAt are invalid afterwards.
void ClearQuestProgress() {
    Progress().clear();
}

void BuildInProgressList(std::vector<QuestListEntry>& out, int filter) {
    out.clear();
    if (!HasLocalPlayer())
        return;
    const bool hidden = HiddenQuestsShown();
    std::vector<Summary>& entries = CurrentSummaries();
    const std::vector<QuestProgress>& progress = Progress();
    for (size_t i = 0; i < entries.size(); ++i) {
        // The entry is read without Current because category, level and number of steps do not
        // depend on the step reached.
        const Summary& e = entries[i];
        if (e.category == kQuestHiddenCategory && !hidden)
            continue;
        // Selection 0 shows every category, and selection n shows category n - 1, so 3 shows
        // category 2.
        if (filter != 0 && e.category != filter - 1)
            continue;
        const uint32_t step = progress[i].step;
        if (step < 1 || step >= e.steps)
            continue;
        // Quests that can be handed in get 1 and therefore sort after the others, which get 0.
        const bool completable = StateAt(static_cast<int>(i)) == QuestState::kCompletable;
        out.push_back({static_cast<int32_t>(i), completable ? 1 : 0});
    }
    SortByStateAndLevel(out, true, false);
}

void BuildAvailableList(std::vector<QuestListEntry>& out, int filter) {
    out.clear();
    // Without a local player the hidden category is listed too.
    const bool hidden = HiddenQuestsShown() || !HasLocalPlayer();
    const int level = OwnCharacterInfo().level;
    std::vector<Summary>& entries = CurrentSummaries();
    const std::vector<QuestProgress>& progress = Progress();
    for (size_t i = 0; i < entries.size(); ++i) {
        const Summary& e = entries[i];
        if (e.category == kQuestHiddenCategory && !hidden)
            continue;
        // Selection 1 keeps minimum levels from ten below the own level up to it: at level 30,
        // those from 20 to 30. Quests with minimum 0 pass only up to level 10.
        if (filter == 1 && (e.level < level - 10 || e.level > level))
            continue;
        // Selection 1 is taken by the level range, so categories start at 2 here, which shows
        // category 0.
        if (filter >= 2 && e.category != filter - 2)
            continue;
        if (progress[i].step != 0 || StateAt(static_cast<int>(i)) != QuestState::kAcceptable)
            continue;
        out.push_back({static_cast<int32_t>(i), 0});
    }
    SortByStateAndLevel(out, false, true);
}

void BuildNpcQuestList(std::vector<QuestListEntry>& out, int32_t npcNumber) {
    out.clear();
    if (npcNumber == 0)
        return;
    const bool hidden = HiddenQuestsShown();
    std::vector<Summary>& entries = CurrentSummaries();
    const std::vector<QuestProgress>& progress = Progress();
    for (size_t i = 0; i < entries.size(); ++i) {
        const Summary& e = Current(entries, i, progress[i].step);
        if (e.stepNpc != npcNumber)
            continue;
        if (e.category == kQuestHiddenCategory && !hidden)
            continue;
        const auto state = static_cast<int32_t>(StateAt(static_cast<int>(i)));
        // Ready for the next step is shown as in progress, 0. Of the rest, the states below 4 stay
        // as they are, which drops unavailable (5) and finished (6).
        if (state == static_cast<int32_t>(QuestState::kStepReady))
            out.push_back({static_cast<int32_t>(i), 0});
        else if (state < 4)
            out.push_back({static_cast<int32_t>(i), state});
    }
    SortByStateAndLevel(out, true, false);
}

// Steps of quests absent from the packet are left alone. Each entry takes four bytes from offset
// 10, a 16-bit id and then a 16-bit step.
void ReadCurrentQuestList(const uint8_t* packet, int length, std::vector<QuestListEntry>& out) {
    out.clear();
    if (!packet || length < 10)
        return;
    const int32_t count = S32(packet, 6);
    if (count > kQuestListCap)
        LogLine("CurQuestInfo1 over:%d", count);
    // The entries the bytes hold; a count beyond them is the sender's fault, not a read past the end.
    const int held = (length - 10) / 4;
    // The smallest of the three limits counts, and a negative count gives 0. A 30-byte packet
    // holds (30 - 10) / 4 = 5 entries, so a count of 7 still reads 5.
    const int taken = std::max(0, std::min({count, kQuestListCap, held}));
    // Worked out in 64 bits because four times a large count would overflow an int. The second
    // block's count is only logged; its entries are not read.
    const int64_t secondAt = 10 + 4 * static_cast<int64_t>(std::max(count, 0));
    if (secondAt + 4 <= length) {
        const int32_t second = S32(packet, static_cast<int>(secondAt));
        if (second > kQuestListCap)
            LogLine("CurQuestInfo2 over:%d", second);
    }
    const auto& list = QuestRecords();
    for (int k = 0; k < taken; ++k) {
        const int16_t id = S16(packet, 10 + 4 * k);
        const int16_t step = S16(packet, 12 + 4 * k);
        const int at = FindQuestPosition(id);
        if (at < 0)
            continue;
        const QuestRecord& q = list[static_cast<size_t>(at)];
        // Only steps from 1 to the last index are in progress. Others are skipped before the
        // progress is touched.
        if (step <= 0 || static_cast<size_t>(step) >= q.steps.size())
            continue;
        ProgressAt(at)->step = static_cast<uint32_t>(step);
        const bool completable =
            static_cast<size_t>(step) + 1 == q.steps.size() && RequirementsMet(q, static_cast<uint32_t>(step));
        // Must follow the writing of the step, since the marks are worked out from the stored
        // progress.
        RefreshNpcQuestMarks(static_cast<int32_t>(q.steps[static_cast<size_t>(step)].id));
        out.push_back({at, completable ? 1 : 0});
    }
}

// Ids of two bytes each follow from offset 10, limited to what the packet holds. A quest is
// finished by setting its step to the record's number of steps, the value from which StateAt
// reports finished.
void ReadCompletedQuestList(const uint8_t* packet, int length) {
    if (!packet || length < 10)
        return;
    const int32_t count = S32(packet, 6);
    const int held = (length - 10) / 2;
    const int taken = std::max(0, std::min(count, held));
    for (int k = 0; k < taken; ++k) {
        const int at = FindQuestPosition(S16(packet, 10 + 2 * k));
        if (at >= 0)
            ProgressAt(at)->step = static_cast<uint32_t>(QuestRecords()[static_cast<size_t>(at)].steps.size());
    }
}

std::string ShownQuestText(const std::string& text) {
    if (text.find(';') == std::string::npos)
        return text;
    // The length is bounded by the field size, so a name that fills the field without a terminator
    // is not read past its end.
    const std::string name(OwnCharacterInfo().name,
                           strnlen(OwnCharacterInfo().name, kInfoNameSize));
    std::string out;
    out.reserve(text.size() + name.size());
    for (char c : text) {
        if (c == ';')
            out += name;
        else
            out += c;
    }
    return out;
}

void RefreshNpcQuestMarks(int32_t npcNumber) {
    ForEachObjectOfClass(ObjectClassId::kNpc, [npcNumber](OBJECT* o) {
        auto* npc = dynamic_cast<NPC1*>(o);
        // Each NPC's mark is worked out in full from its own number, so one call also removes
        // marks that no longer apply.
        if (npc && (npcNumber == 0 || npc->npcNumber == npcNumber))
            npc->questMark = GetNpcQuestMark(npc->npcNumber);
    });
}

std::vector<QuestLevelMail> LevelUpMails(int level) {
    std::vector<QuestLevelMail> mails;
    const CharacterInfo& own = OwnCharacterInfo();
    const auto& list = QuestRecords();
    for (size_t i = 0; i < list.size(); ++i) {
        const QuestRecord& q = list[i];
        const auto id = static_cast<int32_t>(q.id);
        if (id == 0 || (id >= 1001 && id <= 1099))
            continue;
        // The same conditions as in StateAt, except that the minimum level must equal the reached
        // one, so a quest is announced at one level only. It must also be unstarted and have a
        // first step with an NPC.
        if (MinLevel(q) != level || (Side(q) != 0 && Side(q) != own.side) ||
            (MinJobGrade(q) != 0 && MinJobGrade(q) > static_cast<int8_t>(own.grade)) ||
            (KindValue(q) != 0 && KindValue(q) != static_cast<uint8_t>(OwnKindValue())) ||
            (Job(q) != 0 && Job(q) != own.job) || StepAt(static_cast<int>(i)) != 0 ||
            q.steps.empty() || q.steps[0].id == 0)
            continue;
        const auto npc = static_cast<int32_t>(q.steps[0].id);
        const Table7860Record* r = NpcRecordOf(npc);
        if (!r)
            continue;
        int slot = -1;
        // The first slot holding the quest id is used, and a quest missing from its NPC's slots
        // gets no mail. The slot number also selects the job condition and text: slot 2 has its id
        // at 1276, its job at 1148 and its text at 1796.
        for (int k = 0; k < kNpcQuestSlots && slot < 0; ++k)
            if (r->I32(kNpcQuestIdAt + 4 * static_cast<size_t>(k)) == id)
                slot = k;
        if (slot < 0)
            continue;
        const int32_t c = r->I32(kNpcQuestJobAt + 4 * static_cast<size_t>(slot));
        // 0 admits every job, 1 to 99 only that job, and 100 or more every job except the value
        // less 100: 103 admits all but job 3. Negative values admit none.
        const bool fits = c == 0 || (c >= 1 && c <= 99 && own.job == c) ||
                          (c >= 100 && own.job != c - 100);
        if (!fits)
            continue;
        QuestLevelMail m;
        m.questId = id;
        m.npcNumber = npc;
        m.sender = std::string(r->Text(NpcDataField::kName, kNpcQuestNameSize));
        m.text = std::string(
            r->Text(kNpcQuestTextAt + kNpcQuestTextSize * static_cast<size_t>(slot), kNpcQuestTextSize));
        mails.push_back(std::move(m));
    }
    return mails;
}

CLIENT_LINK_TABLE(QuestOwnerLinkSet, QuestOwnerLinks(), kindValue, hiddenQuests);
