#pragma once
// The consignment market: players leave items with the server at a price, others search the
// market by category and text, page through the results ten at a time and buy single entries
// or several checked ones; sellers see their running sales, cancel them and settle what was
// sold. One window object for the whole program, made on first use; it reads every server
// packet as the packet dispatcher hands it to the interface objects (extra 0) and takes its
// one answer opcode (326). Requests of a burst (the buys of a batch, the re-requests after a
// cancel or a settlement) leave through a small queue on the tick clock, 100 ms apart, so the
// main thread never sleeps.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "ui/INTERBASE.h"
#include "windows/trade/market/AutosellCategories.h"
#include "windows/trade/market/AutosellProtocol.h"

class Board;
class ButtonClass;
class ComboBox;
class EditBox;
class InterSTATIC;
class InterWindow;
class ItemClass;
class ListCtrl;
class TextBox;

constexpr int kMarketResultListId = 152;
constexpr int kMarketSellListId = 153;
constexpr int kMarketSettleListId = 154;
constexpr int kMarketBuyListId = 155;
constexpr uint32_t kMarketBurstGapMs = 100;
constexpr int64_t kMarketHighestTotal = 19900000000LL;
constexpr int64_t kMarketLowestTotal = 10000;
constexpr int32_t kMarketLongSale = 604500;  // seconds; above it the list shows text 4269

// Set while the sell popup is open; the chat window leaves its focus alone meanwhile.
extern uint8_t AutosellSellPopupFlag;

// What the market asks of the rest of the client.
struct AutosellLinkSet {
    // The inventory opens (true) or closes (false) beside the market's popups; x, y place it.
    std::function<void(bool open, int x, int y)> showInventory;
    // The NPC talk ends (the market's close button).
    std::function<void()> npcClose;
};
AutosellLinkSet& AutosellLinks();

// The level and price sort states (0 off, 1 high, 2 low) and which button was pressed last.
int32_t GetSortMode(int32_t levelState, int32_t priceState, bool levelLast);
// The remaining sale time as the my-sales list shows it.
void FormatRemainingTime(int32_t seconds, char* out, size_t size);

class InterAutosell : public INTERBASE {
public:
    static InterAutosell* Get();
    // Null until the first Get.
    static InterAutosell* Existing();
    static void CreateInstance();
    static void DestroyAtExit();

    ~InterAutosell() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    bool IsPopupShown() const;
    void Toggle();
    void OnPacket(const uint8_t* packet, int length);
    void HandleAnswer(const uint8_t* packet, int length);

    // Main page.
    void RequestSearch(int32_t page);
    void RefreshResults();
    void ClearSlots();
    void DrawSearchHint();
    void ShowBuyPopup(bool show);
    void RefreshBuyPopup();
    void RequestBuy();
    // Categories.
    void LoadCategories();
    void FillCategoryDropDowns() { categories.FillCategoryDropDowns(); }
    void ResetCategories();
    // Registration.
    void ShowSellPopup(bool show);
    void ShowCountPopup(bool show);
    void RegisterFromInventory(int32_t slot, uint64_t itemId);
    void ClearSellSlot();
    void UpdatePriceCalculator();
    void CheckCount();
    void RequestRegister();
    uint16_t GetPeriodOption() const;
    // My sales and settlement.
    void ShowMySalesPopup(bool show);
    void ClearMySales();
    void RefreshMySales();
    void ShowCancelPopup(bool show);
    void RequestMySales();
    void RequestCancel();
    void ShowSettlementPopup(bool show);
    void RefreshSettlement();
    void RequestSettlementList();
    void RequestSettle();
    // The queue of a burst: sends what is due on the tick clock (the update pass runs it).
    void RunSendQueue();
    size_t QueuedRequests() const { return queue_.size(); }

