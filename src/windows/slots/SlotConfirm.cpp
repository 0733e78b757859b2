// The answers of a grid's number and confirm boxes: Enter or an OK button confirms the pending
// kind (a discard, a sale or purchase, a deposit or withdrawal, a trade offer, a personal-shop
// price or count, a move, a manufacture material), any other key or a cancel button closes
// every box. A number that is not positive sends nothing; the boxes close in every case.
#include <cstdlib>
#include <cstring>

#include "app/ImeView.h"
#include "ui/InterWindow.h"
#include "ui/WindowManager.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/slots/DropContext.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"

namespace {

using S = InterfaceWindowSlot;

constexpr int kEnter = 13;

// The typed number: kinds 2, 15, 16 and 17 read 32 bits (15 and 16 keep the low 16), the
// others 64; a terminated copy of the shared edit buffer is read.
int64_t TypedNumber(int kind) {
    // The one extra zero byte ends the text even when the edit buffer is full.
    char typed[kImeTextSize + 1] = {};
    if (CImeView* ime = TheImeView())
        std::memcpy(typed, ime->text, kImeTextSize);
    if (kind == 2 || kind == 15 || kind == 16 || kind == 17) {
        const long long wide = std::strtoll(typed, nullptr, 10);
        // Clamped before the cast, so 5000000000 becomes 2147483647 instead of some unrelated low
        // half.
        const auto narrow = static_cast<int32_t>(wide < INT32_MIN   ? INT32_MIN
                                                 : wide > INT32_MAX ? INT32_MAX
                                                                    : wide);
        // The low 16 bits are read as signed: 70000 becomes 4464, and 40000 becomes -25536, which
        // ConfirmPending then refuses as not positive.
        return kind == 15 || kind == 16 ? static_cast<int16_t>(narrow) : narrow;
    }
    // A leading minus skips the parser; -1 is enough to fail the caller's positive test.
    if (typed[0] == '-')
        return -1;
    return ParseTypedNumber(typed);
}

void Send(const uint8_t* bytes, size_t n) {
    SendGridRequest(bytes, static_cast<int>(n));
}

// Here count carries the page kind, not an amount, and the record goes by address, so it must
// outlive the hand-over.
void ShopPage(int kind, const PendingShopRecord& record) {
    SlotHandOver s;
    s.op = HandOverOp::kShopPage;
    s.count = kind;
    s.record = &record;
    HandOver(S::kInterPCStore, s);
}

}  // namespace

void ListCtrl::OnInputKey(intptr_t, int32_t key) {
    if (key == kEnter)
        ConfirmPending(0);
    else
        CloseInputBoxes();
}

// Turns the pending kind into one request built from dropPending. Deals and trades are changed in
// a local copy, while discard, shop and move records are changed in place. Every path ends in
// CloseInputBoxes except kind 14 when it goes on to ask for a count.
void ListCtrl::ConfirmPending(int32_t button) {
    const int kind = pendingKind;
    DropPendingRequests& d = dropPending;
    const int64_t n = TypedNumber(kind);
    const bool positive = n > 0;
    // Typing 50 with 30 held gives 30.
    const auto clampHeld = [](int64_t v, int64_t held) { return v > held ? held : v; };
    switch (kind) {
        case 2:
            // A count above the one held is no discard the player could mean: nothing is sent.
            if (positive && n <= d.discard.count) {
                // Set before Bytes() is taken, so that the message carries the typed count and not
                // the whole stack.
                d.discard.count = n;
                const auto b = d.discard.Bytes();
                Send(b.data(), b.size());
            }
            break;
        case 3:
            if (positive) {
                ItemDealBody body = d.sale;
                const int64_t v = clampHeld(n, body.heldCount);
                body.dealCount = v;
                // Both counts take the clamped number, and the money is read at confirm time, not
                // when the box opened.
                body.heldCount = v;
                body.money = OwnCharacterInfo().money;
                drop::SendDeal(kNpcDealOpcode, body);
            }
            break;
        case 4:
            if (positive) {
                ItemDealBody body = d.purchase;
                body.dealCount = n;
                drop::SendDeal(kNpcDealOpcode, body);
            }
            break;
        case 5:
        case 6:
        case 7:
            if (positive) {
                // Kinds 5 and 6 share the deposit record; heldCount stays as stored, unlike in a
                // sale.
                ItemDealBody body = kind == 7 ? d.withdrawal : d.deposit;
                body.dealCount = clampHeld(n, body.heldCount);
                body.money = OwnCharacterInfo().money;
                drop::SendDeal(kStorageDealOpcode, body);
            }
            break;
        case 8:
            if (positive) {
                ExchangeItemBody body = d.trade;
                // Until this line body.count is the amount offered at most, so it serves as the
                // limit before it is overwritten.
                body.count = clampHeld(n, body.count);
                body.action = 1;
                drop::SendExchange(body);
            }
            break;
        // A sale without a typed number, reached from OnInputButton for a single item; the counts
        // go out as stored.
        case 11: {
            ItemDealBody body = d.sale;
            body.action = DealAction::kSell;
            body.money = OwnCharacterInfo().money;
            drop::SendDeal(kNpcDealOpcode, body);
            break;
        }
        // The stored discard goes out unchanged, whatever the edit buffer holds.
        case 13: {
            FlashSlot(d.discard.sourceList, d.discard.sourceSlot);
            const auto b = d.discard.Bytes();
            Send(b.data(), b.size());
            break;
        }
        case 14:
            if (positive) {
                d.shop.price = static_cast<uint64_t>(n);
                // The two digits above the lowest five: id 26500123 gives 265, then 65. Pairs 60
                // to 80 go out at once without a count question, even when stackable.
                const uint64_t pair = d.shop.itemId / 100000 % 100;
                if (IsStackableItem(d.shop.itemId) && d.shop.count != 1 && (pair < 60 || pair > 80)) {
                    // The old box must close before the count box opens, and the return skips the
                    // close at the end, which would shut the new one. The price waits in d.shop
                    // until kind 15 sends it.
                    CloseInputBoxes();
                    d.rememberedSlot = d.shop.sourceSlot;
                    pendingUse.slot = d.shop.sourceSlot;
                    OpenCountInputBox(static_cast<uint32_t>(d.shop.itemId),
                                      static_cast<uint32_t>(d.shop.itemId >> 32), 0, 15);
                    return;
                }
                ShopPage(2, d.shop);
            }
            break;
        case 15:
            if (positive) {
                d.shop.count = n;
                ShopPage(2, d.shop);
            }
            break;
        case 16:
            if (positive) {
                d.shop.count = n;
                ShopPage(8, d.shop);
            }
            break;
        case 17:
            if (positive) {
                // The count is only ever lowered: with 30 pending, typing 10 moves 10 and typing
                // 50 still moves 30.
                if (static_cast<int64_t>(d.move.count) >= n)
                    d.move.count = static_cast<uint32_t>(n);
                drop::SendMove(d.move);
            }
            break;
        case 18:
            // Enter arrives as button 0 and counts as this box's OK; other buttons only close the
            // boxes.
            if (button != 0 && button != GridButton::kConfirmBOk)
                break;
            if (PanelShown(92) && keptItem) {
                ListCtrl* bag = FindGrid(GridList::kBag);
                ListCtrl* materials = FindGrid(92);
                auto* source = bag ? dynamic_cast<ItemClass*>(bag->At(keptValue1)) : nullptr;
                // InsertSlot stands last because it changes the grid: it runs only with the bag
                // item still there and the target slot empty.
                if (source && materials && !materials->At(keptValue2) &&
                    materials->InsertSlot(keptItem, keptValue2)) {
                    // The material grid holds the object now; a pointer left here would let a
                    // later kConfirmBCancel delete it under the grid.
                    keptItem = nullptr;
                    source->inUseMark = 1;
                    SlotHandOver refresh;
                    refresh.op = HandOverOp::kManufactureRefresh;
                    HandOverToOwner(92, refresh);
                }
            }
            break;
        default:
            break;
    }
    CloseInputBoxes();
}

