/*
 * Drives a two-sided war score board with a countdown, fed by server packets and a periodic tick.
 * Start arms the clock and the spoken countdown lines, Begin turns an armed clock into the visible
 * board, and Reset hides the board and disarms it. OnMessage passes packets to OnServerMessage,
 * which stores target scores, and passes ticks to Tick, which copies those targets to the shown
 * scores. Map mode and gate flags reach the rest of the game through the callbacks held in
 * GuildWarWorld, which are tested before use.
 */
#include "windows/guild/InterMunpaWar.h"

#include <algorithm>
#include <cstdio>

#include "framework/GameGlobals.h"
#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "net/PacketDispatcher.h"
#include "platform/base/Clock.h"
#include "ui/NoticeChat.h"
#include "windows/guild/GuildWar.h"
#include "windows/interface/IFManager.h"
#include "windows/interface/InterNotice.h"
#include "windows/interface/InterfaceWindows.h"
#include "windows/interface/PacketFields.h"
#include "windows/npcservice/ItemCare.h"
#include "windows/social/InterMunpa.h"

namespace {

using packet_fields::S32;
using packet_fields::U16;

constexpr int kNoticeKind = 8;
constexpr uint32_t kNoticeMs = 10000;
constexpr int32_t kAnnouncementGapMs = 60000;

GuildWarLinks& L() {
    return GuildWarWorld();
}

uint32_t Now() {
    return platform::base::GetTickCount();
}

// Without a currentMap callback the result is 0, which matches neither 7001 nor 7101, so the
// map-specific branches below are skipped.
int Map() {
    const auto& f = InterfaceWorld().currentMap;
    return f ? f() : 0;
}

void SysLine(int text, int colour = 9) {
    if (g_pIFManager)
        g_pIFManager->AddSysMessage(text, colour);
}

}  // namespace

// The one set of links is created on the first call and returned by reference, so whoever fills in
// a callback changes it for all users.
GuildWarLinks& GuildWarWorld() {
    static GuildWarLinks links;
    return links;
}

InterMunpaWar::InterMunpaWar(OBJECT* newOwner) : INTERBASE() {
    classId = ObjectClassId::kInterface;
    SetLayer(14);
    owner = newOwner;
    Show(false);
    SetTimer(0);
}

InterMunpaWar::~InterMunpaWar() = default;

// Both opening and hiding reset the scores on the two war maps: 7001 puts both sides at
// startPoints, 7101 at 0. On another map the old scores stay.
void InterMunpaWar::Show(bool show) {
    shown_ = show ? 1 : 0;
    visible = show ? 1 : 0;
    const int map = Map();
    if (map == 7001)
        shownA = shownB = targetA = targetB = startPoints;
    else if (map == 7101)
        shownA = shownB = targetA = targetB = 0;
}

void InterMunpaWar::SetTimer(int32_t s) {
    secondsLeft = s;
    WarClockDigits(s, &minutesPart, &secondsPart);
}

void InterMunpaWar::Start(int32_t s) {
    SetTimer(s);
    running = 1;
    const int map = Map();
    if (map == 7001)
        announcementsLeft = 3;
    else if (map == 7101)
        announcementsLeft = 0;
    // Zero makes the first line due at the first tick that sees time pass. lastTick has to be set
    // along with it, or that tick would measure its gap from before the start.
    nextAnnouncementMs = 0;
    lastTick = Now();
    if (L().setMapMode)
        L().setMapMode(3);
    LogLine("guild war clock : %d s", s);
}

void InterMunpaWar::Begin() {
    // Only a clock armed by Start can open the board. Clearing the flag here makes a second call
    // do nothing and also stops the announcements in Tick.
    if (!running)
        return;
    running = 0;
    SysLine(2696);
    Show(true);
    LogLine("guild war board shown : %d - %d", shownA, shownB);
}

void InterMunpaWar::Reset() {
    Show(false);
    running = 0;
    if (L().setMapMode)
        L().setMapMode(0);
}

// Writes the targets only; the shown scores follow at the next Tick with the board up. A negative
// target for the first side drops the update, except on map 7101, where it is stored.
void InterMunpaWar::SetScores(int32_t a, int32_t b) {
    const int map = Map();
    const int32_t ta = WarTargetScore(map, a), tb = WarTargetScore(map, b);
    if (ta < 0 && map != 7101)
        return;
    targetA = ta;
    targetB = tb;
}

