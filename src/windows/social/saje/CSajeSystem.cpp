// The master-and-disciple bond window, its confirmation box and its requests.
#include "windows/social/saje/CSajeSystem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "net/PacketDispatcher.h"
#include "net/PacketFields.h"
#include "ui/ButtonClass.h"
#include "ui/GageBar.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/manager/NpcTalkState.h"
#include "windows/manager/ManagerCalls.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/MugongClass.h"
#include "framework/LinkTables.h"

namespace {

using packet_fields::S32;
using packet_fields::U16;
using packet_fields::U32;

constexpr const char* kGauge1 = "..\\datas\\interface\\DATA\\saje_gage1.bmp";
constexpr const char* kGauge2 = "..\\datas\\interface\\DATA\\saje_gage2.bmp";
constexpr const char* kMasterPages[3] = {"..\\datas\\interface\\DATA\\saje_main_jeja_1.bmp",
                                         "..\\datas\\interface\\DATA\\saje_main_jeja_2.bmp",
                                         "..\\datas\\interface\\DATA\\saje_main_jeja_3.bmp"};
constexpr const char* kDisciplePage = "..\\datas\\interface\\DATA\\saje_main_sabu.bmp";
constexpr const char* kOkImage = "..\\datas\\interface\\DATA\\npc_collate_btn.bmp";
constexpr const char* kCancelImage = "..\\datas\\interface\\DATA\\npc_enchant_btn_cancel.bmp";
constexpr const char* kCloseImage = "..\\datas\\interface\\DATA\\web_btn_close.bmp";
// Indexed like confirm[]: 0 waits for the partner and can only cancel, 1 asks about an incoming
// request, 2 is a plain notice, 3 asks before a bond is ended.
constexpr const char* kBoxImages[4] = {"..\\datas\\interface\\data\\msg_box_brown_cancel.bmp",
                                       "..\\datas\\interface\\data\\msg_box_brown.bmp",
                                       "..\\datas\\interface\\data\\msg_box_brown.bmp",
                                       "..\\datas\\interface\\data\\msg_box_brown.bmp"};
constexpr uint32_t kOnline = 0xFF64DCDCu;
constexpr uint32_t kOffline = 0xFF82A0A0u;
// Both ends belong to the range, so five item ids count as bond items when the bag is marked and
// released.
constexpr uint64_t kBondItemFirst = 1000000277, kBondItemLast = 1000000281;

CSajeSystem* g_saje = nullptr;

// The main window's frame and controls belong to one holder, so that the window goes in one
// step when the last bond ends; the holder hands the controls' notices to the bond window.
class SajeMainHolder : public INTERBASE {
public:
    // The bond window becomes the holder's owner, which is the pointer OnMessage forwards clicks
    // to. The holder itself is deleted by DestroyMainWindow.
    explicit SajeMainHolder(CSajeSystem* system) : INTERBASE() {
        classId = ObjectClassId::kInterface;
        owner = system;
    }
    ~SajeMainHolder() override { DeleteOwnedObjects(); }
    // Server packets stop here with 1, so the bond window does not get them a second time by way
    // of its holder. Other messages go on to the owner.
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override {
        if (kind == ObjectMessageKind::kServerPacket)
            return 1;
        return owner ? owner->OnMessage(kind, param, extra) : 1;
    }
};

// The own id is cut to 16 bits, and is 0 while no ownId link is set.
void Header(uint8_t* p, uint16_t opcode, uint16_t size) {
    const auto& id = InterfaceWorld().ownId;
    packet_fields::PutRequestHeader(p, static_cast<uint16_t>(id ? id() : 0), opcode, size);
}

// A name into a field of n bytes: at most n - 1 characters and a zero; its length.
size_t PutName(uint8_t* field, size_t n, const char* name) {
    // The whole field is cleared first, so the bytes after a short name go out as zeros and the
    // last byte stays the terminator. With a field of 15 a name of 20 characters is cut to 14, and
    // a null name leaves the field empty and returns 0.
    std::memset(field, 0, n);
    const size_t len = name ? strnlen(name, n - 1) : 0;
    if (len)
        std::memcpy(field, name, len);
    return len;
}

// A name of the packet: the length byte's count, never past its field.
std::string NameAt(const uint8_t* p, int off, int length, int field) {
    // The length byte comes from the packet and is only an upper bound. With a 15-byte field a
    // count of 200 is cut to 14, and a count of 5 over "Abc" and a zero still gives three
    // characters because strnlen stops at the zero.
    const int n = std::min(std::min(length, field - 1), kSajeNameSize - 1);
    const char* s = reinterpret_cast<const char*>(p + off);
    return std::string(s, strnlen(s, static_cast<size_t>(std::max(n, 0))));
}

// For names that come without a length byte: reads up to the first zero, or 14 characters of a
// 15-byte field when there is none.
std::string Fixed(const uint8_t* p, int off, int field) {
    const char* s = reinterpret_cast<const char*>(p + off);
    return std::string(s, strnlen(s, static_cast<size_t>(std::min(field - 1, kSajeNameSize - 1))));
}

}  // namespace

// The handlers read fixed offsets without checks of their own, so each length must reach past the
// last byte its handler reads. The master's info reads three ids from offset 34, hence 34 + 3 * 4
// = 46. Raise the number here when a handler reads further. Zero means OnPacket ignores the
// opcode.
int SajeMinimumLength(uint16_t opcode) {
    switch (opcode) {
        case SajeOpcode::kOwnValue: return 30;
        case SajeOpcode::kRelationRequestAnswer:
        case SajeOpcode::kRequestAnswer:
        case SajeOpcode::kRelationEnded: return 9 + kSajeNameSize;
        case SajeOpcode::kRequestCancelled: return 6;
        case SajeOpcode::kTechniquesChanged: return 19;
        case SajeOpcode::kMasterInfo:
        case SajeOpcode::kDiscipleInfo: return 46;
        case SajeOpcode::kContributionChange: return 33;
        case SajeOpcode::kPartnerOnline: return 25;
        case SajeOpcode::kPartnerClass: return 7;
        case SajeOpcode::kMasterRename: return 6 + kSajeNameSize;
        case SajeOpcode::kPartnerRename: return 6 + 2 * kSajeNameSize;
        default: return 0;
    }
}

