/*
 * Keeps chat lines in a ring, wraps them to the box width and draws the rows that fit beside a
 * slider, under an optional strip of tabs that hides channels. AddMessage takes a line over, and a
 * draw message runs Draw, which walks the ring, asks Filtered and Wrap about the lines and places
 * their rows. The result is kept under a key of its inputs, so an unchanged box repeats it without
 * a walk. Lines may be deleted from outside, so a stored pointer is checked by table slot and
 * serial before use. Draw also leaves the row totals and text width from which the next Draw
 * starts. Dragging the top edge resizes the box, after which slider and strip are placed again.
 */
#include "ui/controls/BoxMessage.h"

#include <cstdlib>
#include <cstring>

#include "core/Texture.h"
#include "framework/ObjectList.h"
#include "ui/ButtonClass.h"
#include "ui/CheckBoxes.h"
#include "ui/ControlPlacement.h"
#include "ui/InterWindow.h"
#include "ui/InterfaceLinks.h"
#include "ui/MessageUnit.h"
#include "ui/TextBox.h"
#include "ui/UiDraw.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"

namespace {

constexpr const char* kStripBackImage = "..\\datas\\interface\\DATA\\Chat_Back.bmp";
constexpr const char* kTabImageFormat = "..\\datas\\interface\\DATA\\Chat_%d.bmp";
constexpr const char* kThumbImage = "..\\datas\\interface\\DATA\\scrollbar_o.bmp";
constexpr const char* kChatBoxImage = "..\\datas\\interface\\DATA\\chat_box.bmp";
constexpr const char* kMainBarImage = "..\\datas\\interface\\DATA\\main_interface_1024.bmp";
constexpr const char* kMainBarAltImage = "..\\datas\\interface\\DATA\\main_interface_1024_asc.bmp";
constexpr int kRowTextLimit = kBoxMessageRowText - 1;
constexpr int kDragBand = 17;
constexpr int kHoverStrip = 12;
// A press higher on the screen than this is recorded as if it were at 40.
constexpr int kMinDragY = 40;
// The least distance kept between the top and bottom of the box during a drag, not a screen
// position.
constexpr int kTopFloor = 12;
constexpr int kDockedHeight = 128;
constexpr int kDockedTextHeight = 120;
constexpr int kTopEdge = 3;

// Indexed by channel number, so the order matters; an entry left out would be filled with zero,
// not white.
constexpr uint32_t kChannelColors[kBoxMessageChannels] = {
    0xFFFFFFFF, 0xFF00C832, 0xFFFC954A, 0xFFFF96C8, 0xFFFFFF00, 0xFFB45A00, 0xFFFFFF00,
    0xFFFFFFFF, 0xFFFFFF00, 0xFF7878FF, 0xFF80FFFF, 0xFFFFFFFF, 0xFFFF3232, 0xFF00FFFF,
    0xFF658FDF, 0xFF848484, 0xFF7878FF, 0xFF7878FF, 0xFF7878FF, 0xFFCCCCCC, 0xE1CC0000,
    0xFFCC6600, 0xFFCC9900, 0xFF339900, 0xFF0099CC, 0xFF3300CC, 0xE1990099, 0xFFFFFFFF,
};

// The tab a channel's lines follow; -1 for channels the strip never hides.
int TabOfChannel(int channel) {
    // Channels 2 and 3 cross over to tabs 3 and 2, and nine channels share tab 6. The result
    // indexes the tab array directly, so a new case must name an existing tab.
    switch (channel) {
        case 0:
            return 0;
        case 1:
            return 1;
        case 2:
            return 3;
        case 3:
            return 2;
        case 4:
            return 4;
        case 5:
            return 5;
        case 6:
        case 9:
        case 11:
        case 12:
        case 13:
        case 16:
        case 17:
        case 18:
        case 27:
            return 6;
        default:
            return -1;
    }
}

// Writes the low byte first whatever the machine's byte order: 0xFFFF becomes FF FF 00 00.
void PutU32(std::FILE* f, uint32_t v) {
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16),
                                static_cast<unsigned char>(v >> 24)};
    std::fwrite(b, 1, 4, f);
}

}  // namespace

