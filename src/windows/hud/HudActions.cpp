// The HUD's buttons and message boxes, its numbered actions and the requests that act on the
// player's target or on the player itself, with the answers they wait for.
#include "windows/hud/HudActions.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "framework/LinkTables.h"
#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "net/PacketFields.h"
#include "platform/base/Clock.h"
#include "platform/window/Window.h"
#include "ui/ButtonClass.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/WindowManager.h"
#include "windows/manager/IFManager.h"
#include "windows/hud/InterEscape.h"
#include "windows/hud/InterMAIN.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/manager/SharedOperations.h"
#include "windows/manager/ManagerCalls.h"

namespace {

using packet_fields::S32;
using packet_fields::U16;
using packet_fields::U32;
using packet_fields::U64;
using S = InterfaceWindowSlot;

// Stands for no target. TargetIndex falls back on it, and because it is above 10000 the index test
// of action 8100007 catches it too.
constexpr int kNoTarget = 0xFFFF;
constexpr int kPlayerClass = 49;

using linktables::Ask;
using linktables::Run;

HudActionLinks& L() {
    return HudActions();
}

int Map() {
    return Ask<int>(InterfaceWorld().currentMap, 0);
}

int MapMode() {
    return Ask<int>(InterfaceWorld().mapMode, 0);
}

// The three sealed maps and 8001. Trade, invitations and command 60 are refused on all four, while
// emotes, the web shop and the PK switch test only SealedMap and so stay open on 8001.
bool ClosedMap(int map) {
    return map == 8001 || map == 9001 || map == 9101 || map == 9201;
}

bool SealedMap(int map) {
    return map == 9001 || map == 9101 || map == 9201;
}

bool MapSet4001(int map) {
    return Ask<bool>(InterfaceWorld().isMapSet4001, false, map);
}

bool MapSet2401(int map) {
    return Ask<bool>(InterfaceWorld().isMapSet2401, false, map);
}

bool MapSet5201(int map) {
    return map == 5201 || map == 5401 || map == 5601;
}

// Maps where TogglePkMode skips the region attribute test, so the mode can be switched on there
// whatever the region says.
bool MapSet201(int map) {
    return map == 201 || map == 301 || map == 801 || map == 1001 || map == 1101;
}

bool PlayerExists() {
    return Ask<bool>(L().playerExists, false);
}

int TargetIndex() {
    return Ask<int>(L().targetIndex, kNoTarget);
}

OBJECT* Target() {
    return Ask<OBJECT*>(L().targetObject, nullptr);
}

bool IsPlayer(const OBJECT* o) {
    return o && o->classId == kPlayerClass;
}

bool ShopBusy() {
    return g_pIFManager && g_pIFManager->Query(S::kInterPCStore, InterfaceQuery::kShopBusy);
}

// Move states 3 and 4 hold back the ready command, command 60 and the move style reset.
bool Blocked(int move) {
    return move == 3 || move == 4;
}

using namespace packet_fields;

// Takes null, so callers pass their box members untested. The visible flag is cleared here first,
// which hides the frame even when there is no window manager.
void HideFrame(InterWindow* w) {
    if (!w)
        return;
    w->visible = 0;
    if (WindowManager* wm = TheWindowManager())
        wm->HideWindow(w);
}

// Six header bytes and a 32-bit value; the 4 given to the header is the size of what follows it.
// Button 50 and the plain revive box send 1, button 51 sends 0.
void SendPremiumRebirth(uint32_t value) {
    uint8_t p[10] = {};
    PutRequestHeader(p, 0, kPremiumRebirthOpcode, 4);
    PutU32(p + 6, value);
    SendToServer(p, 10);
}

// Items whose use field carries more than the count: ReadLookAroundAnswer keeps only its remainder
// by 1000. The ids have gaps (1008000243 is not among them), so a range test could not replace the
// list.
constexpr uint64_t kCountedItems[] = {
    1100004,    1008000240, 1008000241, 1008000242, 1008000244, 1008000247, 1008000250,
    1008000251, 1008000304, 1008000305, 1008000306, 1008000307, 1008000309, 1008000325,
    1008000326, 1008000331, 1008000332, 1008000333, 1008000334, 1008000887, 1008000888,
    1008000889, 1008000890, 1008000892, 1008000894, 1008000895, 1008000896, 1008000897,
    1008000898,
};

}  // namespace

bool UsesCountedModulo(uint64_t id) {
    for (uint64_t c : kCountedItems)
        if (c == id)
            return true;
    return false;
}

// The caller's buffer must hold kLookAroundTitleSize bytes. The name gives at most 15 characters,
// so name, brackets and level fit the 64 bytes of the work buffer: "Ann" at level 42 becomes
// "Ann(42)". A null name leaves just the level in brackets.
void FormatLookAroundTitle(char* out, const char* name, int level) {
    // A longer title is cut, never dropped: the window still names its owner.
    char whole[64];
    safe_sprintf(whole, sizeof whole, "%.15s(%d)", name ? name : "", level);
    const size_t n = std::min(std::strlen(whole), size_t(kLookAroundTitleSize - 1));
    std::memcpy(out, whole, n);
    out[n] = '\0';
}

