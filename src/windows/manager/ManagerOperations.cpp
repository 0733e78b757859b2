// The interface manager's shared operations: class titles, the death and revive windows, the
// personal shop, and the fixed orders of Escape, close-all and warp.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "character/HitNumber.h"
#include "framework/GameDataTables.h"
#include "framework/GameGlobals.h"
#include "framework/Log.h"
#include "framework/LinkTables.h"
#include "framework/LogMgr.h"
#include "framework/MsgTable.h"
#include "platform/base/Clock.h"
#include "ui/UiServices.h"
#include "windows/manager/HudWorldLinks.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/SharedOperations.h"

namespace {

using S = InterfaceWindowSlot;
using Q = InterfaceQuery;

// A title record starts with 64 bytes of title text, followed by four single-byte fields at
// offsets 64 to 67. The same size bounds the buffer that formats job 6's title.
constexpr size_t kTitleTextSize = 64;
constexpr size_t kLabelKindOffset = 64, kSideOffset = 65, kJobOffset = 66, kGradeOffset = 67;
// Sent to a window's OnMessage with a button id as the second argument, so the manager can drive a
// window through its own button handling.
constexpr int kClickMessage = 1012;

// Copies at most size - 1 characters and always terminates. A null or zero-sized destination is
// left alone, so callers may pass null for an output they don't want, and null text is written as
// an empty string.
void CopyBounded(char* out, int size, const char* text) {
    if (out && size > 0)
        std::snprintf(out, static_cast<size_t>(size), "%s", text ? text : "");
}

std::string TitleOf(const ClassTitleRecord& r) {
    return std::string(r.Text(0, kTitleTextSize));
}

// Calling an empty std::function throws, so an unfilled link yields the fallback instead. Pick a
// fallback that the caller's comparison can't mistake for a real answer, as GetPartyInviteState
// does with -1.
int CallInt(const std::function<int()>& f, int fallback = 0) {
    return f ? f() : fallback;
}
// An unfilled map test counts as "not in the set", which leaves the caller on its ordinary path.
bool CallMap(const std::function<bool(int)>& f, int map) {
    return f && f(map);
}

// The Escape chain; a step's window that takes the Escape ends it. Steps 3, 6, 20 and 23 are
// the manager's own tests.
constexpr InterfaceOrderStep kEscapeOrder[] = {
    {S::kInterCouple, 1},        {S::kInterPCStore, 2},         {S::kInterQuestEx, 3},
    {S::kInterPetNaming, 4},     {S::kInterMugong, 5},          {S::kInterChat, 6},
    {S::kInterWebShop, 7},       {S::kInterNameChange, 8},      {S::kInterInventory, 9},
    {S::kInterPremiumCharm, 10}, {S::kInterMugongLearn, 11},    {S::kInterMessenger, 12},
    {S::kInterHairdressing, 13}, {S::kInterByulho, 14},         {S::kInterChangeLooksPet, 15},
    {S::kInterManufacture, 16},  {S::kInterMedicineMaking, 17}, {S::kInterSoulStone, 18},
    {S::kInterGibo, 19},         {S::kInterOption, 20},         {S::kInterExit, 21},
    {S::kInterOption, 22},       {S::kInterInitiateAbility, 23}, {S::kInterOption, 24},
};

// Quest page states and the buttons Escape presses for them.
int QuestEscapeButton(int state) {
    // The result 0 means no button. CloseTopWindow then presses nothing but still ends the Escape.
    switch (state) {
    case 1: return 1000;
    case 2: return 1001;
    case 3: return 1002;
    case 6: return 8804;
    case 7: return 8806;
    default: return 0;
    }
}

// Array position sets the order; the step number only tells a window which of its actions is
// wanted. Numbers may therefore repeat across windows (2 and 5), and one window may appear twice,
// as kInterMunpa does at 5 and again at 10. Steps 2 and 4 are also tested by number in
// CloseAllWindows, so renumbering must change both places.
constexpr InterfaceOrderStep kCloseAllOrder[] = {
    {S::kInterPetStatus, 1}, {S::kInterStatus, 2}, {S::kInterMugong, 2},   {S::kInterOption, 3},
    {S::kInterQuestEx, 4},   {S::kInterMunpa, 5},  {S::kInterMail, 5},     {S::kInterEscape, 5},
    {S::kInterWeb, 5},       {S::kCSajeSystem, 5}, {S::kInterNpc, 6},      {S::kInterParty, 7},
    {S::kInterParty, 8},     {S::kInterExchange, 9}, {S::kInterMunpa, 10},
};

// kInterPremiumWin runs on both sides of kInterPremiumSelect, and kInterMAIN at 10 and 14, so
// their warp operations must tell the steps apart by number.
constexpr InterfaceOrderStep kWarpOrder[] = {
    {S::kInterMessenger, 1},   {S::kInterMail, 2},        {S::kInterMunpa, 3},
    {S::kInterJedanbu, 4},     {S::kInterCoatChange, 5},  {S::kInterPremiumWin, 6},
    {S::kInterPremiumSelect, 7}, {S::kInterPremiumWin, 8}, {S::kInterJesukbu, 9},
    {S::kInterMAIN, 10},       {S::kInterStatusReply, 11}, {S::kInterMugong, 12},
    {S::kInterInventory, 13},  {S::kInterMAIN, 14},    {S::kInterNPCUnLock, 15},
};

}  // namespace

