/*
 * Keeps the instance dungeon's display: a counting clock, a quest box, a countdown window and two
 * clear pictures, all built hidden and shown on demand. OnMessage is the entry point; it advances
 * the clock on updates, passes forwarded packets to DispatchPacket and reacts to map changes. The
 * packet handlers check the body's size before reading and often act by the current map. What lies
 * outside the window, such as doors, the main bar and chat notices, goes through the links in
 * DungeonWindow(). The Answer methods turn numeric replies into system lines and, where the talk
 * is over, a close request.
 */
#include "windows/npcservice/InstanceDungeon.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "app/ProcControl.h"
#include "framework/GameGlobals.h"
#include "framework/Log.h"
#include "framework/LogMgr.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "net/PacketDispatcher.h"
#include "net/PacketFields.h"
#include "platform/base/Clock.h"
#include "ui/ButtonClass.h"
#include "ui/INTERBASE.h"
#include "ui/InterStatic.h"
#include "ui/InterTimer.h"
#include "ui/InterWindow.h"
#include "ui/ScoreBox.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/ManagerCalls.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/npcservice/InterNpc.h"
#include "framework/LinkTables.h"

namespace {

constexpr const char* kDigitPicture = "..\\datas\\interface\\DATA\\count_0.bmp";
constexpr const char* kColonPicture = "..\\datas\\interface\\DATA\\count_00.bmp";
constexpr const char* kQuestBoxPicture = "..\\datas\\interface\\DATA\\npc_box_quest_msg.bmp";
constexpr const char* kCloseButtonPicture = "..\\datas\\interface\\DATA\\web_btn_close.bmp";
constexpr const char* kClearPictures[2] = {"..\\datas\\interface\\DATA\\HDClear1.bmp",
                                           "..\\datas\\interface\\DATA\\HDClear2.bmp"};
constexpr int kClockTop = 110;
constexpr int kHour = 3600;
constexpr int kKeyClass = 120;
constexpr uint32_t kClearShownMs = 20000;
constexpr uint32_t kNoticeChatMs = 10000;
constexpr int kHeader = 6;
// The bodies' shortest forms: a shorter packet changes nothing.
constexpr int kNoticeSize = 12, kClockSize = 6, kResultSize = 24, kBossClockSize = 16,
              kValueSize = 4;

uint32_t Now() {
    return platform::base::GetTickCount();
}

using namespace packet_fields;

using linktables::Run;
void SysLine(int text, int colour = 9) {
    if (g_pIFManager)
        g_pIFManager->AddSysMessage(text, colour);
}
// A text with values: through its own conversions into the system-line scratch entry (a text
// whose conversions do not fit the values shows as it is), then shown from there.
void FormattedLine(int text, std::initializer_list<TraceArg> args) {
    // SysLine takes a text number, not a string, hence the detour through a table entry. The copy
    // moves all kTextSize bytes, so that entry must be writable and at least this large.
    char out[MsgTable::kTextSize];
    FormatTraceText(MainText(text), args.begin(), args.size(), out, sizeof out);
    std::memcpy(MainTextTable().GetText(MsgTable::kScratchText2), out, sizeof out);
    SysLine(static_cast<int>(MsgTable::kScratchText2));
}
void FormatInto(char* out, size_t size, int text, std::initializer_list<TraceArg> args) {
    FormatTraceText(MainText(text), args.begin(), args.size(), out, size);
}

// Strips a window to its bare picture and hides it. w must not be null, so the constructor tests
// the clear pictures before the call.
void Quiet(InterWindow* w) {
    w->ShowCloseButton(false);
    w->SetBackFill(false);
    w->SetEscClose(false);
    w->SetDragBar(false);
    ShowFrame(w, false);
}

bool OneOf(int v, std::initializer_list<int> list) {
    for (int x : list)
        if (x == v)
            return true;
    return false;
}
bool TimedMap(int m) {
    return OneOf(m, {25301, 25501, 25701});
}

}  // namespace

