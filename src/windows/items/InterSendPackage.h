#pragma once
// The parcel post of an NPC: the list of parcels the server holds for the character on three
// tabs (to receive, sent back, payments), one parcel's details with its take, send-back and
// take-back buttons, the send box that sends one bag item with a count, a sum and a message to
// another character, a one-second wait box before each request the player starts, a yes/no box
// before paying for a parcel, and the blinking notice of waiting parcels.
#include <cstdint>
#include <functional>
#include <string>

#include "ui/INTERBASE.h"
#include "windows/items/ParcelRecords.h"

class Board;
class ButtonClass;
class EditBox;
class InterSTATIC;
class InterTextInput;
class InterTextOutput;
class InterWindow;
class ItemClass;
class ListCtrl;
class TextBox;
struct ItemRecord;
namespace rozu {
class cTexture;
}

constexpr int kParcelSendListId = 133;
constexpr int kParcelReceiveListId = 134;
constexpr int kParcelReturnListId = 135;
constexpr uint32_t kParcelWaitMs = 1000;
constexpr int64_t kParcelMoneyInputLimit = 19900000000LL;
constexpr int64_t kParcelMoneyLimit = 20000000000LL;
constexpr int kParcelCountInputLimit = 100;
constexpr uint32_t kParcelRedSeconds = 259200;  // three days
constexpr uint32_t kParcelColours[3] = {0xFFFFFF00u, 0xFF646464u, 0xFFFF00FFu};
constexpr uint32_t kParcelSoonColour = 0xFFFF0000u;

extern const char* const kParcelMainImage;
extern const char* const kParcelNoticeImages[3];

extern ListCtrl* ParcelSendList;
extern ListCtrl* ParcelReceiveList;
extern ListCtrl* ParcelReturnList;

// What the window asks of the rest of the client.
struct ParcelWindowLinkSet {
    // The NPC's talk is open, and ends.
    std::function<bool()> npcTalkOpen;
    std::function<void()> endNpcTalk;
    // The inventory window: opens or closes (open = true / false), its open state, its pouch
    // (2 while the extended bag is open), and its frame placed beside the send box.
    std::function<void(bool open)> showInventory;
    std::function<bool()> inventoryOpen;
    std::function<int()> hasPouch;
    std::function<void(int x, int y)> placeInventory;
    // The chat window's input line takes (true) or gives up the focus.
    std::function<void(bool)> chatInputFocus;
    // The mail window's write box closes.
    std::function<void()> closeMailWrite;
    // The auto-play window's settings frame is marked hidden (it types through the same
    // inventory input boxes the send box uses).
    std::function<void()> hideAutoPlaySettings;
};
ParcelWindowLinkSet& ParcelWindowLinks();

class InterSendPackage : public INTERBASE {
public:
    explicit InterSendPackage(OBJECT* manager);
    ~InterSendPackage() override;

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    // 1 main, 2 receive box, 3 return box, 4 send box, 5 notice, 6 wait box, 7 question box.
    void ShowBox(int kind, bool show);
    bool BoxShown(int kind) const;
    // The main window closes with every box it closes; the NPC's talk ends with it unless the
    // talk's own end closes it.
    void CloseMain(bool endTalk);
    // Escape: the send box, else the main window, else the receive box, else the return box;
    // false when none was open.
    bool CloseTopBox();
    // A left-button press: moves the focus between the send box's recipient and message, or the
    // count-and-money box's two edit boxes, to the one under the mouse.
    void OnLeftPress();

    // The parcel table.
    int FindParcelIndex(uint32_t id) const;
    int FirstFreeParcelIndex() const;
    ParcelRecord* FindParcel(uint32_t id);
    void StoreParcel(const ParcelWireRecord& r);
    void ClearTable();
    uint32_t NthParcelOfTab(int n) const;
    void FillBoard(int tab);
    // The row colour of a record against the server clock.
    static uint32_t RowColour(const ParcelRecord& r, uint32_t serverTime);
    void ShowParcel(uint32_t id, int tab);
    void SwitchTab(int tab);

