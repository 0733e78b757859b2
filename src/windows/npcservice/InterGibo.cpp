/*
 * Runs the mixture window, where a recipe picked on one of two tabs is scaled by a quantity and
 * sent to the server as a request. SelectRecipe fills the result slot, the need per unit and the
 * stock; ChangeQuantity compares need with stock, and OnOk sends only while the stock covers the
 * quantity. The server's answer becomes system lines and empties the choice. Clicks, presses, draw
 * passes and packets arrive through OnMessage, which also passes ghost and disassembly buttons on
 * to their own methods. The lists, quantity, counts and short flag describe one recipe, so they
 * are filled and cleared together.
 */
#include "windows/npcservice/InterGibo.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "framework/GameDataTables.h"
#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "net/PacketDispatcher.h"
#include "net/PacketFields.h"
#include "ui/ButtonClass.h"
#include "ui/INTERBASE.h"
#include "ui/InterWindow.h"
#include "ui/UiDraw.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/manager/NpcTalkState.h"
#include "windows/manager/ServerMessages.h"
#include "windows/manager/SharedOperations.h"
#include "windows/items/BagList.h"
#include "windows/slots/DragDrop.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"

const char* const kMixtureImage = "..\\datas\\interface\\data\\MIXTURE.bmp";
// One row per tab. A zero id is an unused place that SetMixtureTab skips, so the second tab shows
// a single recipe.
const uint64_t kMixtureRecipeTabs[2][2] = {{1000000772, 1000000773}, {800000047, 0}};

namespace {

constexpr uint16_t kMixtureRequestOpcode = 6402, kMixtureResultOpcode = 6403;
// Six header bytes and sixteen of body; the last field read, the count, fills bytes 18 to 21.
constexpr int kMixtureResultSize = 22;

constexpr int kColour = 9;
constexpr int kMouseLeft = 120;
// Byte offset of the first ingredient entry in an item record. Entries are 16 bytes apart, with
// the id in the first eight and the amount per unit at +8: entry 2 starts at 460 and its amount is
// at 468.
constexpr size_t kIngredientsAt = 428;
constexpr uint32_t kCountColour = 0xFFA8D8EAu;
constexpr const char* kCloseImage = "..\\datas\\interface\\DATA\\web_btn_close.bmp";
constexpr const char* kOkImage = "..\\datas\\interface\\DATA\\npc_collate_btn.bmp";
constexpr const char* kCancelImage = "..\\datas\\interface\\DATA\\npc_enchant_btn_cancel.bmp";
constexpr const char* kTabImage = "..\\datas\\interface\\data\\Manufacture_Cursor.bmp";

// Gives 0 while the world link is unset.
uint16_t OwnId() {
    const auto& f = InterfaceWorld().ownId;
    return static_cast<uint16_t>(f ? f() : 0);
}

// The rectangle is relative to the frame, whose position is linked by address, so the frame has to
// exist first. A null image makes a plain button, used where the window picture already shows the
// control.
ButtonClass* AddButton(INTERBASE* owner, InterWindow* frame, int id, int x1, int y1, int x2,
                       int y2, const char* image) {
    ButtonClass* b = image ? new ButtonClass(x1, y1, x2, y2, owner, id, image)
                           : ButtonClass::ButtonClassPlain(x1, y1, x2, y2, owner, id);
    b->frame = frame;
    b->LinkParent(&frame->x, &frame->y);
    frame->AddControl(b);
    UiShell().AddKeyHandler(kMouseLeft, b);
    return b;
}

// Takes the button's extent from the picture file, so the callers give only the top left corner.
ButtonClass* ImageButton(INTERBASE* owner, InterWindow* frame, int id, int x, int y,
                         const char* image) {
    int w = 0, h = 0;
    UiShell().ImageFileSize(image, &w, &h);
    return AddButton(owner, frame, id, x, y, x + w, y + h, image);
}

// The array holds x and y alternately, so it must have two entries for each slot, relative to the
// frame's corner.
ListCtrl* AddList(INTERBASE* owner, InterWindow* frame, int id, int slots, const int32_t* xy) {
    auto* grid = new ListCtrl(0, slots, owner);
    grid->listId = id;
    grid->ownerFrame = frame;
    grid->LinkParent(&frame->x, &frame->y);
    grid->SetSlotRects(xy, slots);
    grid->pickUp = 0;
    frame->AddControl(grid);
    UiShell().AddKeyHandler(kMouseLeft, grid);
    return grid;
}

// A missing list counts as empty, so callers need no null check of their own.
bool Holds(const ListCtrl* grid) {
    return grid && grid->At(0);
}

void Press(ButtonClass* b, bool pressed) {
    if (b)
        b->pressed = pressed;
}

using namespace packet_fields;

int PouchState() {
    SlotHandOver h;
    h.op = HandOverOp::kHasPouch;
    return static_cast<int>(HandOver(InterfaceWindowSlot::kInterInventory, h));
}

}  // namespace