// The table is made at the first call, so code that runs during static initialisation can use it
// in any order.
DungeonLinks& DungeonWindow() {
    static DungeonLinks links;
    return links;
}

// Lets the two door kinds through and turns everything else into 0, so callers can treat 0 as no
// door.
int DungeonDoorKind(int kind) {
    return kind == kDungeonDoorKindA || kind == kDungeonDoorKindB ? kind : 0;
}

InstanceDungeon::InstanceDungeon() {
    classId = ObjectClassId::kInstanceDungeon;
    layer = 3;
    const int W = UiShell().ScreenWidth();
    int digitW = 0, digitH = 0;
    // A digit picture that cannot be measured gives height 0, and the frames are still built, so
    // the clock methods can use them without null tests.
    if (!UiShell().ImageFileSize(kDigitPicture, &digitW, &digitH))
        digitH = 0;
    // Pointers to the members let one loop fill the three frame and counter pairs. The positions
    // are those of the layout without hours; on a screen 1024 wide they are 362, 442 and 572.
    InterWindow** frames[3] = {&hoursFrame, &minutesFrame, &secondsFrame};
    ScoreBox** boxes[3] = {&hours, &minutes, &seconds};
    const int xs[3] = {W / 2 - 150, W / 2 - 70, W / 2 + 60};
    for (int i = 0; i < 3; ++i) {
        *frames[i] = InterWindow::InterWindowBare(xs[i], kClockTop, W, digitH, this);
        *boxes[i] = new ScoreBox(0, 0, 0, 2, *frames[i], this, 20);
        Quiet(*frames[i]);
    }
    firstColon = new InterWindow(W / 2 - 80, kClockTop, kColonPicture, this, false);
    secondColon = new InterWindow(W / 2, kClockTop, kColonPicture, this, false);
    Quiet(firstColon);
    Quiet(secondColon);

    questBox = CreateFrameWindow(this, static_cast<float>(W / 2 - 128), 95.0f, kQuestBoxPicture,
                                 0, 0, 0, 0);
    // The texts and the button belong to this frame, so without it they stay unbuilt; ShowQuestBox
    // makes the same test.
    if (questBox) {
        AddFrameKeyHandler(kKeyClass, questBox);
        questText = CreateStatic(this, questBox, 22, 50, 231, 228, MainText(2435), 0, 0xFFFFFFFFu,
                                 0, 0);
        questDetail = CreateStatic(this, questBox, 22, 228, 231, 445, MainText(2392), 0,
                                   0xFFFFFFFFu, 0, 0);
        questClose = CreateImageButton(this, questBox, 226, 4, kCloseButtonPicture,
                                       kDungeonQuestCloseId, 0, 0);
        ShowFrame(questBox, false);
    }
    clockWindow = new InterTimer(this);
    for (int i = 0; i < 2; ++i) {
        int w = 0, h = 0;
        UiShell().ImageFileSize(kClearPictures[i], &w, &h);
        // Centred by the picture's own width: 400 pixels on a 1024 screen start at 312. If the
        // size cannot be read, w stays 0 and the left edge is at the middle.
        clearPictures[i] = CreateFrameWindow(this, static_cast<float>(W / 2 - w / 2), 150.0f,
                                             kClearPictures[i], 0, 0, 0, 0);
        if (clearPictures[i])
            Quiet(clearPictures[i]);
    }
}

InstanceDungeon::~InstanceDungeon() {
    ForgetInstanceDungeon(this);
    DeleteOwnedObjects();
}

