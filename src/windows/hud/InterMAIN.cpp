/*
 * Builds the in-game HUD and keeps it matched to the screen: the bottom bar with gauges, buttons
 * and quick slots, the status and pet boxes, the buff panels and several message boxes. The
 * constructor runs in a fixed order, because later controls take their place from earlier frames.
 * Afterwards OnMessage spreads drawing, keys, packets and clicks, and Update does the timed work.
 * Relayout sets places afresh for a new screen size, while AscSwitch shifts the existing ones to
 * or from the asc bar. Both work on MainButtonPos and quickSlotRect, which hold the current
 * places.
 */
#include "windows/hud/InterMAIN.h"

#include <cstdio>
#include <cstring>

#include "framework/FrameClock.h"
#include "framework/GameGlobals.h"
#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "platform/base/Clock.h"
#include "ui/ButtonClass.h"
#include "ui/GageBar.h"
#include "ui/IconClass.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/TextBox.h"
#include "ui/UiDraw.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/manager/IFManager.h"
#include "windows/hud/InterMainGageBar.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/WindowPositions.h"
#include "windows/manager/PartyHudLinks.h"
#include "windows/pregame/InterAge.h"
#include "windows/pregame/LoginInfo.h"
#include "framework/LinkTables.h"

// Not constant: AscSwitch rewrites each y to 26 or 18, and Relayout then reads the table, so the
// buttons keep the right height after a size change. Entry i belongs to entry i of kMainButtons.
SlotPos MainButtonPos[kMainButtonCount] = {
    {16, 18},  {44, 18},  {72, 18},  {100, 18}, {128, 18}, {165, 18}, {193, 18},
    {221, 18}, {249, 18}, {277, 18}, {305, 18}, {333, 18}, {361, 18},
};
// The x values count back from the bar's right edge, 37 pixels apart. PlaceQuickSlots adds the bar
// width: on a 1024 wide bar the first slot stands at 1024 - 379 = 645. It takes only x from here
// and writes 14 for y itself.
const SlotPos QuickSlotPos[kQuickSlotsPerPage] = {
    {-379, 14}, {-342, 14}, {-305, 14}, {-268, 14}, {-231, 14},
    {-194, 14}, {-157, 14}, {-120, 14}, {-83, 14},  {-46, 14},
};
// Slot 10 c + r: column c from the right, row r from the bottom.
const std::array<SlotPos, kBuffSlotCount> BuffSlotPos = [] {
    // Slot 23 is column 2, row 3: x is 74 and y is 335 - 37 * 3 = 224. Row 9 ends at 335 - 333 =
    // 2, the top of the panel.
    std::array<SlotPos, kBuffSlotCount> t{};
    constexpr int kX[5] = {146, 110, 74, 38, 2};
    for (int c = 0; c < 5; ++c)
        for (int r = 0; r < 10; ++r)
            t[static_cast<size_t>(10 * c + r)] = {kX[c], 335 - 37 * r};
    return t;
}();
// Three rows of five; the last slot sits two pixels higher than its row.
const SlotPos DebuffSlotPos[kDebuffSlotCount] = {
    {146, 2},  {110, 2},  {74, 2},  {38, 2},  {2, 2},  {146, 38}, {110, 38}, {74, 38},
    {38, 38},  {2, 38},   {146, 76}, {110, 76}, {74, 76}, {38, 76}, {2, 74},
};
// The index is the slot number of the look-around grid, and the entries do not follow their order
// on the screen. Sorting them would move slots to other places.
const SlotPos LookAroundSlotPos[kLookAroundSlotCount] = {
    {132, 116}, {86, 162}, {178, 162}, {36, 52},  {132, 162}, {23, 116},  {132, 70}, {86, 70},
    {178, 70},  {86, 116}, {178, 116}, {36, 179}, {228, 52},  {240, 115}, {228, 179},
};

// Update subtracts this from timeGetTime, so whoever starts a drop block has to stamp it from that
// same clock.
uint32_t BlockDropTime = 0;
uint8_t DanStatusBox = 0;
uint8_t MusicianStatusBox = 0;
uint8_t KeyActionFlag = 0;
int32_t RecoveryLevel1 = 0, RecoveryLevel2 = 0;
uint8_t DanMarkCount = 0;
uint8_t JobGradePending = 0;
// Has one entry more than there are buttons; the constructor clears the whole table and leaves the
// last entry empty.
MainButtonTip MainButtonTips[kMainButtonCount + 1] = {};

namespace {

// The id is what OnHudClick receives for the button, and the two tip numbers are looked up through
// InterfaceText.
struct MainButtonInfo {
    int id;
    const char* bitmap;
    int tipTitle, tipText;
};
constexpr MainButtonInfo kMainButtons[kMainButtonCount] = {
    {1, "main_btn_pk.bmp", 1373, 1374},
    {2, "main_btn_ungijosic.bmp", 151, 152},
    {3, "main_btn_party.bmp", 153, 154},
    {4, "main_btn_trans.bmp", 155, 156},
    {5, "main_btn_mail.bmp", 406, 624},
    {6, "main_btn_guild.bmp", 157, 158},
    {7, "main_btn_status.bmp", 159, 160},
    {8, "main_btn_inventory.bmp", 161, 162},
    {9, "main_btn_mugong.bmp", 163, 164},
    {10, "main_btn_quest.bmp", 165, 166},
    {11, "..\\datas\\interface\\data\\Main_Btn_Manufacture.bmp", 2649, 2650},
    {12, "main_btn_msn.bmp", 889, 890},
    {13, "main_btn_option.bmp", 167, 168},
};
// The buttons get this fixed size, not that of their bitmaps. With a step of 28 between
// neighbours, 3 pixels stay free.
constexpr int kMainButtonW = 25, kMainButtonH = 26;
constexpr const char* kQuickUp = "main_quick_up.bmp";
constexpr const char* kQuickDown = "main_quick_down.bmp";
constexpr const char* kSlotIndicator[3] = {"inter_slot_1.bmp", "inter_slot_2.bmp",
                                           "inter_slot_3.bmp"};
constexpr const char* kStatusBox = "main_status_box.bmp";
constexpr const char* kStatusBoxAsc = "main_status_box_asc.bmp";
constexpr const char* kMsgBox = "login_msg_box.bmp";
constexpr const char* kMiniMapBox2 = "minimap_box2.bmp";
constexpr const char* kEnchant1 = "EnchantS01.bmp";
constexpr const char* kBar800 = "main_interface_800.bmp";
constexpr uint32_t kGaugeWhite = 0xFAFFFFFFu;
constexpr int kCentre = UiTextFormat::kCenter | UiTextFormat::kVCenter;
constexpr int kRightAligned = 2;
// The keys the HUD listens to: mouse, Page Up/Down, Home, End, F1..F10, F12, left Alt, digits
// 1..3, left Shift, numeric pad 1 and 2.
constexpr int kHudKeys[] = {120, 121, 201, 209, 199, 207, 59, 60, 61, 62, 63, 64, 65, 66,
                            67,  68,  88,  56,  2,   3,   4,  42, 79, 80};

// Both sizes start at 0, so a call that writes nothing yields 0 rather than a random value.
int ImageW(const char* name) {
    char path[300];
    int w = 0, h = 0;
    UiShell().ImageFileSize(HudImagePath(name, path, sizeof path), &w, &h);
    return w;
}

int ImageH(const char* name) {
    char path[300];
    int w = 0, h = 0;
    UiShell().ImageFileSize(HudImagePath(name, path, sizeof path), &w, &h);
    return h;
}

// Moves without resizing, in coordinates that count from the button's frame. SetRect takes both
// corners, so the far one is worked out from the current size. A null button is skipped.
void MoveButton(ButtonClass* b, int nx, int ny) {
    if (b)
        b->SetRect(nx, ny, nx + b->width, ny + b->height);
}

void MoveText(TextBox* t, int nx, int ny, int w, int h) {
    if (t) {
        t->x = nx;
        t->y = ny;
        t->width = w;
        t->height = h;
    }
}

}  // namespace

