/*
 * Turns audio files into named playlist entries, shows them in a scrolling list, and maps mouse,
 * Ctrl and Shift messages to a current row, a selection and row swaps. A new track's name comes
 * from the last 128 bytes of its file, or from its path when those hold no usable tag. The scroll
 * bar reads the list's count_ through a pointer, so code that changes items_ must set count_ first
 * and then call Update. Data flows back through Value(), from which FirstRow() derives the top row
 * for both drawing and hit testing.
 */
#include "windows/music/ListBox.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "framework/ObjectMessage.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/CodePage.h"
#include "ui/InterWindow.h"
#include "ui/UiDraw.h"
#include "ui/UiServices.h"

namespace fs = platform::fs;
namespace text = platform::text;
using namespace music;

namespace {

constexpr int kTagFieldSize = 30;
constexpr size_t kDisplayNameBytes = 255;

bool LessUnits(const std::u16string& a, const std::u16string& b) {
    // char16_t is unsigned, so the standard order is the unsigned order of the units.
    return a < b;
}

// The 30 bytes of a tag field, then every byte below 0x21 cut from its end.
std::string TagField(const uint8_t* p, bool* startsWithZero) {
    // The extra byte keeps the buffer terminated even when all 30 tag bytes are in use.
    char field[kTagFieldSize + 1] = {};
    std::memcpy(field, p, kTagFieldSize);
    *startsWithZero = field[0] == 0;
    // Cuts padding of spaces, zeros and control bytes alike. The comparison must be unsigned: as
    // signed char, an accented letter at 0x80 or above would be negative and be cut too.
    for (int i = kTagFieldSize - 1; i >= 0; --i) {
        if (static_cast<unsigned char>(field[i]) >= 0x21)
            break;
        field[i] = 0;
    }
    // Construction stops at the first zero byte, so anything after a zero inside the field is
    // dropped, and a field that starts with zero gives an empty string.
    return std::string(field);
}

std::string FileNameOf(std::string_view path) {
    // Both separators count, so "music\a/b.mp3" gives "b.mp3"; a path without one is taken whole.
    const size_t slash = path.find_last_of("\\/");
    std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
    if (name.size() > kDisplayNameBytes)
        name.resize(kDisplayNameBytes);
    return name;
}

std::u16string CutUnits(std::u16string s, size_t units) {
    if (s.size() > units)
        s.resize(units);
    return s;
}

}  // namespace

bool CompareItemName(const PlaylistItem& a, const PlaylistItem& b) {
    return LessUnits(a.name, b.name);
}

bool CompareItemPath(const PlaylistItem& a, const PlaylistItem& b) {
    return LessUnits(a.path, b.path);
}

std::string TrackDisplayName(const uint8_t* tail, size_t size, std::string_view fileName,
                             bool* fromTag) {
    *fromTag = false;
    const std::string file = FileNameOf(fileName);
    // A file shorter than a tag has none: its bytes are not read as one.
    if (tail == nullptr || size < static_cast<size_t>(kTagTailSize) ||
        std::memcmp(tail, "TAG", 3) != 0)
        return file;
    // The title fills bytes 3 to 32 of the tail and the artist bytes 33 to 62, right after the
    // "TAG" mark.
    bool titleZero = false, artistZero = false;
    const std::string title = TagField(tail + 3, &titleZero);
    const std::string artist = TagField(tail + 3 + kTagFieldSize, &artistZero);
    if (titleZero && artistZero)
        return file;
    *fromTag = true;
    // An artist without a title still counts as a tag name and gives "artist - " with nothing
    // after it.
    if (!artist.empty())
        return artist + " - " + title;
    if (!title.empty())
        return title;
    *fromTag = false;
    // Reached when both fields are empty after trimming but at least one did not start with zero,
    // for instance a title made of spaces. The file name is used and fromTag goes back to false.
    return file;
}

// ---- ScrollBar -----------------------------------------------------------------------------

ScrollBar::ScrollBar(const ListRect& rect, int32_t* ownerX, int32_t* ownerY, const int32_t* count,
                     InterWindow* frame, OBJECT* newOwner)
    : rect_(rect), ownerX_(ownerX), ownerY_(ownerY), count_(count), frame_(frame) {
    classId = ObjectClassId::kScrollBar;
    owner = newOwner;
    visible = 1;
    x = rect.left;
    y = rect.top;
    width = rect.right - rect.left;
    height = rect.bottom - rect.top;
    LinkParent(ownerX, ownerY);
}

// A bar built without a frame window accepts input at any time.
bool ScrollBar::FrameAllows() const {
    return frame_ == nullptr || frame_->IsInputActive();
}

