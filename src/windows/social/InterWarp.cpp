/*
 * Runs the confirm dialogs of two warp items and the exchange with the server behind them.
 * CheckUseItem or Open first refuses certain maps, then puts the question into the dialog,
 * remembers the item and the member's name through Store, and shows the dialog. A click on OK
 * reaches OnMessage, which sends the remembered fields; the server's reply also arrives there and
 * goes on to OnWarpResult. The used item is matched by the stored id, so the stored fields must
 * last until the reply is handled.
 */
#include "windows/social/InterWarp.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "net/PacketDispatcher.h"
#include "net/PacketFields.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/manager/ManagerCalls.h"
#include "windows/social/GuildRecord.h"
#include "framework/LinkTables.h"

const char* const kWarpBoxImage = "..\\datas\\interface\\data\\msg_box_brown.bmp";

namespace {

using packet_fields::S32;
using packet_fields::U16;

constexpr const char* kOkImage = "..\\datas\\interface\\DATA\\npc_collate_btn.bmp";
constexpr const char* kCancelImage = "..\\datas\\interface\\DATA\\npc_enchant_btn_cancel.bmp";
constexpr const char* kCloseImage = "..\\datas\\interface\\DATA\\web_btn_close.bmp";
constexpr int kResultSize = 24;

// SystemLine shows a text by its table number, so a composed line is first written into the
// scratch entry of the main table. Each call overwrites that entry. The "%s" keeps a percent sign
// in a name from being read as a format.
void ScratchLine(const std::string& line) {
    safe_sprintf(MainTextTable().GetText(MsgTable::kScratchText2),
                 static_cast<int>(MsgTable::kTextSize), "%s", line.c_str());
    SystemLine(static_cast<int>(MsgTable::kScratchText2));
}

// The guild warp also refuses the three 7xxx maps, while the isMapSet4001 test applies to the
// party warp only. A map test whose link is unset is skipped.
bool RefusedMap(int map, bool guild) {
    static const int maps[] = {801,  2401, 2501, 2601, 2701, 2711, 2721,
                               2801, 2901, 3001, 3101, 3201};
    for (int m : maps)
        if (m == map)
            return true;
    if (guild && (map == 7001 || map == 7101 || map == 7201))
        return true;
    const InterfaceWorldLinks& w = InterfaceWorld();
    if (w.isMapSet21001 && w.isMapSet21001(map))
        return true;
    return !guild && w.isMapSet4001 && w.isMapSet4001(map);
}

// The result's payload, or null when it is short.
const uint8_t* ResultBody(const uint8_t* packet, uint16_t opcode) {
    if (!packet || U16(packet, 2) != opcode)
        return nullptr;
    const int length = ReceivedPacketLength();
    // The last field read from the body is four bytes at offset 20, so 24 bytes cover it. A
    // received length of 0 or less is not compared, and the packet's own size field then decides
    // alone.
    if (U16(packet, 4) < kResultSize || (length > 0 && length < 6 + kResultSize))
        return nullptr;
    return packet + 6;
}

// The first row holding the code wins, and a code in no row shows nothing: 5 gives text 2206 for
// the party warp and 2191 for the guild warp, while 15 is silent in both.
void ResultText(int result, std::initializer_list<std::pair<std::initializer_list<int>, int>> t) {
    for (const auto& [codes, text] : t)
        for (int c : codes)
            if (c == result) {
                SystemLine(text);
                return;
            }
}

}  // namespace

WarpWindowLinks& WarpWindow() {
    // Built on the first call, so code running during static initialisation can already use it.
    static WarpWindowLinks links;
    return links;
}

InterWarpBase::InterWarpBase(OBJECT* newOwner, bool closeButton) : INTERBASE() {
    classId = ObjectClassId::kInterface;
    SetLayer(14);
    owner = newOwner;
    int w = 0, h = 0;
    UiShell().ImageFileSize(kWarpBoxImage, &w, &h);
    // Centres the box across the screen: a 300 pixel image on an 800 pixel screen starts at x =
    // 250.
    dialog = CreateFrameWindow(this, static_cast<float>((UiShell().ScreenWidth() - w) / 2), 95,
                               kWarpBoxImage, 0, 0, 0, 0);
    AddFrameKeyHandler(120, dialog);
    text = CreateStatic(this, dialog, 5, 50, 287, 114, "", 5, 0xFFFFFFFFu, 0xFF000000u, 0);
    CreateImageButton(this, dialog, 94, 167, kOkImage, 0, 0, 0);
    CreateImageButton(this, dialog, 157, 167, kCancelImage, 1, 0, 0);
    // Carries the same number 1 as the cancel button, so OnMessage treats both as Cancel.
    if (closeButton)
        CreateImageButton(this, dialog, 278, 3, kCloseImage, 1, 0, 0);
}

