/*
 * Builds and runs the own pet's window: one frame whose four pages show status, bag and two skill
 * grids, plus two badges placed outside it near the lower right of the screen. The pet's data sits
 * in the shared OwnPetInfo record, which the methods read afresh on each call. Refresh writes the
 * record to the texts and gauges, and BuildSkillLists fills the grids from the skill table.
 * ApplyLevelCap then limits both to the owner's level, so it has to run after them. Clicks and
 * packets arrive through OnMessage, and a learn click leaves as a PetLearnRequest.
 */
#include "windows/status/pets/InterPetStatus.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "character/Pinokio.h"
#include "framework/GameDataTables.h"
#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "ui/ButtonClass.h"
#include "ui/GageBar.h"
#include "ui/INTERBASE.h"
#include "ui/IconClass.h"
#include "ui/InterWindow.h"
#include "ui/TextBox.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/manager/HudLinks.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/manager/ManagerCalls.h"
#include "windows/manager/WindowPositions.h"
#include "windows/items/BagList.h"
#include "windows/status/pets/PetRecords.h"
#include "windows/skills/InterMacro.h"
#include "windows/skills/MugongTable.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/MugongClass.h"
#include "framework/LinkTables.h"

namespace {

constexpr const char* kPageImages[4] = {
    "..\\datas\\interface\\DATA\\pet_status.bmp", "..\\datas\\interface\\DATA\\pet_inventory.bmp",
    "..\\datas\\interface\\DATA\\pet_mugong1.bmp", "..\\datas\\interface\\DATA\\pet_mugong2.bmp"};
constexpr const char* kMingmingImage = "..\\datas\\interface\\DATA\\pet_mingming.bmp";
constexpr const char* kForceImage = "..\\datas\\interface\\data\\pet-force.bmp";
constexpr const char* kLearnImage = "..\\datas\\interface\\DATA\\mugong_tab_learn.bmp";
constexpr const char* kLearnPressedImage = "..\\datas\\interface\\DATA\\mugong_btn_learn.bmp";
constexpr const char* kBarImage = "..\\datas\\interface\\DATA\\main_interface_1024.bmp";
constexpr const char* kAscBarImage = "..\\datas\\interface\\DATA\\main_interface_1024_asc.bmp";
constexpr int kMouseLeft = 120;
constexpr uint32_t kOptionColour = 0xFF7878FFu;
// Slot positions are x, y pairs relative to the frame, so slot s is at entries 2s and 2s + 1. The
// learn buttons are placed from this same table and move with the cells.
constexpr int kSkillXy[2 * kPetSkillSlots] = {29, 112, 91, 112, 138, 112, 185, 112, 47, 158, 107,
                                              158, 154, 158, 201, 158, 29, 204, 91, 204, 138, 204,
                                              185, 204, 47, 250, 107, 250, 154, 250, 201, 250};
constexpr int kBagXy[2 * kPetBagSlots] = {31, 311, 63, 311, 97, 311, 130, 311, 163, 311, 196, 311,
                                          31, 344, 63, 344, 97, 344, 130, 344, 163, 344, 196, 344,
                                          63, 377, 97, 377, 130, 377, 163, 377};
constexpr int kEquipXy[2 * kPetEquipmentSlots] = {114, 111, 67, 156, 160, 156, 114, 203};
// One accepted item kind per equipment slot, in the order of kEquipXy; the second and third slots
// share a kind.
constexpr int kEquipKinds[kPetEquipmentSlots] = {23, 24, 24, 25};
constexpr int kActionXy[2 * kPetActionSlots] = {39, 333, 89, 333, 139, 333, 189, 333,
                                                39, 383, 89, 383, 139, 383};
constexpr int kOptionRows[5] = {340, 358, 376, 394, 412};

bool ResetMode() {
    const auto& f = InterfaceWorld().abilityResetMode;
    return f && f();
}
using linktables::Run;
void SetNumber(TextBox* box, int64_t v) {
    char t[24];
    std::snprintf(t, sizeof t, "%" PRId64, v);
    box->SetText(t);
}
// Deletes every slot's entry in place.
void EmptyList(ListCtrl* list) {
    for (int i = 0; list && i < list->slotCount; ++i)
        list->EmptySlotInPlace(i);
}
// The kind name: text 1652 + (kind - 1) x 5 + grade; the fifth of the kind from level 100 on.
const char* KindName(int kind, int grade) {
    if (kind < 1 || kind > 4 || grade < 0 || grade > 4)
        return "";
    return MainText(1652 + (kind - 1) * 5 + grade);
}
const char* FoodName(int kind) {
    return kind >= 1 && kind <= 4 ? MainText(1788 + kind) : "";
}
// Writes count numbered paths into store and points out at them. The pointers are good only while
// store lives and is not refilled, and both arrays need room for count entries.
void LoadFrames(const char* pattern, int first, int count, char (*store)[128], const char** out) {
    for (int i = 0; i < count; ++i) {
        std::snprintf(store[i], 128, pattern, first + i);
        out[i] = store[i];
    }
}
// Builds a small hidden window with no drag bar that shows one image. Its position stays 0, 0
// until PlaceBadges runs, and Refresh or ShowForceBadge decides when it is seen.
InterWindow* MakeBadge(INTERBASE* owner, const char* image, int tipText) {
    auto* badge = new InterWindow(0, 0, image, owner, false);
    badge->SetDragBar(false);
    badge->SetBackFill(false);
    badge->SetLocked(false);
    badge->visible = 0;
    // A covering button of the badge's size carries its tooltip (its clicks do nothing).
    ButtonClass* cover = CreateButtonOnPage(owner, badge, 0, 0, 0,
                                            static_cast<float>(ImageWidth(image)),
                                            static_cast<float>(ImageHeight(image)), 9999);
    if (cover)
        cover->SetToolTipLine(MainText(tipText), 0);
    return badge;
}

}  // namespace

