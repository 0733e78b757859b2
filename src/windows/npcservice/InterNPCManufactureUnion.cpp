/*
 * Shows the player a crafting attempt whose state the server decides. An accepted placement puts a
 * local copy into one of four material grids and masks the bag slot it came from, while go and
 * cancel only send a request and leave the grids alone until the answer arrives. keptBagSlot_
 * remembers the masked bag slot for each grid, so ReturnMaterial can lift exactly that mask before
 * the copy disappears. Opening, closing and finished attempts all clear the grids through it. The
 * end of the code hands this window and the profession window to the NPC box as sets of callbacks.
 */
#include "windows/npcservice/InterNPCManufactureUnion.h"

#include "app/SceneLoading.h"
#include "framework/Log.h"
#include "framework/LogMgr.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "net/PacketDispatcher.h"
#include "ui/INTERBASE.h"
#include "ui/InterWindow.h"
#include "ui/UiHelpers.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/NpcTalkState.h"
#include "windows/items/CharmWindows.h"
#include "windows/items/EnhanceCommon.h"
#include "windows/npcservice/InterNpc.h"
#include "windows/npcservice/InterNpcManufacture.h"
#include "windows/npcservice/NpcServiceRegistry.h"
#include "windows/npcservice/NpcServiceWindowOps.h"
#include "windows/npcservice/NpcServiceWindows.h"
#include "windows/npcservice/UpgradeBands.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/ServicePackets.h"
#include "windows/slots/SlotLinks.h"

using namespace enhance;

namespace {

// The limit is inclusive: Place accepts bag slot 114 and turns away 115.
constexpr int kMaskSlotLimit = 114;
constexpr uint64_t kBenefitItem = 800000045;
constexpr uint16_t kGo = 80, kCancel = 89;

// The placement sub-commands by grid, and the text each shows.
constexpr uint16_t kPlaceSubs[kUnionMaterialGrids] = {81, 82, 83, 85};
// Runs parallel to kPlaceSubs, kUnionMaterialLists and the positions in the constructor, so all
// four must be reordered together. Sub-command 83, for instance, is grid 2 and shows text 2785.
constexpr int kPlaceTexts[kUnionMaterialGrids] = {266, 2787, 2785, 257};

// Text number 0 means no message, and nothing is shown while the interface manager doesn't exist.
void Sys(int text, int colour = 12) {
    if (g_pIFManager && text)
        g_pIFManager->AddSysMessage(text, colour);
}

// Sub-command 85 gives grid 3, while 84 belongs to no grid and gives -1, as go and cancel do.
int GridOfSub(uint16_t sub) {
    for (int g = 0; g < kUnionMaterialGrids; ++g)
        if (kPlaceSubs[g] == sub)
            return g;
    return -1;
}

bool Holds(const ListCtrl* grid) {
    return grid && grid->At(0);
}

// With no source installed the kind counts as 0, which lets the union window open.
int ServerKindNow() {
    const LoadingServerKindSource source = GetLoadingServerKindSource();
    return source ? source() : 0;
}

}  // namespace

InterNPCManufactureUnion* TheManufactureUnionWindow() {
    return NpcServiceAs<InterNPCManufactureUnion>(NpcServiceWindow::kManufactureUnion);
}

InterNPCManufactureUnion::InterNPCManufactureUnion(OBJECT* newOwner) {
    classId = ObjectClassId::kInterface;
    SetLayer(14);
    owner = newOwner;
    frame = MakeServiceFrame(this, kManufactureUnionImage);
    frame->visible = 0;
    const int32_t cashXy[2] = {158, 283};
    cashGrid = MakeSlotGrid(this, frame, kUnionCashList, 1, cashXy, 0);
    CreateImageButton(this, frame, 65, 411, kCollateButtonImage, 0, 0, 0);
    CreateImageButton(this, frame, 142, 411, kEnchantCancelImage, 1, 0, 0);
    CreateImageButton(this, frame, 227, 4, "..\\datas\\interface\\DATA\\web_btn_close.bmp", 2, 0,
                      0);
    const int32_t xy[kUnionMaterialGrids][2] = {{113, 153}, {27, 154}, {198, 154}, {113, 283}};
    for (int g = 0; g < kUnionMaterialGrids; ++g)
        materials[g] = MakeSlotGrid(this, frame, kUnionMaterialLists[g], 1, xy[g], 0);
}

