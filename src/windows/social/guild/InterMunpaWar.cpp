/*
 * Runs the guild war's score board: two team scores, a clock and the lines shown when the war
 * ends. Start sets the clock running and arms the opening announcements, Begin then shows the
 * board, and Reset hides it and clears the map mode. Score packets change only the target values;
 * Tick, called on each update message, copies them to the shown values, steps the clock and prints
 * the announcements. Every change of a displayed value goes through ShowNumbers, and Draw places
 * the pieces around the centre of the screen.
 */
#include "windows/social/guild/InterMunpaWar.h"

#include <algorithm>
#include <cstdio>

#include "framework/GameGlobals.h"
#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "net/PacketDispatcher.h"
#include "net/PacketFields.h"
#include "platform/base/Clock.h"
#include "ui/NoticeChat.h"
#include "ui/InterWindow.h"
#include "ui/UiDraw.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "ui/controls/InterNumber.h"
#include "windows/manager/HudLinks.h"
#include "windows/manager/ManagerCalls.h"
#include "windows/social/guild/GuildWar.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/npcservice/ItemCare.h"
#include "windows/social/InterMunpa.h"
#include "framework/LinkTables.h"

namespace {

using packet_fields::S32;
using packet_fields::U16;

constexpr int kNoticeKind = 8;
constexpr uint32_t kNoticeMs = 10000;
// One minute between two opening announcements, counted down in Tick.
constexpr int32_t kAnnouncementGapMs = 60000;
constexpr const char* kVsPicture = "..\\datas\\interface\\DATA\\war_msg_vs.bmp";
constexpr const char* kColonPicture = "..\\datas\\interface\\data\\n_00.bmp";
// The board's rows: the scores beside the VS picture, the clock below them.
constexpr int kScoreRowY = 29, kClockRowY = 120, kDigitSize = 40;
// These are plain RGB values without alpha; Draw adds 0xFF000000 itself where it needs an ARGB
// colour for the colon.
constexpr uint32_t kTeamAColour = 0x0000FF, kTeamBColour = 0xFF0000, kClockColour = 0xFFFF00;

GuildWarLinks& L() {
    return GuildWarWorld();
}

// A 32-bit millisecond count wraps after about 49.7 days, so Tick works with unsigned differences
// of two readings, which stay right across the wrap.
uint32_t Now() {
    return platform::base::GetTickCount();
}

// Without an interface manager the line is dropped.
void SysLine(int text, int colour = 9) {
    if (g_pIFManager)
        g_pIFManager->AddSysMessage(text, colour);
}

}  // namespace

// The table is built at the first call, so static setup code in another file can use it. Its
// callbacks may be empty, and calling an empty std::function throws, so each use tests it first.
GuildWarLinks& GuildWarWorld() {
    static GuildWarLinks links;
    return links;
}

InterMunpaWar::InterMunpaWar(OBJECT* newOwner) : INTERBASE() {
    classId = ObjectClassId::kInterface;
    SetLayer(14);
    owner = newOwner;
    vsPicture_ = UiShell().LoadInterfaceTexture(kVsPicture, true);
    // If the size can't be read both sides become 0: the layout then closes up around the centre,
    // and the frame below gets 1 by 1 instead of an empty size.
    if (!UiShell().ImageFileSize(kVsPicture, &vsWidth_, &vsHeight_))
        vsWidth_ = vsHeight_ = 0;
    colonPicture_ = UiShell().LoadInterfaceTexture(kColonPicture, true);
    frame_ = InterWindow::InterWindowBare(UiShell().ScreenWidth() / 2 - vsWidth_ / 2, kScoreRowY,
                                          vsWidth_ > 0 ? vsWidth_ : 1,
                                          vsHeight_ > 0 ? vsHeight_ : 1, this);
    // The player gets no way to close or drag the frame; its visibility is driven by Show.
    frame_->ShowCloseButton(false);
    frame_->SetEscClose(false);
    frame_->SetBackFill(false);
    frame_->SetDragBar(false);
    frame_->visible = 0;
    frame_->AddControl(this);
    // Team A's number grows leftwards from the VS picture, team B's rightwards; the clock's
    // minutes stand right-aligned left of the colon, its seconds left-aligned right of it.
    // Their x is set from the screen's centre at each draw.
    const int D = kDigitSize;
    teamA = new InterNumber(0, kScoreRowY, 32, D, nullptr, 0, D, D, kTeamAColour, 255, 0, 2, false,
                            kNumberMaxDigits);
    teamB = new InterNumber(0, kScoreRowY, 168, D, nullptr, 0, D, D, kTeamBColour, 255, 0, 0,
                            false, kNumberMaxDigits);
    minutes = new InterNumber(0, kClockRowY, 72, D, nullptr, 0, D, D, kClockColour, 255, 0, 2,
                              true, 2);
    seconds = new InterNumber(0, kClockRowY, 72, D, nullptr, 0, D, D, kClockColour, 255, 0, 0,
                              true, 2);
    // Both calls end in ShowNumbers, so they come after the four numbers exist; made earlier,
    // their values would not reach the display.
    Show(false);
    SetTimer(0);
}