intptr_t InstanceDungeon::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case UiMessageKind::kUpdate: {
            if (clockRunning)
                AdvanceClock();
            const uint32_t t = platform::base::timeGetTime();
            // clearKind 100 stands for picture 0 and 200 for picture 1, as ShowClear sets it. The
            // picture goes once more than kClearShownMs have passed, and the unsigned difference
            // stays right when the tick counter wraps.
            for (int i = 0; i < 2; ++i)
                if (clearKind == 100 * (i + 1) && t - clearTick > kClearShownMs) {
                    clockWindow->Stop();
                    ShowFrame(clearPictures[i], false);
                }
            break;
        }
        case ObjectMessageKind::kServerPacket:
            // The manager's forwarding: the dispatcher's own copy (extra 0) is left alone.
            if (extra == 1)
                DispatchPacket(reinterpret_cast<const uint8_t*>(param), ReceivedPacketLength());
            break;
        case UiMessageKind::kClick:
            if (param == kDungeonQuestCloseId)
                ShowFrame(questBox, false);
            break;
        case kDungeonOpenNextEvent:
            if (param == 24) {
                ++eventCounter;
                if (MapEventLink* events = CurrentMapEvents())
                    events->OpenEvent(static_cast<uint32_t>(eventCounter));
            }
            break;
        case kDungeonMapChange:
            // OnMapChange must run before mapNumber is overwritten, because it reads there which
            // map is being left.
            OnMapChange(static_cast<int>(param));
            mapNumber = static_cast<int32_t>(param);
            break;
        default:
            break;
    }
    return 1;
}

// The packet has a 6-byte header with the opcode in bytes 2 and 3, low byte first, so bytes 34 12
// read as 0x1234. The handlers get the body and its size without the header; an unknown opcode is
// ignored.
void InstanceDungeon::DispatchPacket(const uint8_t* p, int length) {
    if (!p || length < kHeader)
        return;
    const uint16_t opcode = static_cast<uint16_t>(p[2] | (p[3] << 8));
    const uint8_t* body = p + kHeader;
    const int size = length - kHeader;
    switch (opcode) {
        case DungeonOpcode::kNotice:
            OnNotice(body, size);
            break;
        case DungeonOpcode::kClock:
            OnClock(body, size);
            break;
        case DungeonOpcode::kResult:
            OnResult(body, size);
            break;
        case DungeonOpcode::kBossClock:
            OnBossClock(body, size);
            break;
        case DungeonOpcode::kValue:
            if (size >= kValueSize && S32(body, 0) >= 0)
                FormattedLine(2457, {S32(body, 0)});
            break;
        default:
            break;
    }
}

// The body is three 32-bit values: the kind, then a and b, whose meaning depends on the kind. An
// unlisted kind does nothing.
void InstanceDungeon::OnNotice(const uint8_t* body, int size) {
    if (size < kNoticeSize)
        return;
    const int kind = S32(body, 0), a = S32(body, 4), b = S32(body, 8);
    const int m = CurrentWorldMap();
    switch (kind) {
        case 1: SysLine(2233); break;
        case 2: SysLine(2330); break;
        case 3:
            if (m == 25301) {
                SysLine(3475);
                char text[256];
                FormatInto(text, sizeof text, 3475, {});
                Run(DungeonWindow().noticeChat, text, kNoticeChatMs);
            }
            break;
        case 4: SysLine(2234); break;
        case 5: SysLine(2235); break;
        case 6: {
            // Values from 1 to 8 have names in the texts 3576 to 3583, so a of 3 reads text 3578.
            // If either value is outside that range, both are shown as numbers, as in kind 7.
            if (a >= 1 && a <= 8 && b >= 1 && b <= 8) {
                const std::string first = MainText(3575 + a), second = MainText(3575 + b);
                FormattedLine(3572, {first, second});
                break;
            }
            FormattedLine(3573, {a, b});
            break;
        }
        case 7: FormattedLine(3573, {a, b}); break;
        case 8: FormattedLine(2333, {a, b}); break;
        case 9: SysLine(2245); break;
        case 10:
            if (a == 1)
                SysLine(2230);
            else if (a == 2)
                SysLine(2231);
            break;
        case 11: Run(DungeonWindow().showImage, "dungeon_clear.bmp"); break;
        case 12: SysLine(2331); break;
        case 13: SysLine(1752); break;
        case 15: SysLine(2386); break;
        case 16:
            // Events open in rising order: a number not above eventCounter was already reached and
            // is skipped. With the counter at 2, a of 2 does nothing and 4 opens event 4, not 3.
            // OnMapChange sets the counter back to -1.
            if (a >= 0 && a > eventCounter) {
                if (MapEventLink* events = CurrentMapEvents())
                    events->OpenEvent(static_cast<uint32_t>(a));
                eventCounter = a;
            }
            break;
        case 17:
            // The map decides how the clear is shown: one map gets a text command, two get a
            // picture with a as the seconds for its countdown window.
            if (m == 25301)
                Run(DungeonWindow().noticeCommand, MainText(3483));
            else if (m == 25501)
                ShowClear(0, a);
            else if (m == 25701)
                ShowClear(1, a);
            break;
        case 22: {
            // a is in seconds and the text wants minutes, rounded down: 300 gives 5 and 59 gives
            // 0. On a map without a text nothing is shown.
            const int text = TimedMap(m) ? 3478 : m == 21001 ? 3547 : 0;
            if (text != 0) {
                char line[128];
                FormatInto(line, sizeof line, text, {a / 60});
                Run(DungeonWindow().noticeCommand, line);
            }
            break;
        }
        case 23:
            if (a == 2)
                SysLine(3598);
            else if (a == 3)
                SysLine(3528);
            break;
        default:
            break;
    }
}