// Takes pixels below the top of the track. The value uses the scale from the last Update, so a
// stale scale would give a wrong row number.
void ScrollBar::SetPosition(float p) {
    const float track = static_cast<float>(Track());
    position_ = std::clamp(p, 0.0f, std::max(track, 0.0f));
    value_ = static_cast<int32_t>(scale_ * position_);
}

// Mode 0 leaves position_ and value_ alone, so adding entries does not move the visible rows until
// the thumb is moved.
void ScrollBar::Update(int k) {
    const int track = Track();
    const int divisor = track - 2;
    // Entries per pixel of thumb travel. A bar 110 high has a track of 100 and a divisor of 98, so
    // 49 entries give 0.5, and a thumb at 40 gives the value 20. A track of exactly 2 would divide
    // by zero, hence the check.
    scale_ = divisor != 0 ? static_cast<float>(*count_) / static_cast<float>(divisor) : 0.0f;
    if (k == 1) {
        position_ = static_cast<float>(track);
        value_ = static_cast<int32_t>(scale_ * static_cast<float>(track));
    } else if (k == 2) {
        position_ = 0.0f;
        value_ = 0;
    }
}

void ScrollBar::Draw() {
    const int x1 = *ownerX_ + rect_.left;
    const int y1 = *ownerY_ + rect_.top + static_cast<int>(position_);
    DrawColorRect(x1, y1, x1 + kScrollThumbSize, y1 + kScrollThumbSize, kScrollThumbColor);
}

intptr_t ScrollBar::OnMessage(int kind, intptr_t param, intptr_t extra) {
    using namespace UiMessageKind;
    const int mx = UiShell().MouseX(), my = UiShell().MouseY();
    const int x1 = *ownerX_ + rect_.left, y1 = *ownerY_ + rect_.top;
    const int x2 = *ownerX_ + rect_.right, y2 = *ownerY_ + rect_.bottom;
    switch (kind) {
        case kDraw:
            if (param == UiDrawPass::kMain && visible)
                Draw();
            return 1;
        case kPress: {
            if (param != kKeyMouseLeft || !visible || !FrameAllows())
                return 1;
            const float thumbTop = static_cast<float>(y1) + position_;
            if (mx >= x1 && mx <= x1 + kScrollThumbSize && my >= thumbTop &&
                my <= thumbTop + kScrollThumbSize) {
                dragging_ = true;
                // Keeps the distance from the mouse to the thumb's top, zero or negative, so the
                // thumb does not jump when grabbed. Grabbed 4 pixels down, grab_ is -4; with the
                // mouse later at y1 + 64, kUpdate puts the thumb at 60.
                grab_ = thumbTop - static_cast<float>(my);
            } else if (mx >= x1 && mx <= x2 && my >= y1 && my <= y2) {
                // A press on the track moves the thumb by one thumb size towards the mouse. A
                // press within 10 pixels of the thumb's top does nothing.
                const float distance = static_cast<float>(my) - thumbTop;
                if (distance > kScrollThumbSize)
                    SetPosition(position_ + kScrollThumbSize);
                else if (distance < -kScrollThumbSize)
                    SetPosition(position_ - kScrollThumbSize);
            }
            return 1;
        }
        case kUpdate:
            // The drag follows the mouse here, on updates, not on press messages; it pauses while
            // the frame is inactive and goes on until a release.
            if (dragging_ && FrameAllows())
                SetPosition(grab_ + static_cast<float>(my) - static_cast<float>(y1));
            return 1;
        case kRelease:
            dragging_ = false;
            return 1;
        default:
            return INTERBASE::OnMessage(kind, param, extra);
    }
}

// ---- ListBox -------------------------------------------------------------------------------

ListBox::ListBox(int offsetX, int offsetY, const ListRect& scrollRect, const ListRect& listRect,
                 int32_t* ownerX, int32_t* ownerY, int controlId, OBJECT* newOwner,
                 InterWindow* frame)
    : ownerX_(ownerX),
      ownerY_(ownerY),
      offsetX_(offsetX),
      offsetY_(offsetY),
      list_(listRect),
      controlId_(controlId),
      frame_(frame) {
    classId = ObjectClassId::kFrameWindow;
    owner = newOwner;
    visible = 1;
    x = listRect.left + offsetX;
    y = listRect.top + offsetY;
    width = listRect.right - listRect.left;
    height = listRect.bottom - listRect.top;
    LinkParent(ownerX, ownerY);
    // The bar adds only the frame position when it draws, so the list's offsets must already be in
    // its rectangle.
    const ListRect s{scrollRect.left + offsetX, scrollRect.top + offsetY,
                     scrollRect.right + offsetX, scrollRect.bottom + offsetY};
    // The bar keeps the address of count_, so count_ has to remain a member that outlives it.
    // Passing this as owner is what lets the destructor release it through DeleteOwnedObjects.
    scroll_ = new ScrollBar(s, ownerX, ownerY, &count_, frame, this);
    UiShell().AddKeyHandler(kKeyMouseLeft, scroll_);
}

