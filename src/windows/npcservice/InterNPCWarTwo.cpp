/*
 * Runs the second war stage's screen display and its share of the server's packets. Packets reach
 * OnMessage as copies and pass through DispatchPacket to handlers that change the stored state,
 * show notices or call the links; the update message then counts the capture down, and the draw
 * message paints traps, gauges and the result from that state. The rest of the client is reached
 * through WarTwoWindow(), whose links are tested before each call because they may be unset.
 * BeginHud and ResetHud bracket a war, and ShowResult ends the gauges and starts the timed
 * picture. The two side bearers live outside the window, in a pair that its constructor,
 * destructor and ResetHud put back to the default.
 */
#include "windows/npcservice/InterNPCWarTwo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

#include "character/CharacterEffects.h"
#include "framework/FrameClock.h"
#include "framework/GameDataTables.h"
#include "framework/Log.h"
#include "framework/LogMgr.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "net/PacketDispatcher.h"
#include "net/PacketFields.h"
#include "platform/base/Clock.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/UiDraw.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "ui/controls/Board.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/ManagerCalls.h"
#include "windows/npcservice/CBloodBattle.h"
#include "windows/npcservice/InterWar.h"
#include "windows/npcservice/InterWarStateMap.h"
#include "windows/npcservice/NpcServiceWindows.h"
#include "framework/LinkTables.h"

namespace {

using packet_fields::S16;
using packet_fields::U16;
using packet_fields::U32;

// The order matters: DrawResult picks 0 when the own side won, 1 when it lost and 2 for a draw.
constexpr const char* kResultPictures[3] = {"..\\datas\\interface\\DATA\\war_msg_win.bmp",
                                            "..\\datas\\interface\\DATA\\war_msg_lose.bmp",
                                            "..\\datas\\interface\\DATA\\war_msg_draw.bmp"};
constexpr const char* kGaugeBox = "..\\datas\\interface\\DATA\\force_war_2nd_gage_box.bmp";
constexpr const char* kGaugeBar = "..\\datas\\interface\\DATA\\force_war_2nd_gage_bar.bmp";
constexpr const char* kCastingOuter = "..\\datas\\interface\\DATA\\Casting_Gage_Outer.bmp";
constexpr const char* kCastingInner = "..\\datas\\interface\\DATA\\Casting_Gage_Inner.bmp";
constexpr const char* kBoardImage =
    "..\\datas\\interface\\DATA\\force_war_2nd_point_condition.bmp";
// One width for each column that FillBoards writes: the name first, then six numbers.
constexpr int kPointColumns[7] = {95, 33, 33, 33, 35, 40, 40};
constexpr int kKeyClass = 120;
constexpr int kCapsLock = 0x3A;
constexpr uint32_t kResultMs = 10000;
// The text table entry that Compose overwrites with every notice, so nothing lasting may be kept
// in it.
constexpr uint32_t kNoticeScratch = 590;
constexpr int kNameSize = 14;
// Byte offsets inside the guard record, which itself starts 6 bytes into the body: the hit points
// at 8 are body byte 14.
constexpr int kStatusHp = 8, kStatusMaxHp = 12, kStatusOwner = 64;
constexpr int kNoticeMs = 5000;


const WarTwoLinks& L() {
    return WarTwoWindow();
}

// Side numbers come straight from packets, so this test stands before each use of one as an array
// index or as a name.
bool IsSide(uint32_t side) {
    return side == 1 || side == 2;
}
// Any value but 1 gives side 2's name, so callers holding a packet value check IsSide first.
const char* SideName(uint32_t side) {
    return MainText(side == 1 ? 532 : 533);
}

// Text `text` formatted with the arguments into the scratch line 590, shown as a war notice
// (mode 2) for `ms` or as a system line (mode 1). The text is the server's choice of entry: its
// conversions take only the arguments they fit.
void Compose(int text, std::initializer_list<TraceArg> args, int mode, int ms = kNoticeMs) {
    // The line is built inside the text table because ShowWarNotice is given an entry number, not
    // a string.
    char* scratch = MainTextTable().GetText(kNoticeScratch);
    FormatTraceText(MainText(text), args.begin(), args.size(), scratch, MsgTable::kTextSize);
    ShowWarNotice(static_cast<int>(kNoticeScratch), mode, static_cast<uint32_t>(ms));
}

// Without a link the result is -1, which no 16-bit packet header id can equal, so the tests of the
// header id for "own" then fail.
int OwnId() {
    return L().ownId ? L().ownId() : -1;
}

// Whole seconds, rounded down. The capture start and the current time both use it, so the
// countdown steps on second boundaries: started at 10900 ms, it drops by one at 11000 ms.
int WholeFrameSeconds() {
    return static_cast<int>(GetFrameTime() / 1000);
}

}  // namespace

