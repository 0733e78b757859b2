/*
 * Conducts a talk with an NPC: shows its menu, sends the chosen entry to the server and, once
 * granted, opens a service window, asks for an entry or warps. ShowNpcBox fills the menu from the
 * talk table; a click runs through ChooseEntry and SendNpcSelect, and the answer returns through
 * OnTalkReply to RunGranted. selectPending holds back a second choice and m_bNpcTalkPending a
 * second close while an answer is due. SendNpcClose only asks for the end; OnCloseAnswer then puts
 * the windows away and releases InteractionLock. CurrentNpcNumber names the partner and is -1 when
 * no talk is open.
 */
#include "windows/npcservice/InterNpc.h"

#include "app/ProcControl.h"
#include "net/PacketFields.h"
#include "ui/INTERBASE.h"
#include "windows/manager/ManagerCalls.h"
#include "windows/npcservice/InstanceDungeon.h"
#include "windows/npcservice/InterGibo.h"
#include "windows/npcservice/InterNpcManufacture.h"
#include "windows/npcservice/InterNPCTrans.h"
#include "windows/npcservice/InterSecretCode.h"
#include "windows/npcservice/NpcServiceWindows.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "framework/GameDataTables.h"
#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "net/NetReader.h"
#include "net/PacketDispatcher.h"
#include "platform/base/Clock.h"
#include "ui/ButtonClass.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/ExitWindowLinks.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/manager/NpcTalkState.h"
#include "windows/manager/SharedOperations.h"
#include "windows/social/InterParty.h"
#include "framework/LinkTables.h"
#include "windows/slots/BuffIcons.h"

namespace {

using S = InterfaceWindowSlot;
using Q = InterfaceQuery;
using W = NpcServiceWindow;
using packet_fields::S32;
using packet_fields::U16;
using packet_fields::U32;

// Byte offsets within a talk record. The kinds take four bytes each from 1100, so the rate at 1132
// leaves room for eight of them.
constexpr int kSideOffset = 68, kGreetingOffset = 76, kKindsOffset = 1100, kRateOffset = 1132;
constexpr int kLabelSize = 512;
constexpr int kConfirmOpcode = 5954, kConfirmResultOpcode = 5955;
constexpr int kEntryOpcode = 4147, kWarpOpcode = 209;

// Indexed by menu kind. Entry 0 stays empty, since kind 0 means an unused menu line.
char gLabels[kNpcMenuKinds][kLabelSize];

// Without a manager the line is dropped, so callers need no check of their own.
void SysLine(int text, int colour = 9) {
    if (g_pIFManager)
        g_pIFManager->AddSysMessage(text, colour);
}

// A line through the scratch text 1023.
void ScratchLine(const char* line) {
    // AddSysMessage takes a text number, not a string, so the line is written into the table's
    // scratch entry and shown by that number. The "%s" keeps percent signs in the line from being
    // read as a format.
    safe_sprintf(MainTextTable().GetText(MsgTable::kScratchText2),
                 static_cast<int>(MsgTable::kTextSize), "%s", line);
    SysLine(static_cast<int>(MsgTable::kScratchText2));
}

// Joins number and text without a space between them: 1500 with text 229 gives "1500" followed
// directly by that text.
void AmountLine(int64_t amount, int text) {
    char line[MsgTable::kTextSize];
    std::snprintf(line, sizeof line, "%lld%s", static_cast<long long>(amount),
                  MainTextTable().GetText(static_cast<uint32_t>(text)));
    ScratchLine(line);
}

// Choices wait while the player's store is busy or an ability reset is running. A missing manager
// or an unset reset link counts as not busy.
bool Busy() {
    if (!g_pIFManager)
        return false;
    const auto& reset = InterfaceWorld().abilityResetMode;
    return g_pIFManager->Query(S::kInterPCStore, Q::kShopBusy) != 0 || (reset && reset());
}

using linktables::Run;

// Calls a link if it is installed and otherwise returns the fallback. The fallback has the link's
// own return type, so the two cannot disagree.
template <class F, class... A>
auto Call(const F& f, decltype(f(std::declval<A>()...)) otherwise, A... a) {
    return f ? f(a...) : otherwise;
}

// Labels for the kinds from first to last, both included; texts[0] belongs to first. A range may
// span at most 32 kinds and needs one text for each.
struct LabelSource {
    int first, last;
    int texts[32];  // a negative entry is an interface text
};

// Marks an interface text by negating its number; FillNpcMenuLabels turns the sign back.
constexpr int I(int n) { return -n; }

// Kind 25 lies in the range 24 to 28 and takes its second text, 1683. A kind in no range, such as
// 11, keeps an empty label. The last kind of each range must stay below kNpcMenuKinds, because it
// is used as an index into gLabels.
const LabelSource kLabelTable[] = {
    {1, 6, {26, 27, 28, 29, 30, 31}},
    {7, 10, {474, 475, 476, 630}},
    {12, 16, {1152, 1153, 1154, 1155, 1151}},
    {17, 23, {1694, 1695, 1696, 1696, 1697, 1698, 1699}},
    {24, 28, {1682, 1683, 1684, 1700, 1677}},
    {29, 36, {1857, 1908, 1909, 1920, 1921, 1949, 1967, 1969}},
    {43, 43, {2226}},
    {47, 61, {2227, 2228, 2229, 2336, 1969, 2379, 2364, 2371, 2360, 2381, 2380, 2390, 2393, 2498,
              2499}},
    {63, 80, {2500, 2524, 2501, 2500, 2502, 2501, 2503, 2502, 2504, 2503, 2505, 2504, 2506, 2505,
              2507, 2506, 2508, 2507}},
    {81, 94, {2500, 2501, 2502, 2503, 2504, 2505, 2506, 2507, 2508, 2534, 2533, 2544, 2549, 2593}},
    {112, 119, {2521, 2522, 2523, 2634, 2655, 2663, 2676, 2713}},
    {121, 122, {2792, 2793}},
    {130, 135, {2873, 2864, 2865, 2866, 2894, 2908}},
    {137, 142, {3000, 3103, 3101, 3102, 3204, 3205}},
    {143, 143, {I(50)}},
    {145, 150, {3237, I(59), I(60), I(61), 3404, 3382}},
    {151, 162, {I(68), I(69), I(70), I(71), I(72), I(73), I(74), I(75), I(76), I(73), 3538, 3607}},
    {165, 166, {4040, 2499}},
    {168, 179, {3850, 3952, 3996, 4005, 4101, 4102, 4119, 4118, 4201, 4166, 4167, 4168}},
};

}  // namespace

