/*
 * Drives the soul-stone window from the use of the tool to the closing message. RequestOpen keeps
 * the tool's bag slot and asks the server; the reply passes through OnTalkReply to OnOpenGranted,
 * which registers the tool and shows the window with Toggle. From then on OnUpgradeResult does the
 * work: it fills the two grids from accepted placements and closes the window on a final result.
 * The tool slot is held both in the object and in the global SoulStoneToolSlot, and the two are
 * reset together on closing. InstallSoulStoneWindow connects all this to the interface manager.
 */
#include "windows/npcservice/InterSoulStone.h"

#include <cstdio>
#include <string>
#include <utility>

#include "framework/GameDataTables.h"
#include "framework/Log.h"
#include "framework/LogMgr.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "net/PacketDispatcher.h"
#include "ui/ButtonClass.h"
#include "ui/INTERBASE.h"
#include "ui/InterWindow.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/manager/NpcTalkState.h"
#include "windows/manager/SharedOperations.h"
#include "windows/npcservice/InterGibo.h"
#include "windows/npcservice/NpcServiceWindows.h"
#include "windows/slots/DragDrop.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/ServicePackets.h"

using namespace enhance;

const char* const kSoulStoneImage = "..\\datas\\interface\\data\\ghost_synthesis.bmp";
int32_t SoulStoneToolSlot = -1;

namespace {

constexpr int kTalkReplyLength = 6 + 28;

constexpr uint32_t kSoulStoneTalk = 122;
constexpr const char* kCloseImage = "..\\datas\\interface\\DATA\\web_btn_close.bmp";
constexpr const char* kOkImage = "..\\datas\\interface\\DATA\\npc_collate_btn.bmp";
constexpr const char* kCancelImage = "..\\datas\\interface\\DATA\\npc_enchant_btn_cancel.bmp";

bool Holds(const ListCtrl* grid) {
    return grid && grid->At(0);
}

void Send(const UpgradePacket& p) {
    const auto bytes = p.Bytes();
    if (const auto& send = ManagerMessages().send)
        send(bytes.data(), static_cast<int>(bytes.size()));
}

// The shortest answer each sub-command is read from: the go through its cost, a placement
// through its expiry.
int MinimumLength(int sub) {
    if (sub == 150)
        return 98;
    if (sub == 151 || sub == 153)
        return 106;
    return 10;
}

}  // namespace

InterSoulStone::InterSoulStone(OBJECT* newOwner) {
    classId = ObjectClassId::kInterface;
    SetLayer(14);
    owner = newOwner;
    int w = 0, h = 0;
    UiShell().ImageFileSize(kSoulStoneImage, &w, &h);
    frame = new InterWindow((UiShell().ScreenWidth() - w) / 2, (UiShell().ScreenHeight() - h) / 2,
                            kSoulStoneImage, this, false);
    frame->SetBackFill(false);
    frame->SetTitle(InterfaceTextTable().GetText(45), false);
    AddFrameKeyHandler(120, frame);
    closeButton = CreateImageButton(this, frame, 227, 5, kCloseImage, 97, 0, 0);
    okButton = CreateImageButton(this, frame, 65, 411, kOkImage, 98, 0, 0);
    cancelButton = CreateImageButton(this, frame, 142, 411, kCancelImage, 99, 0, 0);
    const int32_t mainXy[2] = {113, 152}, extraXy[2] = {113, 282};
    mainList = MakeSlotGrid(this, frame, kSoulStoneMainList, 1, mainXy, 0);
    // Only the extra grid is made with 11 as its last argument, the item kind it takes; the main
    // grid passes 0.
    extraList = MakeSlotGrid(this, frame, kSoulStoneExtraList, 1, extraXy, 11);
    frame->visible = 0;
}

InterSoulStone::~InterSoulStone() {
    if (WindowManager* wm = TheWindowManager(); wm && frame)
        wm->HideWindow(frame);
    // The global is reset only if it still names this window's tool.
    if (SoulStoneToolSlot == toolSlot)
        SoulStoneToolSlot = -1;
    DeleteOwnedObjects();
}

bool InterSoulStone::Shown() const {
    return frame && frame->visible;
}