uint32_t ChatChannelColor(int channel) {
    return channel >= 0 && channel < kBoxMessageChannels ? kChannelColors[channel] : 0xFFFFFFFFu;
}

// The given y is the top edge of a box that grows down, but the bottom edge of one that grows up.
// The height is the line rows plus 8, a margin of 4 above and below, which the drag limits in
// OnHeld count again.
BoxMessage::BoxMessage(int nx, int ny, int w, int lines, bool growsDown, INTERBASE* owner) {
    goneChecked_ = MessageUnit::DestroyedCount();
    const int h = lines * kBoxMessageLineHeight + 8;
    PlaceControl(*this, ObjectClassId::kBoxMessage, 16, owner, nx, ny, w, h);
    left_ = nx;
    right_ = nx + w;
    growsDown_ = growsDown ? 1 : 0;
    top_ = growsDown ? ny : ny - h;
    bottom_ = growsDown ? ny + h : ny;
    textWidth_ = w - 8;
    textAreaHeight_ = lines * kBoxMessageLineHeight;
    visibleRows_ = lines;
    textX_ = left_ + ImageWidth(kThumbImage) + 4;
    // The place of the first row: just under the top edge when growing down, or the bottom row,
    // from which older lines stack upward.
    textY_ = growsDown ? top_ + 4 : bottom_ - 14;
    const int sx = growsDown ? right_ + 4 : nx + 7;
    slider_ =
        new SliderCtrl(sx, top_ + 19, 17, lines * kBoxMessageLineHeight - 27, 1, this, nullptr);
    UiShell().AddKeyHandler(UiInputCode::kMouseLeft, slider_);
    slider_->Enable(true);
    // Position 100 is the newest end of the list in both directions.
    slider_->SetPos(100);
    LayoutSlider();
}

BoxMessage::~BoxMessage() {
    for (int i = 0; i < kBoxMessageLines; ++i)
        if (!Live(i))
            messages_[At(i)] = nullptr;
    // Finds the lines through the owner that AddMessage set. Pointers to lines deleted here are
    // stale afterwards, so the loop below must test the slot mark and delete only those that never
    // had a table slot.
    DeleteOwnedObjects();
    // Lines the object table could not take are not found by the owner walk.
    for (int i = 0; i < kBoxMessageLines; ++i)
        if (messages_[i] && lineSlots_[i] == kNoSlot)
            delete messages_[i];
}

bool BoxMessage::Live(int slot) const {
    const int p = At(slot);
    MessageUnit* unit = messages_[p];
    if (!unit)
        return false;
    const int32_t at = lineSlots_[p];
    if (at == kNoSlot)
        return true;  // never in the table: nothing can have deleted it behind the box
    // A slot taken from the table is inside it; read in place, as every draw asks every line.
    OBJECT* held = at >= 0 && at < kObjectListSize ? ObjectList().At(at) : nullptr;
    // The table slot may since have been given to another object, even one at the same address, so
    // the serial must match as well as the pointer.
    return held == unit && held->Serial() == lineSerials_[p];
}

// Drops the box's record of a line without deleting it. Raising the change count makes the next
// Draw lay out again instead of repeating rows of a line that is gone.
void BoxMessage::Forget(int slot) {
    ++lineChanges_;
    const int p = At(slot);
    messages_[p] = nullptr;
    lineSlots_[p] = kNoSlot;
    lineSerials_[p] = 0;
    ClearWrap(slot);
}

// The checked way to read a line: it gives null for a slot out of range, an empty slot or a line
// deleted elsewhere, and forgets the last kind on the way.
MessageUnit* BoxMessage::Line(int slot) {
    if (slot < 0 || slot >= kBoxMessageLines)
        return nullptr;
    if (messages_[At(slot)] && !Live(slot))
        Forget(slot);
    return messages_[At(slot)];
}

void BoxMessage::ForgetGoneLines() {
    // The count covers message units destroyed anywhere, so while it stands still no line of this
    // box can have gone and the scan is skipped.
    if (goneChecked_ == MessageUnit::DestroyedCount())
        return;
    for (int i = 0; i < kBoxMessageLines; ++i)
        if (messages_[At(i)] && !Live(i))
            Forget(i);
    goneChecked_ = MessageUnit::DestroyedCount();
}

