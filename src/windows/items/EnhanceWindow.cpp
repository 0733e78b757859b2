/*
 * Gives the enhancement windows their hidden, centred frame, their message routing and the
 * bookkeeping that ties a one-slot grid to a marked bag item. Messages enter at OnMessage: clicks
 * go to the window's OnButton, and server packets go through OnPacket, which picks OnUpgradeAnswer
 * or OnTalkReply by opcode. A derived window decodes the answer and may call PlaceMarked, which
 * first empties the slot through ReturnMarked. Those two change the grid, the bag mark and the
 * caller's kept slot together, and the three must stay in step.
 */
#include "windows/items/EnhanceWindow.h"

#include <cstdio>

#include "framework/ObjectMessage.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/manager/HandedPackets.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/SharedOperations.h"
#include "windows/items/CharmWindows.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/SlotLinks.h"

using namespace enhance;

namespace {

// Builds an icon with its options zeroed, stamps it with the grid's list id and puts it in slot 0.
// Both premium icons are made this way.
void InsertPlainIcon(ListCtrl* grid, uint64_t id) {
    ItemClass* icon = ItemClass::ItemClassFromId(id, 0, 1, 0);
    const int32_t zero[kItemOptionSlots] = {};
    icon->SetOption(zero, nullptr);
    icon->SetListId(static_cast<uint16_t>(grid->listId));
    grid->InsertSlot(icon, 0);
}

}  // namespace

// Both strings are kept as pointers, not copied, so they must outlive the window; string literals
// do. A null centredOn falls back to the frame's own image.
EnhanceWindow::EnhanceWindow(OBJECT* newOwner, const char* image, const char* centredOn,
                             const char* maskLine)
    : centredOn_(centredOn ? centredOn : image), maskLine_(maskLine) {
    classId = ObjectClassId::kInterface;
    SetLayer(14);
    owner = newOwner;
    frame = MakeCentredFrame(this, image);
    frame->visible = 0;
}

// The window manager is given the frame pointer, so hiding comes before DeleteOwnedObjects, while
// that pointer is still good.
EnhanceWindow::~EnhanceWindow() {
    if (frame)
        frame->visible = 0;
    if (WindowManager* wm = TheWindowManager())
        wm->HideWindow(frame);
    DeleteOwnedObjects();
}

bool EnhanceWindow::Shown() const {
    return frame && frame->visible;
}

bool EnhanceWindow::Holds(const ListCtrl* grid, int slot) {
    return grid && grid->At(slot);
}

void EnhanceWindow::AddButtons(int closeX, int closeY, int goX, int goY, int cancelX,
                               int cancelY) {
    CreateImageButton(this, frame, closeX, closeY,
                      "..\\datas\\interface\\DATA\\web_btn_close.bmp", 97, 0, 0);
    CreateImageButton(this, frame, goX, goY, kCollateButtonImage, 98, 0, 0);
    CreateImageButton(this, frame, cancelX, cancelY, kEnchantCancelImage, 99, 0, 0);
}

void EnhanceWindow::AddResultLines() {
    costText = CreateStatic(this, frame, 134, 340, 90, 15, "", 0, 0xFFFFFFFFu, 0xFF000000u, 0);
    countText = CreateStatic(this, frame, 134, 358, 90, 15, "", 0, 0xFFFFFFFFu, 0xFF000000u, 0);
}

// Needs the two lines made by AddResultLines; unlike ResetCashAndLines it does not test them for
// null.
void EnhanceWindow::ShowCostAndCount(const UpgradeResult& r) {
    char money[32];
    FormatThousands(r.money, money, sizeof money);
    costText->SetText(money, false);
    char points[16];
    std::snprintf(points, sizeof points, "%u", r.points);
    countText->SetText(points, false);
}

void EnhanceWindow::ResetCashAndLines() {
    if (!PremiumServiceFlag)
        SetCashItemIcon(false);
    if (costText)
        costText->SetText("", false);
    if (countText)
        countText->SetText("", false);
}

void EnhanceWindow::SetItemMask(uint64_t itemId, int bagSlot, uint8_t value) {
    MarkBagItem(maskLine_, itemId, bagSlot, value);
}