// Built on first use, so other code can fill in links before the window exists.
WarTwoLinks& WarTwoWindow() {
    static WarTwoLinks links;
    return links;
}

SideBearerPair& SideBearers() {
    static SideBearerPair pair;
    return pair;
}

namespace {
InterNPCWarTwo* g_secondStage = nullptr;
}

// Null before the window is constructed and again after it is destroyed, so callers must test it.
InterNPCWarTwo* TheSecondStage() {
    return g_secondStage;
}

InterNPCWarTwo::InterNPCWarTwo(OBJECT* warWindow) {
    classId = ObjectClassId::kInterface;
    layer = 12;
    owner = warWindow;
    UiShell().AddKeyHandler(kCapsLock, this);
    for (int i = 0; i < 3; ++i)
        resultPictures[i] = UiShell().LoadInterfaceTexture(kResultPictures[i], true);
    gaugeBox = UiShell().LoadInterfaceTexture(kGaugeBox, true);
    gaugeBar = UiShell().LoadInterfaceTexture(kGaugeBar, true);
    castingOuter = UiShell().LoadInterfaceTexture(kCastingOuter, true);
    castingInner = UiShell().LoadInterfaceTexture(kCastingInner, true);
    const int W = UiShell().ScreenWidth(), H = UiShell().ScreenHeight();
    // Only a first position, 40% across and 30% down the screen; PlaceBoard sets it again at each
    // key press.
    boardFrame = CreateFrameWindow(this, 0.4f * static_cast<float>(W), 0.3f * static_cast<float>(H),
                                   kBoardImage, 0, 0, 0, 0);
    // The totals and both point boards are made only when the frame was, which is why later code
    // tests each of these pointers before use.
    if (boardFrame) {
        AddFrameKeyHandler(kKeyClass, boardFrame);
        boardFrame->visible = 0;
        totals[0] = CreateStatic(this, boardFrame, 114, 25, 25, 25, "0", 0, 0xFFFFFFFFu, 0, 0);
        totals[1] = CreateStatic(this, boardFrame, 540, 25, 25, 25, "0", 0, 0xFFFFFFFFu, 0, 0);
        boards[0] = CreateBoardOnPage(this, boardFrame, 0, 16, 95, 307, 210, kPointColumns, 7, 23, 0);
        boards[1] =
            CreateBoardOnPage(this, boardFrame, 0, 345, 94, 307, 210, kPointColumns, 7, 23, 0);
    }
    // Both helpers are made whether or not the board frame was; DispatchPacket, BeginHud and
    // ResetHud use them without a null test.
    guardWarp = new InterWarpToGuard(this);
    stateMap = new InterWarStateMap(this);
    SideBearers() = SideBearerPair{};
    visible = 1;
    g_secondStage = this;
}

InterNPCWarTwo::~InterNPCWarTwo() {
    // If a newer window has already registered itself, the older one's destruction must not clear
    // that entry.
    if (g_secondStage == this)
        g_secondStage = nullptr;
    SideBearers() = SideBearerPair{};
    FreeTraps();
    // The shared effect belongs to no marker, so FreeTraps does not reach it and it needs its own
    // release.
    FxRelease{}(sharedTrap);
    sharedTrap = nullptr;
    DeleteOwnedObjects();
}