InterGibo::InterGibo(IFManager* owner) : manager(owner) {
    classId = ObjectClassId::kInterface;
    SetLayer(14);
    this->owner = owner;
    int w = 0, h = 0;
    UiShell().ImageFileSize(kMixtureImage, &w, &h);
    // Centred, then moved 100 px left: on a 1024 px wide screen a 300 px picture starts at 262.
    // The controls below link to this frame, so it is built before them.
    mixtureFrame = new InterWindow((UiShell().ScreenWidth() - w) / 2 - 100,
                                   (UiShell().ScreenHeight() - h) / 2, kMixtureImage, this, false);
    mixtureFrame->SetBackFill(false);
    mixtureFrame->SetTitle(InterfaceTextTable().GetText(54), false);
    AddFrameKeyHandler(kMouseLeft, mixtureFrame);
    ImageButton(this, mixtureFrame, 97, 227, 4, kCloseImage);
    ImageButton(this, mixtureFrame, 98, 65, 411, kOkImage);
    ImageButton(this, mixtureFrame, 99, 142, 411, kCancelImage);
    tabButtons[0] = ImageButton(this, mixtureFrame, 106, 25, 73, kTabImage);
    tabButtons[1] = ImageButton(this, mixtureFrame, 107, 25, 91, kTabImage);
    // Button 108, right of the drawn quantity, raises it; 109, on the left, lowers it.
    AddButton(this, mixtureFrame, 108, 80, 307, 94, 320, nullptr);
    AddButton(this, mixtureFrame, 109, 32, 307, 45, 320, nullptr);
    int32_t recipeXy[2 * kMixtureRecipeSlots], ingredientXy[2 * kMixtureIngredientSlots];
    // Five slots to a row, 33 px apart: slot 7 lands at x 129, y 106.
    for (int i = 0; i < kMixtureRecipeSlots; ++i) {
        recipeXy[2 * i] = 63 + 33 * (i % 5);
        recipeXy[2 * i + 1] = 73 + 33 * (i / 5);
    }
    // The rows are 51 and 50 px apart, so they come from a table instead of a step. Three rows of
    // four allow at most twelve slots; slot 6 lands at x 162, y 253.
    static const int kRows[3] = {202, 253, 303};
    for (int i = 0; i < kMixtureIngredientSlots; ++i) {
        ingredientXy[2 * i] = 96 + 33 * (i % 4);
        ingredientXy[2 * i + 1] = kRows[i / 4];
    }
    static const int32_t kResultXy[2] = {46, 256};
    recipeList = AddList(this, mixtureFrame, kMixtureRecipeListId, kMixtureRecipeSlots, recipeXy);
    resultList = AddList(this, mixtureFrame, kMixtureResultListId, 1, kResultXy);
    ingredientList = AddList(this, mixtureFrame, kMixtureIngredientListId,
                             kMixtureIngredientSlots, ingredientXy);
    // The frame's drawing reaches the counts through this object.
    mixtureFrame->SetContentDrawer(this);
    mixtureFrame->visible = 0;
    BuildFrames();
}

