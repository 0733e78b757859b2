/*
 * Runs timed and scrolling announcements from two queues of up to 64 entries, each packed at the
 * front of its array, so the first null slot marks the end. A queue owns what it is handed and
 * frees it even when it turns it away. Update messages move a display's clock and state on, and
 * draw messages paint from them; the banner also advances its queue while drawing, once a text has
 * left the strip. Chat copies of notices, the ceremony check and the list position go through the
 * callbacks in NoticeLinks. The pop-up stands apart: it keeps its own texts and reacts only to
 * clicks.
 */
#include "ui/NoticeChat.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "framework/MsgTable.h"
#include "platform/base/Clock.h"
#include "ui/ButtonClass.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/InterfaceTexture.h"
#include "ui/MessageUnit.h"
#include "ui/TextBox.h"
#include "ui/UiDraw.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "framework/LinkTables.h"

namespace {

// Pixels allowed per byte of text: widths are reckoned from the byte count, not measured from the
// font.
constexpr int kBannerCharWidth = 6;
constexpr int kSlideUnits = 200;  // banner clock units per slide (one second)
constexpr int kLineCharWidth = 6, kCeremonyCharWidth = 8;
constexpr int kCeremonyMaxLines = 23, kCeremonyLineBytes = 256;
constexpr uint32_t kSenderText = 2, kCountdownSenderText = 2556, kPopupTitleText = 1848;
const char* const kChatBoxPicture = "..\\datas\\interface\\DATA\\chat_box.bmp";

// Runs parallel to kPictures: DrawNotice finds the screen width here and uses the same index for
// the loaded picture, so both lists must keep one order.
constexpr int kPictureWidths[9] = {800, 960, 1024, 1088, 1280, 1360, 1600, 1680, 1920};
const char* const kPictures[9] = {
    "..\\datas\\interface\\DATA\\NoticeChat_2_800.png",
    "..\\datas\\interface\\DATA\\NoticeChat_2_960.png",
    "..\\datas\\interface\\DATA\\NoticeChat_2_1024.png",
    "..\\datas\\interface\\DATA\\NoticeChat_2_1088.png",
    "..\\datas\\interface\\DATA\\NoticeChat_2_1280.png",
    "..\\datas\\interface\\DATA\\NoticeChat_2_1360.png",
    "..\\datas\\interface\\DATA\\NoticeChat_2_1600.png",
    "..\\datas\\interface\\DATA\\NoticeChat_2_1680.png",
    "..\\datas\\interface\\DATA\\NoticeChat_2_1920.png",
};

// Shows or hides a frame without the fit-to-screen step of InterWindow::Show: the banner's
// frame stands partly off the screen while it slides.
int TextBytes(const char* text) {
    // Stops at 255 even if no terminator is found, so the count never reaches past the text array.
    return static_cast<int>(strnlen(text, kNoticeTextSize - 1));
}

// In a packed queue the index found is also the number of entries in front of the new one; -1
// means all 64 slots are taken.
template <class Entry>
int FirstFree(Entry* const (&entries)[kNoticeSlots]) {
    for (int i = 0; i < kNoticeSlots; ++i)
        if (!entries[i])
            return i;
    return -1;
}

// Frees entry i and moves the later ones down a slot, keeping the queue without gaps: A, B, C with
// i = 1 becomes A, C, null. A loop that removes at i must look at i again, since the follower now
// stands there.
template <class Entry>
void RemoveAt(Entry* (&entries)[kNoticeSlots], int i) {
    delete entries[i];
    for (int j = i; j + 1 < kNoticeSlots; ++j)
        entries[j] = entries[j + 1];
    entries[kNoticeSlots - 1] = nullptr;
}

}  // namespace

NoticeLinkSet& NoticeLinks() {
    // Built on the first call, so code that runs during static initialisation can already fill it
    // in.
    static NoticeLinkSet links;
    return links;
}