// ---- records, labels, packets ------------------------------------------------------------------

bool FindNpcTalkRecord(int32_t npc, NpcTalkRecord* out) {
    // Turned away before the cast below, where -1 would be compared as 4294967295.
    if (npc < 0)
        return false;
    for (const Table7860Record& r : GameData().table7860) {
        if (r.U32(0) != static_cast<uint32_t>(npc))
            continue;
        // A null out asks only whether the NPC has a record.
        if (out) {
            *out = NpcTalkRecord{};
            // The record was zeroed just before, so whatever the copied title and greeting do not
            // fill stays zero.
            out->number = r.U32(0);
            const std::string_view title = r.Text(4, kNpcTitleSize);
            std::memcpy(out->title, title.data(), title.size());
            out->side = r.U8(kSideOffset);
            const std::string_view greeting = r.Text(kGreetingOffset, kNpcGreetingSize);
            std::memcpy(out->greeting, greeting.data(), greeting.size());
            for (int i = 0; i < kNpcMenuEntries; ++i)
                out->kinds[i] = static_cast<int32_t>(r.U32(static_cast<size_t>(kKindsOffset + 4 * i)));
            out->shopRate = static_cast<int32_t>(r.U32(kRateOffset));
        }
        return true;
    }
    return false;
}

// Kinds outside the table, zero and negative ones included, give an empty string, never null. The
// pointer leads into gLabels, so a refill changes the text behind it.
const char* NpcMenuLabel(int kind) {
    return kind > 0 && kind < kNpcMenuKinds ? gLabels[kind] : "";
}

void FillNpcMenuLabels() {
    // Kinds that no range names must read as empty, also on a second fill.
    std::memset(gLabels, 0, sizeof gLabels);
    for (const LabelSource& s : kLabelTable)
        for (int k = s.first; k <= s.last; ++k) {
            const int t = s.texts[k - s.first];
            // The sign picks the table: -50 is interface text 50, while 3237 is main text 3237.
            const char* text = t < 0 ? InterfaceTextTable().GetText(static_cast<uint32_t>(-t))
                                     : MainTextTable().GetText(static_cast<uint32_t>(t));
            std::snprintf(gLabels[k], kLabelSize, "%s", text ? text : "");
        }
}

bool NpcTalkReply::Read(const uint8_t* p, int length, NpcTalkReply* out) {
    // Six header bytes come before the payload. On a short packet or another opcode, out is left
    // untouched.
    if (!p || length < 6 + kMinPayload || U16(p, 2) != kOpcode)
        return false;
    out->id = U16(p, 0);
    out->type = U32(p, 6);
    out->result = S32(p, 10);
    out->npc = U32(p, 14);
    out->value = S32(p, 18);
    out->form = U32(p, 22);
    out->map = U32(p, 26);
    // The rate fills bytes 32 and 33, so it needs 28 payload bytes. A shorter answer gives 0,
    // which RunGranted takes as no new rate.
    out->shopRate = length >= 6 + 28 ? U16(p, 32) : 0;
    return true;
}

// One set for the whole client, built on first use. A link nobody has installed is empty, so users
// test it or go through Call with a fallback.
NpcBoxLinkSet& NpcBoxLinks() {
    static NpcBoxLinkSet links;
    return links;
}

namespace npc_requests {

// The payload of 24 bytes follows a 6-byte header. Sub-command 2 asks for the close; a menu choice
// is its kind plus 2. Bytes 10 to 13, where an answer carries its result, stay zero in the
// request.
void BuildTalk(uint8_t* out, uint32_t sub, uint32_t npc, int32_t extra, uint32_t flag) {
    std::memset(out, 0, kTalkSize);
    PutU16(out + 2, 144);
    PutU16(out + 4, 24);
    PutU32(out + 6, sub);
    PutU32(out + 14, npc);
    PutU32(out + 18, static_cast<uint32_t>(extra));
    PutU32(out + 22, flag);
}

// The payload always begins with the word 3; value sits at 8 and flag at 12, with the two bytes
// between them left zero.
void BuildEntry(uint8_t* out, uint16_t value, uint16_t flag) {
    std::memset(out, 0, kEntrySize);
    PutU16(out + 2, kEntryOpcode);
    PutU16(out + 4, 8);
    PutU16(out + 6, 3);
    PutU16(out + 8, value);
    PutU16(out + 12, flag);
}

void BuildWarp(uint8_t* out, uint32_t map) {
    std::memset(out, 0, kWarpSize);
    PutU16(out + 2, kWarpOpcode);
    // The size word says 12 while only the map number follows: the server reads it so.
    PutU16(out + 4, 12);
    PutU32(out + 6, map);
}

}  // namespace npc_requests

// Null without a manager, or when the slot holds something other than the box.
InterNpc* TheNpcBox() {
    return g_pIFManager ? dynamic_cast<InterNpc*>(g_pIFManager->Window(S::kInterNpc)) : nullptr;
}

OBJECT* NpcServiceOf(NpcServiceWindow w) {
    InterNpc* box = TheNpcBox();
    return box ? box->Service(w) : nullptr;
}

// ---- the box -----------------------------------------------------------------------------------

