/*
 * Runs the costume upgrade, disassembly and transference windows on one shared class. A click
 * sends a request with registeredId; the server's answer passes through OnMessage and
 * OnUpgradeResult, which drops what is not meant for this window, to the derived Answer, which
 * fills slots, prints chat lines or closes the window. A placed item is masked in the bag, and its
 * slot remembers the bag slot so that ReturnSlot can lift the mask. ShowAtNpc is a toggle, so the
 * closing paths must call it while the window is shown.
 */
#include "windows/npcservice/InterNPC_COSTUME.h"

#include <cstdio>

#include "framework/Log.h"
#include "framework/LogMgr.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "net/PacketDispatcher.h"
#include "net/PacketFields.h"
#include "ui/INTERBASE.h"
#include "ui/MessageUnit.h"
#include "ui/InterWindow.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/controls/InterMsgBox.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/NpcTalkState.h"
#include "windows/items/BagList.h"
#include "windows/items/CharmWindows.h"
#include "windows/items/EnhanceCommon.h"
#include "windows/items/InterInventory.h"
#include "windows/npcservice/InterNpc.h"
#include "windows/npcservice/NpcServiceWindowOps.h"
#include "windows/npcservice/NpcServiceWindows.h"
#include "windows/npcservice/UpgradeBands.h"
#include "windows/slots/DragDrop.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/ServicePackets.h"

using enhance::UpgradeResult;
namespace sub = costume_sub;

namespace {

constexpr const char* kCloseImage = "..\\datas\\interface\\DATA\\web_btn_close.bmp";
constexpr int kUnknownReasonColour = 12;

const char* LogName(NpcServiceWindow w) {
    return w == NpcServiceWindow::kCostumeUpgrade       ? "upgrade"
           : w == NpcServiceWindow::kCostumeDisassemble ? "disassembly"
                                                        : "transference";
}

}  // namespace

// ---- the shared window ------------------------------------------------------------------------

CostumeWindow::CostumeWindow(OBJECT* newOwner, NpcServiceWindow which, const char* image,
                             int caption, const char* maskWho, bool withBox, bool lockWhileShown)
    : which_(which), maskWho_(maskWho), lockWhileShown_(lockWhileShown) {
    classId = ObjectClassId::kInterface;
    SetLayer(14);
    owner = newOwner;
    frame = MakeServiceFrame(this, image);
    // ShowAtNpc reads visible to decide between opening and closing, so the frame has to start
    // hidden.
    frame->visible = 0;
    // The frame keeps its own caption; the NPC's title is not used.
    frame->SetTitle(MainTextTable().GetText(static_cast<uint32_t>(caption)), false);
    closeButton = CreateImageButton(this, frame, 227, 4, kCloseImage, 97, 0, 0);
    okButton = CreateImageButton(this, frame, 65, 411, kCollateButtonImage, 98, 0, 0);
    cancelButton = CreateImageButton(this, frame, 142, 411, kEnchantCancelImage, 99, 0, 0);
    if (withBox) {
        warningBox = new InterMsgBox(this, "", "", 2, MsgBoxBitmap(2));
        warningBox->Hide();
    }
}

CostumeWindow::~CostumeWindow() {
    ShowServiceFrame(frame, false);
    DeleteOwnedObjects();
}

// Makes a one-slot grid and records it under its list id. A grid past kMaxSlots would be made but
// not recorded, so SlotOf, GridOf and ClearSlots would not reach it.
ListCtrl* CostumeWindow::AddSlot(int listId, int x, int y, int32_t acceptedKind) {
    const int32_t xy[2] = {x, y};
    ListCtrl* grid = enhance::MakeSlotGrid(this, frame, listId, 1, xy, acceptedKind);
    if (slotCount_ < kMaxSlots)
        slots_[slotCount_++].grid = grid;
    return grid;
}

CostumeWindow::Slot* CostumeWindow::SlotOf(int listId) {
    for (int i = 0; i < slotCount_; ++i)
        if (slots_[i].grid && slots_[i].grid->listId == listId)
            return &slots_[i];
    return nullptr;
}

ListCtrl* CostumeWindow::GridOf(int listId) const {
    for (int i = 0; i < slotCount_; ++i)
        if (slots_[i].grid && slots_[i].grid->listId == listId)
            return slots_[i].grid;
    return nullptr;
}

bool CostumeWindow::Shown() const {
    return frame && frame->visible;
}

