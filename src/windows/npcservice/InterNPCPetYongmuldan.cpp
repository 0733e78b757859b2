#include "windows/npcservice/InterNPCPetYongmuldan.h"

#include <cstdio>

#include "framework/Log.h"
#include "framework/ObjectMessage.h"
#include "net/PacketDispatcher.h"
#include "ui/INTERBASE.h"
#include "ui/IconClass.h"
#include "ui/InterWindow.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/NpcTalkState.h"
#include "windows/manager/SharedOperations.h"
#include "windows/items/CharmWindows.h"
#include "windows/items/ItemResultLinks.h"
#include "windows/npcservice/InterNPCEnchant.h"
#include "windows/npcservice/InterNpc.h"
#include "windows/npcservice/NpcServiceRegistry.h"
#include "windows/npcservice/NpcServiceWindowOps.h"
#include "windows/npcservice/NpcServiceWindows.h"
#include "windows/npcservice/UpgradeBands.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/SlotLinks.h"

using namespace enhance;

namespace {

constexpr uint16_t kGo = 110, kPlacePetItem = 112, kPlaceExtra = 113, kCancel = 119;

bool Holds(const ListCtrl* grid) {
    return grid && grid->At(0);
}

}  // namespace

int PetPortraitFrame(int kind, int stage) {
    if (kind < 1 || kind > 4 || stage < 0 || stage > 3)
        return -1;
    return 4 * (kind - 1) + stage;
}

InterNPCPetYongmuldan* ThePetYongmuldanWindow() {
    InterNpc* box = TheNpcBox();
    return box ? dynamic_cast<InterNPCPetYongmuldan*>(box->Service(NpcServiceWindow::kPetItemUse))
               : nullptr;
}

InterNPCPetYongmuldan::InterNPCPetYongmuldan(OBJECT* newOwner) {
    classId = ObjectClassId::kInterface;
    SetLayer(14);
    owner = newOwner;
    frame = MakeServiceFrame(this, kPetYongmuldanImage);
    frame->visible = 0;
    const int32_t petItemXy[2] = {113, 66}, extraXy[2] = {113, 282}, cashXy[2] = {158, 282};
    petItemGrid = MakeSlotGrid(this, frame, 67, 1, petItemXy, 10);
    extraGrid = MakeSlotGrid(this, frame, 68, 1, extraXy, 11);
    cashGrid = MakeSlotGrid(this, frame, 68, 1, cashXy, 0);
    char names[kPetPortraitFrames][128];
    const char* paths[kPetPortraitFrames];
    for (int i = 0; i < kPetPortraitFrames; ++i) {
        std::snprintf(names[i], sizeof names[i], "..\\datas\\interface\\DATA\\pet_icon%d.bmp",
                      i + 1);
        paths[i] = names[i];
    }
    portrait = new IconClass(113, 152, 113 + 32, 152 + 32, this, 0, kPetPortraitFrames, paths);
    portrait->LinkParent(&frame->x, &frame->y);
    portrait->frame = frame;
    frame->AddControlToPage(0, portrait);
    CreateImageButton(this, frame, 226, 3, "..\\datas\\interface\\DATA\\web_btn_close.bmp", 97,
                      0, 0);
    CreateImageButton(this, frame, 64, 410, kCollateButtonImage, 98, 0, 0);
    CreateImageButton(this, frame, 146, 410, kEnchantCancelImage, 99, 0, 0);
}

InterNPCPetYongmuldan::~InterNPCPetYongmuldan() {
    ShowServiceFrame(frame, false);
    DeleteOwnedObjects();
}

bool InterNPCPetYongmuldan::Shown() const {
    return frame && frame->visible;
}

ListCtrl* InterNPCPetYongmuldan::GridOf(int listId) const {
    switch (listId) {
        case 67: return petItemGrid;
        case 68: return extraGrid;
        default: return nullptr;
    }
}

void InterNPCPetYongmuldan::ShowAtNpc(int npc, int x, int y) {
    if (Shown()) {
        CloseServedWindow(this, frame, cashGrid);
        npcNumber = 0;
        LogLine("npc pet yongmuldan window closed");
    } else {
        npcNumber = npc;
        OpenServiceWindowAtNpc(this, frame, npc, x, y);
        const PetInfo& pet = OwnPetInfo();
        const int picture = PetPortraitFrame(PetKind(pet), PetGrade(pet));
        if (picture >= 0)
            portrait->SetFrame(picture);
        LogLine("npc pet yongmuldan window shown : npc %d portrait %d", npc,
                portrait->currentFrame);
    }
    ClearSlots();
}

void InterNPCPetYongmuldan::SetItemMask(uint64_t itemId, int bagSlot, uint8_t value) {
    MarkBagItem("NPCPetYongmuldan SetItemMask slot error :%d", itemId, bagSlot, value);
}

void InterNPCPetYongmuldan::ReturnSlot(ListCtrl* grid, int* kept) {
    if (!Holds(grid))
        return;
    if (*kept >= 0)
        SetItemMask(grid->At(0)->itemId, *kept, 0);
    EmptySlot(grid, 0);
    *kept = -1;
}