// The grids come from a supplied link. Without it the result is null, so users of a grid pointer
// must test it, as RelayoutQuickSlotGrid does.
INTERBASE* InterMAIN::MakeGrid(const HudGridLayout& layout) {
    const auto& make = HudSlotGrids().makeGrid;
    return make ? make(this, layout) : nullptr;
}

// Hands the current quickSlotRect to the grid. It must follow any change to those places, or the
// icons stay where they were.
void InterMAIN::RelayoutQuickSlotGrid() {
    if (QuickSlotList && HudSlotGrids().relayout)
        HudSlotGrids().relayout(QuickSlotList, quickSlotRect, kQuickSlotCount);
}

// A name with a slash or backslash is taken as a full path, and a bare one gets the interface
// folder in front. The result is the caller's own buffer, so two names needed at the same time
// need two buffers.
const char* HudImagePath(const char* name, char* out, int size) {
    if (std::strchr(name, '\\') || std::strchr(name, '/'))
        safe_strcpy(out, name, size);
    else
        safe_sprintf(out, size, "..\\datas\\interface\\DATA\\%s", name);
    return out;
}

// Chooses the bitmap set and the fixed places for a screen width. The constructor uses pageButtonX
// and Relayout uses pageButtonXLater; they differ only at 960, with 555 and 565. Each recovery
// pair is the left and right edge of one frame, so {362, 502} is 140 wide.
HudBitmaps HudBitmapsFor(int w) {
    switch (w) {
        case 800:
            return {"main_interface_800.bmp", "main_interface_800_asc.bmp", "main_gage_exp_800.bmp",
                    "main_gage_exp_asc_800.bmp", "main_gage_asc_800.bmp", 405, 405,
                    {{230, 370}, {390, 530}}};
        case 960:
            return {"main_interface_960.bmp", "main_interface_960_asc.bmp", "main_gage_exp_960.bmp",
                    "main_gage_exp_asc_960.bmp", "main_gage_asc_960.bmp", 555, 565,
                    {{290, 430}, {450, 590}}};
        case 1088:
            return {"main_interface_1088.bmp", "main_interface_1088_asc.bmp",
                    "main_gage_exp_1088.bmp", "main_gage_exp_asc_1088.bmp",
                    "main_gage_asc_1088.bmp", 693, 693, {{372, 512}, {532, 672}}};
        case 1280:
            return {"main_interface_1280.bmp", "main_interface_1280_asc.bmp",
                    "main_gage_exp_1280.bmp", "main_gage_exp_asc_1280.bmp",
                    "main_gage_asc_1280.bmp", 885, 885, {{490, 630}, {650, 790}}};
        case 1360:
            return {"main_interface_1360.bmp", "main_interface_1360_asc.bmp",
                    "main_gage_exp_1360.bmp", "main_gage_exp_asc_1360.bmp",
                    "main_gage_asc_1360.bmp", 965, 965, {{530, 670}, {690, 830}}};
        case 1600:
            return {"main_interface_1600.bmp", "main_interface_1600_asc.bmp",
                    "main_gage_exp_1600.bmp", "main_gage_exp_asc_1600.bmp",
                    "main_gage_asc_1600.bmp", 1205, 1205, {{650, 790}, {810, 950}}};
        case 1680:
            return {"main_interface_1680.bmp", "main_interface_1680_asc.bmp",
                    "main_gage_exp_1680.bmp", "main_gage_exp_asc_1680.bmp",
                    "main_gage_asc_1680.bmp", 1285, 1285, {{690, 830}, {850, 990}}};
        case 1920:
            return {"main_interface_1920.bmp", "main_interface_1920_asc.bmp",
                    "main_gage_exp_1920.bmp", "main_gage_exp_asc_1920.bmp",
                    "main_gage_asc_1920.bmp", 1525, 1525, {{810, 950}, {970, 1110}}};
        default:
            // Widths without a case of their own borrow the 1024 bitmaps, but the page buttons
            // still follow the real width: 1024 gives 629.
            return {"main_interface_1024.bmp", "main_interface_1024_asc.bmp",
                    "main_gage_exp_1024.bmp", "main_gage_exp_asc_1024.bmp",
                    "main_gage_asc_1024.bmp", w - 395, w - 395, {{362, 502}, {522, 662}}};
    }
}

// ---- construction helpers -------------------------------------------------------------------

InterWindow* InterMAIN::MakeFrame(int fx, int fy, const char* bitmap) {
    // Frames start without dragging and back fill; the callers turn dragging on for the boxes the
    // player may move. This object is the owner.
    char path[300];
    InterWindow* w = new InterWindow(fx, fy, HudImagePath(bitmap, path, sizeof path), this, false);
    w->SetDragBar(false);
    w->SetBackFill(false);
    return w;
}

// The corners count from the frame. Without a bitmap a plain button is made. A null frame skips
// linking and page placement, which the popup uses because its buttons go on several pages; the
// mouse handler is registered in either case.
ButtonClass* InterMAIN::MakeButton(InterWindow* frame, int id, int x1, int y1, int x2, int y2,
                                   const char* bitmap, int page) {
    char path[300];
    ButtonClass* b = bitmap ? new ButtonClass(x1, y1, x2, y2, this, id,
                                              HudImagePath(bitmap, path, sizeof path))
                            : ButtonClass::ButtonClassPlain(x1, y1, x2, y2, this, id);
    if (frame) {
        b->frame = frame;
        b->LinkParent(&frame->x, &frame->y);
        frame->AddControlToPage(page, b);
    }
    UiShell().AddKeyHandler(UiInputCode::kMouseLeft, b);
    return b;
}

// Needs a real frame, unlike MakeButton, and registers no input.
TextBox* InterMAIN::MakeText(InterWindow* frame, int tx, int ty, uint32_t format, int w, int h,
                             int page) {
    TextBox* t = new TextBox(tx, ty, format, w, h, this);
    t->LinkParent(&frame->x, &frame->y);
    frame->AddControlToPage(page, t);
    return t;
}

// Gauges start empty and visible. A gauge that should begin hidden has to be switched off by the
// caller.
GageBar* InterMAIN::MakeGauge(InterWindow* frame, int gx, int gy, int w, int h,
                              const char* bitmap, uint32_t colour) {
    char path[300];
    GageBar* g = new GageBar(gx, gy, w, h, false, HudImagePath(bitmap, path, sizeof path), this,
                             false);
    g->SetColor(colour);
    g->SetPercent(0.0f);
    g->visible = 1;
    g->LinkParent(&frame->x, &frame->y);
    frame->AddControl(g);
    return g;
}