// Splits a packet into its 6-byte header (id, opcode, body size, 16 bits each) and the body. Each
// case checks the body size before reading fixed fields or leaves that to its handler, so a short
// packet is dropped without changing state.
void InterNPCWarTwo::DispatchPacket(const uint8_t* packet, int length) {
    if (!packet || length < 6)
        return;
    const uint16_t headerId = U16(packet, 0);
    const uint16_t opcode = U16(packet, 2);
    // The smaller of the announced and the received size counts. A packet announcing 46 body bytes
    // of which 32 arrived is handled as 32, so its name is left out.
    const int size = std::min<int>(U16(packet, 4), length - 6);
    const uint8_t* body = packet + 6;
    switch (opcode) {
        case ForceWarOpcode::kMessage:
            if (size >= kForceWarMessageSize + kNameSize) {
                // One byte longer than the field and zero-filled, so a name that uses all 14 bytes
                // still ends in a zero.
                char name[kNameSize + 1] = {};
                std::memcpy(name, body + kForceWarMessageSize, kNameSize);
                OnWarMessage(headerId, ForceWarMessage::Read(body), name);
            } else if (size >= kForceWarMessageSize) {
                OnWarMessage(headerId, ForceWarMessage::Read(body), "");
            }
            return;
        case ForceWarOpcode::kMembers: OnMembers(body, size); return;
        case ForceWarOpcode::kMember:
            if (size >= kWarMemberRecordSize)
                OnMember(body);
            return;
        case WarTwoOpcode::kGuardWarp:
            // Four bytes per guard post; the flags are set before the window is shown, so it opens
            // with the new availability.
            if (size >= 4 * kGuardPosts) {
                uint32_t flags[kGuardPosts];
                for (int i = 0; i < kGuardPosts; ++i)
                    flags[i] = U32(body, 4 * i);
                guardWarp->SetAvailability(flags);
                guardWarp->Show(true);
            }
            return;
        case WarTwoOpcode::kGuardState:
            if (size >= kGuardStateSize)
                std::memcpy(stateMap->guardState.bytes, body, kGuardStateSize);
            return;
        case WarTwoOpcode::kMapMarker:
            if (size >= kWarMapMarkerSize)
                stateMap->UpsertMarker(WarMapMarker::Read(body));
            return;
        case WarTwoOpcode::kGuardStatus: OnGuardStatus(body, size); return;
        case WarTwoOpcode::kRelic: OnRelic(headerId, body, size); return;
        case WarTwoOpcode::kCasting: OnCasting(headerId, body, size); return;
        case WarTwoOpcode::kCarried:
            if (size >= 1)
                carried = body[0];
            return;
        case WarTwoOpcode::kZoneMark: OnZoneMark(headerId, body, size); return;
        default: return;
    }
}