// Fills the answer and returns true, or returns false and leaves it untouched. The result is at
// byte 6, the character id at 10, and record i starts at 14 + i * kItemRecordSize.
bool ReadLookAroundAnswer(const uint8_t* p, int length, LookAroundAnswer* out) {
    // The answer is read only whole: result, character id and all fifteen records.
    if (!p || !out || length < kLookAroundAnswerSize)
        return false;
    out->result = S32(p, 6);
    out->characterId = S32(p, 10);
    for (int i = 0; i < kLookAroundRecords; ++i) {
        LookAroundRecord& r = out->records[i];
        // The caller reuses one answer object, so each record is reset first; otherwise the uses
        // of an earlier item would stay on an item that has no count.
        r = LookAroundRecord{};
        const int off = 14 + i * kItemRecordSize;
        std::memcpy(r.bytes, p + off, kItemRecordSize);
        r.itemId = U64(p, off);
        // A use field of 2005 on a listed item gives 5 uses. For other items the count keeps its
        // reset value, and the raw field can still be read from the copied bytes.
        if (UsesCountedModulo(r.itemId))
            r.uses = static_cast<int32_t>(U32(p, off + 16) % 1000);
    }
    return true;
}

// The mode is optional. A size field of 4 means hours only and gives mode 0; a size of 8 in a
// packet of 12 bytes is refused, because the mode would end at byte 14. The outputs are written
// only on success.
bool ReadPlayTimeNotice(const uint8_t* p, int length, int32_t* hours, int32_t* mode) {
    if (!p || length < kPlayTimeMinSize)
        return false;
    // A size field that promises the mode needs its bytes.
    if (U16(p, 4) > 4 && length < 14)
        return false;
    *hours = S32(p, 6);
    *mode = U16(p, 4) > 4 ? S32(p, 10) : 0;
    return true;
}

// ---- buttons ------------------------------------------------------------------------------