// With add false the text is linked to the frame but put on no page. The revive box uses this to
// keep alternative texts ready without showing them all.
InterSTATIC* InterMAIN::MakeStatic(InterWindow* frame, int sx, int sy, int w, int h, bool add,
                                   int page) {
    InterSTATIC* s = new InterSTATIC(sx, sy, 0, w, h, this, true, false);
    s->LinkParent(&frame->x, &frame->y);
    if (add)
        frame->AddControlToPage(page, s);
    return s;
}

// The three pages share the same ten places, and the index is page * 10 + k. On a 1024 wide bar,
// slot 2 of page 1 is entry 12 with x = 1024 - 305 = 719. The y always goes back to 14, so in the
// asc layout the caller must add the offset again.
void InterMAIN::PlaceQuickSlots(int barWidth) {
    for (int page = 0; page < 3; ++page)
        for (int k = 0; k < kQuickSlotsPerPage; ++k)
            quickSlotRect[page * kQuickSlotsPerPage + k] = {barWidth + QuickSlotPos[k].x, 14};
}

// Passes the stored page rectangle and QuickSlotPage to the bar, so it has to be called again
// after either has changed.
void InterMAIN::SetPageIndicator() {
    char p0[300], p1[300], p2[300];
    m_pMainBar->SetDecoration(0, QuickSlotPage, pageLeft, pageTop, pageRight, pageBottom,
                              HudImagePath(kSlotIndicator[0], p0, sizeof p0),
                              HudImagePath(kSlotIndicator[1], p1, sizeof p1),
                              HudImagePath(kSlotIndicator[2], p2, sizeof p2));
}

// ---- construction ---------------------------------------------------------------------------