// Deletes a live line the box drops. Its own deletion is the only one counted meanwhile, so
// the other lines need no look when the count stood where it was last checked.
void BoxMessage::DeleteLine(int slot) {
    MessageUnit* unit = messages_[At(slot)];
    if (!unit)
        return;
    const uint32_t before = MessageUnit::DestroyedCount();
    delete unit;
    if (goneChecked_ == before && MessageUnit::DestroyedCount() == before + 1)
        goneChecked_ = before + 1;
}

// The box owns the line from here on and deletes it when it is pushed out. Gone lines are
// forgotten first, because the code below takes any pointer that is not null for a live line.
void BoxMessage::AddMessage(MessageUnit* unit) {
    if (!unit)
        return;
    ForgetGoneLines();
    // The dropped line's place, with its wrapped rows, serves the new one.
    int slot;
    // Growing up, slot 0 is the newest line. The head steps back by one, so the place just emptied
    // at the end becomes slot 0 and every other line moves up one slot without being copied.
    if (!growsDown_) {
        DeleteLine(kBoxMessageLines - 1);
        head_ = Ring(head_, kBoxMessageLines - 1);
        slot = 0;
    } else if (messages_[At(kBoxMessageLines - 1)]) {
        // Growing down, the last slot is the newest once the ring is full. The oldest line in slot
        // 0 goes and the head steps forward, which turns its place into the last slot.
        DeleteLine(0);
        head_ = Ring(head_, 1);
        slot = kBoxMessageLines - 1;
    } else {
        // The last slot is known to be empty here, so the search ends inside the ring.
        slot = 0;
        while (messages_[At(slot)])
            ++slot;
    }
    const int p = At(slot);
    messages_[p] = unit;
    // Taken now, while the line is certainly alive; Live compares against these later without
    // touching the line itself.
    lineSlots_[p] = unit->slotIndex;
    lineSerials_[p] = unit->Serial();
    ClearWrap(slot);
    // Values to stand until the next Draw wraps and places the line.
    unit->rowCount = 1;
    unit->nameX = unit->rowX;
    unit->nameY = unit->rowY;
    unit->owner = this;
    ++lineChanges_;
}

void BoxMessage::DeleteAllMessages() {
    for (int i = 0; i < kBoxMessageLines; ++i) {
        // A line deleted elsewhere must not be deleted twice, so only live ones are, while every
        // slot is forgotten either way.
        if (Live(i))
            delete messages_[At(i)];
        Forget(i);
    }
}

// Edge 3, the top, is the one a press looks at. An edge number outside 0 to 3 is ignored.
void BoxMessage::SetResizeEdge(int edge, bool on) {
    if (edge < 0 || edge > 3)
        return;
    edges_[edge] = on ? 1 : 0;
    if (on)
        resizing_ = true;
}

// Counted in text lines and applied while the top edge is dragged; zero switches that limit off.
void BoxMessage::SetLineLimits(int minimum, int maximum) {
    minLines_ = minimum;
    maxLines_ = maximum;
}

// Does nothing for a box attached to a frame or when the strip already exists. Until it has run,
// Filtered hides no channel.
void BoxMessage::CreateFilterTabs() {
    if (attachedFrame || strip_)
        return;
    stripW_ = ImageWidth(kStripBackImage, &stripH_);
    char path[64];
    std::snprintf(path, sizeof path, kTabImageFormat, 1);
    tabW_ = ImageWidth(path, &tabH_);
    strip_ = InterWindow::InterWindowBare(right_ - stripW_, top_ - stripH_, stripW_, stripH_, this);
    AddFrameKeyHandler(UiInputCode::kMouseLeft, strip_);
    strip_->ShowCloseButton(false);
    strip_->SetBackFill(false);
    strip_->SetDragBar(false);
    strip_->visible = 1;
    strip_->ClearLayer();
    stripBack_ = UiShell().LoadInterfaceTexture(kStripBackImage, true);
    for (int i = 0; i < kBoxMessageTabs; ++i) {
        std::snprintf(path, sizeof path, kTabImageFormat, i + 1);
        tabImages_[i] = UiShell().LoadInterfaceTexture(path, true);
        CCheckBaks* tab = new CCheckBaks;
        // Relative to the strip, which is set as the parent below: tab 0 stands at 23, tab 2 at 23
        // + 86 = 109. The pictures are numbered from 1, the tabs from 0.
        const int tx = 23 + 43 * i, ty = 3;
        tab->Create(tx, ty, tx + tabW_, ty + tabH_, this, 0, nullptr, nullptr, nullptr);
        UiShell().AddKeyHandler(UiInputCode::kMouseLeft, tab);
        tab->SetParent(&strip_->x, &strip_->y, strip_, true, true, true);
        tab->SetToolTip("");
        tab->visible = 1;
        tab->SetCheck(true);
        strip_->AddControl(tab);
        tabs_[i] = tab;
    }
    // Tabs 1 and 5 start off, so channels 1 and 5 are hidden at first; SetLayoutMode restores the
    // same choice.
    tabs_[1]->SetCheck(false);
    tabs_[5]->SetCheck(false);
}

