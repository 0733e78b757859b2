#pragma once
// The friend-request question: a blinking icon in the row of messenger icons right of the game
// chat box, and, once it is clicked, a small dialog with the requester's name and an accept and
// a decline button. The answer goes to the server as the friend's trust value.
#include <cstdint>
#include <string>

#include "ui/INTERBASE.h"

class InterMessenger;
class InterSTATIC;
class InterWindow;
class ButtonClass;
namespace rozu {
class cTexture;
}

extern const char* const kRequestDialogImage;
extern const char* const kRequestIconImage;

class InterMessengerAdd : public INTERBASE {
public:
    explicit InterMessengerAdd(InterMessenger* messenger);
    ~InterMessengerAdd() override;

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    void ShowDialog(bool show, const char* name);
    void ShowIcon(bool show, int x, int y, const char* name);
    bool DialogShown() const;
    bool IconShown() const;
    std::string Tooltip() const { return tooltip_; }

    char requester[64] = {};
    bool blink = false;
    InterWindow* dialog = nullptr;
    InterWindow* iconWindow = nullptr;
    InterSTATIC* requesterText = nullptr;
    ButtonClass* iconButton = nullptr;

private:
    void Answer(int code);
    bool TopUnderCursor(InterWindow* w) const;

    InterMessenger* messenger_ = nullptr;
    rozu::cTexture* icon_ = nullptr;
    std::string tooltip_;
};