InterMAIN::InterMAIN(int statusX, int statusY, uint8_t, OBJECT* newOwner,
                     WindowPosEntry* savedPlace)
    : savedPlace_(savedPlace) {
    // 1.
    classId = ObjectClassId::kInterface;
    layer = 17;
    owner = newOwner;
    visible = 1;
    QuickSlotPage = 0;
    m_wLookAroundOwner = 0xFFFF;
    const int W = UiShell().ScreenWidth(), H = UiShell().ScreenHeight();

    // 2. Tooltips: each text cut to 63 characters.
    std::memset(MainButtonTips, 0, sizeof MainButtonTips);
    for (int i = 0; i < kMainButtonCount; ++i) {
        safe_strcpy(MainButtonTips[i].title, InterfaceText(kMainButtons[i].tipTitle), 64);
        safe_strcpy(MainButtonTips[i].text, InterfaceText(kMainButtons[i].tipText), 64);
    }

    // 3. The recovery-line frames.
    m_pRecoveryFrame1 = InterWindow::InterWindowBare(W / 2 - 150, 15, 140, 20, this);
    // These places hold only until the first Relayout, which replaces x, y and width with values
    // from HudBitmapsFor.
    m_pRecoveryFrame2 = InterWindow::InterWindowBare(W / 2, 15, 150, 20, this);
    m_pRecoveryFrame1->visible = 0;
    m_pRecoveryFrame2->visible = 0;

    // 4., 5. The bar.
    const HudBitmaps bm = HudBitmapsFor(W);
    // The height comes from the bitmap, so the bar's lower edge meets the bottom of the screen.
    const int barH = ImageH(bm.bar);
    m_pMainBar = MakeFrame(0, H - barH, bm.bar);

    // 6. Page buttons and the page indicator.
    const int upW = ImageW(kQuickUp), upH = ImageH(kQuickUp);
    const int px = bm.pageButtonX;
    m_pQuickUp = MakeButton(m_pMainBar, 201, px, 13, px + upW, 13 + upH, kQuickUp);
    m_pQuickDown = MakeButton(m_pMainBar, 202, px, 38, px + upW, 38 + upH, kQuickDown);
    pageLeft = px;
    pageTop = 23;
    pageRight = px + ImageW(kSlotIndicator[0]);
    pageBottom = 23 + ImageH(kSlotIndicator[0]);
    SetPageIndicator();

    // 7. Experience gauges.
    m_pExpGage = MakeGauge(m_pMainBar, 0, 4, ImageW(bm.exp), ImageH(bm.exp), bm.exp, kGaugeWhite);
    m_pExpGage->SetName("exp");
    m_pExpGage->valueTip = true;
    // Lies exactly over the experience gauge, so it stays hidden and without a value tip until
    // AscSwitch shows it and moves the other one down.
    m_pAscGage = MakeGauge(m_pMainBar, 0, 4, ImageW(bm.ascGauge), ImageH(bm.ascGauge),
                           bm.ascGauge, kGaugeWhite);
    m_pAscGage->SetName("exp_asc");
    m_pAscGage->valueTip = false;
    m_pAscGage->visible = 0;

    // 8. Main buttons.
    for (int i = 0; i < kMainButtonCount; ++i) {
        const SlotPos p = MainButtonPos[i];
        ButtonClass* b = MakeButton(m_pMainBar, kMainButtons[i].id, p.x, p.y, p.x + kMainButtonW,
                                    p.y + kMainButtonH, kMainButtons[i].bitmap);
        b->SetToolTipLine(MainButtonTips[i].title, 0);
        b->SetToolTipLine(MainButtonTips[i].text, 1);
        m_pMainButton[i] = b;
    }

    // 9., 10. Quick-slot places, their count labels and the quick-slot grid.
    PlaceQuickSlots(m_pMainBar->width);
    {
        // The grid works on quickSlotRect, the same member array that Relayout and AscSwitch
        // change later, so PlaceQuickSlots has to fill it first.
        HudGridLayout quick;
        quick.heldKind = 4;
        quick.slotCount = kQuickSlotCount;
        quick.listId = 13;
        quick.frame = m_pMainBar;
        quick.places = quickSlotRect;
        quick.placeCount = kQuickSlotCount;
        quick.rightMouse = true;
        QuickSlotList = MakeGrid(quick);
    }
    // The bar draws its controls in the order they were added: the labels come after the grid
    // so that a count stands over the lower edge of its icon instead of under it.
    for (int i = 0; i < kQuickSlotCount; ++i) {
        // The label begins 20 pixels below the top of its slot, at y 34 in the normal layout.
        m_pQuickCount[i] = MakeText(m_pMainBar, quickSlotRect[i].x, quickSlotRect[i].y + 20,
                                    kRightAligned, 32, 12);
        m_pQuickCount[i]->visible = 0;
    }

    // 11. The status box, kept on the screen.
    const int sbW = ImageW(kStatusBox), sbH = ImageH(kStatusBox);
    // Each axis is tested alone: on a 1024 wide screen a box 200 wide saved at x 900 would reach
    // 1100, so x becomes 0 while a fitting y is kept.
    int sx = statusX, sy = statusY;
    if (sx + sbW > W)
        sx = 0;
    if (sy + sbH > H)
        sy = 0;
    m_pStatusBox = MakeFrame(sx, sy, kStatusBox);
    m_pStatusBox->SetDragBar(true);
    m_pStatusBox->SetKeyRegistered(true);
    UiShell().AddKeyHandler(UiInputCode::kMouseLeft, m_pStatusBox);
    m_nStatusBoxWidth = static_cast<uint32_t>(sbW);

    // 12. The own party panel, beside the status box where step 11 left it.
    if (const auto& build = PartyHudLinks().buildMyParty)
        m_pMyParty = build(m_pStatusBox->x + 194, m_pStatusBox->y, this, m_pStatusBox);

    // 13., 16. Status box contents.
    m_pStatusBoxBtn = MakeButton(m_pStatusBox, 101, 153, 23, 175, 37, "main_status_box_btn.bmp");
    m_pHpGage = MakeGauge(m_pStatusBox, 13, 5, ImageW("main_gage_hp.bmp"),
                          ImageH("main_gage_hp.bmp"), "main_gage_hp.bmp", 0xFAFF0000u);
    m_pMpGage = MakeGauge(m_pStatusBox, 13, 19, ImageW("main_gage_mp.bmp"),
                          ImageH("main_gage_mp.bmp"), "main_gage_mp.bmp", 0xFA0000FFu);
    m_pStGage = MakeGauge(m_pStatusBox, 13, 34, ImageW("main_gage_st.bmp"),
                          ImageH("main_gage_st.bmp"), "main_gage_st.bmp", 0xFAFFFF00u);
    // The numbers stand on the same corner as their gauges and are added after them, so they are
    // drawn on top of the bars.
    m_pHpText = MakeText(m_pStatusBox, 13, 5, kCentre, ImageW("main_gage_hp.bmp"), 10);
    m_pMpText = MakeText(m_pStatusBox, 13, 19, kCentre, ImageW("main_gage_mp.bmp"), 10);
    m_pLevelText = MakeText(m_pStatusBox, 154, 7, kCentre, 21, 12);
    // Stays hidden until GradeMark chooses a picture for the own grade.
    m_pScMark = MakeButton(m_pStatusBox, 999, 150, 4, 175, 34, "sc1_mark.bmp");
    m_pScMark->visible = 0;
    m_pMusicianMark = MakeButton(m_pStatusBox, 998, 150, 4, 211, 38,
                                 "..\\datas\\interface\\data\\main_status_musician_box_a.bmp");
    m_pMusicianMark->visible = 0;

    // 14. The self slot: one slot over the status box, tagged with the own character.
    {
        // Exists only inside this block, so the layout may point at it just for the duration of
        // the MakeGrid call.
        const SlotPos at{1, 1};
        HudGridLayout self;
        self.slotCount = 1;
        self.listId = 19;
        self.frame = m_pStatusBox;
        self.places = &at;
        self.placeCount = 1;
        self.width = sbW - 2;
        self.height = sbH - 2;
        self.flags = false;
        // The slot carries the own character's id; -1 stands in when no id link is supplied.
        self.characterTag = InterfaceWorld().ownId ? InterfaceWorld().ownId() : -1;
        m_pSelfSlot = MakeGrid(self);
    }

    // 15. The pet box.
    const int pbW = ImageW("pet_status_box.bmp"), pbH = ImageH("pet_status_box.bmp");
    // Starts in the saved column of the status box, one pet box height and six pixels from the
    // top. As above, an axis that would leave the screen falls back to 0.
    int petX = statusX, petY = pbH + 6;
    if (statusX + pbW > W)
        petX = 0;
    if (pbH + 6 + pbH > H)
        petY = 0;
    m_pPetBox = MakeFrame(petX, petY, "pet_status_box.bmp");
    m_pPetBox->SetDragBar(true);
    m_pPetBox->SetKeyRegistered(true);
    UiShell().AddKeyHandler(UiInputCode::kMouseLeft, m_pPetBox);
    m_pPetBox->visible = 0;
    m_pPetHpGage = MakeGauge(m_pPetBox, 14, 7, ImageW("pet_gage_hp.bmp"),
                             ImageH("pet_gage_hp.bmp"), "pet_gage_hp.bmp", 0xFAFF0000u);
    m_pPetMpGage = MakeGauge(m_pPetBox, 14, 18, ImageW("pet_gage_mp.bmp"),
                             ImageH("pet_gage_mp.bmp"), "pet_gage_mp.bmp", 0xFA0000FFu);
    m_pPetMpGage->SetPercent(50.0f);
    m_pPetHpText = MakeText(m_pPetBox, 14, 7, kCentre, ImageW("pet_gage_hp.bmp"),
                            ImageH("pet_gage_hp.bmp"));
    m_pPetMpText = MakeText(m_pPetBox, 14, 18, kCentre, ImageW("pet_gage_mp.bmp"),
                            ImageH("pet_gage_mp.bmp"));
    m_pPetLevelText = MakeText(m_pPetBox, 152, 3, kCentre, 24, 10);
    m_pPetBoxBtn = MakeButton(m_pPetBox, 1000, 153, 14, 176, 28, "pet_status_box_btn.bmp");
    {
        const SlotPos at{1, 1};
        HudGridLayout pet;
        pet.slotCount = 1;
        pet.listId = 72;
        pet.frame = m_pPetBox;
        pet.places = &at;
        pet.placeCount = 1;
        pet.width = sbW - 2;
        pet.height = sbH - 2;
        pet.flags = false;
        m_pPetSlot = MakeGrid(pet);
    }
    {
        // The list holds pointers into these buffers, so each name needs its own. With a single
        // shared buffer all eight entries would name the last picture.
        char paths[8][300];
        const char* list[8];
        for (int i = 0; i < 8; ++i) {
            char name[32];
            safe_sprintf(name, sizeof name, "Royalty%d.bmp", i);
            list[i] = HudImagePath(name, paths[i], sizeof paths[i]);
        }
        m_pPetGrade = new IconClass(127, 7, 143, 23, this, 0, 8, list);
        m_pPetGrade->LinkParent(&m_pPetBox->x, &m_pPetBox->y);
        m_pPetBox->AddControl(m_pPetGrade);
    }

    // 17., 18. Buff panels and their grids.
    m_pBuffFrame = InterWindow::InterWindowBare(W - 195, H - barH - 384, 180, 369, this);
    m_pBuffFrame->ClearLayer();
    m_pDebuffFrame = InterWindow::InterWindowBare(W - 350, 30, 190, 114, this);
    m_pDebuffFrame->ClearLayer();
    {
        HudGridLayout buffs;
        buffs.heldKind = 4;
        buffs.slotCount = kBuffSlotCount;
        buffs.listId = 12;
        buffs.frame = m_pBuffFrame;
        buffs.places = BuffSlotPos.data();
        buffs.placeCount = kBuffSlotCount;
        buffs.flags = false;
        buffs.rightMouse = true;
        BuffList = MakeGrid(buffs);
        // Starts as a copy, so the debuff grid keeps list id 12 and the held kind of the buff
        // grid; only the slots, the frame and the right mouse button differ.
        HudGridLayout debuffs = buffs;
        debuffs.slotCount = kDebuffSlotCount;
        debuffs.frame = m_pDebuffFrame;
        debuffs.places = DebuffSlotPos;
        debuffs.placeCount = kDebuffSlotCount;
        debuffs.rightMouse = false;
        m_pDebuffList = MakeGrid(debuffs);
    }

    // 19. Revive box.
    const int mbW = ImageW(kMsgBox), mbH = ImageH(kMsgBox);
    m_pReviveBox = MakeFrame((W - mbW) / 2, 95, kMsgBox);
    m_pReviveBox->visible = 0;
    m_pReviveText = MakeStatic(m_pReviveBox, 5, 50, 287, 114, true);
    // This text and the next share the place of the first but are on no page, so only the first is
    // shown to begin with. All three get their lines in the loop below.
    m_pReviveText2 = MakeStatic(m_pReviveBox, 5, 50, 287, 114, false);
    m_pReviveText3 = MakeStatic(m_pReviveBox, 5, 50, 287, 114, false);
    {
        InterSTATIC* texts[3] = {m_pReviveText, m_pReviveText2, m_pReviveText3};
        constexpr int kTexts[3] = {169, 2370, 3484};
        for (int i = 0; i < 3; ++i) {
            char line[520];
            safe_sprintf(line, sizeof line, "%s\n", InterfaceText(kTexts[i]));
            texts[i]->SetText(line, false);
        }
    }
    // Measured once here and used again for the OK buttons of the boxes that follow, so this has
    // to stay ahead of them.
    const int okW = ImageW("npc_collate_btn.bmp"), okH = ImageH("npc_collate_btn.bmp");
    m_pReviveOk = MakeButton(m_pReviveBox, 99, 125, 167, 125 + okW, 167 + okH,
                             "npc_collate_btn.bmp");

    // 20. Premium revive box.
    const char* premium = "..\\datas\\interface\\data\\InterPremiumDead.bmp";
    m_pPremiumReviveBox = MakeFrame((W - ImageW(premium)) / 2, 95, premium);
    m_pPremiumReviveBox->visible = 0;
    const int cW = ImageW("npc_enchant_btn_cancel.bmp"), cH = ImageH("npc_enchant_btn_cancel.bmp");
    const int xW = ImageW("web_btn_close.bmp"), xH = ImageH("web_btn_close.bmp");
    m_pPremiumReviveOk = MakeButton(m_pPremiumReviveBox, 50, 60, 194, 60 + okW, 194 + okH,
                                    "npc_collate_btn.bmp");
    // Cancel and the close button share id 51, so OnHudClick cannot tell them apart. The HUD
    // message box does the same with id 151.
    m_pPremiumReviveCancel = MakeButton(m_pPremiumReviveBox, 51, 126, 194, 126 + cW, 194 + cH,
                                        "npc_enchant_btn_cancel.bmp");
    m_pPremiumReviveClose = MakeButton(m_pPremiumReviveBox, 51, 212, 4, 212 + xW, 4 + xH,
                                       "web_btn_close.bmp");
    m_nAskSlot = m_nAskBag = -1;

    // 21. HUD message box, on page 0 of the bar.
    const char* brown = "..\\datas\\interface\\data\\msg_box_brown.bmp";
    m_pHudMsgBox = MakeFrame((W - ImageW(brown)) / 2, (H - ImageH(brown)) / 2, brown);
    m_pHudMsgBox->visible = 0;
    m_pMainBar->AddControl(m_pHudMsgBox);
    m_pHudMsgOk = MakeButton(m_pHudMsgBox, 150, 94, 167, 94 + okW, 167 + okH,
                             "npc_collate_btn.bmp");
    m_pHudMsgCancel = MakeButton(m_pHudMsgBox, 151, 157, 167, 157 + cW, 167 + cH,
                                 "npc_enchant_btn_cancel.bmp");
    m_pHudMsgText = MakeStatic(m_pHudMsgBox, 5, 50, 287, 114, true);
    m_pHudMsgClose = MakeButton(m_pHudMsgBox, 151, 278, 3, 278 + xW, 3 + xH, "web_btn_close.bmp");

    // 22. Age-rating mark.
    m_pAgeMark = new InterAge(0, this, Login().channelType == 1 ? 1 : 2);
    m_bAgeMarkShown = 1;
    m_dwAgeTickPeriod = 1000;
    // Zero means that the clock has not started; the first AgeTick sets the real time.
    m_dwAgeNextTick = 0;
    m_nAgeSeconds = 0;

    // 23. Shown through the window manager where it stands (no fitting to the screen).
    m_pStatusBox->visible = 1;
    if (WindowManager* wm = TheWindowManager())
        wm->ShowWindow(m_pStatusBox, true);

    // 24.
    for (int key : kHudKeys)
        UiShell().AddKeyHandler(key, this);

    // 25. The status gauge box, linked to the status box's controls.
    m_pGageBox = new InterMainGageBar(this);
    // The gauge box is given the same controls, not copies. The step must come after they are
    // made, and a control replaced later would have to be handed over again.
    m_pGageBox->m_pStatusBox = m_pStatusBox;
    m_pGageBox->m_pStatusBoxBtn = m_pStatusBoxBtn;
    m_pGageBox->m_pMusicianMark = m_pMusicianMark;
    m_pGageBox->m_pHpText = m_pHpText;
    m_pGageBox->m_pMpText = m_pMpText;
    m_pGageBox->m_pLevelText = m_pLevelText;
    m_pGageBox->m_pHpGage = m_pHpGage;
    m_pGageBox->m_pMpGage = m_pMpGage;
    m_pGageBox->m_pStGage = m_pStGage;
    m_pGageBox->m_pSelfSlot = m_pSelfSlot;

    // 26. Web button frame.
    const char* web1 = "..\\datas\\interface\\data\\WebBtn_1.bmp";
    m_pWebBtnFrame = MakeFrame(0, 0, web1);
    m_pWebBtnFrame->SetEscClose(false);
    m_pWebBtnFrame->SetContentDrawer(this);
    m_pWebBtnFrame->ClearLayer();
    m_pWebBtnFrame->SetKeyRegistered(true);
    UiShell().AddKeyHandler(UiInputCode::kMouseLeft, m_pWebBtnFrame);
    {
        char over[300], down[300];
        m_pWebBtn = ButtonClass::ButtonClassTwoImages(
            0, 0, m_pWebBtnFrame->width, m_pWebBtnFrame->height, this, 160,
            HudImagePath(web1, over, sizeof over),
            HudImagePath("..\\datas\\interface\\data\\WebBtn_2.bmp", down, sizeof down));
        m_pWebBtn->frame = m_pWebBtnFrame;
        m_pWebBtn->LinkParent(&m_pWebBtnFrame->x, &m_pWebBtnFrame->y);
        m_pWebBtnFrame->AddControl(m_pWebBtn);
        UiShell().AddKeyHandler(UiInputCode::kMouseLeft, m_pWebBtn);
        m_pWebBtn->visible = 0;
    }

    // 27. Play-time box and second notice box.
    m_pPlayTimeBox = MakeFrame((W - mbW) / 2, (H - mbH) / 2, kMsgBox);
    m_pPlayTimeBox->visible = 0;
    m_pPlayTimeText = MakeStatic(m_pPlayTimeBox, 5, 50, 287, 114, true);
    m_pPlayTimeOk = MakeButton(m_pPlayTimeBox, 17, 125, 166, 125 + okW, 166 + okH,
                               "npc_collate_btn.bmp");
    m_pNoticeBox = MakeFrame((W - mbW) / 2, (H - mbH) / 2, kMsgBox);
    m_pNoticeBox->visible = 0;
    m_pNoticeText = MakeStatic(m_pNoticeBox, 5, 80, 287, 150, true);
    m_pNoticeOk = MakeButton(m_pNoticeBox, 18, 125, 166, 125 + okW, 166 + okH,
                             "npc_collate_btn.bmp");

    // 28. Look-around window and its grid.
    const char* look = "inventory_box_ look around.bmp";
    m_pLookAroundFrame = MakeFrame((W - ImageW(look)) / 2, (H - ImageH(look)) / 2, look);
    m_pLookAroundFrame->visible = 0;
    m_pLookAroundFrame->SetDragBar(true);
    m_pLookAroundFrame->SetKeyRegistered(true);
    UiShell().AddKeyHandler(UiInputCode::kMouseLeft, m_pLookAroundFrame);
    m_pLookAroundClose = MakeButton(m_pLookAroundFrame, 15, 266, 3, 266 + xW, 3 + xH,
                                    "web_btn_close.bmp");
    {
        // Inside this block look names the grid layout and hides the image name of the same
        // spelling above.
        HudGridLayout look;
        look.slotCount = kLookAroundSlotCount;
        look.listId = 130;
        look.frame = m_pLookAroundFrame;
        look.places = LookAroundSlotPos;
        look.placeCount = kLookAroundSlotCount;
        look.flags = false;
        look.rightMouse = true;
        LookAroundList = MakeGrid(look);
    }

    // 29. Item-notice box.
    {
        char p0[300], p1[300];
        const char* pages[2] = {HudImagePath(kEnchant1, p0, sizeof p0),
                                HudImagePath("EnchantS02.bmp", p1, sizeof p1)};
        const int nW = ImageW(kEnchant1);
        // Stands one pixel from the right edge, just under the height of the mini map box picture.
        m_pNoticeFrame = new InterWindow(W - nW - 1, ImageH(kMiniMapBox2) + 1, pages, 2, this);
        m_pNoticeFrame->ShowCloseButton(false);
        m_pNoticeFrame->SetDragBar(false);
        m_pNoticeFrame->SetBackFill(false);
        m_pNoticeFrame->visible = 0;
        m_pNoticeCloseBtn = ButtonClass::ButtonClassPlain(233, 2, 245, 15, this, 1200);
        m_pNoticeFrameText = MakeStatic(m_pNoticeFrame, 94, 30, 150, 72, true, 0);
        m_pNoticeAreaBtn = ButtonClass::ButtonClassPlain(1, 19, 250, 145, this, 1201);
        // Linked by hand because both buttons go on both pages, while MakeButton places a button
        // on one page only.
        for (ButtonClass* b : {m_pNoticeCloseBtn, m_pNoticeAreaBtn}) {
            b->frame = m_pNoticeFrame;
            b->LinkParent(&m_pNoticeFrame->x, &m_pNoticeFrame->y);
            UiShell().AddKeyHandler(UiInputCode::kMouseLeft, b);
        }
        // The text is added on page 1 alone. The large click area starts at y 19 and the close
        // button ends at y 15, so the two do not overlap.
        for (int page = 0; page < 2; ++page) {
            m_pNoticeFrame->AddControlToPage(page, m_pNoticeCloseBtn);
            if (page == 1)
                m_pNoticeFrame->AddControlToPage(page, m_pNoticeFrameText);
            m_pNoticeFrame->AddControlToPage(page, m_pNoticeAreaBtn);
        }
        m_dwNoticeShownTime = 0;
        m_nNoticeAction = 0;
    }

    // 30. Right-button popup.
    {
        char p0[300], p1[300], p2[300];
        const char* pages[3] = {HudImagePath("rbutton_popup.bmp", p0, sizeof p0),
                                HudImagePath("rbutton_popup1.bmp", p1, sizeof p1),
                                HudImagePath("rbutton_popup2.bmp", p2, sizeof p2)};
        m_pRButtonPopup = new InterWindow(W / 2, H / 2, pages, 3, this);
        m_pRButtonPopup->ShowCloseButton(false);
        m_pRButtonPopup->SetDragBar(false);
        m_pRButtonPopup->SetBackFill(false);
        m_pRButtonPopup->SetKeyRegistered(true);
        UiShell().AddKeyHandler(UiInputCode::kMouseLeft, m_pRButtonPopup);
        m_pRButtonPopup->visible = 0;
        const int bw = ImageW("rbutton_popup_btn1.bmp"), bh = ImageH("rbutton_popup_btn1.bmp");
        // The fifth and sixth buttons share y 141 because they replace each other: the fifth goes
        // on page 0, the sixth on page 1, and page 2 has neither. The other five stand on all
        // three pages.
        constexpr int kY[7] = {21, 51, 81, 111, 141, 141, 171};
        for (int i = 0; i < 7; ++i) {
            char name[40];
            safe_sprintf(name, sizeof name, "rbutton_popup_btn%d.bmp", i + 1);
            ButtonClass* b = MakeButton(nullptr, 1211 + i, 7, kY[i], 7 + bw, kY[i] + bh, name);
            b->frame = m_pRButtonPopup;
            b->LinkParent(&m_pRButtonPopup->x, &m_pRButtonPopup->y);
            for (int page = 0; page < 3; ++page)
                if ((i != 4 && i != 5) || (i == 4 && page == 0) || (i == 5 && page == 1))
                    m_pRButtonPopup->AddControlToPage(page, b);
            m_pPopupBtn[i] = b;
        }
    }
}

