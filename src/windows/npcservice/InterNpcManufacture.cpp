/*
 * Lets the player take up a craft profession at an NPC. ShowAtNpc stores the NPC and the
 * profession and fills the frame, a confirming click sends the stored profession, and the server's
 * answer comes back through OnMessage into OnProfessionResult. The player's own data and the
 * status window are reached through the callbacks in CraftServiceLinks, which are tested before
 * use. npcNumber has to hold the NPC until the close request has gone out, because SendNpcClose
 * passes it on.
 */
#include "windows/npcservice/InterNpcManufacture.h"

#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "net/PacketDispatcher.h"
#include "ui/INTERBASE.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/UiHelpers.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/manager/NpcTalkState.h"
#include "windows/items/CharmWindows.h"
#include "windows/manager/ManagerCalls.h"
#include "windows/npcservice/InterNpc.h"
#include "windows/npcservice/NpcServiceRegistry.h"
#include "windows/npcservice/NpcServiceWindows.h"
#include "framework/LinkTables.h"

namespace {

// The profession descriptions, by profession 1 to 3.
constexpr int kDescriptions[3] = {2518, 2519, 2520};

}  // namespace

CraftServiceLinkSet& CraftServiceLinks() {
    static CraftServiceLinkSet links;
    return links;
}

std::array<uint8_t, kCraftProfessionRequestSize> CraftProfessionRequest(uint8_t profession) {
    std::array<uint8_t, kCraftProfessionRequestSize> b{};
    // The opcode goes out low byte first: 5944 is 0x1738, so b[2] becomes 0x38 and b[3] becomes
    // 0x17.
    b[2] = static_cast<uint8_t>(kCraftProfessionOpcode & 0xFF);
    b[3] = static_cast<uint8_t>(kCraftProfessionOpcode >> 8);
    // The size 24 fits one byte, so b[5] keeps its zero; a size above 255 would need its high byte
    // stored there.
    b[4] = static_cast<uint8_t>(kCraftProfessionSizeWord);
    b[6] = profession;
    return b;
}

bool ReadCraftProfessionResult(const uint8_t* p, int length, int8_t* result) {
    // Seven bytes are the six of the header plus the result at offset 6. The null and length tests
    // come first so that p[2] and p[3] are read only when they exist; on false *result stays
    // untouched.
    if (!p || length < 7 || static_cast<uint16_t>(p[2] | p[3] << 8) != kCraftProfessionResultOpcode)
        return false;
    *result = static_cast<int8_t>(p[6]);
    return true;
}

InterNpcManufacture* TheCraftProfessionWindow() {
    return NpcServiceAs<InterNpcManufacture>(NpcServiceWindow::kCraftProfession);
}

InterNpcManufacture::InterNpcManufacture(OBJECT* newOwner) {
    classId = ObjectClassId::kInterface;
    SetLayer(14);
    owner = newOwner;
    frame = MakeServiceFrame(this, kCraftProfessionImage);
    frame->visible = 0;
    // The ids given to the three buttons (0, 2 and 1) come back as param of kClick in OnMessage.
    CreateImageButton(this, frame, 64, 410, kCollateButtonImage, 0, 0, 0);
    CreateImageButton(this, frame, 226, 4, "..\\datas\\interface\\DATA\\web_btn_close.bmp", 2, 0,
                      0);
    CreateImageButton(this, frame, 141, 410, kEnchantCancelImage, 1, 0, 0);
    description = CreateStatic(this, frame, 23, 54, 206, 270, "", 0, 0xFFFFFFFFu, 0xFF000000u, 0);
}

InterNpcManufacture::~InterNpcManufacture() {
    ShowServiceFrame(frame, false);
    DeleteOwnedObjects();
}

bool InterNpcManufacture::Shown() const {
    return frame && frame->visible;
}

// Works as a toggle: a call while the frame is visible closes it and ignores the new arguments, so
// showing another NPC's offer takes a second call.
void InterNpcManufacture::ShowAtNpc(int npc, int newProfession, int x, int y) {
    if (Shown()) {
        visible = 0;
        ShowServiceFrame(frame, false);
        InteractionLock = 0;
        npcNumber = 0;
        LogLine("npc craft profession window closed");
        return;
    }
    npcNumber = npc;
    profession = static_cast<uint8_t>(newProfession);
    // Profession 2 reads kDescriptions[1], which is text 2519. A number outside 1 to 3 gives 0 and
    // leaves the description empty.
    const int text = newProfession >= 1 && newProfession <= 3 ? kDescriptions[newProfession - 1] : 0;
    description->SetText(text ? MainTextTable().GetText(static_cast<uint32_t>(text)) : "", false);
    InteractionLock = 0;
    frame->x = x;
    frame->y = y;
    NpcTalkRecord rec;
    frame->SetTitle(FindNpcTalkRecord(npc, &rec) ? rec.title : "", false);
    visible = 1;
    ShowServiceFrame(frame, true);
    LogLine("npc craft profession window shown : npc %d profession %d", npc, newProfession);
}

void InterNpcManufacture::SendProfessionRequest() {
    const auto packet = CraftProfessionRequest(profession);
    if (const auto& send = ManagerMessages().send)
        send(packet.data(), static_cast<int>(packet.size()));
    LogLine("npc craft profession request %d", profession);
}

void InterNpcManufacture::SendNpcClose() {
    SendServiceClose(npcNumber);
}

// A result of -1 prints a line, 1 to 3 prints another and passes the profession on, and a value
// such as 0 prints nothing. All of them still reach the closing and refreshing steps, while an
// unreadable packet changes nothing.
void InterNpcManufacture::OnProfessionResult(const uint8_t* p, int length) {
    int8_t result = 0;
    if (!ReadCraftProfessionResult(p, length, &result))
        return;
    LogLine("npc craft profession result %d", result);
    if (result == -1) {
        SystemLine(2517);
    } else if (result >= 1 && result <= 3) {
        SystemLine(2494);
        if (const auto& take = CraftServiceLinks().takeProfession)
            take(result);
    }
    // Whatever the answer, the talk ends and the status window shows the own values again. An
    // answer that comes after the talk was closed has no talk left to end.
    if (Shown())
        SendNpcClose();
    if (const auto& refresh = CraftServiceLinks().refreshStatus)
        refresh();
}

intptr_t InterNpcManufacture::OnMessage(int kind, intptr_t param, intptr_t extra) {
    // It takes no interaction lock.
    if (AnswerFrameMessage(kind, false, frame))
        return 1;
    switch (kind) {
        case ObjectMessageKind::kServerPacket: {
            // Outside the box's forward list, the window acts on Receive's own delivery.
            const intptr_t wanted =
                NpcWindowTakesForward(NpcServiceWindow::kCraftProfession) ? 1 : 0;
            int length = 0;
            if (const uint8_t* p =
                    HandedPacket(param, extra, wanted, &length, kCraftProfessionResultOpcode))
                OnProfessionResult(p, length);
            return 1;
        }
        case UiMessageKind::kClick:
            // A click that arrives while the frame is hidden must not send a request for the
            // profession stored last.
            if (!Shown())
                return 1;
            switch (param) {
                case 0: SendProfessionRequest(); break;
                case 1: case 2: case 13: SendNpcClose(); break;
                default: break;
            }
            return 1;
        default:
            return 1;
    }
}

CLIENT_LINK_TABLE(CraftServiceLinkSet, CraftServiceLinks(), ownProfession, takeProfession,
                  refreshStatus);