// Number boxes go straight to ConfirmPending; the discard and sale questions may first lead to a
// count box, whose own OK comes back here.
void ListCtrl::OnInputButton(int32_t button, intptr_t) {
    DropPendingRequests& d = dropPending;
    switch (button) {
        case GridButton::kPriceOk:
        case GridButton::kTotalOk:
        case GridButton::kCountOk:
        case GridButton::kConfirmBOk:
            ConfirmPending(button);
            return;
        case GridButton::kConfirmCOk:
        case GridButton::kConfirmAOk: {
            // A single item is confirmed as it stands; a stack asks for its count first.
            const bool discard = button == GridButton::kConfirmCOk;
            const int64_t count = discard ? d.discard.count : d.sale.dealCount;
            if (count == 1) {
                // A sale switches to kind 11, which needs no number; a discard keeps the kind
                // already pending.
                if (!discard)
                    pendingKind = 11;
                ConfirmPending(button);
                return;
            }
            // Slot and id are copied out before the close, so the count box does not depend on
            // what closing leaves in the requests.
            const int slot = discard ? d.discard.sourceSlot : d.sale.sourceSlot;
            const uint64_t id = discard ? d.discard.itemId : d.sale.itemId;
            CloseInputBoxes();
            d.rememberedSlot = slot;
            pendingUse.slot = slot;
            const auto low = static_cast<uint32_t>(id), high = static_cast<uint32_t>(id >> 32);
            // The last argument is the kind ConfirmPending handles next: 2 for a discard, 3 for a
            // sale.
            if (discard)
                OpenCountInputBox(low, high, 0, 2);
            else
                OpenTotalInputBox(low, high, 0, 3);
            return;
        }
        case GridButton::kRequestOk:
        case GridButton::kRequestCancel:
            // Marks are cleared for both answers; only OK sends the stored bytes.
            if (requestBox.frame)
                ClearRequestMarks();
            if (button == GridButton::kRequestOk && storedRequest && storedRequestLength > 0)
                SendGridRequest(storedRequest.get(), storedRequestLength);
            return;
        case GridButton::kConfirmBCancel:
            CloseInputBoxes();
            // The copy the second confirm box kept is the grid's: nobody places it now.
            delete keptItem;
            keptItem = nullptr;
            return;
        case GridButton::kQuestOk:
            if (button == GridButton::kQuestOk) {
                SlotHandOver q;
                q.op = HandOverOp::kUseShow;
                q.list = d.discard.sourceList;
                q.slot = d.discard.sourceSlot;
                q.id = d.discard.itemId;
                q.count = d.discard.count;
                // Points into dropPending, so the hand-over comes before the shared closing steps
                // below.
                q.record = &d.discard;
                HandOver(S::kInterInventory, q);
            }
            [[fallthrough]];
        case GridButton::kQuestCancel:
            if (questBox.frame) {
                questBox.frame->visible = 0;
                if (WindowManager* wm = TheWindowManager())
                    wm->HideWindow(questBox.frame);
            }
            CloseInputBoxes();
            return;
        default:
            CloseInputBoxes();
            return;
    }
}
