// The combo and song sub-windows of the martial-arts window: the combo heads the level bands
// unlock, the grid's drop rules, the registration requests and the server's answers about
// combos, the song and returned items. A registration is built from the grid into a scratch
// copy of the combo table, which replaces the table only when the request goes out: a refused
// registration leaves the table as it was.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/Log.h"
#include "framework/LogMgr.h"
#include "framework/MsgTable.h"
#include "platform/base/Clock.h"
#include "ui/InterWindow.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/items/BagList.h"
#include "windows/manager/ManagerCalls.h"
#include "windows/skills/InterMugong.h"
#include "windows/skills/MugongTable.h"
#include "windows/skills/SkillPackets.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/MugongClass.h"

namespace {

namespace T = mugong_table;
namespace P = skill_packets;
using S = InterfaceWindowSlot;

constexpr int kColour = 9;
// The state travels in two places, comboState of the window and techniqueClass of the head object,
// and both have to be set together: SendComboRegistration reads the object, while DropOnComboGrid
// decides from comboState.
constexpr uint8_t kRegistered = 1, kOpen = 2, kChanged = 3, kLocked = 4;
constexpr uint32_t kNoComboTechniques[] = {501501, 501502, 501601, 501602, 501603};
constexpr uint32_t kJob5Other[] = {601101, 601102, 601103};
// Table index behind each song note: song grid slot i + 1 stands for combo[kSongEntries[i]].
// Indices 0 and 4 are left out because they are head positions in the four-wide combo rows, so
// grid slot 4 maps to table index 5, not 4.
constexpr int kSongEntries[6] = {1, 2, 3, 5, 6, 7};

// Without a send hook the packet is dropped silently; callers get no sign of it.
void Send(const P::Bytes& b) {
    if (ManagerMessages().send)
        ManagerMessages().send(b.data(), static_cast<int>(b.size()));
}

// The level band's unlocked heads: below 80 only the first, to 199 all but the third, then all.
bool Unlocked(int level, int t) {
    // The argument t is the entry's index within its martial art, not a grid slot. At level 120
    // entries 0, 1 and 3 are open and entry 2 is locked.
    if (level < 80)
        return t == 0;
    if (level < 200)
        return t != 2;
    return true;
}

// The array length is deduced from the argument, so a list can grow without touching the callers.
// The id is compared at 64 bits: an item id with high bits set never matches a technique.
template <size_t N>
bool Listed(const uint32_t (&ids)[N], uint64_t id) {
    for (uint32_t v : ids)
        if (v == id)
            return true;
    return false;
}

// Each record is one row of four ids, the head first. Two records overwrite indices 0 to 7 and
// leave the rest of the table as it was.
void CopyRecords(const P::ComboRecords& c) {
    for (int i = 0; i < 4 * c.records; ++i)
        OwnMugongValues().combo[i] = c.ids[i];
}

uint32_t Now() {
    return platform::base::GetTickCount();
}

}  // namespace