const char* MainBarPicture(int w) {
    switch (w) {
        case 800: return "..\\datas\\interface\\DATA\\main_interface_800.bmp";
        case 960: return "..\\datas\\interface\\DATA\\main_interface_960.bmp";
        case 1024: return "..\\datas\\interface\\DATA\\main_interface_1024.bmp";
        case 1088: return "..\\datas\\interface\\DATA\\main_interface_1088.bmp";
        case 1280: return "..\\datas\\interface\\DATA\\main_interface_1280.bmp";
        case 1360: return "..\\datas\\interface\\DATA\\main_interface_1360.bmp";
        case 1680: return "..\\datas\\interface\\DATA\\main_interface_1680.bmp";
        case 1920: return "..\\datas\\interface\\DATA\\main_interface_1920.bmp";
        // Serves 1600 as well as every width without a case of its own.
        default: return "..\\datas\\interface\\DATA\\main_interface_1600.bmp";
    }
}

// The write position never overtakes the read position, which is what makes working in place
// possible. The terminator is written only if there is room, so a full buffer with nothing removed
// is not overrun.
void StripNoticeMarks(char* text, int size) {
    // The text's code page has no multi-byte characters, so every byte stands alone.
    int out = 0;
    for (int i = 0; i < size && text[i]; ++i)
        if (text[i] != '\n' && text[i] != '^')
            text[out++] = text[i];
    if (out < size)
        text[out] = '\0';
}

// ---- banner -----------------------------------------------------------------------------------

NoticeBanner::NoticeBanner(OBJECT* newOwner) {
    classId = ObjectClassId::kInterface;
    layer = kInterBaseLayer;
    owner = newOwner;
    // Must come before the frame is made, which takes its place and size from the strip.
    ComputeStrip();
    // The frame starts one strip width to the left of its resting place, where the slide-in
    // begins.
    frame = InterWindow::InterWindowBare(stripX - stripW, stripY, stripW, stripH, this);
    frame->SetDragBar(false);
    frame->ShowCloseButton(false);
    frame->SetBackFill(true);
    frame->SetBackFillColor(kNoticeBoxColor);
    ShowFrame(frame, false);
    frame->AddControl(this);
    visible = 0;
}

NoticeBanner::~NoticeBanner() {
    for (BannerEntry*& e : entries) {
        delete e;
        e = nullptr;
    }
    DeleteOwnedObjects();
}

// Fits the strip between the right edge of the chat box picture and the screen edge, as tall as
// that picture and resting on the main bar. On an 800 x 600 screen with a 300 x 25 chat box and a
// bar 100 high, it is 500 wide and starts at (300, 475).
void NoticeBanner::ComputeStrip() {
    const int screenW = UiShell().ScreenWidth(), screenH = UiShell().ScreenHeight();
    int barH = 0, chatH = 0;
    ImageWidth(MainBarPicture(screenW), &barH);
    const int chatW = ImageWidth(kChatBoxPicture, &chatH);
    stripX = chatW;
    stripW = screenW - chatW;
    stripH = chatH;
    stripY = screenH - barH - chatH;
    x = stripX;
    y = stripY;
    width = stripW;
    height = stripH;
}

int NoticeBanner::QueuedCount() const {
    int n = 0;
    while (n < kNoticeSlots && entries[n])
        ++n;
    return n;
}

// Takes the entry over in every case: when the banner is disabled or full it is deleted at once,
// so the caller must not touch it afterwards.
void NoticeBanner::AddNotice(BannerEntry* entry) {
    if (!entry)
        return;
    const int slot = enabled ? FirstFree(entries) : -1;
    if (slot < 0) {
        delete entry;
        return;
    }
    entry->text[kNoticeTextSize - 1] = '\0';
    // Only a first value: Update or DrawNotice sets it again when the entry's pass begins.
    entry->start = clock;
    entries[slot] = entry;
}