InterMAIN::~InterMAIN() {
    // The grids go with the HUD's other objects below; nobody may reach them through the
    // globals afterwards.
    BuffList = QuickSlotList = LookAroundList = nullptr;
    delete m_pAgeMark;
    m_pAgeMark = nullptr;
    // The message box stands on the bar's page: off it before either goes.
    if (m_pMainBar && m_pHudMsgBox)
        m_pMainBar->RemoveControl(m_pHudMsgBox);
    // The member pointers to the HUD's controls are mostly left as they are, so no code after this
    // line may use them.
    DeleteOwnedObjects();
    m_pGageBox = nullptr;
    m_vecItemNotice.clear();
    m_mapBuffKind.clear();
}

// ---- messages -------------------------------------------------------------------------------

intptr_t InterMAIN::OnMessage(int kind, intptr_t param, intptr_t extra) {
    // All paths end in the same return of 1, so a sender cannot tell a handled message from an
    // ignored one.
    switch (kind) {
        case UiMessageKind::kDraw:
            // The layer's draw (parameter 0), not a frame's page drawn by its owner. The quest
            // window's notice queues come with that window.
            if (param != 0)
                break;
            // The sum is formed in 64 bits, so a shown time near the top of the 32-bit range does
            // not wrap to a small number and end the notice at once. The start value 0 lets the
            // first notice come without a predecessor.
            if (platform::base::GetTickCount() > uint64_t{m_dwNoticeShownTime} + kNoticeShowMs)
                ShowNextNotice();
            if (visible)
                DrawOverlay();
            if (m_bAgeMarkShown && m_pAgeMark)
                m_pAgeMark->Draw();
            if (const auto& quest = HudWorld().drawQuestNotices)
                quest();
            break;
        case UiMessageKind::kPress:
            // Set before the key is handled, so OnQuickSlotKey and what it calls find the value of
            // this press.
            KeyActionFlag = extra == 0 || extra == 1 ? 1 : 0;
            OnQuickSlotKey(static_cast<int>(param), extra);
            break;
        case UiMessageKind::kRelease:
            // Only left Alt (56) and left Shift (42) have a held flag to clear; other releases are
            // ignored.
            if (param == 56)
                m_bAltDown = 0;
            else if (param == 42)
                m_bShiftDown = 0;
            break;
        case UiMessageKind::kUpdate:
            Update();
            break;
        case ObjectMessageKind::kServerPacket:
            if (extra == 1 && param) {
                // The HUD reads the packet first, and the gauge box gets the same pointer
                // afterwards, so it finds the HUD's state already updated.
                OnPacket(reinterpret_cast<const uint8_t*>(param));
                if (m_pGageBox)
                    m_pGageBox->OnMessage(1006, param, 1);
            }
            break;
        case UiMessageKind::kClick:
            OnHudClick(static_cast<int>(param));
            break;
        case kMsgScreenSizeChanged:
            Relayout();
            break;
        case kMsgQuickSlotRebuild:
            RebuildQuickSlots(reinterpret_cast<INTERBASE*>(param));
            ReapplyPetState();
            break;
        case kMsgAscSwitch:
            AscSwitch(static_cast<int>(param), static_cast<int>(extra));
            break;
        case kMsgGradeMark:
            GradeMark(static_cast<int>(extra));
            break;
        default:
            break;
    }
    return 1;
}

