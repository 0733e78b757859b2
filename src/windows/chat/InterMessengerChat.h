#pragma once
// One messenger conversation: a channel on the messenger server shared with one friend. The
// window is open, or reduced to a blinking icon in the row right of the game chat box; the
// messenger window keeps four of them and passes each channel line to its window.
#include <cstdint>
#include <string>

#include "ui/INTERBASE.h"

class BoxMessage;
class ButtonClass;
class EditBox;
class InterMessenger;
class InterWindow;
class TextBox;
namespace rozu {
class cTexture;
}

constexpr int kChatColours = 8;
constexpr int kChatLineBytes = 63;
constexpr int kChatLabelBytes = 28;
constexpr uint32_t kChatInviteGapMs = 1000;
extern const char* const kChatWindowImage;
extern const char* const kChatIconImage;
extern const char* const kChatColourBarImage;
extern const char* const kChatSendImage;
extern const uint32_t kChatColourArgb[kChatColours];

class InterMessengerChat : public INTERBASE {
public:
    InterMessengerChat(int x, int y, int channel, int colour, const char* partnerId,
                       const char* partnerName, InterMessenger* messenger, bool showNow);
    ~InterMessengerChat() override;

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    void Show(bool show, int x, int y, int colour, const char* partnerId, const char* partnerName);
    void ShowIcon(bool show, int x, int y);
    void SetInputFocus(bool on);
    void SetActive(const char* partnerId, bool value);
    void SetTitle(const char* partnerId, const char* partnerName, int colour);
    void AddLine(const char* senderId, const char* text, int colour);
    void Send();

    bool FrameShown() const;
    bool IconShown() const;
    std::string Label() const;
    // The message box's lines, oldest first.
    int LineCount() const;
    std::string LineText(int i) const;
    int LineChannel(int i) const;

    int channel = 0;
    int colourIndex = 0;
    char partnerId[64] = {};
    char partnerName[64] = {};
    bool active = true;
    bool focused = false;
    bool blink = false;
    InterWindow* frame = nullptr;
    InterWindow* colourBar = nullptr;
    InterWindow* iconWindow = nullptr;
    TextBox* label = nullptr;
    BoxMessage* lines = nullptr;
    EditBox* input = nullptr;
    ButtonClass* colourButton = nullptr;

private:
    void OnButton(int id);
    bool TopUnderCursor(InterWindow* w) const;

    InterMessenger* messenger_ = nullptr;
    rozu::cTexture* swatches_[kChatColours] = {};
    rozu::cTexture* icon_ = nullptr;
    std::string label_;
};