// The set is built on the first call and shared by reference, so links can be filled in at any
// time. A link may be empty, which is why Toggle tests personalShopBusy before calling it.
PetStatusLinkSet& PetStatusLinks() {
    static PetStatusLinkSet links;
    return links;
}

// Returns the icon frame, two text numbers and colour for a loyalty value. The rows must stay in
// rising order because the first limit not exceeded wins: 200 gives frame 0, 201 gives frame 1,
// and anything above 1900 falls through to frame 7. Negative values also land in the first row.
LoyaltyLook LoyaltyLookOf(int32_t l) {
    static const struct {
        int32_t upTo;
        LoyaltyLook look;
    } kRows[] = {
        {200, {0, {1636, 1637}, 0xFFFF0000u}},  {500, {1, {1638, 1639}, 0xFFFF9900u}},
        {750, {2, {1640, 1641}, 0xFFFFFF00u}},  {1000, {3, {1642, 1643}, 0xFFFFFF99u}},
        {1400, {4, {1644, 1645}, 0xFFFFFFFFu}}, {1700, {5, {1646, 1647}, 0xFF00FFFFu}},
        {1900, {6, {1648, 1649}, 0xFF99CC00u}},
    };
    for (const auto& r : kRows)
        if (l <= r.upTo)
            return r.look;
    return {7, {1650, 1651}, 0xFF00FF00u};
}

