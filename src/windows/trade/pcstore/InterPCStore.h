#pragma once
// The personal shop: the own character turned into a shop (a title, up to eight items from the
// bag at a unit price each, opened for business) and the visit of another player's shop (its
// title and items, a quantity of one item bought at a time). The server keeps the shop; this
// window sends the set-up (203) and trade (206) requests and shows the answers 205, 207 and 38.
// Five sub-windows: the title entry, the buy-quantity box, the own shop (two pages), the visit
// window and a three-page confirm box; two slot lists, 40 (own shop) and 41 (visited shop).
#include <cstdint>
#include <functional>

#include "ui/EditBox.h"
#include "ui/INTERBASE.h"
#include "windows/trade/pcstore/PersonalShopPackets.h"

class ButtonClass;
class InterSTATIC;
class InterWindow;
class ListCtrl;
class TextBox;

constexpr int kShopOwnListId = 40;
constexpr int kShopVisitListId = 41;

extern const char* const kShopTitleImage;
extern const char* const kShopQuantityImage;
extern const char* const kShopOwnImages[2];
extern const char* const kShopVisitImage;
extern const char* const kShopConfirmImage;
extern const char* const kShopBuyButtonImage;

// The feature's state for the whole program, which IsPersonalShopBusy reads.
extern uint8_t ShopSetUp;      // the own shop's title was accepted
extern uint8_t ShopOpen;       // the own shop is open for business
extern int32_t CurrentShopId;  // the visited or own shop, -1 none
extern uint8_t VisitingShop;   // the visit window is shown
extern uint8_t SetupPending;   // a 203 waits for its 205
extern uint8_t ActionPending;  // a 206 waits for its 207

// True, with one system line, while the own shop is open (787), set up (788) or a shop is being
// visited or asked for (789). The windows that must not run during a deal ask it.
bool IsPersonalShopBusy();

// What the shop asks of the rest of the client.
struct PCStoreLinkSet {
    // The title through the word filter: the filtered text into out (size bytes).
    std::function<void(const char* text, char* out, int size)> filterWords;
    // The inventory window opens (open true, also when it is shown already) or closes.
    std::function<void(bool open)> showInventory;
    std::function<void(uint64_t itemId)> itemSound;
    // The name of the other player with that object id, null when none is in the world.
    std::function<const char*(int id)> playerName;
    std::function<void()> hideOptions;
    // The chat input takes the focus back.
    std::function<void()> chatFocus;
};
PCStoreLinkSet& PCStoreLinks();

class InterPCStore : public INTERBASE {
public:
    InterPCStore(int x, int y, OBJECT* manager);
    ~InterPCStore() override;

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    // Shows or hides one sub-window or confirm page; the item is ConfirmBuy's.
    void ShowPage(ShopPage page, bool show, const PersonalShopItem* item = nullptr);
    bool PageShown(ShopPage page) const;
    // Request 203: the title (text, length) for action 1, the item for action 2.
    void SendStoreSetup(int action, int length = 0, const char* text = nullptr,
                        const PersonalShopItem* item = nullptr);
    // Request 206: a shop id of -1 means CurrentShopId; the item for action 2.
    void SendStoreAction(int action, int32_t shopId, const PersonalShopItem* item = nullptr);
    void DispatchPacket(const uint8_t* p, int length);
    void ShowShopResult(uint16_t opcode, int action, int result);

    // Rows.
    void CompactRows();
    void AddItem(const PersonalShopItem& record);
    void ClearRows(ShopPage window);
    void FillRows(ShopPage window);
    // The buy-quantity box's clamp, every frame while it is shown.
    void ClampQuantity();
    // The interface manager's Escape step: true when the shop takes the Escape.
    bool EscapeStep();

    const PersonalShopItem& Row(int row) const { return rows_[row]; }
    uint8_t Mark(int row) const { return marks_[row]; }
    const PersonalShopItem& Current() const { return current_; }
    int64_t SalesTotal() const { return salesTotal_; }
    // Texts of a row of the own shop (3) or the visit window (5): 0 name, 1 price, 2 count.
    TextBox* RowText(ShopPage window, int row, int column) const;
    bool BuyButtonShown(int row) const;
    const char* ConfirmText(int page) const;
    int ConfirmPage() const { return confirmPage_; }
    const char* QuantityText() const;
    void SetQuantityText(const char* text);
    const char* OwnTitle() const;

    InterWindow* titleEntry = nullptr;
    InterWindow* buyQuantity = nullptr;
    InterWindow* ownShop = nullptr;
    InterWindow* visitShop = nullptr;
    InterWindow* confirmBox = nullptr;
    EditBox* titleEdit = nullptr;
    EditBox* quantityEdit = nullptr;
    TextBox* totalText = nullptr;
    TextBox* loadText = nullptr;
    TextBox* freeLoadText = nullptr;
    TextBox* salesText = nullptr;
    ListCtrl* ownList = nullptr;
    ListCtrl* visitList = nullptr;

private:
    void Post(int text);
    void PostScratch();
    void SendBytes(const std::vector<uint8_t>& b);
    void TitleOk(const char* text);
    void QuantityOk();
    void ConfirmOk();
    void Buy(int row);
    void OnSetupResult(const ShopSetupResult& r);
    void OnActionResult(const ShopActionResult& r);
    void OnMarks(const std::vector<ShopItemMark>& marks);
    void ShowOwnShop(bool show);
    void ShowVisit(bool show);
    void EmptyRows();
    void MarkBagItem(uint64_t itemId, uint64_t serial, bool on, const char** name);
    void SetQuantity(int64_t q);
    // What a box shows typed: the IME's buffer while it has the focus, else its own text.
    const char* TypedText(EditBox* box) const;

    OBJECT* manager_ = nullptr;
    PersonalShopItem rows_[kShopRows];
    uint8_t marks_[kShopRows] = {};
    PersonalShopItem current_;
    int64_t salesTotal_ = 0;
    int confirmPage_ = 0;
    char ownTitle_[kShopTitleSize + 1] = {};
    InterSTATIC* confirmText_[3] = {};
    TextBox* rowText_[2][kShopRows][3] = {};  // [0] own shop, [1] visit
    ButtonClass* buyButtons_[kShopRows] = {};
    mutable char typed_[kEditTextSize + 1] = {};
};