// Like its two siblings below, hands out a static array that the caller must not free, and writes
// its length through n, which must not be null.
const InterfaceOrderStep* EscapeOrder(int* n) {
    *n = static_cast<int>(std::size(kEscapeOrder));
    return kEscapeOrder;
}
const InterfaceOrderStep* CloseAllOrder(int* n) {
    *n = static_cast<int>(std::size(kCloseAllOrder));
    return kCloseAllOrder;
}
const InterfaceOrderStep* WarpOrder(int* n) {
    *n = static_cast<int>(std::size(kWarpOrder));
    return kWarpOrder;
}

namespace {

// The operations the three orders call, as one link table: a step whose window registered no
// operation for it is skipped without a word, so each must be filled by its window's install.
// Escape steps 3, 6 and 20 and close-all step 4 are the manager's own tests.
std::vector<linktables::Slot> OrderOperations() {
    std::vector<linktables::Slot> slots;
    auto add = [&slots](const char* order, int step, InterfaceWindowSlot slot, bool filled) {
        slots.push_back({std::string(order) + " step " + std::to_string(step) + " (" +
                             InterfaceSlot(slot).className + ")",
                         filled});
    };
    // The build operation is recorded for the windows of the Escape order only. Step 23 stays in
    // the escape check because CloseTopWindow calls its operation as well, despite treating a
    // missing window specially.
    for (const InterfaceOrderStep& s : kEscapeOrder) {
        add("build", s.step, s.slot, static_cast<bool>(InterfaceWindowRegistration(s.slot).build));
        if (s.step != 3 && s.step != 6 && s.step != 20)
            add("escape", s.step, s.slot,
                static_cast<bool>(InterfaceWindowRegistration(s.slot).escape));
    }
    for (const InterfaceOrderStep& s : kCloseAllOrder)
        if (s.step != 4)
            add("closeAll", s.step, s.slot,
                static_cast<bool>(InterfaceWindowRegistration(s.slot).closeAll));
    for (const InterfaceOrderStep& s : kWarpOrder)
        add("warp", s.step, s.slot, static_cast<bool>(InterfaceWindowRegistration(s.slot).warp));
    return slots;
}
// The initializer runs during static initialization, purely for its registering effect. Passing
// the function rather than a finished list lets the window registrations be read when linktables
// calls it.
const bool kOrderOperationsRegistered =
    linktables::Register({"InterfaceWindowOps", &OrderOperations});

}  // namespace