ListBox::~ListBox() {
    DeleteOwnedObjects();
    scroll_ = nullptr;
}

// The entry is appended as the last step, so a failure leaves the list unchanged.
bool ListBox::AddTrack(const std::u16string& path, int volume, bool region) {
    PlaylistItem item;
    item.volume = volume;
    item.regionMark = region ? 1 : 0;
    item.kind = PlaylistKind::kTrack;
    item.path = CutUnits(path, kPathUnits - 1);
    const std::string gamePath = text::Utf16ToCp1258(item.path);
    if (!fs::IsRegularFile(gamePath))
        return false;  // a folder named like a track is no track
    std::FILE* f = fs::Open(gamePath, "rb");
    if (f == nullptr)
        return false;
    uint8_t tail[kTagTailSize] = {};
    size_t got = 0;
    // Seeking 128 bytes back from the end fails for a shorter file; got then stays 0 and the name
    // comes from the path.
    if (std::fseek(f, -kTagTailSize, SEEK_END) == 0)
        got = std::fread(tail, 1, sizeof tail, f);
    std::fclose(f);
    bool fromTag = false;
    const std::string name = TrackDisplayName(tail, got, gamePath, &fromTag);
    item.nameFromTag = fromTag ? 1 : 0;
    item.name = CutUnits(text::Cp1258ToUtf16(name), kNameUnits - 1);
    items_.push_back(std::move(item));
    // The count is set before Update because the bar reads it through its pointer.
    count_ = static_cast<int32_t>(items_.size());
    scroll_->Update(0);
    return true;
}

bool ListBox::AddFile(const std::u16string& path, int volume) {
    return AddTrack(path, volume, false);
}

bool ListBox::AddRegionFile(const std::u16string& path, int volume) {
    return AddTrack(path, volume, true);
}

// Keeps drives and folders ahead of the tracks, as Sort expects, without shifting the whole list.
// Adding folder F to D, t1, t2 gives D, F, t2, t1, so the order of tracks can change. current_ is
// not adjusted.
void ListBox::AddItem(PlaylistItem item) {
    item.selected = 0;
    if (item.kind != PlaylistKind::kTrack) {
        auto firstTrack = std::find_if(items_.begin(), items_.end(), [](const PlaylistItem& e) {
            return e.kind == PlaylistKind::kTrack;
        });
        if (firstTrack != items_.end()) {
            // The track moves to the end and the new entry takes its place.
            PlaylistItem moved = *firstTrack;
            *firstTrack = std::move(item);
            items_.push_back(std::move(moved));
        } else {
            items_.push_back(std::move(item));
        }
    } else {
        items_.push_back(std::move(item));
    }
    count_ = static_cast<int32_t>(items_.size());
    scroll_->Update(0);
}

// Returns 0 and copies the entry, or -1 with out untouched for a bad index. A null out just tests
// the index.
int ListBox::GetItem(PlaylistItem* out, int n) const {
    if (items_.empty() || n < 0 || n >= count_)
        return -1;
    if (out)
        *out = items_[static_cast<size_t>(n)];
    return 0;
}

// The pointer goes into the vector: adding, removing or sorting entries can make it dangle or
// refer to another entry.
PlaylistItem* ListBox::GetCurrentItem() {
    if (current_ < 0 || current_ >= count_)
        return nullptr;
    return &items_[static_cast<size_t>(current_)];
}

// A bad index returns -1 and keeps the old selection and current row.
int ListBox::Select(int n) {
    if (items_.empty() || n < 0 || n >= count_)
        return -1;
    for (PlaylistItem& e : items_)
        e.selected = 0;
    items_[static_cast<size_t>(n)].selected = 1;
    current_ = n;
    return n;
}

int ListBox::FirstSelected() {
    cursor_ = 0;
    return NextSelected();
}

// Leaves cursor_ one past the entry it returns, so repeated calls walk the selection until -1.
// Start the walk with FirstSelected.
int ListBox::NextSelected() {
    if (cursor_ < 0)
        cursor_ = 0;
    for (; cursor_ < count_; ++cursor_) {
        if (items_[static_cast<size_t>(cursor_)].selected)
            return cursor_++;
    }
    return -1;
}