// Hides the frame whichever way the switch goes; showing it is left to Update, once a notice waits
// and no slide is running. While disabled, OnMessage skips Update, so the clock stands still and
// the queue is kept.
void NoticeBanner::SetEnabled(bool on) {
    enabled = on;
    ShowFrame(frame, false);
}

intptr_t NoticeBanner::OnMessage(int kind, intptr_t param, intptr_t) {
    if (kind == UiMessageKind::kDraw && param == UiDrawPass::kMain) {
        // Text is drawn only when the strip is at rest in its place; during either slide the frame
        // moves without it.
        if (visible && frame->visible && slideStart == 0)
            DrawNotice();
    } else if (kind == UiMessageKind::kUpdate) {
        if (enabled)
            Update();
    } else if (kind == 1097) {
        Relayout();
    }
    return 1;
}

// Moves the banner through four states told apart by visible and slideStart: parked, sliding in,
// at rest, sliding out. A slideStart of 0 means no slide is running.
void NoticeBanner::Update() {
    clock = static_cast<uint32_t>(double(clock) + double(UiShell().FrameSeconds()) * 200.0);
    const int d = std::abs(static_cast<int32_t>(clock - slideStart));
    if (!visible && slideStart != 0) {
        // With stripX 300 and stripW 500 the frame goes from -200 through 50 at 100 units to 300
        // at 200 units.
        frame->x = d * stripW / kSlideUnits + stripX - stripW;
        if (d >= kSlideUnits) {
            frame->x = stripX;
            slideStart = 0;
            visible = 1;
            // Restarts the first text, so the time spent sliding in does not eat into its scroll.
            if (entries[0])
                entries[0]->start = clock;
        }
    } else if (visible && slideStart != 0) {
        // Leaves towards the right, then returns unseen to the parking place on the left, ready
        // for the next slide-in.
        frame->x = d * stripW / kSlideUnits + stripX;
        if (d >= kSlideUnits) {
            frame->x = stripX - stripW;
            slideStart = 0;
            visible = 0;
            ShowFrame(frame, false);
        }
    }
    if (entries[0]) {
        if (!frame->visible && slideStart == 0) {
            ShowFrame(frame, true, false);
            // A clock of 0 is stored as 1, since 0 would read as no slide.
            slideStart = clock ? clock : 1;
        }
        return;
    }
    // The queue is empty and the strip at rest, so the slide-out starts. Once it ends the frame is
    // hidden and this no longer applies.
    if (frame->visible && slideStart == 0)
        slideStart = clock;
}

// Scrolls the current text and, when it has left the strip, picks the next one, so the queue
// advances only while the banner is being drawn.
void NoticeBanner::DrawNotice() {
    UiDraw().WindowStates(true);
    if (current < 0 || current >= kNoticeSlots)
        current = 0;
    if (BannerEntry* e = entries[current]) {
        const int w = TextBytes(e->text) * kBannerCharWidth;
        // One pixel per 8 clock units, starting at the strip's right edge. With a strip from 300
        // to 800, a 50-byte text counts as 300 pixels wide and is done once textX falls below 0,
        // after 801 pixels or 6408 units.
        const uint32_t offset = (clock - e->start) / 8u;
        const int textX = stripX + stripW - static_cast<int>(offset);
        if (textX < stripX - w) {
            // A text with passes left gives way to the one behind it instead of repeating at once.
            // With A set to 2 passes and B to 1, the order is A, B, A. A count of 0 still gives
            // one pass.
            if (e->repeats > 1) {
                --e->repeats;
                ++current;
            } else {
                RemoveAt(entries, current);
            }
            // After a removal the follower already stands at current, so the search begins there;
            // finding nothing up to the end, it wraps to slot 0.
            int next = 0;
            for (int i = current; i < kNoticeSlots; ++i)
                if (entries[i]) {
                    next = i;
                    break;
                }
            current = next;
            if (entries[current])
                entries[current]->start = clock;
        } else {
            // Cuts the text box at the strip's right edge while the text is still coming in.
            const int right = textX + std::min(w, stripX + stripW - textX);
            DrawUiText(e->text, -1, textX + 1, stripY + 7, right + 1, stripY + 19,
                       UiTextFormat::kLeftTop, kNoticeShadowColor);
            DrawUiText(e->text, -1, textX, stripY + 6, right, stripY + 18, UiTextFormat::kLeftTop,
                       kNoticeTextColor);
        }
    }
    UiDraw().WindowStates(false);
}