// The three numbers are the factor for valueA, the factor for valueB and the value put into
// valueK; SetTechnique applies them. A grade outside 1 to 5 gets a default-constructed set.
SajeGradeFactors SajeFactors(int grade) {
    switch (grade) {
        case 1: return {0.7f, 1.0f, 3};
        case 2: return {0.6f, 1.0f, 2};
        case 3: return {0.6f, 1.2f, 1};
        case 4: return {0.5f, 1.2f, 0};
        case 5: return {0.4f, 1.5f, 0};
        default: return {};
    }
}

int32_t SajeScale(int32_t value, float factor) {
    // The factor is single precision, the product is not rounded back to it: 10 x 0.7f gives
    // 6.99999988 and so 6.
    const double scaled = static_cast<double>(value) * static_cast<double>(factor);
    // The cast drops the fraction toward zero. 0.6f lies just above 0.6, so 10 gives 6 at grade 2
    // too, the same as 0.7f gives at grade 1.
    return static_cast<int32_t>(scaled);
}

SajeWindowLinks& SajeWindow() {
    static SajeWindowLinks links;
    return links;
}

// Null before the bond window is built and after it is destroyed, so callers have to test it.
CSajeSystem* TheSajeSystem() {
    return g_saje;
}

// Only the four confirmation boxes are built here, and they last as long as this object. The main
// window waits for an info packet, because its form depends on which side of the bond the player
// is on.
CSajeSystem::CSajeSystem(OBJECT* newOwner) : INTERBASE() {
    classId = ObjectClassId::kInterface;
    SetLayer(14);
    owner = newOwner;
    g_saje = this;
    for (int page = 0; page < 4; ++page) {
        int w = 0, h = 0;
        UiShell().ImageFileSize(kBoxImages[page], &w, &h);
        // Each box is centred across the screen from its own picture's width, at a fixed height of
        // 95.
        InterWindow* box = CreateFrameWindow(this, static_cast<float>((UiShell().ScreenWidth() - w) / 2),
                                             95, kBoxImages[page], 0, 0, 0, 0);
        confirm[page] = box;
        // A box that could not be created stays null in confirm[], and ShowConfirm and the
        // destructor step over it.
        if (!box)
            continue;
        confirmText[page] = CreateStatic(this, box, 5, 50, 287, 114, "", 5, 0xFFFFFFFFu,
                                         0xC8000000u, 0);
        // The numbers near the end of each call are the command ids that OnMessage receives as a
        // click's param. A changed id must be changed in both places.
        switch (page) {
            case 0:
                CreateImageButton(this, box, 126, 167, kCancelImage, 103, 0, 0);
                CreateImageButton(this, box, 278, 2, kCloseImage, 103, 0, 0);
                break;
            // 104 accepts and 105 refuses through SendAnswer. The corner button carries 103, the
            // same cancel command as the waiting box.
            case 1:
                CreateImageButton(this, box, 94, 167, kOkImage, 104, 0, 0);
                CreateImageButton(this, box, 157, 167, kCancelImage, 105, 0, 0);
                CreateImageButton(this, box, 278, 2, kCloseImage, 103, 0, 0);
                break;
            case 2:
                CreateImageButton(this, box, 126, 167, kOkImage, 106, 0, 0);
                CreateImageButton(this, box, 278, 2, kCloseImage, 106, 0, 0);
                break;
            // Only 110 sends the end of the bond. 111, on both the cancel and the corner button,
            // just closes the box.
            default:
                CreateImageButton(this, box, 94, 167, kOkImage, 110, 0, 0);
                CreateImageButton(this, box, 157, 167, kCancelImage, 111, 0, 0);
                CreateImageButton(this, box, 278, 2, kCloseImage, 111, 0, 0);
                break;
        }
    }
}

CSajeSystem::~CSajeSystem() {
    // Cleared only when it still points here, so a successor that has already registered itself is
    // kept.
    if (g_saje == this)
        g_saje = nullptr;
    // An open box holds the interaction lock. Without this release the lock would stay set after
    // the box is gone.
    if (confirmShown)
        InteractionLock = 0;
    // The main window goes through its own holder, then the boxes are taken out of the window
    // manager, and only then are the owned objects deleted, so the manager is told before the
    // frames disappear.
    DestroyMainWindow();
    for (InterWindow* box : confirm)
        if (WindowManager* wm = TheWindowManager())
            if (box)
                wm->HideWindow(box);
    DeleteOwnedObjects();
}

bool CSajeSystem::IsShown() const {
    return mainWindow && mainWindow->visible;
}

// Keeps at most one of the four boxes visible: the loop shows the wanted page and hides the rest,
// so a new box replaces an open one. With show false all four are hidden and text and page are not
// used, which is why callers close with an empty text and page 0.
void CSajeSystem::ShowConfirm(const std::string& text, int page, bool show) {
    WindowManager* wm = TheWindowManager();
    for (int i = 0; i < 4; ++i)
        if (confirm[i]) {
            const bool on = show && i == page;
            confirm[i]->visible = on ? 1 : 0;
            if (wm) {
                if (on)
                    wm->ShowWindow(confirm[i], true);
                else
                    wm->HideWindow(confirm[i]);
            }
        }
    confirmShown = show;
    // The lock follows confirmShown, so each path that ends a question has to come back through
    // here with show false.
    InteractionLock = show ? 1 : 0;
    // The text is set only when a box opens. confirmPage therefore keeps the last page shown after
    // the box is closed.
    if (show && page >= 0 && page < 4) {
        confirmPage = page;
        SetStaticText(confirmText[page], true, text.c_str());
    }
}