// Creates the frame first, since every control is attached to it and the icons keep step through
// the addresses of its coordinates. The controls are built even when the window starts closed, so
// the other methods can fill them before it is first shown.
InterPetStatus::InterPetStatus(int x, int y, int openFlag, OBJECT* manager, WindowPosEntry* entry)
    : entry_(entry) {
    classId = 14;
    SetLayer(14);
    owner = manager;
    const int fw = ImageWidth(kPageImages[0]), fh = ImageHeight(kPageImages[0]);
    KeepSavedPlaceOnScreen(x, y, fw, fh);
    frame = new InterWindow(x, y, kPageImages, 4, this);
    frame->SetTitle(InterfaceTextTable().GetText(23), false);
    AddFrameKeyHandler(kMouseLeft, frame);
    // Tabs: status from pages 1..3, bag from 0, 2, 3, skills from 0 and 1, the skill sub-tabs.
    // They are the window's own buttons: it runs the locks, actions and cap after a switch.
    const struct {
        int id, x1, y1, x2, y2;
        std::initializer_list<int> pages;
    } tabs[] = {{0, 46, 56, 76, 71, {1, 2, 3}},  {1, 108, 56, 138, 71, {0, 2, 3}},
                {2, 162, 56, 218, 71, {0, 1}},   {2, 60, 79, 112, 96, {3}},
                {3, 152, 79, 204, 96, {2}}};
    // A tab's id is the number of the page it opens, and its page list leaves that page out. Each
    // listed page gets its own button, because a button belongs to one page.
    for (const auto& t : tabs)
        for (int page : t.pages)
            if (ButtonClass* b = CreateButtonOnPage(this, frame, page, static_cast<float>(t.x1),
                                                    static_cast<float>(t.y1),
                                                    static_cast<float>(t.x2 - t.x1),
                                                    static_cast<float>(t.y2 - t.y1), t.id))
                UiShell().AddKeyHandler(kMouseLeft, b);

    nameText = CreateTextBox(this, frame, 88, 92, 133, 14, "0", 0, 0);
    kindText = CreateTextBox(this, frame, 88, 119, 70, 14, "0", 0, 0);
    levelText = CreateTextBox(this, frame, 88, 137, 70, 14, "0", 1, 0);
    const int statXy[8] = {88, 224, 182, 224, 88, 242, 182, 242};
    for (int i = 0; i < 4; ++i)
        statTexts[i] = CreateTextBox(this, frame, static_cast<float>(statXy[2 * i]),
                                     static_cast<float>(statXy[2 * i + 1]), 36, 14, "0", 1, 0);
    foodText = CreateTextBox(this, frame, 130, 268, 88, 14, "0", 0, 0);
    const char* gaugeImages[3] = {"..\\datas\\interface\\DATA\\status_gage_hp.bmp",
                                  "..\\datas\\interface\\DATA\\status_gage_mp.bmp",
                                  "..\\datas\\interface\\DATA\\status_gage_exp.bmp"};
    const int gaugeY[3] = {164, 183, 201};
    for (int i = 0; i < 3; ++i) {
        gauges[i] = CreateGageBarOnPages(this, frame, 1, 91, static_cast<float>(gaugeY[i]), 127, 9,
                                         gaugeImages[i], 0, 100, false);
        gaugeTexts[i] =
            CreateTextBox(this, frame, 91, static_cast<float>(gaugeY[i]), 127, 12, "0", 1, 0);
    }
    {
        // The path buffers last only for this block and are used twice, first for the loyalty
        // frames and then for the 16 pet pictures. The loyalty icon must therefore be built before
        // the second LoadFrames call, and kLoyaltyFrames may not exceed 16.
        char store[16][128];
        const char* paths[16];
        LoadFrames("..\\datas\\interface\\DATA\\Royalty%d.bmp", 0, kLoyaltyFrames, store, paths);
        loyaltyIcon = new IconClass(203, 136, 217, 150, this, 0, kLoyaltyFrames, paths);
        loyaltyIcon->LinkParent(&frame->x, &frame->y);
        loyaltyIcon->frame = frame;
        frame->AddControlToPage(0, loyaltyIcon);
        LoadFrames("..\\datas\\interface\\DATA\\pet_icon%d.bmp", 1, 16, store, paths);
        portrait = new IconClass(164, 119, 194, 149, this, 0, 16, paths);
        portrait->LinkParent(&frame->x, &frame->y);
        portrait->frame = frame;
        frame->AddControlToPage(0, portrait);
        for (int i = 0; i < kPetBagSlots; ++i) {
            const int lx = kBagXy[2 * i], ly = kBagXy[2 * i + 1];
            // The locks use the same 16 pictures as the portrait, so a closed bag cell can show
            // the pet itself. They start hidden until UpdateBagLocks picks the cells.
            bagLocks[i] = new IconClass(lx, ly, lx + 32, ly + 32, this, 9999, 16, paths);
            bagLocks[i]->LinkParent(&frame->x, &frame->y);
            bagLocks[i]->frame = frame;
            bagLocks[i]->visible = 0;
            frame->AddControlToPage(1, bagLocks[i]);
        }
    }
    for (int i = 0; i < 5; ++i) {
        optionLeft[i] = CreateTextBox(this, frame, 34, static_cast<float>(kOptionRows[i]), 106, 14,
                                      "", 5, 0);
        optionRight[i] = CreateTextBox(this, frame, 146, static_cast<float>(kOptionRows[i]), 72,
                                       14, "", 5, 0);
        optionLeft[i]->SetColor(kOptionColour);
        optionRight[i]->SetColor(kOptionColour);
    }
    // The list ids given here are the ones ListOf answers to, so the two have to change together.
    auto makeList = [&](int id, int slots, const int* xy, int kind, int page) {
        return CreateGrid(this, frame, id, kind, slots, xy, {page});
    };
    equipment = makeList(59, kPetEquipmentSlots, kEquipXy, 0, 1);
    equipment->SetSlotItemKinds(kEquipKinds, kPetEquipmentSlots);
    bag = makeList(60, kPetBagSlots, kBagXy, 0, 1);
    bag->CreateCountInputBox(600, 300);
    bag->CreateTotalInputBox();
    bag->CreateConfirmBox();
    ratioText = CreateTextBox(this, frame, 122, 426, 56, 14, "0", 1, 1);
    for (int p = 0; p < 2; ++p) {
        skills[p] = makeList(62 + p, kPetSkillSlots, kSkillXy, 2, 2 + p);
        for (int s = 0; s < kPetSkillSlots; ++s) {
            // The button id packs grid and slot as 10 + 16p + s: slot 3 of the second grid is 10 +
            // 16 + 3 = 29. OnButton undoes this by subtracting 10 or 26, so the ranges there
            // depend on this formula and on 16 slots per grid.
            ButtonClass* b = CreateButtonImagesOnPage(
                this, frame, static_cast<float>(kSkillXy[2 * s] - 15),
                static_cast<float>(kSkillXy[2 * s + 1] - 1), kLearnImage, nullptr,
                kLearnPressedImage, 10 + 16 * p + s, 0, 2 + p);
            if (b) {
                b->visible = 0;
                UiShell().AddKeyHandler(kMouseLeft, b);
            }
            learnButtons[p][s] = b;
        }
    }
    actions = makeList(70, kPetActionSlots, kActionXy, 10, 2);
    // The same list object is put on the second skill page too, so both pages show one set of
    // action entries and a change to an entry needs making only once.
    frame->AddControlToPage(3, actions);
    {
        // The entries' names are the item table's record of the first action and the six after it.
        const auto& items = GameData().items;
        // Stays -1 when the item table lacks the first action; each entry then gets -1 as its
        // record index instead of a wrong offset.
        int first = -1;
        for (size_t i = 0; i < items.size() && first < 0; ++i)
            if (items[i].Id() == kFirstPetAction)
                first = static_cast<int>(i);
        for (int i = 0; i < kPetActionSlots; ++i) {
            auto* m = new MacroClass(frame);
            m->Set(kFirstPetAction + static_cast<uint32_t>(i), 10, first >= 0 ? first + i : -1);
            // A refused entry still belongs to this code and has to be deleted here; an accepted
            // one is left to the list.
            if (!actions->InsertSlot(m, i))
                delete m;
        }
    }
    // A single box serves both skill pages, so one SetText updates the points on each.
    pointsText = CreateTextBoxOnPages(this, frame, 0, 107, 428, 87, 14, "0", 1);
    frame->AddControlToPage(2, pointsText);
    frame->AddControlToPage(3, pointsText);
    mingmingBadge = MakeBadge(this, kMingmingImage, 1793);
    forceBadge = MakeBadge(this, kForceImage, 2547);
    PlaceBadges();
    frame->visible = (openFlag & 0xFF) != 0 ? 1 : 0;
}