void InterNPCPetYongmuldan::ClearSlots() {
    ReturnSlot(extraGrid, &extraBagSlot_);
    ReturnSlot(petItemGrid, &petItemBagSlot_);
    if (!PremiumServiceFlag)
        SetCashItemIcon(false);
}

void InterNPCPetYongmuldan::SetCashItemIcon(bool show) {
    cashGrid->Clear();
    if (show && Shown() && PremiumOfferActive()) {
        ItemClass* icon = ItemClass::ItemClassFromId(kEnchantCashIcon, 0, 1, 0);
        const int32_t zero[kItemOptionSlots] = {};
        icon->SetOption(zero, nullptr);
        icon->SetListId(68);
        cashGrid->InsertSlot(icon, 0);
    }
}

void InterNPCPetYongmuldan::SendYongmuldanRequest(bool go) {
    if (go) {
        if (Holds(petItemGrid))
            SendCharmUpgrade(0, kGo, 0, 0);
        return;
    }
    if (Holds(petItemGrid) || Holds(extraGrid))
        SendCharmUpgrade(0, kCancel, 0, 0);
}

void InterNPCPetYongmuldan::SendNpcClose() {
    SendServiceClose(npcNumber);
}

void InterNPCPetYongmuldan::Place(ListCtrl* grid, int* kept, const UpgradeResult& r) {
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

void InterNPCPetYongmuldan::OnUpgradeAnswer(const uint8_t* p, int length) {
    if (!UpgradeAnswerFor(NpcServiceWindow::kPetItemUse, p, length))
        return;
    UpgradeResult r;
    if (!UpgradeResult::Read(p, length, &r))
        return;
    const int sub = r.subCommand;
    const bool go = sub == kGo;
    LogLine("npc pet yongmuldan answer : sub %d result %d", sub, r.result);
    int text = 0;
    bool clear = false;
    switch (r.result) {
        case 0:
            if (go) {
                text = 1765;
                clear = true;
            }
            break;
        case 1:
            switch (sub) {
                case kGo: text = 1766; clear = true; break;
                case kPlacePetItem: text = 1767; break;
                case kPlaceExtra: text = 257; break;
                case kCancel: text = 269; clear = true; break;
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
        case 15: text = 1768; break;
        case 16: text = 1769; break;
        case 17: text = 1770; break;
        case 18: text = 1762; break;
        case 19: text = 1763; break;
        case 20: text = 1764; break;
        default: break;  // an unknown result shows nothing and changes nothing
    }
    ChatText(text);
    if (r.result == 1 && sub == kPlacePetItem) {
        Place(petItemGrid, &petItemBagSlot_, r);
        if (const auto& f = PremiumLinks().tryShowOffer)
            f();
    } else if (r.result == 1 && sub == kPlaceExtra) {
        Place(extraGrid, &extraBagSlot_, r);
    }
    if (clear)
        ClearSlots();
    if (go && (r.result == 0 || r.result == 1)) {
        PlayVoice(r.result == 1 ? 16 : 19);
        // The cost follows when there was one; this window shows no count.
        if (r.money > 0)
            ShowMoneyPaid(r.money);
    }
}

intptr_t InterNPCPetYongmuldan::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case UiMessageKind::kUpdate:
            if (Shown()) {
                InteractionLock = 1;
                // The pet went back: the talk ends (the pending flag keeps this to one request).
                if (!OwnPetOutFlag)
                    SendNpcClose();
            }
            return 1;
        case ObjectMessageKind::kServerPacket: {
            int length = 0;
            if (const uint8_t* p = UpgradeAnswerIn(param, extra, 1, &length))
                OnUpgradeAnswer(p, length);
            return 1;
        }
        case UiMessageKind::kClick: {
            const int button = static_cast<int>(param);
            if (!Shown() || PremiumBlocksButtons(button))
                return 1;
            if (button == 97) {
                SendNpcClose();
            } else if (button == 98) {
                if (PremiumOfferActive() && Holds(petItemGrid)) {
                    if (const auto& f = PremiumLinks().showRebirthOffer)
                        f(1);
                } else {
                    SendYongmuldanRequest(true);
                }
            } else if (button == 99) {
                SendYongmuldanRequest(false);
            }
            return 1;
        }
        case ObjectMessageKind::kScreenSizeChanged: {
            // Centred by its own picture, which is not the box's size.
            int w = 0, h = 0;
            UiShell().ImageFileSize(kPetYongmuldanImage, &w, &h);
            frame->x = (UiShell().ScreenWidth() - w) / 2;
            frame->y = (UiShell().ScreenHeight() - h) / 2;
            return 1;
        }
        default:
            return 1;
    }
}

// ---- the box's registry -----------------------------------------------------------------------

void InstallPetYongmuldanWindow() {
    RegisterNpcServiceWindow(
        NpcServiceWindow::kPetItemUse,
        GridWindowOps<InterNPCPetYongmuldan>(&InterNPCPetYongmuldan::SendYongmuldanRequest));
}