// SystemLine takes a text number, not a string, so the line is first written into a scratch entry
// of the main table. The next writer of that entry overwrites it. The "%s" keeps a percent sign in
// a name from being read as a format, and snprintf cuts an overlong line.
void CSajeSystem::ScratchLine(const std::string& line) {
    std::snprintf(MainTextTable().GetText(MsgTable::kScratchText2), MsgTable::kTextSize, "%s",
                  line.c_str());
    SystemLine(static_cast<int>(MsgTable::kScratchText2));
}

// Code 1 returns true and leaves an open box alone. Any other code closes the box, writes its
// reason as a system line and returns false, so handlers can return at once. A code without a case
// gets text 1568.
bool CSajeSystem::CheckResult(int code) {
    if (code == 1)
        return true;
    ShowConfirm("", 0, false);
    int text = 1568;
    switch (code) {
        case 11: text = 1558; break;
        case 12: text = 1559; break;
        case 13: text = 1560; break;
        case 14: text = 4235; break;
        case 15: text = 1674; break;
        case 21: text = 1561; break;
        case 22: text = 1563; break;
        case 31:
        case 32: text = 1564; break;
        case 41: text = 1581; break;
        case 43: text = 4487; break;
        case 51: text = 4238; break;
        case 52: text = 1580; break;
        case 53: text = 4237; break;
        case 99: text = 4236; break;
        default: break;
    }
    ScratchLine(MainText(text));
    return false;
}

int CSajeSystem::GetGradeText(int grade) {
    // The texts run backwards: grade 1 is 4034 and grade 5 is 4030. Anything outside that range is
    // logged and shown with the text of grade 5.
    if (grade >= 1 && grade <= 5)
        return 4035 - grade;
    LogLine("사부사제 기여도 등급 이상!");
    return 4030;
}

void CSajeSystem::BuildMainWindow(int mode) {
    // Info packets call this each time they arrive, so an existing window is kept as it is, with
    // its pages and its position.
    if (mainWindow)
        return;
    // Mode 1 shows the player's disciples on up to kSajePages pages, mode 2 shows the one master
    // on a single page.
    relationMode = mode;
    pageCount = mode == 1 ? kSajePages : 1;
    int w = 0, h = 0;
    // Both forms are centred by the size of the first disciple page; its width also places the
    // side window further down.
    UiShell().ImageFileSize(kMasterPages[0], &w, &h);
    const int x = (UiShell().ScreenWidth() - w) / 2, y = (UiShell().ScreenHeight() - h) / 2;
    // The holder has to exist before the frame and the page controls, which are created with it as
    // their owner.
    mainHolder = new SajeMainHolder(this);
    INTERBASE* holder = mainHolder;
    mainWindow = CreateFrameWindow(holder, static_cast<float>(x), static_cast<float>(y),
                                   mode == 1 ? kMasterPages[0] : kDisciplePage, 0, 1, 0, 1);
    if (!mainWindow)
        return;
    mainWindow->SetTitle(InterfaceTextTable().GetText(27), false);
    // Left, top, right and bottom of each tab. The first row gives a tab 90 - 15 = 75 wide and 80
    // - 65 = 15 high.
    static constexpr int kTabs[3][4] = {{15, 65, 90, 80}, {92, 65, 167, 80}, {166, 65, 242, 80}};
    // The pages lie on top of each other at the same coordinates. What goes into page.controls is
    // switched by ShowPage; the tab and the name are left out so that they stay visible while the
    // pages change.
    for (int p = 0; p < pageCount; ++p) {
        SajePage& page = pages[p];
        const int* t = kTabs[p];
        page.tab = CreateButton(holder, mainWindow, static_cast<float>(t[0]), static_cast<float>(t[1]),
                                static_cast<float>(t[2] - t[0]), static_cast<float>(t[3] - t[1]),
                                kNoImagePath, 100 + p, 0);
        // With several disciples each name sits on its own tab. The single master's name takes the
        // full width of the row.
        if (mode == 1)
            page.name = CreateStatic(holder, mainWindow, static_cast<float>(t[0]), static_cast<float>(t[1]),
                                     static_cast<float>(t[2] - t[0]), 15, "", 5, kOffline, 0xC8000000u, 0);
        else
            page.name = CreateStatic(holder, mainWindow, 15, 65, 232, 15, "", 5, kOffline, 0xC8000000u, 0);
        // The ids 107 to 109 all close the window through Toggle; in mode 1 the ids 112 to 114
        // open the technique list at the side.
        page.controls.push_back(CreateButton(holder, mainWindow, 105, 226, 49, 19, kOkImage, 107 + p, 0));
        if (mode == 1)
            page.controls.push_back(CreateButton(
                this, mainWindow, 27, 198, 55, 16,
                "..\\datas\\interface\\DATA\\saje_main_mugong_btn1.bmp", 112 + p, 0));
        page.grade = CreateStatic(holder, mainWindow, 119, 105, 104, 14, "", 5, 0xFFFFFFFFu, 0xC8000000u, 0);
        page.level = CreateStatic(holder, mainWindow, 88, 157, 135, 14, "", 5, 0xFFFFFFFFu, 0xC8000000u, 0);
        page.gauge = CreateGageBarChild(holder, mainWindow, 88, 138, 135, 12, kGauge1, 0, 100, false);
        page.gaugeImage = kGauge1;
        page.percent = CreateStatic(holder, mainWindow, 88, 137, 134, 14, "0%", 5, 0xFFFFFFFFu, 0xC8000000u, 0);
        page.techniques = new ListCtrl(7, 3, holder);
        // Three x and y pairs, one for each of the list's three slots, 44 apart on one row. The
        // count passed to SetSlotRects must match the pairs.
        const int32_t xy[6] = {102, 182, 146, 182, 190, 182};
        page.techniques->SetSlotRects(xy, 3);
        page.techniques->listId = kSajeTechniqueListId;
        page.techniques->ownerFrame = mainWindow;
        mainWindow->AddControl(page.techniques);
        UiShell().AddKeyHandler(120, page.techniques);
        // A control missing from this list would stay visible on every page.
        for (INTERBASE* c : {static_cast<INTERBASE*>(page.grade), static_cast<INTERBASE*>(page.level),
                             static_cast<INTERBASE*>(page.gauge), static_cast<INTERBASE*>(page.percent),
                             static_cast<INTERBASE*>(page.techniques)})
            page.controls.push_back(c);
    }
    // Only sets which controls are visible. selectedPage is left alone until Toggle or SelectPage
    // sets it.
    ShowPage(0);
    const int sideX = mainWindow->x + w;
    // The side window starts at the right edge of the main frame and gets the last known grade at
    // once, since later grades reach it only with the next info packet.
    mugong = new InterSaJeMugongWnd(this, sideX, mainWindow->y);
    mugong->SetGrade(contributionGrade);
}