// The pair of sub and b selects the event, and c and d select its step; combinations not listed
// here change nothing. Numbers are used as sent, but a side is checked before it is named in a
// text or used as an index.
void InterNPCWarTwo::OnWarMessage(uint16_t headerId, const ForceWarMessage& m, const char* name) {
    if (m.sub == 9 && m.b == 13) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", static_cast<int>(m.e));
        if (totals[0])
            totals[0]->SetText(text, false);
        std::snprintf(text, sizeof text, "%d", static_cast<int>(m.f));
        if (totals[1])
            totals[1]->SetText(text, false);
    } else if (m.sub == 9 && m.b == 15) {
        if (m.c == 0) {
            if (m.d == 1) {
                captureTotal = static_cast<int>(m.e);
                // A length that turns negative in the cast shows as 0 seconds left.
                captureRemaining = std::max(0, captureTotal);
                captureStart = WholeFrameSeconds();
                captureOn = true;
                LogLine("war two capture : %d s", captureTotal);
            } else if (m.d == 0) {
                Compose(3747, {}, 1);
            } else if (m.d == 3 && IsSide(m.f)) {
                Compose(3624, {TraceArg(SideName(m.f)), TraceArg(name)}, 2);
            } else if (m.d == 4 && IsSide(m.f)) {
                Compose(3625, {TraceArg(SideName(m.f))}, 2);
            }
        } else if (m.c == 1 && m.d == 1) {
            // The bar grows from frame to frame, so its width goes back to zero here for the next
            // capture to start empty.
            captureWidth = 0;
            captureOn = false;
            // The owner is stored even when it is neither 1 nor 2; only the notices and the
            // guardFlag call need a real side.
            flagOwner = static_cast<int>(m.f);
            if (IsSide(m.f)) {
                Compose(3626, {TraceArg(SideName(m.f))}, 2, 8500);
                Compose(3628, {TraceArg(SideName(m.f))}, 2, 8500);
                if (L().guardFlag)
                    L().guardFlag(headerId, static_cast<int>(m.f));
            }
            holdingSide = 0;
            if (L().guardMessage)
                L().guardMessage(headerId, 1, 0);
        } else if (m.c == 1 && m.d == 0) {
            captureWidth = 0;
            captureOn = false;
            if (IsSide(m.f))
                Compose(3627, {TraceArg(SideName(m.f))}, 2);
        }
    } else if (m.sub == 9 && m.b == 17) {
        const int id = static_cast<int>(m.d);
        // Step 1 records a new bearer, step 0 clears the bearer and the mark, and step 3 only
        // announces, leaving the pair as it is.
        if (m.c == 1) {
            SetSideBearer(static_cast<int>(m.e), id);
            if (L().sideMark)
                L().sideMark(id, static_cast<int>(m.e));
            if (id == OwnId())
                Compose(3724, {}, 1);
            if (IsSide(m.e))
                Compose(3723, {TraceArg(SideName(m.e)), TraceArg(name)}, 2);
        } else if (m.c == 0) {
            // The check keeps e - 1 within the two entries: side 1 clears entry 0, side 2 entry 1.
            // The value -1 stands for no bearer.
            if (IsSide(m.e))
                SideBearers().id[m.e - 1] = -1;
            if (L().sideMark)
                L().sideMark(id, 0);
        } else if (m.c == 3 && IsSide(m.e)) {
            Compose(3722, {TraceArg(SideName(m.e)), TraceArg(name)}, 2);
        }
    } else if (m.sub == 10 && m.b == 8) {
        // Tests the link once for all the gate calls below.
        const auto open = [](int group) {
            if (L().openGate)
                L().openGate(group);
        };
        // With c 2, d 1 opens groups 1 and 2, and d 2 opens groups 5 and 6. With c 3, d 1 opens
        // group 0 and d 2 group 7.
        if (m.c == 2) {
            if (m.d == 1) {
                open(1);
                open(2);
                Compose(3719, {TraceArg(SideName(2)), TraceArg(SideName(1))}, 2, 17000);
                Compose(3720, {TraceArg(SideName(1))}, 2, 6000);
            } else if (m.d == 2) {
                open(5);
                open(6);
                Compose(3719, {TraceArg(SideName(1)), TraceArg(SideName(2))}, 2, 17000);
                Compose(3720, {TraceArg(SideName(2))}, 2, 6000);
            }
            // Groups 3 and 4 open for any d, so they stay outside the choice above.
            open(3);
            open(4);
        } else if (m.c == 3) {
            if (m.d == 1)
                open(0);
            else if (m.d == 2)
                open(7);
        }
    } else if (m.sub == 10 && m.b == 10) {
        if (L().sideMark)
            L().sideMark(headerId, 0);
        // The guard is named by c here, while the header id is the object whose side mark was just
        // removed.
        if (L().guardMessage)
            L().guardMessage(static_cast<int>(m.c), 1, static_cast<int>(m.d));
        // Anything but side 1 or 2 is stored as 0, meaning that no side holds it.
        holdingSide = IsSide(m.d) ? static_cast<int>(m.d) : 0;
        if (IsSide(m.d))
            Compose(3725, {TraceArg(SideName(m.d)), TraceArg(name)}, 2);
    }
}

void InterNPCWarTwo::OnGuardStatus(const uint8_t* body, int size) {
    if (size < kGuardStatusSize)
        return;
    // Read as signed, so a negative count runs the loop zero times.
    const int count = static_cast<int32_t>(U32(body, 0));
    const int npc = S16(body, 4);
    const uint8_t* record = body + 6;
    // One record whatever the count says; a count above one applies it again. A repeat that
    // found the guard's side already the record's changes nothing more, so the repeats stop
    // there, and never pass a few: the count is the server's, up to two thousand million.
    const int repeats = std::min(count, kGuardStatusRepeats);
    for (int i = 0; i < repeats; ++i) {
        // The hit points are applied first, even when the side has not changed; a missing link or
        // a false result ends the handling.
        if (!L().guardHp || !L().guardHp(npc, U32(record, kStatusHp), U32(record, kStatusMaxHp)))
            return;
        const int side = record[kStatusOwner];
        // A missing link gives -1, which stops here just as an unchanged side does, so the notice
        // goes out only for a change of side.
        const int current = L().guardSide ? L().guardSide(npc) : -1;
        if (current < 0 || current == side)
            return;
        if (L().guardMessage)
            L().guardMessage(npc, 2, side);
        if (IsSide(static_cast<uint32_t>(side)))
            Compose(3612, {TraceArg(SideName(static_cast<uint32_t>(side)))}, 1);
    }
}