void BoxMessage::PlaceFilterTabs() {
    if (attachedFrame || !strip_ || !stripBack_)
        return;
    strip_->x = right_ - stripW_;
    strip_->y = top_ - stripH_;
    strip_->width = stripW_;
    strip_->height = stripH_;
}

void BoxMessage::CheckAllFilterTabs() {
    for (CCheckBaks* tab : tabs_)
        if (tab)
            tab->SetCheck(true);
}

// Mode 0 docks the box at the chat picture's width above the main bar, with tabs; mode 1 spans the
// screen over a black back, with strip and tabs hidden. Any other mode keeps the geometry and only
// resets the tab checks.
void BoxMessage::SetLayoutMode(int mode) {
    int chatH = 0, barH = 0;
    ImageWidth(kChatBoxImage, &chatH);
    const int chatW = ImageWidth(kChatBoxImage);
    ImageWidth(AlternateMainBarLook() ? kMainBarAltImage : kMainBarImage, &barH);
    const int sh = UiShell().ScreenHeight();
    if (mode == 0 || mode == 1) {
        left_ = 0;
        right_ = width = textWidth_ = mode == 0 ? chatW : UiShell().ScreenWidth();
        height = kDockedHeight;
        textAreaHeight_ = kDockedTextHeight;
        bottom_ = mode == 0 ? sh - barH - chatH : sh - chatH;
        top_ = bottom_ - kDockedHeight;
        textY_ = bottom_ - 14;
        if (strip_)
            strip_->y = bottom_ - stripH_ - kDockedHeight;
        for (CCheckBaks* tab : tabs_)
            if (tab)
                tab->visible = mode == 0 ? 1 : 0;
        backgroundColor = mode == 0 ? kBoxMessageBack : 0xFF000000u;
        filterStripHidden = mode == 0 ? 0 : 1;
        if (strip_)
            strip_->visible = mode == 0 ? 1 : 0;
    }
    for (int i = 0; i < kBoxMessageTabs; ++i)
        if (tabs_[i])
            tabs_[i]->SetCheck(i != 1 && i != 5);
    if (mode == 0 || mode == 1)
        LayoutSlider();
}

// The edges, the text origin and the strip hold absolute positions, so all must move by the same
// amount; the slider is then placed from the new top.
void BoxMessage::MoveVertically(int dy) {
    y += dy;
    top_ += dy;
    bottom_ += dy;
    textY_ += dy;
    if (strip_)
        strip_->y += dy;
    LayoutSlider();
}

// Call after any change to left_, top_ or height, since the slider's place and length are derived
// from them.
void BoxMessage::LayoutSlider() {
    textAreaHeight_ = height;
    if (slider_)
        slider_->SetRect(left_ + 6, top_ + 10, slider_->width, height - 26);
}

bool BoxMessage::Filtered(int channel) const {
    if (attachedFrame || !strip_)
        return false;
    // These two channels are hidden whatever the tabs say, but only in a box that has a strip and
    // no frame.
    if (channel == 14 || channel == 204)
        return true;
    const int tab = TabOfChannel(channel);
    // A channel without a tab, or whose tab was not made, stays visible.
    return tab >= 0 && tabs_[tab] && !tabs_[tab]->checked;
}

