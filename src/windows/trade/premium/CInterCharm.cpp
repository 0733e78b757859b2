/*
 * CheckUseItem tests the slot, then the map, then the windows and states in the way, and on
 * success leaves the slot and list with the premium window and marks the return charms. Show
 * undoes those marks. OnSavedPlaces feeds the check from the other side: a list with at least one
 * place raises CharmSaveFlag, one of three flags of which the check needs at least one. Links to
 * the world that are not set answer with a harmless default.
 */
#include "windows/trade/premium/CInterCharm.h"

#include "character/Pinokio.h"
#include "framework/Log.h"
#include "framework/LogMgr.h"
#include "ui/InterWindow.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/manager/HudActionLinks.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/SharedOperations.h"
#include "windows/items/BagList.h"
#include "windows/items/ItemResultLinks.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/ItemClass.h"
#include "windows/trade/premium/CharmPlaces.h"
#include "windows/trade/premium/InterPremiumCharm.h"
#include "framework/LinkTables.h"

const char* const kCharmFrameImage = "..\\datas\\interface\\data\\charm_win.bmp";

namespace {

using S = InterfaceWindowSlot;
using Q = InterfaceQuery;

constexpr int kColour = 9;
constexpr int kClosedMaps[] = {801, 1201, 8001, 4001, 25900, 9101, 9001, 9201};

// Calling an empty std::function throws, so an unset link returns the fallback. The fallback and
// arguments must match the link's types exactly, or deduction fails.
template <class R, class... A>
R Ask(const std::function<R(A...)>& f, R fallback, A... args) {
    return f ? f(args...) : fallback;
}

// Without an interface manager a window counts as closed.
bool Open(S slot, Q query = Q::kShown) {
    return g_pIFManager && g_pIFManager->Query(slot, query) != 0;
}

InterPremiumCharm* Premium() {
    return g_pIFManager ? dynamic_cast<InterPremiumCharm*>(g_pIFManager->Window(S::kInterPremiumCharm))
                        : nullptr;
}

}  // namespace

CharmWorldLinks& CharmWorld() {
    static CharmWorldLinks links;
    return links;
}

// With no links set, only the listed maps refuse. The final link takes no map number: it speaks of
// the current map, whatever number was passed.
bool CharmMapRefused(int map) {
    const InterfaceWorldLinks& w = InterfaceWorld();
    if (Ask(w.isMapSet2401, false, map) || Ask(w.isMapSet21001, false, map))
        return true;
    for (int m : kClosedMaps)
        if (m == map)
            return true;
    return Ask(CharmWorld().specialWarMap, false);
}

// The Byulho slot is asked for its sub-frame, so its main window alone does not block a charm.
bool CharmWindowsInTheWay() {
    return Ask(CharmWorld().tradeOpen, false) || Open(S::kInterExchange) ||
           Open(S::kInterParty) || Open(S::kInterChangeLooksPet) || Open(S::kInterMail) ||
           WindowBusyFlag != 0 || Open(S::kInterPartySearch) || Open(S::kInterHairdressing) ||
           Open(S::kCInterDye) || Open(S::kInterByulho, Q::kSubFrameShown) ||
           PinokioShared().inputBlocked != 0;
}

CInterCharm::CInterCharm(IFManager* owner) : manager(owner) {
    classId = 14;
    SetLayer(14);
    // The parameter hides the inherited member of the same name, hence the explicit this.
    this->owner = owner;
    int w = 0, h = 0;
    UiShell().ImageFileSize(kCharmFrameImage, &w, &h);
    // Centred on the screen: an image 300 wide on a screen of 1024 starts at 362.
    frame = CreateFrameWindow(this, static_cast<float>((UiShell().ScreenWidth() - w) / 2),
                              static_cast<float>((UiShell().ScreenHeight() - h) / 2),
                              kCharmFrameImage, 0, 0, 0, 1);
    CharmUseSlot = 0;
}

CInterCharm::~CInterCharm() {
    HideFrames({frame});
    DeleteOwnedObjects();
}

intptr_t CInterCharm::OnMessage(int, intptr_t, intptr_t) {
    return 1;
}

int CInterCharm::CheckUseItem(uint64_t, int slot, int listId) {
    ListCtrl* pet = FindGrid(GridList::kPetInventory);
    const bool fromPet = listId == GridList::kPetInventory;
    // The slot must name a slot of its own list: 66 in the bag, 16 in the pet bag.
    const int slots = fromPet ? kPetInventorySlotTotal : kBagSlotTotal;
    // Only the low 16 bits count, so 0x10005 means slot 5 and -1 becomes 65535, which the limit
    // refuses. The index can't be negative, so one comparison is enough.
    const int index = slot & 0xFFFF;
    if (index >= slots) {
        LogLine("charm CheckUseItem slot error : %d ", slot);
        return 0;
    }
    auto line = [this](int text) {
        if (manager)
            manager->AddSysMessage(text, kColour);
    };
    // The map comes before the other checks, so a closed map reports its own message even when a
    // window is also in the way.
    if (CharmMapRefused(Ask(InterfaceWorld().currentMap, 0))) {
        line(kCharmCheckMessage);
        return 0;
    }
    // The last condition refuses when none of the three flags is set; one of them is enough to go
    // on.
    if (Ask(CharmWorld().cameraCloseUp, false) || CharmWindowsInTheWay() ||
        Ask(CharmWorld().markState, 0) == 1 ||
        (CharmSaveFlag == 0 && CharmDeadFlag == 0 && CharmWarpFlag == 0)) {
        line(kCharmBusyMessage);
        return 0;
    }
    InterPremiumCharm* premium = Premium();
    if (premium) {
        // Slot and list are stored before the window is toggled on, so it already knows its charm
        // when it opens.
        premium->charmSlot = index;
        premium->charmList = listId;
        premium->Toggle(true);
    }
    ListCtrl* list = BagList;
    if (listId == GridList::kBag)
        sourceListId = GridList::kBag;
    else if (fromPet) {
        sourceListId = GridList::kPetInventory;
        list = pet;
    }
    if (!list || !dynamic_cast<ItemClass*>(list->At(index)))
        return 0;
    // Only a shown window releases the marks again: a refused window must leave none.
    if (!premium || !premium->MainShown()) {
        // The window did not open, so the slot given to it above is taken back.
        if (premium)
            premium->charmSlot = kNoCharmSlot;
        return 0;
    }
    MarkReturnCharms(1, false);
    return 0;
}

// The argument is not used: each call hides. The marks and CharmUseSlot are reset before the early
// returns, so they are released even without a frame or window manager.
bool CInterCharm::Show(int) {
    // The marks are released whichever slot the charm came from: the slot of the charm in use
    // is the premium window's, and a guard on a slot this window never learns would leave the
    // charms dimmed.
    MarkReturnCharms(0, false);
    CharmUseSlot = 0;
    WindowManager* wm = TheWindowManager();
    if (!frame)
        return false;
    frame->visible = 0;
    return wm && wm->HideWindow(frame);
}

void CInterCharm::OnSavedPlaces(const uint8_t* packet, int length) {
    if (!manager)
        return;
    // An empty or unreadable list leaves CharmSaveFlag as it was; it is not lowered here.
    if (ReadSavedPlaces(packet, length, manager->m_szSavedPlaceNames) > 0)
        CharmSaveFlag = 1;
}

CLIENT_LINK_TABLE(CharmWorldLinks, CharmWorld(), cameraCloseUp, markState, specialWarMap,
                  tradeOpen);