void InterMAIN::OnHudClick(int c) {
    // The gates run in order: blocked clicks, the status and pet boxes, then the main bar. Codes
    // 101 and 1000 act in the second step without returning, so with the main bar visible they go
    // on into the switch as well.
    HudActionLinks& l = L();
    // 1.
    if (Ask<bool>(l.clicksBlocked, false))
        return;
    // 2. and 3.
    if (m_pStatusBox && m_pStatusBox->visible && m_pMyParty) {
        // While the status box is up and this window is shown, it refuses every button that gets
        // here, not just 101.
        if (Ask<bool>(l.itemRootingShown, false)) {
            SystemLine(40);
            return;
        }
        if (c == 101)
            Run(l.showMyParty);
    }
    if (m_pPetBox && m_pPetBox->visible && c == 1000)
        Run(l.openPetMenu);
    // 4.
    if (!m_pMainBar || !m_pMainBar->visible)
        return;
    // Passes a button on to the manager as message 1012. It serves the codes the switch does not
    // know and the page buttons at either end of their range.
    auto toManager = [&] {
        if (g_pIFManager)
            g_pIFManager->OnMessage(1012, c, 0);
    };
    switch (c) {
        case 1: TogglePkMode(); return;
        case 2:
            if (!Ask<bool>(InterfaceWorld().abilityResetMode, false))
                Run(l.toggleMacro);
            return;
        case 3: InviteTargetToParty(); return;
        case 4: RequestTrade(); return;
        case 5: Run(l.toggleMailList); return;
        case 15:
            // Hiding, emptying and forgetting the owner belong together; action 8100007 does the
            // same before it asks for another character. 0xFFFF means that nobody is shown.
            HideFrame(m_pLookAroundFrame);
            Run(l.clearLookAround);
            m_wLookAroundOwner = 0xFFFF;
            return;
        case 17:
            HideFrame(m_pPlayTimeBox);
            // The user files are written before the client closes.
            if (g_pIFManager)
                g_pIFManager->SaveUserFiles();
            Run(ManagerMessages().closeClient, "apr Warning");
            return;
        case 18: HideFrame(m_pNoticeBox); return;
        case 50:
        case 51: {
            // The box is hidden once the answer is taken, so this test also stops a second click
            // from reviving again.
            if (!m_pPremiumReviveBox || !m_pPremiumReviveBox->visible)
                return;
            const int map = Map();
            if (c == 51 && MapSet5201(map)) {
                SystemLine(2245);
                return;
            }
            // Button 50 revives with 102 on the 5201 set, 105 on maps 23001 to 24000 and 100
            // elsewhere. Button 51 uses 106 on map 8001 and 99 elsewhere; the 5201 set has already
            // been turned away above.
            if (c == 50)
                Run(l.revive, MapSet5201(map) ? 102 : map >= 23001 && map <= 24000 ? 105 : 100);
            else
                Run(l.revive, map == 8001 ? 106 : 99);
            HideFrame(m_pPremiumReviveBox);
            Run(l.hideDye);
            const int shown = Ask<int>(l.miniMapShownMap, 0);
            // Set after a revive unless the mini map shows 801 or the current map is in the 2401
            // set. The two maps come from different links, so both are asked.
            if (shown != 801 && !MapSet2401(map))
                CharmDeadFlag = 1;
            // The choice must be read before clearPremiumRebirth runs. Here the request goes out
            // in addition to the revive, while button 99 sends it instead of one.
            if (Ask<bool>(l.premiumRebirthSelected, false))
                SendPremiumRebirth(c == 50 ? 1 : 0);
            Run(l.clearPremiumRebirth);
            return;
        }
        case 99: {
            if (!m_pReviveBox || !m_pReviveBox->visible)
                return;
            // The revive waits while the exit dialog is open, and the box stays up to be clicked
            // again later.
            if (g_pIFManager && g_pIFManager->Query(S::kInterExit, InterfaceQuery::kShown))
                return;
            // The waiting time holds only while the third text is in the box: a click within
            // kReviveGuardMs of m_dwReviveTime is ignored and the box stays.
            if (m_bReviveText3 &&
                platform::base::timeGetTime() - m_dwReviveTime < kReviveGuardMs)
                return;
            m_dwReviveTime = 0;
            // Kept in a variable because it decides twice: without it the revive link runs now,
            // with it the rebirth request is sent once the box is closed.
            const bool premium = Ask<bool>(l.premiumRebirthSelected, false);
            const int map = Map();
            if (!premium)
                Run(l.revive, MapSet5201(map) ? 102 : map == 8001 ? 106 : 99);
            HideFrame(m_pReviveBox);
            Run(l.hideDye);
            const int shown = Ask<int>(l.miniMapShownMap, 0);
            if (shown != 801 && !MapSet2401(map))
                CharmDeadFlag = 1;
            if (premium)
                SendPremiumRebirth(1);
            Run(l.clearPremiumRebirth);
            return;
        }
        case 150:
        case 151: AnswerHudMessage(c); return;
        case 160: {
            if (WindowBusyFlag)
                return;
            const int map = Map();
            const char* code = Ask<const char*>(l.serviceCode, nullptr);
            // The first match wins: a sealed map, then service code 1002, then the shop itself,
            // which opens only in map mode 0. Without a shop window the click passes silently.
            if (SealedMap(map))
                SystemLine(40);
            else if (code && code[0] && std::strcmp(code, "1002") == 0)
                SystemLine(2085);
            else if (Ask<bool>(l.webShopExists, false)) {
                if (MapMode() != 0)
                    SystemLine(1244);
                else
                    Run(l.showWebShop);
            }
            return;
        }
        case 201:
        case 202: {
            // The pages run from 0 to 2 and do not wrap. On page 1, code 202 moves to page 2;
            // another 202 there goes to the manager. Without the edge test, 201 on page 0 would
            // turn the unsigned page into 65535.
            const int edge = c == 201 ? 0 : 2;
            if (QuickSlotPage == edge) {
                toManager();
                return;
            }
            QuickSlotPage = static_cast<uint16_t>(QuickSlotPage + (c == 201 ? -1 : 1));
            SetQuickSlotPage(QuickSlotPage);
            return;
        }
        case kNoticeNextButton: ShowNextNotice(); return;
        case 1201:
            if (m_nNoticeAction == 1)
                Run(l.startWhisper, static_cast<const char*>(m_szNoticeName));
            else if (m_nNoticeAction == 2)
                Run(l.writeMailTo, static_cast<const char*>(m_szNoticeName));
            return;
        case 1211: case 1212: case 1213: case 1214: case 1215: case 1216: case 1217:
            // The popup closes whichever entry was chosen; 1215 and 1216 do nothing more. 1211 and
            // 1217 go through ExecuteAction and so are dropped while the chat entry is busy, but
            // 1212 and 1213 call their requests directly.
            HideFrame(m_pRButtonPopup);
            if (c == 1211)
                ExecuteAction(8100007);
            else if (c == 1217)
                ExecuteAction(8100006);
            else if (c == 1212)
                RequestTrade();
            else if (c == 1213)
                InviteTargetToParty();
            else if (c == 1214)
                Run(l.openMessenger);
            return;
        default:
            toManager();
            return;
    }
}

// ---- the HUD message box ------------------------------------------------------------------