void NoticeBanner::Relayout() {
    ComputeStrip();
    frame->width = stripW;
    frame->height = stripH;
    frame->y = stripY;
    // A strip still sliding in is parked here too; the next Update works out its place again from
    // the time passed.
    if (!visible)
        frame->x = stripX - stripW;
    else if (slideStart == 0)
        frame->x = stripX;
    else
        frame->x = std::abs(static_cast<int32_t>(clock - slideStart)) * stripW / kSlideUnits +
                   stripX;
}

// ---- notice line ------------------------------------------------------------------------------

NoticeChat::NoticeChat(OBJECT* newOwner) {
    classId = ObjectClassId::kInterface;
    layer = kInterBaseLayer;
    owner = newOwner;
    width = kNoticeLineWidth;
    height = kNoticeLineHeight;
    x = (UiShell().ScreenWidth() - kNoticeLineWidth) / 2;
    y = kNoticeLineY;
    frame = InterWindow::InterWindowBare(x, kNoticeLineY, kNoticeLineWidth, kNoticeLineHeight,
                                         this);
    frame->SetDragBar(false);
    frame->ShowCloseButton(false);
    // No fill from the frame, which stays shown even with an empty queue: DrawNotice paints a box
    // just as wide as the text.
    frame->SetBackFill(false);
    frame->SetBackFillColor(kNoticeBoxColor);
    ShowFrame(frame, true, false);
    frame->AddControl(this);
    visible = 1;
    for (int i = 0; i < 9; ++i)
        pictures[i] = UiShell().LoadInterfaceTexture(kPictures[i], true);
}

NoticeChat::~NoticeChat() {
    ClearNotices();
    for (rozu::cTexture*& t : pictures) {
        if (t)
            UiShell().UnloadTexture(t);
        t = nullptr;
    }
    DeleteOwnedObjects();
}

int NoticeChat::QueuedCount() const {
    int n = 0;
    while (n < kNoticeSlots && entries[n])
        ++n;
    return n;
}

void NoticeChat::ClearNotices() {
    for (NoticeEntry*& e : entries) {
        delete e;
        e = nullptr;
    }
}

void NoticeChat::PostToChat(const NoticeEntry& entry) {
    const uint32_t senderText = entry.key == kNoticeKeyCountdown ? kCountdownSenderText : kSenderText;
    char text[kNoticeTextSize];
    // Works on a copy because the entry is const and its last byte may not be a terminator.
    std::memcpy(text, entry.text, sizeof text);
    text[kNoticeTextSize - 1] = '\0';
    MessageUnit* unit = MessageUnit::MessageUnitNamed(MainTextTable().GetText(senderText), text,
                                                      kNoticeChatChannel, true, 0, 0xFFFFFFFFu);
    const auto& add = NoticeLinks().addMessageUnit;
    // The line belongs to the message list only if the callback returns true; otherwise it is
    // deleted here.
    if (!unit || !add || !add(unit))
        delete unit;
}

