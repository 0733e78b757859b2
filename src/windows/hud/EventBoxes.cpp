/*
 * Builds three HUD windows, drives the draw box from server packets and update ticks, and
 * registers all three with the interface manager. Draw packets reach InterCatcher through
 * OnMessage and OnPacket, which show or hide the waiting box, release the masked bag items or turn
 * a result into a notice command. The shownAt tick links these paths: showing the box arms the
 * time-out, and an announced result disarms it. The event box only lays out its two frames and
 * centres them again on request, while the help window does nothing with its messages. Each window
 * owns the controls it creates and releases them in its destructor.
 */
#include "windows/hud/EventBoxes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "framework/GameDataTables.h"
#include "framework/Log.h"
#include "framework/LogMgr.h"
#include "framework/MsgTable.h"
#include "net/PacketDispatcher.h"
#include "net/PacketFields.h"
#include "platform/base/Clock.h"
#include "ui/ButtonClass.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/manager/IFManager.h"
#include "windows/hud/InterNotice.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/ManagerCalls.h"

namespace {

using namespace packet_fields;

constexpr const char* kDrawBox = "..\\datas\\interface\\DATA\\msg_box_none1.bmp";
constexpr const char* kEventPicture = "..\\datas\\interface\\DATA\\event_goldpc_msg_box.bmp";
constexpr const char* kEventPictureOk = "..\\datas\\interface\\DATA\\event_goldpc_btn_ok.bmp";
constexpr const char* kEventPage0 = "..\\datas\\interface\\data\\msg_box_brown.bmp";
constexpr const char* kEventPage1 = "..\\datas\\interface\\DATA\\login_msg_box.bmp";
constexpr const char* kCollate = "..\\datas\\interface\\DATA\\npc_collate_btn.bmp";
constexpr const char* kCancel = "..\\datas\\interface\\DATA\\npc_enchant_btn_cancel.bmp";
constexpr int kNoticeColour = 9;
constexpr int kCentred = 5;
// Prizes whose result the box leaves to their own windows.
constexpr uint64_t kSilentPrizes[2] = {1000000426, 1000000306};
// For this first prize the announcement names only the player and the second prize.
constexpr uint64_t kSecondOnlyPrize = 1000000071;
constexpr size_t kCommandSize = 164;
// One less than the 128-byte line buffer in ShowDrawResult, and small enough for the command's
// one-byte length.
constexpr size_t kCommandTextMax = 127;

// A one-page frame centred on the screen, without close button, drag bar or back fill, hidden.
InterWindow* CentredFrame(const char* bitmap, OBJECT* owner) {
    // ImageWidth returns the width and writes the height through the pointer, so it must run
    // before the position is worked out. On a screen 800 wide, a bitmap 300 wide starts at (800 -
    // 300) / 2 = 250.
    int h = 0;
    int w = ImageWidth(bitmap, &h);
    auto* f = new InterWindow((UiShell().ScreenWidth() - w) / 2, (UiShell().ScreenHeight() - h) / 2,
                              bitmap, owner, false);
    f->SetDragBar(false);
    f->SetBackFill(false);
    f->visible = 0;
    return f;
}

// The text is linked to the addresses of the frame's coordinates, not to their values at this
// moment, so the frame must stay alive as long as the text uses them.
InterSTATIC* PageText(InterWindow* frame, int page, int tx, int ty, uint32_t format, int w, int h,
                      OBJECT* owner) {
    auto* t = new InterSTATIC(tx, ty, format, w, h, owner, false, 1);
    t->LinkParent(&frame->x, &frame->y);
    frame->AddControlToPage(page, t);
    return t;
}

// The item table's name of the id; empty when the table does not hold it.
std::string ItemName(uint64_t id) {
    const ItemRecord* r = FindItemRecord(id);
    return r ? std::string(r->Name()) : std::string();
}

}  // namespace

// ---- the draw box ----------------------------------------------------------------------------

