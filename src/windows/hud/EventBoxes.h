#pragma once
// Three small windows the interface manager keeps for its lifetime: the draw box
// (InterCatcher), a waiting box while the server draws the prize of a draw item, with a
// 30-second time-out and the prize announced as a notice line; the event box (InterEvent), a
// picture frame and a two-page message frame that nothing in the game opens; and the help
// window (InterHelp), an empty shell that keeps its place in the window set and the position
// file.
#include <cstdint>
#include <functional>
#include <string>

#include "ui/INTERBASE.h"
#include "windows/manager/DrawBoxLinks.h"

class InterWindow;
class InterSTATIC;
class ButtonClass;

namespace DrawOpcode {
constexpr uint16_t kResult = 5708;
constexpr uint16_t kStarted = 5709;
constexpr uint16_t kFailed = 5710;
constexpr uint16_t kIgnored = 5711;
constexpr uint16_t kDone = 5712;
constexpr uint16_t kBoxStarted = 5974;
constexpr uint16_t kBoxFailed = 5975;
constexpr uint16_t kBoxDone = 5976;
}  // namespace DrawOpcode

constexpr int kDrawResultSize = 46;  // header included
constexpr uint32_t kDrawTimeoutSeconds = 30;
constexpr uint64_t kDrawItem = 1008000614;
constexpr uint64_t kDrawBoxItem = 1008000625;

class InterCatcher : public INTERBASE {
public:
    explicit InterCatcher(OBJECT* owner);
    ~InterCatcher() override;
    // 8: the time-out; 1006: the draw messages, whichever copy of the packet it is.
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    void OnPacket(const uint8_t* packet);
    void Show(bool on);
    void ShowDrawResult(const uint8_t* packet);
    void SetItemNames(const uint8_t* payload);
    void UnmaskBagItems(uint64_t itemId);

    InterWindow* frame = nullptr;
    InterSTATIC* text = nullptr;
    std::string firstPrizeName, secondPrizeName;
    uint32_t shownAt = 0;
};

class InterEvent : public INTERBASE {
public:
    explicit InterEvent(OBJECT* owner);
    ~InterEvent() override;
    // 1097 puts both frames back in the middle of the screen; nothing else acts while they
    // are hidden.
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    void Recentre();

    InterWindow* pictureFrame = nullptr;
    ButtonClass* pictureOk = nullptr;
    InterWindow* messageFrame = nullptr;
    InterSTATIC* page0Text = nullptr;
    ButtonClass* ok = nullptr;
    ButtonClass* cancel = nullptr;
    InterSTATIC* page1Text = nullptr;
    ButtonClass* page1Ok = nullptr;
};

class InterHelp : public INTERBASE {
public:
    explicit InterHelp(OBJECT* owner);
    ~InterHelp() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    void Toggle() {}
};

// Registers the three in their slots of the interface manager's window set.
void InstallEventBoxes();