// A line's texts are written once, when it is made (its serial names it), and measured then:
// the same line at the same widths wraps as it did, without reading its text again. Every draw
// walks all the lines, so this inline check is the whole cost of a line that is not shown.
inline const BoxMessage::WrapKey& BoxMessage::Wrap(int slot, MessageUnit* unit) {
    const WrapKey& k = wrapKeys_[At(slot)];
    if (k.serial == unit->Serial() && k.textWidth == textWidth_ && k.nameWidth == unit->nameWidth &&
        k.unitWidth == unit->textWidth)
        return k;
    return Rewrap(slot, unit);
}

const BoxMessage::WrapKey& BoxMessage::Rewrap(int slot, MessageUnit* unit) {
    WrapKey& k = wrapKeys_[At(slot)];
    Wrapped& w = wrapped_[At(slot)];
    const char* text = unit->lineText;
    const size_t length = strnlen(text, sizeof unit->lineText);
    k = WrapKey{};
    w = Wrapped{};
    k.serial = unit->Serial();
    k.textWidth = textWidth_;
    k.nameWidth = unit->nameWidth;
    k.unitWidth = unit->textWidth;
    w.textLength = length;
    if (textWidth_ <= 0 || unit->textWidth <= textWidth_) {
        // A width of zero or less cannot hold any row: the text stays one row.
        k.rows = 1;
        w.row[0].assign(text, length < size_t(kRowTextLimit) ? length : size_t(kRowTextLimit));
        return k;
    }
    // A count made from the whole width before any character is placed: 500 in a box of 200 gives
    // 2 + 1 = 3 rows, and so does exactly 400. Draw reserves height for this many rows even if the
    // last stays empty.
    int rows = unit->textWidth / textWidth_ + 1;
    if (rows > kBoxMessageRows)
        rows = kBoxMessageRows;
    k.rows = rows;
    size_t pos = 0;
    for (int r = 0; r < rows && pos < length; ++r) {
        // Rows after the first are indented by the name width plus 7, as Draw places them, so they
        // hold that much less.
        const int room = textWidth_ - (r > 0 ? unit->nameWidth + 7 : 0);
        std::string& row = w.row[r];
        while (pos < length) {
            const unsigned char c = static_cast<unsigned char>(text[pos]);
            // A byte from 0x80 to 0xFE leads a two-byte character, and both bytes are taken
            // together so that a row never ends in half of one. At the end of the text only what
            // remains is taken.
            size_t n = c >= 0x80 && c <= 0xFE ? 2 : 1;
            if (pos + n > length)
                n = length - pos;
            if (row.size() + n > size_t(kRowTextLimit))
                break;
            std::string next = row;
            next.append(text + pos, n);
            // The character that does not fit starts the next row; a row too narrow for any
            // character stays empty.
            int measured = 0, ignored = 0;
            MeasureUiText(next.c_str(), static_cast<int>(next.size()), &measured, &ignored);
            if (measured > room)
                break;
            row.swap(next);
            pos += n;
        }
    }
    return k;
}