InterCatcher::InterCatcher(OBJECT* newOwner) {
    // The frame has to exist before PageText, which takes the addresses of its coordinates. Both
    // objects get this box as owner, which is why the destructor has no separate deletes.
    classId = ObjectClassId::kInterface;
    layer = kInterBaseLayer;
    owner = newOwner;
    frame = CentredFrame(kDrawBox, this);
    text = PageText(frame, 0, 5, 55, kCentred, 287, 114, this);
    text->SetText(MainText(2441), false);
}

InterCatcher::~InterCatcher() {
    DeleteOwnedObjects();
}

intptr_t InterCatcher::OnMessage(int kind, intptr_t param, intptr_t) {
    if (kind == UiMessageKind::kUpdate) {
        // The unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x100
        // is 512 ms. Whole seconds are compared, so 29999 ms still waits and 30000 ms closes the
        // box. A shownAt of 0 means no time-out is armed.
        const uint32_t now = platform::base::GetTickCount();
        if (shownAt != 0 && (now - shownAt) / 1000 >= kDrawTimeoutSeconds && frame &&
            frame->visible) {
            shownAt = 0;
            Show(false);
            SystemLine(818, kNoticeColour);
        }
    } else if (kind == 1006 && param) {
        OnPacket(reinterpret_cast<const uint8_t*>(param));
    }
    return 1;
}

// Hiding does not clear shownAt, so the time-out test also checks that the frame is visible. The
// visible flag is set even when there is no window manager to tell.
void InterCatcher::Show(bool on) {
    if (!frame)
        return;
    WindowManager* wm = TheWindowManager();
    if (on) {
        // Showing a box that is already up starts the thirty seconds again.
        shownAt = platform::base::GetTickCount();
        frame->visible = 1;
        if (wm)
            wm->ShowWindow(frame, true);
    } else {
        frame->visible = 0;
        if (wm)
            wm->HideWindow(frame);
    }
}

// The opcode is at byte 2 and the payload length at byte 4, behind a 6-byte header.
void InterCatcher::OnPacket(const uint8_t* packet) {
    switch (U16(packet, 2)) {
        case DrawOpcode::kResult: {
            // The smaller of the received and declared lengths counts, so a packet that declares
            // 46 bytes but arrived with 30 is dropped before its payload is read. When no received
            // length is known, the declared one is used.
            const int received = ReceivedPacketLength();
            const int declared = 6 + U16(packet, 4);
            const int length = received > 0 ? std::min(received, declared) : declared;
            if (length >= kDrawResultSize)
                ShowDrawResult(packet);
            break;
        }
        case DrawOpcode::kStarted:
        case DrawOpcode::kBoxStarted:
            Show(true);
            break;
        // The two draw kinds mask different items: 5710 and 5712 release kDrawItem, while 5975 and
        // 5976 release kDrawBoxItem.
        case DrawOpcode::kFailed:
            SystemLine(2438, kNoticeColour);
            UnmaskBagItems(kDrawItem);
            break;
        case DrawOpcode::kDone:
            Show(false);
            UnmaskBagItems(kDrawItem);
            break;
        case DrawOpcode::kBoxFailed:
            SystemLine(1325, kNoticeColour);
            UnmaskBagItems(kDrawBoxItem);
            break;
        case DrawOpcode::kBoxDone:
            Show(false);
            UnmaskBagItems(kDrawBoxItem);
            break;
        default:
            break;
    }
}

// Does nothing until the link has been filled.
void InterCatcher::UnmaskBagItems(uint64_t itemId) {
    if (const auto& unmask = DrawBoxLinks().unmaskBagItems; unmask)
        unmask(itemId);
}

void InterCatcher::SetItemNames(const uint8_t* payload) {
    // A prize the item table does not hold shows no name: the previous draw's name must not
    // stand for it.
    firstPrizeName = ItemName(U64(payload, 16));
    // The suffix chosen by the kind is added to the second name only, even when that name is
    // empty; kinds other than 1 and 2 add nothing.
    secondPrizeName = ItemName(U64(payload, 24));
    const uint32_t kind = U32(payload, 36);
    if (kind == 1)
        secondPrizeName += MainText(2669);
    else if (kind == 2)
        secondPrizeName += MainText(2670);
}

