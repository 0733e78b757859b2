/*
 * Runs the saved-place window: a main frame with tabs and rows of places, a name-entry frame for
 * saving and a delete confirmation. Clicks and updates arrive through OnMessage; OnButton turns
 * clicks into save, delete and travel requests. The saved names live in the interface manager, and
 * this code changes them only when a successful server result comes back, not when a request is
 * sent. selectedEntry ties the frames together: it is 1-based across the tabs, and 0 means nothing
 * is chosen. Closing through Toggle(false) also gives up the charm in use, so a travel request has
 * to be built before it.
 */
#include "windows/trade/premium/InterPremiumCharm.h"

#include <cstdio>
#include <cstring>

#include "app/ImeView.h"
#include "framework/Log.h"
#include "framework/LogMgr.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "net/PacketFields.h"
#include "ui/ButtonClass.h"
#include "ui/EditBox.h"
#include "ui/InterWindow.h"
#include "ui/UiDraw.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/manager/UserFiles.h"
#include "windows/items/BagList.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "windows/trade/premium/CInterCharm.h"
#include "windows/trade/premium/CharmPlaces.h"
#include "windows/manager/HudActionLinks.h"

namespace B = PremiumCharmButton;

const char* const kPremiumCharmMainImage = "..\\datas\\interface\\data\\charm_win30.bmp";
const char* const kPremiumCharmNameImage = "..\\datas\\interface\\data\\charm_save_name30.bmp";
const char* const kPremiumCharmDeleteImage = "..\\datas\\interface\\DATA\\msg_box_none.bmp";
const char* const kPremiumCharmWarpGreyImage =
    "..\\datas\\interface\\data\\charm_worp_btn_off30.bmp";
const char* const kPremiumCharmDeathGreyImage =
    "..\\datas\\interface\\data\\charm_dead_btn_off30.bmp";
const char* const kPremiumCharmTabImage = "..\\datas\\interface\\data\\tap_selet.bmp";

namespace {

constexpr int kColour = 9;
constexpr int kKeyClass = 120;
constexpr int kTabX[kCharmTabs] = {60, 100, 143};
constexpr int kTabY = 140;
// kRowStep is both the distance between rows and the height of each row's text box, so changing it
// moves the buttons and their labels together.
constexpr int kRowX = 23, kRowY = 159, kRowStep = 24, kRowRight = 236;
// On this map the window can still work for travel and deletion; only the save button is refused.
constexpr int kSaveForbiddenMap = 24000;
constexpr int kNameEntryX = 52, kNameEntryY = 114, kNameEntryW = 150, kNameEntryH = 16;
constexpr const char* kData = "..\\datas\\interface\\data\\";
constexpr const char* kDataUpper = "..\\datas\\interface\\DATA\\";

using namespace packet_fields;

std::string Path(const char* folder, const char* file) {
    return std::string(folder) + file;
}

ButtonClass* Button(INTERBASE* owner, InterWindow* frame, int x, int y, const std::string& image,
                    int id) {
    ButtonClass* b = CreateImageButton(owner, frame, static_cast<float>(x), static_cast<float>(y),
                                       image.c_str(), id, 0, 0);
    // Besides belonging to its frame, each button is registered with the shell as a key handler
    // under one shared key class.
    UiShell().AddKeyHandler(kKeyClass, b);
    return b;
}

// Draws one frame's content for the window after the frame's buttons.
class FrameText : public INTERBASE {
public:
    // The window is set as owner, while main selects which of the two texts this instance draws.
    FrameText(InterPremiumCharm* window, bool main) : window_(window), main_(main) {
        owner = window;
    }
    // Acts only in the main draw pass and only while its own frame is shown. Other messages are
    // answered with 1 and ignored.
    intptr_t OnMessage(int kind, intptr_t param, intptr_t) override {
        if (kind == UiMessageKind::kDraw && param == UiDrawPass::kMain) {
            if (main_ && window_->MainShown())
                window_->DrawPlaceList();
            else if (!main_ && window_->DeleteShown())
                window_->DrawDeleteText();
        }
        return 1;
    }

private:
    InterPremiumCharm* window_;
    bool main_;
};

// An empty hook gives map 0, so callers need no check of their own.
int OwnMap() {
    const auto& f = InterfaceWorld().currentMap;
    return f ? f() : 0;
}

// Without an interface manager the grade is 0, which SelectTab reads as no benefit.
int BuffGrade() {
    return g_pIFManager ? g_pIFManager->m_wPremiumLevel : 0;
}

int BuffGrade2() {
    return g_pIFManager ? g_pIFManager->m_wPcRoomLevel : 0;
}

int MarkState() {
    const auto& f = CharmWorld().markState;
    return f ? f() : 0;
}

}  // namespace

