// The ghost and disassembly frames of the mixture window. Each placed item is the server's to
// accept: the drop sends a placement (80), the answer (81) puts a copy of the item into the slot
// and marks the bag item in use; the go asks for the work and its answer reports it. The ghost
// frame is tied to the tool item it was opened with: the tool's bag slot goes with every request
// of the frame's work and the tool items stay masked while it is in use.
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/GameDataTables.h"
#include "framework/Log.h"
#include "framework/LogMgr.h"
#include "framework/MsgTable.h"
#include "ui/InterWindow.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/NpcTalkState.h"
#include "windows/items/BagList.h"
#include "windows/npcservice/InterGibo.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/ServicePackets.h"

using namespace enhance;

const char* const kGhostImage = "..\\datas\\interface\\data\\ghost_intermediate.bmp";
const char* const kDisassemblyImage = "..\\datas\\interface\\data\\DISASSEMBLE.bmp";
// Written together with toolSlot: a grant sets both to the same slot, and a ghost request other
// than 174 or an answer with result 4 puts both back to -1.
int32_t GhostToolSlot = -1;

// The list is built at the first call and lives until the program ends, so a caller may hold on to
// the reference. Its first id is kGhostToolItem.
const std::vector<uint64_t>& SynthesisToolItemIds() {
    static const std::vector<uint64_t> ids = {1000000330, 1000000365, 1000000367};
    return ids;
}

namespace {

constexpr int kTalkReplyLength = 6 + 28;

constexpr uint32_t kGhostTalk = 146;
constexpr int kPlacedAnswer = 90;  // through the time-limit record
constexpr int kGoAnswer = 98;      // through the cost
constexpr const char* kCloseImage = "..\\datas\\interface\\DATA\\web_btn_close.bmp";
constexpr const char* kOkImage = "..\\datas\\interface\\DATA\\npc_collate_btn.bmp";
constexpr const char* kCancelImage = "..\\datas\\interface\\DATA\\npc_enchant_btn_cancel.bmp";

bool Holds(const ListCtrl* grid) {
    return grid && grid->At(0);
}

// The ghost frame answers to 170 to 173 and 179, the disassembly frame to the same numbers plus
// 20. 174, which SendGhostRequest sends at the opening, is not among them, so OnUpgradeResult
// drops an answer that carries it.
bool IsFrameSub(int sub) {
    return (sub >= 170 && sub <= 173) || sub == 179 || (sub >= 190 && sub <= 193) || sub == 199;
}

// The shortest answer each sub-command is read from.
int MinimumLength(int sub) {
    // The caller has already passed the sub-command through IsFrameSub, so what falls to the last
    // return is a placement: 171 to 173 or 191 to 193.
    if (sub == 170 || sub == 190)
        return kGoAnswer;
    if (sub == 179 || sub == 199)
        return 10;
    return kPlacedAnswer;
}

}  // namespace

// Creates both frames hidden, then their slots. The frames have to come first, because each grid
// is handed the frame it sits on through ghostFrame and disassemblyFrame, which the first loop
// fills by way of the out pointers.
void InterGibo::BuildFrames() {
    const int sw = UiShell().ScreenWidth(), sh = UiShell().ScreenHeight();
    struct FrameSpec {
        const char* image;
        int title;
        int firstButton;
        bool drag;
        InterWindow** out;
    } specs[2] = {{kGhostImage, 53, 100, true, &ghostFrame},
                  {kDisassemblyImage, 55, 103, false, &disassemblyFrame}};
    for (FrameSpec& f : specs) {
        int w = 0, h = 0;
        UiShell().ImageFileSize(f.image, &w, &h);
        // Centred on the screen and then moved 100 pixels left: a 262 pixel wide image on a 1024
        // wide screen starts at (1024 - 262) / 2 - 100 = 281.
        auto* frame = new InterWindow((sw - w) / 2 - 100, (sh - h) / 2, f.image, this, false);
        frame->SetBackFill(false);
        frame->SetDragBar(f.drag);
        frame->SetTitle(InterfaceTextTable().GetText(static_cast<uint32_t>(f.title)), false);
        AddFrameKeyHandler(120, frame);
        // The three ids run on from firstButton as close, ok and cancel: 100 to 102 on the ghost
        // frame, 103 to 105 on the disassembly frame.
        CreateImageButton(this, frame, 227, 4, kCloseImage, f.firstButton, 0, 0);
        CreateImageButton(this, frame, 65, 411, kOkImage, f.firstButton + 1, 0, 0);
        CreateImageButton(this, frame, 142, 411, kCancelImage, f.firstButton + 2, 0, 0);
        frame->visible = 0;
        *f.out = frame;
    }
    struct SlotSpec {
        int list, x, y, kind;
    };
    // The rows must stay in list id order, because GridOf finds a grid by subtracting the first
    // id. In both tables index 0 is the main item, 1 the kind-11 item and 2 the kind-27 or kind-28
    // item; ClearSlots, PlaceIcon and OnUpgradeResult rely on that shared order.
    static const SlotSpec kGhost[3] = {{111, 113, 153, 0}, {112, 113, 283, 11}, {113, 113, 65, 27}};
    static const SlotSpec kDisassembly[5] = {
        {114, 115, 128, 0}, {115, 178, 69, 11}, {116, 48, 69, 28}, {117, 115, 296, 0},
        {118, 48, 237, 28}};
    for (int i = 0; i < 3; ++i) {
        const int32_t xy[2] = {kGhost[i].x, kGhost[i].y};
        ghostLists[i] = MakeSlotGrid(this, ghostFrame, kGhost[i].list, 1, xy, kGhost[i].kind);
    }
    for (int i = 0; i < 5; ++i) {
        const int32_t xy[2] = {kDisassembly[i].x, kDisassembly[i].y};
        disassemblyLists[i] = MakeSlotGrid(this, disassemblyFrame, kDisassembly[i].list, 1, xy,
                                           kDisassembly[i].kind);
    }
}