// Each gate drives two map events, its index and the index plus 2: kWarGateNpcA plays events 0 and
// 2, kWarGateNpcB plays 1 and 3. Other npc types are ignored.
void InterMunpaWar::PlayNpcEvent(int32_t npcType, bool open) {
    const int index = npcType == kWarGateNpcA ? 0 : npcType == kWarGateNpcB ? 1 : -1;
    if (index < 0)
        return;
    if (MapEventLink* events = CurrentMapEvents()) {
        for (int e : {index, index + 2}) {
            if (open)
                events->OpenEvent(static_cast<uint32_t>(e));
            else
                events->CloseEvent(static_cast<uint32_t>(e));
        }
    }
    if (L().setGateFlag)
        L().setGateFlag(index, open ? 1 : 0);
}

void InterMunpaWar::Notice(int text) {
    auto* notices = g_pIFManager ? dynamic_cast<InterNotice*>(
                                       g_pIFManager->Window(InterfaceWindowSlot::kInterNotice))
                                 : nullptr;
    if (!notices || !notices->chat)
        return;
    auto* e = new NoticeEntry;
    safe_strcpy(e->text, MainTextTable().GetText(static_cast<uint32_t>(text)), sizeof e->text);
    e->key = kNoticeKind;
    e->duration = kNoticeMs;
    notices->chat->PushNotice(e);
}

void InterMunpaWar::ClearWarEntered() {
    if (auto* guild = g_pIFManager ? dynamic_cast<InterMunpa*>(
                                         g_pIFManager->Window(InterfaceWindowSlot::kInterMunpa))
                                   : nullptr)
        guild->warEntered = 0;
}

void InterMunpaWar::OnServerMessage(const uint8_t* packet, int length) {
    if (!packet || length < 6)
        return;
    const uint16_t opcode = U16(packet, 2);
    const int need = GuildWarAnswerMinimum(opcode);
    // A negative minimum marks an opcode that is not handled here. The reads below depend on the
    // minimum covering them, since the body is not measured again: kState and kScores both read up
    // to body byte 7.
    if (need < 0 || length - 6 < need)
        return;
    const uint8_t* body = packet + 6;
    switch (opcode) {
        case GuildWarOpcode::kState: {
            const auto sub = static_cast<int16_t>(U16(body, 0));
            const int32_t value = S32(body, 4);
            if (sub == 12) {
                if (value == 3) {
                    Reset();
                    ClearWarEntered();
                }
            } else if (sub == 13) {
                if (value == -1) {
                    Notice(2690);
                } else if (value == 0) {
                    Notice(2640);
                    SysLine(2689);
                } else if (value == 1) {
                    Notice(2639);
                }
                // Any value of sub 13 ends the war, including those without a notice of their own.
                Reset();
                ClearWarEntered();
                LogLine("guild war ended : %d", value);
            }
            return;
        }
        case GuildWarOpcode::kScores:
            SetScores(S32(body, 0), S32(body, 4));
            return;
        case GuildWarOpcode::kTextNotice:
            SysLine(S32(body, 0));
            return;
        default:
            return;
    }
}

void InterMunpaWar::Tick() {
    const uint32_t now = Now();
    if (running && announcementsLeft > 0) {
        // The unsigned difference stays right when the tick count wraps. With nextAnnouncementMs
        // at 0 and 16 ms gone, the line is printed and the next wait becomes 0 - 16 + 60000 =
        // 59984, so the overshoot does not delay later lines. On map 7001 the lines carry 3, 2 and
        // 1.
        const int64_t e = static_cast<int64_t>(now - lastTick);
        if (nextAnnouncementMs < e) {
            nextAnnouncementMs = static_cast<int32_t>(nextAnnouncementMs - e + kAnnouncementGapMs);
            item_care::FormatLine(2695, 9, {announcementsLeft});
            --announcementsLeft;
        } else {
            nextAnnouncementMs = static_cast<int32_t>(nextAnnouncementMs - e);
        }
    }
    lastTick = now;
    if (Shown()) {
        shownA = targetA;
        shownB = targetB;
    }
    if (now - lastSecondTick > 1000 && secondsLeft > 0) {
        SetTimer(WarClockStep(secondsLeft, now - lastSecondTick, lastSecondTick));
        // The second's mark also moves on while the clock stands at 0, so a clock started later
        // does not count the idle time as elapsed.
        lastSecondTick = now;
    } else if (now - lastSecondTick > 1000) {
        lastSecondTick = now;
    }
}

intptr_t InterMunpaWar::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case 8:
            Tick();
            break;
        case 1006:
            // Receive's own delivery: the board is on no forward list.
            if (extra == 0 && param)
                OnServerMessage(reinterpret_cast<const uint8_t*>(param), ReceivedPacketLength());
            break;
        default:
            break;
    }
    return 1;
}