void ListBox::RemoveAt(int n) {
    if (n < 0 || n >= count_)
        return;
    items_.erase(items_.begin() + n);
    count_ = static_cast<int32_t>(items_.size());
    // Steps the walk back so that removing the entry just returned skips nothing: after
    // NextSelected gives 3 the cursor is 4, and once row 3 is erased it is 3, where the old row 4
    // now stands. NextSelected turns -1 back into 0.
    cursor_ = cursor_ > 0 ? cursor_ - 1 : -1;
    // Emptying the list makes this -1, the mark for no current entry.
    if (current_ >= count_)
        current_ = count_ - 1;
    scroll_->Update(0);
}

void ListBox::RemoveRegionItems() {
    // The index advances only past kept entries, since an erase brings the next one to the same
    // place.
    for (size_t i = 0; i < items_.size();) {
        if (items_[i].regionMark) {
            items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
            if (cursor_ > 0)
                --cursor_;
        } else {
            ++i;
        }
    }
    count_ = static_cast<int32_t>(items_.size());
    if (current_ >= count_)
        current_ = count_ - 1;
    scroll_->Update(0);
}

void ListBox::Clear() {
    items_.clear();
    count_ = 0;
    current_ = -1;
    firstRow_ = 0;
    cursor_ = 0;
    scroll_->Update(0);
}

void ListBox::SetAllVolumes(int percent) {
    for (PlaylistItem& e : items_)
        e.volume = percent;
}

// Sorts the leading drives, the folders right after them and the remainder as three separate runs,
// so the groups never mix. It relies on entries already standing in that order. Selection marks
// travel with their entries, but current_ remains a row number and may then mean another entry.
void ListBox::Sort() {
    size_t drives = 0;
    while (drives < items_.size() && items_[drives].kind == PlaylistKind::kDrive)
        ++drives;
    size_t folders = drives;
    while (folders < items_.size() && items_[folders].kind == PlaylistKind::kFolder)
        ++folders;
    std::sort(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(drives),
              CompareItemName);
    std::sort(items_.begin() + static_cast<std::ptrdiff_t>(drives),
              items_.begin() + static_cast<std::ptrdiff_t>(folders), CompareItemName);
    std::sort(items_.begin() + static_cast<std::ptrdiff_t>(folders), items_.end(),
              CompareItemName);
}

void ListBox::ScrollToEnd() {
    scroll_->Update(1);
}

void ListBox::ScrollToTop() {
    scroll_->Update(2);
}

void ListBox::SetCaption(const std::u16string& caption) {
    caption_ = CutUnits(caption, kPathUnits - 1);
}

// Rows and caption follow the new offsets through ScreenLeft and ScreenTop; list_ keeps its size,
// so Rows() does not change.
void ListBox::SetPlacement(int offsetX, int offsetY, int panelWidth, int panelHeight) {
    offsetX_ = offsetX;
    offsetY_ = offsetY;
    width = panelWidth;
    height = panelHeight;
}

// Treats the scroll value as the row just past the bottom of the view. With 10 visible rows, a
// value of 25 starts at row 15, while any value up to 10 starts at row 0.
int ListBox::FirstRow() const {
    return std::max(scroll_->Value() - Rows(), 0);
}

bool ListBox::FrameActive() const {
    return frame_ == nullptr || frame_->IsInputActive();
}

void ListBox::Draw() {
    firstRow_ = FirstRow();
    const int left = ScreenLeft() + list_.left, right = ScreenLeft() + list_.right;
    const int top = ScreenTop() + list_.top;
    for (int r = firstRow_; r < firstRow_ + Rows() && r < count_; ++r) {
        const PlaylistItem& e = items_[static_cast<size_t>(r)];
        const int y1 = top + (r - firstRow_) * kRowHeight;
        // The fill is drawn before the text, which would otherwise be covered.
        if (e.selected)
            DrawColorRect(left, y1, right, y1 + kRowHeight, kSelectedFill);
        const uint32_t color = e.kind == PlaylistKind::kDrive    ? kDriveColor
                               : e.kind == PlaylistKind::kFolder ? kFolderColor
                                                                 : kTrackColor;
        const std::string name = text::Utf16ToCp1258(e.name);
        DrawUiText(name.c_str(), static_cast<int>(name.size()), left, y1, right, y1 + kRowHeight,
                   kRowTextFormat, color);
    }
    if (!caption_.empty()) {
        const std::string c = text::Utf16ToCp1258(caption_);
        DrawUiText(c.c_str(), static_cast<int>(c.size()), ScreenLeft() + 28, ScreenTop() + 37,
                   ScreenLeft() + 90, ScreenTop() + 49, 0, 0xFFFFFFFFu);
    }
    scroll_->OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
}