bool InterGibo::GhostShown() const {
    return ghostFrame && ghostFrame->visible;
}

bool InterGibo::DisassemblyShown() const {
    return disassemblyFrame && disassemblyFrame->visible;
}

// Turns a list id into an index of its frame's array: 113 gives ghostLists[2], 116 gives
// disassemblyLists[2]. Ids outside 111 to 118 give null, so callers have to test the result.
ListCtrl* InterGibo::GridOf(int listId) const {
    if (listId >= kGhostMainList && listId <= kGhostStoneList)
        return ghostLists[listId - kGhostMainList];
    if (listId >= kDisassemblyMainList && listId <= kDisassemblyBackList)
        return disassemblyLists[listId - kDisassemblyMainList];
    return nullptr;
}

void InterGibo::RequestOpen(int bagSlot, int listKind) {
    (void)listKind;
    // Opens nothing yet. The slot is kept here so that OnOpenGranted can tell a grant that was
    // asked for from a stray one.
    toolSlot = bagSlot;
    SendTalk(kGhostTalk);
    LogLine("ghost tool asked : slot %d", bagSlot);
}

void InterGibo::OnTalkReply(const uint8_t* p, int length) {
    uint16_t id = 0;
    uint32_t sub = 0;
    // A talk answer shorter than the NPC box reads changes nothing, not even the pending flag.
    if (length < kTalkReplyLength || !ReadTalkReply(p, length, &id, &sub))
        return;
    // Cleared for any readable reply, even one meant for another window; the id and sub-command
    // are compared afterwards.
    if (manager)
        manager->m_bNpcTalkPending = 0;
    if (id == OwnId() && sub == kGhostTalk)
        OnOpenGranted();
}

void InterGibo::OnOpenGranted() {
    // A grant nobody asked for (no kept tool) opens nothing.
    if (toolSlot < 0 || toolSlot >= kBagSlots)
        return;
    GhostToolSlot = toolSlot;
    ShowGhost(true);
    // Has to follow the keeping of the slot, since 174 reads the tool's slot and item id through
    // toolSlot. It is also the one sub-command that leaves toolSlot set, so the mask test below
    // can still use it.
    SendGhostRequest(174);
    if (CharacterBag() && CharacterBag()->At(toolSlot))
        MaskIds(SynthesisToolItemIds(), 1, false);
}

void InterGibo::ShowFrame(InterWindow* frame, bool open) {
    // The inventory opens with the frame and closes with it.
    if (manager && (manager->Query(InterfaceWindowSlot::kInterInventory,
                                   InterfaceQuery::kShown) != 0) != open)
        manager->ToggleWindow(InterfaceWindowSlot::kInterInventory, open ? 1 : 0);
    WindowManager* wm = TheWindowManager();
    // The frame's flag is set before the window's own, because the window's is worked out from the
    // three frames' flags. Closing one frame therefore leaves the window visible while another is
    // still open.
    frame->visible = open ? 1 : 0;
    // The slots take drops only while their owner counts as shown.
    visible = MixtureShown() || GhostShown() || DisassemblyShown() ? 1 : 0;
    if (!wm)
        return;
    if (open) {
        wm->ShowWindow(frame, true);
        wm->BringToFront(frame);
    } else {
        wm->HideWindow(frame);
    }
}

