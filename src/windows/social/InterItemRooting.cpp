/*
 * Shows a loot offer in one of two boxes that are built once, hidden, and reused for each offer. A
 * server packet reaches OnLootOffer through OnMessage; it stores the offer, builds the item icon
 * and opens the box that fits the mode. Clicks and the timeout both end in OnButton, which closes
 * the box, stops the timer and sends an answer built from the stored offer. The two boxes share
 * one icon and one shownTick, so the code that shows or hides either has to consider the other.
 */
#include "windows/social/InterItemRooting.h"

#include <cstring>

#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "net/PacketDispatcher.h"
#include "net/PacketFields.h"
#include "platform/base/Clock.h"
#include "ui/ButtonClass.h"
#include "ui/CheckBoxes.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ItemOptions.h"

const char* const kLootChoiceImage = "..\\datas\\interface\\data\\party_my_leader_win.bmp";
const char* const kLootMemberBoxImage = "..\\datas\\interface\\data\\party_my_leader_btn.bmp";

namespace {

constexpr const char* kAcceptImage = "..\\datas\\interface\\data\\msg_box_brown.bmp";
constexpr const char* kOkImage = "..\\datas\\interface\\DATA\\npc_collate_btn.bmp";
constexpr const char* kCancelImage = "..\\datas\\interface\\DATA\\npc_enchant_btn_cancel.bmp";
constexpr int kKeyClass = 120;
// Byte offsets within the stored offer, read by MakeIcon: the option codes, four bytes each, and
// the time limit block.
constexpr int kOptionsAt = 36, kTimeLimitAt = 156;

// The window constructed last; the destructor clears it only if it still points to the object
// being destroyed.
InterItemRooting* g_loot = nullptr;

// A 300 wide image on a 1024 wide screen lands at 362; one larger than the screen starts at 0
// instead of a negative position.
int Centred(int screen, int size) {
    return size < screen ? (screen - size) / 2 : 0;
}

void Centre(InterWindow* box, const char* image) {
    int w = 0, h = 0;
    UiShell().ImageFileSize(image, &w, &h);
    box->x = Centred(UiShell().ScreenWidth(), w);
    box->y = Centred(UiShell().ScreenHeight(), h);
}

// The box starts hidden; only ShowAcceptBox and ShowChoiceBox make it visible.
InterWindow* MakeBox(OBJECT* owner, const char* image) {
    auto* box = new InterWindow(0, 0, image, owner, false);
    box->SetDragBar(false);
    box->SetBackFill(false);
    box->ShowCloseButton(false);
    box->visible = 0;
    Centre(box, image);
    UiShell().AddKeyHandler(kKeyClass, box);
    return box;
}

InterSTATIC* AddText(InterWindow* box, OBJECT* owner, int x, int y, int w, int h) {
    auto* t = new InterSTATIC(x, y, 5, w, h, owner, true, 1);
    // Linked to the box's own coordinates, so the text needs no repositioning when Centre moves
    // the box.
    t->LinkParent(&box->x, &box->y);
    box->AddControlToPage(0, t);
    return t;
}

}  // namespace

InterItemRooting* TheLootWindow() {
    return g_loot;
}

InterItemRooting::InterItemRooting(OBJECT* newOwner) : INTERBASE() {
    classId = ObjectClassId::kInterface;
    SetLayer(kInterBaseLayer);
    owner = newOwner;
    acceptBox = MakeBox(this, kAcceptImage);
    AddImagePageButton(this, acceptBox, 0, kLootAcceptOkId, 94, 167, kOkImage);
    AddImagePageButton(this, acceptBox, 0, kLootAcceptCancelId, 157, 167, kCancelImage);
    acceptText = AddText(acceptBox, this, 5, 50, 287, 114);
    acceptText->SetText(MainTextTable().GetText(2423), false);
    choiceBox = MakeBox(this, kLootChoiceImage);
    AddImagePageButton(this, choiceBox, 0, kLootChoiceOkId, 65, 411, kOkImage);
    AddImagePageButton(this, choiceBox, 0, kLootChoiceCancelId, 142, 411, kCancelImage);
    CheckBoxClass* boxes[kLootMembers] = {};
    for (int k = 0; k < kLootMembers; ++k) {
        // The control id is the member index 0..7, which OnButton uses to find the name; the
        // button ids start at 20 and so never collide with it.
        boxes[k] = new CheckBoxClass(47, 139 + 24 * k, 163, 17, this, k, 0, kLootMemberBoxImage, 0);
        boxes[k]->frame = choiceBox;
        boxes[k]->LinkParent(&choiceBox->x, &choiceBox->y);
        choiceBox->AddControlToPage(0, boxes[k]);
        UiShell().AddKeyHandler(kKeyClass, boxes[k]);
        memberNames[k] = AddText(choiceBox, this, 81, 138 + 25 * k, 103, 15);
    }
    // Links are added in both directions for each pair, 8 * 7 = 56 in all, and no box is linked to
    // itself.
    for (int k = 0; k < kLootMembers; ++k)
        for (int j = 0; j < kLootMembers; ++j)
            if (j != k)
                boxes[k]->AddLinked(boxes[j]);
    g_loot = this;
}