void InterNPCWarTwo::OnRelic(uint16_t headerId, const uint8_t* body, int size) {
    if (size < kRelicSize)
        return;
    const int code = static_cast<int>(U32(body, 16));
    // The mark comes first for every player; if it is refused, neither the motion nor the text
    // follows.
    if (!L().zoneMark || !L().zoneMark(headerId, code))
        return;
    if (code == 11 && L().relicMotion)
        L().relicMotion(headerId);
    if (headerId != OwnId())
        return;
    // Turns the code into a distance from the first relic in the item table. If that relic stands
    // at index 100, code 33 gives offset 2 and names item 102. Other codes are marked above but
    // give no text.
    int offset = -1;
    switch (code) {
        case 11: offset = 0; break;
        case 22: offset = 1; break;
        case 33: offset = 2; break;
        case 44: offset = 3; break;
        default: return;
    }
    // The relics are consecutive entries of the item table from the first one: an entry past
    // the table's end names nothing.
    const TableVector<ItemRecord>& items = GameData().items;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].Id() == kFirstRelicItem) {
            if (i + static_cast<size_t>(offset) >= items.size())
                return;
            // The local copy keeps the characters alive until Compose has formatted them.
            const std::string relic(items[i + static_cast<size_t>(offset)].Name());
            Compose(3622, {TraceArg(relic.c_str())}, 1);
            return;
        }
}

// Mode 1 starts the own gauge; modes 2 and 3 end it, each with its own system line. The casting
// link sees every player's mode first, and a false result stops the rest.
void InterNPCWarTwo::OnCasting(uint16_t headerId, const uint8_t* body, int size) {
    if (size < 1)
        return;
    const int mode = body[0];
    if (!L().casting || !L().casting(headerId, mode))
        return;
    const bool own = headerId == OwnId();
    if (mode == 1) {
        if (own)
            castingOn = true;
        return;
    }
    // Another player's mode 2 or 3 must leave the own gauge running. A mode outside 1 to 3 clears
    // it whoever sent it.
    if (own || (mode != 2 && mode != 3)) {
        castingOn = false;
        castingWidth = 0;
    }
    if (own && mode == 2)
        SystemLine(3621);
    else if (own && mode == 3)
        SystemLine(3620);
}

void InterNPCWarTwo::OnZoneMark(uint16_t headerId, const uint8_t* body, int size) {
    if (size < kZoneMarkHeader)
        return;
    // Only the ids that arrived, whatever the count says.
    const int count = std::max(0, std::min<int>(S16(body, 2), (size - kZoneMarkHeader) / 2));
    const int own = OwnId();
    for (int i = 0; i < count; ++i) {
        const int id = S16(body, kZoneMarkHeader + 2 * i);
        // An id that cannot be marked is skipped, and the rest of the list still goes on.
        if (!L().zoneMark || !L().zoneMark(id, 55))
            continue;
        // The text appears only when the own player is both in the list and the packet's header
        // id.
        if (id == own && headerId == own)
            SystemLine(3748);
    }
}

// Replaces both lists as a whole. The count is limited to the complete records received: a
// 100-byte body holds (100 - 4) / 32 = 3. A negative count empties the lists, while a body under 4
// bytes leaves them alone.
void InterNPCWarTwo::OnMembers(const uint8_t* body, int size) {
    if (size < 4)
        return;
    const int count =
        std::max(0, std::min<int>(S16(body, 0), (size - 4) / kWarMemberRecordSize));
    members[0].clear();
    members[1].clear();
    for (int i = 0; i < count; ++i) {
        const WarMemberRecord r = WarMemberRecord::Read(body + 4 + kWarMemberRecordSize * i);
        members[r.side == 1 ? 0 : 1].push_back(r);
    }
}

// Updates one member by object id or appends a new one, so repeating a record does not make a
// second row. An open board shows the change only after FillBoards runs again.
void InterNPCWarTwo::OnMember(const uint8_t* body) {
    const WarMemberRecord r = WarMemberRecord::Read(body);
    if (r.side != 1 && r.side != 2)
        return;
    std::vector<WarMemberRecord>& list = members[r.side - 1];
    for (WarMemberRecord& m : list)
        if (m.objectId == r.objectId) {
            m = r;
            return;
        }
    list.push_back(r);
}