InterNpc::InterNpc(OBJECT* newOwner) : INTERBASE() {
    classId = ObjectClassId::kInterface;
    SetLayer(14);
    owner = newOwner;
    // No talk is open yet; ShowNpcBox sets the number and its closing resets it.
    CurrentNpcNumber = -1;
    FillNpcMenuLabels();
    int w = 0, h = 0;
    UiShell().ImageFileSize(kNpcBoxImage, &w, &h);
    frame_ = CreateFrameWindow(this, static_cast<float>((UiShell().ScreenWidth() - w) / 2),
                               static_cast<float>((UiShell().ScreenHeight() - h) / 2), kNpcBoxImage,
                               0, 0, 0, 0);
    AddFrameKeyHandler(120, frame_);
    greeting_ = CreateStatic(this, frame_, 21, 53, 206, 220, "", 0, 0xFFFFFFFFu, 0xFF000000u, 0);
    int bw = 0, bh = 0;
    UiShell().ImageFileSize(kNpcBoxButtonImage, &bw, &bh);
    // Each entry is a button with a label over it, 25 pixels below the one before. Entry 2 sits at
    // y 389 with id 93, and OnClick subtracts 91 to get the index back.
    for (int n = 0; n < kNpcMenuEntries; ++n) {
        buttons_[n] = CreateImageButton(this, frame_, 32, static_cast<float>(339 + 25 * n),
                                        kNpcBoxButtonImage, 91 + n, 0, 0);
        labels_[n] = CreateStatic(this, frame_, 34, static_cast<float>(340 + 25 * n),
                                  static_cast<float>(bw), static_cast<float>(bh), "", 0,
                                  0xFFFFFFFFu, 0xFF000000u, 0);
    }
    CreateImageButton(this, frame_, 227, 4, kNpcCloseImage, 90, 0, 0);
    int cw = 0, ch = 0;
    UiShell().ImageFileSize(kNpcConfirmImage, &cw, &ch);
    confirm_ = CreateFrameWindow(this, static_cast<float>((UiShell().ScreenWidth() - cw) / 2), 95,
                                 kNpcConfirmImage, 0, 0, 0, 0);
    AddFrameKeyHandler(120, confirm_);
    char text[MsgTable::kTextSize];
    std::snprintf(text, sizeof text, "%s\n", MainTextTable().GetText(3383));
    confirmText_ = CreateStatic(this, confirm_, 5, 50, 287, 114, text, 5, 0xFFFFFFFFu,
                                0xFF000000u, 0);
    // Ids 98 and 99 mean OK and cancel only while the confirm frame is shown. OnClick asks for
    // that frame first, so the ids are not mixed up with those of the menu.
    CreateImageButton(this, confirm_, 94, 167, "..\\datas\\interface\\DATA\\npc_collate_btn.bmp",
                      98, 0, 0);
    CreateImageButton(this, confirm_, 157, 167,
                      "..\\datas\\interface\\DATA\\npc_enchant_btn_cancel.bmp", 99, 0, 0);
    CreateImageButton(this, confirm_, 278, 3, kNpcCloseImage, 99, 0, 0);
    // The services are built last, when the box they are handed already has its frames. A window
    // without a build function is skipped; Open ends the talk when it finds no service.
    for (int i = 0; i < kNpcServiceWindowCount; ++i)
        if (const auto& build = NpcServiceRegistration(static_cast<W>(i)).build)
            services_[i] = build(this);
}

InterNpc::~InterNpc() {
    if (WindowManager* wm = TheWindowManager()) {
        wm->HideWindow(frame_);
        wm->HideWindow(confirm_);
    }
    // Taken by reference so that each pointer is cleared as its window goes, and services_ holds
    // no deleted window while the others are destroyed.
    for (OBJECT*& s : services_) {
        delete s;
        s = nullptr;
    }
    DeleteOwnedObjects();
    CurrentNpcNumber = -1;
}

// Tells only whether the box itself is visible. During a talk it can be false while a service
// window stands in its place; hiddenBehind is set then, so callers asking for an open talk test
// both.
bool InterNpc::Shown() const {
    return frame_ && frame_->visible;
}

// Turning the menu on still leaves the entries of kind 0 disabled.
void InterNpc::SetMenuEnabled(bool on) {
    for (int n = 0; n < kNpcMenuEntries; ++n)
        if (buttons_[n])
            buttons_[n]->SetDisable(!on || kinds[n] == 0);
}

bool InterNpc::ConfirmShown() const {
    return confirm_ && confirm_->visible;
}

int32_t InterNpc::CurrentNpcNumberValue() {
    return CurrentNpcNumber;
}

void InterNpc::Send(const uint8_t* packet, int n) {
    Run(ManagerMessages().send, packet, n);
}

// The position is worked out from the size of kNpcCentreImage, not from the box's own image.
void InterNpc::Centre() {
    int w = 0, h = 0;
    UiShell().ImageFileSize(kNpcCentreImage, &w, &h);
    frame_->x = (UiShell().ScreenWidth() - w) / 2;
    frame_->y = (UiShell().ScreenHeight() - h) / 2;
}

void InterNpc::ShowConfirm(bool show) {
    ShowFrame(confirm_, show);
}

intptr_t InterNpc::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case UiMessageKind::kUpdate:
            // The lock is set again on every update while the box is visible, so clearing it
            // elsewhere lasts only once the box is hidden.
            if (Shown())
                InteractionLock = 1;
            return 1;
        case ObjectMessageKind::kServerPacket: {
            if (extra != 1 || !param)
                return 1;
            int length = 0;
            if (const uint8_t* p = HandedPacket(param, extra, 1, &length)) {
                const uint16_t opcode = U16(p, 2);
                if (opcode == NpcTalkReply::kOpcode)
                    OnTalkReply(p, length);
                else if (opcode == kConfirmResultOpcode)
                    OnConfirmResult(p, length);
            }
            // The box has read the packet by now, so a window opened by this very answer has
            // already been shown when the same packet reaches it. Packets the box has no use for
            // are passed on too.
            const NpcServiceOrder order = NpcPacketForwardOrder();
            for (int i = 0; i < order.count; ++i)
                if (OBJECT* w = Service(order.windows[i]))
                    w->OnMessage(1006, param, 1);
            return 1;
        }
        case UiMessageKind::kClick:
            OnClick(static_cast<int>(param));
            return 1;
        case kWindDownMessage:
            // The exit is held until the talk has ended: the hold taken here is given back by
            // OnCloseAnswer. With no talk open there will be no such answer, so it is given back
            // at once.
            if (param == 1)
                if (AdjustExitHold(1)) {
                    if (Shown() || hiddenBehind)
                        SendNpcClose();
                    else
                        AdjustExitHold(-1);
                }
            return 1;
        case ObjectMessageKind::kScreenSizeChanged: {
            // The box moves first, then the services are told, in the order the registry gives.
            Centre();
            const NpcServiceOrder order = NpcScreenSizeOrder();
            for (int i = 0; i < order.count; ++i)
                if (OBJECT* w = Service(order.windows[i]))
                    w->OnMessage(1097, param, extra);
            return 1;
        }
        default:
            return 1;
    }
}

