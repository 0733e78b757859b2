/*
 * Runs the options window, the restart box with its countdown, and the strip of rotating tips.
 * While the window is open, clicks and sliders change the live record from Options() at once, so
 * the player sees and hears the result; m_WorkCopy keeps the values from the moment of opening. OK
 * applies the held-back choices and saves the file, while Cancel copies m_WorkCopy back. Clicks
 * arrive through OnMessage as control ids and pass from OnCommand to MatchRow; the update message
 * drives FrameStep, which also runs the countdown. MakeControls must come before anything that
 * shows values, since those methods look the boxes up by id.
 */
#include "windows/hud/InterOption.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "framework/LinkTables.h"
#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "platform/base/Clock.h"
#include "ui/ButtonClass.h"
#include "ui/CheckBoxes.h"
#include "ui/INTERBASE.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/TextBox.h"
#include "ui/TipMsg.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/manager/IFManager.h"
#include "windows/hud/InterExit.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/manager/NpcTalkState.h"
#include "windows/manager/SharedOperations.h"
#include "windows/manager/ManagerCalls.h"
#include "windows/manager/WindowPositions.h"

// Indexed by page number. Pages 0 and 1 form one pair of inner tabs, pages 2 and 3 the other.
const char* const kOptionPageImages[kOptionPages] = {
    "..\\datas\\interface\\DATA\\option_box1.bmp",
    "..\\datas\\interface\\DATA\\option_box1_1.bmp",
    "..\\datas\\interface\\DATA\\option_box.bmp",
    "..\\datas\\interface\\DATA\\option_box_1.bmp",
};
const char* const kRestartBoxImage = "..\\datas\\interface\\data\\msg_box_brown.bmp";
const char* const kOptionTipImage = "..\\datas\\interface\\DATA\\option_tip.bmp";
const char* const kOptionOnImage = "..\\datas\\interface\\DATA\\option_btn_on.bmp";
const char* const kOptionOffImage = "..\\datas\\interface\\DATA\\option_btn_off.bmp";

// 6 is a value the countdown cannot show, as its texts run from 5 down; the first second therefore
// differs from it and gets its chat line.
int32_t RestartCountdownShown = 6;

namespace {

constexpr const char* kHighImage = "..\\datas\\interface\\DATA\\option_btn_high.bmp";
constexpr const char* kLowImage = "..\\datas\\interface\\DATA\\option_btn_low.bmp";
constexpr const char* kBarImage = "..\\datas\\interface\\DATA\\option_bar_o.bmp";
constexpr const char* kYesImage = "..\\datas\\interface\\DATA\\option_btn_yes.bmp";
constexpr const char* kNoImage = "..\\datas\\interface\\DATA\\option_btn_no.bmp";
constexpr const char* kMusicOnImage = "..\\datas\\interface\\data\\option_box1_gamemusicon.bmp";
constexpr const char* kMusicOffImage = "..\\datas\\interface\\data\\option_box1_gamemusicoff.bmp";
constexpr const char* kRestartImage = "..\\datas\\interface\\DATA\\option_btn_restart.bmp";
constexpr const char* kQuitImage = "..\\datas\\interface\\DATA\\option_btn_quit.bmp";
constexpr const char* kOkImage = "..\\datas\\interface\\DATA\\npc_collate_btn.bmp";
constexpr const char* kCancelImage = "..\\datas\\interface\\DATA\\npc_enchant_btn_cancel.bmp";
constexpr const char* kCloseImage = "..\\datas\\interface\\DATA\\web_btn_close.bmp";
constexpr const char* kTipHelpImage = "..\\datas\\interface\\data\\option_tip_help.bmp";
constexpr const char* kTipHelp1Image = "..\\datas\\interface\\data\\option_tip_help1.bmp";
constexpr const char* kMiniMapImage = "..\\datas\\interface\\DATA\\minimap_box1.bmp";
constexpr const char* kInventoryImage = "..\\datas\\interface\\DATA\\inventory_box_item.bmp";
constexpr int kKeyClass = 120;
// The position in this list is the value kept in nResolution and passed to changeScreenMode, so
// the order must match the array that availableResolutions fills.
constexpr const char* kResolutionTexts[kResolutionEntries] = {
    "800 * 600", "1024 * 768", "1280 * 1024", "1600 * 1200", "1680 * 1050"};

// A two-box row of a byte field: the on box writes 1, the off box 0.
struct ByteRow {
    int page;
    int on, off;
    int onX, offX, y;
    int w, h;
    const char* onImage;
    const char* offImage;
    uint8_t OptionsRecord::*field;
};

// MakeControls, ShowRows and MatchRow all work from this table, so a new line here is enough for a
// new yes/no option. Its ids must be unused elsewhere: m_boxes holds one box per id, and OnCommand
// catches ids such as 94 to 99 and 170 to 173 before the table is searched.
const ByteRow kByteRows[] = {
    {0, 100, 101, 98, 162, 124, 60, 16, kOptionOnImage, kOptionOffImage, &OptionsRecord::bModelLight},
    {0, 102, 103, 98, 162, 146, 60, 16, kOptionOnImage, kOptionOffImage, &OptionsRecord::bShadow},
    {0, 104, 105, 98, 162, 168, 60, 16, kHighImage, kLowImage, &OptionsRecord::bTerrainDetail},
    {2, 120, 121, 99, 161, 124, 60, 16, kYesImage, kNoImage, &OptionsRecord::bAcceptWhisper},
    {2, 122, 123, 99, 161, 146, 60, 16, kYesImage, kNoImage, &OptionsRecord::bAcceptParty},
    {2, 124, 125, 99, 161, 168, 60, 16, kYesImage, kNoImage, &OptionsRecord::bAcceptTrade},
    {2, 152, 153, 99, 161, 190, 60, 16, kYesImage, kNoImage, &OptionsRecord::bServerChoice},
    {3, 134, 135, 99, 161, 124, 60, 16, kOptionOnImage, kOptionOffImage, &OptionsRecord::bShowShouts},
    {3, 154, 155, 99, 161, 190, 60, 16, kOptionOnImage, kOptionOffImage, &OptionsRecord::bWeaponLook},
    {3, 128, 129, 99, 161, 212, 60, 16, kOptionOnImage, kOptionOffImage, &OptionsRecord::bNpcStateEffect},
    {3, 140, 141, 99, 161, 234, 60, 16, kOptionOnImage, kOptionOffImage, &OptionsRecord::bSkillEffects},
    {3, 144, 145, 99, 161, 256, 60, 16, kOptionOnImage, kOptionOffImage, &OptionsRecord::bComboHint},
    {3, 174, 175, 99, 161, 300, 60, 16, kOptionOnImage, kOptionOffImage, &OptionsRecord::bExtraChoice},
};

using linktables::Run;

bool ShopBusy() {
    return g_pIFManager &&
           g_pIFManager->Query(InterfaceWindowSlot::kInterPCStore, InterfaceQuery::kShopBusy);
}

bool ResetMode() {
    const auto& f = InterfaceWorld().abilityResetMode;
    return f && f();
}

// Elapsed milliseconds between two tick counts, either way round and across a wrap.
uint32_t TickDistance(uint32_t a, uint32_t b) {
    // Unsigned subtraction wraps, so one of the two differences is the short way round. With a = 5
    // and b = 0xFFFFFFFB, forward is 10 and backward 4294967286, and 10 is returned.
    const uint32_t forward = a - b, backward = b - a;
    return forward < backward ? forward : backward;
}

// The tick count a countdown starts at: never 0, which means "none running".
uint32_t StartTick() {
    const uint32_t now = platform::base::GetTickCount();
    return now == 0 ? 1 : now;
}

// Tested against the entry map, while RestartRefusedMap tests the current one. Besides the single
// numbers, 23001 to 24000 is refused with both ends included.
bool RestartRefusedEntryMap(int map) {
    switch (map) {
        case 801: case 1201: case 2301: case 2311: case 2321: case 2331: case 2341: case 2361:
        case 4001: case 25900:
            return true;
        default:
            return map >= 23001 && map <= 24000;
    }
}

bool RestartRefusedMap(int map) {
    switch (map) {
        case 2351: case 8001: case 9001: case 9101: case 9201: case 11201:
            return true;
        default:
            return false;
    }
}

}  // namespace