// Takes down the main window but not the confirmation boxes, which belong to this object, so a
// notice can stay open after the last bond has ended.
void CSajeSystem::DestroyMainWindow() {
    if (!mainWindow)
        return;
    if (WindowManager* wm = TheWindowManager())
        wm->HideWindow(mainWindow);
    // The pages hold plain pointers to controls that the holder is about to delete, so they are
    // reset first. This also forgets the partners' names.
    for (SajePage& p : pages)
        p = SajePage{};
    delete mugong;
    mugong = nullptr;
    mainWindow = nullptr;
    // Deleting the holder deletes the frame and the controls it owns; mainWindow is therefore only
    // set to null and not deleted by itself.
    delete mainHolder;
    mainHolder = nullptr;
    selectedPage = -1;
}

void CSajeSystem::ShowPage(int page) {
    // The pages share the frame: the page's picture, and only its own controls are shown.
    if (mainWindow)
        mainWindow->SetPageBackground(0, relationMode == 1 ? kMasterPages[page] : kDisciplePage);
    // Runs over all pages, built or not; in mode 2 the unused ones have empty control lists. The
    // page number indexes the pictures unchecked, so callers pass a valid one.
    for (int p = 0; p < kSajePages; ++p)
        for (INTERBASE* c : pages[p].controls)
            if (c)
                c->visible = p == page ? 1 : 0;
}

void CSajeSystem::ShowTabs() {
    // A tab appears only while its page has a partner. Call this after a partner's name has been
    // set, as the info handlers do, or the tab keeps its old state.
    for (int p = 0; p < kSajePages; ++p)
        if (pages[p].tab)
            pages[p].tab->visible = p < pageCount && !pages[p].partner.empty() ? 1 : 0;
}

// The flag does more than colour the name: registering a technique and asking for the partner's
// list both depend on it. The page is used as an index unchecked.
void CSajeSystem::SetOnline(int page, bool on) {
    SajePage& p = pages[page];
    online[page] = on ? 1 : 0;
    p.nameColour = on ? kOnline : kOffline;
    SetStaticColor(p.name, p.nameColour);
}

void CSajeSystem::SetGauge(int page, int32_t count, int32_t needed) {
    SajePage& p = pages[page];
    int value = 0;
    const char* image = kGauge1;
    // A needed count of zero or less skips the division and gives an empty gauge with the first
    // picture.
    if (needed > 0) {
        // Computed in 64 bits, since a count above about 21 million times 100 would overflow 32.
        // For example 45 of 60 gives 75 and the first picture, while 60 of 60 gives 100 and the
        // second.
        const int64_t percent = int64_t{count} * 100 / needed;
        value = static_cast<int>(std::clamp<int64_t>(percent, INT32_MIN, INT32_MAX));
        image = percent < 100 ? kGauge1 : kGauge2;
    }
    // gaugeValue keeps the unclamped percentage. For 90 of 60 it holds 150, the bar is also given
    // 150 out of 100, and the text below stops at 100%.
    p.gaugeImage = image;
    p.gaugeValue = value;
    if (p.gauge) {
        p.gauge->SetImage(image);
        p.gauge->SetValue(std::max(value, 0), 100);
    }
    FormatStaticText(p.percent, false, "%d%%", std::min(std::max(value, 0), 100));
}

// Undoes the marking done by SendSajeRequest. It clears every bond item in the bag, not just the
// one used, because all of them were marked. The cast skips empty slots and objects that are not
// items.
void CSajeSystem::ReleaseItemMarks() {
    ListCtrl* bag = FindGrid(GridList::kBag);
    for (int i = 0; bag && i < kBagSlotCount; ++i)
        if (auto* item = dynamic_cast<ItemClass*>(bag->At(i)))
            if (item->itemId >= kBondItemFirst && item->itemId <= kBondItemLast)
                item->inUseMark = 0;
}

void CSajeSystem::SendRelationRequest(const char* target, int kind) {
    // An open box means another question is still running, so the request is turned down with a
    // line instead of replacing it.
    if (confirmShown) {
        ScratchLine(MainText(1568));
        return;
    }
    uint8_t p[23] = {};
    Header(p, SajeOpcode::kRelationRequest, sizeof p);
    p[6] = static_cast<uint8_t>(kind);
    p[7] = kSajeNameSize;
    PutName(p + 8, kSajeNameSize, target);
    SendToServer(p, sizeof p);
    // Tells OnRelationRequest that the next packet answers this player's own request and is not
    // one from somebody else.
    requestPending = 1;
}