// Starts the countdown window at secondsLeft and pauses it at once, so it shows the remaining time
// standing still. clearKind and clearTick let the update step take both away later. index must be
// 0 or 1, as it picks the picture.
void InstanceDungeon::ShowClear(int index, int secondsLeft) {
    clockWindow->Start(secondsLeft, true);
    clockWindow->paused = 1;
    clearKind = 100 * (index + 1);
    clearTick = platform::base::timeGetTime();
    ShowFrame(clearPictures[index], true, false);
}

void InstanceDungeon::OnClock(const uint8_t* body, int size) {
    if (size < kClockSize)
        return;
    // On these maps the clock packet is ignored entirely, so it neither starts nor stops anything
    // there.
    if (OneOf(CurrentWorldMap(), {25201, 25301, 25501, 25701}))
        return;
    const int s = S32(body, 0);
    const int mode = body[4], reason = body[5];
    LogLine("dungeon clock : mode %d seconds %d", mode, s);
    // Mode 1 with 0 seconds is a fresh start and mode 0 a stop. The rest, mode 1 with a time
    // included, only sets the clock's value: SetClock does not show the frames or set it running.
    if (mode == 1 && s == 0) {
        StartClock(0);
    } else if (mode == 0) {
        StopClock();
        if (reason == 3) {
            SysLine(2355);
            SysLine(2450);
        }
    } else {
        SetClock(s);
    }
}

void InstanceDungeon::OnResult(const uint8_t* body, int size) {
    if (size < kResultSize)
        return;
    const int grade = S32(body, 16), s = S32(body, 20);
    if (grade == 0) {
        SysLine(2395);
    } else if (grade >= 1 && grade <= 7) {
        // The name field is 16 bytes and need not end in a zero; the 17th byte of the zeroed
        // buffer supplies it.
        char name[17] = {};
        std::memcpy(name, body, 16);
        // Grades take the texts 5 to 11 in order, except 6, which has its own: grade 3 reads text
        // 7, grade 6 text 2602.
        const std::string label = MainText(grade == 6 ? 2602 : grade + 4);
        // The time is split for the text: 754 seconds are shown as 12 and 34.
        FormattedLine(2394, {label, std::string(name), s / 60, s % 60});
    }
    // This and the close request follow for every grade, even one outside 0 to 7 that printed no
    // line.
    Run(DungeonWindow().clearTalkPending);
    SendNpcClose(100);
}