bool SaveOptionsFile() {
    // Without a path link the file falls back to kOptionsFileName. A failed save is told to the
    // caller by false and writes no log line.
    const auto& path = OptionWindow().optionsPath;
    const std::string file = path ? path() : std::string(kOptionsFileName);
    const bool ok = SaveOptions(file);
    if (ok)
        LogLine("Options saved : %s", file.c_str());
    return ok;
}

// The saved place is kept as a pointer and written in FrameStep, so it must outlive this window.
InterOption::InterOption(int fx, int fy, uint8_t shown, OBJECT* newOwner, WindowPosEntry* saved)
    : savedPlace_(saved) {
    classId = ObjectClassId::kInterface;
    SetLayer(kOptionDrawLevel);
    owner = newOwner;
    int invH = 0;
    const int invW = ImageWidth(kInventoryImage, &invH);
    const int sw = UiShell().ScreenWidth(), sh = UiShell().ScreenHeight();
    // The place is checked with the size of the inventory picture, not of the options picture.
    // With a screen 1024 wide and a picture 250 wide, x = 800 would end at 1050 and becomes 764.
    if (fx + invW >= sw)
        fx = sw - invW - 10;
    if (fy + invH >= sh)
        fy = sh - invH - 50;
    m_pFrame = new InterWindow(fx, fy, kOptionPageImages, kOptionPages, this);
    UiShell().AddKeyHandler(kKeyClass, m_pFrame);
    m_pFrame->ShowCloseButton(false);
    m_pFrame->SetEscClose(false);
    m_pFrame->SetBackFill(false);
    m_pFrame->SetTitle(InterfaceText(22), false);
    m_pFrame->visible = 0;
    MakeControls();
    m_dwRestartStart = 0;
    // The copy has to be filled before RevertOptions, which writes it over the live record; an
    // unfilled copy would wipe the loaded options. Here the call serves to bring the new controls
    // to the record's values and to apply glow and volumes.
    m_WorkCopy = Options();
    m_bPendingWindowed = Options().bWindowed;
    RevertOptions();
    if (shown) {
        // The saved shown flag opens the window as the player left it.
        Toggle();
    }
}

InterOption::~InterOption() {
    // The frames leave the window manager while they still exist; DeleteOwnedObjects comes after
    // that.
    if (WindowManager* wm = TheWindowManager()) {
        for (InterWindow* w : {m_pFrame, m_pRestartBox, m_pTipFrame})
            if (w)
                wm->HideWindow(w);
    }
    delete m_pTipSource;
    DeleteOwnedObjects();
}

