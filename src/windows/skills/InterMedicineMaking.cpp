/*
 * Runs a window for making medicines at an NPC: it lists craftable items by tab, lets the player
 * pick one and a quantity, and sends a make request. The constructor copies the list once from the
 * item table; tab, cell and quantity are the shared choice that drawing, clicks and requests read.
 * Drawing also tests the bag against the chosen amount and raises the lacking flag, which stops
 * the quantity from rising. The server's answer closes the main frame and opens a result frame for
 * result codes 0 and 1, or prints a line for codes 2 to 4. The choice must survive until that
 * answer, because its texts are worked out from the quantity.
 */
#include "windows/skills/InterMedicineMaking.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/GameDataTables.h"
#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "net/PacketDispatcher.h"
#include "ui/ButtonClass.h"
#include "ui/INTERBASE.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/ToolTipRender.h"
#include "ui/UiDraw.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/manager/NpcTalkState.h"
#include "windows/manager/ServerMessages.h"
#include "windows/manager/SharedOperations.h"
#include "windows/items/BagList.h"
#include "windows/skills/CraftPackets.h"
#include "windows/skills/InterManufacture.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"

const char* const kMedicineImage = "..\\datas\\interface\\data\\botany.bmp";
const char* const kMedicineResultImage = "..\\datas\\interface\\data\\sucessorfail.bmp";

namespace {

namespace P = craft_packets;

constexpr int kColour = 9;
// Serves both as the key the frames' handlers are registered for and as the press value OnMessage
// accepts, so the two must stay equal.
constexpr int kMouseLeft = 120;
constexpr uint32_t kAmountColour = 0xFFFFE1FFu, kLineColour = 0xFFA8D8EAu;
constexpr const char* kCloseImage = "..\\datas\\interface\\DATA\\web_btn_close.bmp";
constexpr const char* kMakeImage = "..\\datas\\interface\\DATA\\npc_collate_btn.bmp";
constexpr const char* kCancelImage = "..\\datas\\interface\\DATA\\npc_enchant_btn_cancel.bmp";

// Gives 0 while no own-id link is set; the id is cut to the 16 bits the request takes.
uint16_t OwnId() {
    const auto& f = InterfaceWorld().ownId;
    return static_cast<uint16_t>(f ? f() : 0);
}

// The right and bottom edges are outside, so rectangles that share an edge never both claim a
// point.
bool In(int mx, int my, int x1, int y1, int x2, int y2) {
    return mx >= x1 && mx < x2 && my >= y1 && my < y2;
}

// Tells whether a byte opens a two-byte character, so that SplitDescription does not cut one in
// half.
bool LeadByte(uint8_t c) {
    return c >= 0x81 && c <= 0xFE;
}

// The picture's file name is the item id in decimal, so item 1234 loads 1234.d2s. When no texture
// comes back, nothing is drawn.
void Icon(uint64_t id, int x1, int y1, int x2, int y2, int alpha) {
    char path[128];
    std::snprintf(path, sizeof path, "..\\datas\\interface\\item\\%llu.d2s",
                  static_cast<unsigned long long>(id));
    if (rozu::cTexture* t = UiShell().LoadInterfaceTexture(path, true))
        DrawTexture(x1, y1, x2, y2, t, alpha);
}

}  // namespace

// Breaks a description into fixed-size lines by byte count and returns how many lines hold text. A
// line closes once it has passed 18 bytes: nineteen single-byte characters fill one, while nine
// two-byte characters reach exactly 18 and let a tenth in, making 20. A null text gives 0 and
// leaves all lines empty.
int SplitDescription(const char* text, char (&out)[kMedicineLines][kMedicineLineSize]) {
    std::memset(out, 0, sizeof out);
    int line = 0, used = 0;
    for (size_t i = 0; text && text[i] && line < kMedicineLines;) {
        const auto c = static_cast<uint8_t>(text[i]);
        // The '^' marks are dropped without starting a new line here, unlike in the tooltip, where
        // they separate rows.
        if (c == '^') {
            ++i;
            continue;
        }
        // A lead byte that is the last byte of the text counts as one byte, so the copy never
        // takes in the end mark or runs past it.
        const int width = LeadByte(c) && text[i + 1] ? 2 : 1;
        // A line holds 18 bytes and at most one character more; the buffer has room for it and
        // its end mark.
        if (used + width >= kMedicineLineSize)
            break;
        std::memcpy(out[line] + used, text + i, static_cast<size_t>(width));
        used += width;
        i += static_cast<size_t>(width);
        if (used > 18) {
            ++line;
            used = 0;
        }
    }
    // A partly filled last line counts as well; when used is 0 the last line was just closed and
    // line already equals the count.
    return used ? line + 1 : line;
}