// Every side up to 1, zero included, lands in entry 0; sides above 2 are ignored.
void InterNPCWarTwo::SetSideBearer(int side, int32_t id) {
    if (side <= 1)
        SideBearers().id[0] = id;
    else if (side == 2)
        SideBearers().id[1] = id;
}

void InterNPCWarTwo::FillBoards() {
    for (int s = 0; s < 2; ++s) {
        if (!boards[s])
            continue;
        // Emptied first, or each opening would add the same members again.
        boards[s]->Clear();
        // Sorts a copy; the member lists themselves keep the order of arrival.
        const std::vector<WarMemberRecord> sorted = ByRankKey(members[s]);
        for (const WarMemberRecord& m : sorted) {
            auto* row = new BoardUnit(false);
            row->SetText(0, m.name, kBoardTextSize - 1);
            // The column order differs from the record's field order, and valueA is not shown. The
            // rank key that sorted the rows stands last.
            const int values[6] = {m.valueB, m.valueC, m.valueE, m.valueF, m.valueD, m.rankKey};
            char number[16];
            for (int c = 0; c < 6; ++c) {
                std::snprintf(number, sizeof number, "%d", values[c]);
                row->SetText(c + 1, number, kBoardTextSize - 1);
            }
            row->columnCount = 7;
            row->disabled = true;
            // A row that the board refuses is still owned here and must be deleted; filling then
            // stops for this side.
            if (!boards[s]->AddUnit(row)) {
                delete row;
                break;
            }
        }
    }
}

// Searches the own side's list only. The returned pointer leads into that list, so it must not be
// kept past the next member packet or reset.
const char* InterNPCWarTwo::FindMemberName(int32_t objectId) const {
    const int side = WarWindow().ownSide ? WarWindow().ownSide() : 0;
    for (const WarMemberRecord& m : members[side == 1 ? 0 : 1])
        if (static_cast<int32_t>(m.objectId) == objectId)
            return m.name;
    return nullptr;
}

// The reverse lookup, again in the own side's list: the name must match exactly, including case,
// and -1 means not found.
int32_t InterNPCWarTwo::FindMemberId(const char* name) const {
    if (!name)
        return -1;
    const int side = WarWindow().ownSide ? WarWindow().ownSide() : 0;
    for (const WarMemberRecord& m : members[side == 1 ? 0 : 1])
        if (std::strcmp(m.name, name) == 0)
            return static_cast<int32_t>(m.objectId);
    return -1;
}

void InterNPCWarTwo::PlaceBoard() {
    if (!boardFrame)
        return;
    // Other widths keep the frame where it stands.
    int x = boardFrame->x, y = boardFrame->y;
    WarBoardPlace(UiShell().ScreenWidth(), &x, &y);
    boardFrame->SetBounds(x, y, boardFrame->width, boardFrame->height, 1);
}

// Switches the client to the war's own map panel and starts with no markers and a default guard
// state, so nothing from an earlier war shows.
void InterNPCWarTwo::BeginHud() {
    if (L().miniMapWarPanel)
        L().miniMapWarPanel(0);
    if (L().optionsTipDraw)
        L().optionsTipDraw(false);
    stateMap->SetMode(1);
    stateMap->guardState = GuardStateBlock{};
    stateMap->ClearMarkers();
    LogLine("war two hud begun");
}

void InterNPCWarTwo::ShowResult(int side) {
    captureOn = false;
    castingOn = false;
    // The picture stays for 10000 ms from this tick; the update message then turns it off.
    resultShownAt = platform::base::GetTickCount();
    resultOn = true;
    winner = side;
    if (boardFrame)
        boardFrame->visible = 0;
}

// Undoes BeginHud and drops what the war collected: members, board rows, traps, bearers and gauge
// state. It leaves resultOn alone, so a result picture still ends by its own timer.
void InterNPCWarTwo::ResetHud() {
    stateMap->SetMode(0);
    if (L().miniMapWarPanel)
        L().miniMapWarPanel(1);
    if (L().optionsTipDraw)
        L().optionsTipDraw(true);
    stateMap->ClearMarkers();
    stateMap->guardState = GuardStateBlock{};
    if (boardFrame)
        boardFrame->visible = 0;
    captureOn = castingOn = false;
    captureWidth = castingWidth = 0;
    for (int s = 0; s < 2; ++s) {
        members[s].clear();
        if (boards[s])
            boards[s]->Clear();
    }
    FreeTraps();
    SideBearers() = SideBearerPair{};
    flagOwner = 0;
    LogLine("war two hud reset");
}