ListCtrl* InterSoulStone::GridOf(int listId) const {
    return listId == kSoulStoneMainList    ? mainList
           : listId == kSoulStoneExtraList ? extraList
                                           : nullptr;
}

// Looks the id up in the bag at the moment of the call, so it must be called while toolSlot is
// still set; without a tool it gives 0.
uint64_t InterSoulStone::ToolId() const {
    return toolSlot >= 0 ? CharmItemId(GridList::kBag, toolSlot) : 0;
}

// Only records the slot and asks; the window stays closed until the grant arrives. The kept slot
// is also what lets OnOpenGranted tell a requested grant from a stray one.
void InterSoulStone::RequestOpen(int bagSlot, int listKind) {
    (void)listKind;
    toolSlot = bagSlot;
    SendTalk(kSoulStoneTalk);
    LogLine("soul stone tool asked : slot %d", bagSlot);
}

void InterSoulStone::OnTalkReply(const uint8_t* p, int length) {
    uint16_t id = 0;
    uint32_t sub = 0;
    // A talk answer shorter than the NPC box reads changes nothing, not even the pending flag.
    if (length < kTalkReplyLength || !ReadTalkReply(p, length, &id, &sub))
        return;
    // The pending flag is cleared for any readable talk reply, before the check that it is meant
    // for this character and this window.
    if (g_pIFManager)
        g_pIFManager->m_bNpcTalkPending = 0;
    if (id == OwnId() && sub == kSoulStoneTalk)
        OnOpenGranted();
}

void InterSoulStone::OnOpenGranted() {
    // A grant nobody asked for (no kept tool), or one for a window already open, opens nothing.
    if (toolSlot < 0 || toolSlot >= kBagSlots || Shown())
        return;
    // The global is set before the window appears, so queries about the key item already get the
    // right slot when it is shown.
    SoulStoneToolSlot = toolSlot;
    SendToolRegistration();
    Toggle();
    // The synthesis tools are masked only if the used tool is still in its bag slot.
    if (CharacterBag() && CharacterBag()->At(toolSlot))
        MaskIds(SynthesisToolItemIds(), 1, false);
}

// Registration carries the tool in the source slot and item id fields, while the go and the end
// carry it in the key fields. The field pairs are not interchangeable.
void InterSoulStone::SendToolRegistration() {
    UpgradePacket p;
    p.subCommand = 152;
    p.sourceSlot = static_cast<uint32_t>(toolSlot < 0 ? 0 : toolSlot);
    p.itemId = ToolId();
    Send(p);
}

void InterSoulStone::SendEnd() {
    UpgradePacket p;
    p.subCommand = 159;
    p.keySlot = static_cast<uint32_t>(toolSlot < 0 ? 0 : toolSlot);
    p.keyItemId = ToolId();
    Send(p);
}

// Sends the tool as key and the accepted main item as item; the extra item is not named in this
// request. OK is disabled after sending, so a second click cannot repeat the request before an
// answer arrives.
void InterSoulStone::SendGo() {
    UpgradePacket p;
    p.subCommand = 150;
    p.keySlot = static_cast<uint32_t>(toolSlot < 0 ? 0 : toolSlot);
    p.keyItemId = ToolId();
    p.itemId = registeredItemId;
    Send(p);
    if (okButton)
        okButton->SetDisable(true);
    LogLine("soul stone go : item %llu", static_cast<unsigned long long>(registeredItemId));
}

void InterSoulStone::Toggle() {
    WindowManager* wm = TheWindowManager();
    if (!Shown()) {
        // The slots take drops only while their owner counts as shown.
        frame->visible = 1;
        visible = 1;
        if (wm) {
            wm->ShowWindow(frame, true);
            wm->BringToFront(frame);
        }
        LogLine("soul stone window shown : tool slot %d", toolSlot);
        return;
    }
    // Closing starts here, and its order matters. The slots are emptied while their bag slots are
    // still known, the frame is hidden before the interaction lock is released, and SendEnd runs
    // before toolSlot becomes -1, because it reads both the slot and the tool's id through it.
    ClearSlots();
    frame->visible = 0;
    visible = 0;
    if (wm)
        wm->HideWindow(frame);
    ClearToolMasks();
    SendEnd();
    toolSlot = -1;
    SoulStoneToolSlot = -1;
    registeredItemId = 0;
    // A go may still be unanswered at this point, so OK is enabled again for the next opening.
    if (okButton)
        okButton->SetDisable(false);
    LogLine("soul stone window closed");
}