// Hides the frame and both badges before the owned objects are deleted, while the pointers to them
// are still good.
InterPetStatus::~InterPetStatus() {
    HideFrames({frame, mingmingBadge, forceBadge});
    DeleteOwnedObjects();
}

bool InterPetStatus::Shown() const {
    return frame && frame->visible;
}

int InterPetStatus::Page() const {
    return frame ? frame->GetPage() : 0;
}

ListCtrl* InterPetStatus::ListOf(int listId) const {
    switch (listId) {
        case 59: return equipment;
        case 60: return bag;
        case 62: return skills[0];
        case 63: return skills[1];
        case 70: return actions;
        default: return nullptr;
    }
}

// Opens or closes the window. Reset mode and a busy personal shop block both directions, while the
// check for a pet applies only to opening, so a window left open after the pet is gone can still
// be closed.
void InterPetStatus::Toggle() {
    if (!frame || ResetMode())
        return;
    if (const auto& busy = PetStatusLinks().personalShopBusy; busy && busy())
        return;
    WindowManager* wm = TheWindowManager();
    if (Shown()) {
        // The bag's count, total and confirm boxes are closed along with the window, so none stays
        // up for a bag that is no longer shown.
        bag->CloseInputBoxes();
        if (wm)
            wm->HideWindow(frame);
        else
            frame->visible = 0;
        return;
    }
    // Either of two values marks the character as having no pet. If the character object is not
    // found the test is passed over and the window opens.
    if (auto* me = dynamic_cast<Pinokio*>(FindObjectByIdAndClass(OwnCharacterId(), 49)))
        if (me->m_petId == static_cast<int32_t>(kNoPetId) || me->m_petId == -1)
            return;
    // The manager raises the frame; showing it is the caller's.
    frame->visible = 1;
    if (wm)
        wm->ShowWindow(frame, true);
    LogLine("pet status window shown : page %d", Page());
}

// Resets the window for a pet that is gone or about to be replaced. Emptying the skill grids
// matters because BuildSkillLists keeps what it finds in an occupied slot, so the former pet's
// skills would otherwise stay. The action list is left alone, as its entries are the same for
// every pet.
void InterPetStatus::Clear() {
    if (mingmingBadge)
        mingmingBadge->visible = 0;
    if (forceBadge)
        forceBadge->visible = 0;
    EmptyList(skills[0]);
    EmptyList(skills[1]);
    EmptyList(equipment);
    EmptyList(bag);
    ClearOptionLines();
    OwnPetInfo() = PetInfo{};
}

// Refresh skips option codes that are 0 and leaves their lines as they were, so this has to run
// first when a pet may have fewer options than before.
void InterPetStatus::ClearOptionLines() {
    for (int i = 0; i < 5; ++i) {
        optionLeft[i]->SetText("");
        optionRight[i]->SetText("");
    }
}

void InterPetStatus::ClearOptionLinesIfQueued() {
    if (ObjectMessages().count > 0)
        ClearOptionLines();
}