// Counts at most one step per call, so a long pause adds a single second. The mark hides on the
// third step and returns on the 3600th, and the counter starts again each time.
void InterMAIN::AgeTick(uint32_t now) {
    // The first step waits two seconds longer: with a start at 10000 and a period of 1000 it falls
    // due after 13000. The next two follow about a second apart, so the mark first stays for
    // roughly five seconds.
    if (m_dwAgeNextTick == 0)
        m_dwAgeNextTick = now + static_cast<uint32_t>(m_dwAgeTickPeriod) + 2000;
    if (now > m_dwAgeNextTick) {
        ++m_nAgeSeconds;
        m_dwAgeNextTick = now + static_cast<uint32_t>(m_dwAgeTickPeriod);
        if (m_bAgeMarkShown && m_nAgeSeconds > 2) {
            m_bAgeMarkShown = 0;
            m_nAgeSeconds = 0;
        } else if (!m_bAgeMarkShown && m_nAgeSeconds > 3599) {
            m_bAgeMarkShown = 1;
            m_nAgeSeconds = 0;
            if (m_pAgeMark)
                m_pAgeMark->Reset(0, this, m_pAgeMark->mode);
        }
    }
}

// Runs on each update message. The steps do not depend on one another's results, and the first and
// last ones need no player object.
void InterMAIN::Update() {
    // 1. The drop block lets go after three seconds.
    if (g_pIFManager && g_pIFManager->m_bBlockDrop &&
        platform::base::timeGetTime() - BlockDropTime > 3000) {
        // The elapsed time is an unsigned difference, so it stays right when the clock wraps: a
        // stamp of 0xFFFFFFF0 and a time of 0x10 are 32 ms apart.
        BlockDropTime = 0;
        g_pIFManager->m_bBlockDrop = 0;
        DebugOutputPrintf("m_bBlockDrop = false");
    }
    // 2. The age marks' seconds are the world's (a scripted run's frames step them), so that
    // what a script's frames show of them does not hang on how fast the machine draws.
    AgeTick(WorldTickCount());
    // 3.
    LocalPlayerLink* player = LocalPlayer();
    // Waits until the player object exists and then reports once. The flag is set before the call
    // and is not cleared here, so a later update does not send again.
    if (!m_bPlayerReady && player && player->PlayerObject()) {
        m_bPlayerReady = 1;
        if (const auto& ready = HudWorld().sendReady; ready)
            ready();
    }
    // 4.
    if (savedPlace_ && m_pStatusBox) {
        // Written on every update, so the entry follows the box while it is dragged. The entry
        // came in through the constructor and has to outlive the HUD.
        savedPlace_->x = m_pStatusBox->x;
        savedPlace_->y = m_pStatusBox->y;
    }
    // 6. The quick slots' automatic item use; 5. (buff expiry) comes with the HUD's buff icons.
    AutoUseQuickSlots();
    // 7.
    PlaceWebButton();
}

