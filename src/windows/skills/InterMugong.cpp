/*
 * Runs the martial arts window: three pages of skill slots, a combo frame and a song frame. Build
 * creates the controls once; later packets arrive through OnMessage and OnPacket, which refill the
 * grids from the CharacterInfo records and the game table. On update messages UpdateFrame decides
 * which learn and restore buttons show. Clicks pass through OnButton to methods that mostly just
 * send a request, and the state changes when the server's answer comes in. Attack and other slots
 * share one running index b, attack slots first, and a restoreSlot of 0 or more puts the window in
 * restore mode.
 */
#include "windows/skills/InterMugong.h"

#include <cstdio>
#include <cstring>
#include <cstdlib>

#include "app/Cursor.h"
#include "framework/Log.h"
#include "framework/LogMgr.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "net/PacketDispatcher.h"
#include "platform/base/Clock.h"
#include "ui/ButtonClass.h"
#include "ui/INTERBASE.h"
#include "ui/InterWindow.h"
#include "ui/TextBox.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/manager/SharedOperations.h"
#include "windows/manager/ManagerCalls.h"
#include "windows/manager/WindowPositions.h"
#include "windows/items/BagList.h"
#include "windows/items/InterInventory.h"
#include "windows/skills/MugongTable.h"
#include "windows/skills/SkillPackets.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/MugongClass.h"
#include "framework/LinkTables.h"

// The position in the array is the page number Open passes to SetPageBackground: 0 ascension, 1
// attack, 2 other. The musician set below must keep the same order.
const char* const kMugongPages[3] = {
    "..\\datas\\interface\\data\\mugong_box_ascension.bmp",
    "..\\datas\\interface\\data\\mugong_box_attack_asc.bmp",
    "..\\datas\\interface\\data\\mugong_box_etc_asc.bmp"};
const char* const kMugongMusicianPages[3] = {
    "..\\datas\\interface\\data\\mugong_box_ascension_Musician.bmp",
    "..\\datas\\interface\\data\\mugong_box_attack_Musician.bmp",
    "..\\datas\\interface\\data\\mugong_box_etc_Musician.bmp"};
const char* const kMugongLearnImage = "..\\datas\\interface\\DATA\\mugong_tab_learn.bmp";
const char* const kComboFrameImage = "..\\datas\\interface\\DATA\\mugong_box_regcombo.bmp";
const char* const kSongFrameImage = "..\\datas\\interface\\DATA\\mugong_box_selfmusic.bmp";

namespace {

namespace T = mugong_table;
namespace P = skill_packets;
using S = InterfaceWindowSlot;

constexpr const char* kCloseImage = "..\\datas\\interface\\DATA\\web_btn_close.bmp";
constexpr const char* kLearnDownImage = "..\\datas\\interface\\DATA\\mugong_btn_learn.bmp";
constexpr const char* kRestoreImage = "..\\datas\\interface\\DATA\\mugong_btn_cancel.bmp";
constexpr const char* kRaiseImage = "..\\datas\\interface\\DATA\\status_tab_learn.bmp";
constexpr const char* kRaiseDownImage = "..\\datas\\interface\\DATA\\status_btn_learn.bmp";
constexpr const char* kRegisterImage = "..\\datas\\interface\\DATA\\mugong_btn_reg.bmp";
constexpr const char* kRegisterMusicianImage =
    "..\\datas\\interface\\data\\mugong_btn_reg_Musician.bmp";
constexpr const char* kRegComboImage = "..\\datas\\interface\\DATA\\mugong_btn_regcombo.bmp";
constexpr const char* kCancelImage = "..\\datas\\interface\\DATA\\npc_enchant_btn_cancel.bmp";
// Used just to measure: the constructor takes this image's size as the window size when it keeps
// the window on the screen.
constexpr const char* kSizeImage = "..\\datas\\interface\\DATA\\inventory_box_item.bmp";
constexpr int kMouseLeft = 120;
constexpr int kColour = 9;
constexpr uint32_t kWhite = 0xFFFFFFFFu, kRed = 0xFFFF0000u;
// Learn and raise results that carry a higher character id are dropped.
constexpr int kMaxCharacterId = 39999;
// The highest item or technique slot OnRestoreResult accepts, so 0 to 114 pass and 115 is logged
// and ignored.
constexpr int kMaxSlot = 114;
constexpr uint64_t kKeptMarks[] = {1008000009, 1008000010};
// The one technique of the other page that keeps its learn button although its required level is
// 80 or more; UpdateFrame tests it.
constexpr uint32_t kOtherPageExempt = 601103;
// Left out when the player's own other page is filled, but still shown in a preview; see
// FillLists.
constexpr uint32_t kOwnExcludedOther = 900400;
constexpr int kPetBagSlots = 16;

InterMugong* g_window = nullptr;
// Own and previewed values are kept apart, so filling the preview pages leaves the player's own
// points and combos as they were.
MugongValues g_own, g_preview;
// While this is set, FillPages, Learn and Restore return at once, UpdateFrame offers no learn
// buttons, and Open takes the grade from the reset target instead of the player.
bool g_preview_mode = false;

using linktables::Run;
// A link that was not set answers no, so callers need no null test of their own.
template <class F>
bool Ask(const F& f) {
    return f && f();
}

// The job the table is matched against: job 6 reads as 11.
int TableJob(int job) {
    return job == 6 ? 11 : job;
}

// Without an image the button is a plain click area of the given size. The frame's x and y are
// linked by address, so the frame must stay alive as long as the button. An empty page list leaves
// the button on no page until someone adds it, as Open does with the ascension tab.
ButtonClass* MakeButton(InterMugong* owner, InterWindow* frame, int id, int x, int y, int w,
                        int h, const char* image, std::initializer_list<int> pages) {
    ButtonClass* b = image ? new ButtonClass(x, y, x + w, y + h, owner, id, image)
                           : ButtonClass::ButtonClassPlain(x, y, x + w, y + h, owner, id);
    b->frame = frame;
    b->LinkParent(&frame->x, &frame->y);
    for (int page : pages)
        frame->AddControlToPage(page, b);
    UiShell().AddKeyHandler(kMouseLeft, b);
    return b;
}

// Takes the width and height from the image itself, so the click area matches what is drawn.
ButtonClass* ImageButton(InterMugong* owner, InterWindow* frame, int id, int x, int y,
                         const char* image, std::initializer_list<int> pages) {
    int h = 0;
    const int w = ImageWidth(image, &h);
    return MakeButton(owner, frame, id, x, y, w, h, image, pages);
}

TextBox* MakeText(InterMugong* owner, InterWindow* frame, int x, int y, int w, int h,
                  std::initializer_list<int> pages) {
    auto* t = new TextBox(x, y, 0, w, h, owner);
    t->LinkParent(&frame->x, &frame->y);
    for (int page : pages)
        frame->AddControlToPage(page, t);
    return t;
}

// Rows of four: the first x pattern in the even rows, the second in the odd ones.
void PageSlots(int32_t* xy, int count, const int* rows) {
    // For example i = 5 is row 1, column 1, which gives x = kOdd[1] = 102 and y = rows[1]. The
    // rows array needs one entry for each started group of four slots.
    static const int kEven[4] = {28, 86, 138, 190}, kOdd[4] = {46, 102, 154, 206};
    for (int i = 0; i < count; ++i) {
        const int row = i / 4;
        xy[2 * i] = (row % 2 == 0 ? kEven : kOdd)[i % 4];
        xy[2 * i + 1] = rows[row];
    }
}

ListCtrl* PetBag() {
    const auto& f = MugongLinks().petBag;
    return f ? f() : nullptr;
}

// Clears the in-use mark of every restore item in the bag and the pet bag; the closing form
// keeps the marks of the two kept items.
void ClearRestoreMarks(bool everyBagItem) {
    for (int i = 0; BagList && i < kBagSlotTotal; ++i)
        if (ItemClass* item = ItemAt(BagList, i)) {
            bool kept = false;
            for (uint64_t id : kKeptMarks)
                kept = kept || item->itemId == id;
            // With everyBagItem set, each bag item except the two kept ones loses its mark;
            // otherwise only the restore item does. The pet bag loop below clears just the restore
            // item in both cases.
            if (everyBagItem ? !kept : item->itemId == kRestoreItemId)
                item->inUseMark = 0;
        }
    for (int i = 0; i < kPetBagSlots; ++i)
        if (ItemClass* item = ItemAt(PetBag(), i); item && item->itemId == kRestoreItemId)
            item->inUseMark = 0;
}

// Without a send link the request is silently dropped.
void Send(const P::Bytes& b) {
    if (ManagerMessages().send)
        ManagerMessages().send(b.data(), static_cast<int>(b.size()));
}

// The system message call takes a text number, not a string, so the text is first written into a
// shared scratch entry of the main text table and that entry's number is passed on. The next use
// of the entry overwrites it. The "%s" keeps percent signs in the text from being read as formats.
void FormatLine(IFManager* m, const char* text) {
    if (!m)
        return;
    safe_sprintf(MainTextTable().GetText(MsgTable::kScratchText2),
                 static_cast<int>(MsgTable::kTextSize), "%s", text);
    m->AddSysMessage(static_cast<int>(MsgTable::kScratchText2), kColour);
}

}  // namespace