// Sends a bond request that rides on an item: the item block comes first and a small request with
// its own opcode, size, kind and name is embedded from block offset 28. A second call does nothing
// while a request is pending.
void CSajeSystem::SendSajeRequest(const char* target, const uint8_t* block) {
    if (requestPending || !block)
        return;
    uint8_t p[54] = {};
    // 48 is the size after the six-byte header: the embedded name starts at block offset 33 and
    // takes 15 bytes, so the whole packet is 54.
    Header(p, SajeOpcode::kItemRequest, 48);
    std::memcpy(p + 6, block, kSajeItemBlockSize);
    // Written after the block is copied, so these fields win wherever the block reaches them. The
    // opcode goes low byte first, and 17 counts what follows: kind, name length and the 15-byte
    // name.
    p[6 + 28] = static_cast<uint8_t>(SajeOpcode::kRelationRequest);
    p[6 + 29] = static_cast<uint8_t>(SajeOpcode::kRelationRequest >> 8);
    p[6 + 30] = 17;
    p[6 + 31] = 3;
    // The length byte gives the name as it is sent (at most 14 characters).
    p[6 + 32] = static_cast<uint8_t>(PutName(p + 6 + 33, kSajeNameSize, target));
    SendToServer(p, sizeof p);
    LogLine("Bond: item request to %s", reinterpret_cast<const char*>(p + 6 + 33));
    requestPending = 1;
    // Remembered so that a refusal can check the slot and release the marks.
    usedBagSlot = block[1];
    if (block[0] == 1)
        secondMark = block[1];
    ListCtrl* bag = FindGrid(GridList::kBag);
    // All bond items are marked, not only the one used, as long as the used slot still holds
    // something. The marks stay until ReleaseItemMarks runs after a refusal, an answer or a
    // cancel.
    if (bag && bag->At(usedBagSlot))
        for (int i = 0; i < kBagSlotCount; ++i)
            if (auto* item = dynamic_cast<ItemClass*>(bag->At(i)))
                if (item->itemId >= kBondItemFirst && item->itemId <= kBondItemLast)
                    item->inUseMark = 1;
}

void CSajeSystem::SendAnswer(int answer) {
    uint8_t p[8] = {};
    Header(p, SajeOpcode::kRelationAnswer, 2);
    // Kind 3 stands for a request made with an item and is sent only in mode 1. Otherwise the mode
    // itself, 1 or 2, is the kind. The answer is 1 for yes and 2 for no.
    p[6] = static_cast<uint8_t>(itemRequestFlag && relationMode == 1 ? 3 : relationMode);
    p[7] = static_cast<uint8_t>(answer);
    SendToServer(p, sizeof p);
    ShowConfirm("", 0, false);
}

// Closes the box at once but leaves relationMode and the item marks alone; OnRequestCancelled
// resets those when the server's packet arrives.
void CSajeSystem::SendCancelRequest() {
    uint8_t p[8] = {};
    Header(p, SajeOpcode::kRelationCancel, 2);
    p[6] = static_cast<uint8_t>(relationMode);
    p[7] = 3;
    SendToServer(p, sizeof p);
    ShowConfirm("", 0, false);
}

// Uses the name that AskEndRelation stored. The page keeps its partner until the server confirms
// in OnRelationEnded.
void CSajeSystem::SendEndRelation() {
    uint8_t p[23] = {};
    Header(p, SajeOpcode::kRelationEnd, sizeof p);
    p[6] = static_cast<uint8_t>(relationMode);
    p[7] = kSajeNameSize;
    PutName(p + 8, kSajeNameSize, targetName.c_str());
    SendToServer(p, sizeof p);
    ShowConfirm("", 0, false);
}

void CSajeSystem::AskEndRelation(const char* name) {
    if (!name)
        return;
    // Only the name of a current partner may open the question, so a free or mistyped name is
    // ignored without a message.
    bool known = false;
    for (int p = 0; p < pageCount; ++p)
        known = known || (!pages[p].partner.empty() && pages[p].partner == name);
    if (!known)
        return;
    if (confirmShown) {
        ScratchLine(MainText(1568));
        return;
    }
    // A copy is kept because the request is sent later, on the button's click. It is cut to 14
    // characters so that the box shows the same name the packet will carry.
    targetName = std::string(name).substr(0, kSajeNameSize - 1);
    ShowConfirm(targetName + MainText(1565), 3, true);
}

void CSajeSystem::SendRegisterTechnique(uint32_t techniqueId, int slot) {
    // Only a master with an online disciple on the open page may register. The range tests come
    // first because selectedPage is -1 while the window is closed and would index online[] out of
    // bounds.
    if (selectedPage < 0 || selectedPage >= pageCount || relationMode == 2 ||
        !online[selectedPage]) {
        ScratchLine(MainText(1583));
        return;
    }
    uint8_t p[28] = {};
    Header(p, SajeOpcode::kRegisterTechnique, sizeof p);
    p[6] = static_cast<uint8_t>(selectedPage);
    p[7] = kSajeNameSize;
    PutName(p + 8, kSajeNameSize, pages[selectedPage].partner.c_str());
    p[23] = static_cast<uint8_t>(slot);
    // The id goes low byte first: 0x01020304 is sent as 04 03 02 01. The slot's icon does not
    // change here but when the server's list arrives in OnTechniquesChanged.
    for (int i = 0; i < 4; ++i)
        p[24 + i] = static_cast<uint8_t>(techniqueId >> (8 * i));
    SendToServer(p, sizeof p);
}

void CSajeSystem::SetTechnique(uint32_t id, int page, int slot) {
    // Zero leaves the slot as it is; it does not clear an icon that is already there.
    if (id == 0)
        return;
    if (slot > 114) {
        LogLine("RegMartial slot error :%d", slot);
        return;
    }
    // Also catches the -1 that OnTechniquesChanged passes in mode 1 while no page is selected.
    if (page < 0 || page >= pageCount) {
        LogLine("RegMartial page error: %d ", page);
        return;
    }
    ListCtrl* list = pages[page].techniques;
    if (!list || slot < 0 || slot >= list->slotCount)
        return;
    // The old icon goes in place: the other slots keep theirs.
    delete list->objects[slot];
    // Must be null before the steps below: the early return for an unknown id would otherwise
    // leave a pointer to the deleted icon in the list.
    list->objects[slot] = nullptr;
    ChosicClass* c = ChosicClass::ChosicClassFromId(static_cast<int32_t>(id));
    if (!c)
        return;
    c->itemId = id;
    // Uses the window's current contributionGrade, so info handlers set the grade before they fill
    // the slots. At grade 3 a valueA of 10 becomes 6, a valueB of 10 becomes 12 and valueK is 1.
    const SajeGradeFactors f = SajeFactors(contributionGrade);
    c->valueA = SajeScale(c->valueA, f.a);
    c->valueB = SajeScale(c->valueB, f.b);
    c->valueK = f.bonus;
    // The list keeps the icon only when the insert succeeds; otherwise it still belongs to this
    // method.
    if (!list->InsertSlot(c, slot))
        delete c;
}