void InterGibo::ShowGhost(bool open) {
    ShowFrame(ghostFrame, open);
    LogLine(open ? "ghost frame shown : tool slot %d" : "ghost frame closed : tool slot %d",
            toolSlot);
}

void InterGibo::ShowDisassembly(bool open) {
    ShowFrame(disassemblyFrame, open);
    LogLine(open ? "disassembly frame shown" : "disassembly frame closed");
}

// Sub-command 174 reports the tool's slot and item id and keeps them. Any other sub-command goes
// out without them and then forgets the tool, so a caller that still needs the slot must read it
// before calling.
void InterGibo::SendGhostRequest(uint32_t sub) {
    UpgradePacket p;
    p.subCommand = sub;
    if (sub == 174) {
        p.sourceSlot = static_cast<uint32_t>(toolSlot < 0 ? 0 : toolSlot);
        p.itemId = toolSlot >= 0 ? CharmItemId(GridList::kBag, toolSlot) : 0;
    }
    const auto bytes = p.Bytes();
    // The tool is forgotten below even when no sender is linked, so the state here does not depend
    // on the packet having gone out.
    if (const auto& send = ManagerMessages().send)
        send(bytes.data(), static_cast<int>(bytes.size()));
    if (sub != 174) {
        toolSlot = -1;
        GhostToolSlot = -1;
    }
}

// Releases the interaction lock as well as the masks of all the synthesis tools, not just the one
// that opened the frame.
void InterGibo::ClearToolMasks() {
    InteractionLock = 0;
    MaskIds(SynthesisToolItemIds(), 0, false);
}

void InterGibo::SetItemMask(uint64_t itemId, int bagSlot, uint8_t value) {
    MarkBagItem("Gibo SetItemMask slot error : %d", itemId, bagSlot, value);
}

// Empties the three item slots of one frame and lifts the marks on the bag items they came from.
// The disassembly lists 117 and 118 lie past index 2 and are not touched.
void InterGibo::ClearSlots(bool ghost) {
    ListCtrl** lists = ghost ? ghostLists : disassemblyLists;
    int* kept = ghost ? ghostBagSlots : disassemblyBagSlots;
    for (int i = 0; i < 3; ++i) {
        ListCtrl* grid = lists[i];
        if (!Holds(grid)) {
            kept[i] = -1;
            continue;
        }
        // The mark comes off first, because the item id is read from the icon that is deleted
        // next. The pointer is then set to null so that Holds sees an empty slot.
        SetItemMask(grid->At(0)->itemId, kept[i], 0);
        delete grid->objects[0];
        grid->objects[0] = nullptr;
        kept[i] = -1;
    }
}

void InterGibo::ClearGhostSlots() {
    ClearSlots(true);
}

void InterGibo::ClearDisassemblySlots() {
    ClearSlots(false);
}

void InterGibo::CloseGhost() {
    ClearToolMasks();
    // Also resets toolSlot, so the line ShowGhost logs afterwards gives slot -1.
    SendGhostRequest(179);
    ClearGhostSlots();
    ShowGhost(false);
}

// Puts a new icon for the answered item into one slot and records which bag slot it came from, so
// that ClearSlots can unmark it later. When no icon can be made, the slot keeps what it had.
void InterGibo::PlaceIcon(int listIndex, bool ghost, const UpgradeResult& r, bool takeValues) {
    ListCtrl* grid = (ghost ? ghostLists : disassemblyLists)[listIndex];
    int& kept = (ghost ? ghostBagSlots : disassemblyBagSlots)[listIndex];
    ItemClass* icon = PlacedIcon(r, grid->listId);
    if (!icon)
        return;
    // The icon already there (a second placement answered after the first) gives way.
    if (Holds(grid)) {
        // Uses the old kept slot, so it must run before kept is overwritten below; otherwise the
        // replaced item would stay marked in the bag.
        SetItemMask(grid->At(0)->itemId, kept, 0);
        delete grid->objects[0];
        grid->objects[0] = nullptr;
    }
    const int bagSlot = static_cast<int>(r.bagSlot);
    ListCtrl* bag = CharacterBag();
    auto* source = bag ? dynamic_cast<ItemClass*>(bag->At(bagSlot)) : nullptr;
    // Option values are copied for main items (171 and 191) and just when the bag slot still holds
    // the answered item id; otherwise the icon keeps the options PlacedIcon gave it.
    if (takeValues && source && source->itemId == r.itemId)
        std::memcpy(icon->options, source->options, sizeof icon->options);
    icon->SetSlotIndex(0);
    grid->InsertSlot(icon, 0);
    SetItemMask(r.itemId, bagSlot, 1);
    kept = bagSlot;
}