// Copies the pet record to the controls. Without a packet it refreshes unconditionally; with one,
// the id in the first two bytes, low byte first, decides. The pet's id gives a full refresh, the
// owner's id updates only the skill points and the level cap, and any other id is ignored.
void InterPetStatus::Refresh(const uint8_t* packet) {
    const PetInfo& pet = OwnPetInfo();
    if (packet) {
        const int id = packet[0] | packet[1] << 8;
        if (!IsOwnPetId(id)) {
            if (id == OwnCharacterId()) {
                SetNumber(pointsText, static_cast<int32_t>(OwnCharacterInfo().skillPoints));
                ApplyLevelCap();
            }
            return;
        }
    }
    char t[64];
    std::snprintf(t, sizeof t, "%s", pet.name);
    nameText->SetText(t);
    nameText->ClearToolTip();
    const int kind = PetKind(pet), grade = PetGrade(pet);
    // With kind 0 the kind, portrait and food keep their former contents. The portrait has four
    // frames per kind: kind 2 with grade 1 shows frame 4 + 1 = 5. From level 100 only the name
    // changes, not the picture.
    if (kind > 0) {
        kindText->SetText(pet.level >= 100 ? KindName(kind, 4) : KindName(kind, grade));
        portrait->SetFrame((kind - 1) * 4 + grade);
        foodText->SetText(FoodName(kind));
    }
    SetNumber(levelText, pet.level);
    const int32_t hp = PetHp(pet), mp = PetMp(pet), maxHp = PetMaxHp(pet), maxMp = PetMaxMp(pet);
    // The product is taken in 64 bits because hp x 100 passes the 32-bit range from about 21.5
    // million hp. A maximum of 0 skips the division and leaves the gauge as it was.
    if (maxHp != 0)
        gauges[0]->SetPercentInt(static_cast<int>(static_cast<int64_t>(hp) * 100 / maxHp));
    if (maxMp != 0)
        gauges[1]->SetPercentInt(static_cast<int>(static_cast<int64_t>(mp) * 100 / maxMp));
    const uint64_t exp = static_cast<uint64_t>(pet.experience);
    const uint64_t next = static_cast<uint64_t>(pet.experienceMax);
    if (next != 0)
        gauges[2]->SetPercentInt(static_cast<int>(exp * 100 / next));
    std::snprintf(t, sizeof t, "%d / %d", hp, maxHp);
    gaugeTexts[0]->SetText(t);
    std::snprintf(t, sizeof t, "%d / %d", mp, maxMp);
    gaugeTexts[1]->SetText(t);
    if (next == 0) {
        gaugeTexts[2]->SetText("0 %");
    } else {
        float p = static_cast<float>(static_cast<double>(exp) * 100.0 / static_cast<double>(next));
        // Capped so that rounding to two decimals cannot print 100.00 while the level is still
        // unfinished.
        if (p >= 99.99f)
            p = 99.99f;
        std::snprintf(t, sizeof t, "%.2f %%", static_cast<double>(p));
        gaugeTexts[2]->SetText(t);
    }
    for (int i = 0; i < 4; ++i)
        SetNumber(statTexts[i], PetStat(pet, i));
    SetNumber(pointsText, static_cast<int32_t>(OwnCharacterInfo().skillPoints));
    SetLoyalty(PetLoyalty(pet));
    UpdatePetSummary();
    // An option code holds its type above the seventh digit and its amount in the last five:
    // 30000025 is type 3 with amount 25, so the left line shows text 304 and the right line starts
    // with 25. A type outside the named ones leaves the left line blank but still prints the
    // amount. There are five line pairs, so kPetOptionCodes may not exceed five.
    for (int i = 0; i < kPetOptionCodes; ++i) {
        const int32_t v = PetOptionCode(pet, i);
        if (v == 0)
            continue;
        const int k = v / 10000000;
        const bool named = (k >= 1 && k <= 7) || k == 10 || k == 11 || k == 15;
        optionLeft[i]->SetText(named ? MainText(301 + k) : "");
        std::snprintf(t, sizeof t, "%d %s", v % 100000, MainText(327));
        optionRight[i]->SetText(t);
    }
    // Must follow the name and kind texts set above, since the cap overwrites both when the pet
    // outranks its owner.
    ApplyLevelCap();
    if (kind == 1 && mingmingBadge)
        mingmingBadge->visible = 1;
    const auto& map = InterfaceWorld().currentMap;
    ShowForceBadge(map && map() == 6001);
}

// Copies the pet's current figures into the summary record whose serial matches the item worn in
// equipment slot 14. With nothing worn there, or no match among the two records, nothing is
// written.
void InterPetStatus::UpdatePetSummary() {
    ItemClass* worn = ItemAt(EquipList, 14);
    if (!worn)
        return;
    const PetInfo& pet = OwnPetInfo();
    PetSummaryRecord* rec = PetSummaries();
    for (int i = 0; i < 2; ++i) {
        if (rec[i].serial != worn->serial)
            continue;
        std::memcpy(rec[i].name, pet.name, sizeof rec[i].name);
        // The copied name may fill the whole field, so the end is set by hand.
        rec[i].name[20] = '\0';
        rec[i].kind = static_cast<int8_t>(PetKind(pet));
        rec[i].grade = static_cast<int8_t>(PetGrade(pet));
        rec[i].level = pet.level;
        rec[i].hp = PetHp(pet);
        for (int k = 0; k < kPetOptionCodes; ++k)
            rec[i].options[k] = PetOptionCode(pet, k);
        rec[i].experience = static_cast<uint64_t>(pet.experience);
        rec[i].experienceMax = static_cast<uint64_t>(pet.experienceMax);
        return;
    }
}