// The frames are hidden at the window manager while they still exist, before the owned objects are
// deleted.
InterGibo::~InterGibo() {
    if (WindowManager* wm = TheWindowManager())
        for (InterWindow* f : {mixtureFrame, ghostFrame, disassemblyFrame})
            if (f)
                wm->HideWindow(f);
    GhostToolSlot = -1;
    DeleteOwnedObjects();
}

bool InterGibo::MixtureShown() const {
    return mixtureFrame && mixtureFrame->visible;
}

// Takes a text number, not a string; a composed text must first be written into a text table
// entry.
void InterGibo::Line(int text) const {
    if (manager)
        manager->AddSysMessage(text, kColour);
}

// Follows the closing of a window by its buttons; without the link nothing is sent.
void InterGibo::EndTalk() const {
    if (NpcEscapeLinks().sendNpcClose)
        NpcEscapeLinks().sendNpcClose();
}

// A short flag left over from the previous recipe would make ChangeQuantity refuse the first raise
// of the next one, so it is reset along with the counts.
void InterGibo::ClearChoice() {
    resultList->Clear();
    ingredientList->Clear();
    quantity = 0;
    std::memset(owned, 0, sizeof owned);
    std::memset(perUnit, 0, sizeof perUnit);
    shortFlag = false;
}

// Opening starts on the first tab with no recipe chosen, whatever was shown before. The inventory
// is toggled only when its state differs from the wanted one, so one that is already open stays
// open.
void InterGibo::ShowMixture(bool open) {
    // The inventory opens with the frame and closes with it.
    if (manager && (manager->Query(InterfaceWindowSlot::kInterInventory, InterfaceQuery::kShown) != 0) != open)
        manager->ToggleWindow(InterfaceWindowSlot::kInterInventory, open ? 1 : 0);
    WindowManager* wm = TheWindowManager();
    if (open) {
        Press(tabButtons[0], true);
        Press(tabButtons[1], false);
        mixtureFrame->visible = 1;
        if (wm)
            wm->ShowWindow(mixtureFrame, true);
        SetMixtureTab(0);
        LogLine("Mixture: shown");
    } else {
        mixtureFrame->visible = 0;
        if (wm)
            wm->HideWindow(mixtureFrame);
        recipeList->Clear();
        ClearChoice();
    }
}

// Anything but 1 selects the first tab. The choice is dropped too, as it belongs to the tab being
// left.
void InterGibo::SetMixtureTab(int tab) {
    recipeList->Clear();
    ClearChoice();
    currentTab = tab == 1 ? 1 : 0;
    for (int i = 0; i < 2; ++i) {
        const uint64_t id = kMixtureRecipeTabs[currentTab][i];
        if (!id)
            continue;
        ItemClass* icon = ItemClass::ItemClassFromId(id, 0, 1, static_cast<uint16_t>(i));
        icon->ownerWindow = this;
        // A refused icon has no list to hold it and is deleted here.
        if (!recipeList->InsertSlot(icon, i))
            delete icon;
    }
}

// Leaves the quantity at 0; the caller raises it to 1, which also makes the first stock check. A
// slot below 0 or above 114 is logged, while one that is merely empty or past the recipe slots is
// ignored silently.
void InterGibo::SelectRecipe(int slot) {
    if (slot < 0 || slot > 114) {
        LogLine("SetMixtrueItem slot error : %d ", slot);
        return;
    }
    if (slot >= kMixtureRecipeSlots || !recipeList->At(slot))
        return;
    // Empties the result and ingredient lists but not the recipe list, so the slot can still be
    // read afterwards.
    ClearChoice();
    const uint64_t id = recipeList->At(slot)->itemId;
    ItemClass* chosen = ItemClass::ItemClassFromId(id, 0, 1, 0);
    chosen->ownerWindow = this;
    resultList->InsertSlot(chosen, 0);
    const ItemRecord* r = FindItemRecord(id);
    if (!r)
        return;
    const int limit = PouchState() == 1 ? kBagPouchFirstSlot : kBagSlotTotal;
    for (int k = 0; k < kMixtureIngredients; ++k) {
        const size_t at = kIngredientsAt + 16 * static_cast<size_t>(k);
        const uint64_t ingredient = r->U64(at);
        if (!ingredient)
            continue;
        // Ingredient k keeps slot k even when an earlier entry is empty, because perUnit, owned
        // and the drawn totals share that index.
        ItemClass* icon = ItemClass::ItemClassFromId(ingredient, 0, 1, static_cast<uint16_t>(k));
        icon->ownerWindow = this;
        ingredientList->InsertSlot(icon, k);
        perUnit[k] = r->U32(at + 8);
        // Adds up every matching stack in the searched slots: stacks of 30 and 45 give 75. The sum
        // is taken once on selection; changing the quantity does not count the bag again.
        uint32_t sum = 0;
        for (int s = 0; BagList && s < limit && s < BagList->slotCount; ++s)
            if (const ItemClass* item = AsItem(BagList->At(s)); item && item->itemId == ingredient)
                sum += static_cast<uint32_t>(item->GetCount());
        owned[k] = sum;
    }
}

