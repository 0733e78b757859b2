/*
 * Runs the talk windows for entering a guild war, reading the war record and withdrawing. The talk
 * calls ShowAtNpc, which stores the NPC, flips the shown flag and tests the player's guild data; a
 * second call closes the window again. Button clicks then reach OnMessage as kind 1012 and server
 * packets as kind 1006. Refusals and results appear as system lines, followed by SendNpcClose,
 * which needs the stored NPC number. The entry window steps through pages, while the other two
 * share GuildWarBoxWindow's single box.
 */
#include "windows/npcservice/GuildWarNpc.h"

#include <cstring>

#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "net/PacketDispatcher.h"
#include "net/PacketFields.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/TextBox.h"
#include "ui/UiHelpers.h"
#include "windows/social/guild/GuildWar.h"
#include "platform/base/Clock.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/npcservice/InterNPCLock.h"
#include "windows/npcservice/ItemCare.h"
#include "windows/npcservice/NpcServiceRegistry.h"
#include "windows/npcservice/NpcServiceWindows.h"
#include "windows/social/InterMunpa.h"

using item_care::SysLine;

// The order is that of the arrow buttons, since the entry window's selected indexes this table.
// The first field is what the application sends; an entry with selectable false can be viewed but
// is refused with text 2656.
const GuildWarMap kGuildWarMapTable[kGuildWarMaps] = {
    {7001, 2636, "..\\datas\\interface\\DATA\\map_select_01.bmp", true},
    {7101, 2637, "..\\datas\\interface\\DATA\\map_select_02.bmp", true},
    {7201, 2638, "..\\datas\\interface\\DATA\\map_select_03.bmp", false},
};

namespace {

constexpr const char* kArrowLeftImage = "..\\datas\\interface\\DATA\\dye_rot_L_btn.bmp";
constexpr const char* kArrowRightImage = "..\\datas\\interface\\DATA\\dye_rot_R_btn.bmp";
constexpr const char* kCloseImage = "..\\datas\\interface\\DATA\\web_btn_close.bmp";
// The test is money <= kWarMoney, so 50000000 is the least that passes.
constexpr int64_t kWarMoney = 49999999;

// Looked up at each use and not kept; null without a manager or when the slot holds no InterMunpa,
// so callers test it.
InterMunpa* Guild() {
    return g_pIFManager ? dynamic_cast<InterMunpa*>(
                              g_pIFManager->Window(InterfaceWindowSlot::kInterMunpa))
                        : nullptr;
}

// Returns a copy, so later changes to the guild window's record do not show in it. Without a guild
// window it is a value-initialised record and callers need no null test.
GuildRecord Record() {
    InterMunpa* g = Guild();
    return g ? g->info.record : GuildRecord{};
}

uint32_t Now() {
    return platform::base::GetTickCount();
}

void SetShown(InterWindow* frame, bool on) {
    if (frame)
        frame->visible = on ? 1 : 0;
}

}  // namespace

GuildWarNpcBase::GuildWarNpcBase(OBJECT* newOwner) : INTERBASE() {
    classId = ObjectClassId::kInterface;
    SetLayer(14);
    owner = newOwner;
}

// Sends the request and nothing more: frames, page and shown stay as they are, and npcNumber must
// already be set.
void GuildWarNpcBase::SendNpcClose() {
    SendServiceClose(npcNumber);
}

// The minimum of 10 is the 6 header bytes plus the 32-bit result that the callers read at offset
// 6; anything shorter is treated as no packet.
const uint8_t* GuildWarNpcBase::Delivered(intptr_t param, intptr_t extra, uint16_t opcode,
                                          int* length) {
    const uint8_t* p = HandedPacket(param, extra, 0, length, opcode);
    return p && *length >= 10 ? p : nullptr;
}