InterMunpaWar::~InterMunpaWar() {
    // The board is a control of a frame it also owns, so it takes itself off the frame's list
    // before the owned objects go.
    if (frame_)
        frame_->RemoveControl(this);
    DeleteOwnedObjects();
    delete teamA;
    delete teamB;
    delete minutes;
    delete seconds;
}

void InterMunpaWar::ShowNumbers() {
    if (teamA)
        teamA->SetNumber(shownA);
    if (teamB)
        teamB->SetNumber(shownB);
    if (minutes)
        minutes->SetNumber(minutesPart);
    if (seconds)
        seconds->SetNumber(secondsPart);
}

void InterMunpaWar::Draw() {
    if (!Shown())
        return;
    // With a screen 1024 wide and a picture 200 wide, C is 512: team A stands at 364, team B at
    // 620, the minutes at 431, the colon at 492 and the seconds at 521.
    const int C = UiShell().ScreenWidth() / 2;
    teamA->x = C - vsWidth_ / 2 - 32 - 16;
    teamB->x = C + vsWidth_ / 2 + 8;
    minutes->x = C - 25 - 56;
    seconds->x = C + 25 - 16;
    UiDraw().WindowStates(true);
    if (vsPicture_)
        DrawTexture(C - vsWidth_ / 2, kScoreRowY, 0, 0, vsPicture_, 255);
    // The colour becomes 0xFFFFFF00, opaque yellow, to match the clock's digits.
    if (colonPicture_)
        DrawTextureQuadRegion(C - 20, kClockRowY, kDigitSize, kDigitSize, colonPicture_,
                              kDigitSize, kDigitSize, 0xFF000000u | kClockColour);
    UiDraw().WindowStates(false);
    teamA->Draw();
    teamB->Draw();
    minutes->Draw();
    seconds->Draw();
}

// Showing and hiding both reset the scores on the two war maps, so a board that is opened again
// starts from the map's opening score. On other maps the scores stay as they are.
void InterMunpaWar::Show(bool show) {
    shown_ = show ? 1 : 0;
    visible = show ? 1 : 0;
    if (frame_) {
        // The frame is centred again here because the screen width may differ from the one the
        // constructor saw.
        frame_->x = UiShell().ScreenWidth() / 2 - vsWidth_ / 2;
        frame_->visible = visible;
        if (WindowManager* wm = TheWindowManager()) {
            if (show)
                wm->ShowWindow(frame_, false);
            else
                wm->HideWindow(frame_);
        }
    }
    // Shown and target values are set together; otherwise the next Tick would see a difference and
    // put the old target back.
    const int map = CurrentWorldMap();
    if (map == 7001)
        shownA = shownB = targetA = targetB = startPoints;
    else if (map == 7101)
        shownA = shownB = targetA = targetB = 0;
    ShowNumbers();
}

// Sets the remaining time and splits it into the two displayed parts. Tick also comes through here
// for each step, so the digits can't drift from secondsLeft.
void InterMunpaWar::SetTimer(int32_t s) {
    secondsLeft = s;
    WarClockDigits(s, &minutesPart, &secondsPart);
    ShowNumbers();
}

// Arms the clock and the announcements but leaves the board hidden; Begin shows it.
void InterMunpaWar::Start(int32_t s) {
    SetTimer(s);
    running = 1;
    const int map = CurrentWorldMap();
    if (map == 7001)
        announcementsLeft = 3;
    else if (map == 7101)
        announcementsLeft = 0;
    // With nothing left to wait, the first announcement comes at the first Tick that measures some
    // elapsed time.
    nextAnnouncementMs = 0;
    // Without this the first Tick would count the time since the last update before Start as
    // waiting time.
    lastTick = Now();
    if (L().setMapMode)
        L().setMapMode(3);
    LogLine("guild war clock : %d s", s);
}