// Sets places from the tables instead of shifting them, so running it twice does not add the asc
// offset twice. AscLayout decides which bitmaps and offsets apply.
void InterMAIN::Relayout() {
    const int W = UiShell().ScreenWidth(), H = UiShell().ScreenHeight();
    // 1.
    m_pStatusBox->x = 1;
    m_pStatusBox->y = 1;
    // 2.
    const HudBitmaps bm = HudBitmapsFor(W);
    const char* bar = AscLayout ? bm.barAsc : bm.bar;
    const char* exp = AscLayout ? bm.expAsc : bm.exp;
    // 3.
    const int upW = ImageW(kQuickUp), upH = ImageH(kQuickUp);
    const int px = bm.pageButtonXLater;
    // The same offsets that AscSwitch applies to these buttons, 8 down and 1 to the right. The
    // upper one thus stands at y 21 instead of 13.
    const int dy = AscLayout ? 8 : 0;
    const int dx = AscLayout ? 1 : 0;
    m_pQuickUp->SetRect(px + dx, 13 + dy, px + dx + upW, 13 + dy + upH);
    m_pQuickDown->SetRect(px + dx, 38 + dy, px + dx + upW, 38 + dy + upH);
    pageLeft = px;
    pageRight = px + ImageW(kSlotIndicator[0]);
    SetPageIndicator();
    // 4.
    char path[300];
    m_pMainBar->ChangeBackground(m_pMainBar->x, m_pMainBar->y, HudImagePath(bar, path, sizeof path));
    // Worked out after the background change, so that the height is that of the new bitmap.
    m_pMainBar->y = H - m_pMainBar->height;
    // 5.
    m_pRecoveryFrame1->x = bm.recovery[0][0];
    m_pRecoveryFrame1->width = bm.recovery[0][1] - bm.recovery[0][0];
    m_pRecoveryFrame2->x = bm.recovery[1][0];
    m_pRecoveryFrame2->width = bm.recovery[1][1] - bm.recovery[1][0];
    m_pRecoveryFrame1->y = m_pRecoveryFrame2->y = 45;
    // 6.
    m_pExpGage->Relayout(0, 4, ImageW(exp), ImageH(exp), HudImagePath(exp, path, sizeof path));
    if (AscLayout) {
        // Moves from 4 to 12, which leaves the strip at y 4 to the asc gauge.
        m_pExpGage->y += 8;
        m_pAscGage->Relayout(0, 4, ImageW(exp), ImageH(exp),
                             HudImagePath(bm.ascGauge, path, sizeof path));
    }
    // 7.
    for (int i = 0; i < kMainButtonCount; ++i)
        MoveButton(m_pMainButton[i], MainButtonPos[i].x, MainButtonPos[i].y);
    // 8.
    PlaceQuickSlots(ImageW(bar));
    // PlaceQuickSlots has just put every y back to 14, so the asc offset is added again here. On a
    // 1024 wide bar the first slot goes from (645, 14) to (644, 22), and its label from y 34 to
    // 42. The label is placed before the slot shifts and so keeps x 645.
    for (int i = 0; i < kQuickSlotCount; ++i) {
        MoveText(m_pQuickCount[i], quickSlotRect[i].x, quickSlotRect[i].y + 20, 32, 12);
        if (AscLayout) {
            quickSlotRect[i].x -= 1;
            quickSlotRect[i].y += 8;
            m_pQuickCount[i]->y += 8;
        }
    }
    // Has to wait for the loop above, which gives quickSlotRect its final values.
    RelayoutQuickSlotGrid();
    if (AscLayout && g_pIFManager)
        if (OBJECT* notice = g_pIFManager->Window(InterfaceWindowSlot::kInterNotice))
            notice->OnMessage(kMsgAscSwitch, ImageH(bar), 1);
    // 9.
    m_pBuffFrame->x = W - 195;
    // The height of the 800 bar is used at every width, and the asc layout lifts the panel by 8
    // more.
    m_pBuffFrame->y = H - ImageH(kBar800) - 384 - (AscLayout ? 8 : 0);
    m_pDebuffFrame->x = W - 350;
    m_pDebuffFrame->y = 30;
    // 10.
    m_pReviveBox->x = (W - ImageW(kMsgBox)) / 2;
    m_pReviveBox->y = 95;
    m_pNoticeFrame->x = W - ImageW(kEnchant1) - 1;
}