void InterOption::MakeControls() {
    InterWindow* f = m_pFrame;
    auto add = [&](int page, INTERBASE* c) {
        // The control gets the addresses of the frame's x and y, so its place is relative to the
        // frame and follows when the frame moves. The frame must therefore live as long as the
        // control.
        c->LinkParent(&f->x, &f->y);
        if (page < 0) {
            for (int p = 0; p < kOptionPages; ++p)
                f->AddControlToPage(p, c);
        } else {
            f->AddControlToPage(page, c);
        }
        UiShell().AddKeyHandler(kKeyClass, c);
    };
    auto button = [&](InterWindow* frame, int page, int id, int x, int y, const char* image) {
        int h = 0;
        const int w = ImageWidth(image, &h);
        // The click area is as large as the picture: at x = 48 a picture 80 wide gives the range
        // 48 to 128. A negative page puts the same button on each page.
        auto* b = new ButtonClass(x, y, x + w, y + h, this, id, image);
        b->frame = frame;
        b->LinkParent(&frame->x, &frame->y);
        if (page < 0) {
            for (int p = 0; p < kOptionPages; ++p)
                frame->AddControlToPage(p, b);
        } else {
            frame->AddControlToPage(page, b);
        }
        UiShell().AddKeyHandler(kKeyClass, b);
        b->SetShow(true);
        return b;
    };
    auto area = [&](int page, int id, int x1, int y1, int x2, int y2) {
        // Without a picture this is just a click area over a tab already drawn in the page's
        // background.
        auto* b = new ButtonClass(x1, y1, x2, y2, this, id, nullptr);
        b->frame = f;
        b->LinkParent(&f->x, &f->y);
        f->AddControlToPage(page, b);
        UiShell().AddKeyHandler(kKeyClass, b);
        b->SetShow(true);
    };
    auto box = [&](int page, int id, int group, int x, int y, int w, int h, const char* image) {
        auto* b = new CheckBoxClass(x, y, w, h, this, id, group, image, page);
        b->frame = f;
        add(page, b);
        // Box, Checked and CheckRow find the box by this entry; a second box with the same id
        // would replace it.
        m_boxes[id] = b;
        return b;
    };
    auto slider = [&](int page, int x, int y, int step) {
        auto* s = new SliderCtrl(x, y, 110, 16, 0, this, f);
        s->SetStep(step);
        s->Enable(true);
        s->visible = 1;
        add(page, s);
        return s;
    };

    m_pServerName = new TextBox(56, 47, 0, 146, 21, this);
    m_pServerName->SetColor(0xFFFFFF00u);
    const auto& name = OptionWindow().serverName;
    m_pServerName->SetText(name ? name() : "");
    add(-1, m_pServerName);

    // The tabs: the right edge on every page, the inner tabs on their page pairs.
    for (int p = 0; p < kOptionPages; ++p) {
        area(p, 170, 249, 43, 274, 124);
        area(p, 172, 249, 129, 274, 208);
        // Tab ids are 170 plus the page they open, which OnCommand relies on. Pages 0 and 1 carry
        // inner tabs 170 and 171, pages 2 and 3 carry 172 and 173, so the inner tabs stay within a
        // pair and the right edge switches between pairs.
        const int first = p < 2 ? 170 : 172;
        area(p, first, 53, 74, 107, 87);
        area(p, first + 1, 148, 78, 204, 87);
    }

    // Each set of boxes that exclude one another takes its own number; the counter runs on through
    // all the rows below, on every page.
    int group = 1;
    for (const ByteRow& r : kByteRows) {
        if (r.page != 0)
            continue;
        CheckBoxClass* on = box(r.page, r.on, group, r.onX, r.y, r.w, r.h, r.onImage);
        CheckBoxClass* off = box(r.page, r.off, group, r.offX, r.y, r.w, r.h, r.offImage);
        on->AddLinked(off);
        off->AddLinked(on);
        ++group;
    }
    CheckBoxClass* far = box(0, 138, group, 100, 190, 16, 16, kBarImage);
    CheckBoxClass* mid = box(0, 107, group, 153, 190, 16, 16, kBarImage);
    CheckBoxClass* near = box(0, 106, group, 205, 190, 16, 16, kBarImage);
    // Links go one way, so a set of three needs six of them for each box to know the other two.
    far->AddLinked(mid), far->AddLinked(near);
    mid->AddLinked(far), mid->AddLinked(near);
    near->AddLinked(far), near->AddLinked(mid);
    ++group;
    m_pGlowSlider = slider(0, 107, 217, 33);
    m_pResolutionList = new ComboBox(99, 234, 122, 16, this, f);
    m_pResolutionList->frame = f;
    f->AddControlToPage(0, m_pResolutionList);
    UiShell().AddKeyHandler(kKeyClass, m_pResolutionList);
    // Added in list order, so entry 1 is 1024 * 768 and the selection index can be stored as it
    // is.
    for (const char* text : kResolutionTexts)
        m_pResolutionList->AddString(text, true, true);
    {
        CheckBoxClass* on = box(0, 146, group, 99, 256, 60, 16, kOptionOnImage);
        CheckBoxClass* off = box(0, 147, group, 162, 256, 60, 16, kOptionOffImage);
        on->AddLinked(off);
        off->AddLinked(on);
        ++group;
    }
    {
        CheckBoxClass* on = box(1, 150, group, 98, 124, 60, 16, kMusicOnImage);
        CheckBoxClass* off = box(1, 151, group, 161, 124, 60, 16, kMusicOffImage);
        on->AddLinked(off);
        off->AddLinked(on);
        ++group;
    }
    m_pMusicSlider = slider(1, 105, 151, 0);
    m_pEffectSlider = slider(1, 105, 173, 0);
    m_pVoiceSlider = slider(1, 105, 195, 0);
    // The rows of page 0 were made above; skipping them here keeps each table row from being made
    // twice.
    for (const ByteRow& r : kByteRows) {
        if (r.page == 0)
            continue;
        CheckBoxClass* on = box(r.page, r.on, group, r.onX, r.y, r.w, r.h, r.onImage);
        CheckBoxClass* off = box(r.page, r.off, group, r.offX, r.y, r.w, r.h, r.offImage);
        on->AddLinked(off);
        off->AddLinked(on);
        ++group;
    }
    // The costume rows and the special appearance, which OK alone applies.
    const struct {
        int on, off, y, w, h;
    } rows3[] = {{201, 202, 146, 60, 16}, {203, 204, 168, 46, 15}, {148, 149, 278, 60, 16}};
    // These rows are kept out of kByteRows because their fields do not follow its rule: both
    // costume rows share wCostumeView, with 1, 2 or 0 for neither, and the special look also needs
    // calls when it changes.
    for (const auto& r : rows3) {
        CheckBoxClass* on = box(3, r.on, group, 99, r.y, r.w, r.h, kOptionOnImage);
        CheckBoxClass* off = box(3, r.off, group, 161, r.y, r.w, r.h, kOptionOffImage);
        on->AddLinked(off);
        off->AddLinked(on);
        ++group;
    }
    m_pServerSlider = slider(3, 102, 338, 0);
    m_pServerSliderText = new TextBox(181, 319, 0, 24, 12, this);
    m_pServerSliderText->SetColor(0xFFFFFFFFu);
    add(3, m_pServerSliderText);

    // Page -1 puts the five bottom and corner buttons on every page, so they work whichever tab is
    // open.
    button(f, -1, 96, 48, 387, kRestartImage);
    button(f, -1, 97, 142, 387, kQuitImage);
    button(f, -1, 98, 58, 418, kOkImage);
    button(f, -1, 99, 151, 418, kCancelImage);
    button(f, -1, 91, 226, 4, kCloseImage);

    // The restart box.
    static const char* const restartPages[2] = {kRestartBoxImage, kRestartBoxImage};
    const int rx = static_cast<int>(
        static_cast<uint32_t>(UiShell().ScreenWidth() - ImageWidth(kRestartBoxImage)) / 2);
    // Two pages with the same picture: page 0 holds the text and the buttons, page 1 the text
    // alone. Countdown turns to page 1 when the seconds are used up, which takes the cancel button
    // away.
    m_pRestartBox = new InterWindow(rx, 95, restartPages, 2, this);
    UiShell().AddKeyHandler(kKeyClass, m_pRestartBox);
    m_pRestartBox->ShowCloseButton(false);
    m_pRestartBox->SetEscClose(false);
    m_pRestartBox->SetBackFill(false);
    m_pRestartBox->visible = 0;
    m_pRestartText = new InterSTATIC(5, 50, 5, 287, 114, this, false, 1);
    m_pRestartText->LinkParent(&m_pRestartBox->x, &m_pRestartBox->y);
    m_pRestartBox->AddControlToPage(0, m_pRestartText);
    m_pRestartBox->AddControlToPage(1, m_pRestartText);
    char line[MsgTable::kTextSize];
    safe_sprintf(line, sizeof line, "%s\n", MainText(790));
    m_pRestartText->SetText(line, false);
    button(m_pRestartBox, 0, 94, 94, 167, kOkImage);
    button(m_pRestartBox, 0, 95, 157, 167, kCancelImage);
    // The corner button shares id 95 with Cancel, so closing the box also stops a running
    // countdown.
    button(m_pRestartBox, 0, 95, 278, 3, kCloseImage);

    // The tip window beside the mini map.
    const int tipX = UiShell().ScreenWidth() - (ImageWidth(kMiniMapImage) + ImageWidth(kOptionTipImage) + 1);
    // The strip ends one pixel left of the mini map. With a screen of 1024, a map picture of 200
    // and a strip of 480 it starts at 343. The handler for a changed screen size repeats this sum
    // and has to be kept in step with it.
    m_pTipFrame = new InterWindow(tipX, 0, kOptionTipImage, this, false);
    m_pTipFrame->SetDragBar(false);
    m_pTipFrame->SetBackFill(false);
    m_pTipFrame->SetEscClose(false);
    m_pTipFrame->visible = 0;
    ButtonClass* help = button(m_pTipFrame, 0, 89, 2, 1, kTipHelpImage);
    ButtonClass* help1 = button(m_pTipFrame, 0, 88, 18, 1, kTipHelp1Image);
    help->SetBadge(MainText(1266), tipX, 20, 50, 20);
    help1->SetBadge(MainText(1265), tipX + 18, 20, 50, 20);
    m_pTipText = new TextBox(50, 3, 0, 413, 16, this);
    m_pTipText->LinkParent(&m_pTipFrame->x, &m_pTipFrame->y);
    m_pTipFrame->AddControlToPage(0, m_pTipText);
    m_pTipSource = new TipMsg(this);
    m_nTipCount = m_pTipSource->CountTips();
    m_dwTipTime = 0;
    // Starting as blank makes the first due step load a tip instead of clearing an empty line.
    m_bTipBlank = 1;
}