// Looks for a record in three stages: the exact side, job and grade; then the same job and grade
// under side 0; then, only for a caller that asked with side 0, records of whatever side. Returns
// true even when nothing is found, so callers can't use the result to detect a missing title.
bool IFManager::GetClassTitle(int side, int job, int grade, char* title, int titleSize,
                              char* label1, char* label2, bool plain) {
    const TableVector<ClassTitleRecord>& records = GameData().classTitles;
    auto matches = [&](const ClassTitleRecord& r, int s, int j, int g) {
        return r.U8(kSideOffset) == s && r.U8(kJobOffset) == j && r.U8(kGradeOffset) == g;
    };
    const ClassTitleRecord* hit = nullptr;
    for (const ClassTitleRecord& r : records)
        if (matches(r, side, job, grade)) {
            hit = &r;
            break;
        }
    if (!hit)
        for (const ClassTitleRecord& r : records)
            if (matches(r, 0, job, grade)) {
                hit = &r;
                break;
            }
    std::string text;  // no record: an empty title
    if (hit) {
        text = TitleOf(*hit);
    } else if (side == 0) {
        // Job 0 searches for the player's own job. Only the search uses the replacement: the
        // choice of title source further down still tests the job passed in, so 0 takes the table
        // text.
        const int wanted = job == 0 ? CallInt(InterfaceWorld().ownJob) : job;
        const ClassTitleRecord* first = nullptr;
        for (const ClassTitleRecord& r : records) {
            if (r.U8(kJobOffset) != wanted || r.U8(kGradeOffset) != grade)
                continue;
            // The first match supplies the title and, through hit, the label kind. The search goes
            // on for a second match, which ends it.
            if (!first) {
                first = &r;
                hit = &r;
                text = TitleOf(r).substr(0, 63);
                continue;
            }
            // With records "A" and "B" in that order, plain gives "B" and otherwise the title is
            // "A|B". A lone match keeps "A" in both cases. The labels still come from the first
            // record.
            text = plain ? TitleOf(r) : text + "|" + TitleOf(r);
            break;
        }
    }
    const int kind = hit ? hit->U8(kLabelKindOffset) : 0;
    const char* l1 = kind == 1 ? MainTextTable().GetText(1689)
                   : kind == 2 ? MainTextTable().GetText(1691) : "";
    const char* l2 = kind == 1 ? MainTextTable().GetText(1690)
                   : kind == 2 ? MainTextTable().GetText(1692) : "";
    // The size 3 leaves two bytes of text and the terminator, so each label buffer must hold at
    // least three bytes.
    CopyBounded(label1, 3, l1);
    CopyBounded(label2, 3, l2);

    // The job alone decides the title's source: these jobs show the table text found above, job 6
    // a formatted message, and the rest the built-in list.
    if ((job >= 0 && job <= 5) || job == 11 || job == 12) {
        CopyBounded(title, titleSize, text.c_str());
    } else if (job == 6) {
        // The text table's entry is a format with the grade; a stray conversion is shown as text.
        const TraceArg args[] = {TraceArg(grade)};
        char formatted[kTitleTextSize];
        FormatTraceText(MainTextTable().GetText(1681), args, 1, formatted, sizeof formatted);
        CopyBounded(title, titleSize, formatted);
    } else {
        // Five grades per job, starting at job 7: job 7 grade 0 gives 0, and job 8 grade 2 gives
        // 40 + 2 - 35 = 7. An index outside the built-in list falls back to the record's text.
        const int index = job * 5 + grade - 35;
        CopyBounded(title, titleSize,
                    index >= 0 && index < kBuiltInTitleCount ? BuiltInClassTitle(index)
                                                             : text.c_str());
    }
    return true;
}

