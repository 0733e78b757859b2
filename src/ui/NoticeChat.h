#pragma once
// The three announcement displays of the notice window: the timed notice line near the top of
// the screen (or over the ceremony picture above the chat list), the scrolling banner above the
// main bar, and a paging pop-up. Entries are allocated by the caller and owned by the display
// from the moment they are handed over.
#include <cstdint>
#include <functional>

#include "ui/INTERBASE.h"

class InterWindow;
class MessageUnit;
class TextBox;
class ButtonClass;
class InterSTATIC;
namespace rozu {
class cTexture;
}

constexpr int kNoticeSlots = 64;
constexpr int kNoticeTextSize = 256;
constexpr int16_t kNoticeKeyOrdinary = 8;
constexpr int16_t kNoticeKeyCountdown = 150;
constexpr int kNoticeLineWidth = 796, kNoticeLineHeight = 20, kNoticeLineY = 90;
constexpr uint32_t kNoticeGapMs = 500;
constexpr uint32_t kNoticeBoxColor = 0x78000000u;
constexpr uint32_t kNoticeBorderColor = 0x96FFFFFFu;
constexpr uint32_t kNoticeTextColor = 0xFFFFFF00u;
constexpr uint32_t kNoticeShadowColor = 0xFF000000u;
constexpr int kNoticeChatChannel = 8;
constexpr int kNoticePopupTexts = 64;

struct NoticeEntry {
    char text[kNoticeTextSize] = {};
    int16_t key = kNoticeKeyOrdinary;
    uint32_t duration = 0;  // ms on show
    uint32_t start = 0;     // tick from which the showing time counts
};

struct BannerEntry {
    char text[kNoticeTextSize] = {};
    uint16_t unused = 0;
    uint32_t start = 0;    // banner clock at which the current pass began
    uint16_t repeats = 0;  // passes still to scroll
};

// What the displays need of the windows above them, filled at start-up.
struct NoticeLinkSet {
    // Hands a chat line to the chat window's message list; true when it took the line.
    std::function<bool(MessageUnit*)> addMessageUnit;
    // The chat window is in the wedding ceremony mode.
    std::function<bool()> ceremonyMode;
    // The top edge and the y of the chat window's message list (style 1 placement).
    std::function<int()> messageListTop;
    std::function<int()> messageListY;
};
NoticeLinkSet& NoticeLinks();

// The main bar picture the banner measures for a screen width.
const char* MainBarPicture(int screenWidth);

class NoticeBanner : public INTERBASE {
public:
    explicit NoticeBanner(OBJECT* owner);
    ~NoticeBanner() override;
    void AddNotice(BannerEntry* entry);
    void SetEnabled(bool on);
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    void Update();
    void DrawNotice();
    void Relayout();
    int QueuedCount() const;

    InterWindow* frame = nullptr;
    BannerEntry* entries[kNoticeSlots] = {};
    uint32_t clock = 0;
    int32_t current = 0;
    uint32_t slideStart = 0;
    uint8_t enabled = 1;
    int32_t stripX = 0, stripY = 0, stripW = 0, stripH = 0;

private:
    void ComputeStrip();
};

class NoticeChat : public INTERBASE {
public:
    explicit NoticeChat(OBJECT* owner);
    ~NoticeChat() override;
    void AddNotice(NoticeEntry* entry, bool immediate);
    void PushNotice(NoticeEntry* entry);
    void RemoveNotice(int16_t key, bool all);
    void ClearNotices();
    void SetStyle(int style);
    void PostToChat(const NoticeEntry& entry);
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    void Update();
    void DrawNotice();
    void Relayout();
    int QueuedCount() const;

    InterWindow* frame = nullptr;
    NoticeEntry* entries[kNoticeSlots] = {};
    uint32_t clock = 0;
    uint32_t gapStart = 0;
    int32_t style = 0;
    rozu::cTexture* pictures[9] = {};

private:
    void DropFront();
};

class NoticePopup : public INTERBASE {
public:
    explicit NoticePopup(OBJECT* owner);
    ~NoticePopup() override;
    // Takes the text (allocated with new[]); null is ignored, and a full list frees it.
    void AddText(char* text);
    void ClearTexts();
    int TextCount() const { return count_; }
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    InterWindow* frame = nullptr;
    TextBox* title = nullptr;
    ButtonClass* closeButton = nullptr;
    ButtonClass* nextButton = nullptr;
    InterSTATIC* body = nullptr;
    uint16_t page = 0;

private:
    char* texts_[kNoticePopupTexts] = {};
    int count_ = 0;
};

// An empty pop-up shell beside the notice displays: it owns nothing and answers every message
// with 1, doing nothing.
class InterPopup : public INTERBASE {
public:
    explicit InterPopup(OBJECT* owner);
    ~InterPopup() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
};

// Removes every line feed and "^" from the text in place.
void StripNoticeMarks(char* text, int size);