// The saved mode decides the starting tab through PremiumCharmStartMode, and the result is used
// directly as an index into tabs. The frames are built once here and later only shown, hidden and
// moved.
InterPremiumCharm::InterPremiumCharm(IFManager* owner, uint32_t savedMode) : manager(owner) {
    classId = 14;
    SetLayer(14);
    this->owner = owner;
    currentTab = PremiumCharmStartMode(savedMode);
    const int sw = UiShell().ScreenWidth(), sh = UiShell().ScreenHeight();
    int w = 0, h = 0;
    UiShell().ImageFileSize(kPremiumCharmMainImage, &w, &h);
    // Centred, then moved 270 pixels left. With a 1024-pixel screen and a 260-pixel image, x is
    // (1024 - 260) / 2 - 270 = 112.
    mainFrame = CreateFrameWindow(nullptr, static_cast<float>((sw - w) / 2 - 270),
                                  static_cast<float>((sh - h) / 2), kPremiumCharmMainImage, 0, 0,
                                  0, 1);
    UiShell().ImageFileSize(kPremiumCharmNameImage, &w, &h);
    nameFrame = CreateFrameWindow(nullptr, static_cast<float>((sw - w) / 2),
                                  static_cast<float>((sh - h) / 2), kPremiumCharmNameImage, 0, 0,
                                  0, 1);
    UiShell().ImageFileSize(kPremiumCharmDeleteImage, &w, &h);
    deleteFrame = CreateFrameWindow(nullptr, static_cast<float>((sw - w) / 2),
                                    static_cast<float>((sh - h) / 2), kPremiumCharmDeleteImage, 0,
                                    0, 0, 1);
    for (InterWindow* f : {mainFrame, nameFrame, deleteFrame})
        f->owner = this;

    warpButton = Button(this, mainFrame, 16, 65, Path(kData, "charm_worp_btn30.bmp"), B::kWarp);
    deathButton = Button(this, mainFrame, 16, 95, Path(kData, "charm_dead_btn30.bmp"), B::kDeath);
    static const char* const kTabImages[kCharmTabs] = {"tap_1.bmp", "tap_2.bmp", "tap_3.bmp"};
    // Tab ids count down from kTab1: tab 0 has kTab1 and tab 2 has kTab1 - 2. OnButton reverses
    // this with the same subtraction, so both places must change together.
    for (int t = 0; t < kCharmTabs; ++t)
        tabs[t] = Button(this, mainFrame, kTabX[t], kTabY, Path(kData, kTabImages[t]),
                         B::kTab1 - t);
    // Row ids count up from kFirstRow, unlike the tab ids. Row 2 sits at y = 159 + 24 * 2 = 207,
    // the same sum DrawPlaceList uses for its label.
    for (int r = 0; r < kCharmRows; ++r)
        rows[r] = Button(this, mainFrame, kRowX, kRowY + kRowStep * r,
                         Path(kData, "charm_save_btn30.bmp"), B::kFirstRow + r);
    Button(this, mainFrame, 65, 417, Path(kData, "charm_save30.bmp"), B::kSave);
    Button(this, mainFrame, 142, 417, Path(kData, "charm_del30.bmp"), B::kDelete);
    Button(this, mainFrame, 227, 4, Path(kData, "web_btn_close.bmp"), B::kClose);
    // Added after the frame's buttons so that the place names are drawn over the row images
    // instead of under them.
    mainFrame->AddControl(new FrameText(this, true));

    Button(this, nameFrame, 61, 221, Path(kData, "npc_collate_btn.bmp"), B::kNameOk);
    Button(this, nameFrame, 127, 221, Path(kData, "npc_enchant_btn_cancel.bmp"), B::kCancel);
    Button(this, nameFrame, 212, 4, Path(kData, "web_btn_close.bmp"), B::kCancel);
    nameEntry = CreateEditBox(this, nameFrame, kNameEntryX, kNameEntryY, kNameEntryW,
                              kNameEntryH, kImeLimitPlain, kImeModeText);

    Button(this, deleteFrame, 94, 167, Path(kDataUpper, "npc_collate_btn.bmp"), B::kDeleteOk);
    Button(this, deleteFrame, 160, 167, Path(kDataUpper, "npc_enchant_btn_cancel.bmp"),
           B::kCancel);
    Button(this, deleteFrame, 278, 4, Path(kDataUpper, "web_btn_close.bmp"), B::kCancel);
    deleteFrame->AddControl(new FrameText(this, false));

    tabHighlight = UiShell().LoadInterfaceTexture(kPremiumCharmTabImage, true);
    warpGrey = UiShell().LoadInterfaceTexture(kPremiumCharmWarpGreyImage, true);
    deathGrey = UiShell().LoadInterfaceTexture(kPremiumCharmDeathGreyImage, true);
    tabs[currentTab]->SetCheck(true);
}

