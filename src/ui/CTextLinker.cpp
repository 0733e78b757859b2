/*
 * Finds guide key words in the lines of text it is given, remembers where they stand and opens
 * their page or picture on a click. LoadLinkList fills links through ParseGuideLinkList. For each
 * new drawing of the lines ClearHotSpots comes first, then ScanLine for each line, which records
 * the hot spots and paints the words; a later press is looked up in those rectangles by HitTest.
 * Hot spots hold indexes into links, so they are valid only for the list they were scanned with.
 */
#include "ui/CTextLinker.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "framework/DataContract.h"
#include "framework/Log.h"
#include "framework/MemArchive.h"
#include "framework/MsgTable.h"
#include "platform/fs/FileSystem.h"
#include "ui/ButtonClass.h"
#include "ui/InterWindow.h"
#include "ui/UiDraw.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "framework/LinkTables.h"

const char* const kGuideLinkFile = "GuideLinkList.cfg";

namespace {

constexpr uint32_t kPictureTitleText = 1029;
// Equal to kLinkSlotsPerLine: further matches in a line would find no free slot in AddHotSpot.
constexpr int kMaxMatches = 6;
const char* const kWebBar = "..\\datas\\interface\\DATA\\web_bar_1024.bmp";
const char* const kWebBarNew = "..\\datas\\interface\\DATA\\web_bar_new_1024.bmp";
const char* const kWebClose = "..\\datas\\interface\\DATA\\web_btn_close.bmp";
const char* const kMainBar = "..\\datas\\interface\\DATA\\main_interface_1024.bmp";

// Text without leading digits gives 0. As a kind, 0 is neither web nor picture, so such a link is
// drawn but opens nothing.
int32_t Decimal(const std::string& s) {
    return static_cast<int32_t>(std::strtol(s.c_str(), nullptr, 10));
}

}  // namespace

TextLinkLinkSet& TextLinkLinks() {
    static TextLinkLinkSet links;
    return links;
}

bool ParseGuideLinkList(const std::vector<uint8_t>& file, std::vector<GuideLink>& links) {
    if (file.empty() || file.size() > 0x7FFFFFFF)
        return false;
    // The archive works on a copy, so the caller's bytes stay as they were.
    std::vector<uint8_t> data = file;
    MemArchive ar(MemArchive::kModeRead, data.data(), static_cast<int>(data.size()));
    // Has to come before the first read, since the code checked below is itself scrambled in the
    // file.
    ar.Descramble(ar.size());
    uint32_t code = 0, rows = 0, columns = 0;
    ar.ReadUInt(code).Skip(4);
    if (code != datacontract::kArchiveFileCode)
        return false;
    ar.ReadUInt(rows).ReadUInt(columns);
    StringZ s;
    // Each text takes at least its length byte: counts beyond the bytes left end the reading.
    for (uint32_t c = 0; c < columns && !ar.exhausted(); ++c)
        ar.ReadStringZ(s);
    // Cleared only after the code was accepted: when false is returned, the caller's list is
    // untouched.
    links.clear();
    // Counting starts at 1 because rows includes the heading row read above; a count of 3 gives
    // two links. Each row is read as exactly four texts: id, key, kind and target.
    for (uint32_t r = 1; r < rows && !ar.exhausted(); ++r) {
        StringZ f[4];
        for (StringZ& field : f)
            ar.ReadStringZ(field);
        if (ar.position() > ar.size())
            break;  // the row ran past the end
        GuideLink link;
        link.id = Decimal(f[0].str());
        safe_strcpy(link.key, f[1].c_str(), sizeof link.key, kGuideKeySize - 1);
        link.kind = Decimal(f[2].str());
        safe_strcpy(link.target, f[3].c_str(), sizeof link.target, kGuideTargetSize - 1);
        links.push_back(link);
    }
    return true;
}