// Uses three consecutive ids from firstButton on. The entry window passes 10 and gets 10, 11 and
// 12, clear of its map frame's 0 to 4, because the clicks of both frames arrive at the same
// OnMessage.
InterWindow* GuildWarNpcBase::MakeMessageBox(int firstButton, InterSTATIC** text) {
    InterWindow* box = MakeServiceFrame(this, kWarBoxImage);
    box->visible = 0;
    CreateImageButton(this, box, 94, 167, kCollateButtonImage, firstButton, 0, 0);
    CreateImageButton(this, box, 160, 167, kCancelButtonImage, firstButton + 1, 0, 0);
    CreateImageButton(this, box, 279, 3, kCloseImage, firstButton + 2, 0, 0);
    *text = CreateStatic(this, box, 5, 55, 287, 114, "", 5, 0xFFFFFFFFu, 0xFF000000u, 0);
    return box;
}

// Entry.

InterNpc_GuildWar_Enter::InterNpc_GuildWar_Enter(OBJECT* newOwner) : GuildWarNpcBase(newOwner) {
    mapFrame = MakeServiceFrame(this, kWarSelectImage);
    mapFrame->visible = 0;
    CreateImageButton(this, mapFrame, 39, 281, kCollateButtonImage, 0, 0, 0);
    CreateImageButton(this, mapFrame, 106, 281, kCancelButtonImage, 1, 0, 0);
    // Placed 20 pixels in from the right edge, whatever the picture's width: a frame 200 wide puts
    // it at 180.
    CreateImageButton(this, mapFrame, static_cast<float>(mapFrame->width - 4 - 16), 4, kCloseImage,
                      2, 0, 0);
    CreateImageButton(this, mapFrame, 26, 169, kArrowLeftImage, 3, 0, 0);
    CreateImageButton(this, mapFrame, 153, 169, kArrowRightImage, 4, 0, 0);
    mapName = CreateTextBox(this, mapFrame, 39, 169, 112, 11, "", 5, 0);
    confirmFrame = MakeMessageBox(10, &confirmText);
}

InterNpc_GuildWar_Enter::~InterNpc_GuildWar_Enter() {
    DeleteOwnedObjects();
}

// The signed difference still works when the tick counter wraps: retryUntil 100 and a clock of
// 0xFFFFFF00 give 356, so the hold lasts. retrySet is needed because the initial retryUntil of 0
// would look like a running hold once the clock passes half its range.
bool InterNpc_GuildWar_Enter::RetryHeld() const {
    // The guard of a refused application lasts its time on the application clock.
    return retrySet && static_cast<int32_t>(retryUntil - Now()) > 0;
}

// Hides the current page, then asks for the talk's end. shown stays 1, and the next ShowAtNpc call
// clears it.
void InterNpc_GuildWar_Enter::End() {
    SetPage(0);
    SendNpcClose();
}

void InterNpc_GuildWar_Enter::ShowAtNpc(int32_t npc, int x, int y) {
    npcNumber = npc;
    // The second call is the closing one: it hides the page and sends no close request.
    if (shown) {
        shown = 0;
        SetPage(0);
        return;
    }
    shown = 1;
    mapFrame->x = x;
    mapFrame->y = y;
    const CharacterInfo& own = OwnCharacterInfo();
    const GuildRecord r = Record();
    InterMunpa* guild = Guild();
    // The first failed test decides the one line shown, so a level 3 guild with honour 10 gets
    // 2657 and not 2674. To pass, the player needs a guild, rank 6 and enough money, and the guild
    // level 4 and honour 50.
    int refusal = 0;
    if (guild && guild->warEntered)
        refusal = 2691;
    else if (own.guildId == 0)
        refusal = 1366;
    else if (own.guildRank != 6)
        refusal = 2643;
    else if (r.level < 4)
        refusal = 2657;
    else if (own.money <= kWarMoney)
        refusal = 2642;
    else if (r.honour < 50)
        refusal = 2674;
    if (refusal) {
        SysLine(refusal);
        SendNpcClose();
        return;
    }
    SetPage(1);
}

// Page 0 shows nothing, 1 the map choice, 2 the confirmation, and 3 again nothing while the
// server's answer is awaited. The old page's frame must be hidden before page changes, as page
// tells which one it is. Entering page 1 resets the choice to the first map; page 2 names the map
// in selected.
void InterNpc_GuildWar_Enter::SetPage(int next) {
    if (page == 1)
        SetShown(mapFrame, false);
    else if (page == 2 || page == 3)
        SetShown(confirmFrame, false);
    page = next;
    if (page == 1) {
        SetShown(mapFrame, true);
        selected = 0;
        ShowMap(0);
    } else if (page == 2) {
        SetShown(confirmFrame, true);
        FormatStaticText(confirmText, false, MainText(2646),
                         MainText(kGuildWarMapTable[selected].nameText));
    }
}