// Picks between the ordinary and the premium revive box, or shows none where the map has its own
// course. The early exits leave WindowBusyFlag as it was.
void IFManager::ShowDeathWindow() {
    InterfaceWorldLinks& world = InterfaceWorld();
    const int map = CallInt(world.currentMap);
    if (map == 801 || map == 4001 || map == 25900)
        return;
    // On map 8001 a nonzero answer from the NPC window ends the matter here; zero lets the usual
    // box appear.
    if (map == 8001 && Query(S::kInterNpc, Q::kBloodBattleRevive,
                             static_cast<intptr_t>(platform::base::GetTickCount())))
        return;
    // Maps of this set ask for a warp in place of a box. The return applies even if the warp link
    // is unfilled, so no box shows there.
    if (CallMap(world.isMapSet4001, map)) {
        if (world.sendWarpRequest)
            world.sendWarpRequest();
        return;
    }
    constexpr intptr_t kOrdinary = 0, kPremium = 1;
    intptr_t box = kOrdinary;
    // The isMapSet2401 test cancels the premium level only; a PC-room level qualifies on those
    // maps too. When the premium box doesn't exist or kReviveText3 answers nonzero, box stays
    // ordinary.
    if ((m_wPremiumLevel > 0 && !CallMap(world.isMapSet2401, map)) || m_wPcRoomLevel > 0) {
        if (Query(S::kInterMAIN, Q::kReviveBoxExists, kPremium)) {
            if (Query(S::kInterMAIN, Q::kReviveText3)) {
                Query(S::kInterMAIN, Q::kSetReviveTime,
                      static_cast<intptr_t>(platform::base::timeGetTime()));
            } else {
                box = kPremium;
            }
        }
    }
    if (!Query(S::kInterMAIN, Q::kReviveBoxExists, box))
        return;
    Query(S::kInterMAIN, Q::kShowReviveBox, box);
    if (CallMap(world.isMapSet2401, map))
        Query(S::kInterMunpa, Q::kGuildReset);
    WindowBusyFlag = 1;
    char text[128];
    // This asks for the map the minimap shows, not the current one, which can't be 801 here
    // because that case returned at the top.
    if (Query(S::kInterMiniMap, Q::kMiniMapShownMap) == 801)
        std::snprintf(text, sizeof text, "%s", MainTextTable().GetText(706));
    else
        std::snprintf(text, sizeof text, "%s\n", MainTextTable().GetText(169));
    // The text is a local buffer passed by address, so the receiver must copy it before the query
    // returns.
    Query(S::kInterMAIN, Q::kSetReviveText, reinterpret_cast<intptr_t>(text));
}

void IFManager::ShowReviveWindow() {
    // The premium box must exist even when kReviveText3 then selects the ordinary box, 0.
    if (!Query(S::kInterMAIN, Q::kReviveBoxExists, 1))
        return;
    Query(S::kInterMAIN, Q::kShowReviveBox, Query(S::kInterMAIN, Q::kReviveText3) ? 0 : 1);
}

// Returns 0 when the shop is refused, missing or busy, and 1 otherwise. The first matching map
// rule supplies the one refusal message, so the order of the tests decides what the player reads.
int IFManager::OpenPersonalShop(int open) {
    InterfaceWorldLinks& world = InterfaceWorld();
    const int map = CallInt(world.currentMap);
    int refusal = 0;
    if (CallMap(world.isMapSet2401, map))
        refusal = 1693;
    else if (map == 8001 || map == 9001 || map == 9101 || map == 9201)
        refusal = 40;
    else if (map >= 23002 && map <= 24000)
        refusal = 761;
    else if (CallMap(world.isMapSet21001, map))
        refusal = 2230;
    else if (CallInt(world.mapMode) != 0)
        refusal = 1244;
    if (refusal) {
        AddSysMessage(refusal, 9);
        return 0;
    }
    OBJECT* shop = Window(S::kInterPCStore);
    if (!shop)
        return 0;
    if (Query(S::kInterPCStore, Q::kOwnShopOpen)) {
        // The page goes above the low four bits and open into them: page 4 with open 1 is 65, with
        // open 0 it is 64.
        Query(S::kInterPCStore, Q::kShowPage, 4 * 16 + open);
        return 1;
    }
    if (open == 1) {
        const bool abilityReset = world.abilityResetMode && world.abilityResetMode();
        if (Query(S::kInterPCStore, Q::kShopBusy) || abilityReset)
            return 0;
        Query(S::kInterChat, Q::kSecondStateByte, 1);
        if (OBJECT* chat = Window(S::kInterChat))
            chat->OnMessage(kClickMessage, 10, 0);
        Query(S::kInterPCStore, Q::kShowPage, 6 * 16 + 1);
    } else if (open == 0) {
        shop->OnMessage(kClickMessage, 97, 0);
    }
    return 1;
}

