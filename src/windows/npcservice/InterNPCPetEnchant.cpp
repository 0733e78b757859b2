#include "windows/npcservice/InterNPCPetEnchant.h"

#include <cstdio>

#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "net/PacketDispatcher.h"
#include "ui/INTERBASE.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/UiHelpers.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/NpcTalkState.h"
#include "windows/manager/SharedOperations.h"
#include "windows/items/CharmWindows.h"
#include "windows/npcservice/InterNPCEnchant.h"
#include "windows/npcservice/InterNpc.h"
#include "windows/npcservice/NpcServiceRegistry.h"
#include "windows/npcservice/NpcServiceWindowOps.h"
#include "windows/npcservice/NpcServiceWindows.h"
#include "windows/npcservice/UpgradeBands.h"
#include "windows/slots/DragDrop.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/SlotLinks.h"

using namespace enhance;

namespace {


bool Holds(const ListCtrl* grid) {
    return grid && grid->At(0);
}

bool OfferBusy() {
    const PremiumLinkSet& l = PremiumLinks();
    return (l.offerFramesShown && l.offerFramesShown()) || (l.busy && l.busy());
}

}  // namespace

InterNPCPetEnchant* ThePetEnchantWindow() {
    InterNpc* box = TheNpcBox();
    return box ? dynamic_cast<InterNPCPetEnchant*>(box->Service(NpcServiceWindow::kPetEnchant))
               : nullptr;
}

InterNPCPetEnchant::InterNPCPetEnchant(OBJECT* newOwner) {
    classId = ObjectClassId::kInterface;
    SetLayer(14);
    owner = newOwner;
    frame = MakeServiceFrame(this, kEnchantImage);
    frame->visible = 0;
    const int32_t itemXy[2] = {113, 153}, stoneXy[2] = {113, 65}, extraXy[2] = {113, 283},
                  cashXy[2] = {158, 282};
    itemGrid = MakeSlotGrid(this, frame, 64, 1, itemXy, 0);
    stoneGrid = MakeSlotGrid(this, frame, 66, 1, stoneXy, 10);
    extraGrid = MakeSlotGrid(this, frame, 65, 1, extraXy, 11);
    cashGrid = MakeSlotGrid(this, frame, 65, 1, cashXy, 0);
    CreateImageButton(this, frame, 227, 4, "..\\datas\\interface\\DATA\\web_btn_close.bmp", 97,
                      0, 0);
    CreateImageButton(this, frame, 65, 411, kCollateButtonImage, 98, 0, 0);
    CreateImageButton(this, frame, 142, 411, kEnchantCancelImage, 99, 0, 0);
    costText = CreateStatic(this, frame, 134, 340, 90, 15, "", 0, 0xFFFFFFFFu, 0xFF000000u, 0);
    countText = CreateStatic(this, frame, 134, 358, 90, 15, "", 0, 0xFFFFFFFFu, 0xFF000000u, 0);
}

InterNPCPetEnchant::~InterNPCPetEnchant() {
    ShowServiceFrame(frame, false);
    DeleteOwnedObjects();
}

bool InterNPCPetEnchant::Shown() const {
    return frame && frame->visible;
}

ListCtrl* InterNPCPetEnchant::GridOf(int listId) const {
    switch (listId) {
        case 64: return itemGrid;
        case 65: return extraGrid;
        case 66: return stoneGrid;
        default: return nullptr;
    }
}

void InterNPCPetEnchant::ShowAtNpc(int npc, int x, int y) {
    if (Shown()) {
        CloseServedWindow(this, frame, cashGrid);
        npcNumber = 0;
        LogLine("npc pet enchant window closed");
    } else {
        npcNumber = npc;
        OpenServiceWindowAtNpc(this, frame, npc, x, y);
        LogLine("npc pet enchant window shown : npc %d", npc);
    }
    ClearSlots();
}

void InterNPCPetEnchant::SetItemMask(uint64_t itemId, int bagSlot, uint8_t value) {
    MarkBagItem("NPCPetEnchant SetItemMask slot error :%d", itemId, bagSlot, value);
}

void InterNPCPetEnchant::ReturnSlot(ListCtrl* grid, int* kept) {
    if (!Holds(grid))
        return;
    if (*kept >= 0)
        SetItemMask(grid->At(0)->itemId, *kept, 0);
    EmptySlot(grid, 0);
    *kept = -1;
}

void InterNPCPetEnchant::ClearSlots() {
    ReturnSlot(itemGrid, &itemBagSlot_);
    ReturnSlot(extraGrid, &extraBagSlot_);
    ReturnSlot(stoneGrid, &stoneBagSlot_);
    if (!PremiumServiceFlag)
        SetCashItemIcon(false);
    costText->SetText("", false);
    countText->SetText("", false);
}

void InterNPCPetEnchant::SetCashItemIcon(bool show) {
    cashGrid->Clear();
    if (show && Shown() && PremiumOfferActive()) {
        ItemClass* icon = ItemClass::ItemClassFromId(kEnchantCashIcon, 0, 1, 0);
        const int32_t zero[kItemOptionSlots] = {};
        icon->SetOption(zero, nullptr);
        icon->SetListId(65);
        cashGrid->InsertSlot(icon, 0);
    }
}