InterNPCManufactureUnion::~InterNPCManufactureUnion() {
    ShowServiceFrame(frame, false);
    DeleteOwnedObjects();
}

bool InterNPCManufactureUnion::Shown() const {
    return frame && frame->visible;
}

// The cash slot shares list 22 with the enchant window's extra: look-ups by id give the
// enchant's, so only the material grids answer here.
ListCtrl* InterNPCManufactureUnion::GridOf(int listId) const {
    for (int g = 0; g < kUnionMaterialGrids; ++g)
        if (kUnionMaterialLists[g] == listId)
            return materials[g];
    return nullptr;
}

// Toggles on whether the window is up, not on the NPC. The mode is stored on opening and later
// read by the slot grids through the kServiceMode query.
void InterNPCManufactureUnion::ShowAtNpc(int npc, int x, int y, int newMode) {
    if (Shown()) {
        ClearMaterialSlots();
        CloseServiceWindow(this, frame);
        npcNumber = 0;
        LogLine("npc manufacture union closed");
    } else {
        // Server kind 1 refuses the window with a text. The close is sent with the npc argument
        // because npcNumber hasn't been set yet, and the early return also skips the benefit icon
        // below.
        if (ServerKindNow() == 1) {
            // The talk's close, as the box sends it, for the NPC the box was talking to.
            Sys(3058, 9);
            SendServiceClose(npc);
            return;
        }
        ClearMaterialSlots();
        frame->x = x;
        frame->y = y;
        npcNumber = npc;
        mode = newMode;
        NpcTalkRecord rec;
        // An NPC without a talk record gets an empty title, which also wipes the title left by the
        // previous NPC.
        frame->SetTitle(FindNpcTalkRecord(npc, &rec) ? rec.title : "", false);
        OpenServiceWindow(this, frame);
        LogLine("npc manufacture union shown : npc %d mode %d", npc, newMode);
    }
    // Reached after closing as well as after opening. ClearMaterialSlots doesn't touch the cash
    // grid, so the icon outlives a toggle, and the Holds test keeps a second one from being made.
    if (PremiumServiceFlag && !Holds(cashGrid)) {
        ItemClass* icon = ItemClass::ItemClassFromId(kBenefitItem, 0, 1, 0);
        const int32_t none[kItemOptionSlots] = {};
        icon->SetOption(none, nullptr);
        icon->SetListId(kUnionCashList);
        cashGrid->InsertSlot(icon, 0);
    }
}

void InterNPCManufactureUnion::SetItemMask(uint64_t itemId, int bagSlot, uint8_t value) {
    MarkBagItem("ManufactureUnion SetItemMask slot error :%d", itemId, bagSlot, value);
}

// Gives one grid's item back. The mask goes first because the item id is read from the copy about
// to be removed, and the kept slot then returns to -1, the mark for no mask held, so a later call
// can't unmask a bag slot this grid no longer owns.
void InterNPCManufactureUnion::ReturnMaterial(int g) {
    ListCtrl* grid = materials[g];
    if (!Holds(grid))
        return;
    if (keptBagSlot_[g] >= 0)
        SetItemMask(grid->At(0)->itemId, keptBagSlot_[g], 0);
    EmptySlot(grid, 0);
    keptBagSlot_[g] = -1;
}

void InterNPCManufactureUnion::ClearMaterialSlots() {
    for (int g = 0; g < kUnionMaterialGrids; ++g)
        ReturnMaterial(g);
}

void InterNPCManufactureUnion::SendUnionRequest(bool go) {
    if (go) {
        // Grids 0, 1 and 2 are required and only the first gap is reported: with 0 and 2 filled,
        // text 2781 appears for grid 1. Grid 3 is optional for go, yet it counts for cancel, which
        // needs just one filled grid.
        const int missing = !Holds(materials[0]) ? 2780
                            : !Holds(materials[1]) ? 2781
                            : !Holds(materials[2]) ? 2791
                                                   : 0;
        if (missing) {
            Sys(missing);
            return;
        }
    } else if (!Holds(materials[0]) && !Holds(materials[1]) && !Holds(materials[2]) &&
               !Holds(materials[3])) {
        Sys(2484, 9);
        return;
    }
    // The grids stay filled here, because only the answer tells whether the materials are to be
    // cleared.
    UpgradePacket p;
    p.subCommand = go ? kGo : kCancel;
    SendUpgrade(p);
    LogLine("npc manufacture union request %u", p.subCommand);
}