void BoxMessage::Draw() {
    BeginInterfaceImages();
    const int fx = attachedFrame ? attachedFrame->x : 0, fy = attachedFrame ? attachedFrame->y : 0;
    const int boxL = left_ + fx, boxT = top_ + fy, boxR = right_ + fx, boxB = bottom_ + fy;
    if (!attachedFrame)
        DrawColorRect(boxL, boxT, boxR, boxB, backgroundColor);
    if (slider_ && slider_->IsEnabled()) {
        // Text is shifted by fx and fy by hand, while the slider follows the frame through this
        // link.
        if (attachedFrame)
            slider_->LinkParent(&attachedFrame->x, &attachedFrame->y);
        sliderWidth_ = slider_->width;
    }
    if (!attachedFrame && strip_ && !filterStripHidden) {
        const int sx = right_ - stripW_, sy = top_ - stripH_;
        DrawColorRect(sx, sy, right_, top_, backgroundColor);
        // Over the strip's own rectangle: its picture stretched to power-of-two sides reached
        // past the strip over the lines and over what stands beside the chat.
        DrawTextureScaled(sx, sy, stripW_, stripH_, stripBack_, 255);
        for (int i = 0; i < kBoxMessageTabs; ++i)
            if (tabs_[i] && tabs_[i]->checked)
                DrawTexture(tabs_[i]->ScreenX(), tabs_[i]->ScreenY(), 0, 0, tabImages_[i], 255);
    }
    ChatWindowLink& chat = ChatWindowLinks();
    const bool links = InterfaceManagerLinks().Exists() && chat.Exists();
    if (links)
        chat.ResetTextLinks();

    int pos = 0, step = 1;
    if (slider_ && (slider_->IsEnabled() || slider_->Pressed())) {
        pos = slider_->GetPos();
        step = slider_->GetStep();
    }
    // The step is a divisor below. The quotient in EndDraw comes to 0 once more than a hundred
    // rows are hidden.
    if (step == 0)
        step = 1;
    scrollPos_ = pos;
    scrollStep_ = step;
    // From the previous walk's totals, since this one has not counted yet. The total leaves out
    // filtered lines.
    const int hidden = std::abs(visibleRows_ - totalRows_);
    LayoutKey key;
    key.lineChanges = lineChanges_;
    key.linesGone = MessageUnit::DestroyedCount();
    key.filters = FilterBits();
    key.fx = fx;
    key.fy = fy;
    key.textX = textX_;
    key.textY = textY_;
    key.boxT = boxT;
    key.boxB = boxB;
    key.textWidth = textWidth_;
    key.pos = pos;
    key.step = step;
    key.hidden = hidden;
    key.growsDown = growsDown_;
    key.textFormat = textFormat;
    key.links = links;
    if (laidOutValid_ && key == laidOut_) {
        // Nothing the walk reads has changed: the same rows at the same places, and every
        // line's place and visibility as the last walk wrote them.
        DrawShownRows(links);
        EndDraw();
        return;
    }
    shownRows_.clear();
    // The scroll's quotients are the same for every line: two divisions a draw, not a line.
    const int scrolled = (100 - pos) / step;
    const int hiddenShift = scrolled == 0 ? 0 : (hidden * kBoxMessageLineHeight) / scrolled;
    int acc = 0, drawn = 0;
    for (int slot = 0; slot < kBoxMessageLines; ++slot) {
        MessageUnit* unit = Line(slot);
        if (!unit)
            continue;
        // Cleared for filtered lines too, and set again only when at least one row is really
        // drawn.
        unit->visible = 0;
        if (Filtered(unit->channel))
            continue;
        unit->rowX = textX_ + fx;
        unit->rowY = textY_ + fy;
        const int rows = Wrap(slot, unit).rows;
        unit->rowCount = rows;
        int y0;
        if (!growsDown_) {
            // At position 100 a one-row line in slot 0 sits at textY_, and a two-row line after it
            // starts two rows higher. With ten rows hidden the step is 20, so position 80 moves
            // all lines down one row; at 0 the quotient would be only 5, so the hidden count is
            // used to reach the oldest line.
            if (pos == 0)
                y0 = textY_ + (hidden + 1 - rows - acc) * kBoxMessageLineHeight;
            else
                y0 = textY_ + (scrolled - rows - acc + 1) * kBoxMessageLineHeight;
        } else if (pos == 100) {
            // Raises the list by the hidden rows so that its end shows: with 3 hidden, the line
            // that has 3 rows before it lands on textY_.
            y0 = textY_ + (acc - hidden) * kBoxMessageLineHeight;
        } else if (pos == 0) {
            y0 = textY_ + acc * kBoxMessageLineHeight;
        } else {
            // A step larger than the distance left gives a quotient of 0, as at position 95 with
            // step 10, and is laid out like position 100.
            y0 = scrolled == 0 ? textY_ + (acc - hidden) * kBoxMessageLineHeight
                               : textY_ + acc * kBoxMessageLineHeight - hiddenShift;
        }
        y0 += fy;
        acc += rows;
        const uint32_t color = unit->useOwnColor ? unit->ownColor : ChatChannelColor(unit->channel);
        const int th = unit->textHeight;
        for (int j = 0; j < rows; ++j) {
            const int yj = y0 + (th + 3) * j;
            const int xj = unit->rowX + (j > 0 ? unit->nameWidth + 7 : 0);
            const int bottom = yj + th - 2;
            const int top = growsDown_ ? yj : yj - 2;
            // A row is drawn whole or not at all. Skipped rows are still in acc, which is how the
            // total comes to exceed the drawn count and EndDraw knows there is something to
            // scroll.
            if (top < boxT + 4 || bottom > boxB)
                continue;
            if (j == 0) {
                unit->nameX = xj;
                unit->nameY = top;
            }
            const std::string& row = wrapped_[At(slot)].row[j];
            DrawUiText(row.c_str(), static_cast<int>(row.size()), xj, yj, unit->rowX + textWidth_,
                       yj + th, textFormat, color);
            ++drawn;
            if (links)
                chat.AddTextLinkLine(slot, row.c_str(), xj, top, unit->rowX + textWidth_, bottom);
            shownRows_.push_back(
                {slot, j, xj, yj, unit->rowX + textWidth_, yj + th, top, bottom, color});
            unit->visible = 1;
        }
    }
    // The key holds the hidden count and text width this walk used. Both may change just below,
    // and then the next Draw finds a different key and lays out again until they settle.
    laidOut_ = key;
    laidOut_.lineChanges = lineChanges_;  // the lines the walk found gone are forgotten now
    laidOutValid_ = true;
    textWidth_ = right_ - sliderWidth_ - left_ - 8;
    totalRows_ = acc;
    visibleRows_ = drawn;
    EndDraw();
}

