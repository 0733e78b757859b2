/*
 * Runs the window of a three-card guessing game at an NPC. ShowAtNpc opens or closes it. A bag
 * item dropped on a card slot goes out as a request from DropCard, and the card appears only when
 * OnCardAnswer receives status 1. Guess sends the three laid cards; OnVerdict takes them off,
 * writes the new bag counts and prints the outcome. The steps are tied together by the linkValue
 * of each laid icon, which holds the bag slot the card came from: Guess sends it, and ClearCards
 * uses it to find the item to unmark.
 */
#include "windows/npcservice/InterSecretCode.h"

#include "framework/GameDataTables.h"
#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "net/PacketDispatcher.h"
#include "net/PacketFields.h"
#include "ui/INTERBASE.h"
#include "ui/InterWindow.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/NpcTalkState.h"
#include "windows/manager/SharedOperations.h"
#include "windows/items/BagList.h"
#include "windows/npcservice/InterNPCLock.h"
#include "windows/npcservice/InterNpc.h"
#include "windows/npcservice/ItemCare.h"
#include "windows/npcservice/NpcServiceWindows.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"

namespace {

using item_care::FormatLine;
using item_care::SysLine;
using packet_fields::U16;
using packet_fields::U64;

constexpr int kMaskSlotLimit = 114;

using namespace packet_fields;

}  // namespace

InterSecretCode::InterSecretCode(OBJECT* newOwner) : INTERBASE() {
    classId = ObjectClassId::kInterface;
    SetLayer(14);
    owner = newOwner;
    frame = MakeCentredFrame(this, kSecretCodeImage);
    CreateImageButton(this, frame, 39, 281, kCollateButtonImage, 97, 0, 0);
    CreateImageButton(this, frame, 104, 281, kCancelButtonImage, 98, 0, 0);
    CreateImageButton(this, frame, 167, 4, kNpcCloseImage, 99, 0, 0);
    // The three one-cell grids stand 46 pixels apart (x 32, 78, 124) and take list ids 87, 88 and
    // 89 in order, so a list id converts to a card position by subtraction alone.
    for (int i = 0; i < kCardSlots; ++i) {
        ListCtrl* card = new ListCtrl(0, 1, this);
        card->LinkParent(&frame->x, &frame->y);
        const int32_t xy[2] = {32 + 46 * i, 102};
        card->SetSlotRects(xy, 1);
        card->listId = kFirstCardList + i;
        card->ownerFrame = frame;
        frame->AddControlToPage(0, card);
        UiShell().AddKeyHandler(120, card);
        cards[i] = card;
    }
}

InterSecretCode::~InterSecretCode() {
    ShowServiceFrame(frame, false);
    DeleteOwnedObjects();
}

bool InterSecretCode::Shown() const {
    return frame && frame->visible;
}

// Positions count from 1, as in the packets, while the array counts from 0; any position outside 1
// to 3 gives null, which callers must check.
ListCtrl* InterSecretCode::Card(int position) const {
    return position >= 1 && position <= kCardSlots ? cards[position - 1] : nullptr;
}

// Changes the in-use mark only if the slot still holds the item with this id, so another item that
// has since taken the slot is left alone. Slots 0 to 114 are accepted; others are logged and
// ignored.
void InterSecretCode::SetItemMask(int bagSlot, uint64_t id, uint8_t mask) {
    if (bagSlot < 0 || bagSlot > kMaskSlotLimit) {
        LogLine("SecretCode SetItemMask slot error :%d", bagSlot);
        return;
    }
    if (ItemClass* item = item_care::BagItem(bagSlot); item && item->itemId == id)
        item->inUseMark = mask;
}