InterMedicineMaking::InterMedicineMaking(IFManager* owner) : manager(owner) {
    classId = ObjectClassId::kInterface;
    SetLayer(14);
    // The parameter hides the member of the same name, so the member has to be reached through
    // this.
    this->owner = owner;
    int w = 0, h = 0;
    UiShell().ImageFileSize(kMedicineImage, &w, &h);
    // The main frame sits 100 pixels left of the screen's centre; the result frame below is
    // centred exactly.
    frame = new InterWindow((UiShell().ScreenWidth() - w) / 2 - 100,
                            (UiShell().ScreenHeight() - h) / 2, kMedicineImage, this, false);
    frame->SetBackFill(false);
    AddFrameKeyHandler(kMouseLeft, frame);
    // The last argument of each button is the number that comes back as param of a click in
    // OnMessage, so 97 to 101 must match the cases there.
    CreateSizedButton(this, frame, 227, 4, kCloseImage, 97);
    CreateSizedButton(this, frame, 65, 411, kMakeImage, 98);
    CreateSizedButton(this, frame, 142, 411, kCancelImage, 99);
    frame->visible = 0;
    UiShell().ImageFileSize(kMedicineResultImage, &w, &h);
    resultFrame = new InterWindow((UiShell().ScreenWidth() - w) / 2,
                                  (UiShell().ScreenHeight() - h) / 2, kMedicineResultImage, this,
                                  false);
    resultFrame->SetBackFill(false);
    AddFrameKeyHandler(kMouseLeft, resultFrame);
    CreateSizedButton(this, resultFrame, 167, 5, kCloseImage, 100);
    CreateSizedButton(this, resultFrame, 70, 281, kMakeImage, 101);
    resultTexts[0] = CreateStatic(this, resultFrame, 10, 150, 180, 180, "", 1, 0xFFFFFFFFu, 0, 0);
    resultTexts[1] = CreateStatic(this, resultFrame, 10, 180, 180, 210, "", 1, 0xFFFFFFFFu, 0, 0);
    resultFrame->visible = 0;
    // The listed medicines: every item of kind 7 or 10, in table order, while entries last.
    int n = 0;
    for (const ItemRecord& r : GameData().items) {
        if (n == kMedicineEntries)
            break;
        const uint32_t kind = r.U32(kItemKindAt);
        // Records with id 0 are passed over because an itemId of 0 marks an unused entry in every
        // later scan of the list.
        if (r.Id() == 0 || (kind != 7 && kind != 10))
            continue;
        MedicineEntry& e = entries[n++];
        e.itemId = r.Id();
        e.name = std::string(r.Name());
        e.description = std::string(r.Text(kItemDescriptionAt, 256));
        e.tab = r.U32(kMedicineTabAt);
        for (int k = 0; k < kMedicineMaterials; ++k) {
            // Each material takes 16 bytes in the record, the item id in the first 8 and the
            // needed amount in the next 4. For k = 2 the id is read at 428 + 32 = 460 and the
            // amount at 468.
            const size_t at = kMaterialListAt + 16 * static_cast<size_t>(k);
            e.materials[k] = r.U64(at);
            e.needed[k] = r.U32(at + 8);
        }
    }
}

InterMedicineMaking::~InterMedicineMaking() {
    HideFrames({frame, resultFrame});
    DeleteOwnedObjects();
}

bool InterMedicineMaking::Shown() const {
    return frame && frame->visible;
}

bool InterMedicineMaking::ResultShown() const {
    return resultFrame && resultFrame->visible;
}

void InterMedicineMaking::Line(int text) const {
    if (manager)
        manager->AddSysMessage(text, kColour);
}

void InterMedicineMaking::EndTalk() const {
    if (NpcEscapeLinks().sendNpcClose)
        NpcEscapeLinks().sendNpcClose();
}