// Repeats the last walk from stored places and wrapped text without touching the message units.
// The slots still fit because any added or forgotten line changes the key. Text links are
// registered again, as Draw resets them each time.
void BoxMessage::DrawShownRows(bool links) {
    ChatWindowLink& chat = ChatWindowLinks();
    for (const ShownRow& r : shownRows_) {
        const std::string& row = wrapped_[At(r.slot)].row[r.row];
        DrawUiText(row.c_str(), static_cast<int>(row.size()), r.x, r.y, r.right, r.textBottom,
                   textFormat, r.color);
        if (links)
            chat.AddTextLinkLine(r.slot, row.c_str(), r.x, r.top, r.right, r.bottom);
    }
}

uint32_t BoxMessage::FilterBits() const {
    if (attachedFrame || !strip_)
        return 1u << 31;  // nothing is filtered
    uint32_t bits = 0;
    // Two bits a tab, so that a missing tab (0), a checked one (1) and an unchecked one (2)
    // differ: tab 1 adds 4 when checked and 8 when not.
    for (int i = 0; i < kBoxMessageTabs; ++i)
        if (tabs_[i])
            bits |= (tabs_[i]->checked ? 1u : 2u) << (2 * i);
    return bits;
}

// Closes both paths through Draw and matches its BeginInterfaceImages, so neither path may return
// without it. The step is left alone when everything fits, which also keeps the divisor above
// zero.
void BoxMessage::EndDraw() {
    if (slider_ && totalRows_ > visibleRows_) {
        if (growsDown_) {
            slider_->SetStep(1);
        } else {
            // One to three hidden rows: a step of 100 scrolls all the way in one click (the
            // doubled quotient runs past what the slider takes, so it is held to 100).
            int s = (100 / (totalRows_ - visibleRows_)) * 2;
            slider_->SetStep(s > 100 ? 100 : s);
        }
    }
    EndInterfaceImages();
}

bool BoxMessage::StripInputActive() const {
    // A box without a strip counts as active, so it still takes presses.
    return !strip_ || strip_->IsInputActive();
}

void BoxMessage::OnPress() {
    const int mx = UiShell().MouseX(), my = UiShell().MouseY();
    // The grip is a band 17 high from the top of the strip, not of the box. The drag mode set here
    // is what lets later held messages reach OnHeld.
    if (edges_[kTopEdge] && mx >= left_ && mx < left_ + width && my >= top_ - stripH_ &&
        my < top_ - stripH_ + kDragBand) {
        lastY_ = my < kMinDragY ? kMinDragY : my;
        dragMode_ = 4;
    }
    if (CursorInRect(left_, top_, kHoverStrip, bottom_ - top_))
        ClaimMouse(this);
}