InterPremiumCharm::~InterPremiumCharm() {
    // The frames are hidden first, while they still exist; the owned objects are deleted after
    // that.
    HideFrames({mainFrame, nameFrame, deleteFrame});
    DeleteOwnedObjects();
}

bool InterPremiumCharm::MainShown() const {
    return mainFrame && mainFrame->visible;
}
bool InterPremiumCharm::NameShown() const {
    return nameFrame && nameFrame->visible;
}
bool InterPremiumCharm::DeleteShown() const {
    return deleteFrame && deleteFrame->visible;
}

void InterPremiumCharm::Line(int text) const {
    if (manager)
        manager->AddSysMessage(text, kColour);
}

// Line takes a text number, not a string, so the joined text is written into a scratch slot of the
// message table and that slot's number is passed on. The next user of the slot overwrites it. Text
// beyond kTextSize is cut.
void InterPremiumCharm::NameLine(const char* name, int text) const {
    char* scratch = MainTextTable().GetText(MsgTable::kScratchText2);
    std::snprintf(scratch, MsgTable::kTextSize, "%s%s", name, MainText(text));
    Line(static_cast<int>(MsgTable::kScratchText2));
}

// Takes a 1-based entry. Entry 0, an entry past the end or a missing manager gives an empty
// string, never null, so callers can test the first character directly.
const char* InterPremiumCharm::EntryName(int entry) const {
    if (!manager || entry < 1 || entry > kSavedPlaceCount)
        return "";
    return manager->m_szSavedPlaceNames[entry - 1];
}

// place is the server's place number, not the entry: entry 1 is kFirstSavedPlace, hence the "+
// kFirstSavedPlace - 1" at the callers. Without a send hook the request is dropped.
void InterPremiumCharm::Send(uint16_t opcode, const char* name, int place) {
    const CharmRequest r = PlaceRequest(opcode, name, place);
    if (const auto& send = ManagerMessages().send)
        send(r.bytes, r.size);
}

void InterPremiumCharm::Teleport(int destination) {
    // The last argument is true only for grade 2 exactly, not for any grade above 0.
    const CharmRequest r = TeleportRequest(charmSlot, destination, BuffGrade2() == 2);
    if (const auto& send = ManagerMessages().send)
        send(r.bytes, r.size);
    LogLine("charm travel sent : slot %d destination %d", charmSlot, destination);
    // Must come last: Toggle(false) resets charmSlot, which the request and the log line above
    // still need. The window closes without waiting for the server's answer.
    Toggle(false);
}

// The row checks and selectedEntry are cleared together, so no row looks chosen while the entry is
// 0.
void InterPremiumCharm::UncheckRows() {
    for (ButtonClass* r : rows)
        r->SetCheck(false);
    selectedEntry = 0;
}

