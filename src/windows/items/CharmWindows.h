#pragma once
// The one-slot charm windows and the pet charm box. A charm used from the character's bag or the
// pet's bag asks the server (144) and opens its window on the reply (145); the player places one
// item, OK asks for the enhancement, the answer (81) is a chat line; closing returns the item
// and cancels the charm on the server. While open, the charm kinds are masked in both bags so
// that no second charm is used.
//
// InterAttributeJesukbu (the attribute-stone charm, slot 53) and InterJesukbu (the option
// charm, slot 20) are twins told apart by their traits; InterJedanbu (slot 21) keeps the item
// use of the pet charm and sends it, addressed to the pet, when the player confirms.
#include <cstdint>
#include <vector>

#include "ui/INTERBASE.h"
#include "windows/items/EnhanceWindow.h"

class InterWindow;
class InterSTATIC;
class ListCtrl;

constexpr const char* kJesukbuImage = "..\\datas\\interface\\data\\jesukbu_win.bmp";
constexpr const char* kJedanbuImage = "..\\datas\\interface\\data\\msg_box_brown.bmp";
constexpr const char* kCollateButtonImage = "..\\datas\\interface\\DATA\\npc_collate_btn.bmp";
constexpr const char* kEnchantCancelImage =
    "..\\datas\\interface\\DATA\\npc_enchant_btn_cancel.bmp";

// What tells the twins apart.
struct CharmWindowTraits {
    const char* who;       // the mask log line's name
    int listId;            // the slot grid's list
    uint32_t talkSub;      // the opening request's sub-command
    int title;             // the title text
    uint32_t okSub, placeSub, cancelSub;
    bool locksItemUse;     // the option charm locks item use while open
    int okSuccessText;     // the success line of OK (0: none)
    bool result3Closes;    // result 3 closes the window (else it stays open)
    bool hideBeforeReturn; // closing hides first, then returns the item
    std::vector<uint64_t> maskedOnOpen;
    std::vector<uint64_t> unmaskedOnClose;
    std::vector<uint64_t> unmaskedOnResult3;
};
const CharmWindowTraits& AttributeJesukbuTraits();
const CharmWindowTraits& JesukbuTraits();

class InterCharmWindow : public EnhanceWindow {
public:
    InterCharmWindow(OBJECT* owner, const CharmWindowTraits& traits);

    void RequestOpen(int charmSlot, int charmList);
    void Toggle();
    void ReturnItem();
    void UnmaskCharmItems();
    void OpenWithCharm();
    void OnUpgradeAnswer(const uint8_t* packet, int length) override;
    void OnTalkReply(const uint8_t* packet, int length) override;

    // The charm slot the open window keeps, -1 while it keeps none.
    int StoredCharmSlot() const { return storedCharmSlot_; }
    ListCtrl* Grid() const { return grid_; }
    int GridBagSlot() const { return gridBagSlot_; }

    int32_t charmSlot = enhance::kNoCharm;
    int32_t charmList = 0;
    int32_t usePending = 0;

protected:
    void OnButton(int button) override;
    void SendCharmRequest(uint32_t sub);
    void CloseAfterAnswer();
    const CharmWindowTraits& traits_;
    ListCtrl* grid_ = nullptr;
    int gridBagSlot_ = -1;
    int storedCharmSlot_ = enhance::kNoCharm;

private:
    char maskLine_[64] = {};
};

class InterAttributeJesukbu : public InterCharmWindow {
public:
    explicit InterAttributeJesukbu(OBJECT* owner)
        : InterCharmWindow(owner, AttributeJesukbuTraits()) {}
};

class InterJesukbu : public InterCharmWindow {
public:
    explicit InterJesukbu(OBJECT* owner) : InterCharmWindow(owner, JesukbuTraits()) {}
    // The line of the option a charm produced (its code as the item report carries it).
    void ShowGainedOption(uint32_t code);
    // Called when the item report says the option charm left its slot.
    void ShowOptionResult(int32_t code);
};

constexpr int kJedanbuPayloadWords = 7;

class InterJedanbu : public INTERBASE {
public:
    explicit InterJedanbu(OBJECT* owner);
    ~InterJedanbu() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void Open(const uint32_t (&payload)[kJedanbuPayloadWords]);
    void Close();
    void SetCharmItemsMasked(bool value);
    bool Shown() const;

    InterWindow* frame = nullptr;
    InterSTATIC* text = nullptr;
    uint32_t payload[kJedanbuPayloadWords] = {};

private:
    // The pet checks of opening and of OK: false (with its line) when no named pet is out.
    bool PetReady() const;
};