// Fills the grid with the heads of every combo-page art that fits side, job and grade. With
// anySide, arts of side 0 or job 0 count as fitting too. The ids go into the own or the preview
// table, depending on own.
void InterMugong::BuildComboHeads(const CharacterInfo& info, bool anySide, bool own) {
    comboGrid->Clear();
    MugongValues& values = own ? OwnMugongValues() : PreviewMugongValues();
    // Job 6 is looked up under the arts of job 11.
    const int job = info.job == 6 ? 11 : info.job;
    for (const MugongRecord& r : GameData().mugongs) {
        if (r.Id() == 0 || T::Page(r) != T::kComboPage)
            continue;
        const bool side = T::Side(r) == info.side || (anySide && T::Side(r) == 0);
        const bool jobOk = T::Job(r) == job || (anySide && T::Job(r) == 0);
        if (!side || !jobOk || T::Grade(r) > static_cast<int8_t>(info.grade))
            continue;
        for (int t = 0; t < T::EntryCount(r); ++t) {
            const uint32_t id = T::EntryId(r, t);
            const int slot = T::EntrySlot(r, t);
            // Keeps both writes below in range: the highest slot let through is 15, which gives
            // comboState[3], the last of its four entries.
            if (slot >= kComboSlots)
                continue;
            ChosicClass* head = own ? ChosicClass::ChosicClassFromMugong(
                                          static_cast<int32_t>(r.Id()), static_cast<int32_t>(id))
                                    : ChosicClass::ChosicClassFromId(static_cast<int32_t>(id));
            const bool open = Unlocked(info.level, t);
            // A locked head is still put in the grid and its id still written to the table;
            // available = 0 is what makes DropOnComboGrid refuse techniques for its row.
            head->available = open ? 1 : 0;
            if (!anySide || own) {
                // When two arts claim the same slot here, a refused insert leaves the first one in
                // place. The skip also keeps the table id and the state in step with the object
                // that really stands there.
                if (!comboGrid->InsertSlot(head, slot)) {
                    delete head;
                    continue;
                }
            } else {
                comboGrid->RemoveSlot(slot);
                comboGrid->InsertSlot(head, slot);
            }
            // The first column of each row holds the head, so slot 8 sets comboState[2]. Other
            // slots carry no state.
            if (slot % 4 == 0) {
                comboState[slot / 4] = open ? kOpen : kLocked;
                head->techniqueClass = static_cast<int8_t>(comboState[slot / 4]);
            }
            values.combo[slot] = id;
        }
    }
}

// A combo slot is emptied where it stands: the grid's own removal would move every later slot
// down one, across the combos' rows, and the next insert would then lay an object over another.
void InterMugong::EmptyComboSlot(int s) {
    if (!comboGrid || s < 0 || s >= kMaxGridSlots)
        return;
    // Deleting null is harmless, so an empty slot needs no test. The pointer has to be cleared as
    // well, or At would hand out a freed object and the next call would delete it twice.
    delete comboGrid->objects[s];
    comboGrid->objects[s] = nullptr;
}

// Redraws the techniques from the own table, so drops that were not yet sent disappear. The loop
// runs one past the row it finishes: slots 5, 6 and 7 are collected first, then s = 8 closes the
// row by updating the head at slot 4. At s = 16 the table is not read, since multiples of four
// take the other branch.
void InterMugong::RefreshComboGrid() {
    const uint32_t* table = OwnMugongValues().combo;
    uint32_t ids[3] = {};
    const char* names[3] = {};
    int count = 0, sum = 0;
    for (int s = 1; s <= kComboSlots; ++s) {
        if (s % 4 != 0) {
            EmptyComboSlot(s);
            if (table[s] != 0) {
                auto* t = new ChosicClass();
                t->SetChosic(static_cast<int32_t>(table[s]));
                t->itemId = table[s];
                // An accepted object belongs to the grid; a refused one is still ours to free.
                if (!comboGrid->InsertSlot(t, s)) {
                    delete t;
                } else if (count < 3) {
                    ids[count] = table[s];
                    // The name is borrowed from the object in the grid. It is copied into the head
                    // below, before a later refresh deletes that object.
                    names[count] = t->name;
                    sum += t->valueB;
                    ++count;
                }
            }
            continue;
        }
        const int c = s / 4 - 1;
        if (auto* head = dynamic_cast<ChosicClass*>(comboGrid->At(s - 4))) {
            if (head->available == 0)
                comboState[c] = kLocked;
            else
                comboState[c] = count > 0 ? kRegistered : kOpen;
            // The head object carries the state too: the slot grid's put-down changes it there.
            head->techniqueClass = static_cast<int8_t>(comboState[c]);
            for (int k = 0; k < 3; ++k) {
                head->comboSet[k] = static_cast<int32_t>(ids[k]);
                std::snprintf(head->comboName[k], kComboNameSize, "%s", names[k] ? names[k] : "");
            }
            // The combo is worth the sum of its techniques plus 20 percent, in whole numbers: 50 +
            // 60 + 71 = 181 gives 21720 / 100 = 217. The division comes last so that the fraction
            // is cut once.
            comboValue[c] = sum * 120 / 100;
            // The value is also written into the shared martial-art table, as 16 bits, so that
            // lookups by the head's technique find it. A negative entry means the art does not
            // hold the id, and no offset may be built from it.
            if (MugongRecord* r = T::WritableArtOfTechnique(static_cast<uint32_t>(head->itemId))) {
                const int entry = T::EntryOf(*r, static_cast<uint32_t>(head->itemId));
                if (entry >= 0)
                    r->SetU16(T::EntryAt(entry) + T::kEntryCombo,
                              static_cast<uint16_t>(comboValue[c]));
            }
        }
        // The next row must start from nothing, or its head would inherit these ids, names and
        // sum.
        count = sum = 0;
        ids[0] = ids[1] = ids[2] = 0;
        names[0] = names[1] = names[2] = nullptr;
    }
    // Runs on every refresh, after all four rows and their values are final.
    RebuildHudQuickSlots();
}