// Opening can be refused with a message and then changes nothing. Closing has no conditions, and
// it also runs its cleanup when the frame is already hidden.
void InterPremiumCharm::Toggle(bool show) {
    if (!mainFrame)
        return;
    if (show) {
        if (CharmMapRefused(OwnMap())) {
            Line(kCharmCheckMessage);
            return;
        }
        const auto& closeUp = CharmWorld().cameraCloseUp;
        // With all three flags at 0 the charm offers neither saved places, warp nor death travel,
        // so there is nothing to open the window for.
        if ((closeUp && closeUp()) || CharmWindowsInTheWay() ||
            (CharmSaveFlag == 0 && CharmDeadFlag == 0 && CharmWarpFlag == 0) || MarkState() == 1) {
            Line(kCharmBusyMessage);
            return;
        }
        if (BuffGrade() == 0)
            tabs[2]->SetNoOverImage(true);
        ShowFrame(mainFrame, true);
        LogLine("charm places shown : tab %d", currentTab + 1);
        return;
    }
    // Finds the grid holding the charm in use. Any list value other than the bag is treated as the
    // pet inventory, and charmList is set to match.
    ListCtrl* list = charmList == GridList::kBag ? BagList : nullptr;
    if (charmList != GridList::kBag) {
        charmList = GridList::kPetInventory;
        list = FindGrid(GridList::kPetInventory);
    }
    // The slot is looked at again because the charm may have gone while the window was open; the
    // return charms are marked only if an item is still there.
    if (charmSlot != kNoCharmSlot && list && dynamic_cast<ItemClass*>(list->At(charmSlot)))
        MarkReturnCharms(0, true);
    // A charm used up meanwhile (its slot emptied) is no charm in use either: a kept slot would
    // refuse the other charm windows for good.
    charmSlot = kNoCharmSlot;
    UncheckRows();
    for (ButtonClass* t : tabs)
        t->SetCheck(false);
    // currentTab survives closing, so the window opens again on the tab last used.
    tabs[currentTab]->SetCheck(true);
    ShowFrame(mainFrame, false);
}

void InterPremiumCharm::ShowUsePage(bool) {}

void InterPremiumCharm::LoadSavedPlaces(const uint8_t* packet, int length) {
    // Any well-formed list makes the window openable, an empty one too: a character with no
    // saved place yet must be able to save its first.
    if (packet && length >= kSavedPlacesHeaderSize)
        CharmSaveFlag = 1;
}

void InterPremiumCharm::OnServerMessage(const uint8_t* packet, int length) {
    // Six bytes are enough to read the opcode at offset 2 but not the result at offset 6, so each
    // handler checks the length again for its own fields.
    if (!packet || length < 6)
        return;
    switch (U16(packet, 2)) {
        case CharmOpcode::kSaveResult: OnSaveResult(packet, length); break;
        case CharmOpcode::kDeleteResult: OnDeleteResult(packet, length); break;
        default: break;
    }
}

// The result is a signed 16-bit value at offset 6, the place number is at 8 and the name starts at
// 10. Result 2 needs only the first 8 bytes; success needs the full kPlaceResultSize.
void InterPremiumCharm::OnSaveResult(const uint8_t* p, int length) {
    if (length < 8)
        return;
    const int result = static_cast<int16_t>(U16(p, 6));
    if (result == 2) {
        Line(903);
        return;
    }
    // Results other than 1 and 2 end here without a message.
    if (result != 1 || length < kPlaceResultSize || !manager)
        return;
    if (!StoreSavedPlace(manager->m_szSavedPlaceNames, U16(p, 8), p + 10))
        return;
    // A stored place is by itself enough to let the window open, even when no list set the flag
    // before.
    CharmSaveFlag = 1;
    const char* name = manager->m_szSavedPlaceNames[SavedPlaceEntry(U16(p, 8))];
    LogLine("place saved : %d %s", U16(p, 8), name);
    NameLine(name, 902);
}