// Accepted on map 25301 alone, and just when the value at offset 12 is 1. Kind 1 starts the
// countdown with the seconds at offset 4; kinds 2 and 3 stop it and differ in their text. Another
// kind changes nothing.
void InstanceDungeon::OnBossClock(const uint8_t* body, int size) {
    if (size < kBossClockSize || CurrentWorldMap() != 25301 || S32(body, 12) != 1)
        return;
    const int s = S32(body, 4), kind = S32(body, 8);
    int text = 0;
    if (kind == 1) {
        text = 3480;
        clockWindow->Start(s, true);
    } else if (kind == 2 || kind == 3) {
        text = kind == 2 ? 3481 : 3482;
        clockWindow->Stop();
    } else {
        return;
    }
    SysLine(text);
    Run(DungeonWindow().warNotice, text);
}

// Runs while mapNumber still holds the old map; m is the new one.
void InstanceDungeon::OnMapChange(int m) {
    // Remembers when the change began, so that CatchUpClock can add the time that passed since.
    if (clockRunning)
        clockTick = Now();
    ShowFrame(questBox, false);
    // The main bar is set on every change, with 0 for ordinary maps, so leaving a dungeon undoes
    // its setting.
    if (OneOf(m, {5201, 5401, 5601}))
        Run(DungeonWindow().mainBarSet, 1);
    else if (TimedMap(m) || (m >= 25202 && m <= 25210))
        Run(DungeonWindow().mainBarSet, 2);
    else
        Run(DungeonWindow().mainBarSet, 0);
    // Below every event number, so the new map's events count from the start: the next open-next
    // message opens event 0.
    eventCounter = -1;
    // The door NPCs are removed on leaving a map from 21001 to 21401. Each is checked first, as it
    // may be gone already, and the list is emptied either way so that no number is handled twice.
    if (!doorNpcs.empty() && mapNumber >= 21001 && mapNumber <= 21401) {
        const DungeonLinks& l = DungeonWindow();
        for (int npc : doorNpcs) {
            if (l.doorNpcExists && l.doorNpcExists(npc)) {
                Run(l.deleteDoorNpc, npc);
                Run(l.resetNpcTarget, npc);
            }
        }
        doorNpcs.clear();
    }
}

bool InstanceDungeon::CanEnter(int) const {
    return true;
}

// Without the npcKind link the answer is 0, the same as for an NPC that is no door.
int InstanceDungeon::GetDungeonNpcKind(int npcId) {
    const auto& f = DungeonWindow().npcKind;
    return f ? DungeonDoorKind(f(npcId)) : 0;
}

// Turns a door kind into the index openDoor expects; -1 means the kind is neither of the two.
int InstanceDungeon::GetDoorIndex(int kind) {
    return kind == kDungeonDoorKindA ? 0 : kind == kDungeonDoorKindB ? 1 : -1;
}

// Does not look for duplicates; the numbers stay listed until OnMapChange clears them.
void InstanceDungeon::AddDoorNpc(int npc) {
    doorNpcs.push_back(npc);
}

void InstanceDungeon::OnDoorOpened(int kind) {
    SysLine(1862, 4);
    Run(DungeonWindow().openDoor, GetDoorIndex(kind));
}

void InstanceDungeon::ShowQuestBox(bool show, int npc) {
    if (!questBox)
        return;
    // The box is shown or hidden first; the title changes only on showing, for an NPC other than
    // -1 whose name is known. Otherwise the earlier title stays.
    ShowFrame(questBox, show, false);
    if (show && npc != -1 && DungeonWindow().npcName)
        if (const char* name = DungeonWindow().npcName(npc))
            questBox->SetTitle(name, false);
}