CheckBoxClass* InterOption::Box(int id) const {
    const auto it = m_boxes.find(id);
    // An unknown id gives null rather than a new map entry, which is why callers test the result.
    return it == m_boxes.end() ? nullptr : it->second;
}

bool InterOption::Checked(int id) const {
    const CheckBoxClass* b = Box(id);
    return b && b->GetCheck();
}

bool InterOption::Shown() const {
    return m_pFrame && m_pFrame->visible;
}

bool InterOption::TipShown() const {
    return m_pTipFrame && m_pTipFrame->visible;
}

// Sets both boxes, opposite to each other; first = false therefore checks the off box, it does not
// clear the row.
void InterOption::CheckRow(int on, int off, bool first) {
    if (CheckBoxClass* b = Box(on))
        b->SetCheck(first);
    if (CheckBoxClass* b = Box(off))
        b->SetCheck(!first);
}

void InterOption::ShowCostumeRows() {
    // One value serves two rows: 1 turns the first on, 2 the second, and anything else shows both
    // as off.
    const uint16_t view = Options().wCostumeView;
    CheckRow(201, 202, view == 1);
    CheckRow(203, 204, view == 2);
}

void InterOption::ShowRows() {
    OptionsRecord& o = Options();
    for (const ByteRow& r : kByteRows)
        CheckRow(r.on, r.off, o.*r.field != 0);
    if (CheckBoxClass* b = Box(138))
        b->SetCheck(o.nViewDistance == 2);
    if (CheckBoxClass* b = Box(107))
        b->SetCheck(o.nViewDistance == 1);
    // Any value other than 1 or 2 falls to this box, so an odd number from the options file still
    // leaves one box of the three checked.
    if (CheckBoxClass* b = Box(106))
        b->SetCheck(o.nViewDistance != 1 && o.nViewDistance != 2);
    // The source is stored as a number with 50 as the dividing line; OnConfirm writes 0 or 100.
    CheckRow(150, 151, o.nMusicSource < 50);
    CheckRow(146, 147, o.bWindowed != 0);
    CheckRow(148, 149, o.bSpecialLook != 0);
    ShowCostumeRows();
}