// Shifts most controls from where they stand, without testing the present layout or setting
// AscLayout. Calls for on and off must therefore alternate: a second on would move the experience
// gauge from 12 to 20.
void InterMAIN::AscSwitch(int barHeight, int on) {
    const int W = UiShell().ScreenWidth(), H = UiShell().ScreenHeight();
    const int d = on ? 8 : -8;
    const HudBitmaps bm = HudBitmapsFor(W);
    char path[300];
    // 1.
    m_pMainBar->ChangeBackground(0, H - barHeight,
                                 HudImagePath(on ? bm.barAsc : bm.bar, path, sizeof path));
    const char* exp = on ? bm.expAsc : bm.exp;
    // The current x and y are passed back in, so only the picture and the size change here; the
    // shift by d follows below.
    m_pExpGage->Relayout(m_pExpGage->x, m_pExpGage->y, ImageW(exp), ImageH(exp),
                         HudImagePath(exp, path, sizeof path));
    m_pAscGage->visible = on ? 1 : 0;
    m_pAscGage->valueTip = on != 0;
    m_pExpGage->y += d;
    // 2.
    for (int i = 0; i < kMainButtonCount; ++i) {
        // Stored in the shared table as well as applied, so that a later Relayout puts the buttons
        // at the same height.
        MainButtonPos[i].y = on ? 26 : 18;
        MoveButton(m_pMainButton[i], m_pMainButton[i]->x, MainButtonPos[i].y);
    }
    // 3.
    pageTop += d;
    SetPageIndicator();
    // The page buttons move right by this amount and the slots move left by it, which spreads them
    // two pixels apart. Switching off reverses both.
    const int sx = on ? 1 : -1;
    MoveButton(m_pQuickUp, m_pQuickUp->x + sx, m_pQuickUp->y + d);
    MoveButton(m_pQuickDown, m_pQuickDown->x + sx, m_pQuickDown->y + d);
    // 4.
    for (SlotPos& p : quickSlotRect) {
        p.x -= sx;
        p.y += d;
    }
    // Comes after the loop, since the grid takes its places from the shifted rectangles.
    RelayoutQuickSlotGrid();
    // 5. Status box variant (the dan and musician boxes are laid out by the gauge box first).
    if (DanStatusBox) {
        if (m_pGageBox)
            m_pGageBox->ApplyDanLayout();
        if (on) {
            m_pScMark->SetRect(154, 14, 179, 44);
            MoveText(m_pLevelText, 190, 7, 20, 14);
            // Keeps whatever y the button has at this point and changes only x, while the branch
            // for off sets both.
            MoveButton(m_pStatusBoxBtn, 190, m_pStatusBoxBtn->y);
        } else {
            MoveText(m_pLevelText, 155, 11, 20, 14);
            MoveButton(m_pStatusBoxBtn, 153, 33);
        }
    } else if (MusicianStatusBox) {
        if (m_pGageBox)
            m_pGageBox->ApplyMusicianLayout();
        if (on) {
            m_pScMark->SetRect(218, 6, 243, 36);
            MoveText(m_pLevelText, 253, 6, 20, 14);
            MoveButton(m_pStatusBoxBtn, 253, 23);
        } else {
            MoveText(m_pLevelText, 219, 7, 20, 14);
            MoveButton(m_pStatusBoxBtn, 218, 23);
        }
    } else {
        // Neither special box is in use, so the picture is changed here and not by the gauge box.
        // The asc picture needs room for the mark at 152 to 177, which is why the level text moves
        // from 154 to 184 and the button from 153 to 188.
        m_pStatusBox->ChangeBackground(m_pStatusBox->x, m_pStatusBox->y,
                                       HudImagePath(on ? kStatusBoxAsc : kStatusBox, path,
                                                    sizeof path));
        if (on) {
            MoveText(m_pLevelText, 184, 7, 28, 12);
            m_pStatusBoxBtn->SetRect(188, 23, 210, 37);
            m_pScMark->SetRect(152, 6, 177, 36);
        } else {
            MoveText(m_pLevelText, 154, 7, 21, 12);
            m_pStatusBoxBtn->SetRect(153, 23, 175, 37);
        }
    }
    // 6. The buff icons move with the slot grid when it exists.
    // 7.
    for (TextBox* t : m_pQuickCount)
        if (t)
            t->y += d;
}

// Grades 6 to 9 choose the pictures sc1 to sc4, and 10 or more choose sc5. Without a grade link
// the grade counts as 0.
void InterMAIN::GradeMark(int on) {
    if (!on) {
        m_pScMark->visible = 0;
        return;
    }
    const int grade = HudWorld().ownGrade ? HudWorld().ownGrade() : 0;
    const char* image = nullptr;
    if (grade == 6)
        image = "sc1_mark.bmp";
    else if (grade == 7)
        image = "sc2_mark.bmp";
    else if (grade == 8)
        image = "sc3_mark.bmp";
    else if (grade == 9)
        image = "sc4_mark.bmp";
    else if (grade >= 10)
        image = "sc5_mark.bmp";
    // Below grade 6 there is no picture, and the mark keeps its present image and visibility.
    if (!image)
        return;
    char path[300];
    HudImagePath(image, path, sizeof path);
    // All three button states get the same picture, so the mark does not change under the mouse or
    // when pressed.
    m_pScMark->SetBaseImage(path);
    m_pScMark->SetOverImage(path);
    m_pScMark->SetDownImage(path);
    m_pScMark->visible = 1;
}