// The bar is rebuilt from its records only once the own bag has come: a rebuild before it finds
// no item of an item record and empties the record.
void RebuildHudQuickSlots() {
    if (!g_pIFManager)
        return;
    const auto* bag = dynamic_cast<const InterInventory*>(g_pIFManager->Window(S::kInterInventory));
    if (!bag || !bag->bagReceived)
        return;
    if (OBJECT* hud = g_pIFManager->Window(S::kInterMAIN))
        hud->OnMessage(1074, 0, 0);
}

namespace {

}  // namespace

MugongValues& OwnMugongValues() { return g_own; }
MugongValues& PreviewMugongValues() { return g_preview; }

// Reads the b-th 32-bit id, low byte first: the bytes 39 30 00 00 (hex) give 0x3039 = 12345. The
// cast on the top byte avoids shifting into the sign bit of an int. An index out of range gives 0,
// which callers treat like an empty slot.
uint32_t LearnedId(const CharacterInfo& info, int b) {
    if (b < 0 || b >= kLearnedSlots)
        return 0;
    const uint8_t* p = info.statBlock + 4 * b;
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Each entry takes 8 bytes, the id in the first four and the level in the last four, both low byte
// first. Both outputs are zeroed before the range test, so a bad index reads as an empty entry.
void AscensionEntry(const CharacterInfo& info, int n, uint32_t* id, uint32_t* level) {
    *id = *level = 0;
    if (n < 0 || n >= kAscensionSlots)
        return;
    const uint8_t* p = info.skillBlock + 8 * n;
    *id = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
    *level = p[4] | p[5] << 8 | p[6] << 16 | static_cast<uint32_t>(p[7]) << 24;
}

// The table is a static inside the function, so it is constructed on first use and can be filled
// from static initialisers elsewhere, whatever order they run in.
MugongWindowLinks& MugongLinks() {
    static MugongWindowLinks links;
    return links;
}

bool SkillPreviewMode() { return g_preview_mode; }
void SetSkillPreviewMode(bool on) { g_preview_mode = on; }

InterMugong* TheMugongWindow() { return g_window; }

InterMugong::InterMugong(int x, int y, int open, IFManager* owner) : manager(owner) {
    classId = ObjectClassId::kInterface;
    SetLayer(14);
    this->owner = owner;
    // The frame keeps 10 pixels from the right edge and 50 from the bottom.
    int h = 0;
    // The right and bottom limits are applied first and the zero limits last, so on a screen too
    // small for the window the top left corner stays visible. With a width of 280 on a 1024
    // screen, x = 900 becomes 1024 - 10 - 280 = 734.
    const int w = ImageWidth(kSizeImage, &h);
    const int sw = UiShell().ScreenWidth(), sh = UiShell().ScreenHeight();
    if (x + w > sw - 10)
        x = sw - 10 - w;
    if (y + h > sh - 50)
        y = sh - 50 - h;
    if (x < 0)
        x = 0;
    if (y < 0)
        y = 0;
    Build(x, y);
    frame->OnMessage(UiMessageKind::kSelectPage, 0, 0);
    frame->visible = 0;
    if (open)
        Toggle();
    // Set last, so TheMugongWindow does not return this window while it is still being built or
    // opened.
    g_window = this;
}

InterMugong::~InterMugong() {
    // Another window may have taken the global over since, so it is cleared only when it still
    // points here.
    if (g_window == this)
        g_window = nullptr;
    HideFrames({frame, comboFrame, songFrame});
    DeleteOwnedObjects();
}

void InterMugong::Build(int x, int y) {
    frame = new InterWindow(x, y, kMugongPages, 3, this);
    frame->SetBackFill(false);
    frame->ShowCloseButton(false);
    frame->SetTitle(InterfaceTextTable().GetText(17), false);
    AddFrameKeyHandler(kMouseLeft, frame);
    const auto all = {0, 1, 2};
    ImageButton(this, frame, kMugongCloseButton, 226, 4, kCloseImage, all);
    MakeButton(this, frame, 2, 98, 52, 60, 20, nullptr, all);
    MakeButton(this, frame, 3, 173, 52, 60, 20, nullptr, all);
    // Created on no page; Open adds it to all three once the shown character's grade reaches 6.
    ascensionTab = MakeButton(this, frame, 1, 25, 52, 60, 20, nullptr, {});
    registerButton = ImageButton(this, frame, kMugongRegisterButton, 53, 422, kRegisterImage, all);
    MakeButton(this, frame, kMugongLearnPanelButton, 248, 43, 26, 81, nullptr, all);
    nameText = MakeText(this, frame, 72, 400, 50, 14, all);
    pointsText = MakeText(this, frame, 175, 400, 50, 14, all);

    static const int kAttackRows[8] = {85, 122, 159, 196, 233, 270, 307, 344};
    static const int kOtherRows[7] = {85, 128, 171, 214, 257, 300, 343};
    int32_t attackXy[2 * kAttackSlots], otherXy[2 * kOtherSlots];
    PageSlots(attackXy, kAttackSlots, kAttackRows);
    PageSlots(otherXy, kOtherSlots, kOtherRows);
    attackList =
        CreateGrid(this, frame, kAttackListId, SlotKind::kChosic, kAttackSlots, attackXy, {1});
    otherList = CreateGrid(this, frame, kOtherListId, SlotKind::kChosic, kOtherSlots, otherXy, {2});
    int bh = 0;
    const int bw = ImageWidth(kMugongLearnImage, &bh);
    // b runs through both lists: below kAttackSlots it is an attack slot, from there on slot b -
    // kAttackSlots of the other list. The learn and restore buttons lie on the same spot, 17
    // pixels left of the slot, which works because UpdateFrame shows at most one of the two.
    for (int b = 0; b < kAttackSlots + kOtherSlots; ++b) {
        const int32_t* xy = b < kAttackSlots ? attackXy + 2 * b : otherXy + 2 * (b - kAttackSlots);
        const int page = PageOf(b);
        ButtonClass* learn = MakeButton(this, frame, kFirstLearnButton + b, xy[0] - 17, xy[1], bw,
                                        bh, kMugongLearnImage, {page});
        learn->SetBaseImage(kMugongLearnImage);
        learn->SetDownImage(kLearnDownImage);
        learn->SetShow(false);
        learnButtons[b] = learn;
        ButtonClass* restore = MakeButton(this, frame, kFirstRestoreButton + b, xy[0] - 17, xy[1],
                                          bw, bh, kRestoreImage, {page});
        restore->SetBaseImage(kRestoreImage);
        restore->SetShow(false);
        restoreButtons[b] = restore;
    }

    // The ascension page: martial arts in column 0, their techniques in columns 1 and 2.
    static const int kColumns[3] = {36, 103, 172};
    static const int kRows[6] = {112, 158, 204, 250, 296, 342};
    int32_t ascXy[2 * kAscensionSlots];
    for (int n = 0; n < kAscensionSlots; ++n) {
        ascXy[2 * n] = kColumns[n % 3];
        ascXy[2 * n + 1] = kRows[n / 3];
    }
    ascensionList =
        CreateGrid(this, frame, kAscensionListId, SlotKind::kChosic, kAscensionSlots, ascXy);
    int rh = 0;
    const int rw = ImageWidth(kRaiseImage, &rh);
    // k counts just the technique columns, so n = 1, 2, 4, 5 get k = 0, 1, 2, 3. FillAscension
    // computes the same k from n, and Raise turns it back into n; the three must stay in step.
    for (int n = 0, k = 0; n < kAscensionSlots; ++n) {
        if (n % 3 == 0)
            continue;
        ButtonClass* raise = MakeButton(this, frame, kFirstRaiseButton + k, ascXy[2 * n] + 36,
                                        ascXy[2 * n + 1] + 20, rw, rh, kRaiseImage, {0});
        raise->SetBaseImage(kRaiseImage);
        raise->SetDownImage(kRaiseDownImage);
        raise->SetNoOverImage(true);
        raiseButtons[k] = raise;
        levelTexts[k] = MakeText(this, frame, ascXy[2 * n] + 33, ascXy[2 * n + 1] + 2, 15, 18, {0});
        ++k;
    }
    ascensionPointsText = MakeText(this, frame, 117, 82, 60, 16, {0});

    // The combo frame: three visible combos, the fourth without a place.
    comboFrame = new InterWindow(x + 20, y + 20, kComboFrameImage, this, false);
    comboFrame->SetBackFill(false);
    comboFrame->SetTitle(InterfaceTextTable().GetText(18), false);
    comboFrame->visible = 0;
    AddFrameKeyHandler(kMouseLeft, comboFrame);
    int32_t comboXy[2 * kComboSlots] = {};
    static const int kComboX[4] = {14, 67, 105, 143};
    // Four slots to a combo, one combo to a row: s = 5 is column 1 of row 1, at x = 67 and y = 53
    // + 53 = 106.
    for (int s = 0; s < 12; ++s) {
        comboXy[2 * s] = kComboX[s % 4];
        comboXy[2 * s + 1] = 53 + 53 * (s / 4);
    }
    comboGrid = CreateGrid(this, comboFrame, kComboListId, SlotKind::kChosic, kComboSlots, comboXy);
    // The remaining slots exist in the grid but have coordinates of zero, so they are given no
    // size and cover no part of the frame.
    for (int s = 12; s < kComboSlots; ++s)
        comboGrid->slots[s].width = comboGrid->slots[s].height = 0;
    ImageButton(this, comboFrame, kComboRegisterButton, 39, 281, kRegComboImage, {0});
    ImageButton(this, comboFrame, kComboCancelButton, 104, 281, kCancelImage, {0});
    ImageButton(this, comboFrame, kComboCloseButton, 167, 3, kCloseImage, {0});

    songFrame = new InterWindow(x + 20, y + 20, kSongFrameImage, this, false);
    songFrame->SetBackFill(false);
    songFrame->SetTitle(MainText(4090), false);
    songFrame->visible = 0;
    AddFrameKeyHandler(kMouseLeft, songFrame);
    // Pairs of x and y in slot order: slot 1 stands to the right of slot 0, and slots 2 to 6 run
    // clockwise around slot 1, starting above it.
    static const int32_t kSongXy[2 * kSongSlots] = {15,  111, 76,  111, 76,  53, 129,
                                                    53,  129, 111, 129, 169, 76, 169};
    songGrid = CreateGrid(this, songFrame, kSongListId, SlotKind::kChosic, kSongSlots, kSongXy);
    ImageButton(this, songFrame, kSongRegisterButton, 39, 281, kRegComboImage, {0});
    ImageButton(this, songFrame, kSongCancelButton, 104, 281, kCancelImage, {0});
}

bool InterMugong::Shown() const {
    return frame && frame->visible;
}

void InterMugong::Line(int text) const {
    if (manager)
        manager->AddSysMessage(text, kColour);
}

// Does no range check of its own: b must be from 0 to kAttackSlots + kOtherSlots - 1. OnButton and
// OnRestoreResult test the index before it gets here. The result is null for an empty slot.
SlotObject* InterMugong::PageObject(int b) const {
    return b < kAttackSlots ? attackList->At(b) : otherList->At(b - kAttackSlots);
}

intptr_t InterMugong::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case UiMessageKind::kUpdate:
            UpdateFrame();
            return 1;
        case ObjectMessageKind::kServerPacket:
            // The message carries only the packet pointer; the length is fetched separately for
            // the packet being delivered, so it has to be read here and not later.
            if (extra == 1 && param)
                OnPacket(reinterpret_cast<const uint8_t*>(param), ReceivedPacketLength());
            return 1;
        case UiMessageKind::kClick:
            OnButton(static_cast<int>(param));
            return 1;
        case ObjectMessageKind::kScreenSizeChanged:
            if (frame)
                frame->ClampToScreen();
            return 1;
        default:
            return 1;
    }
}