void InterMAIN::SetHudMessageText(int value, int text) {
    // A value of 0 or a text of -1 means no new wording: the box keeps the text it has.
    if (value == 0 || text == -1 || !m_pHudMsgText)
        return;
    char line[256];
    safe_sprintf(line, sizeof line, MainTextTable().GetText(static_cast<uint32_t>(text)), value);
    m_pHudMsgText->SetText(line, false);
}

void InterMAIN::SetHudMessageText2(const char* string, int text, int value) {
    if (!string || text == -1 || !m_pHudMsgText)
        return;
    char line[256];
    safe_sprintf(line, sizeof line, MainTextTable().GetText(static_cast<uint32_t>(text)), string,
                 value);
    m_pHudMsgText->SetText(line, false);
}

// The string is followed directly by table entry 123, with nothing added between them.
void InterMAIN::SetHudMessagePlain(const char* string) {
    if (!string || !m_pHudMsgText)
        return;
    char line[256];
    safe_sprintf(line, sizeof line, "%s%s", string, MainTextTable().GetText(123));
    m_pHudMsgText->SetText(line, false);
}

// The result tells only whether the box exists. With show at 0 the other arguments are ignored,
// which is why callers close it with three zeros.
bool InterMAIN::ShowHudMessage(int show, int value, int text) {
    if (!m_pHudMsgBox)
        return false;
    if (!show) {
        HideFrame(m_pHudMsgBox);
        return true;
    }
    SetHudMessageText(value, text);
    ShowFrame(m_pHudMsgBox, true);
    return true;
}

bool InterMAIN::ShowHudText(int show, const char* string, int text, int value) {
    if (!m_pHudMsgBox)
        return false;
    if (!show) {
        HideFrame(m_pHudMsgBox);
        return true;
    }
    // Text 0 selects the plain form, and value then has no effect.
    if (text != 0)
        SetHudMessageText2(string, text, value);
    else
        SetHudMessagePlain(string);
    ShowFrame(m_pHudMsgBox, true);
    return true;
}

// Code 150 accepts the question and 151 declines it. A slot or bag of -1 means that no question is
// open, so 150 does nothing then; leaving the game sets both to -1.
void InterMAIN::AnswerHudMessage(int c) {
    if (c == 151) {
        ShowHudMessage(0, 0, 0);
        return;
    }
    if (c != 150 || m_nAskSlot == -1 || m_nAskBag == -1)
        return;
    uint64_t id = 0;
    uint32_t use = 0;
    // Only a slot of the bag itself can be used from here: any other slot sends nothing.
    const bool inBag = m_nAskSlot >= 0 && m_nAskSlot < 66;
    if (inBag && Ask<bool>(L().bagItem, false, m_nAskSlot, &id, &use)) {
        // Bag and slot go to bytes 6 and 7, the item id to 10 with its low half first, and the use
        // value to 22. The bytes between stay zero. An id such as 1008000240 fits the low half, so
        // its high half is 0.
        uint8_t p[kUseItemSent] = {};
        PutRequestHeader(p, 0, kUseItemOpcode, kUseItemSent - 6);
        p[6] = static_cast<uint8_t>(m_nAskBag);
        p[7] = static_cast<uint8_t>(m_nAskSlot);
        PutU32(p + 10, static_cast<uint32_t>(id));
        PutU32(p + 14, static_cast<uint32_t>(id >> 32));
        PutU32(p + 22, use);
        SendToServer(p, kUseItemSent);
    }
    // The box closes even when the item was not found and nothing was sent.
    ShowHudMessage(0, 0, 0);
}

// ---- actions -------------------------------------------------------------------------------