bool CostumeWindow::BoxShown() const {
    return warningBox && warningBox->IsShown();
}

// Opens a hidden window and closes a shown one. The arguments are unused when closing, so callers
// that close pass 0 and the frame's own position. The slots are cleared both ways, so items left
// from an earlier visit lose their bag mask and a new visit starts empty.
void CostumeWindow::ShowAtNpc(int npc, int x, int y) {
    if (Shown()) {
        CloseServiceWindow(this, frame);
        npcNumber = 0;
        if (warningBox)
            warningBox->Hide();
        LogLine("npc costume %s closed", LogName(which_));
    } else {
        frame->x = x;
        frame->y = y;
        npcNumber = npc;
        OpenServiceWindow(this, frame);
        LogLine("npc costume %s shown : npc %d", LogName(which_), npc);
    }
    ClearSlots();
}

void CostumeWindow::SetItemMask(uint64_t itemId, int bagSlot, uint8_t value) {
    SetServiceItemMask(maskWho_, itemId, bagSlot, value);
}

void CostumeWindow::SendNpcClose() {
    SendServiceClose(npcNumber);
}

// Takes the item out of the window and unmasks it in the bag; an empty slot is left alone. The
// mask goes first because the item id is read from the icon that EmptySlot removes.
void CostumeWindow::ReturnSlot(Slot& s) {
    if (!s.grid || !s.grid->At(0))
        return;
    SetItemMask(s.grid->At(0)->itemId, s.bagSlot, 0);
    EmptySlot(s.grid, 0);
    s.bagSlot = -1;
}

void CostumeWindow::ClearSlots() {
    for (int i = 0; i < slotCount_; ++i)
        ReturnSlot(slots_[i]);
}

// Shows the answered item in the slot of listId and masks its bag slot. With onlyIfFree an
// occupied slot refuses the item; without it the new item replaces the old one. False means
// nothing changed, so callers print their line and set registeredId after true alone.
bool CostumeWindow::Place(int listId, const UpgradeResult& r, bool onlyIfFree) {
    Slot* s = SlotOf(listId);
    // The answer names a bag slot: one outside the bag places nothing (and marks nothing).
    if (!s || r.bagSlot >= static_cast<uint32_t>(enhance::kBagSlots))
        return false;
    if (onlyIfFree && s->grid->At(0))
        return false;
    // Made before the old item goes back, so a failure here leaves the slot as it was.
    ItemClass* icon = enhance::PlacedIcon(r, listId);
    if (!icon)
        return false;
    // The old item must be returned before the new mask is set: when the same item is placed again
    // from bag slot 7, the opposite order would set the mask and then lift it, leaving a placed
    // item unmasked in the bag.
    ReturnSlot(*s);
    const int bagSlot = static_cast<int>(r.bagSlot);
    SetItemMask(r.itemId, bagSlot, 1);
    icon->SetSlotIndex(0);
    s->grid->InsertSlot(icon, 0);
    s->bagSlot = bagSlot;
    return true;
}

void CostumeWindow::SendRequest(uint16_t subCommand) {
    UpgradePacket p;
    p.subCommand = subCommand;
    p.itemId = registeredId;
    SendUpgrade(p);
}

void CostumeWindow::Line(int text, int colour) {
    if (text == 0)
        return;
    const char* t = MainTextTable().GetText(static_cast<uint32_t>(text));
    if (!t || !t[0])
        return;
    char line[MsgTable::kTextSize];
    std::snprintf(line, sizeof line, "%s", t);
    // The chat takes over the unit when the query returns non-zero; otherwise, or without a
    // manager, it still belongs to this method and is deleted.
    auto* unit = new MessageUnit(line, colour, 0, static_cast<uint32_t>(-1));
    if (!g_pIFManager || !g_pIFManager->Query(InterfaceWindowSlot::kInterChat,
                                              InterfaceQuery::kAddMessageUnit,
                                              reinterpret_cast<intptr_t>(unit)))
        delete unit;
}

void CostumeWindow::CostLine(int text, int colour, int64_t cost) {
    // The table's text is the format: applied only when its conversions fit the 64-bit cost.
    const TraceArg args[] = {TraceArg(cost)};
    char line[MsgTable::kTextSize];
    FormatTraceText(MainTextTable().GetText(static_cast<uint32_t>(text)), args, 1, line,
                    sizeof line);
    if (!line[0])
        return;
    auto* unit = new MessageUnit(line, colour, 0, static_cast<uint32_t>(-1));
    if (!g_pIFManager || !g_pIFManager->Query(InterfaceWindowSlot::kInterChat,
                                              InterfaceQuery::kAddMessageUnit,
                                              reinterpret_cast<intptr_t>(unit)))
        delete unit;
}