// Ends restore mode without sending anything. UpdateFrame calls it when the frame was hidden by
// some way other than Close, and repeated calls do nothing because restoreSlot is already -1.
void InterMugong::DropRestoreSelection() {
    if (restoreSlot < 0)
        return;
    restoreSlot = -1;
    ClearRestoreMarks(false);
}

// While the personal shop is busy the window neither opens nor closes this way. A visible learn
// panel counts as the window being open, so toggling then closes the panel instead of opening the
// frame beside it.
void InterMugong::Toggle() {
    if (!frame || Ask(MugongLinks().personalShopBusy))
        return;
    const bool panel = MugongLinks().learnPanelShown && MugongLinks().learnPanelShown();
    if (frame->visible || panel)
        Close();
    else
        Open();
}

// Also hides the learn panel. If a restore was being chosen, it is given up here with the wide
// form of ClearRestoreMarks, which clears the marks of other bag items too.
void InterMugong::Close() {
    ShowFrame(frame, false);
    visible = 0;
    Run(MugongLinks().showLearnPanel, false, 0, 0);
    TheWindowPositions().mugong.open = 0;
    if (restoreSlot >= 0) {
        restoreSlot = -1;
        ClearRestoreMarks(true);
    }
}

void InterMugong::Open() {
    // The grade that decides about the ascension page comes from the previewed character in
    // preview mode, but the musician look always follows the player's own job.
    const CharacterInfo& info = g_preview_mode ? ResetTargetInfo() : OwnCharacterInfo();
    const bool musician = OwnCharacterInfo().job == 12;
    const char* const* pages = musician ? kMugongMusicianPages : kMugongPages;
    for (int p = 0; p < 3; ++p)
        frame->SetPageBackground(p, pages[p]);
    // The register button opens the song for a musician, the combos for everyone else.
    const char* reg = musician ? kRegisterMusicianImage : kRegisterImage;
    registerButton->SetOverImage(reg);
    registerButton->SetDownImage(reg);
    // The grade is compared as a signed byte: a stored 200 would read as -56 and count as below 6.
    // Under grade 6 the attack page is selected on every opening; from 6 on the page last used is
    // kept.
    if (static_cast<int8_t>(info.grade) < 6) {
        frame->OnMessage(UiMessageKind::kSelectPage, 1, 0);
    } else {
        // Open runs many times but the tab may be added only once. It goes onto all three pages
        // together, so looking through page 1 is enough.
        bool added = false;
        for (int i = 0; i < frame->ChildCount(1) && !added; ++i)
            added = frame->ChildAt(1, i) == ascensionTab;
        if (!added)
            for (int p = 0; p < 3; ++p)
                frame->AddControlToPage(p, ascensionTab);
        frame->OnMessage(UiMessageKind::kSelectPage, frame->GetPage(), 0);
    }
    ShowFrame(frame, true);
    // The window object is shown with its frame: the slot grids take clicks only then.
    visible = 1;
    LogLine("Martial arts: shown at %d %d, page %d", frame->x, frame->y, frame->GetPage());
}