void InterNPCWarTwo::FreeTraps() {
    // The effects are released while the markers still hold the pointers; clearing the list first
    // would lose them.
    for (TrapMarker& t : traps)
        FxRelease{}(t.effect);
    traps.clear();
}

// Accepts 11, 22, 33, 44 and 55 only: 12 fails the remainder test and 66 the upper limit. Code 0
// is refused because DrawTraps asks for it as the shared effect.
FxComposite* InterNPCWarTwo::CloneTrapEffect(uint32_t code) const {
    if (code == 0 || code > 55 || code % 11 != 0 || !L().cloneTrap)
        return nullptr;
    return L().cloneTrap(static_cast<int>(code));
}

// Works on a copy whose effect is replaced, so a pointer passed in by the caller is not used. The
// marker is kept even without an effect of its own; DrawTraps can still draw the shared one there.
void InterNPCWarTwo::AddTrapMarker(const TrapMarker& marker) {
    TrapMarker t = marker;
    t.effect = CloneTrapEffect(t.code);
    if (t.effect && L().placeEffect)
        L().placeEffect(t.effect, t.x, t.y, t.z);
    traps.push_back(t);
}

// Releases in one pass and erases in a second, because remove_if moves later markers over the
// removed ones. All markers with the key go, not just the first.
void InterNPCWarTwo::RemoveEffectEntry(uint32_t key) {
    for (TrapMarker& t : traps)
        if (t.key == key) {
            FxRelease{}(t.effect);
            t.effect = nullptr;
        }
    traps.erase(std::remove_if(traps.begin(), traps.end(),
                               [key](const TrapMarker& t) { return t.key == key; }),
                traps.end());
}

void InterNPCWarTwo::DrawTraps(float dt) {
    float me[3] = {0, 0, 0};
    // Without the own position no distance can be measured, so nothing is drawn.
    if (traps.empty() || !L().ownPosition || !L().ownPosition(me))
        return;
    // The shared effect is made once the effect manager exists (the window may come first).
    if (!sharedTrap && L().cloneTrap)
        sharedTrap = L().cloneTrap(0);
    for (const TrapMarker& t : traps) {
        // Distance over the ground, x and z only; a difference in height does not count.
        const float d = std::hypot(t.x - me[0], t.z - me[2]);
        // Written as "not less than" so that a distance that is not a number is skipped too.
        if (!(d < kTrapDrawRange))
            continue;
        if (t.effect) {
            // A trap inside the draw range but outside the update range is drawn standing still.
            if (d < kTrapUpdateRange)
                t.effect->Update(dt);
            t.effect->Render();
        }
        if (!sharedTrap)
            continue;
        // One effect serves every trap, so it must be moved to each position just before it is
        // rendered.
        if (L().placeEffect)
            L().placeEffect(sharedTrap, t.x, t.y, t.z);
        sharedTrap->Update(dt);
        sharedTrap->Render();
    }
    // Runs once after all effects, so that what is drawn next gets its fog and light back.
    if (L().restoreFogAndLight)
        L().restoreFogAndLight();
}

// Grows the bar by box width / capture seconds, a whole number of pixels per second, up to the
// width inside the border. With a 300-pixel box and 60 seconds that is 5 a second, so the limit of
// 288 is reached after 57.6 seconds. The number in the text comes from the update message, not
// from the bar.
void InterNPCWarTwo::DrawCaptureGauge() {
    const int W = UiShell().ScreenWidth(), H = UiShell().ScreenHeight();
    int h = 0;
    const int w = ImageWidth(kGaugeBox, &h);
    const float limit = static_cast<float>(w - 12);
    // A capture of no length stands full at once.
    if (captureTotal <= 0)
        captureWidth = limit;
    else if (captureWidth < limit)
        captureWidth = std::min(limit, captureWidth + static_cast<float>(w / captureTotal) *
                                                          GetFrameSeconds());
    const int x = W / 2 - w / 2, y = static_cast<int>(0.7f * static_cast<float>(H));
    DrawTexture(x, y, 0, 0, gaugeBox, 255);
    // The inset of 6 on the left matches the 12 taken off the limit, and h - 4 leaves 2 pixels
    // above and below.
    DrawTextureScaled(x + 6, y + 2, static_cast<int>(captureWidth), h - 4, gaugeBar, 255);
    char text[MsgTable::kTextSize];
    const TraceArg arg(captureRemaining);
    FormatTraceText(MainText(3608), &arg, 1, text, sizeof text);
    DrawUiText(text, -1, x + 90, y + 7, x + w, y + 7 + kUiTextHeight, UiTextFormat::kLeftTop,
               0xFFFFFFFFu);
}

