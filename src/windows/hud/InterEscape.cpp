/*
 * Runs the escape window, a three-page dialog (choose, confirm, count) with one text control
 * shared by its pages. Clicks either change page through SetStage or send a request, and the count
 * page opens only when the server's answer accepts action 1. That answer sets escapeStart, after
 * which update messages drive Countdown until the wait ends and action 2 is sent. The answer to
 * that request closes the window. The open flag, mode and escapeStart carry the state between
 * these steps, and mode must survive from the click until the countdown is over.
 */
#include "windows/hud/InterEscape.h"

#include <cstring>
#include <utility>

#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "net/PacketDispatcher.h"
#include "net/PacketFields.h"
#include "platform/base/Clock.h"
#include "ui/ButtonClass.h"
#include "ui/INTERBASE.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/manager/SharedOperations.h"
#include "framework/LinkTables.h"
#include "windows/manager/ManagerCalls.h"

const char* const kEscapeChooseImage = "..\\datas\\interface\\data\\msg_box_escape.bmp";
const char* const kEscapeConfirmImage = "..\\datas\\interface\\data\\msg_box_brown.bmp";
const char* const kEscapeCountImage = "..\\datas\\interface\\DATA\\login_msg_box.bmp";
const char* const kEscapeQuickImage = "..\\datas\\interface\\data\\npc_escape_improvement_btn.bmp";
const char* const kEscapeWaitImage = "..\\datas\\interface\\data\\npc_escape_wait_btn.bmp";

namespace {

constexpr const char* kCloseImage = "..\\datas\\interface\\DATA\\web_btn_close.bmp";
constexpr const char* kOkImage = "..\\datas\\interface\\DATA\\npc_collate_btn.bmp";
constexpr const char* kCancelImage = "..\\datas\\interface\\DATA\\npc_enchant_btn_cancel.bmp";
constexpr int kKeyClass = 120;
// Countdown copies sizeof g_lastAnnounced bytes out of a local buffer, so both must keep this same
// size.
constexpr int kTextBuffer = 256;

char g_lastAnnounced[kTextBuffer] = {};

using linktables::Run;

// SetStage asks this before doing anything else with a stage; on these maps it prints a system
// line and leaves page, mode and flags as they were.
bool RefusedMap(int map) {
    return map == 7101 || map == 801 || map == 2351 || map == 7001;
}

// A chat line of its own text: through the scratch text the system lines read.
void ChatText(const char* line, int colour) {
    if (!g_pIFManager)
        return;
    // The line goes in as an argument to "%s", so a percent sign inside it is printed rather than
    // read as a format. The scratch entry is overwritten by each call.
    safe_sprintf(MainTextTable().GetText(MsgTable::kScratchText2),
                 static_cast<int>(MsgTable::kTextSize), "%s", line);
    g_pIFManager->AddSysMessage(static_cast<int>(MsgTable::kScratchText2), colour);
}

// The confirm image's width stands for all three pages. With a screen 1024 wide and an image 324
// wide, x is 700 / 2 = 350. The screen must be at least as wide as the image, because the
// difference is unsigned.
int CentredX() {
    const uint32_t diff =
        static_cast<uint32_t>(UiShell().ScreenWidth() - ImageWidth(kEscapeConfirmImage));
    return static_cast<int>(diff / 2);
}

// Either condition alone keeps SetStage from acting. The reset link is optional, so it is tested
// before it is called.
bool BusyElsewhere() {
    if (g_pIFManager &&
        g_pIFManager->Query(InterfaceWindowSlot::kInterPCStore, InterfaceQuery::kShopBusy))
        return true;
    const auto& reset = InterfaceWorld().abilityResetMode;
    return reset && reset();
}

// The number and the unit text of the confirm and counting pages.
void CountAndUnit(int mode, bool zone, int* n, int* unit) {
    // The zone wins over mode: on map 4001 the result is 20 with text 812 even if mode is 1. These
    // numbers are only for display; the real limits are the millisecond constants in Countdown.
    if (zone) {
        *n = 20;
        *unit = 812;
    } else if (mode == 1) {
        *n = 10;
        *unit = 812;
    } else {
        *n = 3;
        *unit = 816;
    }
}

}  // namespace

EscapeWindowLinks& EscapeWindow() {
    // Built on the first call, so other static initialisers can fill in links without depending on
    // the order of initialisation.
    static EscapeWindowLinks links;
    return links;
}