// Closes one thing for each call, the combo frame before the main window, and returns true when it
// closed something, so the caller can tell whether the key was used up.
bool InterMugong::CloseOnEscape() {
    if (comboFrame && comboFrame->visible) {
        RefreshComboGrid();
        ShowFrame(comboFrame, false);
        return true;
    }
    if (Shown()) {
        Close();
        return true;
    }
    return false;
}

void InterMugong::UpdateFrame() {
    if (!frame)
        return;
    // Catches a frame that was hidden without Close; otherwise the restore selection and the item
    // marks would outlive the window.
    if (!frame->visible && restoreSlot >= 0)
        DropRestoreSelection();
    const CharacterInfo& own = OwnCharacterInfo();
    for (int b = 0; b < kAttackSlots + kOtherSlots; ++b) {
        const bool onPage = frame->visible && frame->GetPage() == PageOf(b);
        const auto* t = dynamic_cast<const ChosicClass*>(PageObject(b));
        bool learn = false, restore = false;
        // The two modes exclude each other: without a restore item chosen only unlearned
        // techniques can get a learn button, with one chosen only learned techniques can get a
        // restore button. A required grade of 0 means no grade limit.
        if (restoreSlot < 0) {
            learn = !g_preview_mode && onPage && t && t->slotKind == SlotKind::kChosic &&
                    t->available == 0 && own.level >= t->requiredLevel &&
                    static_cast<int64_t>(own.skillPoints) >= t->valueA &&
                    (t->requiredGrade == 0 ||
                     static_cast<int>(t->requiredGrade) <= static_cast<int8_t>(own.grade)) &&
                    t->itemId != 0;
            // Techniques of high levels get no learn button here even when the player meets the
            // other conditions. An attack technique that needs level 120 shows one only if
            // IsSpecialTechnique accepts it for the player's job; on the other page the limit is
            // 80, with one exempt id.
            if (learn && b < kAttackSlots)
                learn = t->requiredLevel < 100 ||
                        T::IsSpecialTechnique(own.job, static_cast<uint32_t>(t->itemId));
            else if (learn)
                learn = t->requiredLevel < 80 || t->itemId == kOtherPageExempt;
        } else {
            restore = onPage && t && t->available != 0;
        }
        learnButtons[b]->SetShow(learn);
        restoreButtons[b]->SetShow(restore);
    }
    const bool asc = static_cast<int8_t>(own.grade) >= 6 ||
                     (g_preview_mode && static_cast<int8_t>(ResetTargetInfo().grade) >= 6);
    ascensionPointsText->visible = asc && frame->visible && frame->GetPage() == 0 ? 1 : 0;
    // Copied on every update, so the stored position follows the frame wherever it is moved.
    WindowPosEntry& pos = TheWindowPositions().mugong;
    pos.x = frame->x;
    pos.y = frame->y;
    pos.open = frame->visible ? 1 : 0;
}