void InterOption::ShowSliders(bool on) {
    for (SliderCtrl* s : {m_pGlowSlider, m_pMusicSlider, m_pEffectSlider, m_pVoiceSlider})
        if (s)
            s->visible = on ? 1 : 0;
    if (m_pResolutionList)
        m_pResolutionList->visible = on ? 1 : 0;
    if (!on && m_pServerSlider)
        m_pServerSlider->visible = 0;
    if (on && m_pServerSlider)
        m_pServerSlider->visible = 1;
}

void InterOption::UpdateResolutionList() {
    // Entries start as available, so without the link no resolution is greyed out.
    bool available[kResolutionEntries] = {true, true, true, true, true};
    Run(OptionWindow().availableResolutions, available);
    if (!m_pResolutionList)
        return;
    for (int i = 0; i < kResolutionEntries; ++i)
        m_pResolutionList->SetItemEnable(i, available[i]);
}

void InterOption::SelectPage(int page) {
    if (m_pFrame && page >= 0 && page < kOptionPages)
        m_pFrame->OnMessage(UiMessageKind::kSelectPage, page, 0);
}

// Closing changes no option by itself: Cancel calls RevertOptions first, and OnConfirm has taken
// the values over before it comes here. Opening is refused while the ability reset is shown.
void InterOption::Toggle() {
    if (!m_pFrame)
        return;
    WindowManager* wm = TheWindowManager();
    if (m_pFrame->visible) {
        m_pFrame->visible = 0;
        if (wm)
            wm->HideWindow(m_pFrame);
        ShowSliders(false);
        return;
    }
    const auto& reset = OptionWindow().abilityResetShown;
    if (reset && reset())
        return;
    m_pFrame->visible = 1;
    if (wm)
        wm->ShowWindow(m_pFrame, true);
    ShowSliders(true);
    // This snapshot is what Cancel returns to, so it must be taken at each opening, before the
    // player can change anything. The pending window mode starts again from the record for the
    // same reason.
    m_WorkCopy = Options();
    m_bPendingWindowed = Options().bWindowed;
    UpdateResolutionList();
    // The costume row and, below, the special look row are read again from the record, so that a
    // change made while the window was closed shows.
    ShowCostumeRows();
    Run(OptionWindow().closeHairdressing);
    CheckRow(148, 149, Options().bSpecialLook != 0);
    Run(OptionWindow().closePetLook);
    LogLine("Options window shown : page %d, view distance %d", m_pFrame->GetPage(),
            Options().nViewDistance);
}

// Puts the snapshot back into the live record, then into the boxes and sliders, and applies glow
// and volumes again, because the player heard and saw the changes while dragging. The file is not
// written.
void InterOption::RevertOptions() {
    OptionsRecord& o = Options();
    o = m_WorkCopy;
    ShowRows();
    // The sliders must follow the record: FrameStep copies a differing slider position into it, so
    // a slider left behind would bring the discarded value back.
    if (m_pGlowSlider)
        m_pGlowSlider->SetPos(o.nGlow);
    SelectPage(0);
    if (m_pServerSlider)
        m_pServerSlider->SetPos(o.nServerSlider);
    if (m_pResolutionList)
        m_pResolutionList->SetCurSel(o.nResolution);
    Run(OptionWindow().applyGlow, m_pGlowSlider ? m_pGlowSlider->GetPos() : o.nGlow);
    if (m_pMusicSlider)
        m_pMusicSlider->SetPos(o.nMusicVolume);
    if (m_pEffectSlider)
        m_pEffectSlider->SetPos(o.nEffectVolume);
    if (m_pVoiceSlider)
        m_pVoiceSlider->SetPos(o.nVoiceVolume);
    // The second argument is the sound channel: 0 music, 2 effects, 3 voice, as in FrameStep and
    // OnConfirm.
    Run(OptionWindow().setVolume, o.nMusicVolume, 0);
    Run(OptionWindow().setVolume, o.nEffectVolume, 2);
    Run(OptionWindow().setVolume, o.nVoiceVolume, 3);
}

void InterOption::SetSpecialLook(int value) {
    // The record holds just 0 or 1, while the link receives the value as passed. The file is saved
    // at once, without waiting for OK.
    Options().bSpecialLook = value != 0 ? 1 : 0;
    Run(OptionWindow().setSpecialAppearance, value);
    CheckRow(148, 149, value != 0);
    SaveOptionsFile();
}

void InterOption::UpdateTips() {
    if (!TipShown())
        return;
    const uint32_t now = platform::base::GetTickCount();
    // The step is due once now has reached its time (a wrap-safe signed difference).
    if (static_cast<int32_t>(now - m_dwTipTime) < 0)
        return;
    // Two states take turns: a shown tip is cleared and followed by a gap of kTipGapMs, then the
    // next one stays for kTipShowMs.
    if (!m_bTipBlank) {
        if (m_pTipText)
            m_pTipText->SetText("");
        m_dwTipTime = now + kTipGapMs;
        m_bTipBlank = 1;
        return;
    }
    if (m_nTipCount > 0 && m_pTipSource) {
        char buffer[kTipBufferSize] = {};
        // The first four bytes of the loaded tip are not shown, hence the offset below. The zeroed
        // buffer leaves an empty text if nothing was loaded.
        m_pTipSource->LoadTip(buffer, m_wTipIndex);
        if (m_pTipText)
            m_pTipText->SetText(buffer + 4);
        // The index wraps at the count: with 3 tips it runs 0, 1, 2, 0.
        m_wTipIndex = static_cast<uint16_t>(m_wTipIndex + 1);
        if (m_wTipIndex >= m_nTipCount)
            m_wTipIndex = 0;
    }
    m_dwTipTime = now + kTipShowMs;
    m_bTipBlank = 0;
}