void InterPremiumCharm::OnDeleteResult(const uint8_t* p, int length) {
    if (length < kPlaceResultSize || static_cast<int16_t>(U16(p, 6)) != 1 || !manager)
        return;
    const int entry = SavedPlaceEntry(U16(p, 8));
    // A place number that maps to no entry is negative here and must not reach the name table as
    // an index.
    if (entry < 0)
        return;
    // The name is taken from the packet rather than the table. It stops at a zero byte or at
    // kSavedPlaceNameMax, and the zeroed buffer supplies the terminator.
    char name[kSavedPlaceNameSize] = {};
    for (int i = 0; i < kSavedPlaceNameMax && p[10 + i] != 0; ++i)
        name[i] = static_cast<char>(p[10 + i]);
    NameLine(name, 930);
    // A zero first byte is what marks an entry as free, for the list as well as for the search in
    // the save button.
    std::memset(manager->m_szSavedPlaceNames[entry], 0, kSavedPlaceNameSize);
}

// Adds the frame's position to every coordinate on each draw, so the content follows the frame
// when it moves. It also sets which buttons are visible.
void InterPremiumCharm::DrawPlaceList() {
    const int fx = mainFrame->x, fy = mainFrame->y;
    const char* title = InterfaceTextTable().GetText(38);
    DrawUiText(title ? title : "", -1, fx + 60, fy + 10, fx + 200, fy + 30,
               UiTextFormat::kCenter | UiTextFormat::kVCenter, kCharmTextColour);
    for (int r = 0; r < kCharmRows; ++r) {
        // Entries run on across the tabs: on tab 0, row 2 is 0 + 2 + 1 = entry 3, and tab 1
        // continues after the last row of tab 0.
        const int entry = currentTab * kCharmRows + r + 1;
        const char* name = EntryName(entry);
        char line[MsgTable::kTextSize];
        if (name[0] != 0) {
            std::snprintf(line, sizeof line, "[%s]%s", name, MainText(1111));
        } else {
            // A free entry shows its number in a fixed text instead of a name.
            const TraceArg args[] = {TraceArg(entry)};
            FormatTraceText(MainText(1363), args, 1, line, sizeof line);
        }
        const int y = fy + kRowY + kRowStep * r;
        DrawUiText(line, -1, fx + kRowX, y, fx + kRowRight, y + kRowStep,
                   UiTextFormat::kCenter | UiTextFormat::kVCenter, kCharmTextColour);
        rows[r]->visible = 1;
    }
    DrawTextureScaled(fx + kTabX[currentTab], fy + kTabY, 57, 13, tabHighlight, 255);
    // With the flag at 0 the button is hidden and its grey picture is drawn at the same position,
    // 16, 65. The death button below works the same way at 16, 95.
    warpButton->visible = CharmWarpFlag ? 1 : 0;
    if (!CharmWarpFlag)
        DrawTexture(fx + 16, fy + 65, 0, 0, warpGrey, 213);
    deathButton->visible = CharmDeadFlag ? 1 : 0;
    if (!CharmDeadFlag)
        DrawTexture(fx + 16, fy + 95, 0, 0, deathGrey, 213);
}

// Splits the text at each '^' and draws the pieces 20 pixels apart: "ab^cd" puts "ab" at y 80 and
// "cd" at y 100 within the frame. A text without '^' is one line.
void InterPremiumCharm::DrawDeleteText() {
    const int fx = deleteFrame->x, fy = deleteFrame->y;
    const char* text = MainText(931);
    int line = 0;
    while (true) {
        const char* end = std::strchr(text, '^');
        const size_t n = end ? static_cast<size_t>(end - text) : std::strlen(text);
        char piece[128];
        // A piece is cut to 127 bytes to leave room for the terminator. The next piece starts from
        // end, so the cut does not shift it.
        const size_t k = n < sizeof piece - 1 ? n : sizeof piece - 1;
        std::memcpy(piece, text, k);
        piece[k] = 0;
        DrawUiText(piece, -1, fx + 10, fy + 80 + 20 * line, fx + 280, fy + 100 + 20 * line,
                   UiTextFormat::kCenter | UiTextFormat::kVCenter, kCharmTextColour);
        if (!end)
            break;
        text = end + 1;
        ++line;
    }
}