void InterMAIN::ExecuteAction(int id) {
    // Takes the numbered actions from the popup and other callers. All are dropped while the chat
    // entry is busy, and an unknown number does nothing.
    HudActionLinks& l = L();
    if (Ask<bool>(l.chatEntryBusy, false))
        return;
    switch (id) {
        case 8000001: SendReady(); return;
        case 8000002: SendCommand60(); return;
        case 8000003: Run(l.startAttack); return;
        case 8000004: Run(l.pickUpNearest); return;
        case 8000005:
            if (g_pIFManager)
                if (auto* e = dynamic_cast<InterEscape*>(g_pIFManager->Window(S::kInterEscape)))
                    e->SetStage(1, 0);
            return;
        case 8000006: ChallengeTarget(); return;
        case 8000007: ChallengeFaction(); return;
        case 8100001: InviteTargetToParty(); return;
        case 8100002:
            // Leaving is sent only from inside a party, as a bare header with size 0.
            if (Ask<int>(l.partyId, 0) != 0) {
                uint8_t p[6] = {};
                PutRequestHeader(p, 0, kPartyLeaveOpcode, 0);
                SendToServer(p, 6);
            }
            return;
        case 8100003:
            // The lock is tested here and not in RequestTrade, so it applies to the numbered
            // action and not to button 4 or the popup.
            if (Ask<bool>(l.actionLock, false))
                SystemLine(878);
            else
                RequestTrade();
            return;
        case 8100004:
            if (Ask<bool>(l.actionLock, false))
                SystemLine(878);
            else if (g_pIFManager)
                g_pIFManager->OpenPersonalShop(1);
            return;
        case 8100006: {
            if (ClosedMap(Map())) {
                SystemLine(40);
                return;
            }
            // A couple state above 0 shows notice 3941 in place of the proposal.
            if (Ask<int>(l.coupleState, 0) > 0) {
                if (m_pNoticeText) {
                    m_pNoticeText->SetText(MainTextTable().GetText(3941), false);
                    ShowFrame(m_pNoticeBox, true);
                }
                return;
            }
            Run(l.openCouplePropose, Target());
            return;
        }
        case 8100007: {
            const int index = TargetIndex();
            if (!PlayerExists() || index >= 10000) {
                SystemLine(393);
                return;
            }
            OBJECT* target = Target();
            if (target && !IsPlayer(target)) {
                SystemLine(395);
                return;
            }
            if (Map() == 8001) {
                SystemLine(396);
                return;
            }
            if (target && target->objectId == OwnCharacterId()) {
                SystemLine(397);
                return;
            }
            // The old window is emptied before the request, since the answer puts in only the
            // records that hold an item and would leave earlier items in the other places.
            if (m_pLookAroundFrame && m_pLookAroundFrame->visible) {
                HideFrame(m_pLookAroundFrame);
                Run(l.clearLookAround);
                m_wLookAroundOwner = 0xFFFF;
            }
            uint8_t p[kLookAroundSent] = {};
            PutRequestHeader(p, 0, kLookAroundOpcode, kLookAroundHeaderSize);
            PutU32(p + 6, 0u);
            // A valid index may still come without an object; the id sent is then 0xFFFF.
            PutU32(p + 10, target ? static_cast<uint32_t>(target->objectId) : 0xFFFFu);
            SendToServer(p, kLookAroundSent);
            return;
        }
        case 8100008:
            if (Map() == 801)
                Run(l.showForceWar);
            return;
        default:
            return;
    }
}

void InterMAIN::SendEmote(int id) {
    if (SealedMap(Map())) {
        SystemLine(40);
        return;
    }
    if (id < 8200001 || id > 8200019)
        return;
    uint8_t p[kEmoteSent] = {};
    PutRequestHeader(p, 0, kEmoteOpcode, kEmoteHeaderSize);
    // The server gets the number within the group: 8200001 sends 1 and 8200019 sends 19.
    p[6] = static_cast<uint8_t>(id - 8200000);
    SendToServer(p, kEmoteSent);
}

// Shares the command60 link with SendCommand60, which passes 1 where this passes 2, but has none
// of its map and state tests.
void InterMAIN::SendReady() {
    if (Blocked(Ask<int>(L().moveState, 0)))
        return;
    Run(L().command60, 2);
}

// The ready flag is dropped in any case; the move style goes back to 1 only when the move state
// allows it.
void InterMAIN::ResetReady() {
    m_bPlayerReady = 0;
    if (!Blocked(Ask<int>(L().moveState, 0)))
        Run(L().setMoveStyle, 1);
}

void InterMAIN::SendCommand60() {
    HudActionLinks& l = L();
    if (Ask<bool>(l.shopSubWindowShown, false))
        return;
    const int map = Map();
    if (ClosedMap(map)) {
        SystemLine(40);
        return;
    }
    if (MapSet2401(map)) {
        SystemLine(1902);
        return;
    }
    // These states and the blocked move states are refused without a line, unlike the maps above.
    const int state = Ask<int>(l.stateValue, 0);
    if (Blocked(Ask<int>(l.moveState, 0)) || state == 1 || state == 2 || state == 3 ||
        state == 254)
        return;
    Run(l.command60, 1);
}