void InterNPCPetEnchant::SendPetEnchantRequest(bool go) {
    if (go) {
        if (Holds(itemGrid) && Holds(stoneGrid))
            SendCharmUpgrade(0, 100, 0, 0);
        return;
    }
    if (Holds(itemGrid) || Holds(extraGrid) || Holds(stoneGrid))
        SendCharmUpgrade(0, 109, 0, 0);
}

void InterNPCPetEnchant::SendNpcClose() {
    SendServiceClose(npcNumber);
}

void InterNPCPetEnchant::Place(ListCtrl* grid, int* kept, const UpgradeResult& r) {
    ItemClass* icon = PlacedIcon(r, grid->listId);
    if (!icon)
        return;
    // A second answer for a taken slot gives the first item back rather than lose it.
    ReturnSlot(grid, kept);
    icon->SetSlotIndex(0);
    grid->InsertSlot(icon, 0);
    const int slot = static_cast<int>(r.bagSlot > 0x7FFFFFFFu ? 0x7FFFFFFFu : r.bagSlot);
    SetItemMask(r.itemId, slot, 1);
    *kept = slot;
}

void InterNPCPetEnchant::OnUpgradeAnswer(const uint8_t* p, int length) {
    if (!UpgradeAnswerFor(NpcServiceWindow::kPetEnchant, p, length))
        return;
    UpgradeResult r;
    if (!UpgradeResult::Read(p, length, &r))
        return;
    const int sub = r.subCommand;
    const bool go = sub == 100;
    LogLine("npc pet enchant answer : sub %d result %d", sub, r.result);
    int text = 0;
    bool clear = false;
    switch (r.result) {
        case 0:
            if (go) {
                text = 264;
                clear = true;
            }
            break;
        case 1:
            switch (sub) {
                case 100: text = 265; clear = true; break;
                case 101: text = 266; break;
                case 102: text = 267; break;
                case 103: text = 268; break;
                case 109: text = 269; clear = true; break;
                default: break;
            }
            break;
        case 3: text = 270; clear = true; break;
        case 4: text = 271; clear = true; break;
        case 5: text = 272; break;
        case 8: text = 273; break;
        case 9: text = 274; break;
        case 12:
        case 13: text = 1353; break;
        case 14: text = 1761; break;
        case 18: text = 1762; break;
        case 19: text = 1763; break;
        case 20: text = 1764; break;
        default: break;  // an unknown result shows nothing and changes nothing
    }
    ChatText(text);
    if (r.result == 1 && sub == 101) {
        Place(itemGrid, &itemBagSlot_, r);
        if (const auto& f = PremiumLinks().tryShowOffer)
            f();
    } else if (r.result == 1 && sub == 102) {
        Place(stoneGrid, &stoneBagSlot_, r);
        char cost[32];
        FormatThousands(r.money, cost, sizeof cost);
        costText->SetText(cost, false);
        char count[16];
        std::snprintf(count, sizeof count, "%u", r.points);
        countText->SetText(count, false);
    } else if (r.result == 1 && sub == 103) {
        Place(extraGrid, &extraBagSlot_, r);
    }
    if (clear)
        ClearSlots();
    if (go && (r.result == 0 || r.result == 1)) {
        PlayVoice(r.result == 1 ? 16 : 19);
        ShowCostOrCount(r.money, r.points);
    }
}

intptr_t InterNPCPetEnchant::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case UiMessageKind::kUpdate:
            if (Shown())
                InteractionLock = 1;
            return 1;
        case ObjectMessageKind::kServerPacket: {
            int length = 0;
            if (const uint8_t* p = UpgradeAnswerIn(param, extra, 1, &length))
                OnUpgradeAnswer(p, length);
            return 1;
        }
        case UiMessageKind::kClick: {
            const int button = static_cast<int>(param);
            if (!Shown())
                return 1;
            if (button == 97) {
                // While the offer shows, the close button takes its cash confirmation away.
                if (OfferBusy()) {
                    if (const auto& f = PremiumLinks().showCashConfirm)
                        f(false);
                } else {
                    SendNpcClose();
                }
                return 1;
            }
            if (PremiumBlocksButtons(button))
                return 1;
            if (button == 98) {
                if (PremiumOfferActive() && Holds(itemGrid) && Holds(stoneGrid)) {
                    if (const auto& f = PremiumLinks().showRebirthOffer)
                        f(1);
                } else {
                    SendPetEnchantRequest(true);
                }
            } else if (button == 99) {
                SendPetEnchantRequest(false);
            }
            return 1;
        }
        case ObjectMessageKind::kScreenSizeChanged:
            CentreServiceFrame(frame);
            return 1;
        default:
            return 1;
    }
}

// ---- the box's registry -----------------------------------------------------------------------

namespace {

using Q = InterfaceQuery;

NpcServiceOps PetEnchantOps() {
    return GridWindowOps<InterNPCPetEnchant>(&InterNPCPetEnchant::SendPetEnchantRequest);
}

}  // namespace

void InstallPetEnchantWindow() {
    RegisterNpcServiceWindow(NpcServiceWindow::kPetEnchant, PetEnchantOps());
}