void InterNPCManufactureUnion::SendNpcClose() {
    SendServiceClose(npcNumber);
}

// Turns an accepted placement into a visible copy, a bag mask and a kept slot, which must stay in
// step for ReturnMaterial to undo them.
void InterNPCManufactureUnion::Place(int g, const UpgradeResult& r) {
    // A bag slot out of the bag's range is refused by the mask's guard and places nothing.
    if (r.bagSlot > static_cast<uint32_t>(kMaskSlotLimit)) {
        // The clamp keeps the value positive as an int: 0xFFFFFFFF is passed as 0x7FFFFFFF, where
        // a plain cast would give -1.
        SetItemMask(r.itemId, static_cast<int>(r.bagSlot > 0x7FFFFFFFu ? 0x7FFFFFFFu : r.bagSlot),
                    1);
        return;
    }
    // The new copy is built before the old one is given back, so a failure here leaves the grid as
    // it was.
    ItemClass* icon = PlacedIcon(r, kUnionMaterialLists[g]);
    if (!icon)
        return;
    // Sub-command 83 is grid 2, the one grid whose answer carries a count, in options[0]. Its copy
    // displays that number and its text is formatted with it.
    const bool counted = kPlaceSubs[g] == 83;
    if (counted) {
        icon->count = r.options[0];
        icon->showsCount = true;
    }
    // A second answer for a taken slot gives the first item back rather than lose it.
    ReturnMaterial(g);
    icon->SetSlotIndex(0);
    materials[g]->InsertSlot(icon, 0);
    // Masking has to follow ReturnMaterial. If the old and new answers both name bag slot 12, the
    // reverse order would lift the mask just set and leave the placed item free in the bag.
    SetItemMask(r.itemId, static_cast<int>(r.bagSlot), 1);
    keptBagSlot_[g] = static_cast<int>(r.bagSlot);
    if (!counted) {
        Sys(kPlaceTexts[g]);
        return;
    }
    // The count text is the table's: it is used as a format only with an argument that fits.
    const TraceArg args[] = {TraceArg(r.options[0])};
    // Sys takes a text number, not a string, so the finished line is written into a scratch entry
    // of the table and shown by that entry's number. It is shown at once, since the next user of
    // the entry overwrites it.
    char* scratch = MainTextTable().GetText(MsgTable::kScratchText2);
    FormatTraceText(MainTextTable().GetText(kPlaceTexts[g]), args, 1, scratch,
                    MsgTable::kTextSize);
    Sys(static_cast<int>(MsgTable::kScratchText2));
}

// Handles every answer meant for this window, in two steps: the result picks the branch, and
// within results 0 and 1 the sub-command says which request is being answered.
void InterNPCManufactureUnion::OnUpgradeAnswer(const uint8_t* p, int length) {
    if (!UpgradeAnswerFor(NpcServiceWindow::kManufactureUnion, p, length))
        return;
    UpgradeResult r;
    if (!UpgradeResult::Read(p, length, &r))
        return;
    const uint16_t sub = r.subCommand;
    LogLine("npc manufacture union answer : sub %d result %d", sub, r.result);
    switch (r.result) {
        case 0:
            Sys(2783);
            // A failed go clears the grids just as a successful one does. For any other
            // sub-command, result 0 shows the text and leaves the placed materials where they are.
            if (sub == kGo) {
                ClearMaterialSlots();
                PlayVoice(19);
            }
            break;
        case 1:
            if (sub == kGo) {
                Sys(2782);
                PlayVoice(16);
                ClearMaterialSlots();
            } else if (sub == kCancel) {
                Sys(2842);
                ClearMaterialSlots();
            } else if (const int g = GridOfSub(sub); g >= 0) {
                Place(g, r);
            }
            break;
        // From here on the results only explain a refusal, so the grids and masks remain and the
        // player can correct the materials. Results 5, 6 and 7 reuse the texts that go shows for
        // an empty grid 0, 1 or 2.
        case 2: Sys(2509); break;
        case 4: Sys(271); break;
        case 5: Sys(2780); break;
        case 6: Sys(2781); break;
        case 7: Sys(2791); break;
        case 8: Sys(2784); break;
        case 9: Sys(2790); break;
        case 10: Sys(2788); break;
        case 11: Sys(2789); break;
        case 12: Sys(2826); break;
        default: break;  // an unknown result shows nothing and changes nothing
    }
    // Success and failure both report the cost, but only for go and only above 0, so a free
    // attempt prints no money line.
    if (sub == kGo && (r.result == 0 || r.result == 1) && r.money > 0)
        ShowMoneyPaid(r.money);
}