// The quantity may go one step past the stock, which marks the lacking icons and blocks further
// raises. With 3 per unit and 7 owned, 2 needs 6 and passes, 3 needs 9 and sets the short flag,
// and lowering to 2 clears it.
void InterGibo::ChangeQuantity(bool up) {
    if (up) {
        if (shortFlag)
            return;
        ++quantity;
    } else {
        // Lowering stops at 1, and an unsigned quantity of 0 cannot wrap around.
        if (quantity < 2)
            return;
        --quantity;
    }
    bool anyShort = false;
    for (int k = 0; k < kMixtureIngredients; ++k) {
        auto* icon = AsItem(ingredientList->At(k));
        if (!icon)
            continue;
        // Multiplied in 64 bits, since 3,000,000 per unit times 2,000 is already beyond 32 bits.
        const bool lacks =
            static_cast<uint64_t>(perUnit[k]) * quantity > static_cast<uint64_t>(owned[k]);
        // Written for each icon on each change, so marks also disappear on the way down.
        icon->extraMark = lacks ? 1 : 0;
        anyShort |= lacks;
    }
    if (up) {
        if (anyShort)
            shortFlag = true;
    } else {
        shortFlag = anyShort;
    }
}

// Builds a 22 byte packet: own id at 0, opcode at 2, the 16 bytes following the header at 4, the
// item id at 10 and the quantity at 18.
void InterGibo::SendMixtureRequest() {
    const SlotObject* chosen = resultList->At(0);
    if (!chosen)
        return;
    std::vector<uint8_t> b(22, 0);
    PutLE(b.data() + 0, OwnId(), 2);
    PutLE(b.data() + 2, kMixtureRequestOpcode, 2);
    PutLE(b.data() + 4, 16, 2);
    PutLE(b.data() + 6, 11, 4);
    PutLE(b.data() + 10, chosen->itemId, 8);
    PutLE(b.data() + 18, quantity, 4);
    if (ManagerMessages().send)
        ManagerMessages().send(b.data(), static_cast<int>(b.size()));
    // Remembered for OnMixtureResult, which reports the difference: 50,000 now and 47,500 at the
    // answer give a line for 2,500.
    moneyBefore = OwnCharacterInfo().money;
    LogLine("Mixture: make %llu x %u", static_cast<unsigned long long>(chosen->itemId), quantity);
}

// The choice stays in place after sending, because the answer is compared with the quantity asked
// for. A zero quantity gets the same line as missing ingredients.
void InterGibo::OnOk() {
    if (!resultList->At(0)) {
        Line(2484);
        return;
    }
    if (!shortFlag && quantity != 0)
        SendMixtureRequest();
    else
        Line(2488);
}