void InterSecretCode::SetItemCount(int bagSlot, int count) {
    if (bagSlot < 0 || bagSlot > kMaskSlotLimit) {
        LogLine("SecretCode SetItemCount slot error :%d", bagSlot);
        return;
    }
    if (!item_care::BagItem(bagSlot))
        return;
    // A count of zero or less means the stack is used up, so the slot is emptied instead of
    // keeping an item with no pieces.
    if (count <= 0) {
        EmptySlot(BagList, bagSlot);
        return;
    }
    item_care::BagItem(bagSlot)->count = count;
}

void InterSecretCode::ClearCards() {
    for (ListCtrl* card : cards)
        if (ItemClass* c = AsItem(card->At(0))) {
            // The bag item is unmarked first, because its slot and id are read from the icon that
            // EmptySlot then takes away.
            SetItemMask(static_cast<int>(c->linkValue), c->itemId, 0);
            EmptySlot(card, 0);
        }
}

// Works as a toggle: if the window is already shown, the call closes it and ignores all three
// arguments.
void InterSecretCode::ShowAtNpc(int32_t npc, int x, int y) {
    if (Shown()) {
        ShowServiceFrame(frame, false);
        visible = 0;
        // Closing removes the in-use mark from every bag item, not only from those laid as cards.
        for (int i = 0; i < kBagSlotTotal; ++i)
            if (ItemClass* item = item_care::BagItem(i))
                item->inUseMark = 0;
        OpenInventoryBeside(false);
        npcNumber = 0;
    } else {
        frame->x = x;
        frame->y = y;
        NpcTalkRecord rec;
        frame->SetTitle(FindNpcTalkRecord(npc, &rec) ? rec.title : "", false);
        npcNumber = npc;
        visible = 1;
        ShowServiceFrame(frame, true);
        OpenInventoryBeside(true);
        SysLine(2367);
        LogLine("SecretCode: shown at npc %d", static_cast<int>(npc));
    }
    // Runs on both paths, so neither a newly opened window nor a closed one keeps a laid card.
    ClearCards();
}

void InterSecretCode::DropCard(int list, int bagSlot) {
    // List 88, for example, gives position 2. A list outside 87 to 89 gives null and nothing is
    // sent; the same holds for a slot that already has a card.
    ListCtrl* card = Card(list - kFirstCardList + 1);
    if (!card || bagSlot < 0 || card->At(0))
        return;
    uint8_t packet[10];
    PutRequestHeader(packet, static_cast<uint16_t>(item_care::OwnId()), kCardLayOpcode,
                     static_cast<uint16_t>(4));
    PutLE(packet + 6, static_cast<uint16_t>(bagSlot), 2);
    PutLE(packet + 8, static_cast<uint16_t>(list - kFirstCardList + 1), 2);
    item_care::Send(packet, sizeof packet);
}

// Fills the packet while it checks the slots: each card adds its bag slot and its position, four
// bytes in all, so three cards make the 12-byte payload after the 6-byte header. The first empty
// slot ends the method before anything is sent.
void InterSecretCode::Guess() {
    uint8_t packet[18];
    PutRequestHeader(packet, static_cast<uint16_t>(item_care::OwnId()), kGuessOpcode,
                     static_cast<uint16_t>(12));
    for (int i = 0; i < kCardSlots; ++i) {
        ItemClass* c = AsItem(cards[i]->At(0));
        if (!c)
            return;  // a guess is three cards
        PutLE(packet + 6 + 4 * i, static_cast<uint16_t>(c->linkValue), 2);
        PutLE(packet + 8 + 4 * i, static_cast<uint16_t>(i + 1), 2);
    }
    item_care::Send(packet, sizeof packet);
}

// Only asks the server to end the talk and does not hide the window itself. Nothing is sent while
// an NPC talk is still pending.
void InterSecretCode::Leave() {
    if (!g_pIFManager || g_pIFManager->m_bNpcTalkPending)
        return;
    SendServiceClose(npcNumber);
}