// Relies on OnPacket's check for 46 bytes: without the header that leaves 40, and the last field
// read, the kind in SetItemNames, takes bytes 36 to 39.
void InterCatcher::ShowDrawResult(const uint8_t* packet) {
    const uint8_t* payload = packet + 6;
    const uint64_t first = U64(payload, 16);
    // 1.
    if (first == kSilentPrizes[0] || first == kSilentPrizes[1])
        return;
    // 2.
    SetItemNames(payload);
    // 3.
    const char* nameBytes = reinterpret_cast<const char*>(payload);
    // The name field may fill all 16 bytes without a terminator, so the length is bounded.
    const std::string name(nameBytes, strnlen(nameBytes, 16));
    const bool flag1 = payload[32] != 0, flag2 = payload[33] != 0;
    char line[128] = {};
    // With both flags clear, text 2028 or 2433 is used. With the second flag set, it is 2439 if
    // the first is set too and 2440 if not. The first flag alone leaves the line empty, and
    // nothing is announced.
    if (!flag1 && !flag2) {
        if (first == kSecondOnlyPrize) {
            const TraceArg args[] = {TraceArg(name), TraceArg(secondPrizeName)};
            FormatTraceText(MainText(2028), args, 2, line, sizeof line);
        } else {
            const TraceArg args[] = {TraceArg(name), TraceArg(firstPrizeName),
                                     TraceArg(secondPrizeName)};
            FormatTraceText(MainText(2433), args, 3, line, sizeof line);
        }
    } else if (flag2) {
        const TraceArg args[] = {TraceArg(name), TraceArg(firstPrizeName),
                                 TraceArg(secondPrizeName)};
        FormatTraceText(MainText(flag1 ? 2439 : 2440), args, 3, line, sizeof line);
    }
    // 4.
    if (!line[0])
        return;
    // The command is zeroed first, so whatever is not written below stays 0. Seven characters go
    // in from byte 1 without their terminator, and the text length goes in byte 22.
    uint8_t command[kCommandSize] = {};
    command[0] = 1;
    std::memcpy(command + 1, "      0", 7);
    const size_t n = std::min(std::strlen(line), kCommandTextMax);
    command[22] = static_cast<uint8_t>(n);
    std::memcpy(command + kNoticeCommandTextAt, line, n);
    ProcessNoticeCommand(command, sizeof command);
    LogLine("draw result announced : %s", name.c_str());
    // Disarms the time-out but leaves the box up until a done message hides it. The early returns
    // above skip this, so after a silent prize the time-out still runs.
    shownAt = 0;
}

// ---- the event box ---------------------------------------------------------------------------

InterEvent::InterEvent(OBJECT* newOwner) {
    classId = ObjectClassId::kInterface;
    layer = kInterBaseLayer;
    owner = newOwner;
    // 1.
    pictureFrame = CentredFrame(kEventPicture, this);
    pictureOk = AddImagePageButton(this, pictureFrame, 0, 10, 132, 312, kEventPictureOk);
    // 2.
    const char* pages[2] = {kEventPage0, kEventPage1};
    int h = 0;
    int w = ImageWidth(kEventPage0, &h);
    // Both pages share this one frame, placed by the size of the first page's bitmap; Recentre
    // measures the same bitmap, so the two must stay in step.
    messageFrame = new InterWindow((UiShell().ScreenWidth() - w) / 2,
                                   (UiShell().ScreenHeight() - h) / 2, pages, 2, this);
    messageFrame->ShowCloseButton(false);
    messageFrame->SetBackFill(false);
    messageFrame->SetDragBar(false);
    messageFrame->SetKeyRegistered(true);
    UiShell().AddKeyHandler(UiInputCode::kMouseLeft, messageFrame);
    messageFrame->visible = 0;
    // 3., 4.
    char lines[512];
    // Joins three consecutive texts, so 1715 gives 1715, 1716 and 1717. Every call overwrites the
    // same buffer, so a result must be used before the next call; longer text is cut to 511
    // characters.
    auto three = [&](int a) {
        std::snprintf(lines, sizeof lines, "%s\n%s\n%s\n", MainText(a), MainText(a + 1),
                      MainText(a + 2));
        return lines;
    };
    page0Text = PageText(messageFrame, 0, 23, 23, 1, 253, 51, this);
    page0Text->SetText(three(1715), false);
    ok = AddImagePageButton(this, messageFrame, 0, 11, 92, 77, kCollate);
    cancel = AddImagePageButton(this, messageFrame, 0, 12, 150, 77, kCancel);
    page1Text = PageText(messageFrame, 1, 23, 23, 1, 253, 51, this);
    page1Text->SetText(three(1720), false);
    page1Ok = AddImagePageButton(this, messageFrame, 1, 13, 121, 77, kCollate);
}