void InterMAIN::InviteTargetToParty() {
    HudActionLinks& l = L();
    if (!PlayerExists() || TargetIndex() == kNoTarget)
        return;
    const int map = Map();
    if (ClosedMap(map)) {
        SystemLine(40);
        return;
    }
    if (Ask<bool>(l.premiumCharmBusy, false) || Ask<bool>(l.tradeFrameShown, false))
        return;
    OBJECT* target = Target();
    if (MapSet4001(map)) {
        // The own side is asked for with a null object. On the 4001 set equal sides are required
        // and the map mode is not looked at; elsewhere the mode must be 0. Without a target both
        // questions are the same, so the IsPlayer test below has to end the call.
        if (Ask<int>(l.side, 0, target) != Ask<int>(l.side, 0, nullptr)) {
            SystemLine(2210);
            return;
        }
    } else if (MapMode() != 0) {
        SystemLine(1243);
        return;
    }
    if (!IsPlayer(target))
        return;
    if (g_pIFManager) {
        const int state = g_pIFManager->GetPartyInviteState();
        if (state == 1) {
            SystemLine(185);
            return;
        }
        if (state == 2) {
            SystemLine(908);
            return;
        }
    }
    // One invitation at a time: a request in either direction blocks the next. PartyInvitePending
    // is set only after the packet has been sent.
    if (ShopBusy() || Ask<bool>(l.abilityResetBusy, false) || PartyRequestPending ||
        PartyInvitePending)
        return;
    uint8_t p[kPartyInviteSent] = {};
    PutRequestHeader(p, 0, kPartyInviteOpcode, kPartyInviteHeaderSize);
    PutU16(p + 6, uint16_t{1});
    // Party id 0 goes out when the player has no party yet. The target's id is cut to 16 bits.
    PutU16(p + 8, static_cast<uint16_t>(Ask<int>(l.partyId, 0)));
    PutU16(p + 10, static_cast<uint16_t>(target->objectId));
    SendToServer(p, kPartyInviteSent);
    PartyInvitePending = 1;
}

void InterMAIN::RequestTrade() {
    HudActionLinks& l = L();
    if (!PlayerExists())
        return;
    if (ClosedMap(Map())) {
        SystemLine(40);
        return;
    }
    if (MapMode() != 0) {
        SystemLine(1243);
        return;
    }
    OBJECT* target = Target();
    if (!IsPlayer(target) || ShopBusy() || Ask<bool>(l.partyFrameShown, false) ||
        Ask<bool>(l.abilityResetBusy, false))
        return;
    // Level 8 is the lowest that may trade. The level falls back on 0, so an unknown level is
    // refused as well.
    if (Ask<int>(l.ownLevel, 0) < 8) {
        SystemLine(1138);
        return;
    }
    // Trading with oneself is dropped silently, as is a second request while one is still open.
    if (target->objectId == OwnCharacterId() || TradeRequestPending)
        return;
    uint8_t p[58] = {};
    PutRequestHeader(p, 0, kTradeRequestOpcode, 52);
    PutU32(p + 6, 1u);
    PutU32(p + 14, static_cast<uint32_t>(target->objectId));
    SendToServer(p, 58);
    TradeRequestPending = 1;
}

// Works out the next mode and asks the server for it. Except for the direct reset on special war
// maps, the mode changes only when OnPkModeResult gets the answer; until then PkModeRequestPending
// holds back further clicks.
void InterMAIN::TogglePkMode() {
    HudActionLinks& l = L();
    const int map = Map();
    if (!PlayerExists() || PkModeRequestPending || MapSet4001(map))
        return;
    if (SealedMap(map)) {
        SystemLine(2337);
        return;
    }
    if (map == 801 || map == 4001 || map == 25900)
        return;
    const int mode = MapMode();
    int next = 0;
    if (Ask<bool>(l.specialWarMap, false)) {
        // Without a war code the mode is set to 0 on the spot and the server is not asked.
        if (Ask<int>(l.warCode, 0) == 0) {
            Run(l.setMapMode, 0);
            return;
        }
        const int attr = Ask<int>(l.regionAttribute, -1);
        if (attr < 0)
            return;
        // Attribute 1 allows only switching off and attribute 0 only switching on; a higher value
        // allows both. A negative one means unknown and ends the call above. On these maps the
        // mode moves between 0 and 2 and skips 1.
        if ((attr == 1 && mode == 0) || (attr == 0 && mode != 0))
            return;
        next = mode == 0 ? 2 : 0;
    } else {
        const int war = Ask<int>(l.warCode, 0);
        // Codes ending in 3, such as 3 or 13, and the code 4 itself may pass; 14 may not.
        if (war % 10 != 3 && war != 4) {
            SystemLine(1241);
            return;
        }
        if (map != 2301 && Ask<int>(l.jobGrade, 0) < 2) {
            SystemLine(1236);
            return;
        }
        // The region bars only the step out of mode 0. A player already in mode 1 or 2 can go on
        // to the next one.
        if (!MapSet201(map) && Ask<int>(l.regionAttribute, -1) == 1 && mode == 0) {
            SystemLine(2337);
            return;
        }
        // The modes go round 0, 1, 2 and back to 0.
        next = mode + 1 == 3 ? 0 : mode + 1;
    }
    uint8_t p[8] = {};
    PutRequestHeader(p, 0, kPkModeOpcode, 2);
    PutU16(p + 6, static_cast<uint16_t>(next));
    SendToServer(p, 8);
    PkModeRequestPending = 1;
}