// Picks the side by the main frame's left edge. On a 1024-pixel screen, main x 600 and a 200-pixel
// frame give x 400, to the left; main x 112 with width 260 gives x 372, to the right.
void InterPremiumCharm::PlaceBeside(InterWindow* f) {
    f->y = mainFrame->y;
    f->x = mainFrame->x > UiShell().ScreenWidth() / 2 ? mainFrame->x - f->width
                                                      : mainFrame->x + mainFrame->width;
}

// The typed name is read from the input view rather than the edit box, and its length is counted
// in bytes. Running on each update keeps the side frames attached to the main frame.
void InterPremiumCharm::OnUpdate() {
    if (NameShown()) {
        CImeView* ime = TheImeView();
        const size_t n = ime ? strnlen(ime->text, kImeTextSize) : 0;
        // Arms the too-long warning again once the text is below 13 bytes, so holding a key at the
        // limit does not repeat the message.
        if (n < 13)
            lengthWarned = 0;
        if (n > static_cast<size_t>(kSavedPlaceNameMax)) {
            // Cuts the text to the longest name allowed and puts it back into the entry; the
            // zeroed buffer ends it.
            char cut[kSavedPlaceNameSize] = {};
            std::memcpy(cut, ime->text, kSavedPlaceNameMax);
            nameEntry->SetInputText(cut);
            UiShell().CancelComposition();
            if (!lengthWarned) {
                Line(915);
                lengthWarned = 1;
            }
        }
        PlaceBeside(nameFrame);
    }
    if (DeleteShown())
        PlaceBeside(deleteFrame);
}

// May be called with the frame already hidden; then only the warning flag is reset. Otherwise
// focus and text are cleared too, so the name has to be sent before this call.
void InterPremiumCharm::CloseNameFrame() {
    if (NameShown()) {
        ShowFrame(nameFrame, false);
        UnfocusEditBox(nameEntry);
        nameEntry->KillFocus();
        nameEntry->SetInputText("");
        nameEntry->ClearText();
        // An entry the save button picked by itself is given up again, while a row the player
        // chose stays selected.
        if (autoChosen) {
            UncheckRows();
            autoChosen = 0;
        }
    }
    lengthWarned = 0;
}

void InterPremiumCharm::SelectTab(int tab) {
    // The third tab opens if either of the two grades is set.
    if (tab == 2 && !(BuffGrade2() > 0 || BuffGrade() != 0)) {
        Line(2464);
        return;
    }
    for (int t = 0; t < kCharmTabs; ++t)
        tabs[t]->SetCheck(t == tab);
    currentTab = tab;
    // The selection belonged to the rows of the previous tab; keeping it would let save or delete
    // act on a row no longer shown.
    UncheckRows();
}