CTextLinker::CTextLinker(OBJECT* chatWindow) {
    classId = ObjectClassId::kInterface;
    layer = 15;
    owner = chatWindow;
    ClearHotSpots();

    const int screenW = UiShell().ScreenWidth(), screenH = UiShell().ScreenHeight();
    pictureWindow =
        new InterWindow(screenW - ImageWidth(kWebBar), screenH, kWebBarNew, this, false);
    pictureWindow->SetDragBar(false);
    pictureWindow->ShowCloseButton(false);
    pictureWindow->SetEscClose(false);
    pictureWindow->SetBackFill(false);
    pictureWindow->SetTitle(MainTextTable().GetText(kPictureTitleText), false);
    pictureWindow->SetTitleLayout(3, 20);
    ShowFrame(pictureWindow, false);

    int barH = 0, closeH = 0, mainH = 0;
    const int w = ImageWidth(kWebBarNew, &barH);
    const int cw = ImageWidth(kWebClose, &closeH);
    ImageWidth(kMainBar, &mainH);
    closeButton = new ButtonClass(w - cw - 6, 3, w - 6, closeH + 3, this, kLinkCloseButton, kWebClose);
    // The button receives the addresses of the window's x and y, whose final values are set only
    // further down.
    closeButton->LinkParent(&pictureWindow->x, &pictureWindow->y);
    UiShell().AddKeyHandler(UiInputCode::kMouseLeft, closeButton);
    pictureWindow->AddControl(closeButton);

    // Centres the window by the width of its bar: a 1280 pixel screen and a 1024 pixel bar give x
    // 128.
    pictureWindow->x = (screenW - w) / 2;
    pictureWindow->y = (screenH - mainH - barH - 691) / 2;
    pictureWindow->width = w;
    pictureWindow->height = barH + 700;
    // The picture's rectangle is kept in screen coordinates and worked out only here, so it would
    // not follow a moved window. The drag bar is switched off above.
    pictureLeft = pictureWindow->x;
    pictureTop = pictureWindow->y + barH + 1;
    pictureRight = pictureWindow->x + w;
    pictureBottom = pictureWindow->y + barH + 701;

    UiShell().AddKeyHandler(UiInputCode::kMouseLeft, this);
    UiShell().AddKeyHandler(UiInputCode::kEscape, this);
    // A failed load only leaves loaded at 0, which makes ScanLine return at once.
    if (!LoadLinkList()) {
        loaded = 0;
        LogLine("Failed Load GuideLinkList.cfg!!!");
    }
}

CTextLinker::~CTextLinker() {
    links.clear();
    loaded = 0;
    ClearHotSpots();
    // Still uses pictureWindow, so it must run before the owned objects are deleted.
    ClosePicture();
    DeleteOwnedObjects();
}

bool CTextLinker::LoadLinkList() {
    // The link list is optional: a missing or empty file means no links, never the end of the
    // game, and the file is not created.
    std::vector<uint8_t> data;
    if (!platform::fs::ReadWholeFile(kGuideLinkFile, data) || data.empty())
        return false;
    // Parsed into a local list first, so a file that is refused leaves the present links in place.
    std::vector<GuideLink> read;
    if (!ParseGuideLinkList(data, read))
        return false;
    links = std::move(read);
    loaded = 1;
    return true;
}

// Also moves the words noted since the last call into shownBefore_. It should run once per
// drawing: a second call with no scan between empties that list, and the words are logged again.
void CTextLinker::ClearHotSpots() {
    for (auto& line : hotSpots)
        for (LinkHotSpot& s : line)
            s = LinkHotSpot{};
    shownBefore_.swap(shownNow_);
    shownNow_.clear();
}

void CTextLinker::AddHotSpot(int line, int link, int left, int top, int right, int bottom) {
    if (line < 0 || line >= kLinkLines)
        return;
    // Takes the first free slot, so the used slots of a line stay packed at the front; HitTest
    // relies on this when it skips a line whose first slot is free. A seventh word is dropped.
    for (LinkHotSpot& s : hotSpots[line])
        if (s.link == -1) {
            s = {link, left, top, right, bottom};
            return;
        }
}

const LinkHotSpot* CTextLinker::HitTest() const {
    const int mx = UiShell().MouseX(), my = UiShell().MouseY();
    for (const auto& line : hotSpots) {
        if (line[0].link == -1)
            continue;
        for (const LinkHotSpot& s : line)
            if (s.link != -1 && s.left < mx && mx < s.right && s.top < my && my < s.bottom)
                return &s;
    }
    return nullptr;
}