// ---- filling the pages ----------------------------------------------------------------------

void InterMugong::FillLists(const CharacterInfo& info, bool preview) {
    // A technique held on the cursor is held again from the rebuilt lists (its object goes with
    // them), unless it came from no list or from the quick bar.
    Cursor* hand = preview ? nullptr : TheCursor();
    uint64_t heldId = 0;
    int heldList = 0;
    // The hand has to let go before the lists are cleared, or it would point at a deleted object.
    // The id and the source list are remembered for the repair step below.
    if (hand && hand->draggedObject)
        if (auto* held = dynamic_cast<SlotObject*>(hand->draggedObject);
            held && held->slotKind == SlotKind::kChosic) {
            heldId = held->itemId;
            heldList = held->ListId();
            if (heldList == kAttackListId || heldList == kOtherListId || heldList == kComboListId ||
                heldList == kAscensionListId)
                hand->draggedObject = nullptr;
        }
    // Puts the first rebuilt object with the remembered id into the hand; once the hand is full,
    // later matches are ignored. If no rebuilt slot carries the id, a hand that was emptied above
    // stays empty.
    auto repair = [&](SlotObject* o) {
        if (hand && heldId != 0 && o && o->itemId == heldId && heldList != 0 &&
            heldList != GridList::kQuickBar && !hand->draggedObject)
            hand->draggedObject = o;
    };
    attackList->Clear();
    otherList->Clear();
    const int job = TableJob(info.job);
    for (int b = 0; b < kLearnedSlots; ++b) {
        const bool attack = b < kAttackSlots;
        if (!attack && b - kAttackSlots >= kOtherSlots)
            break;
        ListCtrl* list = attack ? attackList : otherList;
        const int slot = attack ? b : b - kAttackSlots;
        // The slot was already filled by a technique of an art handled earlier, so just its
        // learned state is looked up and no record is searched for it.
        if (SlotObject* there = list->At(slot)) {
            const uint32_t learned = LearnedId(info, b);
            if (learned != 0 && there->itemId == learned)
                there->available = 1;
            continue;
        }
        for (const MugongRecord& r : GameData().mugongs) {
            const uint32_t id = r.Id();
            // Side, job and grade 0 in a record mean that it fits everyone. The record must also
            // name exactly this page and slot, and the first one that passes is used, since the
            // loop breaks after it.
            if (id == 0 || (T::Side(r) != 0 && T::Side(r) != info.side) ||
                (T::Job(r) != 0 && T::Job(r) != job) ||
                (T::Grade(r) != 0 && T::Grade(r) > static_cast<int8_t>(info.grade)) ||
                T::Page(r) != (attack ? T::kAttackPage : T::kOtherPage) || T::Slot(r) != slot)
                continue;
            if (!attack && !preview && id == kOwnExcludedOther)
                continue;
            MugongClass* art = MugongClass::MugongClassFromId(static_cast<int32_t>(id));
            const int at = T::Slot(r);
            // The list takes the art over only when the insert succeeds; on failure it still
            // belongs to this method and must be deleted here.
            if (!list->InsertSlot(art, at)) {
                delete art;
                break;
            }
            repair(art);
            for (int i = 0; i < art->techniqueCount; ++i) {
                // Releasing hands the technique over from the art to this loop, which must then
                // either place it in the list or delete it. The art itself already occupies slot
                // at, so a technique naming that slot is discarded.
                ChosicClass* t = art->ReleaseTechnique(i);
                if (!t)
                    continue;
                t->available = 0;
                const int tslot = t->SlotIndex();
                if (tslot == at || !list->InsertSlot(t, tslot)) {
                    delete t;
                    continue;
                }
                // Turns the list slot back into the running index: slot 3 of the other list is
                // learned slot kAttackSlots + 3. The learned state is set right here because the
                // technique's slot may lie before b, where the outer loop has already passed.
                const int tb = attack ? tslot : tslot + kAttackSlots;
                const uint32_t learned = LearnedId(info, tb);
                if (learned != 0 && learned == t->itemId)
                    t->available = 1;
                repair(t);
            }
            break;
        }
    }
}