void CostumeWindow::UnknownReasonLine() {
    auto* unit = new MessageUnit("unknown reason", kUnknownReasonColour, 0,
                                 static_cast<uint32_t>(-1));
    if (!g_pIFManager || !g_pIFManager->Query(InterfaceWindowSlot::kInterChat,
                                              InterfaceQuery::kAddMessageUnit,
                                              reinterpret_cast<intptr_t>(unit)))
        delete unit;
}

// Tells whether the bag has a free slot, and if not posts system message 1325, so it suits a
// player's click and not a silent test. A missing bag list counts as full because the loop does
// not run.
bool CostumeWindow::BagHasRoom() {
    auto* inv = g_pIFManager ? dynamic_cast<InterInventory*>(
                                   g_pIFManager->Window(InterfaceWindowSlot::kInterInventory))
                             : nullptr;
    const int slots = inv && inv->HasPouch() == 2 ? kBagSlotTotal : kBagPouchFirstSlot;
    for (int i = 0; BagList && i < slots && i < BagList->slotCount; ++i)
        if (!BagList->At(i))
            return true;
    if (g_pIFManager)
        g_pIFManager->AddSysMessage(1325, 9);
    return false;
}

// A hidden window ignores answers, which keeps a late one from filling slots or, through the
// ShowAtNpc toggle, opening the window again.
void CostumeWindow::OnUpgradeResult(const uint8_t* p, int length) {
    if (!Shown() || !UpgradeAnswerFor(which_, p, length))
        return;
    UpgradeResult r;
    if (!UpgradeResult::Read(p, length, &r))
        return;
    LogLine("npc costume %s answer : sub %d result %d", LogName(which_), r.subCommand,
            static_cast<int16_t>(r.result));
    Answer(r);
}

intptr_t CostumeWindow::OnMessage(int kind, intptr_t param, intptr_t extra) {
    if (AnswerFrameMessage(kind, lockWhileShown_ && Shown(), frame))
        return 1;
    switch (kind) {
        case ObjectMessageKind::kServerPacket: {
            // The box forwards every packet (extra 1); Receive's own delivery is not ours.
            int length = 0;
            if (const uint8_t* p = UpgradeAnswerIn(param, extra, 1, &length))
                OnUpgradeResult(p, length);
            return 1;
        }
        case UiMessageKind::kClick: {
            if (!Shown())
                return 1;
            const int button = static_cast<int>(param);
            if (button == 97 || button == 99) {
                // The window is closed later, by the answer to the cancel. The NPC close has to go
                // now, since ShowAtNpc sets npcNumber to 0 on closing.
                SendRequest(sub::kCancel);
                SendNpcClose();
            } else if (button == 98) {
                Go();
            }
            return 1;
        }
        default:
            return 1;
    }
}

// ---- the upgrade ------------------------------------------------------------------------------

InterNPC_COSTUME_Upgrade::InterNPC_COSTUME_Upgrade(OBJECT* owner)
    : CostumeWindow(owner, NpcServiceWindow::kCostumeUpgrade, kCostumeUpgradeImage, 4166,
                    "NPC_CostumeUpgrade", true, false) {
    AddSlot(145, 113, 144, 0);
    AddSlot(146, 113, 54, kCostumeSlotClosed);
    // The extra slot takes kind-11 items until the window is first opened.
    AddSlot(147, 113, 293, 11);
}

// Sets what the stone slot (146) and the extra slot (147) accept; the two open and close together,
// while the costume slot 145 keeps its kind.
void InterNPC_COSTUME_Upgrade::SetStoneKinds(int32_t kind) {
    for (int list : {146, 147})
        if (ListCtrl* g = GridOf(list))
            g->slots[0].acceptedKind = kind;
}

// Closing the two slots after the return means a costume has to be placed again before they take
// items.
void InterNPC_COSTUME_Upgrade::ClearSlots() {
    CostumeWindow::ClearSlots();
    SetStoneKinds(kCostumeSlotClosed);
}

// The warning must be dismissed before the request is sent. No bag room is asked for, unlike in
// the other two windows.
void InterNPC_COSTUME_Upgrade::Go() {
    if (BoxShown())
        return;
    SendRequest(sub::kUpgrade);
}