void InterSoulStone::ClearSlots() {
    // Each grid is paired with a pointer to the member holding its bag slot, so one loop body
    // resets both pairs in place.
    for (auto [grid, kept] : {std::pair{mainList, &mainBagSlot}, std::pair{extraList, &extraBagSlot}}) {
        if (Holds(grid)) {
            // The unmasking needs the icon's item id, so it has to come before the icon is
            // deleted. The grid's own pointer is then cleared so that it does not refer to a
            // deleted object.
            SetItemMask(grid->At(0)->itemId, *kept, 0);
            delete grid->objects[0];
            grid->objects[0] = nullptr;
        }
        *kept = -1;
    }
}

void InterSoulStone::ClearToolMasks() {
    // OnMessage sets this lock again on every update while the window is shown, so clearing it
    // lasts only once the frame is hidden.
    InteractionLock = 0;
    MaskIds(SynthesisToolItemIds(), 0, false);
}

void InterSoulStone::SetItemMask(uint64_t itemId, int bagSlot, uint8_t value) {
    MarkBagItem("SoulStone SetItemCount slot error :%d", itemId, bagSlot, value);
}

// Toggle would open a hidden window, hence the check. The slots are reset in either case, so that
// no tool stays kept after a final answer.
void InterSoulStone::CloseAfterAnswer() {
    if (Shown())
        Toggle();
    toolSlot = -1;
    SoulStoneToolSlot = -1;
}

void InterSoulStone::OnUpgradeResult(const uint8_t* p, int length) {
    UpgradeResult r;
    if (!UpgradeResult::Read(p, length, &r))
        return;
    // Any answer lets OK be pressed again.
    if (okButton)
        okButton->SetDisable(false);
    const int sub = r.subCommand;
    // Answers to other sub-commands, and all answers while the window is hidden, stop here. That
    // also covers the reply to the end request of Toggle, which arrives after the window has been
    // hidden.
    if (!((sub >= 150 && sub <= 153) || sub == 159) || !Shown() || length < MinimumLength(sub))
        return;
    LogLine("soul stone answer : sub %d result %d", sub, static_cast<int16_t>(r.result));
    int text = 0;
    switch (static_cast<int16_t>(r.result)) {
        case 0:
            // Result 0 is acted on only for the go; for a placement or registration it changes
            // nothing.
            if (sub != 150)
                return;
            if (r.money > 0)
                ShowMoneyPaid(r.money);
            text = 128;
            ClearSlots();
            PlayVoice(19);
            ChatText(text);
            CloseAfterAnswer();
            return;
        case 1:
            if (sub == 150) {
                if (r.money > 0)
                    ShowMoneyPaid(r.money);
                // The item name must be looked up before CloseAfterAnswer, because Toggle sets
                // registeredItemId back to 0.
                if (const ItemRecord* rec = FindItemRecord(registeredItemId)) {
                    const std::string name(rec->Name());
                    char line[MsgTable::kTextSize];
                    const TraceArg args[] = {TraceArg(name)};
                    FormatTraceText(MainTextTable().GetText(2779), args, 1, line, sizeof line);
                    // ChatText takes a text number, not a string, so the finished line is written
                    // into table entry 1022 and that number is passed on.
                    std::snprintf(MainTextTable().GetText(1022), MsgTable::kTextSize, "%s", line);
                    text = 1022;
                    PlayVoice(16);
                }
                ChatText(text);
                CloseAfterAnswer();
                return;
            }
            if (sub == 151 || sub == 153) {
                // Sub 151 fills the main grid and 153 the extra grid. Each has its own kept bag
                // slot, which ClearSlots later needs for the unmasking.
                ListCtrl* grid = sub == 151 ? mainList : extraList;
                int& kept = sub == 151 ? mainBagSlot : extraBagSlot;
                // A bag slot outside the bag, or a slot already taken, changes nothing.
                if (r.bagSlot >= static_cast<uint32_t>(kBagSlots) || Holds(grid))
                    return;
                ItemClass* icon = PlacedIcon(r, grid->listId);
                if (!icon)
                    return;
                icon->SetSlotIndex(0);
                grid->InsertSlot(icon, 0);
                kept = static_cast<int>(r.bagSlot);
                SetItemMask(r.itemId, kept, 1);
                // Only the main item is remembered, since SendGo sends this id.
                if (sub == 151)
                    registeredItemId = r.itemId;
                text = sub == 151 ? 255 : 257;
            } else if (sub == 159) {
                text = 818;
                ClearSlots();
                ChatText(text);
                CloseAfterAnswer();
                return;
            }
            break;
        case 4:
        case 5:
        case 6:
            // Results 4, 5 and 6 differ only in their text (260, 878, 2509); each returns the
            // items and closes the window.
            text = r.result == 4 ? 260 : r.result == 5 ? 878 : 2509;
            ClearSlots();
            ChatText(text);
            CloseAfterAnswer();
            return;
        case 12:
            SysText(1321);
            ClearSlots();
            CloseAfterAnswer();
            return;
        default:
            return;
    }
    ChatText(text);
}

