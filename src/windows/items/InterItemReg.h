#pragma once
// The small box that confirms a registered event item: the item-use answer opens it for the used
// bag slot, any of its buttons closes it. Built once by the interface manager (slot 19); it
// reads no server message.
#include <cstdint>

#include "ui/INTERBASE.h"

class InterWindow;
class InterSTATIC;
class ButtonClass;

constexpr const char* kItemRegBox = "..\\datas\\interface\\DATA\\event_item_msg_box.bmp";
constexpr const char* kItemRegOk = "..\\datas\\interface\\DATA\\event_item_btn_ok.bmp";
constexpr int kItemRegOkButton = 98;
constexpr int kItemRegFirstText = 1463;

class InterItemReg : public INTERBASE {
public:
    explicit InterItemReg(OBJECT* owner);
    ~InterItemReg() override;

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    // flag 1 remembers the slot, shows the box and fills its texts; 0 hides it and empties them.
    void Show(int flag, int slot);
    // The three texts from texts a..d and the name of the item in the remembered bag slot; an
    // empty slot leaves them as they are.
    void SetTexts(int a, int b, int c, int d);
    bool Shown() const;

    InterWindow* frame = nullptr;
    ButtonClass* ok = nullptr;
    InterSTATIC* texts[3] = {};
    uint8_t slot = 0;
};

// Registers the box in its slot of the interface manager.
void InstallItemReg();