int32_t InterMugong::SpecialUseTechnique(int ownLevel) const {
    if (!attackList)
        return 0;
    int32_t chosen = 0;
    // The scan does not stop at the first hit, so the usable technique in the highest slot wins.
    // Ids ending in 0 are passed over: 100203 could be chosen, 100200 could not. The result is 0
    // when nothing fits.
    for (int slot = 0; slot < kAttackSlots; ++slot) {
        const SlotObject* e = attackList->At(slot);
        if (e && e->available == 1 && e->itemId % 10 != 0 && e->requiredLevel <= ownLevel)
            chosen = static_cast<int32_t>(e->itemId);
    }
    return chosen;
}

void InterMugong::FillAscension(const CharacterInfo& info, const MugongValues& values,
                                bool preview) {
    ascensionList->Clear();
    // Every level text is emptied and every raise button disabled first, so slots without a
    // technique end up blank and inactive.
    for (int k = 0; k < kRaiseButtons; ++k) {
        levelTexts[k]->SetText("");
        raiseButtons[k]->SetDisable(true);
    }
    for (int n = 0; n < kAscensionSlots; ++n) {
        uint32_t id = 0, level = 0;
        AscensionEntry(info, n, &id, &level);
        if (id == 0)
            continue;
        const MugongRecord* r = T::ArtOfTechnique(id);
        if (!r)
            continue;
        // The first slot of the row: n = 4 and n = 5 both give 3. The art is placed there when the
        // first entry of its row turns up, and later entries of the row find it present.
        const int head = 3 * (n / 3);
        if (!ascensionList->At(head)) {
            MugongClass* art = MugongClass::MugongClassFromId(static_cast<int32_t>(r->Id()));
            if (T::Page(*r) != T::kAscensionPage) {
                // A record of another kind ends the page: later entries are not shown.
                delete art;
                break;
            }
            ascensionList->InsertSlot(art, head);
        }
        const int entry = T::EntryOf(*r, id);
        // An entry in column 0 only brings in the art itself; the technique objects belong in
        // columns 1 and 2.
        if (entry < 0 || n % 3 == 0)
            continue;
        ChosicClass* t = ChosicClass::ChosicClassFromMugong(static_cast<int32_t>(r->Id()),
                                                            static_cast<int32_t>(id));
        // The insert is tested last, so a technique that fails the page or grade test never
        // reaches the list. In all three cases it still belongs to this method and is deleted.
        if (T::EntryPage(*r, entry) != T::kAscensionPage || t->requiredGrade <= 5 ||
            !ascensionList->InsertSlot(t, n)) {
            delete t;
            continue;
        }
        t->SetLevel(static_cast<int32_t>(level));
        t->available = level != 0 ? 1 : 0;
        // The index of the text and raise button for slot n, skipping column 0: n = 4 gives 4 - 1
        // - 1 = 2, and n = 7 gives 7 - 2 - 1 = 4.
        const int k = n - n / 3 - 1;
        char text[16];
        std::snprintf(text, sizeof text, "%d", static_cast<int>(level));
        levelTexts[k]->SetText(text);
        // Level 10 is the top: from there the number turns red and the raise button stays
        // disabled.
        const bool below = level < 10;
        levelTexts[k]->SetColor(below ? kWhite : kRed);
        raiseButtons[k]->SetDisable(!below);
    }
    // In a preview of a character below grade 6 the points text keeps its old content.
    if (!preview || static_cast<int8_t>(info.grade) >= 6) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", static_cast<int>(values.ascensionPoints));
        ascensionPointsText->SetText(text);
    }
}

// Fills the pages from the player's stored record, not from the packet, whose pointer is ignored.
// It does nothing until dataValid is set, which OnPacket does just before calling it.
void InterMugong::FillPages(const uint8_t*) {
    if (g_preview_mode || !g_own.dataValid)
        return;
    const CharacterInfo& own = OwnCharacterInfo();
    FillLists(own, false);
    FillAscension(own, g_own, false);
    Run(MugongLinks().refreshDiscipleList);
    BuildComboHeads(own, false, true);
    RefreshComboGrid();
}

// The preview counterpart of FillPages. With preview set, FillLists leaves the cursor alone, and
// the combo grid is not refreshed.
void InterMugong::FillPreviewPages() {
    const CharacterInfo& preview = ResetTargetInfo();
    FillLists(preview, true);
    FillAscension(preview, g_preview, true);
    BuildComboHeads(preview, true, false);
}

void InterMugong::ShowNameAndPoints() {
    const CharacterInfo& own = OwnCharacterInfo();
    nameText->SetText(own.name);
    pointsText->SetNumber(static_cast<int32_t>(own.skillPoints));
}

void InterMugong::ShowPreviewNameAndPoints() {
    const CharacterInfo& preview = ResetTargetInfo();
    nameText->SetText(preview.name);
    pointsText->SetNumber(static_cast<int32_t>(preview.skillPoints));
}

// ---- buttons --------------------------------------------------------------------------------

void InterMugong::OnButton(int id) {
    // The three groups of slot buttons use consecutive ids from a base, so subtracting the base
    // gives the index. These ranges are tested before the single ids in the switch.
    if (id >= kFirstRaiseButton && id < kFirstRaiseButton + kRaiseButtons) {
        Raise(id - kFirstRaiseButton);
        return;
    }
    if (id >= kFirstLearnButton && id < kFirstLearnButton + kAttackSlots + kOtherSlots) {
        Learn(id - kFirstLearnButton);
        return;
    }
    if (id >= kFirstRestoreButton && id < kFirstRestoreButton + kAttackSlots + kOtherSlots) {
        Restore(id - kFirstRestoreButton);
        return;
    }
    switch (id) {
        case 1: case 2: case 3:
            if (Shown())
                frame->OnMessage(UiMessageKind::kSelectPage, id == 1 ? 0 : id == 2 ? 1 : 2, 0);
            break;
        case kMugongCloseButton:
            if (Shown())
                Close();
            break;
        case kMugongLearnPanelButton: {
            // The position is read first so the learn panel can take the frame's place. Close must
            // come before the panel is shown, because Close itself hides the panel.
            const int x = frame->x, y = frame->y;
            Close();
            Run(MugongLinks().showLearnPanel, true, x, y);
            break;
        }
        case kMugongRegisterButton:
            OpenComboFrame();
            break;
        case kComboRegisterButton:
            if (comboFrame->visible) {
                SendComboRegistration(false);
                RefreshComboGrid();
            }
            break;
        case kComboCancelButton:
        case kComboCloseButton:
            if (comboFrame->visible) {
                RefreshComboGrid();
                ShowFrame(comboFrame, false);
            }
            break;
        case kSongRegisterButton:
            if (songFrame->visible)
                SendSong();
            break;
        case kSongCancelButton:
            ShowFrame(songFrame, false);
            break;
        default:
            break;
    }
}