const char* LastEscapeAnnouncement() {
    return g_lastAnnounced;
}

// Countdown skips a line equal to the last one announced, and that memory outlives the window
// object. Clearing it lets the same line be announced again.
void ResetEscapeAnnouncement() {
    g_lastAnnounced[0] = '\0';
}

// On false, out is left untouched, so the caller must not read it. The length test comes before
// any byte is read; the cost takes the four bytes from offset 8.
bool ReadEscapeAnswer(const uint8_t* p, int length, EscapeAnswer* out) {
    if (!p || !out || length < kEscapeAnswerSize)
        return false;
    out->action = p[6];
    out->result = p[7];
    out->cost = packet_fields::U32(p, 8);
    return true;
}

InterEscape::InterEscape(OBJECT* newOwner) : INTERBASE() {
    classId = ObjectClassId::kInterface;
    SetLayer(kEscapeDrawLevel);
    owner = newOwner;
    static const char* const pages[3] = {kEscapeChooseImage, kEscapeConfirmImage,
                                         kEscapeCountImage};
    frame = new InterWindow(CentredX(), 95, pages, 3, this);
    UiShell().AddKeyHandler(kKeyClass, frame);
    // The frame's own ways of closing are turned off; the page buttons close through SetStage
    // stage 3, which also resets open, mode and WindowBusyFlag.
    frame->ShowCloseButton(false);
    frame->SetBackFill(false);
    frame->SetEscClose(false);
    frame->visible = 0;

    closeButtons[0] = AddImagePageButton(this, frame, 0, kEscapeCloseId, 278, 4, kCloseImage);
    closeButtons[1] =
        AddImagePageButton(this, frame, 1, kEscapeConfirmCloseId, 278, 4, kCloseImage);
    closeButtons[2] =
        AddImagePageButton(this, frame, 1, kEscapeConfirmClose2Id, 278, 4, kCloseImage);

    text = new InterSTATIC(18, 29, 1, 261, 38, this, false, 1);
    text->SetPos(18, 60);
    text->LinkParent(&frame->x, &frame->y);
    // One text control sits on all three pages, so SetStage can write the new text without caring
    // which page is showing.
    for (int page = 0; page < 3; ++page)
        frame->AddControlToPage(page, text);

    title = new InterSTATIC(63, 4, 5, 176, 22, this, false, 1);
    title->LinkParent(&frame->x, &frame->y);
    title->SetShadowColor(200, 0, 0, 0);
    title->SetTextColor(255, 0, 255, 255);
    title->SetText(MainText(4199), false);
    frame->AddControlToPage(0, title);

    quickButton = AddImagePageButton(this, frame, 0, kEscapeQuickId, 67, 167, kEscapeQuickImage);
    waitButton = AddImagePageButton(this, frame, 0, kEscapeWaitId, 168, 167, kEscapeWaitImage);
    okButton = AddImagePageButton(this, frame, 1, kEscapeOkId, 94, 167, kOkImage);
    cancelButton = AddImagePageButton(this, frame, 1, kEscapeCancelId, 158, 167, kCancelImage);
    stopButton = AddImagePageButton(this, frame, 2, kEscapeStopId, 126, 167, kOkImage);
}

InterEscape::~InterEscape() {
    // The frame is hidden while its pointer is still good, before the owned objects are deleted.
    if (WindowManager* wm = TheWindowManager())
        if (frame)
            wm->HideWindow(frame);
    DeleteOwnedObjects();
}