void InterNpc::OnClick(int id) {
    // While the confirm frame is shown it takes all clicks; ids other than 98 and 99 do nothing.
    // After OK the frame stays up until OnConfirmResult hides it.
    if (ConfirmShown()) {
        if (id == 98) {
            uint8_t packet[6] = {};
            PutU16(packet + 2, kConfirmOpcode);
            Send(packet, 6);
        } else if (id == 99) {
            ShowConfirm(false);
        }
        return;
    }
    if (!Shown())
        return;
    if (id == 90)
        SendNpcClose();
    else if (id >= 91 && id < 91 + kNpcMenuEntries)
        ChooseEntry(id - 91);
}

void InterNpc::ChooseEntry(int n) {
    NpcTalkRecord rec;
    if (!FindNpcTalkRecord(CurrentNpcNumber, &rec))
        return;
    const int side = OwnCharacterInfo().side;
    // Side 0, on the NPC or on the player, matches everyone. Only two different sides that are
    // both set are refused.
    if (rec.side != 0 && side != 0 && rec.side != side) {
        SysLine(519);
        return;
    }
    const int kind = kinds[n];
    // CanSelectKind comes first, so its refusal line appears even while the player is busy. An
    // empty entry, kind 0, passes here and is stopped in SendNpcSelect.
    if (!CanSelectKind(kind) || Busy() || kind >= kNpcMenuKinds)
        return;
    SendNpcSelect(kind);
}

// Works as a switch: with no talk open it shows the box for npc; otherwise it hides the box and
// does not look at npc. In the second case closeAll decides between ending the talk and only
// stepping behind a service window.
void InterNpc::ShowNpcBox(int32_t npc, int closeAll) {
    WindowManager* wm = TheWindowManager();
    if (!Shown() && !hiddenBehind) {
        if (npc == -1)
            return;
        NpcTalkRecord rec;
        // An NPC the table lacks shows nothing: no record is read past the table.
        if (!FindNpcTalkRecord(npc, &rec))
            return;
        frame_->visible = 1;
        if (wm)
            wm->ShowWindow(frame_, true);
        hiddenBehind = 0;
        CurrentNpcNumber = npc;
        frame_->SetTitle(rec.title, false);
        greeting_->SetText(rec.greeting, false);
        // Every line is first disabled and emptied, then filled if the NPC has a kind for it, so
        // nothing remains of the previous NPC's menu.
        for (int n = 0; n < kNpcMenuEntries; ++n) {
            kinds[n] = rec.kinds[n];
            if (buttons_[n])
                buttons_[n]->SetDisable(true);
            labels_[n]->SetText("", false);
            if (kinds[n] != 0) {
                labels_[n]->SetText(NpcMenuLabel(kinds[n]), false);
                if (buttons_[n])
                    buttons_[n]->SetDisable(false);
            }
        }
        // The talk's count lets a road wait for a later talk with the same NPC.
        static int talks = 0;
        LogLine("npc box %d shown (talk %d)", npc, ++talks);
        return;
    }
    frame_->visible = 0;
    if (wm)
        wm->HideWindow(frame_);
    // Marks the talk as still open although the box is hidden. Without it the next call would take
    // the opening branch.
    hiddenBehind = 1;
    if (!closeAll)
        return;
    hiddenBehind = 0;
    CurrentNpcNumber = -1;
    if (const auto& quest = NpcBoxLinks().closeQuestBox)
        quest();
    // Only windows that report themselves as shown are called, and NPC number -1 asks them to
    // close. A registration lacking either function is passed over.
    const NpcServiceOrder order = NpcCloseOrder();
    for (int i = 0; i < order.count; ++i) {
        const NpcServiceOps& ops = NpcServiceRegistration(order.windows[i]);
        OBJECT* w = Service(order.windows[i]);
        if (w && ops.shown && ops.shown(w) && ops.showAtNpc)
            ops.showAtNpc(w, -1, frame_->x, frame_->y, 0);
    }
    // The number-card game, the manager's window, closes with the talk as well.
    if (auto* game = g_pIFManager ? dynamic_cast<InterSecretCode*>(
                                        g_pIFManager->Window(S::kInterSecretCode))
                                  : nullptr;
        game && game->Shown())
        game->ShowAtNpc(-1, 0, 0);
    InteractionLock = 0;
}

// Conditions checked before the server is asked. A refusal shows its own line, so the caller adds
// none.
bool InterNpc::CanSelectKind(int kind) {
    const CharacterInfo& own = OwnCharacterInfo();
    switch (kind) {
        // Kind 5 is open only to a player without a guild; RunGranted opens the guild founding
        // window for it.
        case 5:
            if (own.guildId == 0)
                return true;
            SysLine(457);
            return false;
        case 31:
            if (own.guildRank == 6)
                return true;
            SysLine(1912);
            return false;
        case 112: case 113: case 114: {
            // A craft profession is taken once, from the second job grade on.
            const auto& held = CraftServiceLinks().ownProfession;
            const int profession = held ? held() : 0;
            // The order decides the line shown: the grade first, then the same profession, then
            // another one. Kind 113 stands for profession 2, so a player holding 2 gets text 2516
            // and one holding 1 or 3 gets 2517. An unset link counts as no profession.
            if (own.grade < 2)
                SysLine(1634);
            else if (profession == kind - 111)
                SysLine(2516);
            else if (profession != 0)
                SysLine(2517);
            else
                return true;
            return false;
        }
        default:
            return true;
    }
}