void InterMAIN::OnPkModeResult(const uint8_t* p, int length) {
    if (length < kPkModeAnswerSize || !PlayerExists())
        return;
    const int mode = U16(p, 6);
    const int current = MapMode();
    // Mode and lines change only when the answer differs from the current mode. An answer that
    // repeats it just ends the wait for the request.
    if (mode == 0 && current != 0) {
        Run(L().setMapMode, 0);
        SystemLine(1235);
    } else if (mode == 1 && current != 1) {
        Run(L().setMapMode, 1);
        SystemLine(1234);
    } else if (mode == 2 && current != 2) {
        Run(L().setMapMode, 2);
        SystemLine(2140);
        SystemLine(2776);
        SystemLine(2777);
    }
    PkModeRequestPending = 0;
}

void InterMAIN::OnLookAroundResult(const uint8_t* p, int length) {
    static LookAroundAnswer a;
    if (!ReadLookAroundAnswer(p, length, &a))
        return;
    // Only result 1 carries a window to show. Results 0, 2, 3 and 4 become a line each, and others
    // are ignored.
    switch (a.result) {
        case 0: SystemLine(395); return;
        case 2: SystemLine(393); return;
        case 3: SystemLine(397); return;
        case 4: SystemLine(396); return;
        case 1: break;
        default: return;
    }
    // The name is looked up only for ids from 0 to 2999. For others the window still opens, but
    // its title and owner are not set here.
    if (a.characterId >= 0 && a.characterId < 3000) {
        char name[16] = {};
        int level = 0;
        if (Ask<bool>(L().characterNameLevel, false, a.characterId, name, &level) &&
            m_pLookAroundFrame) {
            char title[kLookAroundTitleSize];
            FormatLookAroundTitle(title, name, level);
            m_pLookAroundFrame->SetTitle(title, false);
        }
        m_wLookAroundOwner = static_cast<uint32_t>(a.characterId);
    }
    ShowFrame(m_pLookAroundFrame, true);
    for (int i = 0; i < kLookAroundRecords; ++i)
        if (a.records[i].itemId != 0)
            Run(L().putLookAroundItem, i, a.records[i]);
}

void InterMAIN::OnPlayTimeNotice(const uint8_t* p, int length) {
    int32_t h = 0, m = 0;
    if (!ReadPlayTimeNotice(p, length, &h, &m))
        return;
    MsgTable& t = MainTextTable();
    char* s1 = t.GetText(MsgTable::kScratchText1);
    char* s2 = t.GetText(MsgTable::kScratchText2);
    const int size = static_cast<int>(MsgTable::kTextSize);
    char box[256];
    // Modes 0 and 3 name the hours with entry 1540, mode 2 shows 1541 without them, and other
    // modes show nothing. From 3 hours on entry 1542 follows on a second line: 2 hours in mode 0
    // give one line, 5 hours in mode 2 give 1541 and then 1542 with 5.
    if (m == 0 || m == 3) {
        if (h < 3) {
            safe_sprintf(box, sizeof box, t.GetText(1540), h);
        } else {
            safe_sprintf(s2, size, t.GetText(1542), h);
            safe_sprintf(s1, size, t.GetText(1540), h);
            safe_sprintf(box, sizeof box, "%s\n%s\n", s1, s2);
        }
    } else if (m == 2) {
        if (h < 3) {
            safe_sprintf(box, sizeof box, "%s", t.GetText(1541));
        } else {
            safe_sprintf(s2, size, t.GetText(1542), h);
            safe_sprintf(box, sizeof box, "%s\n%s\n", t.GetText(1541), s2);
        }
    } else {
        return;
    }
    if (m_pPlayTimeText)
        m_pPlayTimeText->SetText(box, false);
    if (m_pPlayTimeBox)
        m_pPlayTimeBox->visible = 1;
}

// True means that the opcode belongs here, even if the handler then refused the packet as too
// short. The opcode is read before length is looked at, so the caller must pass at least four
// bytes.
bool InterMAIN::OnActionPacket(const uint8_t* p, int length) {
    switch (U16(p, 2)) {
        case kPkModeAnswerOpcode: OnPkModeResult(p, length); return true;
        case kLookAroundAnswerOpcode: OnLookAroundResult(p, length); return true;
        case kPlayTimeOpcode: OnPlayTimeNotice(p, length); return true;
        case kSavedPlacesOpcode:
            if (const auto& f = L().savedPlaces)
                f(p, length);
            return true;
        default: return false;
    }
}