// Opens or closes the main frame together with the inventory. The inventory link only toggles, so
// its present state is read first and the link is called only when that state has to change.
// Closing leaves the choice in place; OnResult and the buttons decide when it is reset.
void InterMedicineMaking::Show(bool on) {
    const auto& links = ManufactureLinks();
    const bool inventory = links.inventoryShown && links.inventoryShown();
    if (on) {
        if (!inventory && links.toggleInventory)
            links.toggleInventory();
        ShowFrame(frame, true);
        SelectTab(1);
        LogLine("Medicine: shown");
    } else {
        if (inventory && links.toggleInventory)
            links.toggleInventory();
        ShowFrame(frame, false);
    }
}

// Clears the choice and the result icon once a round is over. Tab 0 is none of the four clickable
// tabs; Show selects tab 1 again at the next opening.
void InterMedicineMaking::ResetChoice() {
    selectedCell = 0;
    tab = 0;
    quantity = 0;
    selectedId = 0;
    lacking = 0;
    resultIcon = 0;
}

// Finds the chosen entry by counting, since selectedCell is a 1-based position among the entries
// of the current tab: 3 means the third entry whose tab matches. Draw and ShowTooltip walk the
// list with the same filter and order, so changing one of them means changing all. A click on an
// empty cell yields null.
const MedicineEntry* InterMedicineMaking::Selected() const {
    if (selectedCell <= 0)
        return nullptr;
    int seen = 0;
    for (const MedicineEntry& e : entries)
        if (e.itemId && e.tab == static_cast<uint32_t>(tab) && ++seen == selectedCell)
            return &e;
    return nullptr;
}

int64_t InterMedicineMaking::BagCount(uint64_t itemId) const {
    if (!BagList)
        return 0;
    const auto& pouch = ManufactureLinks().pouchState;
    // Pouch state 1 means the pouch cannot be used, so the count stops before its first slot and
    // items in there do not cover a recipe.
    const int limit = pouch && pouch() == 1 ? kBagPouchFirstSlot : kBagSlotTotal;
    // Every stack counts: two stacks cover what one of their sum would.
    int64_t total = 0;
    for (int s = 0; s < limit && s < BagList->slotCount; ++s)
        if (const ItemClass* item = AsItem(BagList->At(s)); item && item->itemId == itemId)
            total += item->GetCount();
    return total;
}

// An empty material slot, an index out of range or no selection counts as covered, so none of
// these blocks a request. Otherwise the bag must hold needed times quantity: 3 needed at quantity
// 4 asks for 12.
bool InterMedicineMaking::MaterialCovered(int k) const {
    const MedicineEntry* e = Selected();
    if (!e || k < 0 || k >= kMedicineMaterials || e->materials[k] == 0)
        return true;
    const int64_t owned = BagCount(e->materials[k]);
    // At least one piece must be owned even if the product is 0. The amount is widened to 64 bits
    // before multiplying so that a large product does not wrap.
    return owned > 0 && owned >= static_cast<int64_t>(e->needed[k]) * quantity;
}

// Only ever raises the flag. Whoever changes the choice or lowers the quantity has to clear it
// first, or an old shortage would stick.
void InterMedicineMaking::UpdateLacking() {
    for (int k = 0; k < kMedicineMaterials; ++k)
        if (!MaterialCovered(k))
            lacking = 1;
}

void InterMedicineMaking::SelectCell(int c) {
    // Clicking the cell that is already chosen keeps the quantity set so far; another cell starts
    // again at 1.
    if (c + 1 != selectedCell)
        quantity = 1;
    selectedCell = c + 1;
    // The shortage belonged to the former item; the next Draw tests the new one and raises the
    // flag again if needed.
    lacking = 0;
    const MedicineEntry* e = Selected();
    selectedId = e ? e->itemId : 0;
    SplitDescription(e ? e->description.c_str() : "", lines);
}

void InterMedicineMaking::SelectTab(int t) {
    tab = t;
    selectedCell = 0;
    selectedId = 0;
    // With quantity 0 a make request is refused with text 2484 until a cell has been clicked.
    quantity = 0;
    std::memset(lines, 0, sizeof lines);
}

void InterMedicineMaking::QuantityDown() {
    if (quantity > 1) {
        --quantity;
        // A smaller amount may be covered again, so the flag is dropped and the next Draw decides
        // anew. The quantity does not go below 1 this way.
        lacking = 0;
    }
}

void InterMedicineMaking::QuantityUp() {
    // The flag is raised by Draw after a step, so the quantity can go one step past what the bag
    // covers and then stops. With 10 owned and 3 needed, 3 pieces take 9; going to 4 asks for 12,
    // the icon fades and further steps up are refused until the quantity is lowered.
    if (!lacking && quantity <= 100) {
        ++quantity;
        lacking = 0;
    }
}