int32_t InterNpc::GetSelectExtra(int kind) {
    // These three kinds carry the party number. OnTalkReply names the party for the same three
    // when the answer's value is 200.
    if (kind == 47 || kind == 52 || kind == 154)
        return Call(NpcBoxLinks().partyNumber, 0);
    return 0;
}

// The checks with a text come before the silent one, so a player may read a reason even while an
// earlier choice is still pending.
void InterNpc::SendNpcSelect(int kind) {
    if (kind == 0)
        return;
    if (g_pIFManager && (g_pIFManager->Query(S::kInterMail, Q::kShown) ||
                         g_pIFManager->Query(S::kInterPartySearch, Q::kShown))) {
        SysLine(40);
        return;
    }
    if (UiShell().ScreenWidth() == 800 && kind == 165) {
        SysLine(717);
        return;
    }
    // Level 19 is refused and level 20 goes on. The server can refuse for the same reason with
    // value 2001, shown with the same text in RunGranted.
    if (kind == 176 && OwnCharacterInfo().level < 20) {
        SysLine(4242);
        return;
    }
    // With the box behind a service window, or an answer still due, a further choice is dropped
    // without a line.
    if (hiddenBehind || selectPending)
        return;
    if (const auto& f = NpcBoxLinks().premiumSetKind)
        f(kind);
    uint8_t packet[npc_requests::kTalkSize];
    // The kind is shifted by 2 because types 1 and 2 are the opening and the close: kind 1 travels
    // as 3. OnTalkReply takes the 2 off again.
    npc_requests::BuildTalk(packet, static_cast<uint32_t>(kind + 2),
                            static_cast<uint32_t>(CurrentNpcNumber), GetSelectExtra(kind), 1);
    Send(packet, npc_requests::kTalkSize);
    selectPending = 1;
    LogLine("npc select %d", kind);
}

// Changes nothing on screen; the box and its windows stay until OnCloseAnswer. While a close is
// pending further calls do nothing, so several paths may ask for it.
void InterNpc::SendNpcClose() {
    if (!g_pIFManager || g_pIFManager->m_bNpcTalkPending)
        return;
    uint8_t packet[npc_requests::kTalkSize];
    npc_requests::BuildTalk(packet, 2, static_cast<uint32_t>(CurrentNpcNumber), 0, 0);
    Send(packet, npc_requests::kTalkSize);
    g_pIFManager->m_bNpcTalkPending = 1;
    LogLine("npc close request %d", CurrentNpcNumber);
}

void InterNpc::ShowNpcResult(int code) {
    // Operators also see the raw number, which helps with codes that have no line below.
    if (Call(NpcBoxLinks().operatorFlag, false)) {
        char line[32];
        std::snprintf(line, sizeof line, "RESULT %d", code);
        ScratchLine(line);
    }
    switch (code) {
        case 0: SysLine(519); break;
        case -1: SysLine(1912); break;
        case -2: SysLine(703); break;
        case -3: SysLine(1940); SysLine(1941); break;
        case -4: SysLine(2009); break;
        case -5: SysLine(2010); break;
        case -6: SysLine(260); break;
        case -7: SysLine(3760); break;
        case -8: SysLine(3759); break;
        case -9: SysLine(2892); break;
        case -10: SysLine(2893); break;
        case -11: SysLine(4051); break;
        case 1000: SysLine(3750); break;
        case 2000: SysLine(4241); break;
        case 10000: SysLine(3629); break;
        default: break;
    }
}

// Returns whether the entry may go ahead. Code 1 passes and shows the fee if there is one, and 2
// to 99 pass silently. Codes 100 to 104 are refused with a line, and any other code passes.
bool InterNpc::CheckEntryFee(int64_t code, int64_t fee) {
    if (code == 1) {
        if (fee > 0)
            AmountLine(fee, 229);
        return true;
    }
    if (code >= 2 && code <= 99)
        return true;
    if (code == 100) {
        AmountLine(fee, 669);
        return false;
    }
    if (code == 101 || code == 102) {
        SysLine(2510);
        return false;
    }
    if (code == 103) {
        SysLine(2535);
        return false;
    }
    if (code == 104) {
        SysLine(876);
        return false;
    }
    return true;
}

// Turns the menu's mode into the value the server expects, which depends on the NPC. Mode -1 means
// no particular choice and becomes 1 in all three branches.
void InterNpc::SendEntryRequest(int32_t npc, int mode) {
    if (npc == 0)
        return;
    uint16_t value = 0, flag = 0;
    if (npc == 73) {
        // Modes 0 to 4 become 2 to 6, modes 5 to 10 all become 8, and 50 becomes 7; anything else
        // is 0. Mode 3, for example, is sent as 5.
        value = mode == -1 ? 1 : mode >= 0 && mode <= 4 ? static_cast<uint16_t>(mode + 2)
              : mode >= 5 && mode <= 10                  ? 8
              : mode == 50                                ? 7
                                                          : 0;
    } else if (npc == 75) {
        // The mode names the dungeon map; the instance dungeon admits it (without one, none).
        const int map = mode == 1 ? 21001 : mode == 2 ? 21201 : mode == 3 ? 21401 : 0;
        // The request is dropped here, before a packet is built, when CanEnter says no.
        auto* dungeon = dynamic_cast<InstanceDungeon*>(InstanceDungeonObject());
        if (!dungeon || !dungeon->CanEnter(map))
            return;
        value = static_cast<uint16_t>(mode == -1 ? 1 : mode);
    } else {
        value = static_cast<uint16_t>(mode == -1 ? 1 : mode);
        // The flag is raised only for mode 1 at these NPCs; with any other mode they send 0.
        if (mode == 1 && (npc == 195 || npc == 198 || (npc >= 204 && npc <= 211)))
            flag = 1;
    }
    uint8_t packet[npc_requests::kEntrySize];
    npc_requests::BuildEntry(packet, value, flag);
    Send(packet, npc_requests::kEntrySize);
}