// Checks come before any change, so a refused drop leaves the grid untouched. Slots from 12 on,
// the fourth row, take no drops. Some refusals show a line, while a wrong kind, slot or source
// list is refused silently.
bool InterMugong::DropOnComboGrid(const SlotObject& held, int sourceList, int s) {
    if (held.slotKind != SlotKind::kChosic || s < 0 || s >= 12)
        return false;
    if (held.ListId() == kComboListId && held.SlotIndex() == s)
        return false;
    const uint64_t id = held.itemId;
    if ((sourceList == kAscensionListId && IsChosicCode(static_cast<int64_t>(id))) ||
        Listed(kNoComboTechniques, id)) {
        Line(3305);
        return false;
    }
    if ((sourceList != kAttackListId && sourceList != kOtherListId) || s % 4 == 0)
        return false;
    const CharacterInfo& own = OwnCharacterInfo();
    // Job 5 builds combos from the other page alone, all other jobs from the attack page alone.
    if (own.job == 5) {
        if (sourceList == kAttackListId) {
            Line(960);
            return false;
        }
        if (Listed(kJob5Other, id)) {
            Line(962);
            return false;
        }
    } else if (sourceList == kOtherListId) {
        Line(961);
        return false;
    }
    // The row's head stands at 4 * c: slot 6 belongs to row 1 with its head at slot 4.
    const int c = s / 4;
    const SlotObject* head = comboGrid->At(4 * c);
    if (!head || head->available == 0 ||
        T::IsSpecialTechnique(own.job, static_cast<uint32_t>(id))) {
        Line(962);
        return false;
    }
    // The whole row is searched, the target slot included, so a technique can be in a combo once,
    // and dropping it on its own copy is refused too.
    for (int k = 1; k <= 3; ++k)
        if (const SlotObject* o = comboGrid->At(4 * c + k)) {
            if (o->available == 0) {
                Line(962);
                return false;
            }
            if (o->itemId == id) {
                Line(963);
                return false;
            }
        }
    EmptyComboSlot(s);
    // Closes gaps to the left without passing the head: a drop on slot 7 with 5 and 6 empty lands
    // on 5, and with 5 taken it lands on 6. The target was emptied first, so the insert finds its
    // slot free even when it replaces a technique.
    int at = s;
    while (at - 1 > 4 * c && !comboGrid->At(at - 1))
        --at;
    auto* t = new ChosicClass();
    t->SetChosic(static_cast<int32_t>(id));
    t->itemId = id;
    t->available = 1;
    if (!comboGrid->InsertSlot(t, at))
        delete t;
    // Both outcomes differ from kRegistered, which is what SendComboRegistration looks for when it
    // decides whether there is anything to send.
    comboState[c] = comboState[c] == kRegistered ? kChanged : kOpen;
    if (auto* h = dynamic_cast<ChosicClass*>(comboGrid->At(4 * c)))
        h->techniqueClass = static_cast<int8_t>(comboState[c]);
    return true;
}