InterWarpBase::~InterWarpBase() {
    if (WindowManager* wm = TheWindowManager())
        if (dialog)
            wm->HideWindow(dialog);
    DeleteOwnedObjects();
}

void InterWarpBase::Show(bool show) {
    ShowFrame(dialog, show);
}

bool InterWarpBase::Shown() const {
    return dialog && dialog->visible;
}

void InterWarpBase::Cancel() {
    if (!Shown())
        return;
    SystemLine(1396);
    Show(false);
}

void InterWarpBase::Store(int kind, int s, uint32_t low, uint32_t high, const char* name) {
    bagKind = kind;
    slot = s;
    idLow = low;
    idHigh = high;
    // Clearing all 15 bytes and copying at most 14 keeps the name terminated. A longer name is
    // cut, and null leaves it empty.
    std::memset(memberName, 0, sizeof memberName);
    if (name)
        std::memcpy(memberName, name, strnlen(name, sizeof memberName - 1));
}

// The packet is a 6-byte header, four 32-bit values at 6, 10, 14 and 18, and the name at 22. The
// size field counts only the bytes in use, 16 + 5 = 21 for a five-letter name, while all 38 bytes
// are sent with zeros after the name.
void InterWarpBase::SendWarpRequest(uint16_t opcode) {
    uint8_t p[38] = {};
    const size_t n = strnlen(memberName, sizeof memberName - 1);
    packet_fields::PutRequestHeader(p, 0, opcode, static_cast<uint16_t>(16 + n));
    const uint32_t values[4] = {static_cast<uint32_t>(bagKind), static_cast<uint32_t>(slot),
                                idLow, idHigh};
    // Writes the low byte first whatever the host's order: slot 300 becomes 2C 01 00 00 at p[10].
    for (int v = 0; v < 4; ++v)
        for (int i = 0; i < 4; ++i)
            p[6 + 4 * v + i] = static_cast<uint8_t>(values[v] >> (8 * i));
    std::memcpy(p + 22, memberName, n);
    if (ManagerMessages().send)
        ManagerMessages().send(p, sizeof p);
}

InterWarpToParty::InterWarpToParty(OBJECT* newOwner) : InterWarpBase(newOwner, true) {}

void InterWarpToParty::CheckUseItem(int kind, int s, uint32_t low, uint32_t high) {
    if (RefusedMap(CurrentWorldMap(), false)) {
        SystemLine(2245);
        return;
    }
    WarpWindowLinks& l = WarpWindow();
    char name[64] = {};
    if (l.selectedPartyMember && l.selectedPartyMember(name)) {
        name[63] = '\0';
        const std::string line = name[0] ? std::string(name) + " " + MainText(2201) + "\n"
                                         : std::string(" ") + MainText(2201) + "\n";
        SetStaticText(text, true, line.c_str());
        Store(kind, s, low, high, name);
        Show(true);
        return;
    }
    const int target = l.targetKind ? l.targetKind() : 0;
    SystemLine(target == 0 ? 2205 : target == 1 ? 2206 : 2204);
}

// The base call is qualified because this method hides the base one of the same name. The dialog
// stays open until OnWarpResult closes it.
void InterWarpToParty::SendWarpRequest() {
    InterWarpBase::SendWarpRequest(GuildOpcode::kPartyWarp);
}

namespace {

// The used item after a successful warp: the count left, -1 when the slot no longer holds it.
int64_t UpdateUsedItem(const InterWarpBase& w, const uint8_t* b) {
    WarpWindowLinks& l = WarpWindow();
    if (!l.updateItem)
        return -1;
    // The slot comes from the reply but the id from the last Store, so a slot that now holds
    // another item gives -1.
    return l.updateItem(b[1], w.ItemId(), S32(b, 20), S32(b, 16));
}

}  // namespace