// The request is recorded, with its time, and the loading screen started before the packet goes
// out, so both are in place when an answer arrives.
void InterNpc::SendMapWarp(int32_t npc, uint32_t map) {
    warpRequest.map = static_cast<int32_t>(map);
    warpRequest.pending = 1;
    warpRequest.npc = npc;
    warpRequest.sentAt = platform::base::GetTickCount();
    if (const auto& f = NpcBoxLinks().startLoadingScreen)
        f(static_cast<int>(map));
    uint8_t packet[npc_requests::kWarpSize];
    npc_requests::BuildWarp(packet, map);
    Send(packet, npc_requests::kWarpSize);
    LogLine("npc warp request %u", map);
}

// The map number is left as it was, so pending is what tells whether a warp is still awaited.
void InterNpc::ClearWarpRequest() {
    warpRequest.pending = 0;
    warpRequest.npc = 0;
    warpRequest.sentAt = 0;
}

void InterNpc::OnConfirmResult(const uint8_t* p, int length) {
    // Two 32-bit numbers, at 6 and 10, are read next, which takes 14 bytes in all. A shorter
    // packet leaves the confirm frame open.
    if (length < 6 + 8)
        return;
    const int32_t code = S32(p, 6), amount = S32(p, 10);
    if (code == -9) {
        SysLine(3384);
    } else if (code == -8) {
        SysLine(260);
    } else if (code == 1) {
        SysLine(3406);
        if (amount > 0) {
            char line[MsgTable::kTextSize];
            std::snprintf(line, sizeof line, "%d%s", amount, MainTextTable().GetText(229));
            safe_sprintf(MainTextTable().GetText(1019),
                         static_cast<int>(MsgTable::kTextSize), "%s", line);
            SysLine(static_cast<int>(1019));
        }
    }
    // Any readable result closes the frame, a code without a line included.
    ShowConfirm(false);
}

void InterNpc::OnTalkReply(const uint8_t* p, int length) {
    NpcTalkReply r;
    // A short answer changes nothing: not even the pending flag.
    if (!NpcTalkReply::Read(p, length, &r)) {
        LogLine("npc talk answer too short : %d", length);
        return;
    }
    // Cleared before the character is compared, so any readable answer allows the next close
    // request.
    if (g_pIFManager)
        g_pIFManager->m_bNpcTalkPending = 0;
    if (r.id != OwnCharacterId())
        return;
    const uint32_t t = r.type;
    // These types are not handled here, and they leave a pending choice pending.
    if (t == 0 || t == 101 || t == 102 || t == 103 || t == 122 || t == 146)
        return;
    // Form 2 is a warp whatever the type says, so it is tested before the opening, the close and
    // the menu kinds.
    if (r.form == 2) {
        ObjectDebugPrint("Warp Info : type:%d npcid:%d mapid:%d \n", 2, r.npc, r.map);
        SendMapWarp(CurrentNpcNumber, r.map);
        return;
    }
    // Type 1 answers the request to talk. Result 1 opens the box, result 2 shows a line, and other
    // results do nothing.
    if (t == 1) {
        if (r.result == 2) {
            SysLine(949);
        } else if (r.result == 1) {
            // A new talk puts away the parcel window an earlier talk opened.
            if (NpcBoxLinks().parcelWindow)
                NpcBoxLinks().parcelWindow(false);
            ShowNpcBox(static_cast<int32_t>(r.npc), 1);
            InteractionLock = 1;
            talkOpen = 1;
        }
        return;
    }
    // From here on the answer is to a choice or a close, so the menu may be used again.
    selectPending = 0;
    if (t == 2) {
        OnCloseAnswer(r);
        return;
    }
    const int kind = t > 0xFFFFu ? -1 : static_cast<int>(t) - 2;  // no kind is above 0xFFFF
    // The server grants a choice by sending its type back as the result: kind 4 goes out as 6 and
    // is granted by 6. Type 20, kind 18, is granted by any result from 0 up.
    const bool granted = t == 20 ? r.result >= 0 : r.result == static_cast<int32_t>(t);
    if (!granted) {
        if (t == 20) {
            SysLine(1940);
            // These three types are refused without a line to the player; only the log records it.
            SysLine(1941);
        } else if (t != 47 && t != 105 && t != 138) {
            ShowNpcResult(r.result);
        }
        LogLine("npc choice %d refused : %d", kind, r.result);
    } else {
        LogLine("npc choice %d granted", kind);
        RunGranted(kind, r, p, length);
    }
    // Applies after a grant and a refusal alike. The party number picks the name: party 2 gives
    // text 3561, which is put into text 3571.
    if ((kind == 47 || kind == 52 || kind == 154) && r.value == 200) {
        const int party = Call(NpcBoxLinks().partyNumber, 0);
        hudbuffs::ScratchLineName(3571, MainTextTable().GetText(static_cast<uint32_t>(3559 + party)));
    }
}

// Result 2 is the plain close; another result first shows its reason. The talk is wound up in
// either case.
void InterNpc::OnCloseAnswer(const NpcTalkReply& r) {
    if (r.result != 2)
        ShowNpcResult(r.result);
    if (Call(NpcBoxLinks().cursorHoldsItem, false))
        Run(NpcBoxLinks().dropCursorItem);
    // ShowNpcBox is a switch, so calling it with no talk open would open the box instead of
    // closing it.
    if (Shown() || hiddenBehind)
        ShowNpcBox(static_cast<int32_t>(r.npc), 1);
    if (NpcBoxLinks().parcelWindow)
        NpcBoxLinks().parcelWindow(false);
    // Cleared here as well, because ShowNpcBox is skipped when no talk was open.
    InteractionLock = 0;
    AdjustExitHold(-1);
    // Sent after the windows, the lock and the exit hold are dealt with, so that receivers find
    // the talk already over.
    BroadcastObjectMessage(kWoundDownMessage, 1, 0);
    talkOpen = 0;
    LogLine("npc talk closed : %d, lock %d", r.result, InteractionLock);
    LogLine("npc talk with %u ended", r.npc);
}