// The stage picks page, text and flags, while show alone decides whether the frame is shown.
// Stages 0 to 2 are the choose, confirm and count steps, and stage 3 closes. An unknown stage
// still applies show but changes nothing else.
void InterEscape::SetStage(uint8_t show, int stage) {
    if (!frame || BusyElsewhere())
        return;
    const int map = CurrentWorldMap();
    if (RefusedMap(map)) {
        SystemLine(702, 9);
        return;
    }
    const bool zone = map == 4001;
    char buffer[kTextBuffer] = {};
    int n = 0, unit = 0;
    switch (stage) {
        case 0:
            // A second open keeps the text and the mode; it only raises the frame.
            if (open)
                break;
            mode = 0;
            open = 1;
            WindowBusyFlag = 1;
            // Map 4001 offers no choice between quick and wait: it opens straight on the confirm
            // page, with mode left at 0.
            if (zone) {
                frame->OnMessage(UiMessageKind::kSelectPage, 1, 0);
                safe_sprintf(buffer, sizeof buffer, "%d%s\n%s\n%s\n", 20, MainText(812),
                             MainText(823), MainText(824));
            } else {
                frame->OnMessage(UiMessageKind::kSelectPage, 0, 0);
                safe_sprintf(buffer, sizeof buffer, "%s\n%s\n%s\n%s\n", MainText(4195),
                             MainText(4196), MainText(4197), MainText(4198));
            }
            break;
        case 1:
            WindowBusyFlag = 1;
            frame->OnMessage(UiMessageKind::kSelectPage, 1, 0);
            CountAndUnit(mode, zone, &n, &unit);
            safe_sprintf(buffer, sizeof buffer, "%d%s\n%s\n%s\n", n, MainText(unit), MainText(823),
                         MainText(824));
            break;
        case 2:
            WindowBusyFlag = 1;
            frame->OnMessage(UiMessageKind::kSelectPage, 2, 0);
            CountAndUnit(mode, zone, &n, &unit);
            safe_sprintf(buffer, sizeof buffer, "%d%s\n%s\n", n, MainText(unit), MainText(817));
            break;
        case 3:
            open = 0;
            frame->visible = 0;
            WindowBusyFlag = 0;
            mode = 0;
            break;
        default:
            break;
    }
    ShowFrame(frame, show);
    if (show)
        Run(EscapeWindow().hideDye);
    // An empty buffer means the stage wrote no text, as with stage 3 or a second open, and the old
    // text stays.
    if (buffer[0] && text)
        text->SetText(buffer, false);
}

void InterEscape::SendEscapeRequest(uint8_t action) {
    uint8_t packet[kEscapeRequestSize] = {};
    packet[2] = kEscapeRequestOpcode & 0xFF;
    packet[3] = kEscapeRequestOpcode >> 8;
    packet[4] = 5;
    packet[6] = action;
    // The mode is written byte by byte, lowest first, whatever the machine's byte order: mode 1
    // becomes 01 00 00 00 in bytes 7 to 10.
    const auto m = static_cast<uint32_t>(mode);
    for (int i = 0; i < 4; ++i)
        packet[7 + i] = static_cast<uint8_t>(m >> (8 * i));
    LogLine("Escape request : action %d mode %d", action, mode);
    Run(ManagerMessages().send, packet, kEscapeRequestSize);
}

void InterEscape::OnEscapeResult(const uint8_t* p, int length) {
    EscapeAnswer a;
    if (!ReadEscapeAnswer(p, length, &a))
        return;
    if (a.result == kEscapeRefused) {
        SetStage(0, 3);
        SystemLine(669, 9);
        return;
    }
    if (a.result != a.action) {
        SetStage(0, 3);
        SystemLine(818, 9);
        return;
    }
    if (a.cost != 0) {
        char line[kTextBuffer];
        // The table text is itself the format string, so entry 4144 must hold one conversion that
        // fits the 32-bit cost.
        safe_sprintf(line, sizeof line, MainText(4144), a.cost);
        ChatText(line, 12);
    }
    switch (a.action) {
        case 1:
            escapeStart = platform::base::GetTickCount();
            // A start of 0 means "none running": the tick of 0 is taken as 1.
            if (escapeStart == 0)
                escapeStart = 1;
            SetStage(1, 2);
            break;
        case 2:
            escapeStart = 0;
            // SetStage can return at its guards before reaching its own reset, so the mode is
            // cleared here as well.
            mode = 0;
            SetStage(0, 3);
            break;
        case 3:
            SystemLine(821, 9);
            escapeStart = 0;
            mode = 0;
            SetStage(0, 3);
            break;
        default:
            break;
    }
}