// Only asks the server; the technique stays unlearned here until the pages are filled again.
// Level, grade and points are not tested in this method, since UpdateFrame shows the button only
// when they suffice.
void InterMugong::Learn(int b) {
    if (g_preview_mode || !Shown() || frame->GetPage() != PageOf(b))
        return;
    SlotObject* t = PageObject(b);
    if (!t || t->slotKind != SlotKind::kChosic || t->available != 0)
        return;
    Send(P::LearnRequest(static_cast<uint16_t>(OwnCharacterId()), static_cast<uint32_t>(t->itemId),
                         static_cast<int32_t>(OwnCharacterInfo().skillPoints)));
    LogLine("Martial arts: learn %u asked", static_cast<unsigned>(t->itemId));
}

// Sends the bag slot of the restore item together with the running index b; the answer's technique
// slot is looked up in the same numbering. When the item lies in the pet bag the pet's id is sent
// as the sender, or the player's own id if that link is not set. The selection stays until the
// answer arrives or the window closes.
void InterMugong::Restore(int b) {
    if (g_preview_mode || !Shown() || frame->GetPage() != PageOf(b) || restoreSlot < 0)
        return;
    SlotObject* t = PageObject(b);
    if (!t || t->slotKind != SlotKind::kChosic || t->available == 0)
        return;
    int sender = OwnCharacterId();
    if (restoreSource == kRestoreFromPetBag)
        sender = MugongLinks().ownPetId ? MugongLinks().ownPetId() : sender;
    Send(P::RestoreRequest(static_cast<uint16_t>(sender), static_cast<uint16_t>(restoreSlot),
                           static_cast<uint16_t>(b), static_cast<uint32_t>(t->itemId)));
}

void InterMugong::Raise(int k) {
    // Raising is refused with a message while a restore item from the bag is selected and still in
    // its slot.
    if (restoreSlot >= 0 && restoreSlot < kBagSlotTotal && restoreSource == kRestoreFromBag)
        if (ItemClass* item = ItemAt(BagList, restoreSlot);
            item && item->itemId == kRestoreItemId) {
            Line(3304);
            return;
        }
    // The reverse of the index used in FillAscension: k = 2 gives 2 + 1 + 1 = 4 and k = 4 gives 4
    // + 2 + 1 = 7, so column 0 is never hit.
    const int n = k + k / 2 + 1;
    if (SlotObject* t = ascensionList->At(n))
        Send(P::RaiseRequest(static_cast<uint16_t>(OwnCharacterId()), static_cast<uint32_t>(t->itemId)));
}

// Starts restore mode from the use of an item in the bag or pet bag. It is refused with a message
// when nothing has been learned or a restore is already being chosen. The return value is 0 on
// every path, so it does not tell whether the mode was started.
int InterMugong::CheckUseItem(uint64_t itemId, int16_t itemSlot, int sourceList) {
    const CharacterInfo& own = OwnCharacterInfo();
    bool any = false;
    for (int b = 0; b < kLearnedSlots && !any; ++b)
        any = LearnedId(own, b) != 0;
    if (!any) {
        Line(928);
        return 0;
    }
    if (restoreSlot >= 0) {
        Line(929);
        return 0;
    }
    // Marking the frame hidden makes Toggle take its opening branch even if the window was already
    // up, provided the learn panel is not showing.
    frame->visible = 0;
    Toggle();
    // Stored after Toggle, because a Close inside it would act on the selection. If Toggle left
    // the frame hidden, the next UpdateFrame drops the selection again.
    restoreSlot = itemSlot;
    if (sourceList == kRestoreFromBag || sourceList == kRestoreFromPetBag)
        restoreSource = sourceList;
    ListCtrl* source = restoreSource == kRestoreFromPetBag ? PetBag() : BagList;
    // Marks every item with the same id in both bags, not just the chosen one, and only when the
    // given slot really holds an item.
    if (ItemAt(source, itemSlot)) {
        for (int i = 0; BagList && i < kBagSlotTotal; ++i)
            if (ItemClass* item = ItemAt(BagList, i); item && item->itemId == itemId)
                item->inUseMark = 1;
        for (int i = 0; i < kPetBagSlots; ++i)
            if (ItemClass* item = ItemAt(PetBag(), i); item && item->itemId == itemId)
                item->inUseMark = 1;
    }
    return 0;
}

// ---- server messages ------------------------------------------------------------------------

void InterMugong::OnPacket(const uint8_t* p, int length) {
    if (!p || length < 6)
        return;
    const int id = P::HeaderId(p);
    // For 105 to 107 and 5665 to 5667 nothing past the header is read here; the texts and pages
    // come from the character records, which must already hold the new values at this point.
    switch (P::Opcode(p)) {
        case P::kLearnResult: OnLearnResult(p, length); break;
        case 105:
        case 106:
            if (!g_preview_mode && id == OwnCharacterId())
                ShowNameAndPoints();
            break;
        case 107:
            if (!g_preview_mode && id == OwnCharacterId()) {
                // Must come before FillPages, which returns at once without it. The quick bar is
                // rebuilt after the pages are filled.
                g_own.dataValid = 1;
                FillPages(p);
                RebuildHudQuickSlots();
                int learned = 0;
                for (int b = 0; b < kAttackSlots + kOtherSlots; ++b)
                    if (const SlotObject* o = PageObject(b); o && o->slotKind == SlotKind::kChosic)
                        learned += o->available != 0 ? 1 : 0;
                LogLine("Martial arts: pages filled, %d learned", learned);
            }
            break;
        case 5665:
        case 5666:
            ShowPreviewNameAndPoints();
            break;
        case 5667:
            FillPreviewPages();
            RebuildHudQuickSlots();
            break;
        case P::kRestoreResult: OnRestoreResult(p, length); break;
        case P::kRaiseResult: OnRaiseResult(p, length); break;
        case P::kComboResult: OnComboResult(p, length); break;
        case P::kComboInfo: OnComboInfo(p, length); break;
        case P::kSideChange: OnSideChange(p, length); break;
        case P::kSongResult: OnSongResult(p, length); break;
        case P::kItemSlotResult: OnItemSlotResult(p, length); break;
        default: break;
    }
}