void CSajeSystem::SelectPage(int page) {
    if (!mainWindow || page < 0 || page >= pageCount)
        return;
    ShowPage(page);
    // Set before PartnerMartialArts so that later clicks and technique packets already refer to
    // the new page.
    selectedPage = page;
    ShowTabs();
    PartnerMartialArts(page);
}

void CSajeSystem::PartnerMartialArts(int page) {
    if (!mugong)
        return;
    // An online partner's list is emptied and asked for again, so the previous partner's
    // techniques do not linger. For an offline partner the side window is hidden. The page must
    // already be checked by the caller.
    if (online[page]) {
        mugong->FillPlain();
        mugong->SendPartnerTechniquesRequest(pages[page].partner.c_str());
    } else {
        mugong->SetShown(false);
    }
}

void CSajeSystem::Toggle() {
    if (!mainWindow || noRelation)
        return;
    WindowManager* wm = TheWindowManager();
    // Closing comes before the map test, so an open window can still be closed on a map where it
    // may not be opened.
    if (IsShown()) {
        mainWindow->visible = 0;
        if (wm)
            wm->HideWindow(mainWindow);
        // With no page selected, technique registration is refused until the window is opened
        // again.
        selectedPage = -1;
        if (mugong)
            mugong->SetShown(false);
        return;
    }
    const int map = CurrentWorldMap();
    if (map == 8001 || map == 9001 || map == 9101 || map == 9201) {
        SystemLine(40);
        return;
    }
    mainWindow->visible = 1;
    if (wm)
        wm->ShowWindow(mainWindow, true);
    // Opening starts at the first page, whichever one was open before.
    ShowPage(0);
    selectedPage = 0;
    ShowTabs();
    LogLine("Bond: window shown at %d,%d, page 0 for %s", mainWindow->x, mainWindow->y,
            pages[0].partner.c_str());
    // The first disciple's techniques are requested ahead of time, while the side window itself
    // stays hidden until its button is clicked.
    if (relationMode == 1 && mugong && online[0])
        mugong->SendPartnerTechniquesRequest(pages[0].partner.c_str());
    if (mugong)
        mugong->SetShown(false);
}

// Serves both sides of a request. While requestPending is set the packet reports on this player's
// own request and opens the waiting box; otherwise it brings another player's request and opens
// the accept or refuse box.
void CSajeSystem::OnRelationRequest(const uint8_t* p) {
    const int result = p[6], kind = p[7];
    const std::string name = NameAt(p, 9, p[8], kSajeNameSize);
    if (result != 1) {
        CheckResult(result);
        requestPending = 0;
        // Kinds 3 to 7 came from an item, so a failed request has to give the marked bond items
        // back.
        if (kind >= 3 && kind <= 7) {
            ListCtrl* bag = FindGrid(GridList::kBag);
            if (bag && bag->At(usedBagSlot))
                ReleaseItemMarks();
            usedBagSlot = -1;
        }
        return;
    }
    // relationMode is seen from this player: for an own request the kind is taken over as the
    // mode, and 3 to 7 count as 1.
    if (requestPending) {
        if (kind == 1) {
            relationMode = 1;
            ShowConfirm(MainText(1573), 0, true);
        } else if (kind == 2) {
            relationMode = 2;
            ShowConfirm(MainText(1574), 0, true);
        } else if (kind >= 3 && kind <= 7) {
            relationMode = 1;
            // Makes the later answer or cancel release the bond items.
            itemRequestFlag = 1;
            ShowConfirm(MainText(1573), 0, true);
        } else {
            ShowConfirm(MainText(4235), 0, true);
        }
        // From here on a further packet of this kind is read as somebody else's request.
        requestPending = 0;
        return;
    }
    // The mode is mirrored on the receiving side: the other player's kind 1 puts this player in
    // mode 2, and kind 2 in mode 1.
    if (kind == 1 || (kind >= 3 && kind <= 7)) {
        relationMode = 2;
        ShowConfirm(name + MainText(1571), 1, true);
    } else if (kind == 2) {
        relationMode = 1;
        ShowConfirm(name + MainText(1572), 1, true);
    }
}

void CSajeSystem::OnRequestAnswer(const uint8_t* p) {
    const int answer = p[7];
    const std::string name = NameAt(p, 9, p[8], kSajeNameSize);
    std::string line;
    // Acceptance only lifts noRelation and writes a line. The window's content comes with the info
    // packets, which build it when needed. A refusal, answer 2, also sets the mode back to 0.
    if (answer == 1) {
        line = name + MainText(1575);
        noRelation = 0;
        if (relationMode == 2)
            for (int i = 1; i < kSajePages; ++i)
                if (pages[i].tab)
                    pages[i].tab->visible = 0;
    } else if (answer == 2) {
        line = name + MainText(1576) + "\n";
        relationMode = 0;
    } else {
        line = MainText(1854);
    }
    ShowConfirm("", 0, false);
    ScratchLine(line);
    LogLine("Bond: answer %d from %s", answer, name.c_str());
    // Whatever the answer was, the item request is over, so the marks and the remembered slot are
    // cleared.
    if (itemRequestFlag) {
        ReleaseItemMarks();
        itemRequestFlag = 0;
        usedBagSlot = -1;
    }
}