// Queues a notice behind the others, or during a ceremony sends an immediate one to chat alone.
// The entry is taken over in every case and deleted if it is not queued.
void NoticeChat::AddNotice(NoticeEntry* entry, bool immediate) {
    if (!entry)
        return;
    entry->text[kNoticeTextSize - 1] = '\0';
    const auto& ceremony = NoticeLinks().ceremonyMode;
    const bool ceremonyOn = ceremony && ceremony();
    if (ceremonyOn && immediate) {
        StripNoticeMarks(entry->text, kNoticeTextSize);
        PostToChat(*entry);
        delete entry;
        return;
    }
    // Outside a ceremony the notice is a single line, so its break marks go; during one they stay,
    // as DrawNotice splits the text at them.
    if (!ceremonyOn)
        StripNoticeMarks(entry->text, kNoticeTextSize);
    const int slot = FirstFree(entries);
    if (slot < 0) {
        delete entry;
        return;
    }
    // The start is put off by the durations of all entries ahead: behind notices of 5000 and 3000
    // ms it lies 8000 ms after the current clock.
    uint32_t wait = 0;
    for (int i = 0; i < slot; ++i)
        wait += entries[i]->duration;
    entry->start = clock + wait;
    entries[slot] = entry;
    // Only a notice that goes on show at once is copied to chat now; one that waits is copied by
    // DropFront when it reaches the front.
    if (slot == 0 && !ceremonyOn)
        PostToChat(*entry);
}

// Puts a notice ahead of the one on show, which resumes afterwards. During a ceremony it goes to
// chat alone.
void NoticeChat::PushNotice(NoticeEntry* entry) {
    if (!entry)
        return;
    entry->text[kNoticeTextSize - 1] = '\0';
    const auto& ceremony = NoticeLinks().ceremonyMode;
    if (ceremony && ceremony()) {
        PostToChat(*entry);
        delete entry;
        return;
    }
    const int n = QueuedCount();
    // Refuses at 63 entries, so the shift below always has a free slot to move into.
    if (n >= kNoticeSlots - 1) {
        delete entry;
        return;
    }
    for (int i = n; i > 0; --i) {
        entries[i] = entries[i - 1];
        // Moving the start keeps the time already shown: a notice 2000 ms into its 5000 is again
        // at about 2000 when a pushed one of 3000 ms has ended.
        entries[i]->start += entry->duration;
    }
    entry->start = clock;
    entries[0] = entry;
    PostToChat(*entry);
}

// Removes the first entry with this key, or with all set every one. Entries behind a removed
// waiting one start earlier by its duration.
void NoticeChat::RemoveNotice(int16_t key, bool all) {
    int i = 0;
    while (i < kNoticeSlots && entries[i]) {
        if (entries[i]->key != key) {
            ++i;
            continue;
        }
        if (i > 0) {
            const uint32_t d = entries[i]->duration;
            RemoveAt(entries, i);
            for (int j = i; j < kNoticeSlots && entries[j]; ++j)
                entries[j]->start -= d;
        } else {
            NoticeEntry* shown = entries[0];
            const uint32_t elapsed = clock - shown->start;
            for (int j = 1; j < kNoticeSlots && entries[j]; ++j)
                entries[j]->start -= elapsed;
            // The front entry is not deleted here: with a duration of 0 the next Update past its
            // start tick drops it through DropFront, which also begins the gap and posts the
            // follower to chat.
            shown->duration = 0;
            i = 1;
        }
        if (!all)
            return;
    }
}

// Styles other than 0 and 1 are ignored and leave the placement alone. Style 1 stands 100 pixels
// above the message list: a list top of 400 gives y 300.
void NoticeChat::SetStyle(int newStyle) {
    int newY;
    if (newStyle == 0) {
        newY = kNoticeLineY;
    } else if (newStyle == 1) {
        const auto& top = NoticeLinks().messageListTop;
        newY = (top ? top() : 0) - 100;
    } else {
        return;
    }
    style = newStyle;
    y = newY;
    frame->y = newY;
}

intptr_t NoticeChat::OnMessage(int kind, intptr_t param, intptr_t) {
    if (kind == UiMessageKind::kDraw && param == UiDrawPass::kMain)
        DrawNotice();
    else if (kind == UiMessageKind::kUpdate)
        Update();
    else if (kind == 1097)
        Relayout();
    return 1;
}