void InterSecretCode::OnCardAnswer(const uint8_t* p, int length) {
    if (length < 6 + 14)
        return;
    const int16_t status = S16(p, 6);
    const int bagSlot = U16(p, 8);
    const int position = S16(p, 10);
    const uint64_t id = U64(p, 12);
    if (status != 1) {
        ObjectDebugPrint(status == 2   ? "Baseball Game Card Check : Empty error\n"
                         : status == 3 ? "Baseball Game Card Check : Slot error\n"
                                       : "Baseball Game Card Check : Some Reason error\n");
        return;
    }
    SetItemMask(bagSlot, id, 1);
    ListCtrl* card = Card(position);
    if (!card)
        return;
    // Any icon already in the slot is removed first, so a repeated answer for one position
    // replaces the card.
    EmptySlot(card, 0);
    ItemClass* icon = ItemClass::ItemClassFromId(id, 0, 1, 0);
    for (ItemOption& o : icon->options)
        o = ItemOption{};
    // Keeps the way back to the bag: Guess and ClearCards both read the slot from here.
    icon->linkValue = static_cast<uint64_t>(bagSlot);
    // If the grid refuses the icon, it still belongs to this method and has to be deleted here.
    if (!card->InsertSlot(icon, 0)) {
        delete icon;
        return;
    }
    LogLine("SecretCode: card %d laid from bag slot %d", position, bagSlot);
}

void InterSecretCode::OnVerdict(const uint8_t* p, int length) {
    if (length < 6 + 18)
        return;
    // The cards come off before the result is read, so a guess that the server turns down also
    // gives them back.
    ClearCards();
    const int result = U16(p, 6);
    if (result != 1) {
        ObjectDebugPrint("Baseball Password Result : %d\n", result);
        return;
    }
    const int score = S16(p, 8);
    const int triesLeft = S16(p, 10);
    // Three pairs of bag slot and new count follow, at offsets 12, 16 and 20, which is why the
    // answer must have at least 24 bytes.
    for (int i = 0; i < kCardSlots; ++i)
        SetItemCount(S16(p, 12 + 4 * i), S16(p, 14 + 4 * i));
    // The score packs both numbers into one: 21 means 2 strikes and 1 ball. With 7 tries left, the
    // used count shown is 10 - 7 = 3.
    const int strikes = score / 10, balls = score % 10;
    const int used = kGameTries - triesLeft;
    LogLine("SecretCode: verdict score %d, %d tries left", score, triesLeft);
    // The order of these tests matters. Three strikes come before the check for no tries left, so
    // a hit on the last try still counts as a win; a score of 0 comes before the check for no
    // balls, which it would also meet.
    if (strikes == 3) {
        SysLine(2374);
        SysLine(2357);
    } else if (triesLeft == 0) {
        SysLine(2375);
        SysLine(2377);
    } else if (score == 0) {
        SysLine(2368);
        FormatLine(2376, 9, {used}, 1022);
    } else if (balls == 0) {
        FormatLine(2353, 9, {strikes});
        FormatLine(2376, 9, {used}, 1022);
    } else if (strikes == 0) {
        FormatLine(2354, 9, {balls});
        FormatLine(2376, 9, {used}, 1022);
    } else {
        FormatLine(2369, 9, {strikes, balls});
        FormatLine(2376, 9, {used}, 1022);
    }
}

intptr_t InterSecretCode::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case UiMessageKind::kClick:
            if (!Shown())
                return 1;
            if (param == 97)
                Guess();
            else if (param == 98)
                ClearCards();
            else if (param == 99)
                Leave();
            return 1;
        case ObjectMessageKind::kServerPacket: {
            int length = 0;
            const uint8_t* p = HandedPacket(param, extra, 1, &length);
            if (p && U16(p, 2) == kCardAnswerOpcode)
                OnCardAnswer(p, length);
            else if (p && U16(p, 2) == kVerdictOpcode)
                OnVerdict(p, length);
            return 1;
        }
        case ObjectMessageKind::kScreenSizeChanged:
            CentreFrameOn(frame, kSecretCodeImage);
            return 1;
        default:
            return 1;
    }
}