void BoxMessage::OnHeld() {
    const int my = UiShell().MouseY();
    if (my != lastY_) {
        // Only the top edge moves; the bottom stays. lastY_ follows the mouse even when a limit
        // below stops the edge, so the edge moves again as soon as the mouse turns back.
        top_ += my - lastY_;
        lastY_ = my;
    }
    if (minLines_ && top_ + minLines_ * kBoxMessageLineHeight + 4 > bottom_ - 4)
        top_ = bottom_ - minLines_ * kBoxMessageLineHeight - 8;
    if (maxLines_ && top_ + maxLines_ * kBoxMessageLineHeight + 4 < bottom_ - 4)
        top_ = bottom_ - maxLines_ * kBoxMessageLineHeight - 8;
    // Still holds when no minimum was set, so the top cannot be dragged past the bottom.
    if (top_ > bottom_ - kTopFloor)
        top_ = bottom_ - kTopFloor;
    AfterResize();
}

// Derives the size and text origin from the edges, then places the slider and strip, which read
// them; the order matters.
void BoxMessage::AfterResize() {
    width = right_ - left_;
    height = bottom_ - top_;
    textY_ = growsDown_ ? top_ + 4 : bottom_ - 14;
    LayoutSlider();
    PlaceFilterTabs();
}

void BoxMessage::WriteCapture(std::FILE* file) {
    if (!file)
        return;
    // The kind is decided by the last matching line in slot order: 0 for channel 0, 1 for channels
    // 11 and 27, and 0xFFFF if none matches.
    uint32_t count = 0, kind = 0xFFFF;
    for (int i = 0; i < kBoxMessageLines; ++i) {
        MessageUnit* unit = Line(i);
        if (!unit || !unit->lineText[0])
            continue;
        ++count;
        if (unit->channel == 0)
            kind = 0;
        else if (unit->channel == 11 || unit->channel == 27)
            kind = 1;
    }
    // An empty box writes just this zero and no kind. Otherwise the count must equal the records
    // below, so both loops skip the same lines.
    PutU32(file, count);
    if (count == 0)
        return;
    PutU32(file, kind);
    // From the last slot to slot 0, which is oldest first in a box that grows up. Each record is a
    // length and the bytes without a terminator: "abc" is 03 00 00 00 61 62 63.
    for (int i = kBoxMessageLines - 1; i >= 0; --i) {
        MessageUnit* unit = Line(i);
        if (!unit || !unit->lineText[0])
            continue;
        const size_t n = std::strlen(unit->lineText);
        PutU32(file, static_cast<uint32_t>(n));
        std::fwrite(unit->lineText, 1, n, file);
    }
}

intptr_t BoxMessage::OnMessage(int kind, intptr_t param, intptr_t) {
    switch (kind) {
        case UiMessageKind::kDraw:
            if (param == UiDrawPass::kMain)
                Draw();
            break;
        case UiMessageKind::kPress:
            if (param == UiInputCode::kMouseLeft && !attachedFrame && StripInputActive())
                OnPress();
            break;
        case UiMessageKind::kRelease:
            if (param == UiInputCode::kMouseLeft)
                dragMode_ = lastX_ = lastY_ = 0;
            break;
        case UiMessageKind::kHeld:
            // Needs an edge enabled through SetResizeEdge and a drag begun by OnPress; a release
            // clears the drag mode and ends it.
            if (param == UiInputCode::kMouseLeft && StripInputActive() && resizing_ && dragMode_)
                OnHeld();
            break;
        case UiMessageKind::kUpdate:
            if (!attachedFrame) {
                // The strip band, the box and the slider's column are reported separately; an
                // attached box reports none of them.
                NotifyHoverInRect(left_, top_ - 17, right_, top_ + 1);
                NotifyHoverInRect(left_, top_, right_, bottom_);
                if (slider_ && slider_->IsEnabled())
                    NotifyHoverInRect(right_ - 19, top_, right_ - 4, bottom_);
            }
            break;
        case BoxMessageKind::kScreenSizeChanged:
            LayoutSlider();
            PlaceFilterTabs();
            break;
        case BoxMessageKind::kWriteCapture:
            WriteCapture(reinterpret_cast<std::FILE*>(param));
            break;
        default:
            break;
    }
    return 1;
}