// With wholeTable the own table goes out as it stands, with a count of 3. Otherwise the rows are
// read from the grid and checked, and the table changes only after every check has passed. The
// time gap applies to both.
void InterMugong::SendComboRegistration(bool wholeTable) {
    const uint32_t now = Now();
    // The distance is taken in both directions, so a clock that reads lower than at the last
    // request, as after a wrap, does not underflow.
    const uint32_t apart = now >= lastComboSend ? now - lastComboSend : lastComboSend - now;
    // comboSent lets the first request through: lastComboSend starts at 0, and a clock still below
    // 30000 would otherwise count as too soon.
    if (comboSent && apart < kComboGapMs) {
        Line(946);
        return;
    }
    uint32_t* table = OwnMugongValues().combo;
    uint32_t buffer[kComboSlots] = {};
    // Differs from buffer in rows without a head: those stay zero in the request, but scratch
    // keeps their table values so that the copy back does not erase them.
    uint32_t scratch[kComboSlots];
    std::memcpy(scratch, table, sizeof scratch);
    int count = 0;
    if (wholeTable) {
        std::memcpy(buffer, table, sizeof buffer);
        count = 3;
    } else {
        bool changed = false, counted = false;
        for (int c = 0; c < 4; ++c) {
            if (table[4 * c] == 0)
                continue;
            buffer[4 * c] = table[4 * c];
            const auto* head = dynamic_cast<const ChosicClass*>(comboGrid->At(4 * c));
            // A locked head never counts as a change, whatever its state.
            if (head && head->available != 0 && head->techniqueClass != kRegistered)
                changed = true;
            int n = 0;
            for (int k = 1; k <= 3; ++k) {
                const SlotObject* o = comboGrid->At(4 * c + k);
                const uint32_t id = o ? static_cast<uint32_t>(o->itemId) : 0;
                scratch[4 * c + k] = buffer[4 * c + k] = id;
                n += id != 0 ? 1 : 0;
            }
            // One technique is no combo. An empty row is accepted only after a row with two or
            // more: rows of 2, 0, 0 pass, while 0, 2, 0 is refused at the first row.
            if (n == 1 || (n == 0 && !counted)) {
                Line(947);
                return;
            }
            if (n >= 2) {
                counted = true;
                // This is the position of the last filled row, not the number of filled ones: rows
                // of 2, 0, 3 give 3.
                count = c + 1;
            }
        }
        if (!changed) {
            Line(948);
            return;
        }
        std::memcpy(table, scratch, sizeof scratch);
    }
    Send(P::ComboRequest(buffer, count));
    lastComboSend = now;
    comboSent = true;
}

void InterMugong::OpenComboFrame() {
    if (SkillPreviewMode() || comboFrame->visible || !Shown())
        return;
    // Opening the combo window cancels a pending restore: the selection is dropped and the in-use
    // mark is taken off every restore item in the bag.
    if (restoreSlot >= 0) {
        restoreSlot = -1;
        for (int i = 0; BagList && i < kBagSlotTotal; ++i)
            if (auto* item = dynamic_cast<ItemClass*>(BagList->At(i));
                item && item->itemId == kRestoreItemId)
                item->inUseMark = 0;
    }
    const int half = UiShell().ScreenWidth() / 2;
    // The window opens on the side with more room: on a screen 1024 wide, a frame at x 600 gets it
    // on the left, one at x 300 on the right.
    const int x = frame->x > half ? frame->x - comboFrame->width : frame->x + frame->width;
    comboFrame->x = x;
    comboFrame->y = frame->y;
    if (OwnCharacterInfo().job == 12) {
        FillSongGrid();
        ShowFrame(songFrame, true);
    } else {
        ShowFrame(comboFrame, true);
    }
}