intptr_t InterNPCManufactureUnion::OnMessage(int kind, intptr_t param, intptr_t extra) {
    // It takes no interaction lock.
    if (AnswerFrameMessage(kind, false, frame))
        return 1;
    switch (kind) {
        case ObjectMessageKind::kServerPacket: {
            // Outside the box's forward list, the window acts on Receive's own delivery.
            const intptr_t wanted =
                NpcWindowTakesForward(NpcServiceWindow::kManufactureUnion) ? 1 : 0;
            int length = 0;
            if (const uint8_t* p = UpgradeAnswerIn(param, extra, wanted, &length))
                OnUpgradeAnswer(p, length);
            return 1;
        }
        case UiMessageKind::kClick:
            // Clicks that arrive while the frame is hidden are dropped, so none of the three
            // buttons can send anything then.
            if (!Shown())
                return 1;
            switch (param) {
                case 0: SendUnionRequest(true); break;
                case 1: SendUnionRequest(false); break;
                // This only sends the talk's close. The frame stays up until ShowAtNpc is called
                // again and takes its closing branch.
                case 2: SendNpcClose(); break;
                default: break;
            }
            return 1;
        default:
            return 1;
    }
}

// ---- the box's registry -----------------------------------------------------------------------

namespace {

using Q = InterfaceQuery;

NpcServiceOps ProfessionOps() {
    NpcServiceOps ops;
    ops.build = [](OBJECT* box) -> OBJECT* { return new InterNpcManufacture(box); };
    // The box passes the extra value last, while this window's ShowAtNpc expects it second, right
    // after the NPC. All four are ints, so the compiler wouldn't notice a swap.
    ops.showAtNpc = [](OBJECT* w, int npc, int x, int y, int profession) {
        static_cast<InterNpcManufacture*>(w)->ShowAtNpc(npc, profession, x, y);
    };
    ops.shown = [](OBJECT* w) { return static_cast<InterNpcManufacture*>(w)->Shown(); };
    return ops;
}

// Each callback casts the plain OBJECT pointer without a check, so this set must only be given a
// window made by its own build.
NpcServiceOps UnionOps() {
    NpcServiceOps ops;
    ops.build = [](OBJECT* box) -> OBJECT* { return new InterNPCManufactureUnion(box); };
    ops.shown = [](OBJECT* w) { return static_cast<InterNPCManufactureUnion*>(w)->Shown(); };
    ops.setItemMask = [](OBJECT* w, uint64_t id, int slot, uint8_t mask) {
        static_cast<InterNPCManufactureUnion*>(w)->SetItemMask(id, slot, mask);
    };
    ops.showAtNpc = [](OBJECT* w, int npc, int x, int y, int mode) {
        static_cast<InterNPCManufactureUnion*>(w)->ShowAtNpc(npc, x, y, mode);
    };
    // The slot grids' placement reads the union's mode (1 or 2) to judge a material.
    ops.query = [](OBJECT* w, Q query, intptr_t arg) -> intptr_t {
        auto* u = static_cast<InterNPCManufactureUnion*>(w);
        // The mode is answered here first, and every other query falls through to the shared grid
        // answers.
        if (query == Q::kServiceMode)
            return u->Mode();
        return AnswerGridQuery(u, query, arg);
    };
    return ops;
}

}  // namespace

// Only the callbacks are handed over at this point. The windows themselves are created when build
// is called with the box as owner.
void InstallCraftServiceWindows() {
    RegisterNpcServiceWindow(NpcServiceWindow::kCraftProfession, ProfessionOps());
    RegisterNpcServiceWindow(NpcServiceWindow::kManufactureUnion, UnionOps());
}