// Handles both a new press and a button kept down. A hold only moves current_, for dragging, and
// leaves the selection alone.
void ListBox::Press(bool hold) {
    const int mx = UiShell().MouseX(), my = UiShell().MouseY();
    const int left = ScreenLeft() + list_.left, right = ScreenLeft() + list_.right;
    const int top = ScreenTop() + list_.top, bottom = ScreenTop() + list_.bottom;
    if (mx < left || mx > right || my < top || my > bottom || count_ <= 0 || !FrameActive())
        return;
    firstRow_ = FirstRow();
    // With the list's top at 100 and firstRow_ 5, a press at 130 gives 5 + 30 / 12 = row 7.
    int row = firstRow_ + (my - top) / kRowHeight;
    // A second press on the current row activates it, with no time limit between the two. The test
    // comes before the row is clamped, so a press on the blank space below the last entry does not
    // activate that entry.
    if (!hold && row == current_ && !ctrl_ && owner)
        SendObjectMessage(owner, UiMessageKind::kClick, controlId_, row);
    if (row >= count_)
        row = count_ - 1;
    // Saved before current_ changes, as the Ctrl+Shift range starts from the old current row.
    const int previous = current_;
    current_ = row;
    // A hold goes on with the drag the press began: its start stays where the press was.
    if (!hold || !drag_)
        dragFrom_ = row;
    drag_ = true;
    if (hold)
        return;
    if (!ctrl_)
        for (PlaylistItem& e : items_)
            e.selected = 0;
    PlaylistItem& e = items_[static_cast<size_t>(row)];
    // An entry without a name can become current but is not selected by a press.
    if (e.name.empty())
        return;
    if (ctrl_ && shift_) {
        // With previous 2 and row 5, rows 2 to 5 become selected, and earlier selections stay
        // because Ctrl is down. With no previous row only the pressed one is marked. Shift without
        // Ctrl acts as a plain press.
        const int from = previous < 0 ? row : previous;
        for (int i = std::min(from, row); i <= std::max(from, row); ++i)
            items_[static_cast<size_t>(i)].selected = 1;
    } else if (ctrl_) {
        e.selected = e.selected ? 0 : 1;
    } else {
        e.selected = 1;
    }
}

intptr_t ListBox::OnMessage(int kind, intptr_t param, intptr_t extra) {
    using namespace UiMessageKind;
    switch (kind) {
        case kDraw:
            if (param == UiDrawPass::kMain && visible)
                Draw();
            return 1;
        case kPress:
        case kHeld:
            if (!visible)
                return 1;
            if (param == kKeyMouseLeft)
                Press(kind == kHeld);
            else if (param == kKeyLeftCtrl)
                ctrl_ = true;
            else if (param == kKeyLeftShift)
                shift_ = true;
            return 1;
        case kRelease:
            // Releases are handled even while the list is hidden, so a modifier let go then does
            // not stay set. Any key other than these two ends the drag.
            if (param == kKeyLeftCtrl)
                ctrl_ = false;
            else if (param == kKeyLeftShift)
                shift_ = false;
            else
                drag_ = false;
            return 1;
        case kUpdate: {
            if (visible && CursorInRect(ScreenLeft() + list_.left, ScreenTop() + list_.top,
                                        list_.right - list_.left, list_.bottom - list_.top))
                ClaimMouse(this);
            // Holds move current_ while dragFrom_ stays, and the difference triggers the swap.
            // Ctrl or Shift blocks it, as those presses change the selection instead.
            if (reorder_ && drag_ && !ctrl_ && !shift_ && current_ >= 0 && dragFrom_ >= 0 &&
                current_ != dragFrom_ && current_ < count_ && dragFrom_ < count_) {
                std::swap(items_[static_cast<size_t>(current_)],
                          items_[static_cast<size_t>(dragFrom_)]);
                // The dragged entry now sits at current_, so the next swap must start there. Going
                // from row 2 to 3 to 4 makes two swaps; jumping straight from 2 to 4 exchanges
                // just those two.
                dragFrom_ = current_;
            }
            return 1;
        }
        // Passes a click received by the list on to its owner with its parameters unchanged.
        case kClick:
            if (owner)
                SendObjectMessage(owner, kClick, param, extra);
            return 1;
        default:
            return INTERBASE::OnMessage(kind, param, extra);
    }
}