intptr_t InterSoulStone::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        // The lock is renewed on each update, so it holds for as long as the window is shown.
        case UiMessageKind::kUpdate:
            if (Shown())
                InteractionLock = 1;
            return 1;
        case ObjectMessageKind::kServerPacket: {
            int length = 0;
            const uint8_t* p = HandedPacket(param, extra, 1, &length);
            if (!p)
                return 1;
            const uint16_t opcode = static_cast<uint16_t>(p[2] | p[3] << 8);
            if (opcode == kUpgradeResultOpcode)
                OnUpgradeResult(p, length);
            else if (opcode == kTalkReplyOpcode)
                OnTalkReply(p, length);
            return 1;
        }
        case UiMessageKind::kClick:
            if (!Shown())
                return 1;
            if (param == 97) {
                ClearSlots();
                Toggle();
            } else if (param == 98) {
                SendGo();
            } else if (param == 99) {
                Toggle();
            }
            return 1;
        case ObjectMessageKind::kScreenSizeChanged:
            CentreFrameOn(frame, kSoulStoneImage);
            return 1;
        default:
            return 1;
    }
}

void InstallSoulStoneWindow() {
    using Q = InterfaceQuery;
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions&) -> OBJECT* {
        return new InterSoulStone(&manager);
    };
    // Returns true only if a shown window was closed by this call.
    ops.escape = [](OBJECT* window, int) {
        auto* w = dynamic_cast<InterSoulStone*>(window);
        if (!w || !w->Shown())
            return false;
        w->Toggle();
        return true;
    };
    ops.query = [](OBJECT* window, Q query, intptr_t arg) -> intptr_t {
        auto* w = dynamic_cast<InterSoulStone*>(window);
        if (!w)
            return 0;
        switch (query) {
            case Q::kShown: return w->Shown() ? 1 : 0;
            case Q::kMainFrame: return reinterpret_cast<intptr_t>(w->frame);
            case Q::kSlotGrid: return reinterpret_cast<intptr_t>(w->GridOf(static_cast<int>(arg)));
            // The slot is passed on plus one, so that 0 can mean no tool: -1 gives 0, and bag slot
            // 5 gives 6.
            case Q::kServiceKeyItemSlot: return SoulStoneToolSlot + 1;
            // The argument is a pointer to a SlotHandOver passed as an integer, so null is
            // rejected before it is read.
            case Q::kSlotHandOver: {
                if (!arg)
                    return 0;
                const SlotHandOver& h = *reinterpret_cast<const SlotHandOver*>(arg);
                switch (h.op) {
                    case HandOverOp::kUseRequestOpen: w->RequestOpen(h.slot, h.list); return 1;
                    case HandOverOp::kUseKeepsItem: return SoulStoneToolSlot + 1;
                    case HandOverOp::kPanelShown:
                        return (h.list == kSoulStoneMainList || h.list == kSoulStoneExtraList) &&
                                       w->Shown()
                                   ? 1
                                   : 0;
                    default: return 0;
                }
            }
            default: return 0;
        }
    };
    RegisterInterfaceWindow(InterfaceWindowSlot::kInterSoulStone, std::move(ops));
}