void CSajeSystem::OnRequestCancelled() {
    ShowConfirm("", 0, false);
    ScratchLine(std::string(MainText(1577)) + "\n");
    relationMode = 0;
    // The same item cleanup as after an answer; without it the bond items would stay marked as in
    // use.
    if (itemRequestFlag) {
        ReleaseItemMarks();
        itemRequestFlag = 0;
        usedBagSlot = -1;
    }
}

void CSajeSystem::OnRelationEnded(const uint8_t* p) {
    if (!CheckResult(p[6]))
        return;
    const std::string name = NameAt(p, 9, p[8], kSajeNameSize);
    bool found = false;
    for (int i = 0; i < pageCount; ++i)
        if (!name.empty() && pages[i].partner == name) {
            pages[i].partner.clear();
            SetStaticText(pages[i].name, false, "");
            found = true;
            break;
        }
    if (!found) {
        // Code 99 is raised locally to reuse the error texts; it writes text 4236.
        CheckResult(99);
        return;
    }
    bool any = false;
    // The window stays while another partner is left. A master who loses one of two disciples
    // keeps the window for the other.
    for (int i = 0; i < pageCount; ++i)
        any = any || !pages[i].partner.empty();
    if (!any)
        noRelation = 1;
    // Shown before the main window is destroyed; the box survives that because it belongs to this
    // object and not to the holder.
    ShowConfirm(name + MainText(1578), 2, true);
    if (noRelation)
        DestroyMainWindow();
}

void CSajeSystem::OnTechniquesChanged(const uint8_t* p) {
    if (!CheckResult(p[6]))
        return;
    // The packet names no page, so a master's change goes to the open page and a disciple's to the
    // only one. The three ids lie at offsets 7, 11 and 15.
    const int page = relationMode == 1 ? selectedPage : 0;
    for (int slot = 0; slot < 3; ++slot)
        SetTechnique(U32(p, 7 + 4 * slot), page, slot);
}

void CSajeSystem::OnMasterInfo(const uint8_t* p) {
    // Built first, since the lines below fill the page's controls. The packet holds the name from
    // offset 7, the online flag at 22, the grade at 24, the two counts at 25 and 29, the class at
    // 33 and the technique ids from 34.
    BuildMainWindow(2);
    relationMode = 2;
    noRelation = 0;
    SajePage& page = pages[0];
    page.partner = NameAt(p, 7, p[6], kSajeNameSize);
    SetStaticText(page.name, false, page.partner.c_str());
    SetOnline(0, p[22] == 1);
    SetStaticText(page.grade, false, MainText(GetGradeText(p[24])));
    const int32_t needed = S32(p, 29);
    if (needed < 0)
        LogLine("[Warning] Saje-System Info, NeedMobCount(%d)", needed);
    SetGauge(0, S32(p, 25), needed);
    // Must come before the SetTechnique loop, which scales the icons' values by this grade.
    contributionGrade = p[24];
    if (mugong)
        mugong->SetGrade(contributionGrade);
    masterClass = p[33];
    for (int slot = 0; slot < 3; ++slot)
        SetTechnique(U32(p, 34 + 4 * slot), 0, slot);
    ShowTabs();
}

void CSajeSystem::OnDiscipleInfo(const uint8_t* p) {
    BuildMainWindow(1);
    relationMode = 1;
    noRelation = 0;
    // The page index in front moves the name to offset 8 and the following fields one byte on from
    // the master's layout; the level takes byte 24, and the technique ids still start at 34.
    const int index = p[6];
    const int length = p[7];
    // The name's field holds 15 bytes whatever its length byte says.
    const std::string name = NameAt(p, 8, length, kSajeNameSize);
    // The index comes from the packet and is used for pages[] and online[], so it is checked
    // before either is touched.
    if (index >= pageCount) {
        LogLine("%s유저 사부사제 슬롯 에러.", name.c_str());
        return;
    }
    if (length >= 64) {
        LogLine("%s유저 이름 길이 에러.", name.c_str());
        return;
    }
    SajePage& page = pages[index];
    page.partner = name;
    SetStaticText(page.name, false, name.c_str());
    const bool on = p[23] == 1;
    SetOnline(index, on);
    // The level is written only for an online disciple; an offline one keeps the text that was
    // there.
    if (on)
        FormatStaticText(page.level, false, "%d", static_cast<int>(p[24]));
    SetStaticText(page.grade, false, MainText(GetGradeText(p[25])));
    const int32_t needed = S32(p, 30);
    if (needed < 0)
        LogLine("[Warning] Saje-System Info, NeedMobCount(%d)", needed);
    SetGauge(index, S32(p, 26), needed);
    // One grade is kept for the whole window, so it has to be this packet's before its techniques
    // are scaled below.
    contributionGrade = p[25];
    if (mugong)
        mugong->SetGrade(contributionGrade);
    for (int slot = 0; slot < 3; ++slot)
        SetTechnique(U32(p, 34 + 4 * slot), index, slot);
    ShowTabs();
    LogLine("Bond: page %d for %s, online %d, grade %d, %d of %d", index, name.c_str(),
            on ? 1 : 0, static_cast<int>(p[25]), S32(p, 26), needed);
}

void CSajeSystem::OnContributionChange(const uint8_t* p) {
    const int index = p[6];
    if (index >= pageCount) {
        LogLine("RegMartial page error: %d ", index);
        return;
    }
    SajePage& page = pages[index];
    page.partner = NameAt(p, 8, p[7], kSajeNameSize);
    SetStaticText(page.name, false, page.partner.c_str());
    // Only a master's pages show the partner's level; in mode 2 the byte is passed over.
    if (relationMode == 1)
        FormatStaticText(page.level, false, "%d", static_cast<int>(p[23]));
    const int32_t needed = S32(p, 29);
    if (needed < 0)
        LogLine("[Warning] Saje-System Info, NeedMobCount(%d)", needed);
    const int gradeText = GetGradeText(p[24]);
    SetStaticText(page.grade, false, MainText(gradeText));
    SetGauge(index, S32(p, 25), needed);
    char line[MsgTable::kTextSize];
    // Text 4035 is a pattern that takes the grade's name as its one argument; the finished line
    // goes out as a system line.
    const TraceArg args[] = {TraceArg(MainText(gradeText))};
    FormatTraceText(MainText(4035), args, 1, line, sizeof line);
    ScratchLine(line);
}