// Changes the name on display, not selected; the arrow handlers move selected themselves.
void InterNpc_GuildWar_Enter::ShowMap(int index) {
    if (index < 0 || index >= kGuildWarMaps)
        return;
    if (mapName)
        mapName->SetText(MainText(kGuildWarMapTable[index].nameText));
}

// Result 0 is the success and marks the guild as entered, which makes ShowAtNpc refuse a further
// application. The listed others show their text, an unlisted one shows none, and every path ends
// the talk.
void InterNpc_GuildWar_Enter::OnEntryResult(int32_t result) {
    if (result == 0) {
        SysLine(2659);
        if (InterMunpa* guild = Guild())
            guild->SetWarEntered();
        LogLine("guild war entered");
        SendNpcClose();
        return;
    }
    int text = 0;
    switch (result) {
        case 1: text = 2644; break;
        case 3: text = 2643; break;
        case 4: text = 2694; break;
        case 7: text = 3060; break;
        case -8: text = 3083; break;
        case -7: text = 2823; break;
        case -5: text = 2691; break;
        case -4: text = 2642; break;
        case -2:
            text = 2673;
            // The hold starts when the answer arrives: at clock 10000 it runs until 15000, and
            // RetryHeld is asked at the next confirmation.
            retrySet = 1;
            retryUntil = Now() + kGuildWarRetryMs;
            break;
        default: break;
    }
    if (text)
        SysLine(text);
    SendNpcClose();
}

// Packets are taken before the shown test, so an answer that arrives after the window was closed
// still counts. Clicks need an open window and are read according to the page; pages 0 and 3
// ignore them.
intptr_t InterNpc_GuildWar_Enter::OnMessage(int kind, intptr_t param, intptr_t extra) {
    if (kind == 1006) {
        int length = 0;
        if (const uint8_t* p = Delivered(param, extra, GuildWarOpcode::kEntryResult, &length))
            OnEntryResult(packet_fields::S32(p, 6));
        return 1;
    }
    if (kind != 1012 || !shown)
        return 1;
    const int id = static_cast<int>(param);
    if (page == 1) {
        switch (id) {
            case 3:
                // The arrows stop at both ends of the table instead of going round, which keeps
                // selected a valid index.
                if (selected > 0)
                    ShowMap(--selected);
                return 1;
            case 4:
                if (selected < kGuildWarMaps - 1)
                    ShowMap(++selected);
                return 1;
            case 0: {
                if (!kGuildWarMapTable[selected].selectable) {
                    SysLine(2656);
                    return 1;
                }
                InterMunpa* guild = Guild();
                // If the guild window says no, the map page stays open and another map can be
                // picked.
                if (guild && guild->CanEnterGuildWar())
                    SetPage(2);
                return 1;
            }
            case 1:
            case 2: End(); return 1;
            default: return 1;
        }
    }
    if (page == 2) {
        switch (id) {
            case 10: {
                if (RetryHeld()) {
                    SysLine(2673);
                    End();
                    return 1;
                }
                InterMunpa* guild = Guild();
                // Page 3 is entered just when the request is reported as made, since nothing but
                // the answer leads on from there; otherwise the talk ends at once.
                if (guild && guild->RequestGuildWarEntry(kGuildWarMapTable[selected].map))
                    SetPage(3);
                else
                    End();
                return 1;
            }
            case 11:
            case 12: End(); return 1;
            default: return 1;
        }
    }
    return 1;
}

// The war record.

GuildWarBoxWindow::GuildWarBoxWindow(OBJECT* newOwner) : GuildWarNpcBase(newOwner) {
    frame = MakeMessageBox(0, &text);
}

GuildWarBoxWindow::~GuildWarBoxWindow() {
    DeleteOwnedObjects();
}