// Tests the grid first, then the tabs, then the two quantity buttons, all relative to the frame so
// that it can be moved. The rectangles repeat the positions used in Draw and must change with
// them.
void InterMedicineMaking::OnClick(int mx, int my) {
    const int fx = frame->x, fy = frame->y;
    for (int c = 0; c < kMedicineCells; ++c) {
        // Cells are 32 pixels wide at a pitch of 33, five to a row. Cell 7 is column 2 of row 1,
        // at 63 + 66 = 129 and 86 + 33 = 119 from the frame's corner; the one-pixel gaps hit
        // nothing.
        const int x = fx + 63 + 33 * (c % 5), y = fy + 86 + 33 * (c / 5);
        if (In(mx, my, x, y, x + 32, y + 32)) {
            SelectCell(c);
            return;
        }
    }
    for (int t = 1; t <= 4; ++t)
        if (In(mx, my, fx + 29, fy + 87 + 18 * (t - 1), fx + 60, fy + 103 + 18 * (t - 1))) {
            SelectTab(t);
            return;
        }
    if (In(mx, my, fx + 30, fy + 329, fx + 44, fy + 343))
        QuantityDown();
    else if (In(mx, my, fx + 79, fy + 329, fx + 93, fy + 343))
        QuantityUp();
}

// Refuses while a result is on display, then checks quantity and materials before sending. The
// window stays open and the choice stays set, because OnResult needs the quantity.
void InterMedicineMaking::MedicineMakeRequest() {
    if (ResultShown())
        return;
    // The materials are checked again here, not only when the window last drew.
    UpdateLacking();
    if (quantity <= 0) {
        Line(2484);
        return;
    }
    if (lacking) {
        Line(2488);
        return;
    }
    const auto b = P::MedicineMakeRequest(OwnId(), selectedId, static_cast<uint32_t>(quantity));
    if (ManagerMessages().send)
        ManagerMessages().send(b.data(), static_cast<int>(b.size()));
    lacking = 0;
    // The money is noted at the moment of the request; OnResult takes the difference as the price
    // paid.
    moneyBefore = OwnCharacterInfo().money;
    LogLine("Medicine: make %llu x %d", static_cast<unsigned long long>(selectedId), quantity);
}

// Handles the server's answer to a make request; a packet that cannot be read is ignored. Each
// result code that gets this far ends the NPC talk, including those that leave the main frame
// open.
void InterMedicineMaking::OnResult(const uint8_t* p, int length) {
    const auto r = P::ReadCountedResult(p, length);
    if (!r)
        return;
    // The cost is not read from the packet but derived from the own money, so a line appears only
    // if the money has already dropped by the time the result arrives.
    const int64_t spent = moneyBefore - OwnCharacterInfo().money;
    if (spent > 0) {
        char amount[32];
        FormatThousands(spent, amount, sizeof amount);
        // Line takes a text number, not a string, so the composed amount is put into a scratch
        // entry of the text table and shown by that entry's number.
        std::snprintf(MainTextTable().GetText(MsgTable::kScratchText2), MsgTable::kTextSize,
                      "%s%s", amount, MainText(229));
        Line(static_cast<int>(MsgTable::kScratchText2));
    }
    LogLine("Medicine: result %d, %d made", r->result, r->count);
    char text[MsgTable::kTextSize];
    bool known = false;
    // An icon is set only for an item in the medicine list; for an unknown id the result frame
    // opens with resultIcon unchanged.
    for (const MedicineEntry& e : entries)
        known |= e.itemId != 0 && e.itemId == r->itemId;
    switch (r->result) {
        case 0:
            // Result 0 reports the whole requested quantity with text 2546, the same text that
            // result 1 uses for the part not made.
            FormatTextNumber(text, sizeof text, MainText(2546), quantity);
            resultTexts[0]->SetText(text, false);
            resultTexts[1]->SetText("", false);
            if (known)
                resultIcon = r->itemId;
            ShowFrame(resultFrame, true);
            Show(false);
            break;
        case 1:
            if (known)
                resultIcon = r->itemId;
            ShowFrame(resultFrame, true);
            FormatTextNumber(text, sizeof text, MainText(2545), r->count);
            resultTexts[0]->SetText(text, false);
            // With 5 requested and 3 made, the first text gets 3 and the second 2. When all were
            // made the second is emptied, since it may still hold the text of an earlier round.
            if (r->count != quantity) {
                FormatTextNumber(text, sizeof text, MainText(2546), quantity - r->count);
                resultTexts[1]->SetText(text, false);
            } else {
                resultTexts[1]->SetText("", false);
            }
            Show(false);
            break;
        case 2: Line(260); break;
        case 3: Line(2488); break;
        case 4: Line(1325); break;
        default: break;
    }
    EndTalk();
}