void InstanceDungeon::SendNpcClose(int npc) {
    // One talk request at a time: while one is pending, another is dropped, not queued. The flag
    // is set here after sending, and other code has to clear it.
    if (!g_pIFManager || g_pIFManager->m_bNpcTalkPending)
        return;
    uint8_t packet[npc_requests::kTalkSize];
    npc_requests::BuildTalk(packet, 2, static_cast<uint32_t>(npc), 0, 0);
    Run(ManagerMessages().send, packet, npc_requests::kTalkSize);
    g_pIFManager->m_bNpcTalkPending = 1;
}

// True means no objection. The listed values print their reason and give false; an unlisted one
// passes without a line.
bool InstanceDungeon::CheckValue(int v) {
    switch (v) {
        case 100: SysLine(2388); return false;
        case 101: SysLine(2234); return false;
        case 189: SysLine(2383); return false;
        case 190: SysLine(2384); return false;
        // 379 is 189 plus 190 and prints the lines of both.
        case 379:
            SysLine(2383);
            SysLine(2384);
            return false;
        default: return true;
    }
}

void InstanceDungeon::ShowValueText(int v) {
    if (v == 101)
        SysLine(2234);
    else if (v == 102)
        SysLine(3471);
    else if (v == 156)
        SysLine(3470);
}

// Answers 1 and 2 differ only in the text for 3. In both, 1 is the accepted reply and ends the
// talk, while a refusal prints a line and leaves the talk open.
void InstanceDungeon::Answer1(int v, int npc) {
    switch (v) {
        case 1: SendNpcClose(npc); break;
        case 2: SysLine(2234); break;
        case 3: SysLine(782); break;
        case 4: SysLine(2391); break;
        default: break;
    }
}

void InstanceDungeon::Answer2(int v, int npc) {
    switch (v) {
        case 1: SendNpcClose(npc); break;
        case 2: SysLine(2234); break;
        case 3: SysLine(2235); break;
        case 4: SysLine(2391); break;
        default: break;
    }
}

void InstanceDungeon::Answer3(int v, int npc) {
    if (v == 1 || v > 10) {
        // Above 10 the reply carries a time as seconds times ten: 7540 gives 754 seconds, shown as
        // 12 and 34. The last digit is dropped. Replies from 2 to 5 are plain codes, and 6 to 10
        // do nothing.
        const int s = v > 10 ? v / 10 : v;
        SysLine(2378);
        FormattedLine(2449, {s / 60, s % 60});
        SendNpcClose(npc);
        return;
    }
    switch (v) {
        case 2: SysLine(2234); break;
        case 3: SysLine(2372); break;
        case 4: SysLine(2373); break;
        case 5:
            SysLine(2331);
            SysLine(2378);
            SendNpcClose(npc);
            break;
        default: break;
    }
}

void InstanceDungeon::Answer4(int v, int npc) {
    // Acceptance opens the quest box under the NPC's name before the talk is closed; a refusal
    // also hides a box left open from before.
    if (v == 1) {
        SysLine(2382);
        ShowQuestBox(true, npc);
        SendNpcClose(npc);
    } else if (v == 2 || v == 3) {
        SysLine(v == 2 ? 2389 : 2387);
        ShowQuestBox(false, -1);
    }
}

void InstanceDungeon::Answer5(int v, int npc) {
    if (v == 0) {
        SysLine(2446);
    } else if (v == 1) {
        SysLine(2445);
        SendNpcClose(npc);
    } else if (v == 2) {
        SysLine(2448);
    }
}

// Splits the seconds over the three counters: 3725 gives 1, 2 and 5. The mode decides whether the
// digits change at once or roll.
void InstanceDungeon::SetBoxes(int mode, int value) {
    const int h = value / kHour;
    const int r = h != 0 ? value % kHour : value;
    hours->SetCounter(mode, h, 2.0f, 0xFFFFFFFFu, true, 2);
    minutes->SetCounter(mode, r / 60, 2.0f, 0xFFFFFFFFu, true, 2);
    seconds->SetCounter(mode, r % 60, 2.0f, 0xFFFFFFFFu, true, 2);
    minutesShown = r / 60;
    // The layout is changed just when the hour part appears or disappears, as at 3600, not at
    // every second.
    if ((h != 0) != hourLayout)
        SetHourLayout(h != 0);
}