// Walks the Escape chain until a step returns; inside the switch, continue moves on to the next
// step. Any text composition is cancelled first, whatever window then takes the key.
void IFManager::CloseTopWindow() {
    UiShell().CancelComposition();
    for (const InterfaceOrderStep& s : kEscapeOrder) {
        // The window may be null here, and steps 20 and 23 give that a meaning: without the option
        // window the chain stops at 20, and without the ability window it stops at 23.
        OBJECT* w = Window(s.slot);
        const InterfaceWindowOps& ops = InterfaceWindowRegistration(s.slot);
        switch (s.step) {
        case 3: {
            if (!w)
                continue;
            const int state = static_cast<int>(Query(s.slot, Q::kPageState));
            if (state == 0)
                continue;
            if (const int button = QuestEscapeButton(state))
                w->OnMessage(kClickMessage, button, 0);
            return;  // any other state ends the Escape as well
        }
        case 6:
            if (Query(s.slot, Q::kChatInputActive))
                return;  // the chat line takes its own Escape
            continue;
        case 20:
            if (!w)
                return;
            continue;
        case 23:
            if (!w || (ops.escape && ops.escape(w, s.step)))
                return;
            continue;
        default:
            if (w && ops.escape && ops.escape(w, s.step))
                return;
        }
    }
}

// Closes what it can and then reports whether nothing stands in the way: false while the personal
// shop is busy or an ability reset is under way. The windows have been told to close even when it
// returns false.
bool IFManager::CloseAllWindows() {
    InterfaceWorldLinks& world = InterfaceWorld();
    const bool abilityReset = world.abilityResetMode && world.abilityResetMode();
    for (const InterfaceOrderStep& s : kCloseAllOrder) {
        OBJECT* w = Window(s.slot);
        if (!w)
            continue;
        // Both windows of step 2, kInterStatus and kInterMugong, stay as they are during an
        // ability reset.
        if (s.step == 2 && abilityReset)
            continue;
        if (s.step == 4) {
            // The quest window's pages close from the innermost outwards.
            static const std::vector<int> kButtons[8] = {
                {}, {1000, 8804}, {1001, 1000, 8804}, {1002, 8806, 1001, 1000, 8804}, {}, {},
                {8804}, {8806, 1001, 1000, 8804}};
            // The state is read once and the whole list pressed from it, so each list must spell
            // out the full way back. State 2 presses 1001, 1000, then 8804. Each list starts with
            // the button QuestEscapeButton gives for that state; states 0, 4 and 5 press nothing.
            const int state = static_cast<int>(Query(s.slot, Q::kPageState));
            if (state >= 0 && state < 8)
                for (int button : kButtons[state])
                    w->OnMessage(kClickMessage, button, 0);
            continue;
        }
        const InterfaceWindowOps& ops = InterfaceWindowRegistration(s.slot);
        if (ops.closeAll)
            ops.closeAll(w, s.step);
    }
    return !(Query(S::kInterPCStore, Q::kShopBusy) || abilityReset);
}

// Unlike the Escape chain, no result stops this walk: each window present with a warp operation
// gets its step.
void IFManager::CloseWindowsOnWarp() {
    for (const InterfaceOrderStep& s : kWarpOrder) {
        OBJECT* w = Window(s.slot);
        const InterfaceWindowOps& ops = InterfaceWindowRegistration(s.slot);
        if (w && ops.warp)
            ops.warp(w, s.step);
    }
}