// The result tells whether the line was scanned, not whether a link was found.
bool CTextLinker::ScanLine(int line, const char* text, int left, int top, int right,
                           int bottom) {
    (void)right;
    if (!loaded || !text)
        return false;
    const int length = static_cast<int>(strnlen(text, kGuideTargetSize - 1));
    struct Match {
        int at, link;
    } matches[kMaxMatches];
    int found = 0;
    // Every position a key of three or more bytes can start at, the last one included.
    for (int p = 0; p + kGuideMinKey <= length && found < kMaxMatches; ++p) {
        int best = -1, bestLength = 0;
        for (size_t i = 0; i < links.size(); ++i) {
            const int k = static_cast<int>(strnlen(links[i].key, kGuideKeySize));
            // Besides skipping short keys, this keeps the comparison inside the text and passes
            // over keys no longer than the best so far.
            if (k < kGuideMinKey || k > length - p || k <= bestLength)
                continue;
            if (std::memcmp(text + p, links[i].key, static_cast<size_t>(k)) == 0) {
                best = static_cast<int>(i);
                bestLength = k;
            }
        }
        if (best >= 0)
            matches[found++] = {p, best};
    }
    for (int m = 0; m < found; ++m) {
        // Measured with the font that drew the row.
        int prefixW = 0, keyW = 0, h = 0;
        MeasureUiText(text, matches[m].at, &prefixW, &h);
        MeasureUiText(links[matches[m].link].key, -1, &keyW, &h);
        // The word starts where the text before it ends: left 10, a prefix of 35 pixels and a key
        // of 28 give a hot spot from 45 to 73.
        const int at = left + prefixW;
        AddHotSpot(line, matches[m].link, at, top, at + keyW, bottom);
        const ShownLink shown{matches[m].link, at, top};
        // Compares the place with those of the previous drawing, so a line standing still is not
        // logged each time, while a scrolled one has a new top and is logged again.
        bool before = false;
        for (const ShownLink& b : shownBefore_)
            before = before || (b.link == shown.link && b.left == at && b.top == top);
        if (!before)
            LogLine("Guide link %d shown in a chat row at %d,%d", links[matches[m].link].id, at,
                    top);
        if (shownNow_.size() < size_t(kLinkLines))
            shownNow_.push_back(shown);
    }
    DrawLineLinks(line);
    return true;
}

void CTextLinker::DrawLineLinks(int line) {
    if (line < 0 || line >= kLinkLines)
        return;
    const int mx = UiShell().MouseX(), my = UiShell().MouseY();
    for (const LinkHotSpot& s : hotSpots[line]) {
        // Free slots hold -1 and are skipped here too.
        if (s.link < 0 || s.link >= static_cast<int>(links.size()))
            continue;
        const bool hover = s.left < mx && mx < s.right && s.top < my && my < s.bottom;
        const uint32_t color = hover ? kLinkHoverColor : kLinkColor;
        DrawUiText(links[s.link].key, -1, s.left, s.top, s.right, s.bottom, UiTextFormat::kCenter,
                   color);
        // The underline is one pixel high and lies just below the clickable area.
        DrawColorRect(s.left, s.bottom, s.right, s.bottom + 1, color);
    }
}

void CTextLinker::ClosePicture() {
    if (picture)
        UiShell().UnloadTexture(picture);
    picture = nullptr;
    if (pictureWindow)
        ShowFrame(pictureWindow, false);
    // linkOpen is also set by web links, so this resets it when no picture was open.
    linkOpen = 0;
}

intptr_t CTextLinker::OnMessage(int kind, intptr_t param, intptr_t) {
    if (kind == UiMessageKind::kDraw) {
        if (pictureWindow->visible && picture) {
            DrawTextureScaled(pictureLeft, pictureTop, pictureRight - pictureLeft,
                              pictureBottom - pictureTop, picture, 255);
            if (WindowManager* wm = TheWindowManager())
                wm->ShowWindow(pictureWindow, true);
        }
    } else if (kind == UiMessageKind::kPress && param == UiInputCode::kMouseLeft) {
        if (const LinkHotSpot* s = HitTest()) {
            const GuideLink& link = links[static_cast<size_t>(s->link)];
            if (link.kind == kGuideLinkWeb) {
                if (const auto& open = TextLinkLinks().openPage)
                    open(15, link.target, 0);
                linkOpen = 1;
            } else if (link.kind == kGuideLinkPicture) {
                if (picture)
                    UiShell().UnloadTexture(picture);
                picture = UiShell().LoadInterfaceTexture(link.target, true);
                ShowFrame(pictureWindow, true);
                linkOpen = 1;
            }
        }
    } else if (kind == UiMessageKind::kPress && param == UiInputCode::kEscape) {
        // The web window is asked first. Without one, or if it answers false, the picture stays
        // open and 0 is returned, the only case in which this method does not answer 1.
        if (linkOpen) {
            const auto& open = TextLinkLinks().openPage;
            if (!open || !open(5, nullptr, 0))
                return 0;
            ClosePicture();
        }
    } else if (kind == UiMessageKind::kClick && param == kLinkCloseButton) {
        if (pictureWindow->visible)
            ClosePicture();
    }
    return 1;
}

CLIENT_LINK_TABLE(TextLinkLinkSet, TextLinkLinks(), openPage);