// Derived windows must return at once on false: the box is then already hidden, and no close
// request is due.
bool GuildWarBoxWindow::MarkOpening(int32_t npc) {
    npcNumber = npc;
    if (shown) {
        shown = 0;
        SetShown(frame, false);
        return false;
    }
    shown = 1;
    return true;
}

void GuildWarBoxWindow::ShowBoxAt(int x, int y) {
    frame->x = x;
    frame->y = y;
    SetShown(frame, true);
}

void InterNpc_GuildWar_ShowRank::ShowAtNpc(int32_t npc, int x, int y) {
    if (!MarkOpening(npc))
        return;
    const GuildRecord r = Record();
    if (r.guildId == 0) {
        SysLine(1366);
        SendNpcClose();
        return;
    }
    ShowBoxAt(x, y);
    const int32_t* c = r.warResults;
    // The buffer is zeroed and one byte less than the field is copied, so the name is terminated
    // even if it fills the whole field.
    char name[kGuildNameField] = {};
    std::memcpy(name, r.name, kGuildNameField - 1);
    // The total is not stored but summed: results of 5, 2 and 1 are shown as 8, 5, 2, 1.
    FormatStaticText(text, false, MainText(2647), name, c[0] + c[1] + c[2], c[0], c[1], c[2]);
}

intptr_t InterNpc_GuildWar_ShowRank::OnMessage(int kind, intptr_t param, intptr_t) {
    // Any of the three buttons ends the talk. The box is not hidden here; MarkOpening does that at
    // the next ShowAtNpc call.
    if (kind == 1012 && shown && param >= 0 && param <= 2)
        SendNpcClose();
    return 1;
}

// Withdrawal.

void InterNpc_GuildWar_Cancel::ShowAtNpc(int32_t npc, int x, int y) {
    if (!MarkOpening(npc))
        return;
    ShowBoxAt(x, y);
    text->SetText(MainText(2664), false);
    const CharacterInfo& own = OwnCharacterInfo();
    const int refusal = own.guildId == 0 ? 1366 : own.guildRank != 6 ? 2665 : 0;
    if (refusal) {
        SysLine(refusal);
        SetShown(frame, false);
        SendNpcClose();
    }
}

// Success is 1 here, unlike the entry's 0. It clears warEntered, which lets ShowAtNpc of the entry
// window accept an application again; the other results leave the flag alone.
void InterNpc_GuildWar_Cancel::OnCancelResult(int32_t result) {
    switch (result) {
        case 1:
            SysLine(2668);
            if (InterMunpa* guild = Guild())
                guild->warEntered = 0;
            break;
        case -6: SysLine(2666); break;
        case -5: SysLine(2667); break;
        case -4: SysLine(2665); break;
        case -2: SysLine(1366); break;
        default: break;
    }
    SendNpcClose();
}

intptr_t InterNpc_GuildWar_Cancel::OnMessage(int kind, intptr_t param, intptr_t extra) {
    if (kind == 1006) {
        int length = 0;
        if (const uint8_t* p = Delivered(param, extra, GuildWarOpcode::kCancelResult, &length))
            OnCancelResult(packet_fields::S32(p, 6));
        return 1;
    }
    if (kind != 1012 || !shown)
        return 1;
    if (param == 0) {
        // Guild and rank are tested again at the click, because they may have changed since the
        // box was opened.
        const CharacterInfo& own = OwnCharacterInfo();
        const int refusal = own.guildId == 0 ? 1366 : own.guildRank != 6 ? 2665 : 0;
        if (refusal) {
            SysLine(refusal);
            SendNpcClose();
            return 1;
        }
        uint8_t packet[10] = {0, 0, GuildWarOpcode::kCancel & 0xFF, GuildWarOpcode::kCancel >> 8,
                              4, 0};
        // The guild id goes out lowest byte first: 0x01020304 becomes 04 03 02 01 in bytes 6 to 9.
        for (int i = 0; i < 4; ++i)
            packet[6 + i] = static_cast<uint8_t>(own.guildId >> (8 * i));
        item_care::Send(packet, 10);
        // Only the box goes away; the close request waits for OnCancelResult, so the talk lasts
        // until the server has answered.
        SetShown(frame, false);
    } else if (param == 1 || param == 2) {
        SendNpcClose();
    }
    return 1;
}