void InterEscape::Countdown() {
    const uint32_t now = platform::base::GetTickCount();
    // Either way round: the tick count may have wrapped between the start and now.
    const uint32_t forward = now - escapeStart, backward = escapeStart - now;
    // For a start of 0xFFFFFF00 and a current tick of 0x100, forward is 512 and backward is huge,
    // so 512 is used. The smaller value also keeps a start slightly later than now from looking
    // like a very long wait.
    const uint32_t elapsed = forward < backward ? forward : backward;
    const bool zone = CurrentWorldMap() == 4001;
    const auto& flag = EscapeWindow().thirtySecondEscape;
    // One limit passed is enough. Returning here also guarantees that the subtractions further
    // down cannot go below zero for the zone or mode they belong to.
    const bool over = (zone && elapsed >= kEscapeZoneMs) ||
                      (flag && flag() && elapsed >= kEscapeFlagMs) ||
                      (mode == 0 && elapsed >= kEscapeWaitMs) ||
                      (mode == 1 && elapsed >= kEscapeQuickMs);
    if (over) {
        SendEscapeRequest(2);
        // Stops the next update from sending the request again. The window itself stays until the
        // server answers.
        escapeStart = 0;
        return;
    }
    if (!frame || frame->GetPage() != 2)
        return;
    int n = 0, unit = 812;
    if (zone) {
        n = static_cast<int>((kEscapeZoneMs - elapsed) / 1000);
    } else if (mode == 1) {
        n = static_cast<int>((kEscapeQuickMs - elapsed) / 1000);
    } else {
        const int s = static_cast<int>((kEscapeWaitMs - elapsed) / 1000);
        // The long wait is announced only on whole minutes: 120400 ms left gives s = 120 and n =
        // 2, while s = 119 is passed over.
        if (s % 60 != 0)
            return;
        n = s / 60;
        unit = 816;
    }
    char shortLine[kTextBuffer];
    safe_sprintf(shortLine, sizeof shortLine, "%d%s\n", n, MainText(unit));
    // Updates can come many times within one second, so an unchanged line is dropped. Zero is not
    // announced either.
    if (n < 1 || std::strcmp(shortLine, g_lastAnnounced) == 0)
        return;
    std::memcpy(g_lastAnnounced, shortLine, sizeof g_lastAnnounced);
    char line[kTextBuffer];
    safe_sprintf(line, sizeof line, "%d%s\n%s\n", n, MainText(unit), MainText(817));
    if (text)
        text->SetText(line, false);
    ChatText(shortLine, 9);
}

void InterEscape::OnClick(int id) {
    // Each button counts only on its own page, so a click that arrives after a page change does
    // nothing. The caller has already checked that frame exists.
    const int page = frame->GetPage();
    switch (id) {
        case kEscapeQuickId:
            if (page == 0) {
                // The quick choice skips the confirm page and sends at once; mode must be set
                // first because the request carries it.
                mode = 1;
                SendEscapeRequest(1);
            }
            break;
        case kEscapeWaitId:
            if (page == 0) {
                mode = 0;
                SetStage(1, 1);
            }
            break;
        case kEscapeOkId:
            if (page == 1)
                SendEscapeRequest(1);
            break;
        // The confirm page's two close buttons cancel as its cancel button does.
        case kEscapeCancelId:
        case kEscapeConfirmCloseId:
        case kEscapeConfirmClose2Id:
            if (page == 1)
                SetStage(0, 3);
            break;
        case kEscapeCloseId:
            if (page == 0)
                SetStage(0, 3);
            break;
        case kEscapeStopId:
            if (page == 2)
                SendEscapeRequest(3);
            break;
        default:
            break;
    }
}

intptr_t InterEscape::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case UiMessageKind::kUpdate:
            if (open && escapeStart != 0)
                Countdown();
            break;
        case ObjectMessageKind::kDumpOrDestroy:
            // A value of 255 in either argument keeps the object alive. Otherwise it is gone after
            // this line, so no member may be touched before returning.
            if (param != 255 && extra != 255)
                delete this;
            return 1;
        case ObjectMessageKind::kServerPacket:
            if (extra == 1 && param) {
                const auto* p = reinterpret_cast<const uint8_t*>(param);
                const int length = ReceivedPacketLength();
                // Four bytes are needed to read the opcode at offset 2; the full answer length is
                // checked later by ReadEscapeAnswer.
                if (length >= 4 && packet_fields::U16(p, 2) == kEscapeAnswerOpcode)
                    OnEscapeResult(p, length);
            }
            break;
        case UiMessageKind::kClick:
            if (open && frame && frame->visible)
                OnClick(static_cast<int>(param));
            break;
        case ObjectMessageKind::kScreenSizeChanged:
            if (frame) {
                frame->x = CentredX();
                frame->y = 95;
            }
            break;
        default:
            break;
    }
    return 1;
}

// Of these two links, Countdown polls thirtySecondEscape to end the wait early, and SetStage runs
// hideDye whenever it shows the frame.
CLIENT_LINK_TABLE(EscapeWindowLinks, EscapeWindow(), thirtySecondEscape, hideDye);