// Gives the window's icon and the HUD's icon the same look, so the two cannot disagree. Either may
// be absent and is then skipped.
void InterPetStatus::SetLoyalty(int32_t loyalty) {
    const LoyaltyLook look = LoyaltyLookOf(loyalty);
    // The tooltip is handed over as one flat block of four 64-byte lines. Zeroing it first leaves
    // the two unused lines empty.
    char block[4][64] = {};
    std::snprintf(block[0], sizeof block[0], "%s", MainText(look.texts[0]));
    std::snprintf(block[1], sizeof block[1], "%s", MainText(look.texts[1]));
    const auto& gradeIcon = HudWindowLinks().petGradeIcon;
    IconClass* hudIcon = gradeIcon ? gradeIcon() : nullptr;
    for (IconClass* icon : {loyaltyIcon, hudIcon}) {
        if (!icon)
            continue;
        icon->SetFrame(look.frame);
        icon->SetToolTip(&block[0][0], look.colour);
        // Blinking covers the same values as the lowest loyalty row: 200 blinks, 201 does not. The
        // phase is set back to 1 when blinking is off, so the icon does not stay in whichever
        // phase it had reached.
        icon->blink = loyalty <= 200 ? 1 : 0;
        if (!icon->blink)
            icon->blinkPhase = 1;
    }
}

void InterPetStatus::ShowForceBadge(bool on) {
    if (!forceBadge || !mingmingBadge)
        return;
    forceBadge->visible = on ? 1 : 0;
    // Kind 1 also shows the other badge, so this one moves 38 pixels to its left; when switched
    // off it returns to that badge's place. Only x changes here, so PlaceBadges must have set y.
    if (on && PetKind(OwnPetInfo()) == 1)
        forceBadge->x = mingmingBadge->x - 38;
    else if (!on)
        forceBadge->x = mingmingBadge->x;
}

// Anchors both badges to the right edge and above the main bar, whose image depends on the owner's
// grade. The positions are fixed numbers once set, so this runs again when the screen size
// changes. The margins 170 and 132 differ by the same 38 pixels that ShowForceBadge uses.
void InterPetStatus::PlaceBadges() {
    const int sw = UiShell().ScreenWidth(), sh = UiShell().ScreenHeight();
    const bool asc = OwnCharacterInfo().grade >= 6;
    const int bar = ImageHeight(asc ? kAscBarImage : kBarImage);
    mingmingBadge->x = sw - ImageWidth(kMingmingImage) - 132;
    mingmingBadge->y = sh - bar - ImageHeight(kMingmingImage) - 16;
    forceBadge->x = sw - ImageWidth(kForceImage) - 170;
    forceBadge->y = sh - bar - ImageHeight(kForceImage) - 16;
}

// Limits a pet that is above its owner's level. The local owner is that level and hides the member
// of the same name. The other branch only lifts the name tip and frees the slider; it does not
// make skills available again, which BuildSkillLists does for learned ones.
void InterPetStatus::ApplyLevelCap() {
    const PetInfo& pet = OwnPetInfo();
    const int owner = OwnCharacterInfo().level;
    if (pet.level > owner) {
        char t[64];
        std::snprintf(t, sizeof t, "%s(%d)", pet.name, owner);
        nameText->SetText(t);
        char tip[3][128] = {};
        for (int i = 0; i < 3; ++i)
            std::snprintf(tip[i], sizeof tip[i], "%s", MainText(1794 + i));
        nameText->SetToolTip(&tip[0][0], 128, 3);
        // The owner's level stands in for the pet's grade: 14 gives 0, 15 gives 1, 50 gives 2 and
        // 75 gives 3. With a level 60 pet and a level 40 owner this is 1, so techniques that need
        // grade 2 or level 41 become unavailable.
        const int c = owner < 15 ? 0 : owner < 50 ? 1 : owner < 75 ? 2 : 3;
        kindText->SetText(KindName(PetKind(pet), c));
        sliderUsable = false;
        Run(PetStatusLinks().setOptionSliderUsable, false);
        for (ListCtrl* list : skills)
            for (int s = 0; s < list->slotCount; ++s) {
                auto* t = dynamic_cast<ChosicClass*>(list->At(s));
                if (!t || static_cast<int64_t>(t->itemId) <= 0 || t->itemId % 10 == 0)
                    continue;
                if (c < t->requiredGrade || owner < t->requiredLevel)
                    t->available = 0;
            }
    } else {
        nameText->ClearToolTip();
        sliderUsable = true;
        Run(PetStatusLinks().setOptionSliderUsable, true);
    }
    // Runs on both paths, because the quick slots may refer to skills whose availability has just
    // changed.
    Run(PetStatusLinks().refreshQuickSlots);
}

