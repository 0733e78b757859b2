#pragma once
// The small question box that feature windows keep ready: a bitmap frame centred near the top
// of the screen with a title, a message and up to three buttons, in one of ten layouts. The
// owner shows it with a formatted message and hears the answer as 1133.
#include <cstdint>

#include "framework/LogMgr.h"
#include "ui/INTERBASE.h"

class ButtonClass;
class InterSTATIC;
class InterWindow;
namespace rozu {
class cTexture;
}

namespace MsgBoxMessageKind {
constexpr int kAnswer = 1133;  // param the box's object slot, extra the answer
}

// Answers: 0..4 for the buttons with ids 1..5, 5 when the frame reported being closed.
constexpr int kMsgBoxClosedAnswer = 5;
constexpr int kMsgBoxTextSize = 260;
constexpr int kMsgBoxKinds = 10;

class InterMsgBox : public INTERBASE {
public:
    InterMsgBox(INTERBASE* owner, const char* message, const char* title, int kind,
                const char* bitmap);
    ~InterMsgBox() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void Build(INTERBASE* owner, const char* message, const char* title, int kind,
               const char* bitmap);
    // The format is applied only when its conversions fit the arguments; otherwise it is shown
    // as it is (a text-table entry with a stray "%s" never reads past the arguments). At most
    // 259 characters.
    template <typename... Args>
    void ShowMessage(const char* format, const Args&... args) {
        const TraceArg list[] = {TraceArg(args)..., TraceArg(0)};
        char text[kMsgBoxTextSize];
        FormatTraceText(format ? format : "", list, sizeof...(Args), text, sizeof text);
        ShowText(text);
    }
    // ShowMessage with a finished text.
    void ShowText(const char* text);
    void SetMessage(const char* text);
    void SetTitle(const char* text);
    void SetTitleColor(int alpha, int red, int green, int blue);
    void SetTitlePos(int x, int y);
    void Show(bool show);
    void Hide() { Show(false); }
    bool IsShown() const;
    InterWindow* GetWindow() const { return frame_; }
    bool NotifyOwner(int kind, intptr_t param, intptr_t extra);

    ButtonClass* ButtonById(int id) const {
        return id >= 1 && id <= 5 ? buttons_[id - 1] : nullptr;
    }
    InterSTATIC* MessageText() const { return message_; }
    InterSTATIC* TitleText() const { return title_; }

private:
    bool pressed_ = false;
    rozu::cTexture* background_ = nullptr;
    InterWindow* frame_ = nullptr;
    ButtonClass* buttons_[5] = {};
    InterSTATIC* message_ = nullptr;
    InterSTATIC* title_ = nullptr;
    INTERBASE* owner_ = nullptr;
};

// The bitmap of a kind ("..\datas\interface\..."); every kind outside the table takes the
// plain login box.
const char* MsgBoxBitmap(int kind);