void InterGibo::OnMixtureResult(const uint8_t* p, int length) {
    // The result at body 2, the made item at 4, the count at 12; a shorter answer changes nothing.
    if (!p || length < kMixtureResultSize)
        return;
    // Packet offsets are the body offsets plus six. The item id arrives as two halves, low one
    // first; the high half is widened before the shift, as a 32 bit value cannot be shifted by 32.
    struct {
        int16_t result;
        uint64_t itemId;
        int32_t count;
    } res{static_cast<int16_t>(U16(p, 8)), U32(p, 10) | static_cast<uint64_t>(U32(p, 14)) << 32,
          static_cast<int32_t>(U32(p, 18))};
    const auto* r = &res;
    const int64_t spent = moneyBefore - OwnCharacterInfo().money;
    char* scratch = MainTextTable().GetText(MsgTable::kScratchText2);
    // No money line appears when the money is unchanged or has grown.
    if (spent > 0) {
        char amount[32];
        FormatThousands(spent, amount, sizeof amount);
        std::snprintf(scratch, MsgTable::kTextSize, "%s%s", amount, MainText(229));
        Line(static_cast<int>(MsgTable::kScratchText2));
    }
    switch (r->result) {
        case 0: Line(3203); break;
        case 1: {
            Line(3202);
            const ItemRecord* made = FindItemRecord(r->itemId);
            const std::string name = made ? std::string(made->Name()) : std::string();
            // Text 3208 takes the name ("%s") and the count ("%d"), in that order.
            char named[MsgTable::kTextSize];
            // Only the name is put in here, leaving the number mark for the next step: a text like
            // "%s x%d" with the name Ore becomes "Ore x%d", then "Ore x3".
            const char* t = MainText(3208);
            const char* s = std::strstr(t, "%s");
            if (s)
                std::snprintf(named, sizeof named, "%.*s%s%s", static_cast<int>(s - t), t,
                              name.c_str(), s + 2);
            else
                std::snprintf(named, sizeof named, "%s", t);
            FormatTextNumber(scratch, MsgTable::kTextSize, named, r->count);
            Line(static_cast<int>(MsgTable::kScratchText2));
            // Reports the shortfall: 5 asked for and 3 made gives 2. It goes into entry 1022, so
            // the line composed in the scratch entry is not overwritten.
            if (quantity != static_cast<uint32_t>(r->count)) {
                char* second = MainTextTable().GetText(1022);
                FormatTextNumber(second, MsgTable::kTextSize, MainText(2546),
                                 static_cast<int64_t>(quantity) - r->count);
                Line(1022);
            }
            break;
        }
        case 2: Line(780); break;
        case 3: Line(2488); break;
        case 4: Line(1325); break;
        default: break;
    }
    // Runs for unknown results too, and only after the comparison above, since it sets the
    // quantity to 0.
    ClearChoice();
}

// Six bytes are the least that hold the header; the length is passed on so that each handler can
// check its own size. Other opcodes are ignored.
void InterGibo::OnPacket(const uint8_t* p, int length) {
    if (!p || length < 6)
        return;
    const uint16_t opcode = U16(p, 2);
    if (opcode == kMixtureResultOpcode)
        OnMixtureResult(p, length);
    else if (opcode == enhance::kUpgradeResultOpcode)
        OnUpgradeResult(p, length);
    else if (opcode == enhance::kTalkReplyOpcode)
        OnTalkReply(p, length);
}

// Slot 5 is column 1 of row 1, giving x 133 to 165 and y 288 to 303. The row table must match the
// ingredient rows in the constructor.
void InterGibo::TotalRect(int k, int* x1, int* y1, int* x2, int* y2) {
    // Each total sits 4 px right of and 35 px below its slot's corner, in every row.
    static const int kRows[3] = {202, 253, 303};
    const int col = k % 4, row = k / 4;
    *x1 = 100 + 33 * col;
    *y1 = kRows[row] + 35;
    *x2 = 132 + 33 * col;
    *y2 = kRows[row] + 50;
}