// Starts a pause in which DrawNotice shows no text, so that two notices in a row can be told
// apart.
void NoticeChat::DropFront() {
    RemoveAt(entries, 0);
    gapStart = platform::base::GetTickCount();
    if (entries[0] && entries[0]->text[0])
        PostToChat(*entries[0]);
}

void NoticeChat::Update() {
    clock = platform::base::GetTickCount();
    NoticeEntry* e = entries[0];
    if (!e)
        return;
    // Ends the pause at the first update more than 500 ms after the drop. The follower's showing
    // time is not held back by it.
    if (static_cast<uint32_t>(std::abs(static_cast<int32_t>(clock - gapStart))) > kNoticeGapMs)
        gapStart = 0;
    const uint32_t shown = static_cast<uint32_t>(std::abs(static_cast<int32_t>(clock - e->start)));
    if (shown > e->duration)
        DropFront();
}

void NoticeChat::DrawNotice() {
    UiDraw().WindowStates(true);
    const int screenW = UiShell().ScreenWidth();
    // The ceremony picture is drawn even with no notice queued, but only when the screen width
    // matches a listed one exactly.
    if (style == 1)
        for (int i = 0; i < 9; ++i)
            if (kPictureWidths[i] == screenW && pictures[i])
                DrawTexture(0, y, 0, 0, pictures[i], 255);
    if (const NoticeEntry* e = entries[0]; e && gapStart == 0) {
        const int n = TextBytes(e->text);
        if (style == 0) {
            // Leaves 12 pixels on each side of the text: 50 bytes on an 800 screen give a box 324
            // wide at x 238.
            const int w = n * kLineCharWidth + 24;
            const int bx = (screenW - n * kLineCharWidth - 24) / 2;
            DrawColorRect(bx, y, bx + w, y + kNoticeLineHeight, kNoticeBoxColor);
            DrawColorRect(bx + 1, y + 1, bx + w - 1, y + 2, kNoticeBorderColor);
            DrawColorRect(bx + 1, y + 18, bx + w - 1, y + 19, kNoticeBorderColor);
            DrawColorRect(bx + 1, y + 1, bx + 2, y + 19, kNoticeBorderColor);
            DrawColorRect(bx + w - 2, y + 1, bx + w - 1, y + 19, kNoticeBorderColor);
            DrawUiText(e->text, n, bx + 1, y + 5, bx + w + 1, y + 17, UiTextFormat::kCenter,
                       kNoticeShadowColor);
            DrawUiText(e->text, n, bx, y + 4, bx + w, y + 16, UiTextFormat::kCenter,
                       kNoticeTextColor);
        } else {
            const int w = n * kCeremonyCharWidth + 24;
            const int bx = (screenW - n * kCeremonyCharWidth - 24) / 2;
            int starts[kCeremonyMaxLines], lengths[kCeremonyMaxLines];
            int lines = 0, begin = 0;
            // Runs one step past the text so that the end closes the last line. Lines are kept as
            // offset and length into the entry's own text; those beyond 23 are not drawn.
            for (int i = 0; i <= n && lines < kCeremonyMaxLines; ++i) {
                if (i == n || e->text[i] == '\n' || e->text[i] == '^') {
                    starts[lines] = begin;
                    lengths[lines] = std::min(i - begin, kCeremonyLineBytes);
                    ++lines;
                    begin = i + 1;
                }
            }
            for (int k = 0; k < lines; ++k) {
                // Centres the block of 18-pixel rows on y + 57: three lines start at y + 30, 48
                // and 66. An empty line draws nothing but keeps its row.
                const int top = y + 57 - 9 * lines + 18 * k;
                if (lengths[k] > 0)
                    DrawUiText(e->text + starts[k], lengths[k], bx, top, bx + w, top + 18,
                               UiTextFormat::kCenter, 0xFFFFFFFFu);
            }
        }
    }
    UiDraw().WindowStates(false);
}