InterItemRooting::~InterItemRooting() {
    if (g_loot == this)
        g_loot = nullptr;
    // Must run while both boxes still exist, because DropIcon removes the icon from their pages.
    DropIcon();
    if (WindowManager* wm = TheWindowManager()) {
        wm->HideWindow(acceptBox);
        wm->HideWindow(choiceBox);
    }
    DeleteOwnedObjects();
}

bool InterItemRooting::AcceptShown() const {
    return acceptBox && acceptBox->visible;
}

bool InterItemRooting::ChoiceShown() const {
    return choiceBox && choiceBox->visible;
}

// The text set here is also what OnButton copies as the chosen member, so it has to be the name
// the server should receive. An index out of range is ignored and a null name shows as empty.
void InterItemRooting::SetMemberName(int index, const char* name) {
    if (index >= 0 && index < kLootMembers && memberNames[index])
        memberNames[index]->SetText(name ? name : "", false);
}

void InterItemRooting::DropIcon() {
    if (!icon)
        return;
    // Nothing records which box holds the icon, so it is taken off both pages before the delete; a
    // page would otherwise keep a pointer to freed memory.
    acceptBox->RemoveControlFromPage(0, icon);
    choiceBox->RemoveControlFromPage(0, icon);
    delete icon;
    icon = nullptr;
}

// Overwrites icon without freeing the old one, so DropIcon has to come first. If no item can be
// made for the id, the box opens without a picture.
void InterItemRooting::MakeIcon(InterWindow* box, int x, int y) {
    icon = ItemClass::ItemClassFromId(offer.ItemId(), static_cast<uint64_t>(offer.Serial()),
                                      offer.Count(), 0);
    if (!icon)
        return;
    icon->owner = this;
    icon->x = x;
    icon->y = y;
    icon->LinkParent(&box->x, &box->y);
    int32_t codes[kItemOptionSlots] = {};
    for (int i = 0; i < kItemOptionSlots; ++i)
        codes[i] = packet_fields::S32(offer.bytes, kOptionsAt + 4 * i);
    const ItemExtraInfo limit = ItemExtraInfo::FromBytes(offer.bytes + kTimeLimitAt,
                                                         kItemExtraInfoSize);
    icon->SetOption(codes, &limit);
    icon->SetTimeLimit(&limit);
    box->AddControlToPage(0, icon);
}

void InterItemRooting::ShowAcceptBox(bool show) {
    WindowManager* wm = TheWindowManager();
    if (show) {
        acceptBox->visible = 1;
        if (wm)
            wm->ShowWindow(acceptBox, true);
        shownTick = platform::base::GetTickCount();
        // Zero means that no timeout is running, so a tick count of exactly 0 is stored as 1.
        if (shownTick == 0)
            shownTick = 1;
        return;
    }
    // The icon is shared, so closing this box drops it only when the choice box is not using it.
    // Hiding does not stop the timer; OnButton does that itself.
    if (!ChoiceShown())
        DropIcon();
    acceptBox->visible = 0;
    if (wm)
        wm->HideWindow(acceptBox);
}

// The counterpart of ShowAcceptBox, with the same timer start and the same care for the shared
// icon.
void InterItemRooting::ShowChoiceBox(bool show) {
    WindowManager* wm = TheWindowManager();
    if (show) {
        choiceBox->visible = 1;
        if (wm)
            wm->ShowWindow(choiceBox, true);
        shownTick = platform::base::GetTickCount();
        if (shownTick == 0)
            shownTick = 1;
        return;
    }
    if (!AcceptShown())
        DropIcon();
    choiceBox->visible = 0;
    if (wm)
        wm->HideWindow(choiceBox);
}