void InterMugong::FillSongGrid() {
    const uint32_t* table = OwnMugongValues().combo;
    auto put = [&](int slot, uint32_t id) {
        auto* t = new ChosicClass();
        t->SetChosic(static_cast<int32_t>(id));
        t->itemId = id;
        if (!songGrid->InsertSlot(t, slot))
            delete t;
    };
    songGrid->RemoveSlot(0);
    // The table's own head id only decides whether a head is shown; the object is always
    // kSongHead.
    if (table[0] != 0)
        put(0, kSongHead);
    for (int i = 0; i < 6; ++i) {
        songGrid->RemoveSlot(i + 1);
        const uint32_t v = table[kSongEntries[i]];
        // An unset note is shown as the first one. The table still holds 0, so SendSong sees a
        // difference and an untouched default song can be sent.
        put(i + 1, v != 0 ? v : kSongNotes[0]);
    }
}

void InterMugong::NextSongNote(int slot) {
    if (slot < 1 || slot >= kSongSlots)
        return;
    SlotObject* o = songGrid->At(slot);
    if (!o)
        return;
    for (int i = 0; i < 3; ++i)
        if (o->itemId == kSongNotes[i]) {
            // The notes go round: 900403 is followed by 900401. The return matters, because the
            // new id would match again in the next pass and move on once more. An object that is
            // none of the three stays as it is.
            const uint32_t next = kSongNotes[(i + 1) % 3];
            if (auto* t = dynamic_cast<ChosicClass*>(o))
                t->SetChosic(static_cast<int32_t>(next));
            o->itemId = next;
            return;
        }
}

void InterMugong::SendSong() {
    const uint32_t* table = OwnMugongValues().combo;
    bool same = true;
    uint32_t notes[6] = {};
    for (int i = 0; i < 6; ++i) {
        const SlotObject* o = songGrid->At(i + 1);
        notes[i] = o ? static_cast<uint32_t>(o->itemId) : 0;
        // A missing object does not count as a difference, though its note would go out as 0. The
        // table is not written here; OnSongResult does that once the server accepts.
        if (o && notes[i] != table[kSongEntries[i]])
            same = false;
    }
    if (same) {
        Line(4089);
        return;
    }
    Send(P::SongRequest(notes));
}

void InterMugong::OnComboResult(const uint8_t* p, int length) {
    const auto r = P::ReadComboResult(p, length);
    if (!r)
        return;
    switch (r->result) {
        case 1:
            // The server's rows replace the table before the refresh below draws from it. The
            // other results only show a line, and the refresh then redraws the table as it stands.
            CopyRecords(r->combos);
            Line(942);
            break;
        case 2: Line(943); break;
        case 3: Line(OwnCharacterInfo().job == 12 ? 3959 : 944); break;
        default: Line(945); break;
    }
    RefreshComboGrid();
}

void InterMugong::OnComboInfo(const uint8_t* p, int length) {
    const auto r = P::ReadComboInfo(p, length);
    if (!r)
        return;
    if (r->count > 3 || r->count < 0)
        LogLine("MugongComboInfo over :%d", static_cast<int>(r->count));
    CopyRecords(*r);
    const CharacterInfo& own = OwnCharacterInfo();
    const int s = own.side, j = own.job;
    // The three heads are base + 1 to base + 3. Job 3 with side 0 gives 309100, so 309101 to
    // 309103; with side 1 it is (1 + 30) * 10000 + 2100 = 312100. Jobs 11 and 12 have bases of
    // their own, for instance 812100 for job 11 with side 1.
    uint32_t base;
    if (s == 0)
        base = j == 11 ? 809100u : j == 12 ? 909100u : static_cast<uint32_t>(j) * 100000u + 9100u;
    else
        base = j == 11   ? static_cast<uint32_t>(s) * 10000u + 802100u
               : j == 12 ? static_cast<uint32_t>(s) * 10000u + 902100u
                         : static_cast<uint32_t>(s + 10 * j) * 10000u + 2100u;
    uint32_t* table = OwnMugongValues().combo;
    bool differ = false;
    for (int c = 0; c < 3; ++c)
        differ = differ || table[4 * c] != base + 1 + static_cast<uint32_t>(c);
    if (j == 5)
        for (int i = 0; i < kComboSlots; ++i)
            if (table[i] == 601101 || table[i] == 601102) {
                table[i] = 0;
                differ = true;
            }
    if (differ) {
        // The heads are corrected in the table before the call, because a whole-table registration
        // is copied straight from it. The grid is then redrawn when the answer arrives.
        for (int c = 0; c < 3; ++c)
            table[4 * c] = base + 1 + static_cast<uint32_t>(c);
        SendComboRegistration(true);
    } else {
        RefreshComboGrid();
    }
}