// Fills empty skill slots from the skill table and marks learned skills as available. Packets for
// ids other than the pet's or the owner's are ignored. Since it can make a skill available that
// the level cap had shut off, the cap has to be applied again afterwards.
void InterPetStatus::BuildSkillLists(const uint8_t* packet) {
    if (packet) {
        const int id = packet[0] | packet[1] << 8;
        if (!IsOwnPetId(id) && id != OwnCharacterId())
            return;
    }
    namespace T = mugong_table;
    const PetInfo& pet = OwnPetInfo();
    // Pet kinds 1 to 4 use jobs 7 to 10 in the skill table, while job 6 is shared by all kinds.
    // The k < 9 test below thus keeps the last four slots of the second page for kinds 3 and 4.
    const int k = PetKind(pet) + 6, g = PetGrade(pet);
    for (int p = 0; p < 2; ++p) {
        ListCtrl* list = skills[p];
        for (int s = 0; s < kPetSkillSlots; ++s) {
            if (p == 1 && s >= 12 && k < 9)
                continue;
            if (SlotObject* there = list->At(s)) {
                // Learned skills are stored by position, 16 per page: slot 2 of the second page is
                // index 18. The id must match as well, and it is widened without sign so that it
                // compares correctly with the 64-bit itemId.
                const int32_t learned = PetLearnedSkill(pet, 16 * p + s);
                if (learned != 0 && static_cast<uint64_t>(static_cast<uint32_t>(learned)) ==
                                        there->itemId)
                    there->available = 1;
                continue;
            }
            for (const MugongRecord& r : GameData().mugongs) {
                const uint32_t id = r.Id();
                if (id == 0 || (T::Job(r) != 6 && T::Job(r) != k) ||
                    (T::Grade(r) != 0 && T::Grade(r) > g) || T::Page(r) != p || T::Slot(r) != s)
                    continue;
                MugongClass* art = MugongClass::MugongClassFromId(static_cast<int32_t>(id));
                if (!list->InsertSlot(art, s)) {
                    delete art;
                    break;
                }
                // The art's techniques are taken out and given their own slots. The one whose slot
                // is s is deleted because the art already sits there, and so is any the list
                // refuses, as a released technique belongs to this code.
                for (int i = 0; i < art->techniqueCount; ++i) {
                    ChosicClass* t = art->ReleaseTechnique(i);
                    if (t && (t->SlotIndex() == s || !list->InsertSlot(t, t->SlotIndex())))
                        delete t;
                }
                break;
            }
        }
    }
}

// Runs on every update message. Each button is hidden first and shown again only if its page is
// open and the skill can be learned now, so a change in points, level or page takes effect by the
// next update.
void InterPetStatus::UpdateLearnButtons() {
    const PetInfo& pet = OwnPetInfo();
    const uint32_t points = OwnCharacterInfo().skillPoints;
    for (int p = 0; p < 2; ++p)
        for (int s = 0; s < kPetSkillSlots; ++s) {
            ButtonClass* b = learnButtons[p][s];
            if (!b)
                continue;
            b->visible = 0;
            if (!Shown() || Page() != 2 + p)
                continue;
            SlotObject* e = skills[p]->At(s);
            if (!e || e->slotKind == 1 || e->available != 0 || e->itemId == 0)
                continue;
            // Being unavailable does not prove a skill is unlearned, since the level cap also
            // clears that flag on learned ones. The pet's whole learned list is therefore
            // searched.
            bool learned = false;
            for (int i = 0; i < kPetLearnedSkills && !learned; ++i)
                learned = static_cast<uint64_t>(static_cast<uint32_t>(PetLearnedSkill(pet, i))) ==
                          e->itemId;
            auto* t = dynamic_cast<ChosicClass*>(e);
            const int64_t cost = t ? t->valueA : 0;
            if (learned || pet.level < e->requiredLevel || static_cast<int64_t>(points) < cost ||
                (e->requiredGrade != 0 && e->requiredGrade > PetGrade(pet)))
                continue;
            b->visible = 1;
        }
}

// Each grade opens one more block of four bag cells: grade 0 leaves cells 0 to 3 open and locks
// 12, grade 3 locks none. The tooltip follows the block, so cells 4 to 7 show text 1633 and cells
// 12 to 15 show 1635.
void InterPetStatus::UpdateBagLocks() {
    for (IconClass* lock : bagLocks)
        lock->visible = 0;
    const PetInfo& pet = OwnPetInfo();
    const int g = PetGrade(pet), kind = PetKind(pet);
    for (int i = g * 4 + 4; i < kPetBagSlots; ++i) {
        if (i < 0)
            continue;
        bagLocks[i]->visible = 1;
        bagLocks[i]->SetFrame(g + kind * 4 - 4);
        char block[4][64] = {};
        std::snprintf(block[0], sizeof block[0], "%s", MainText(1632 + i / 4));
        bagLocks[i]->SetToolTip(&block[0][0], 0xFFFFFFFFu);
    }
}