// The slot is checked before the result code, so a refusal too needs a slot from 0 to 114; the
// guild version checks it on success only. Result 0 changes nothing and leaves the dialog as it
// is.
void InterWarpToParty::OnWarpResult(const uint8_t* b) {
    const int result = b[12];
    if (result == 0)
        return;
    const int bagSlot = b[1];
    if (bagSlot >= kWarpBagSlots) {
        LogLine("WarpToParty slot error :%d", bagSlot);
        return;
    }
    if (result == 1) {
        SystemLine(2207);
        WarpWindowLinks& l = WarpWindow();
        const int64_t left = UpdateUsedItem(*this, b);
        // A count of 3 only updates the quick slots, 0 also removes the item, and -1 touches
        // neither.
        if (left >= 0) {
            if (l.refreshQuickSlots)
                l.refreshQuickSlots(bagSlot, left);
            if (left == 0 && l.removeItem)
                l.removeItem(bagSlot);
        }
        Show(false);
        return;
    }
    ResultText(result, {{{2, 4, 13}, 287},
                        {{3, 5}, 2206},
                        {{6}, 2204},
                        {{7, 10, 12}, 2214},
                        {{8, 9, 11}, 2202},
                        {{14}, 3335},
                        {{17}, 3327}});
    Show(false);
}

// Kind 1006 with extra 1 carries a received packet in param, and ResultBody drops other opcodes,
// the guild warp's reply among them. Kind 1012 carries the button number and counts only while the
// dialog is open.
intptr_t InterWarpToParty::OnMessage(int kind, intptr_t param, intptr_t extra) {
    if (kind == 1006 && extra == 1) {
        if (const uint8_t* b = ResultBody(reinterpret_cast<const uint8_t*>(param),
                                          GuildOpcode::kPartyWarpResult))
            OnWarpResult(b);
    } else if (kind == 1012 && Shown()) {
        if (param == 0)
            SendWarpRequest();
        else if (param == 1)
            Cancel();
    }
    return 1;
}

InterWarpToGuild::InterWarpToGuild(OBJECT* newOwner) : InterWarpBase(newOwner, false) {}

void InterWarpToGuild::Open(int kind, int s, uint32_t low, uint32_t high, const char* name) {
    if (RefusedMap(CurrentWorldMap(), true)) {
        SystemLine(2245);
        return;
    }
    char line[512];
    std::snprintf(line, sizeof line, "%s%s\n%s %s%s\n", MainText(2270), MainText(2271),
                  MainText(2272), name ? name : "", MainText(2273));
    SetStaticText(text, true, line);
    Store(kind, s, low, high, name);
    Show(true);
}

// Hides the dialog at once, but hiding leaves the stored item and name in place, which
// OnWarpResult still needs.
void InterWarpToGuild::SendWarpRequest() {
    InterWarpBase::SendWarpRequest(GuildOpcode::kGuildWarp);
    Show(false);
}

void InterWarpToGuild::OnWarpResult(const uint8_t* b) {
    const int result = b[12];
    if (result == 0)
        return;
    if (result == 1) {
        ScratchLine(std::string(MainText(2270)) + MainText(2298));
        const int bagSlot = b[1];
        if (bagSlot >= kWarpBagSlots) {
            LogLine("WarpToGuild slot error : %d ", bagSlot);
            return;
        }
        const int64_t left = UpdateUsedItem(*this, b);
        // The line with the member's name appears only when the slot still held the item, whatever
        // count is left.
        if (left >= 0) {
            if (left == 0 && WarpWindow().removeItem)
                WarpWindow().removeItem(bagSlot);
            ScratchLine(std::string(memberName) + MainText(2190));
        }
        Show(false);
        return;
    }
    ResultText(result, {{{2, 4, 13}, 287},
                        {{3}, 2206},
                        {{5, 6}, 2191},
                        {{7, 10, 12}, 2214},
                        {{8, 9, 11}, 2202},
                        {{14}, 3335},
                        {{16}, 4036},
                        {{17}, 3327}});
    Show(false);
}

intptr_t InterWarpToGuild::OnMessage(int kind, intptr_t param, intptr_t extra) {
    if (kind == 1006 && extra == 1) {
        if (const uint8_t* b = ResultBody(reinterpret_cast<const uint8_t*>(param),
                                          GuildOpcode::kGuildWarpResult))
            OnWarpResult(b);
    } else if (kind == 1012 && Shown()) {
        if (param == 0)
            SendWarpRequest();
        else if (param == 1)
            Cancel();
    }
    return 1;
}

CLIENT_LINK_TABLE(WarpWindowLinks, WarpWindow(), targetKind, selectedPartyMember, updateItem,
                  removeItem, refreshQuickSlots);