void InterOption::Countdown() {
    // Measured from the start tick by distance, so a wrap of the tick count during the countdown
    // does no harm.
    const uint32_t elapsed = TickDistance(platform::base::GetTickCount(), m_dwRestartStart);
    if (elapsed > kRestartCountdownMs) {
        // The start tick stays set, so this branch is reached again on each later step; the flag
        // keeps the request from going out more than once.
        if (!m_bRestartSent) {
            // A bare header: the opcode begins at byte 2 and the body size at byte 4 is 0.
            const uint8_t packet[6] = {0, 0, kRestartRequestOpcode, 0, 0, 0};
            LogLine("Restart request sent");
            Run(ManagerMessages().send, packet, 6);
            OptionWindowLinks& l = OptionWindow();
            Run(l.stopMusic);
            Run(l.clearMapMode);
            Run(l.messengerQuit);
            Run(l.openWebPage, 5);
            m_bRestartSent = 1;
        }
        RestartCountdownShown = 6;
        return;
    }
    // Whole seconds left: 0 to 999 ms give 5, 4000 to 4999 give 1, and from 5000 on it is 0 and
    // the closing texts replace the number.
    const int r = 5 - static_cast<int>(elapsed / 1000);
    char line[MsgTable::kTextSize];
    if (r > 0)
        safe_sprintf(line, sizeof line, "%d%s\n", r, MainText(791));
    else
        safe_sprintf(line, sizeof line, "%s\n%s\n", MainText(792), MainText(793));
    // Page 1 has no buttons. The page is compared first so that the select message is sent on a
    // change, not on each step.
    const int wanted = r > 0 ? 0 : 1;
    if (m_pRestartBox && m_pRestartBox->GetPage() != wanted)
        m_pRestartBox->OnMessage(UiMessageKind::kSelectPage, wanted, 0);
    // Steps come many times a second; comparing with the number last shown gives one chat line per
    // second.
    if (r > 0 && RestartCountdownShown != r) {
        RestartCountdownShown = r;
        LogLine("Restart countdown : %d", r);
        if (g_pIFManager) {
            // AddSysMessage takes a text number, not a string, so the line is first written into a
            // scratch entry of the text table.
            safe_sprintf(MainTextTable().GetText(MsgTable::kScratchText2),
                         static_cast<int>(MsgTable::kTextSize), "%s", line);
            g_pIFManager->AddSysMessage(static_cast<int>(MsgTable::kScratchText2), 9);
        }
    }
    if (m_pRestartText)
        m_pRestartText->SetText(line, false);
}

void InterOption::FrameStep() {
    OptionWindowLinks& l = OptionWindow();
    Run(l.soundUpdate);
    // Place and open flag are copied on each step, whether the window is shown or not, so the
    // saved entry stays current without a save on closing.
    if (savedPlace_ && m_pFrame) {
        savedPlace_->x = m_pFrame->x;
        savedPlace_->y = m_pFrame->y;
        savedPlace_->open = m_pFrame->visible ? 1 : 0;
    }
    // Must stand before the test of Shown: OnRestart closes the options window before the box
    // opens, so the countdown runs while the window is hidden.
    if (m_dwRestartStart != 0)
        Countdown();
    if (!Shown())
        return;
    OptionsRecord& o = Options();
    // Just noted in the record here; the screen itself changes in OnConfirm.
    if (m_pResolutionList)
        o.nResolution = m_pResolutionList->GetCurSel();
    // Each slider is compared with the record, so the links run when it moves and not on each
    // step. The new value applies at once as a preview that RevertOptions can take back.
    if (m_pGlowSlider && m_pGlowSlider->GetPos() != o.nGlow) {
        Run(l.applyGlow, m_pGlowSlider->GetPos());
        o.nGlow = m_pGlowSlider->GetPos();
    }
    if (m_pMusicSlider && m_pMusicSlider->GetPos() != o.nMusicVolume) {
        o.nMusicVolume = m_pMusicSlider->GetPos();
        // Music goes to the jukebox as well as to channel 0, so the volume fits whichever of the
        // two is playing.
        Run(l.jukeboxVolume, o.nMusicVolume);
        Run(l.setVolume, o.nMusicVolume, 0);
    }
    if (m_pEffectSlider && m_pEffectSlider->GetPos() != o.nEffectVolume) {
        o.nEffectVolume = m_pEffectSlider->GetPos();
        Run(l.setVolume, o.nEffectVolume, 2);
    }
    if (m_pVoiceSlider && m_pVoiceSlider->GetPos() != o.nVoiceVolume) {
        o.nVoiceVolume = m_pVoiceSlider->GetPos();
        Run(l.setVolume, o.nVoiceVolume, 3);
    }
    if (m_pServerSlider && m_pServerSlider->GetPos() != o.nServerSlider) {
        if (m_pServerSliderText)
            m_pServerSliderText->SetText("");
        o.nServerSlider = m_pServerSlider->GetPos();
    }
    if (m_pServerSliderText) {
        char number[16];
        safe_sprintf(number, sizeof number, "%d", o.nServerSlider);
        m_pServerSliderText->SetText(number);
        m_pServerSliderText->SetColor(0xFFFFFFFFu);
    }
}

void InterOption::OnRestartOk() {
    WindowBusyFlag = 1;
    // A start already set is kept, so pressing OK again does not begin the five seconds anew.
    if (m_dwRestartStart == 0)
        m_dwRestartStart = StartTick();
    // Confirming accepts the changes made in the options window: with the copy renewed, a later
    // Cancel in the box no longer undoes them.
    m_WorkCopy = Options();
    SaveOptionsFile();
    if (g_pIFManager)
        g_pIFManager->SaveUserFiles();
    ExitWindowLinks& e = ExitWindow();
    // The pet's command is remembered and then set to none for the countdown; OnRestartCancel
    // gives it back.
    if (e.petOut && e.petOut() && e.petCommand) {
        SavedPetCommand = e.petCommand();
        Run(e.setPetSavedCommand, SavedPetCommand);
        Run(e.setPetCommand, kNoPetCommand);
    }
    LogLine("Restart confirmed");
}