void InterItemRooting::OnLootOffer(const uint8_t* packet, int length) {
    // Read into a local first, so that an unreadable packet leaves the current offer and its box
    // untouched.
    LootOffer next;
    if (!ReadLootOffer(packet, length, &next))
        return;
    offer = next;
    LogLine("Loot offer : mode %d state %d item %llu", offer.Mode(), offer.State(),
            static_cast<unsigned long long>(offer.ItemId()));
    // State 3 closes the box for the offer's mode without sending an answer. shownTick stays set,
    // and when it runs out with no box open the update step merely clears it.
    if (offer.State() == 3) {
        if (offer.Mode() == 4)
            ShowChoiceBox(false);
        else
            ShowAcceptBox(false);
        return;
    }
    // Each offer shows its own item and starts without a chosen member, so that the answer is
    // never given for an item or a member of an earlier offer.
    DropIcon();
    std::memset(chosenName, 0, sizeof chosenName);
    // Mode 4 without an item id goes to the accept box, as does every other mode.
    if (offer.ItemId() != 0 && offer.Mode() == 4) {
        MakeIcon(choiceBox, 114, 71);
        ShowChoiceBox(true);
    } else {
        MakeIcon(acceptBox, 139, 92);
        ShowAcceptBox(true);
    }
}

// Answer 1 accepts and 2 declines; a name goes along only when a member was chosen. The packet is
// built from the stored offer, so this must run before another offer replaces it. Without a send
// function it is dropped.
void InterItemRooting::SendLootAnswer(int32_t answer, const char* name) {
    uint8_t p[kLootAnswerSent];
    const int n = BuildLootAnswer(p, offer, answer, name);
    LogLine("Loot answer : %d %s", answer, name ? name : "");
    if (const auto& send = ManagerMessages().send)
        send(p, n);
}

void InterItemRooting::OnButton(int id) {
    if (id >= 0 && id < kLootMembers) {
        // The name is copied at the moment of the click, so a later SetMemberName does not change
        // the choice already made.
        if (memberNames[id])
            safe_sprintf(chosenName, sizeof chosenName, "%s", memberNames[id]->GetText());
        return;
    }
    switch (id) {
        case kLootAcceptOkId:
        case kLootAcceptCancelId:
            ShowAcceptBox(false);
            // Stops the timeout from declining an offer that has just been answered.
            shownTick = 0;
            SendLootAnswer(id == kLootAcceptOkId ? 1 : 2, nullptr);
            break;
        case kLootChoiceOkId:
            // Without a member picked for this offer there is nobody to give the item to.
            if (!chosenName[0])
                return;
            ShowChoiceBox(false);
            shownTick = 0;
            SendLootAnswer(1, chosenName);
            break;
        case kLootChoiceCancelId:
            ShowChoiceBox(false);
            shownTick = 0;
            SendLootAnswer(2, nullptr);
            break;
        default:
            break;
    }
}

intptr_t InterItemRooting::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case UiMessageKind::kUpdate:
            // Compared in whole seconds: 29999 ms gives 29 and waits, 30000 ms gives 30 and
            // declines.
            if (shownTick != 0 &&
                (platform::base::GetTickCount() - shownTick) / 1000 >= kLootTimeoutMs / 1000) {
                // The timeout goes through the cancel buttons, so it closes the box and sends
                // answer 2 just as a click does.
                const bool accept = AcceptShown(), choice = ChoiceShown();
                if (accept)
                    OnButton(kLootAcceptCancelId);
                if (choice)
                    OnButton(kLootChoiceCancelId);
                shownTick = 0;
            }
            break;
        case ObjectMessageKind::kDumpOrDestroy:
            // The object is gone after this delete, so nothing but the constant return may follow.
            // A 255 in either argument keeps it alive.
            if (param != 255 && extra != 255)
                delete this;
            return 1;
        case ObjectMessageKind::kServerPacket:
            if (extra == 1 && param) {
                const auto* p = reinterpret_cast<const uint8_t*>(param);
                const int length = ReceivedPacketLength();
                // The opcode occupies bytes 2 and 3, hence the minimum of four bytes before it is
                // read.
                if (length >= 4 && packet_fields::U16(p, 2) == party_opcode::kLootOffer)
                    OnLootOffer(p, length);
            }
            break;
        case UiMessageKind::kClick:
            OnButton(static_cast<int>(param));
            break;
        case ObjectMessageKind::kScreenSizeChanged:
            // Moving the box is enough, since its texts, check boxes and icon are linked to its
            // position.
            Centre(acceptBox, kAcceptImage);
            Centre(choiceBox, kLootChoiceImage);
            break;
        default:
            break;
    }
    return 1;
}