void NoticeChat::Relayout() {
    frame->width = kNoticeLineWidth;
    frame->height = kNoticeLineHeight;
    frame->x = (UiShell().ScreenWidth() - kNoticeLineWidth) / 2;
    if (style == 0) {
        y = kNoticeLineY;
    } else if (style == 1) {
        const auto& listY = NoticeLinks().messageListY;
        y = (listY ? listY() : 0) - 100;
    }
    frame->y = y;
}

// ---- pop-up -----------------------------------------------------------------------------------

NoticePopup::NoticePopup(OBJECT* newOwner) {
    classId = ObjectClassId::kInterface;
    layer = kInterBaseLayer;
    owner = newOwner;
    frame = InterWindow::InterWindowBare(5, 5, 5, 5, this);
    frame->SetDragBar(false);
    frame->ShowCloseButton(false);
    ShowFrame(frame, false);

    title = new TextBox(230, 62, UiTextFormat::kCenter, 80, 20, this);
    // The controls are given the addresses of the frame's x and y, so the frame must stay alive as
    // long as they use them.
    title->LinkParent(&frame->x, &frame->y);
    frame->AddControl(title);
    title->SetText(MainTextTable().GetText(kPopupTitleText));

    // The buttons belong to the pop-up's frame: they take no press while it is hidden.
    closeButton = ButtonClass::ButtonClassPlain(15, 15, 40, 40, this, 99);
    closeButton->LinkParent(&frame->x, &frame->y);
    UiShell().AddKeyHandler(UiInputCode::kMouseLeft, closeButton);
    closeButton->frame = frame;
    frame->AddControl(closeButton);

    nextButton = ButtonClass::ButtonClassPlain(237, 295, 302, 315, this, 98);
    nextButton->LinkParent(&frame->x, &frame->y);
    UiShell().AddKeyHandler(UiInputCode::kMouseLeft, nextButton);
    nextButton->frame = frame;
    frame->AddControl(nextButton);

    body = new InterSTATIC(200, 95, 0, 142, 190, this, false, 1);
    body->LinkParent(&frame->x, &frame->y);
    frame->AddControl(body);
}

NoticePopup::~NoticePopup() {
    // The texts are plain arrays from new[], so they are freed here, apart from the owned objects.
    ClearTexts();
    DeleteOwnedObjects();
}

void NoticePopup::AddText(char* newText) {
    if (!newText)
        return;
    if (count_ >= kNoticePopupTexts) {
        delete[] newText;
        return;
    }
    texts_[count_++] = newText;
}

void NoticePopup::ClearTexts() {
    for (int i = 0; i < count_; ++i) {
        delete[] texts_[i];
        texts_[i] = nullptr;
    }
    count_ = 0;
}

intptr_t NoticePopup::OnMessage(int kind, intptr_t param, intptr_t) {
    if (kind != UiMessageKind::kClick || !frame->visible)
        return 1;
    if (param == 99) {
        // Closing only hides the frame; texts and page number stay.
        ShowFrame(frame, false);
    } else if (param == 98) {
        // Pages count from 1, and 0 means none chosen yet. With three texts the clicks give 1, 2,
        // 3, 1; with none the page stays 0 and the body is left alone.
        ++page;
        // Past the last text the pages start again at the first.
        if (page > count_)
            page = count_ > 0 ? 1 : 0;
        if (page >= 1)
            body->SetText(texts_[page - 1], true);
    }
    return 1;
}

// ---- empty pop-up shell ---------------------------------------------------------------------

InterPopup::InterPopup(OBJECT* newOwner) {
    owner = newOwner;
}

InterPopup::~InterPopup() {
    DeleteOwnedObjects();
}

intptr_t InterPopup::OnMessage(int, intptr_t, intptr_t) {
    return 1;
}

// Each of these links is tested before it is called. Left empty, they mean that chat lines are
// deleted, no ceremony is on and the list position counts as 0.
CLIENT_LINK_TABLE(NoticeLinkSet, NoticeLinks(), addMessageUnit, ceremonyMode, messageListTop,
                  messageListY);