// Clearing first means a repeated call replaces the icon instead of adding a second one. It also
// removes a benefit icon, and a hidden window ends up with an empty grid whatever was asked. The
// cash grid must exist.
void EnhanceWindow::SetCashItemIcon(bool show) {
    cashGrid->Clear();
    if (show && Shown() && PremiumOfferActive())
        InsertPlainIcon(cashGrid, kPremiumCashIcon);
}

void EnhanceWindow::ShowBenefitIcon() {
    if (PremiumServiceFlag && !Holds(cashGrid))
        InsertPlainIcon(cashGrid, kPremiumBenefitIcon);
}

bool EnhanceWindow::CharmReplyFor(const uint8_t* p, int length, uint32_t talkSub) {
    if (p && length >= 10 && g_pIFManager)
        g_pIFManager->m_bNpcTalkPending = 0;
    uint16_t id = 0;
    uint32_t sub = 0;
    // ReadTalkReply is tested first, so id and sub are compared only after a successful read.
    return ReadTalkReply(p, length, &id, &sub) && id == OwnId() && sub == talkSub;
}

// The caller sends its own request only on false. The answer is true even when no showRebirthOffer
// link is set.
bool EnhanceWindow::OfferTakesGo(bool ready) {
    if (!PremiumOfferActive() || !ready)
        return false;
    if (const auto& f = PremiumLinks().showRebirthOffer)
        f(1);
    return true;
}

// If no icon can be made the method leaves before touching the slot, so an item already placed
// stays there with its mark.
void EnhanceWindow::PlaceMarked(ListCtrl* grid, int* kept, const UpgradeResult& r) {
    ItemClass* icon = PlacedIcon(r, grid->listId);
    if (!icon)
        return;
    // A second answer for a taken slot gives the first item back rather than lose it.
    ReturnMarked(grid, kept);
    icon->SetSlotIndex(0);
    grid->InsertSlot(icon, 0);
    // A slot above 0x7FFFFFFF is capped at 2147483647. A bare cast would turn 0xFFFFFFFF into -1,
    // which ReturnMarked reads as no slot kept, and the mark would not be taken off.
    const int slot = static_cast<int>(r.bagSlot > 0x7FFFFFFFu ? 0x7FFFFFFFu : r.bagSlot);
    SetItemMask(r.itemId, slot, 1);
    *kept = slot;
}

void EnhanceWindow::ReturnMarked(ListCtrl* grid, int* kept) {
    if (!Holds(grid))
        return;
    // The item id comes from the icon, so unmarking has to happen before the delete below. A kept
    // slot below 0 means there is no mark to remove.
    if (*kept >= 0)
        SetItemMask(grid->At(0)->itemId, *kept, 0);
    delete grid->objects[0];
    grid->objects[0] = nullptr;
    *kept = -1;
}

void EnhanceWindow::OnPacket(const uint8_t* p, int length) {
    if (!p || length < 6)
        return;
    // The opcode is little-endian in bytes 2 and 3: 0x51 0x00 gives 81. The length test above
    // keeps both reads inside the packet.
    const uint16_t opcode = static_cast<uint16_t>(p[2] | p[3] << 8);
    if (opcode == kUpgradeResultOpcode)
        OnUpgradeAnswer(p, length);
    else if (opcode == kTalkReplyOpcode)
        OnTalkReply(p, length);
}

void EnhanceWindow::OnTalkReply(const uint8_t*, int) {}

// Runs on each update pass while shown, so the modal flag is set again if something else cleared
// it.
void EnhanceWindow::WhileShown() {
    SetModal(true);
}

intptr_t EnhanceWindow::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case UiMessageKind::kUpdate:
            if (Shown())
                WhileShown();
            return 1;
        case ObjectMessageKind::kServerPacket: {
            int length = 0;
            if (const uint8_t* p = HandedPacket(param, extra, 1, &length))
                OnPacket(p, length);
            return 1;
        }
        case UiMessageKind::kClick:
            OnButton(static_cast<int>(param));
            return 1;
        case ObjectMessageKind::kScreenSizeChanged:
            CentreFrameOn(frame, centredOn_);
            return 1;
        default:
            return 1;
    }
}

// Results 6, 7, 10 and 11 fall through to 0 although they lie within the range, so a caller must
// test for 0 before showing a text.
int EnchantRefusalText(int result) {
    switch (result) {
        case 3: return 270;
        case 4: return 271;
        case 5: return 272;
        case 8: return 273;
        case 9: return 274;
        case 12:
        case 13: return 1353;
        default: return 0;
    }
}