// Two of the actions are offered only to kinds 3 and 4. Every entry is switched on first, so those
// two come back when the kind changes.
void InterPetStatus::UpdateActionEntries() {
    const int kind = PetKind(OwnPetInfo());
    for (int i = 0; i < actions->slotCount; ++i) {
        SlotObject* e = actions->At(i);
        if (!e)
            continue;
        e->visible = 1;
        e->available = 1;
        if ((e->itemId == 8600006 || e->itemId == 8600007) && kind != 3 && kind != 4) {
            e->visible = 0;
            e->available = 0;
        }
    }
}

// Lays the request out low byte first: pet id, opcode, a zero byte, payload length, then the
// payload. The skill id opens the payload at byte 6 and the points sit 312 bytes further, at 318.
// All other bytes stay 0, and the payload must hold at least 316 bytes.
std::array<uint8_t, 6 + kPetLearnPayload> PetLearnRequest::Bytes() const {
    std::array<uint8_t, 6 + kPetLearnPayload> b{};
    b[0] = static_cast<uint8_t>(petId);
    b[1] = static_cast<uint8_t>(petId >> 8);
    b[2] = kPetLearnOpcode;
    b[4] = static_cast<uint8_t>(kPetLearnPayload);
    b[5] = static_cast<uint8_t>(kPetLearnPayload >> 8);
    for (int i = 0; i < 4; ++i) {
        b[static_cast<size_t>(6 + i)] = static_cast<uint8_t>(skillId >> (8 * i));
        b[static_cast<size_t>(6 + 312 + i)] = static_cast<uint8_t>(points >> (8 * i));
    }
    return b;
}

// Sends the request and changes nothing locally; the skill turns available once BuildSkillLists
// finds it among the learned ones. The page must be 0 or 1, which OnButton ensures.
void InterPetStatus::SendLearn(int page, int slot) {
    SlotObject* e = skills[page]->At(slot);
    if (!e || e->available != 0)
        return;
    PetLearnRequest request;
    request.petId = static_cast<uint16_t>(OwnPetInfo().id);
    request.skillId = static_cast<uint32_t>(e->itemId);
    request.points = OwnCharacterInfo().skillPoints;
    const auto packet = request.Bytes();
    if (const auto& send = ManagerMessages().send)
        send(packet.data(), static_cast<int>(packet.size()));
}

// Ids 0 to 3 are tabs and 10 to 41 are learn buttons; others, such as the 9999 of the badge
// covers, do nothing. After a tab switch the locks, actions and cap are worked out again for the
// new page.
void InterPetStatus::OnButton(int id) {
    if (id >= 0 && id <= 3) {
        frame->OnMessage(1071, id, 0);
        LogLine("pet status page %d", id);
        UpdateBagLocks();
        UpdateActionEntries();
        ApplyLevelCap();
        return;
    }
    if (!Shown())
        return;
    // The page is checked along with the id, so a learn click counts only while the grid it
    // belongs to is showing.
    if (id >= 10 && id <= 25 && Page() == 2)
        SendLearn(0, id - 10);
    else if (id >= 26 && id <= 41 && Page() == 3)
        SendLearn(1, id - 26);
}

intptr_t InterPetStatus::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case UiMessageKind::kUpdate:
            UpdateLearnButtons();
            // Position and open state are copied on each update, so the saved entry follows a
            // dragged or closed frame without a separate save step. The entry may be null, in
            // which case nothing is recorded.
            if (entry_ && frame) {
                entry_->x = frame->x;
                entry_->y = frame->y;
                entry_->open = frame->visible ? 1 : 0;
            }
            break;
        case ObjectMessageKind::kServerPacket:
            // For this message param carries the packet's address; it is read only when extra is 1
            // and the address is not null.
            if (extra == 1 && param) {
                const auto* p = reinterpret_cast<const uint8_t*>(param);
                OnServerPacket(p, PetPacketLength(p));
            }
            break;
        case UiMessageKind::kClick:
            OnButton(static_cast<int>(param));
            break;
        case ObjectMessageKind::kScreenSizeChanged: {
            const int fw = ImageWidth(kPageImages[0]), fh = ImageHeight(kPageImages[0]);
            PullFrameOnScreen(frame, fw, fh);
            PlaceBadges();
            break;
        }
        case UiMessageKind::kFrameClosed:
            // The message alone is not taken as proof that this frame closed; the bag's boxes go
            // away only if the frame is really hidden.
            if (!Shown())
                bag->CloseInputBoxes();
            break;
        default:
            break;
    }
    return 1;
}

CLIENT_LINK_TABLE(PetStatusLinkSet, PetStatusLinks(), personalShopBusy, refreshQuickSlots,
                  setOptionSliderUsable, sendGameOptions, resetHudPercent, setPetCount);