void InterOption::OnRestartCancel() {
    char line[MsgTable::kTextSize];
    safe_sprintf(line, sizeof line, "%s\n", MainText(790));
    if (m_pRestartText)
        m_pRestartText->SetText(line, false);
    WindowBusyFlag = 0;
    // Zero means no countdown is running, so FrameStep stops calling Countdown from the next step
    // on.
    m_dwRestartStart = 0;
    RestartCountdownShown = 6;
    m_pRestartBox->visible = 0;
    if (WindowManager* wm = TheWindowManager())
        wm->HideWindow(m_pRestartBox);
    // Back to the page with the buttons, since the countdown may have turned to page 1; otherwise
    // the box would open next time without OK and Cancel.
    m_pRestartBox->OnMessage(UiMessageKind::kSelectPage, 0, 0);
    SelectPage(0);
    // Restart closes the options window without reverting, so changes not confirmed by then are
    // undone here.
    Options() = m_WorkCopy;
    ExitWindowLinks& e = ExitWindow();
    if (e.petOut && e.petOut()) {
        // kNoPetCommand means OnRestartOk stored nothing. The pet's own saved command, where the
        // link exists, is set last and so is the one that stays.
        if (SavedPetCommand != kNoPetCommand)
            Run(e.setPetCommand, SavedPetCommand);
        SavedPetCommand = kNoPetCommand;
        if (e.petSavedCommand)
            Run(e.setPetCommand, e.petSavedCommand());
    }
}

void InterOption::OnRestart() {
    const auto& entry = OptionWindow().entryMap;
    const int entryMap = entry ? entry() : 0;
    const int map = CurrentWorldMap();
    const auto& set2401 = InterfaceWorld().isMapSet2401;
    // Three tests refuse with the same text: the entry map by its own list, then the current map
    // by the linked set and by a second list. Entry map 23500 is refused by range, current map
    // 2351 by number.
    if (RestartRefusedEntryMap(entryMap) || (set2401 && set2401(map)) || RestartRefusedMap(map)) {
        SystemLine(1144);
        LogLine("Restart refused : text 1144 (map %d, entry map %d)", map, entryMap);
        return;
    }
    const auto& mark = ExitWindow().markState;
    if (mark && mark() == 1) {
        SystemLine(2099);
        LogLine("Restart refused : text 2099 (fight mark)");
        return;
    }
    // An open shop, and further down the reset mode, end the request without a message.
    if (ShopBusy())
        return;
    // The market is left with its talk: the restart box takes the screen.
    if (MarketShown()) {
        if (const auto& toggle = MarketViewLinks().toggle)
            toggle();
        if (const auto& close = NpcEscapeLinks().sendNpcClose)
            close();
    }
    if (ResetMode())
        return;
    // The window closes before the box shows: hiding a window hands the input to the one
    // behind it, which must be the box.
    Toggle();
    // The box just asks; the countdown starts in OnRestartOk.
    m_pRestartBox->visible = 1;
    if (WindowManager* wm = TheWindowManager())
        wm->ShowWindow(m_pRestartBox, true);
    LogLine("Restart box shown");
}

void InterOption::OnConfirm() {
    OptionsRecord& o = Options();
    OptionWindowLinks& l = OptionWindow();
    // The old values must be read before m_WorkCopy is overwritten. The live record cannot supply
    // them, because FrameStep has already written the newly chosen resolution into it.
    const int prevResolution = m_WorkCopy.nResolution;
    const uint8_t prevWindowed = m_WorkCopy.bWindowed;
    const int prevMusic = m_WorkCopy.nMusicSource;
    o.bWindowed = m_bPendingWindowed;
    m_WorkCopy = o;
    // The screen mode is touched just when size or window mode really differ, so a plain OK causes
    // no mode change.
    if (o.nResolution != prevResolution || o.bWindowed != prevWindowed) {
        // Undoes record, pending mode and controls together. The list has to go back too, or the
        // next FrameStep would read the refused resolution from it again.
        auto putBack = [&] {
            o.nResolution = prevResolution;
            o.bWindowed = prevWindowed;
            m_bPendingWindowed = prevWindowed;
            if (m_pResolutionList)
                m_pResolutionList->SetCurSel(prevResolution);
            CheckRow(146, 147, prevWindowed != 0);
        };
        // An open web view blocks the change with a message before anything is tried. Otherwise
        // changeScreenMode answers -1 when it fails, and the old mode is put back.
        if (l.webViewShown && l.webViewShown()) {
            SystemLine(2726);
            putBack();
            m_WorkCopy.nResolution = prevResolution;
            m_WorkCopy.bWindowed = prevWindowed;
        } else if (l.changeScreenMode && l.changeScreenMode(o.nResolution, o.bWindowed) == -1) {
            putBack();
        }
    }
    if (m_pServerSlider)
        o.nServerSlider = m_pServerSlider->GetPos();
    // The music choice is read from the boxes at OK, not at the click. With neither box found
    // checked the old source stays.
    if (Checked(150))
        o.nMusicSource = 0;
    else if (Checked(151))
        o.nMusicSource = 100;
    m_WorkCopy.nMusicSource = o.nMusicSource;
    // The box is compared with the record so that the links run on a change alone. Turning the
    // look on also calls wearSpecialAppearance; turning it off does not.
    if (Checked(149) && o.bSpecialLook == 1) {
        o.bSpecialLook = 0;
        Run(l.setSpecialAppearance, 0);
    } else if (Checked(148) && o.bSpecialLook == 0) {
        o.bSpecialLook = 1;
        Run(l.setSpecialAppearance, 1);
        Run(l.wearSpecialAppearance);
    }
    // Taken again after the last change, so the copy also holds a resolution that was put back,
    // the music source and the special look.
    m_WorkCopy = o;
    // Closes the window, given that it is open: OnCommand lets OK through just then. Called with
    // the window hidden, it would open it.
    Toggle();
    SaveOptionsFile();
    Run(l.applyViewDistance, 0);
    SendGameOptionsRequest();
    LogLine("Options confirmed : view distance %d", o.nViewDistance);
    if (TipShown() && o.bTips == 0) {
        m_pTipFrame->visible = 0;
        if (WindowManager* wm = TheWindowManager())
            wm->HideWindow(m_pTipFrame);
    }
    Run(l.setVolume, o.nMusicVolume, 0);
    Run(l.setVolume, o.nEffectVolume, 2);
    Run(l.setVolume, o.nVoiceVolume, 3);
    // Restarting the music is left out when the source is unchanged. Going from 100 to 0 calls
    // jukeboxMapMusic with true, which tells it that the other source was in use.
    if (o.nMusicSource != prevMusic) {
        if (o.nMusicSource >= 50)
            Run(l.jukeboxOpen);
        else
            Run(l.jukeboxMapMusic, prevMusic > 50, o.nMusicVolume);
    }
}