// Checks the answer first, then acts by result and sub-command, and last prints the one text
// chosen on the way. The early returns leave slots, masks and frames as they were.
void InterGibo::OnUpgradeResult(const uint8_t* p, int length) {
    UpgradeResult r;
    if (!UpgradeResult::Read(p, length, &r))
        return;
    const int sub = r.subCommand;
    if (!IsFrameSub(sub) || length < MinimumLength(sub))
        return;
    LogLine("ghost answer : sub %d result %d", sub, static_cast<int16_t>(r.result));
    // With IsFrameSub passed, this leaves 171 to 173 and 191 to 193.
    const bool placement = sub != 170 && sub != 179 && sub != 190 && sub != 199;
    // A placement names a bag slot; one outside the bag changes nothing.
    if (placement && r.result == 1 && r.bagSlot >= static_cast<uint32_t>(kBagSlots))
        return;
    const bool ghostSub = sub >= 170 && sub <= 179;
    // The main and the kind-27/28 slots take one item: an answer for a taken slot changes
    // nothing (the kind-11 slots take the newer answer's item instead).
    if (placement && r.result == 1 && sub != 173 && sub != 193) {
        const int index = sub == 171 || sub == 191 ? 0 : 2;
        if (Holds((ghostSub ? ghostLists : disassemblyLists)[index]))
            return;
    }
    int text = 0;
    switch (static_cast<int16_t>(r.result)) {
        case 0:
            if (sub == 170) {
                text = 3203;
                // Result 0 and result 1 of the ghost work both end the frame and send 179. The
                // disassembly work (190) just empties its slots, so its frame stays open for
                // another item.
                ClearToolMasks();
                ClearGhostSlots();
                SendGhostRequest(179);
                ShowGhost(false);
                PlayVoice(19);
            } else if (sub == 190) {
                text = 3213;
                ClearDisassemblySlots();
                PlayVoice(19);
            }
            break;
        case 1:
            switch (sub) {
                case 170:
                    text = 3202;
                    ClearToolMasks();
                    ClearGhostSlots();
                    ShowGhost(false);
                    SendGhostRequest(179);
                    PlayVoice(16);
                    break;
                case 171: text = 255; PlaceIcon(0, true, r, true); break;
                case 191: text = 255; PlaceIcon(0, false, r, true); break;
                case 172:
                case 192: {
                    PlaceIcon(2, sub == 172, r, false);
                    const ItemRecord* rec = FindItemRecord(r.itemId);
                    const std::string name = rec ? std::string(rec->Name()) : std::string();
                    char line[MsgTable::kTextSize];
                    const TraceArg args[] = {TraceArg(name.c_str())};
                    FormatTraceText(MainTextTable().GetText(3201), args, 1, line, sizeof line);
                    // ChatText takes a text number, not a string, so the line naming the item is
                    // written over table entry 1022 and that number is shown. An item without a
                    // record gives an empty name.
                    std::snprintf(MainTextTable().GetText(1022), MsgTable::kTextSize, "%s", line);
                    text = 1022;
                    break;
                }
                case 173: text = 257; PlaceIcon(1, true, r, false); break;
                case 193: text = 257; PlaceIcon(1, false, r, false); break;
                case 179:
                    // CloseGhost and the answers to 170 hide the frame along with sending 179, so
                    // the server's answer to that adds no line.
                    if (GhostShown())
                        text = 203;
                    break;
                case 199: text = 203; break;
                case 190:
                    text = 3214;
                    ClearDisassemblySlots();
                    PlayVoice(16);
                    break;
                default: break;
            }
            break;
        // A refusal empties the slots of the frame its sub-command belongs to.
        case 2:
        case 3:
            text = r.result == 2 ? 3242 : 3243;
            if (ghostSub)
                ClearGhostSlots();
            else
                ClearDisassemblySlots();
            break;
        case 4:
            text = 260;
            ClearToolMasks();
            ClearGhostSlots();
            ShowGhost(false);
            // No 179 is sent on this path, so the tool has to be forgotten by hand.
            toolSlot = -1;
            GhostToolSlot = -1;
            break;
        default:
            break;
    }
    ChatText(text);
    if ((sub == 170 || sub == 190) && (r.result == 0 || r.result == 1) && r.money > 0)
        ShowMoneyPaid(r.money);
}