// Paints the tab marker, the grid, the chosen item with its materials, the quantity and the
// description. It also has an effect on the logic: a material that is not covered raises the
// lacking flag that QuantityUp obeys.
void InterMedicineMaking::Draw() {
    if (!Shown())
        return;
    const int fx = frame->x, fy = frame->y;
    if (tab >= 1 && tab <= 4)
        if (rozu::cTexture* m = UiShell().LoadInterfaceTexture(kManufactureCursorImage, true))
            DrawTexture(fx + 21, fy + 87 + 18 * (tab - 1), fx + 60, fy + 103 + 18 * (tab - 1), m,
                        255);
    int cell = 0;
    for (const MedicineEntry& e : entries) {
        if (cell == kMedicineCells)
            break;
        if (!e.itemId || e.tab != static_cast<uint32_t>(tab))
            continue;
        const int x = fx + 63 + 33 * (cell % 5), y = fy + 86 + 33 * (cell / 5);
        Icon(e.itemId, x, y, x + 32, y + 32, 255);
        ++cell;
    }
    char number[16];
    if (const MedicineEntry* e = Selected()) {
        Icon(e->itemId, fx + 45, fy + 270, fx + 77, fy + 302, 255);
        for (int k = 0; k < kMedicineMaterials; ++k) {
            if (!e->materials[k])
                continue;
            const bool covered = MaterialCovered(k);
            if (!covered)
                lacking = 1;
            // A material that falls short is drawn faint, at alpha 70 instead of 255.
            Icon(e->materials[k], fx + 95 + 33 * k, fy + 294, fx + 127 + 33 * k, fy + 326,
                 covered ? 255 : 70);
            std::snprintf(number, sizeof number, "%d",
                          static_cast<int>(e->needed[k]) * quantity);
            DrawUiText(number, -1, fx + 96 + 33 * k, fy + 330, fx + 127 + 33 * k, fy + 345,
                       UiTextFormat::kCenter, kAmountColour);
        }
    }
    std::snprintf(number, sizeof number, "%d", quantity);
    DrawUiText(number, -1, fx + 46, fy + 330, fx + 77, fy + 345, UiTextFormat::kCenter,
               kAmountColour);
    for (int i = 0; i < kMedicineLines; ++i)
        DrawUiText(lines[i], -1, fx + 98, fy + 247 + 12 * i, fx + 226, fy + 259 + 12 * i, 0,
                   kLineColour);
}