// The open page is looked at first, so an id counts just on the page that carries its box. Ids
// with special handling return early; the rest fall through to kByteRows.
void InterOption::MatchRow(int id) {
    OptionsRecord& o = Options();
    switch (m_pFrame->GetPage()) {
        case 0:
            switch (id) {
                case 106: o.nViewDistance = 0; return;
                case 107: o.nViewDistance = 1; return;
                case 138: o.nViewDistance = 2; return;
                case 112: o.bGraphicsSpare = 1; return;
                case 113: o.bGraphicsSpare = 0; return;
                // Window mode waits in m_bPendingWindowed until OK, so the live record keeps
                // naming the mode the screen is really in.
                case 146: m_bPendingWindowed = 1; return;
                case 147: m_bPendingWindowed = 0; return;
                default: break;
            }
            break;
        case 1:
            if (id == 151) {
                // The music player's own list is not offered here: the game music stays.
                CheckRow(150, 151, true);
                SystemLine(40);
            }
            return;
        case 3:
            switch (id) {
                // Both costume rows share one field, so turning one on must set the other row to
                // off by hand; the links tie just the two boxes within a row.
                case 201:
                    o.wCostumeView = 1;
                    CheckRow(203, 204, false);
                    return;
                case 203:
                    o.wCostumeView = 2;
                    CheckRow(201, 202, false);
                    return;
                case 202:
                case 204:
                    o.wCostumeView = 0;
                    return;
                default:
                    break;
            }
            break;
        default:
            break;
    }
    // The choice goes straight into the live record; Cancel takes it back through m_WorkCopy.
    for (const ByteRow& r : kByteRows) {
        if (r.page != m_pFrame->GetPage())
            continue;
        if (id == r.on)
            o.*r.field = 1;
        else if (id == r.off)
            o.*r.field = 0;
    }
}

void InterOption::OnCommand(int id) {
    switch (id) {
        // The tip strip and the restart box have their own visibility, so their ids are handled
        // before the test of Shown and work while the options window is closed.
        case 88:
            if (m_pTipSource)
                m_pTipSource->PostAllTips();
            break;
        case 94:
            // A click that arrives after the box was hidden is dropped, so it cannot start a
            // countdown unseen.
            if (m_pRestartBox->visible)
                OnRestartOk();
            return;
        case 95:
            if (m_pRestartBox->visible)
                OnRestartCancel();
            return;
        default:
            break;
    }
    if (!Shown())
        return;
    switch (id) {
        case 170: case 171: case 172: case 173:
            // 170 to 173 map to pages 0 to 3.
            SelectPage(id - 170);
            return;
        case 96:
            OnRestart();
            return;
        case 97: {
            if (ShopBusy() || ResetMode())
                return;
            // If the exit window is already open, toggling it would close it, so the click is
            // ignored and the options stay open.
            if (g_pIFManager && g_pIFManager->Query(InterfaceWindowSlot::kInterExit,
                                                    InterfaceQuery::kShown))
                return;
            Toggle();
            if (g_pIFManager)
                g_pIFManager->ToggleWindow(InterfaceWindowSlot::kInterExit, kToggleOther);
            return;
        }
        case 98:
            OnConfirm();
            return;
        case 99:
        case 91:
            // Cancel and the corner button do the same: values first, then the window.
            RevertOptions();
            Toggle();
            return;
        default:
            break;
    }
    MatchRow(id);
}

intptr_t InterOption::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case UiMessageKind::kUpdate:
            FrameStep();
            break;
        case ObjectMessageKind::kDumpOrDestroy:
            // A value of 255 in either argument leaves the object alive. After the delete just the
            // constant 1 is returned; no member may be used from there on.
            if (param != 255 && extra != 255)
                delete this;
            break;
        case UiMessageKind::kClick:
            OnCommand(static_cast<int>(param));
            break;
        case ObjectMessageKind::kScreenSizeChanged: {
            if (m_pFrame)
                m_pFrame->ClampToScreen();
            const int sw = UiShell().ScreenWidth();
            if (m_pRestartBox) {
                // The box is centred as in MakeControls: a screen of 1024 and a picture of 300
                // give 362. Its controls follow by their parent links.
                m_pRestartBox->x = static_cast<int>(
                    static_cast<uint32_t>(sw - ImageWidth(kRestartBoxImage)) / 2);
                m_pRestartBox->y = 95;
            }
            if (m_pTipFrame) {
                m_pTipFrame->x = sw - ImageWidth(kMiniMapImage) - ImageWidth(kOptionTipImage) - 1;
                m_pTipFrame->y = 0;
            }
            break;
        }
        default:
            break;
    }
    return 1;
}