void InterNPC_COSTUME_Upgrade::Answer(const UpgradeResult& r) {
    // The word is signed: 0xFFE9 reads as -23, which has a case below; unsigned it would be 65513
    // and fall to the default.
    const int result = static_cast<int16_t>(r.result);
    if (r.subCommand == sub::kUpgrade && result == 30) {
        Line(387, 12);
        ShowAtNpc(0, frame->x, frame->y);
        return;
    }
    switch (result) {
        case 1:
            switch (r.subCommand) {
                case sub::kCancel:
                    Line(4148, 12);
                    // ShowAtNpc would open a hidden window, hence the test.
                    if (Shown())
                        ShowAtNpc(0, frame->x, frame->y);
                    return;
                case sub::kCostume: {
                    // A second costume replaces the first; stones already placed stay, since Place
                    // returns just the item of its own slot.
                    if (!Place(145, r, false))
                        return;
                    const ItemClass* icon = AsItem(GridOf(145)->At(0));
                    const ItemOption& first = icon->options[0];
                    // Kind 0 with amount 0 brings text 4318, kind 4 brings 4317 whatever the
                    // amount, and other values, such as kind 0 with amount 5, open no box. While
                    // the box is shown Go does nothing and the drop query reports it.
                    if (first.kind == 0 && first.amount == 0)
                        warningBox->ShowText(MainTextTable().GetText(4318));
                    else if (first.kind == 4)
                        warningBox->ShowText(MainTextTable().GetText(4317));
                    Line(4176, 9);
                    SetStoneKinds(kCostumeSlotOpen);
                    registeredId = r.itemId;
                    return;
                }
                case sub::kStone:
                    // A stone does not replace one already placed, while the extra item below
                    // does.
                    if (Place(146, r, true))
                        Line(4174, 9);
                    return;
                case sub::kExtra:
                    if (Place(147, r, false))
                        Line(257, 9);
                    return;
                case sub::kUpgrade:
                    CostLine(4144, 12, r.money);
                    ClearSlots();
                    Line(4145, 4);
                    return;
                default:
                    return;
            }
        case 0: UnknownReasonLine(); return;
        // Handled like a finished attempt: the cost is printed and the slots are emptied. The
        // negative results below print a line and leave the items in place.
        case -23:
            CostLine(4144, 12, r.money);
            ClearSlots();
            Line(4146, 12);
            return;
        case -22: Line(260, 12); return;
        case -21: Line(4184, 12); return;
        case -20: Line(4177, 12); return;
        case -10: Line(4153, 12); return;
        default: return;
    }
}

// ---- the disassembly --------------------------------------------------------------------------

InterNPC_COSTUME_Disassemble::InterNPC_COSTUME_Disassemble(OBJECT* owner)
    : CostumeWindow(owner, NpcServiceWindow::kCostumeDisassemble, kCostumeDisassembleImage, 4167,
                    "NPC_COSTUMEDisassemble", false, true) {
    AddSlot(148, 113, 152, 0);
}

void InterNPC_COSTUME_Disassemble::Go() {
    // BagHasRoom posts its own message, so a refusal needs no line here.
    if (!BagHasRoom())
        return;
    SendRequest(sub::kDisassemble);
}

void InterNPC_COSTUME_Disassemble::Answer(const UpgradeResult& r) {
    const int result = static_cast<int16_t>(r.result);
    switch (result) {
        case 1:
            if (r.subCommand == sub::kCancel) {
                Line(4152, 12);
                ShowAtNpc(0, frame->x, frame->y);
            } else if (r.subCommand == sub::kCostume) {
                if (Place(148, r, false)) {
                    Line(4175, 9);
                    registeredId = r.itemId;
                }
            } else if (r.subCommand == sub::kDisassemble) {
                // The slot is emptied but the window is not closed, so another costume can follow.
                CostLine(4150, 4, r.money);
                ClearSlots();
            }
            return;
        case 0: UnknownReasonLine(); return;
        case -30: Line(4177, 12); return;
        case -22: Line(260, 12); return;
        case -10: Line(4153, 12); return;
        default: return;
    }
}

// ---- the transference -------------------------------------------------------------------------

InterNPC_COSTUME_Transference::InterNPC_COSTUME_Transference(OBJECT* owner)
    : CostumeWindow(owner, NpcServiceWindow::kCostumeTransference, kCostumeTransferenceImage,
                    4168, "NPC_CostumeUpgrade", true, true) {
    // As Answer places them, 149 takes the first costume, 150 the second and 151 the stone; all
    // three start with the closed kind.
    AddSlot(149, 26, 153, kCostumeSlotClosed);
    AddSlot(150, 113, 153, kCostumeSlotClosed);
    AddSlot(151, 197, 153, kCostumeSlotClosed);
}