void InterMedicineMaking::ShowTooltip() const {
    if (!Shown())
        return;
    // Without this test the tooltip would also appear when another window covers the frame at the
    // mouse position.
    if (WindowManager* wm = TheWindowManager(); wm && !wm->IsTopUnderCursor(frame))
        return;
    const int fx = frame->x, fy = frame->y;
    const int mx = UiShell().MouseX(), my = UiShell().MouseY();
    auto over = [&](int x, int y) { return mx >= x && mx < x + 32 && my >= y && my < y + 32; };
    uint64_t id = 0;
    int cell = 0;
    for (const MedicineEntry& e : entries) {
        if (cell == kMedicineCells)
            break;
        if (!e.itemId || e.tab != static_cast<uint32_t>(tab))
            continue;
        if (over(fx + 63 + 33 * (cell % 5), fy + 86 + 33 * (cell / 5)))
            id = e.itemId;
        ++cell;
    }
    // The material icons are tried only when no grid cell was hit.
    if (const MedicineEntry* e = Selected(); e && !id)
        for (int k = 0; k < kMedicineMaterials; ++k)
            if (e->materials[k] && over(fx + 95 + 33 * k, fy + 294))
                id = e->materials[k];
    const ItemRecord* r = id ? FindItemRecord(id) : nullptr;
    CToolTipRender* tip = ToolTipRenderer();
    if (!r || !tip)
        return;
    // The name with the count of the first bag slot holding the item, then the description's
    // parts between '^' as lines of their own.
    constexpr int kRows = 8;
    ToolTipRow rows[kRows];
    int64_t held = 0;
    for (int s = 0; BagList && s < kBagSlotTotal && s < BagList->slotCount; ++s)
        if (const ItemClass* item = AsItem(BagList->At(s)); item && item->itemId == id) {
            held = item->GetCount();
            break;
        }
    const std::string name(r->Name());
    if (held != 0)
        std::snprintf(rows[0].text, sizeof rows[0].text, "%s(%lld)", name.c_str(),
                      static_cast<long long>(held));
    else
        std::snprintf(rows[0].text, sizeof rows[0].text, "%s", name.c_str());
    int n = 1;
    const std::string description(r->Text(kItemDescriptionAt, 256));
    const char* none = MainTextTable().GetText(1029);
    // A single space or the table's text 1029 stands for no description, so only the name row is
    // shown.
    if (description != " " && !(none && description == none)) {
        size_t at = 0;
        while (at <= description.size() && n < kRows) {
            // Without a further '^' the search result is cut to the text's length, which takes the
            // rest as the last part and ends the loop. Empty parts add no row: "a^^b" gives the
            // two rows "a" and "b".
            const size_t end = std::min(description.find('^', at), description.size());
            if (end > at) {
                const std::string part = description.substr(at, end - at);
                std::snprintf(rows[n].text, sizeof rows[n].text, "%s", part.c_str());
                ++n;
            }
            at = end + 1;
        }
    }
    size_t longest = 0;
    for (int i = 0; i < n; ++i)
        longest = std::max(longest, std::strlen(rows[i].text));
    // The width allows 7 pixels for each byte of the longest row, so 20 bytes give 140.
    const int w = static_cast<int>(longest) * 7, h = kToolTipRowPitch * n + 15;
    // The box's right edge starts 16 pixels right of the mouse and its top 16 below it. It is then
    // held 16 pixels inside the screen; the outer max comes last, so a box too large for the
    // screen keeps its left and top edges visible.
    int x = std::max(16, mx + 16 - w), y = std::max(16, my + 16);
    x = std::max(16, std::min(x, UiShell().ScreenWidth() - 16 - w));
    y = std::max(16, std::min(y, UiShell().ScreenHeight() - 16 - h));
    tip->SetToolTip(x, y, w, h, n - 1, rows, false);
}

// Routes drawing, presses, server packets and button clicks to the methods above and returns 1 in
// every case.
intptr_t InterMedicineMaking::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case UiMessageKind::kDraw:
            if (param == UiDrawPass::kMain) {
                Draw();
                // The frame hands its owner the main pass only: the tooltip goes with it, for
                // the frame on top under the mouse.
                ShowTooltip();
                // The result frame has its own visibility, so its icon is drawn even after the
                // main frame has been hidden, which is the usual state after OnResult.
                if (ResultShown() && resultIcon)
                    Icon(resultIcon, resultFrame->x + 78, resultFrame->y + 57,
                         resultFrame->x + 110, resultFrame->y + 89, 255);
            }
            break;
        case UiMessageKind::kPress:
            if (param == kMouseLeft && Shown())
                OnClick(UiShell().MouseX(), UiShell().MouseY());
            break;
        case ObjectMessageKind::kServerPacket:
            // The manager's copy (extra 1) is the one this window acts on.
            if (extra == 1 && param &&
                P::Opcode(reinterpret_cast<const uint8_t*>(param)) == P::kMedicineResult)
                OnResult(reinterpret_cast<const uint8_t*>(param), ReceivedPacketLength());
            break;
        case UiMessageKind::kClick:
            switch (param) {
                case 97:
                    Show(false);
                    // The main frame's close button also dismisses an open result, while the
                    // cancel button, 99, does nothing as long as one is shown.
                    if (ResultShown()) {
                        ShowFrame(resultFrame, false);
                        ResetChoice();
                    }
                    EndTalk();
                    break;
                case 98: MedicineMakeRequest(); break;
                case 99:
                    if (ResultShown())
                        break;
                    Show(false);
                    ResetChoice();
                    EndTalk();
                    break;
                // Both buttons of the result frame do the same; the choice is reset only here,
                // when the result has been seen. The talk was already ended in OnResult.
                case 100:
                case 101:
                    ShowFrame(resultFrame, false);
                    ResetChoice();
                    break;
                default: break;
            }
            break;
        default:
            break;
    }
    return 1;
}