// Fills at a fifth of the width per second: a 200-pixel frame gains 40 a second and passes 190
// after 4.75 seconds.
void InterNPCWarTwo::DrawCastingGauge() {
    const int W = UiShell().ScreenWidth(), H = UiShell().ScreenHeight();
    int h = 0;
    const int w = ImageWidth(kCastingOuter, &h);
    // A full gauge is no longer drawn, though castingOn stays set until a casting packet, the
    // result or a reset clears it.
    if (castingWidth > static_cast<float>(w - 10))
        return;
    castingWidth += static_cast<float>(w / 5) * GetFrameSeconds();
    const int x = W / 2 - w / 2, y = static_cast<int>(0.7f * static_cast<float>(H));
    DrawTextureScaled(x, y, w, h, castingOuter, 255);
    DrawTextureScaled(x + 5, y + 2, static_cast<int>(castingWidth), h - 4, castingInner, 255);
}

void InterNPCWarTwo::DrawResult() {
    const int W = UiShell().ScreenWidth(), H = UiShell().ScreenHeight();
    const int own = WarWindow().ownSide ? WarWindow().ownSide() : 0;
    // Winner 0 is a draw and is tested first, since the own side also reads 0 without a link.
    // Winner 2 seen from side 1 gives picture 1.
    lastResultPicture = winner == 0 ? 2 : winner == own ? 0 : 1;
    int h = 0;
    // The win picture's size is used for all three.
    const int w = ImageWidth(kResultPictures[0], &h);
    DrawTextureScaled(W / 2 - w / 2, static_cast<int>(0.3f * static_cast<float>(H)), w, h,
                      resultPictures[lastResultPicture], 255);
}

// Does nothing and returns 0 on any other map, so packets, keys and timers count only while the
// player is on the war map.
intptr_t InterNPCWarTwo::OnMessage(int kind, intptr_t param, intptr_t extra) {
    if (CurrentWorldMap() != kWarTwoMap)
        return 0;
    switch (kind) {
        case UiMessageKind::kDraw:
            if (param != 0)
                break;
            // Traps come first so that the gauges and the result picture lie over them.
            DrawTraps(GetFrameSeconds());
            if (captureOn)
                DrawCaptureGauge();
            if (castingOn)
                DrawCastingGauge();
            if (resultOn)
                DrawResult();
            break;
        case UiMessageKind::kPress:
            if (param != kCapsLock || !boardFrame)
                break;
            // The rows are built just before opening, from the lists as they stand; closing skips
            // the work.
            if (!boardFrame->visible)
                FillBoards();
            PlaceBoard();
            boardFrame->visible = boardFrame->visible ? 0 : 1;
            break;
        case UiMessageKind::kUpdate:
            // Worked out from the start time rather than counted down, so slow frames lose
            // nothing. With 60 seconds begun at second 100, second 130 leaves 30, and from 160 on
            // it stays at 0 until a packet ends the capture.
            if (captureOn)
                captureRemaining =
                    std::max(0, captureTotal - (WholeFrameSeconds() - captureStart));
            if (resultOn && platform::base::GetTickCount() - resultShownAt > kResultMs)
                resultOn = false;
            break;
        case ObjectMessageKind::kServerPacket:
            // The force-war window's forwarded copy.
            if (extra == 1 && param)
                DispatchPacket(reinterpret_cast<const uint8_t*>(param), ReceivedPacketLength());
            break;
        default: break;
    }
    return 1;
}

CLIENT_LINK_TABLE(WarTwoLinks, WarTwoWindow(), ownId, ownSide, guardHp, guardSide, guardMessage,
                  guardFlag, sideMark, zoneMark, relicMotion, casting, openGate, cloneTrap,
                  placeEffect, ownPosition, restoreFogAndLight, miniMapWarPanel, optionsTipDraw);