void InterMugong::OnLearnResult(const uint8_t* p, int length) {
    const auto r = P::ReadLearnResult(p, length);
    if (!r || r->characterId > kMaxCharacterId)
        return;
    // The effect is started for whichever character the packet names, so it comes before the test
    // that drops other characters' results.
    if (r->result == 100)
        Run(MugongLinks().learnEffect, static_cast<int>(r->characterId));
    if (r->characterId != OwnCharacterId())
        return;
    // Maps a result to its message and tells whether the packet's skill points are taken over.
    // Result 1 shows text 249 and stores the points; result 2 shows text 250 and leaves them. A
    // result not listed prints no message.
    static const struct {
        int result, text;
        bool points;
    } kResults[] = {{1, 249, true},  {2, 250, false}, {3, 1999, false}, {4, 252, false},
                    {5, 2000, false}, {6, 1673, false}, {7, 260, false}, {8, 2002, false},
                    {100, 2001, true}};
    for (const auto& e : kResults)
        if (e.result == r->result) {
            if (e.points)
                OwnCharacterInfo().skillPoints = r->skillPoints;
            Line(e.text);
        }
    pointsText->SetNumber(static_cast<int32_t>(OwnCharacterInfo().skillPoints));
    LogLine("Martial arts: learn result %d, %u skill points", r->result,
            static_cast<unsigned>(OwnCharacterInfo().skillPoints));
}

void InterMugong::OnRestoreResult(const uint8_t* p, int length) {
    const auto r = P::ReadRestoreResult(p, length);
    if (!r)
        return;
    ClearRestoreMarks(false);
    ListCtrl* source = restoreSource == kRestoreFromPetBag ? PetBag() : BagList;
    // Results 2 to 4 map to texts 939 to 941. The selection is not reset on this path, so the
    // window remains in restore mode.
    if (r->result >= 2 && r->result <= 4) {
        if (ItemClass* item = ItemAt(source, restoreSlot))
            item->inUseMark = 0;
        Line(937 + r->result);
        return;
    }
    if (!r->done)
        return;
    char line[80];
    // Both slot numbers come from the packet and are tested before any list is indexed with them
    // or any state beyond the marks is changed.
    if (r->itemSlot > kMaxSlot) {
        std::snprintf(line, sizeof line, "PremiumUseRestoreMugong slot error: %d", r->itemSlot);
        LogLine("%s", line);
        return;
    }
    if (r->techniqueSlot > kMaxSlot) {
        std::snprintf(line, sizeof line, "PremiumUseRestoreMugong2 slot error: %d",
                      r->techniqueSlot);
        LogLine("%s", line);
        return;
    }
    // Id and serial must both match, so a different item that has since moved into the slot is
    // left untouched.
    if (ItemClass* item = ItemAt(source, r->itemSlot);
        item && item->itemId == r->itemId && item->serial == r->serial) {
        item->count = r->count;
        item->inUseMark = 0;
        if (r->count == 0) {
            // The slot is emptied before the item is deleted, so the list never holds a pointer to
            // a deleted object.
            source->objects[r->itemSlot] = nullptr;
            delete item;
        }
    }
    // A technique slot inside the 60 page slots; any other index names no object.
    if (r->techniqueSlot < kAttackSlots + kOtherSlots)
        if (SlotObject* t = PageObject(r->techniqueSlot); t && t->itemId == r->technique)
            t->available = 0;
    OwnCharacterInfo().skillPoints = r->skillPoints;
    ShowNameAndPoints();
    Run(MugongLinks().refreshStatus);
    RebuildHudQuickSlots();
    Run(MugongLinks().refreshPetStatus);
    Line(938);
    // Close also resets restoreSlot, which ends restore mode after a successful restore.
    Close();
    // If the technique just given back is part of the stored combo, one extra message is shown;
    // the break keeps it to one even if the technique occurs several times.
    for (uint32_t c : g_own.combo)
        if (c != 0 && c == r->technique) {
            Line(896);
            break;
        }
}

// Reports the outcome of a raise for the player's own character. It changes neither the level nor
// the points; the page shows new values when FillAscension next runs.
void InterMugong::OnRaiseResult(const uint8_t* p, int length) {
    const auto r = P::ReadRaiseResult(p, length);
    if (!r || r->characterId > kMaxCharacterId || r->characterId != OwnCharacterId())
        return;
    char out[MsgTable::kTextSize] = {};
    switch (r->result) {
        case 1:
            // The amount is put into text 3303, and a value below 1 prints nothing.
            if (r->valueB >= 1) {
                const TraceArg a(static_cast<int>(r->valueB));
                FormatTraceText(MainText(3303), &a, 1, out, sizeof out);
                FormatLine(manager, out);
            }
            break;
        case 2: Line(250); break;
        case 3: Line(1999); break;
        case 4: Line(252); break;
        case 5: Line(2000); break;
        case 6: case 9: Line(1673); break;
        case 7: Line(260); break;
        case 8: Line(2002); break;
        case 10: Line(3301); break;
        case 11: Line(3302); break;
        case 100: {
            // The amount line is printed only for a positive value, while the effect and text 2001
            // follow in either case. If text 229 is missing, the number stands alone.
            if (r->valueA > 0) {
                char number[40];
                FormatThousands(r->valueA, number, sizeof number);
                std::snprintf(out, sizeof out, "%s%s", number, MainText(229) ? MainText(229) : "");
                FormatLine(manager, out);
            }
            Run(MugongLinks().learnEffect, OwnCharacterId());
            Line(2001);
            break;
        }
        default: break;
    }
}

CLIENT_LINK_TABLE(MugongWindowLinks, MugongLinks(), learnEffect, showLearnPanel, learnPanelShown,
                  refreshStatus, refreshPetStatus, personalShopBusy, ownPetId, petBag,
                  refreshDiscipleList);