// The totals are what the chosen quantity needs, not what the player owns. Before a recipe is
// chosen only the quantity 0 is drawn.
void InterGibo::DrawMixtureCounts() {
    if (!MixtureShown())
        return;
    const int fx = mixtureFrame->x, fy = mixtureFrame->y;
    // Room for the largest 64 bit number, 20 digits, with its two spaces and the terminator.
    char text[24];
    std::snprintf(text, sizeof text, " %u ", quantity);
    DrawUiText(text, -1, fx + 51, fy + 308, fx + 82, fy + 322, 4, kCountColour);
    for (int k = 0; k < kMixtureIngredients; ++k) {
        if (!ingredientList->At(k))
            continue;
        int x1, y1, x2, y2;
        TotalRect(k, &x1, &y1, &x2, &y2);
        std::snprintf(text, sizeof text, " %llu ",
                      static_cast<unsigned long long>(static_cast<uint64_t>(perUnit[k]) * quantity));
        DrawUiText(text, -1, fx + x1, fy + y1, fx + x2, fy + y2, 4, kCountColour);
    }
}

// Returns 1 for every message, handled or not. For clicks the parameter is the button id given at
// construction, for presses the key, for draws the pass.
intptr_t InterGibo::OnMessage(int kind, intptr_t param, intptr_t extra) {
    (void)extra;
    switch (kind) {
        case UiMessageKind::kUpdate:
            // Set again on each update while the ghost window shows, so a reset made elsewhere
            // lasts only until the next one.
            if (GhostShown())
                InteractionLock = 1;
            break;
        case UiMessageKind::kDraw:
            // Limited to one pass so that the numbers are not drawn again in the others.
            if (param == UiDrawPass::kMain)
                DrawMixtureCounts();
            break;
        case UiMessageKind::kPress:
            if (param == kMouseLeft && MixtureShown()) {
                const int mx = UiShell().MouseX(), my = UiShell().MouseY();
                // Stops at the first empty slot, which relies on the tabs filling their recipes
                // from slot 0 without gaps. The right and bottom edges are outside a slot.
                for (int s = 0; s < kMixtureRecipeSlots && recipeList->At(s); ++s) {
                    const ListSlot& r = recipeList->slots[s];
                    const int x = mixtureFrame->x + r.x, y = mixtureFrame->y + r.y;
                    if (mx >= x && mx < x + r.width && my >= y && my < y + r.height) {
                        // Selecting sets the quantity to 0 and the raise makes it 1, so pressing
                        // the same recipe again starts over at 1.
                        SelectRecipe(s);
                        ChangeQuantity(true);
                        break;
                    }
                }
            }
            break;
        case ObjectMessageKind::kServerPacket:
            if (param)
                OnPacket(reinterpret_cast<const uint8_t*>(param), ReceivedPacketLength());
            break;
        case UiMessageKind::kClick:
            switch (param) {
                case 97: ShowMixture(false); EndTalk(); break;
                case 98: OnOk(); break;
                case 99: Line(818); ShowMixture(false); EndTalk(); break;
                case 100:
                case 102: CloseGhost(); break;
                case 101:
                    // Only the first and third lists must hold an item; the second is not checked.
                    if (Holds(ghostLists[0]) && Holds(ghostLists[2]))
                        SendGhostRequest(170);
                    else
                        Line(2798);
                    break;
                case 103:
                    // Button 105 performs the same clearing and request but leaves the window open
                    // and the talk running.
                    ClearDisassemblySlots();
                    SendGhostRequest(199);
                    ShowDisassembly(false);
                    EndTalk();
                    break;
                case 104:
                    if (Holds(disassemblyLists[0]) && Holds(disassemblyLists[2]))
                        SendGhostRequest(190);
                    else
                        Line(2798);
                    break;
                case 105:
                    ClearDisassemblySlots();
                    SendGhostRequest(199);
                    break;
                case 106:
                case 107:
                    if (MixtureShown()) {
                        // Both tab buttons are set from the same id, so exactly one is pressed.
                        // Clicking the current tab again also drops the choice.
                        Press(tabButtons[0], param == 106);
                        Press(tabButtons[1], param == 107);
                        SetMixtureTab(param == 107 ? 1 : 0);
                    }
                    break;
                case 108:
                case 109:
                    // ChangeQuantity does not test for a recipe itself; with no ingredients
                    // nothing would be short and the number could rise freely.
                    if (MixtureShown() && resultList->At(0))
                        ChangeQuantity(param == 108);
                    break;
                default: break;
            }
            break;
        default:
            break;
    }
    return 1;
}