void InterMugong::OnSideChange(const uint8_t* p, int length) {
    if (length < P::kSideChangeSize || P::HeaderId(p) != OwnCharacterId())
        return;
    BuildComboHeads(OwnCharacterInfo(), true, false);
    SendComboRegistration(true);
}

void InterMugong::OnSongResult(const uint8_t* p, int length) {
    const auto r = P::ReadSongResult(p, length);
    if (!r)
        return;
    if (*r == 1) {
        // The accepted notes are taken from the song grid, since the answer carries just a result;
        // a slot without an object keeps its old table value.
        for (int i = 0; i < 6; ++i)
            if (const SlotObject* o = songGrid->At(i + 1))
                OwnMugongValues().combo[kSongEntries[i]] = static_cast<uint32_t>(o->itemId);
        Line(3958);
    } else {
        Line(3960);
    }
    RefreshComboGrid();
}

void InterMugong::OnItemSlotResult(const uint8_t* p, int length) {
    const auto r = P::ReadItemSlotResult(p, length);
    if (!r)
        return;
    // Each row names a format text and the text put into it: code 11 fills text 1735 with text
    // 1145.
    static const struct {
        int code, format, arg;
    } kFormatted[] = {{11, 1735, 1145}, {13, 1735, 1147}, {12, 1736, 1146}, {14, 1736, 1148},
                      {21, 1739, 1145}, {23, 1739, 1147}, {22, 1740, 1146}, {24, 1740, 1149},
                      {31, 1743, 1145}, {33, 1743, 1147}, {32, 1744, 1146}, {34, 1744, 1150}};
    static const struct {
        int code, text;
    } kPlain[] = {{15, 1737}, {16, 1738}, {25, 1741}, {26, 1742}, {35, 1745}, {36, 1746},
                  {41, 1747}, {42, 1748}, {43, 1748}, {44, 749},  {45, 1337}, {46, 1338},
                  {47, 1339}, {48, 1340}, {49, 41},   {50, 1342}, {51, 1343}};
    for (const auto& e : kFormatted)
        if (e.code == r->second && manager) {
            char out[MsgTable::kTextSize] = {};
            const TraceArg a(MainText(e.arg));
            FormatTraceText(MainText(e.format), &a, 1, out, sizeof out);
            // AddSysMessage takes a text number, not a string, so the finished line is stored in a
            // scratch entry of the main table first. Copying through "%s" keeps a percent sign in
            // the line from being read as a format.
            safe_sprintf(MainTextTable().GetText(MsgTable::kScratchText2),
                         static_cast<int>(MsgTable::kTextSize), "%s", out);
            manager->AddSysMessage(static_cast<int>(MsgTable::kScratchText2), kColour);
        }
    for (const auto& e : kPlain)
        if (e.code == r->second)
            Line(e.text);
    // Codes ending in 5 with both results equal bring an item back to the bag: 25 and 25 does, 26
    // and 26 does not. The slot comes from the packet and is checked before it is used as an
    // index.
    if (r->first == r->second && r->first % 10 == 5 && r->hasItem && BagList &&
        r->slot >= 0 && r->slot < kBagSlotTotal) {
        // The ids and counts are unsigned 32-bit values: they widen without a sign.
        ItemClass* item = ItemClass::ItemClassFromId(r->itemId, r->serial, r->count,
                                                     static_cast<uint16_t>(r->slot));
        // The old object has to leave before the insert, which needs the slot free; if the insert
        // is still refused, the new item is freed here.
        BagList->RemoveSlot(r->slot);
        if (!BagList->InsertSlot(item, r->slot))
            delete item;
    }
}