InterEvent::~InterEvent() {
    DeleteOwnedObjects();
}

intptr_t InterEvent::OnMessage(int kind, intptr_t, intptr_t) {
    if (kind == 1097)
        Recentre();
    return 1;
}

// Measures the bitmaps again and moves only the two frames, since the texts are linked to the
// message frame's coordinates.
void InterEvent::Recentre() {
    const int W = UiShell().ScreenWidth(), H = UiShell().ScreenHeight();
    int h = 0;
    int w = ImageWidth(kEventPicture, &h);
    pictureFrame->x = (W - w) / 2;
    pictureFrame->y = (H - h) / 2;
    w = ImageWidth(kEventPage0, &h);
    messageFrame->x = (W - w) / 2;
    messageFrame->y = (H - h) / 2;
}

// ---- the help window -------------------------------------------------------------------------

InterHelp::InterHelp(OBJECT* newOwner) {
    classId = ObjectClassId::kInterface;
    layer = kInterBaseLayer;
    owner = newOwner;
}

InterHelp::~InterHelp() {
    DeleteOwnedObjects();
}

// Reports every message as 1 without acting on it.
intptr_t InterHelp::OnMessage(int, intptr_t, intptr_t) {
    return 1;
}

// ---- registration ----------------------------------------------------------------------------

void InstallEventBoxes() {
    using S = InterfaceWindowSlot;
    InterfaceWindowOps catcher;
    catcher.build = [](IFManager& manager, WindowPositions&) -> OBJECT* {
        return new InterCatcher(&manager);
    };
    // Only kShown gets a real answer; every other query, or a box without a frame, gives 0.
    catcher.query = [](OBJECT* window, InterfaceQuery query, intptr_t) -> intptr_t {
        // The cast is unchecked and holds because the build function of the same set creates an
        // InterCatcher; the two must be changed together.
        auto* box = static_cast<InterCatcher*>(window);
        return query == InterfaceQuery::kShown && box->frame ? box->frame->visible : 0;
    };
    // The set is moved into the registration, so it must be complete by now and not be used
    // afterwards.
    RegisterInterfaceWindow(S::kInterCatcher, std::move(catcher));
    InterfaceWindowOps event;
    event.build = [](IFManager& manager, WindowPositions&) -> OBJECT* {
        return new InterEvent(&manager);
    };
    // Only build is filled in for this window, so its set has no toggle or query of its own.
    RegisterInterfaceWindow(S::kInterEvent, std::move(event));
    InterfaceWindowOps help;
    help.build = [](IFManager& manager, WindowPositions&) -> OBJECT* {
        return new InterHelp(&manager);
    };
    // Toggle has an empty body, so this entry accepts the request and changes nothing.
    help.toggle = [](OBJECT* window, int) { static_cast<InterHelp*>(window)->Toggle(); };
    RegisterInterfaceWindow(S::kInterHelp, std::move(help));
}