void CSajeSystem::OnPartnerOnline(const uint8_t* p) {
    // An index past the end falls back to the last page, so in mode 2 any index reaches the single
    // page 0. With a pageCount of 0 this gives -1, which the next test drops.
    int index = p[7];
    if (index >= pageCount)
        index = pageCount - 1;
    if (index < 0)
        return;
    const int state = p[24];
    // 1 is online and 2 is offline; any other state leaves the flag and colour unchanged.
    if (state == 1 || state == 2)
        SetOnline(index, state == 1);
}

void CSajeSystem::OnRename(const uint8_t* p, bool master) {
    // A master's packet carries only the new name, at offset 6, so the old one is taken from page
    // 0. A partner's packet carries both, the old at 6 and the new at 6 + 15 = 21.
    const std::string oldName = master ? pages[0].partner : Fixed(p, 6, kSajeNameSize);
    const std::string newName = Fixed(p, master ? 6 : 21, kSajeNameSize);
    int index = master ? 0 : -1;
    for (int i = 0; !master && i < pageCount; ++i)
        if (!pages[i].partner.empty() && pages[i].partner == oldName)
            index = i;
    char line[MsgTable::kTextSize];
    const TraceArg args[] = {TraceArg(oldName.c_str()), TraceArg(newName.c_str())};
    FormatTraceText(MainText(2242), args, 2, line, sizeof line);
    ScratchLine(line);
    // The line is written before this test, so a rename is reported even when no page holds the
    // old name.
    if (index < 0)
        return;
    pages[index].partner = newName;
    SetStaticText(pages[index].name, false, newName.c_str());
}

void CSajeSystem::OnPacket(const uint8_t* p, int length) {
    if (!p)
        return;
    const uint16_t opcode = U16(p, 2);
    const int need = SajeMinimumLength(opcode);
    if (need == 0)
        return;
    // Without a given length the packet's own size field is used: 40 at offset 4 plus the six-byte
    // header makes 46, just enough for a master's info. A shorter packet is dropped whole.
    const int have = length > 0 ? length : 6 + U16(p, 4);
    if (have < need)
        return;
    switch (opcode) {
        case SajeOpcode::kOwnValue: {
            const auto& id = InterfaceWorld().ownId;
            // The value counts only when the packet's id is this player's own, compared in 16 bits
            // as in the header.
            if (id && U16(p, 0) == static_cast<uint16_t>(id()))
                ownValue = S32(p, 26);
            break;
        }
        case SajeOpcode::kRelationRequestAnswer: OnRelationRequest(p); break;
        case SajeOpcode::kRequestAnswer: OnRequestAnswer(p); break;
        case SajeOpcode::kRequestCancelled: OnRequestCancelled(); break;
        case SajeOpcode::kRelationEnded: OnRelationEnded(p); break;
        case SajeOpcode::kTechniquesChanged: OnTechniquesChanged(p); break;
        case SajeOpcode::kMasterInfo: OnMasterInfo(p); break;
        case SajeOpcode::kDiscipleInfo: OnDiscipleInfo(p); break;
        case SajeOpcode::kContributionChange: OnContributionChange(p); break;
        case SajeOpcode::kPartnerOnline: OnPartnerOnline(p); break;
        case SajeOpcode::kPartnerClass:
            if (mugong)
                mugong->OnPartnerClass(p);
            break;
        case SajeOpcode::kMasterRename: OnRename(p, true); break;
        case SajeOpcode::kPartnerRename: OnRename(p, false); break;
        default: break;
    }
}

intptr_t CSajeSystem::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case ObjectMessageKind::kServerPacket:
            // The manager's forwarded copy; Receive's copy to every interface object is not read.
            if (extra == 1)
                OnPacket(reinterpret_cast<const uint8_t*>(param), ReceivedPacketLength());
            return 1;
        case UiMessageKind::kClick:
            // The ids are those given to the buttons in the constructor and BuildMainWindow, which
            // reach this switch as the click's param.
            switch (param) {
                case 100: case 101: case 102: SelectPage(static_cast<int>(param - 100)); break;
                case 103: SendCancelRequest(); break;
                case 104: SendAnswer(1); break;
                case 105: SendAnswer(2); break;
                case 106: case 111: ShowConfirm("", 0, false); break;
                case 107: case 108: case 109: Toggle(); break;
                case 110: SendEndRelation(); break;
                case 112: case 113: case 114:
                    // The list is emptied and requested before the side window is toggled, so it
                    // opens without old entries. An offline partner or an unselected page gets
                    // only a line.
                    if (selectedPage >= 0 && selectedPage < pageCount && online[selectedPage] && mugong) {
                        mugong->FillPlain();
                        mugong->SendPartnerTechniquesRequest(pages[selectedPage].partner.c_str());
                        mugong->ToggleShown();
                    } else {
                        ScratchLine(MainText(4216));
                    }
                    break;
                default: break;
            }
            return 1;
        case ObjectMessageKind::kScreenSizeChanged:
            if (mainWindow) {
                // Pulls the window back when the new screen is smaller: at x 700 and 260 wide on
                // an 800 screen it moves to 540. A window that still fits keeps its place.
                mainWindow->x = std::min(mainWindow->x, UiShell().ScreenWidth() - mainWindow->width);
                mainWindow->y = std::min(mainWindow->y, UiShell().ScreenHeight() - mainWindow->height);
            }
            return 1;
        default:
            return 1;
    }
}

CLIENT_LINK_TABLE(SajeWindowLinks, SajeWindow(), learned);
