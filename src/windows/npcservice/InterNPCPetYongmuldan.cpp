/*
 * Drives the window that uses an item on the summoned pet. Opening it picks the portrait from the
 * pet's kind and grade; after that, accepted placements fill the pet item and extra grids and
 * remember the bag slot of each. Go and cancel are sent only when the grids hold something
 * fitting, and their answers decide the message and whether the slots are cleared. While it is
 * shown, it also watches the pet-out flag and ends the talk when the pet is gone.
 */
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

// Go and cancel are sent from here; the two placement values are only compared with the
// sub-command of an answer.
constexpr uint16_t kGo = 110, kPlacePetItem = 112, kPlaceExtra = 113, kCancel = 119;

}  // namespace

// Four frames in a row belong to each kind: kind 3 at stage 2 gives 4 * 2 + 2 = 10, the picture
// pet_icon11.bmp. The range test keeps the result within 0 to 15.
int PetPortraitFrame(int kind, int stage) {
    if (kind < 1 || kind > 4 || stage < 0 || stage > 3)
        return -1;
    return 4 * (kind - 1) + stage;
}

InterNPCPetYongmuldan* ThePetYongmuldanWindow() {
    return NpcServiceAs<InterNPCPetYongmuldan>(NpcServiceWindow::kPetItemUse);
}

InterNPCPetYongmuldan::InterNPCPetYongmuldan(OBJECT* newOwner)
    : NpcUpgradeWindow(newOwner, NpcServiceWindow::kPetItemUse, kPetYongmuldanImage,
                       "pet yongmuldan", "NPCPetYongmuldan SetItemMask slot error :%d") {
    // Centred by its own picture, which is not the box's size.
    centredOn_ = kPetYongmuldanImage;
    // The extra and the cash icon are separate grids with the same id 68, told apart by their
    // positions and their pointers.
    const int32_t petItemXy[2] = {113, 66}, extraXy[2] = {113, 282}, cashXy[2] = {158, 282};
    petItemGrid = MakeSlotGrid(this, frame, 67, 1, petItemXy, 10);
    extraGrid = MakeSlotGrid(this, frame, 68, 1, extraXy, 11);
    cashGrid = MakeSlotGrid(this, frame, 68, 1, cashXy, 0);
    char names[kPetPortraitFrames][128];
    const char* paths[kPetPortraitFrames];
    // The file names count from 1 and the frames from 0. The paths point into the names array, so
    // both have to stay in scope until the icon is constructed.
    for (int i = 0; i < kPetPortraitFrames; ++i) {
        std::snprintf(names[i], sizeof names[i], "..\\datas\\interface\\DATA\\pet_icon%d.bmp",
                      i + 1);
        paths[i] = names[i];
    }
    portrait = new IconClass(113, 152, 113 + 32, 152 + 32, this, 0, kPetPortraitFrames, paths);
    // Takes the addresses of the frame's coordinates, not their present values, so the frame has
    // to exist before the portrait is linked.
    portrait->LinkParent(&frame->x, &frame->y);
    portrait->frame = frame;
    frame->AddControlToPage(0, portrait);
    AddButtons(226, 3, 64, 410, 146, 410);
}

// An id other than 67 or 68 gives null, so a caller has to test the result.
ListCtrl* InterNPCPetYongmuldan::GridOf(int listId) const {
    switch (listId) {
        case 67: return petItemGrid;
        case 68: return extraGrid;
        default: return nullptr;
    }
}

void InterNPCPetYongmuldan::Open(int npc, int x, int y) {
    npcNumber = npc;
    OpenServiceWindowAtNpc(this, frame, npc, x, y);
    const PetInfo& pet = OwnPetInfo();
    const int picture = PetPortraitFrame(PetKind(pet), PetGrade(pet));
    // A pet outside the known kinds or stages keeps the frame that was set last, since -1 is no
    // valid index.
    if (picture >= 0)
        portrait->SetFrame(picture);
    LogLine("npc pet yongmuldan window shown : npc %d portrait %d", npc, portrait->currentFrame);
}

// Each grid goes with its own bag slot field, the pair PlaceMarked was given; mixing them up would
// return the wrong bag item. The cash icon stays while the premium service is on.
void InterNPCPetYongmuldan::ClearSlots() {
    ReturnMarked(extraGrid, &extraBagSlot_);
    ReturnMarked(petItemGrid, &petItemBagSlot_);
    if (!PremiumServiceFlag)
        SetCashItemIcon(false);
}

// The pet item alone is enough for go, as there is no stone here. Cancel also accepts a lone
// extra.
void InterNPCPetYongmuldan::SendYongmuldanRequest(bool go) {
    if (go) {
        if (Holds(petItemGrid))
            SendCharmUpgrade(0, kGo, 0, 0);
        return;
    }
    if (Holds(petItemGrid) || Holds(extraGrid))
        SendCharmUpgrade(0, kCancel, 0, 0);
}

// A placement counts only with result 1: with 112 it shows message 1767, fills the pet item grid
// and tries the premium offer. A go sets the clear flag on result 0 as well as 1, so a failed
// attempt also ends with a clearing.
void InterNPCPetYongmuldan::OnUpgradeAnswer(const uint8_t* p, int length) {
    UpgradeResult r;
    if (!ReadAnswer(p, length, &r))
        return;
    const int sub = r.subCommand;
    const bool go = sub == kGo;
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
        case 14: text = 1761; break;
        case 15: text = 1768; break;
        case 16: text = 1769; break;
        case 17: text = 1770; break;
        case 18: text = 1762; break;
        case 19: text = 1763; break;
        case 20: text = 1764; break;
        default:
            // An unknown result shows nothing and changes nothing.
            text = EnchantRefusalText(r.result);
            // Among the refusals handled here only 3 and 4 set the clear flag; the rest keep the
            // items where they are.
            clear = r.result == 3 || r.result == 4;
            break;
    }
    ChatText(text);
    if (r.result == 1 && sub == kPlacePetItem) {
        PlaceMarked(petItemGrid, &petItemBagSlot_, r);
        if (const auto& f = PremiumLinks().tryShowOffer)
            f();
    } else if (r.result == 1 && sub == kPlaceExtra) {
        PlaceMarked(extraGrid, &extraBagSlot_, r);
    }
    // The cost follows when there was one; this window shows no count.
    FinishAnswer(r, clear, go, false);
}

// The flag is read again on each call, so the window notices a pet that left after opening without
// needing a message about it.
void InterNPCPetYongmuldan::WhileShown() {
    NpcUpgradeWindow::WhileShown();
    // The pet went back: the talk ends (the pending flag keeps this to one request).
    if (!OwnPetOutFlag)
        SendNpcClose();
}

// The premium block is asked first for the close button too, unlike in the pet enchant window, so
// a blocking offer also holds back the closing.
void InterNPCPetYongmuldan::OnButton(int button) {
    if (!Shown() || PremiumBlocksButtons(button))
        return;
    if (button == 97)
        SendNpcClose();
    else if (button == 98 && !OfferTakesGo(Holds(petItemGrid)))
        SendYongmuldanRequest(true);
    else if (button == 99)
        SendYongmuldanRequest(false);
}

// ---- the box's registry -----------------------------------------------------------------------

void InstallPetYongmuldanWindow() {
    // Registers the go and cancel method the buttons use, so a request coming through the box
    // meets the same slot conditions.
    RegisterNpcServiceWindow(
        NpcServiceWindow::kPetItemUse,
        GridWindowOps<InterNPCPetYongmuldan>(&InterNPCPetYongmuldan::SendYongmuldanRequest));
}