// Serves the buttons of all three frames, but only while the main frame is shown. Mark state 1
// blocks every button, including close.
void InterPremiumCharm::OnButton(int id) {
    if (!MainShown())
        return;
    if (MarkState() == 1) {
        Line(kCharmBusyMessage);
        return;
    }
    switch (id) {
        case B::kClose:
            Line(901);
            // The side frames are closed before the main one, because their own buttons are
            // ignored once the main frame is hidden.
            CloseNameFrame();
            ShowFrame(deleteFrame, false);
            Toggle(false);
            return;
        // One id serves the cancel and close buttons of both side frames, and the escape key as
        // well.
        case B::kCancel:
            CloseNameFrame();
            if (DeleteShown())
                ShowFrame(deleteFrame, false);
            return;
        case B::kWarp:
            Teleport(kWarpDestination);
            return;
        case B::kDeath:
            Teleport(kDeathDestination);
            return;
        case B::kSave: {
            if (NameShown())
                return;
            if (OwnMap() == kSaveForbiddenMap) {
                Line(kCharmCheckMessage);
                return;
            }
            // This message does not end the save: with nothing chosen, the code below goes on to
            // look for a free entry.
            if (selectedEntry == 0)
                Line(2469);
            if (DeleteShown())
                return;
            if (selectedEntry == 0) {
                // Takes the lowest free entry over all tabs, not just the current one. With
                // entries 1 and 2 named and 3 empty, it takes 3. autoChosen lets CloseNameFrame
                // undo the pick.
                for (int e = 1; e <= kSavedPlaceCount; ++e)
                    if (EntryName(e)[0] == 0) {
                        selectedEntry = e;
                        autoChosen = 1;
                        break;
                    }
                // Every entry is taken and none chosen: there is no place to save into.
                if (selectedEntry == 0)
                    return;
            }
            ShowFrame(nameFrame, true);
            nameEntry->SetInputText("");
            UiShell().CancelComposition();
            FocusEditBox(nameEntry, 0);
            nameEntry->SetFocus();
            PlaceBeside(nameFrame);
            return;
        }
        case B::kNameOk: {
            CImeView* ime = TheImeView();
            const size_t n = ime ? strnlen(ime->text, kImeTextSize) : 0;
            if (n >= 1 && n <= static_cast<size_t>(kSavedPlaceNameMax) && selectedEntry != 0) {
                // Both the name and the selection are used before CloseNameFrame, which clears the
                // text and may reset selectedEntry.
                Send(CharmOpcode::kSave, ime->text, selectedEntry + kFirstSavedPlace - 1);
                LogLine("place save sent : %d", selectedEntry + kFirstSavedPlace - 1);
                CloseNameFrame();
            } else {
                Line(913);
                lengthWarned = 0;
            }
            return;
        }
        case B::kDelete:
            if (DeleteShown())
                return;
            if (selectedEntry == 0) {
                Line(2470);
                return;
            }
            if (NameShown())
                return;
            // A chosen but empty entry gets a message instead of the confirmation.
            if (EntryName(selectedEntry)[0] != 0)
                ShowFrame(deleteFrame, true);
            else
                Line(1110);
            PlaceBeside(deleteFrame);
            return;
        case B::kDeleteOk:
            // The tabs still work while the confirmation is open, and switching one resets the
            // selection to 0, so it is checked again. The name stays in the table until the server
            // confirms.
            if (selectedEntry != 0)
                Send(CharmOpcode::kDelete, EntryName(selectedEntry),
                     selectedEntry + kFirstSavedPlace - 1);
            ShowFrame(deleteFrame, false);
            return;
        case B::kTab1:
        case B::kTab2:
        case B::kTab3:
            SelectTab(B::kTab1 - id);
            return;
        default:
            break;
    }
    if (id >= B::kFirstRow && id < B::kFirstRow + kCharmRows) {
        const int r = id - B::kFirstRow;
        const int entry = currentTab * kCharmRows + r + 1;
        // The first click on a row selects it; a second click on the same row travels there, or
        // gives a message if the entry is empty.
        if (entry == selectedEntry) {
            if (EntryName(entry)[0] == 0)
                Line(1110);
            else
                Teleport(entry + kFirstSavedPlace - 1);
            return;
        }
        // Must run before the new entry is stored, since it sets selectedEntry to 0.
        UncheckRows();
        rows[r]->SetCheck(true);
        selectedEntry = entry;
    }
}

// One press closes the side frames, the next one the main frame. True tells the caller that the
// key was used here; false means no frame was open.
bool InterPremiumCharm::OnEscape() {
    if (NameShown() || DeleteShown()) {
        OnButton(B::kCancel);
        return true;
    }
    if (MainShown()) {
        OnButton(B::kClose);
        return true;
    }
    return false;
}

intptr_t InterPremiumCharm::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case UiMessageKind::kUpdate:
            OnUpdate();
            return 1;
        case ObjectMessageKind::kServerPacket:
            // param carries the packet's address and is read only when extra is 1 and the address
            // is not null. The length is worked out from the packet itself, as the message does
            // not bring one.
            if (extra == 1 && param) {
                const auto* p = reinterpret_cast<const uint8_t*>(param);
                OnServerMessage(p, CharmPacketLength(p));
            }
            return 1;
        case UiMessageKind::kClick:
            OnButton(static_cast<int>(param));
            return 1;
        default:
            return 1;
    }
}