    // State read by the tests and the drawing.
    MarketCategories categories;
    int32_t sortMode = 0, levelSort = 0, priceSort = 0;
    int32_t pageIndex = 0, pageCount = 0;
    std::unique_ptr<AutosellRecord[]> results;
    uint8_t selectAll = 0;
    uint8_t rowChecked[kAutosellRecordsPerAnswer] = {};
    int64_t singleBuyId = 0;
    AutosellRecord buyEntries[kAutosellRecordsPerAnswer];
    int buyEntryCount = 0;
    int64_t buyTotal = 0;
    int32_t buyPage = 0;
    int32_t lastSearch[kMarketCategoryLevels] = {};
    // Registration.
    int32_t sellSlot = -1;
    uint64_t sellItemId = 0;
    int32_t sellCount = 0;
    int64_t sellTotal = 0;
    uint8_t periodFlags[3] = {1, 0, 0};
    // My sales: one block of ten per answer.
    std::vector<std::unique_ptr<AutosellRecord[]>> salesPages;
    int32_t salesPage = 0;
    int64_t pendingCancel = 0;
    // Settlement: blocks of five.
    std::vector<std::unique_ptr<AutosellRecord[]>> settlePages;
    int32_t settlePage = 0;
    int64_t pendingSettle = 0;

    InterWindow* mainFrame = nullptr;
    InterWindow* sellPopup = nullptr;
    InterWindow* settlePopup = nullptr;
    InterWindow* countPopup = nullptr;
    InterWindow* buyPopup = nullptr;
    InterWindow* cancelPopup = nullptr;
    InterWindow* salesPopup = nullptr;
    InterWindow* noticePopup = nullptr;
    EditBox* searchBox = nullptr;
    EditBox* priceBox = nullptr;
    EditBox* countBox = nullptr;
    Board* resultTable = nullptr;
    Board* salesTable = nullptr;
    ListCtrl* resultIcons = nullptr;
    ListCtrl* sellList = nullptr;
    ListCtrl* settleIcons = nullptr;
    ListCtrl* buyIcons = nullptr;
    ListCtrl* salesIcons = nullptr;
    TextBox* pageText = nullptr;
    TextBox* buyLines[5] = {};
    TextBox* buyTotalText = nullptr;
    TextBox* buyPageText = nullptr;
    TextBox* totalText = nullptr;
    TextBox* feeText = nullptr;
    TextBox* salesPageText = nullptr;
    TextBox* settleLines[5] = {};
    ButtonClass* selectAllButton = nullptr;
    ButtonClass* checkButtons[kAutosellRecordsPerAnswer] = {};
    ButtonClass* buyButtons[kAutosellRecordsPerAnswer] = {};
    ButtonClass* levelSortButton = nullptr;
    ButtonClass* priceSortButton = nullptr;
    ButtonClass* cancelButtons[kAutosellRecordsPerAnswer] = {};
    ButtonClass* settleButtons[5] = {};
    ButtonClass* settlePageButtons[6] = {};

private:
    InterAutosell();
    void BuildMain();
    void BuildPopups();
    void OnClick(int id);
    bool MainClick(int id);
    void OnSearchAnswer(const AutosellAnswer& a);
    void OnBuyAnswer();
    void OnMySalesAnswer(const AutosellAnswer& a);
    void OnSettlementAnswer(const AutosellAnswer& a);
    void Send(const std::vector<uint8_t>& bytes);
    void Queue(std::vector<uint8_t> bytes);
    void Close();
    void UncheckRows(bool hide);
    void SetSortImage(ButtonClass* b, int32_t state, const char* high, const char* low);
    void PageStep(int delta);
    void MakeSellItem(int32_t count);
    ItemClass* BagItem() const;
    void ReleaseChosen();
    const AutosellRecord* SalesRecord(int row) const;
    const AutosellRecord* SettleRecord(int row) const;
    void CloseOutside();

    std::deque<std::vector<uint8_t>> queue_;
    uint32_t nextSendMs_ = 0;
    uint8_t settlePressed_[6] = {};
};