void InterMAIN::InviteTargetToGuild() {
    HudActionLinks& l = L();
    if (!PlayerExists())
        return;
    const int map = Map();
    if (MapSet4001(map)) {
        SystemLine(702);
        return;
    }
    if (MapMode() != 0) {
        SystemLine(1243);
        return;
    }
    if (ClosedMap(map)) {
        SystemLine(40);
        return;
    }
    if (MapSet2401(map))
        return;
    OBJECT* target = Target();
    const int rank = Ask<int>(l.guildRank, 0);
    // Only guild ranks 3 to 6 may invite. The rank falls back on 0, which refuses, and a null
    // target fails IsPlayer, so target can be used below.
    if (!IsPlayer(target) || rank < 3 || rank > 6)
        return;
    char name[16] = {};
    int level = 0;
    // The result is not needed: if no name is found, the zeroed buffer goes on as an empty name.
    Ask<bool>(l.characterNameLevel, false, static_cast<int>(target->objectId), name, &level);
    Run(l.rememberGuildTarget, static_cast<int>(target->objectId), static_cast<const char*>(name));
    uint8_t p[40] = {};
    PutRequestHeader(p, 0, kGuildInviteOpcode, 34);
    PutU16(p + 6, static_cast<uint16_t>(target->objectId));
    p[23] = 1;
    p[24] = 0;
    // Fifteen name bytes from 25 fill the packet exactly to its 40 bytes. The header's 34 is that
    // length without the six header bytes.
    std::memcpy(p + 25, name, 15);
    SendToServer(p, 40);
}

void InterMAIN::ChallengeTarget() {
    OBJECT* target = Target();
    if (!target)
        return;
    char name[16] = {};
    int level = 0;
    // A target with a name is challenged by it, with 0 for kind and side. An empty name counts as
    // none and leads on to the kinds below.
    if (Ask<bool>(L().characterNameLevel, false, static_cast<int>(target->objectId), name,
                  &level) &&
        name[0]) {
        Run(L().challenge, static_cast<const char*>(name), 0, 0);
        return;
    }
    // The nameless war stones are challenged by their kind.
    const int kind = Ask<int>(L().npcKind, 0, target);
    if (kind == 15121)
        Run(L().challenge, "1512115121", 15121, 2);
    else if (kind == 15122)
        Run(L().challenge, "1512215122", 15122, 1);
}

void InterMAIN::ChallengeFaction() {
    HudActionLinks& l = L();
    // A wrong war flag or a side other than 1 or 2 ends the call silently; a missing faction name
    // and the lock each tell the player why.
    if (Ask<int>(l.warFlag, 0) != 1)
        return;
    const int side = Ask<int>(l.side, 0, nullptr);
    if (side != 1 && side != 2)
        return;
    if (!Ask<bool>(l.factionNameStored, false, side)) {
        SystemLine(2199);
        return;
    }
    if (Ask<bool>(l.factionWarLock, false)) {
        SystemLine(2478);
        return;
    }
    Run(l.challengeFaction);
}

void InterMAIN::PlaceWebButton() {
    if (!m_pWebBtnFrame)
        return;
    m_pWebBtnFrame->visible = 1;
    // The button is made hidden and comes out with its first placement.
    if (m_pWebBtn)
        m_pWebBtn->visible = 1;
    int r[4] = {};
    if (Ask<bool>(L().pcRoomWindowRect, false, r)) {
        // The rectangle is used as x, y and width: {100, 200, 300} puts the frame at x 410, y 200,
        // ten to the right of the window. Failing that it goes above the chat box: a top of 500
        // and a frame height of 40 give y 435. With neither, it stays where it was.
        m_pWebBtnFrame->x = r[0] + r[2] + 10;
        m_pWebBtnFrame->y = r[1];
    } else if (Ask<bool>(L().chatBoxRect, false, r)) {
        m_pWebBtnFrame->x = r[0];
        m_pWebBtnFrame->y = r[1] - m_pWebBtnFrame->height - 25;
    }
}

// The flag records which text is in the box, so a repeated call neither removes nor adds a control
// twice. Both swaps exchange their text with m_pReviveText, so one must be switched off before the
// other is switched on.
void InterMAIN::SwapReviveText2(int on) {
    if (!m_pReviveBox || (on != 0) == (m_bReviveText2 != 0))
        return;
    InterSTATIC* from = on ? m_pReviveText : m_pReviveText2;
    InterSTATIC* to = on ? m_pReviveText2 : m_pReviveText;
    m_pReviveBox->RemoveControl(from);
    m_pReviveBox->AddControl(to);
    m_bReviveText2 = on ? 1 : 0;
}

void InterMAIN::SwapReviveText3(int on) {
    if (!m_pReviveBox || (on != 0) == (m_bReviveText3 != 0))
        return;
    InterSTATIC* from = on ? m_pReviveText : m_pReviveText3;
    InterSTATIC* to = on ? m_pReviveText3 : m_pReviveText;
    m_pReviveBox->RemoveControl(from);
    m_pReviveBox->AddControl(to);
    // Besides recording the swap, this flag turns on the waiting time of button 99.
    m_bReviveText3 = on ? 1 : 0;
}

void InterMAIN::SetProgressFramesY(uint8_t b) {
    // Both frames get the same height on the screen in steps of 20: 0 gives y 10 and 3 gives y 70.
    // Frames not yet made are skipped.
    for (InterWindow* w : {m_pRecoveryFrame1, m_pRecoveryFrame2})
        if (w)
            w->y = b * 20 + 10;
}