void InstanceDungeon::SetHourLayout(bool withHours) {
    hourLayout = withHours;
    const int a = UiShell().ScreenWidth() / 2;
    // The hour parts are touched only while the clock runs, so setting a stopped clock does not
    // bring them up. The positions below are set in either case.
    if (clockRunning) {
        ShowFrame(hoursFrame, withHours, false);
        ShowFrame(firstColon, withHours, false);
    }
    // With hours, the right-hand parts move 50 pixels to the right to make room. On a 1024 screen
    // minutes, colon and seconds go from 442, 512 and 572 to 492, 562 and 622.
    minutesFrame->x = a + (withHours ? -20 : -70);
    secondColon->x = a + (withHours ? 50 : 0);
    secondsFrame->x = a + (withHours ? 110 : 60);
}

void InstanceDungeon::StartClock(int s) {
    clockSeconds = static_cast<float>(s);
    clockShown = s;
    // Must be set before SetHourLayout, which leaves the hour parts alone on a stopped clock.
    // SetBoxes comes last and brings the hours back if s needs them.
    clockRunning = 1;
    ShowFrame(hoursFrame, false);
    ShowFrame(firstColon, false);
    ShowFrame(minutesFrame, true, false);
    ShowFrame(secondsFrame, true, false);
    ShowFrame(secondColon, true, false);
    SetHourLayout(false);
    SetBoxes(ScoreBoxMode::kImmediate, s);
}

// Replaces both the running sum and the last shown second; if clockShown kept a higher old value,
// AdvanceClock would not redraw until the sum caught up.
void InstanceDungeon::SetClock(int s) {
    clockSeconds = static_cast<float>(s);
    clockShown = s;
    SetBoxes(ScoreBoxMode::kRollingZoom, s);
}

void InstanceDungeon::AdvanceClock() {
    clockSeconds += UiShell().FrameSeconds();
    const int whole = static_cast<int>(clockSeconds);
    // The sum grows by fractions each frame, but the counters are redrawn only when a new whole
    // second is reached. After a long frame the display jumps straight to it: from 4.9, a frame of
    // 2.3 seconds shows 7.
    if (whole >= clockShown + 1) {
        clockShown = whole;
        SetBoxes(ScoreBoxMode::kImmediate, whole);
    }
}

// To be called once after a map change: it adds the time since OnMapChange stored clockTick.
// clockTick is not moved here, so a second call would add the gap again.
void InstanceDungeon::CatchUpClock() {
    if (!clockRunning)
        return;
    const uint32_t now = Now();
    // The tick may lie either side of now (a wrapped counter): the distance counts.
    const uint32_t gap = now >= clockTick ? now - clockTick : clockTick - now;
    // Only whole seconds of the gap count, 7400 ms giving 7, plus the current frame's time.
    clockSeconds += static_cast<float>(gap / 1000) + UiShell().FrameSeconds();
    clockShown = static_cast<int>(clockSeconds);
    SetBoxes(ScoreBoxMode::kRollingZoom, clockShown);
}

// Resets the count and hides all five parts. hourLayout is left as it is, which is why StartClock
// sets the layout anew.
void InstanceDungeon::StopClock() {
    clockRunning = 0;
    clockSeconds = 0.0f;
    clockShown = 0;
    for (InterWindow* w : {hoursFrame, minutesFrame, secondsFrame, firstColon, secondColon})
        ShowFrame(w, false);
}

CLIENT_LINK_TABLE(DungeonLinks, DungeonWindow(), npcKind, resetNpcTarget, doorNpcExists,
                  deleteDoorNpc, openDoor, mainBarSet, noticeChat, noticeCommand, showImage,
                  npcName, warNotice, clearTalkPending);