// Works once for each Start: clearing running makes a repeated call return at once, and it also
// stops announcements that are still due.
void InterMunpaWar::Begin() {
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

// Stores the new scores as targets only; the next Tick of a shown board displays them.
void InterMunpaWar::SetScores(int32_t a, int32_t b) {
    const int map = CurrentWorldMap();
    const int32_t ta = WarTargetScore(map, a), tb = WarTargetScore(map, b);
    // A negative target for the first team means that the map takes no scores, and both old
    // targets stay. Map 7101 is exempt, so there the values are stored whatever their sign.
    if (ta < 0 && map != 7101)
        return;
    targetA = ta;
    targetB = tb;
    LogLine("guild war scores : %d - %d", targetA, targetB);
}

void InterMunpaWar::PlayNpcEvent(int32_t npcType, bool open) {
    const int index = npcType == kWarGateNpcA ? 0 : npcType == kWarGateNpcB ? 1 : -1;
    if (index < 0)
        return;
    if (MapEventLink* events = CurrentMapEvents()) {
        // Each gate NPC works a pair of map events: index 0 switches events 0 and 2, index 1
        // switches events 1 and 3.
        for (int e : {index, index + 2}) {
            if (open)
                events->OpenEvent(static_cast<uint32_t>(e));
            else
                events->CloseEvent(static_cast<uint32_t>(e));
        }
    }
    // The flag is set even when the map has no events to switch, so the player's state still
    // follows the gate.
    if (L().setGateFlag)
        L().setGateFlag(index, open ? 1 : 0);
    LogLine("guild war gate npc %d : gate %s", npcType, open ? "opened" : "closed");
}

void InterMunpaWar::Notice(int text) {
    NoticeChat* panel = NoticePanel();
    if (!panel)
        return;
    // The entry is handed to the panel and not kept or deleted here. It is made only after the
    // panel is known to exist, so no entry is left without a taker.
    auto* e = new NoticeEntry;
    safe_strcpy(e->text, MainTextTable().GetText(static_cast<uint32_t>(text)), sizeof e->text);
    e->key = kNoticeKind;
    e->duration = kNoticeMs;
    panel->PushNotice(e);
}

// Resets the guild window's warEntered mark. It does nothing if the manager is missing or the slot
// holds no InterMunpa, since the cast then gives null.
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
    // The minimum counts body bytes, without the 6-byte header, and is negative for an opcode this
    // board doesn't handle. The reads below depend on this test, as they check no lengths
    // themselves.
    const int need = GuildWarAnswerMinimum(opcode);
    if (need < 0 || length - 6 < need)
        return;
    const uint8_t* body = packet + 6;
    switch (opcode) {
        case GuildWarOpcode::kState: {
            const auto sub = static_cast<int16_t>(U16(body, 0));
            const int32_t value = S32(body, 4);
            // Sub-code 12 ends the war state only with value 3; other values change nothing.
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
                // Sub-code 13 ends the war whatever its value; values other than -1, 0 and 1 just
                // bring no notice.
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
        // The unsigned difference is taken first and widened afterwards, which keeps it positive
        // when the tick count wraps.
        const int64_t e = static_cast<int64_t>(now - lastTick);
        if (nextAnnouncementMs < e) {
            // The overshoot is carried into the next wait: with 5 ms left and 16 ms passed, the
            // new wait is 5 - 16 + 60000 = 59989 ms, so the announcements keep to the minute.
            nextAnnouncementMs = static_cast<int32_t>(nextAnnouncementMs - e + kAnnouncementGapMs);
            item_care::FormatLine(2695, 9, {announcementsLeft});
            --announcementsLeft;
        } else {
            nextAnnouncementMs = static_cast<int32_t>(nextAnnouncementMs - e);
        }
    }
    lastTick = now;
    // A hidden board keeps its shown values; the targets are taken over once it is visible.
    if (Shown() && (shownA != targetA || shownB != targetB)) {
        shownA = targetA;
        shownB = targetB;
        ShowNumbers();
    }
    if (now - lastSecondTick > 1000 && secondsLeft > 0) {
        SetTimer(WarClockStep(secondsLeft, now - lastSecondTick, lastSecondTick));
        lastSecondTick = now;
    } else if (now - lastSecondTick > 1000) {
        // The reference time moves on even while the clock stands at zero. Otherwise a timer set
        // after a long pause would be charged the whole pause at its first step.
        lastSecondTick = now;
    }
}

intptr_t InterMunpaWar::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case UiMessageKind::kUpdate:
            Tick();
            break;
        case UiMessageKind::kDraw:
            if (param == UiDrawPass::kMain)
                Draw();
            break;
        case ObjectMessageKind::kServerPacket:
            // Receive's own delivery: the board is on no forward list.
            if (extra == 0 && param)
                OnServerMessage(reinterpret_cast<const uint8_t*>(param), ReceivedPacketLength());
            break;
        default:
            break;
    }
    return 1;
}

CLIENT_LINK_TABLE(GuildWarLinks, GuildWarWorld(), setMapMode, setGateFlag);