    // Dropping a bag item on the send slot.
    void OpenPriceBox(uint64_t itemId, int bagSlot);
    void OpenTotalBox(uint64_t itemId, int bagSlot);
    void ConfirmPriceBox();
    void ConfirmTotalBox();
    void CancelInputBox(int kind);  // 0 the money box, 1 the count-and-money box
    // The typing limits of the open input box (every update).
    void ApplyInputLimits();

    // The requests and their checks.
    void RequestList();
    bool CheckSend();
    void SendParcel();
    bool CheckReceive(int tab);
    void RequestReceive();
    void RequestReturn();
    void StartWait(int action);
    void RunPendingAction();

    // The answers.
    void OnServerPacket(const uint8_t* packet, int length);
    void OnListResult(const ParcelListResult& r);
    void OnSendResult(int code);
    void OnReceiveResult(int code);
    void OnReturnResult(int code);
    void OnBoxNotice(uint16_t gmUser, uint16_t gmChar, uint16_t box);

    void MarkBagItem(uint64_t id, int slot, uint8_t flag);
    void ClearBagMarks();
    void DrawMarks();

    std::string StatusText() const;
    const char* MoneyLabel() const;
    const char* DetailMessage() const;  // the shown detail box's message
    const char* QuestionText() const;
    const char* WaitText() const;
    const char* NoticeTooltip() const;

    ParcelRecord table[kParcelTableSize];
    Board* board = nullptr;
    EditBox* recipient = nullptr;
    InterTextInput* message = nullptr;
    EditBox* priceMoney = nullptr;
    EditBox* totalMoney = nullptr;
    EditBox* totalCount = nullptr;
    InterWindow* mainFrame = nullptr;
    InterWindow* priceBox = nullptr;
    InterWindow* totalBox = nullptr;
    InterWindow* receiveBox = nullptr;
    InterWindow* returnBox = nullptr;
    InterWindow* sendBox = nullptr;
    InterWindow* noticeBox = nullptr;
    InterWindow* waitBox = nullptr;
    InterWindow* questionBox = nullptr;
    rozu::cTexture* noticePicture = nullptr;
    uint8_t sendBoxOpen = 0;
    uint8_t priceBoxOpen = 0;
    uint8_t totalBoxOpen = 0;
    uint8_t blink = 0;
    uint8_t paymentTab = 0;
    uint8_t listIncomplete = 0;
    int currentTab = 0;
    uint64_t selectedId = 0;
    int selectedSlot = -1;
    int count = 0;
    int64_t money = 0;
    uint32_t currentParcel = 0;
    const ItemRecord* itemRecord = nullptr;
    int sendSwitch = 0;
    uint32_t waitDeadline = 0;
    int pendingAction = 0;

private:
    void OnButton(int id);
    void Frame();
    void Post(int text);
    void PostScratch();
    void Send(const uint8_t* p, int n);
    void Trace(const char* label, const char* text);
    void PlaceIcon(ListCtrl* list, uint64_t itemId, uint64_t serial, int64_t count,
                   const ParcelItemBlock* block, const ItemClass* from);
    void FillSendSlot();
    void TakeSelection(int64_t count, int64_t money);

    OBJECT* manager_ = nullptr;
    rozu::cTexture* tabMarker_ = nullptr;
    ButtonClass* tabs_[3] = {};
    ButtonClass* noticeButton_ = nullptr;
    InterTextOutput* status_ = nullptr;
    InterTextOutput* receiveText_ = nullptr;
    InterTextOutput* returnText_ = nullptr;
    TextBox* lengthLabel_ = nullptr;
    TextBox* moneyLabel_ = nullptr;
    TextBox* labels_[2][5] = {};  // receive, return: sender, date, money/item, keep, count
    InterSTATIC* waitText_ = nullptr;
    InterSTATIC* questionText_ = nullptr;
    std::string status_text_;
    std::string noticeTip_;
};