void InterNPC_COSTUME_Transference::ClearSlots() {
    CostumeWindow::ClearSlots();
    if (ListCtrl* g = GridOf(151))
        g->slots[0].acceptedKind = kCostumeSlotClosed;
}

void InterNPC_COSTUME_Transference::Go() {
    // The box is tested first, so a click while it is shown does not post the bag-full message.
    if (BoxShown() || !BagHasRoom())
        return;
    SendRequest(sub::kTransfer);
}

void InterNPC_COSTUME_Transference::Answer(const UpgradeResult& r) {
    const int result = static_cast<int16_t>(r.result);
    if (r.subCommand == sub::kTransfer && result == 30) {
        Line(387, 12);
        ShowAtNpc(0, frame->x, frame->y);
        return;
    }
    // Refusals gather a text number here and share one Line call at the end; result 1 and unlisted
    // results return before it.
    int text = 0;
    switch (result) {
        case 1:
            switch (r.subCommand) {
                case sub::kCancel:
                    Line(4157, 12);
                    ShowAtNpc(0, frame->x, frame->y);
                    return;
                case sub::kStone:
                    if (Place(151, r, true))
                        Line(4174, 9);
                    return;
                case sub::kSecondCostume:
                    // Both costumes write registeredId, so a request carries the id of the one
                    // placed last: first A, then B, sends B.
                    if (Place(150, r, false)) {
                        Line(4179, 9);
                        registeredId = r.itemId;
                    }
                    return;
                case sub::kFirstCostume:
                    if (Place(149, r, false)) {
                        // This warning opens each time the first costume is placed and holds Go
                        // back until it is dismissed.
                        warningBox->ShowText(MainTextTable().GetText(4316));
                        Line(4178, 9);
                        registeredId = r.itemId;
                    }
                    return;
                case sub::kTransfer:
                    CostLine(4144, 12, r.money);
                    ClearSlots();
                    Line(2782, 4);
                    return;
                default:
                    return;
            }
        case -45: case -12: text = 4182; break;
        case -44: text = 4156; break;
        case -42: case -40: text = 4177; break;
        case -41: text = 4155; break;
        case -22: text = 260; break;
        case -14: text = 4185; break;
        case -13: text = 4183; break;
        case -11: text = 4181; break;
        case -10: text = 4153; break;
        default: return;
    }
    Line(text, 12);
}

// ---- the box's registry -----------------------------------------------------------------------

namespace {

using Q = InterfaceQuery;

// Starts from the shared grid operations and replaces query alone. The window arrives as OBJECT*
// and is cast to T unchecked, so these operations may be registered only for a service whose
// window is a T.
template <class T>
NpcServiceOps CostumeOps() {
    NpcServiceOps ops = GridWindowOps<T>();
    // The warning box holds the drops back while it is shown.
    ops.query = [](OBJECT* window, Q query, intptr_t arg) -> intptr_t {
        auto* w = static_cast<T*>(window);
        if (query == Q::kSlotHandOver && arg) {
            const SlotHandOver& h = *reinterpret_cast<const SlotHandOver*>(arg);
            // The list must be one of this window's own; a question about another list goes on to
            // AnswerGridQuery. A window without the box, such as disassembly, answers 0.
            if (h.op == HandOverOp::kConfirmBoxShown && w->GridOf(h.list))
                return w->Shown() && w->BoxShown() ? 1 : 0;
        }
        return AnswerGridQuery(w, query, arg);
    };
    return ops;
}

}  // namespace

// Each class is registered under the service id its constructor hands to CostumeWindow. Answers
// are matched by that id, so the pairs must stay the same in both places.
void InstallCostumeWindows() {
    RegisterNpcServiceWindow(NpcServiceWindow::kCostumeUpgrade,
                             CostumeOps<InterNPC_COSTUME_Upgrade>());
    RegisterNpcServiceWindow(NpcServiceWindow::kCostumeDisassemble,
                             CostumeOps<InterNPC_COSTUME_Disassemble>());
    RegisterNpcServiceWindow(NpcServiceWindow::kCostumeTransference,
                             CostumeOps<InterNPC_COSTUME_Transference>());
}