// The window receives the box's position and the NPC number; arg is passed on for the window to
// interpret. With hide false the box stays visible beside it.
void InterNpc::Open(NpcServiceWindow w, int arg, bool hide) {
    const NpcServiceOps& ops = NpcServiceRegistration(w);
    OBJECT* window = Service(w);
    if (!window || !ops.showAtNpc) {
        // A service this client does not have: the talk ends rather than hang open.
        SendNpcClose();
        return;
    }
    ops.showAtNpc(window, CurrentNpcNumber, frame_->x, frame_->y, arg);
    if (hide)
        Hide();
}

// A kind handled in the switch returns from there. Those that break out, because no case names
// them or their link is not installed, go on to the fee kinds, the manager's windows, the instance
// dungeon and the list of absent owners, in that order.
void InterNpc::RunGranted(int kind, const NpcTalkReply& r, const uint8_t* p, int length) {
    const int32_t npc = CurrentNpcNumber;
    const CharacterInfo& own = OwnCharacterInfo();
    switch (kind) {
        case 1: {
            auto* shop = dynamic_cast<InterNPCTrans*>(Service(W::kShop));
            if (!shop) {
                SendNpcClose();
                return;
            }
            // Only an NPC whose menu holds the shop fills it.
            for (int n = 0; n < kNpcMenuEntries; ++n)
                if (kinds[n] == 1)
                    shop->FillGoods(p, length);
            shop->ShowAtNpc(npc, frame_->x, frame_->y);
            // Zero means the answer carried no rate, so the earlier one stays in force.
            if (r.shopRate != 0)
                NpcShopRate = r.shopRate;
            Hide();
            return;
        }
        case 2:
            // An uninstalled link counts as false, so the talk ends just as when the quest box
            // does not open.
            if (!Call(NpcBoxLinks().openQuestBox, false, npc)) {
                SendNpcClose();
                return;
            }
            Hide();
            return;
        case 3: Open(W::kStore); return;
        case 4: Open(W::kEnchant); return;
        case 5: Open(W::kGuildFounding); return;
        case 6: Open(W::kAging); return;
        case 7: Entry(-1); Hide(); return;
        case 10:
            if (Call(NpcBoxLinks().serverKind, 0) == 3)
                Hide();
            else
                SysLine(1781);
            return;
        case 12: Open(W::kCombination); return;
        case 13:
            if (npc == 1)
                Warp(1201);
            else
                Entry(-1);
            return;
        case 14: Warp(801); return;
        case 15:
            // One menu kind leads to different places: NPCs 30 and 31 warp to maps of their own,
            // 75, 125, 191 and 247 ask for an entry, and the rest warp to 101.
            if (npc == 30) Warp(301);
            else if (npc == 31) Warp(201);
            else if (npc == 75) Entry(2);
            else if (npc == 125 || npc == 191 || npc == 247) Entry(1);
            else Warp(101);
            return;
        case 17: Open(W::kAttribute); return;
        case 18: Open(W::kItemLock); return;
        case 19: Warp(2301); return;
        case 20: case 51: Entry(-1); return;
        // The player's job grade serves as the entry mode.
        case 21: Entry(own.grade); return;
        case 23: case 27: case 28: SendNpcClose(); return;
        case 24: Open(W::kPetEnchant); return;
        case 25:
            // A missing service also goes to Open, which then ends the talk. With the window
            // present, a pet must be summoned.
            if (!Service(W::kPetItemUse) || Call(NpcBoxLinks().petSummoned, false))
                Open(W::kPetItemUse);
            else
                SysLine(1622);
            return;
        case 26: Open(W::kPetStorage); return;
        case 30:
            if (npc == 56 || npc == 60)
                Warp(1201);
            return;
        case 31:
            // The rank is checked again because it may have changed since the choice was sent.
            if (own.guildRank == 6)
                Open(W::kGuildUniform, 1);
            return;
        case 34: Entry(50); return;
        case 35: Open(W::kGuildWearSynthesis, 1); return;
        case 36: case 47: Entry(1); return;
        case 43: case 48: case 50: Entry(2); return;
        case 49: case 92: Entry(3); return;
        case 60:
            // The fee is passed as 0, so no amount line appears even for code 1.
            if (CheckEntryFee(r.value, 0))
                Warp(23001);
            return;
        case 61:
            if (npc == 162)
                Entry(-1);
            else
                Warp(101);
            return;
        case 90: Fee(r.value, 1250, 2); return;
        case 91: Fee(r.value, 0, 1); return;
        case 53: {
            // The number-card game is the manager's window, opened for the party's leader.
            auto* game = g_pIFManager ? dynamic_cast<InterSecretCode*>(
                                            g_pIFManager->Window(S::kInterSecretCode))
                                      : nullptr;
            if (!game) {
                SendNpcClose();
            } else if (OwnLeadsParty()) {
                game->ShowAtNpc(npc, frame_->x, frame_->y);
                Hide();
            } else {
                SysLine(2366);
            }
            return;
        }
        case 94: Open(W::kOutfitExchange); return;
        case 112: case 113: case 114:
            // Kinds 112, 113 and 114 open the window for professions 1, 2 and 3, the numbering
            // CanSelectKind compares with.
            Open(W::kCraftProfession, kind - 111);
            return;
        case 115: Open(W::kGuildWarEnter); return;
        case 116: Open(W::kGuildWarRank); return;
        case 117: Open(W::kGuildWarCancel); return;
        case 121: case 122: Open(W::kManufactureUnion, kind - 120); return;
        case 129: Open(W::kItemSeal); return;
        case 130:
            if (own.grade >= 3)
                Open(W::kBloodBattle, 0, false);
            else
                SysLine(3273);
            return;
        case 146: Open(W::kAccessoryUpgrade); return;
        case 147: Open(W::kAccessoryDisassemble); return;
        case 148:
            // Only value 1 leads on to an entry; 101 shows a line, and other values do nothing.
            if (r.value == 101) {
                SysLine(3327);
            } else if (r.value == 1) {
                SysLine(3328);
                Entry(4);
            }
            return;
        case 149:
            if (!NpcBoxLinks().parcelWindow) {
                SendNpcClose();
                return;
            }
            NpcBoxLinks().parcelWindow(true);
            Hide();
            return;
        case 150: ShowConfirm(true); return;
        case 151: SysLine(3466); Entry(1); return;
        case 152: SysLine(3467); Entry(1); return;
        case 155: SysLine(3472); Entry(1); return;
        case 156: SysLine(3473); Entry(2); return;
        case 159: SysLine(r.value == 1 ? 3527 : 3528); return;
        case 166: Warp(101); return;
        case 168: Open(W::kArenaWar); return;
        case 169: Warp(11201); return;
        case 170: {
            // A bare header: the opcode is 3 and the length word stays 0.
            uint8_t packet[6] = {};
            PutU16(packet + 2, 3);
            Send(packet, 6);
            return;
        }
        case 171:
            // Both conditions must hold: level 120 with grade 6 is still turned away.
            if (own.level >= 120 && own.grade >= 7) {
                SysLine(4006);
                Entry(1);
            } else {
                SysLine(4007);
            }
            return;
        case 172: case 173: Open(W::kLottery, kind == 172 ? 160 : 176); return;
        // Opens the repair window with 13, leaves the box visible and asks for the close at once.
        // Kind 175 opens the same window with 1 and keeps the talk going.
        case 174: Open(W::kRepair, 13, false); SendNpcClose(); return;
        case 175: Open(W::kRepair, 1); return;
        case 176:
            // A granted choice can still carry a refusal in its value: 2000 and 2001 show a line,
            // and the market opens only for other values.
            if (r.value == 2000)
                SysLine(4241);
            else if (r.value == 2001)
                SysLine(4242);
            else if (const auto& f = NpcBoxLinks().openMarket) {
                f();
                Hide();
            } else {
                SendNpcClose();
            }
            return;
        case 177: Open(W::kCostumeUpgrade); return;
        case 178: Open(W::kCostumeDisassemble); return;
        case 179: Open(W::kCostumeTransference); return;
        // The marriage NPC's divorce: the break-up box for a married couple.
        case 140: Run(NpcBoxLinks().divorce); return;
        case 142:
            if (g_pIFManager && g_pIFManager->Window(S::kInterGibo)) {
                g_pIFManager->ToggleWindow(S::kInterGibo, kGiboDisassemblyFrame);
                Hide();
                return;
            }
            // Without the window the kind goes on to the list of absent owners below, which ends
            // the talk.
            break;
        // The marriage NPC: the windows open (or the request goes) and the talk ends.
        case 137: case 138: case 139:
            if (const auto& f = kind == 137   ? NpcBoxLinks().marriageApplication
                                : kind == 138 ? NpcBoxLinks().ceremonyRequest
                                              : NpcBoxLinks().weddingRing) {
                // For kind 138 the close is asked before the link runs, for 137 and 139 after it.
                if (kind == 138)
                    SendNpcClose();
                f();
                if (kind != 138)
                    SendNpcClose();
                return;
            }
            break;
        default:
            break;
    }
    // Odd and even kinds take their fees from separate tables, two kinds to a step. Kind 67 gives
    // index (67 - 63) / 2 = 2 and so 25000; kind 68 gives index 2 and 12500, half of it. Kind 80
    // is the only even kind passing 1 as the last argument.
    if (kind >= 63 && kind <= 80) {
        static const int64_t kOddFees[] = {5000, 15000, 25000, 35000, 45000,
                                           55000, 65000, 75000, 85000};
        static const int64_t kEvenFees[] = {2500, 7500, 12500, 17500, 22500,
                                            27500, 32500, 37500, 42500};
        if (kind % 2 == 1)
            Fee(r.value, kOddFees[(kind - 63) / 2], 1);
        else
            Fee(r.value, kEvenFees[(kind - 64) / 2], kind == 80 ? 1 : 2);
        return;
    }
    // Medicine making and the mixture frame are the manager's windows; the talk stays open
    // with them. Without its window (a manager built without the crafting windows) the talk
    // ends, as for any kind nothing answers.
    if (kind == 93 || kind == 141) {
        const S slot = kind == 93 ? S::kInterMedicineMaking : S::kInterGibo;
        if (g_pIFManager && g_pIFManager->Window(slot))
            g_pIFManager->ToggleWindow(slot, 1);
        else
            SendNpcClose();
        return;
    }
    // The dungeon NPCs' answers are the instance dungeon's.
    if (auto* dungeon = dynamic_cast<InstanceDungeon*>(InstanceDungeonObject())) {
        // The NPC number comes from the answer, not from CurrentNpcNumber.
        const int n = static_cast<int>(r.npc);
        switch (kind) {
            case 52:
                // The dungeon judges the value first; only if it agrees is the entry requested.
                if (dungeon->CheckValue(r.value))
                    Entry(-1);
                return;
            case 54: dungeon->Answer1(r.value, n); return;
            case 55: dungeon->Answer2(r.value, n); return;
            case 56: dungeon->Answer3(r.value, n); return;
            case 57: dungeon->Answer4(r.value, n); return;
            case 58: dungeon->Answer5(r.value, n); return;
            case 59: dungeon->SendNpcClose(n); return;
            case 154: dungeon->ShowValueText(r.value); return;
            default: break;
        }
    }
    // The dungeon answers without a dungeon, and the marriage and disassembly kinds whose
    // owners are not installed: the talk ends.
    static const int kAbsent[] = {52, 54, 55, 56, 57, 58, 59, 137, 138, 139, 140, 142, 154};
    // With a dungeon present, kinds 52, 54 to 59 and 154 have returned above, so they arrive here
    // only without one.
    for (int k : kAbsent)
        if (k == kind) {
            SendNpcClose();
            return;
        }
}

CLIENT_LINK_TABLE(NpcBoxLinkSet, NpcBoxLinks(), startLoadingScreen, petSummoned, serverKind,
                  partyNumber, operatorFlag, premiumSetKind, cursorHoldsItem, dropCursorItem,
                  divorce, marriageApplication, ceremonyRequest, weddingRing, parcelWindow,
                  openQuestBox, closeQuestBox, openMarket);