// Passes the explicit state 0 rather than kToggleOther, which would flip each window.
void IFManager::CloseCharmWindows() {
    ToggleWindow(S::kCInterCharm, 0);
    ToggleWindow(S::kInterPremiumCharm, 0);
}

// Gives 0 without a first member entry, 1 when someone else leads, and for the leader 2 if exactly
// seven entries are present, else 0. A mask of 0x7F counts seven and gives 2; 0x03 counts two and
// gives 0.
int IFManager::GetPartyInviteState() {
    // The party window answers with its eight member entries as a mask (bit i: entry i present)
    // and its leader's id.
    const intptr_t present = Query(S::kInterParty, Q::kPartyMembers);
    if (!(present & 1))
        return 0;
    if (Query(S::kInterParty, Q::kPartyLeaderId) != CallInt(InterfaceWorld().ownId, -1))
        return 1;
    int count = 0;
    for (int i = 0; i < 8; ++i)
        count += (present >> i) & 1;
    return count == 7 ? 2 : 0;
}

void IFManager::SetMiniMap(int map) {
    // Map 0 is ignored, so the minimap keeps its present map.
    if (map)
        Query(S::kInterMiniMap, Q::kSetMiniMap, map);
}

namespace {

// The two limits differ in kind: 66 is a count, so the search covers slots 0 to 65, while 114 is
// itself the last index MaskItem accepts.
constexpr int kBagSlotCount = 66;
constexpr int kItemSlotLast = 114;

}  // namespace

// The list answers for its own slots only: a list shorter than the fixed ranges bounds both.
int IFManager::FindBagSlotByItemId(uint64_t id) {
    const intptr_t count = Query(S::kInterInventory, Q::kItemSlotCount);
    const int n = count < kBagSlotCount ? static_cast<int>(count) : kBagSlotCount;
    // Both answers must hold, so a matching item that fails the kItemSlotFree query is passed over
    // and a later slot with the same id can still be found. The lowest such index is returned, or
    // -1.
    for (int i = 0; i < n; ++i)
        if (static_cast<uint64_t>(Query(S::kInterInventory, Q::kItemSlotId, i)) == id &&
            Query(S::kInterInventory, Q::kItemSlotFree, i))
            return i;
    return -1;
}

void IFManager::MaskItem(int index, int flag) {
    // Only an index outside the fixed range is logged; one beyond the current list, or failing
    // kItemSlotFree, is dropped silently.
    if (index < 0 || index > kItemSlotLast) {
        LogLine("MaskItem slot error");
        return;
    }
    if (index >= Query(S::kInterInventory, Q::kItemSlotCount) ||
        !Query(S::kInterInventory, Q::kItemSlotFree, index))
        return;
    // Index and flag share one argument: slot 5 with a flag gives 11, without it 10. Reducing the
    // flag to 0 or 1 keeps a larger value from spilling into the index.
    Query(S::kInterInventory, Q::kSetItemMark, index * 2 + (flag ? 1 : 0));
}

void IFManager::ShowComboAcquisition(int count) {
    LocalPlayerLink* player = LocalPlayer();
    OBJECT* me = player ? player->PlayerObject() : nullptr;
    if (!me)
        return;
    // The reply is an address carried in an integer, read as floats; elements 12 to 14 are used as
    // the x, y and z position, so at least fifteen must be there.
    const auto* at = reinterpret_cast<const float*>(me->OnMessage(1002, 0, 0));
    if (!at)
        return;
    const auto& height = HudWorld().modelHeight;
    // The picture sits 8 units above the model's height, or above the position itself when no
    // height link is filled.
    const float y = at[13] + (height ? height(me) : 0.0f) + 8.0f;
    // The remainder 0 to 9 gives a scale from 1.0 to 1.9 in tenths; a remainder of 7 gives 1.7.
    const float scale = static_cast<float>(std::rand() % 10 + 10) / 10.0f;
    HitNumber::HitNumberAt(at[12], y, at[14], ComboAcquisitionPicture(count), 0xFFFFFFFFu, 1,
                           1.0f, 1.0f, scale);
}
