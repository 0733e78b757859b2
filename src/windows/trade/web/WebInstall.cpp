/*
 * Ties the web window, the shop prompt and the PC room button to the rest of the client.
 * InstallWebWindow registers how each of the three is built, shown and queried, then fills the
 * link tables through which the web code reads the game and other windows reach the web code. The
 * links hold no window pointer: they look the window up in the interface manager at each call, so
 * they can be installed before the windows exist. When the window is absent, a link does nothing
 * or answers with false, zero or null.
 */
#include "windows/trade/web/WebInstall.h"

#include <cstring>

#include "app/ClientHooks.h"
#include "app/Cursor.h"
#include "app/ImeView.h"
#include "app/ProcControl.h"
#include "character/Pinokio.h"
#include "framework/GameDataTables.h"
#include "framework/OptionsRecord.h"
#include "net/CLSock.h"
#include "net/CSessionMng.h"
#include "platform/base/Clock.h"
#include "platform/window/Window.h"
#include "ui/CTextLinker.h"
#include "ui/InterToolTipBox.h"
#include "ui/InterWindow.h"
#include "ui/UiServices.h"
#include "ui/flash/InterWebFlash.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/HudActionLinks.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/ExitWindowLinks.h"
#include "windows/manager/MiniMapWorldLinks.h"
#include "windows/manager/OptionWindowLinks.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/items/LooksLinks.h"
#include "windows/pregame/LoginInfo.h"
#include "windows/trade/pcstore/InterPCStore.h"
#include "windows/trade/web/InterPcRoomBenefit.h"
#include "windows/trade/web/InterWeb.h"
#include "windows/trade/web/InterWebPreview.h"
#include "world/terrain/TerrainBridge.h"

namespace {

using S = InterfaceWindowSlot;

// The slot's object when it is the web window (another builder may have filled the slot).
InterWeb* WebWindow() {
    // dynamic_cast of a null pointer gives null, so an empty slot and a slot holding another type
    // of window look the same to the callers.
    return g_pIFManager ? dynamic_cast<InterWeb*>(g_pIFManager->Window(S::kInterWeb)) : nullptr;
}

void InstallMallLinks() {
    WebMallLinks& l = WebMall();
    l.serverId = [] { return Login().serverId; };
    l.serverAddress = [] { return std::string(Login().rememberedHost); };
    // The login server's reply: the account id and the member code.
    l.accountId = [] {
        // strnlen stops at the field's size, so an id that fills the field without a closing zero
        // is still read within its bounds.
        return std::string(LoginValues().loginId,
                           strnlen(LoginValues().loginId, sizeof LoginValues().loginId));
    };
    l.memberCode = [] {
        return std::string(LoginValues().webKey,
                           strnlen(LoginValues().webKey, sizeof LoginValues().webKey));
    };
    l.ownName = [] { return std::string(OwnCharacterInfo().name); };
    l.ownLevel = [] { return static_cast<int>(OwnCharacterInfo().level); };
    // Only the low byte counts as the side: a stored 0x0102 reads as 2.
    l.ownSide = [] { return static_cast<int>(OwnCharacterInfo().side & 0xFF); };
    l.premiumMark = [] {
        return g_pIFManager ? static_cast<int>(g_pIFManager->m_wPremiumLevel) : 0;
    };
    l.pcRoomBenefit = [] { return g_pIFManager && g_pIFManager->m_wPcRoomLevel != 0; };
    l.send = [](const uint8_t* packet, int n) {
        CLSock* c = GameConnection();
        // False without a connection as well as when SendPacket reports failure, so the caller
        // needs only the one check.
        return c && c->SendPacket(packet, n);
    };
    l.clickWebWindow = [](int control) {
        // The control number goes in as the click's parameter, so the window handles it in the
        // same place as a click on one of its own buttons.
        if (InterWeb* w = WebWindow())
            w->OnMessage(UiMessageKind::kClick, control, 0);
    };
    l.openShopPage = [](int frameKind, const char* address, int width, int height) {
        if (InterWeb* w = WebWindow())
            w->OpenPaymentWindow(frameKind, address, width, height);
    };
    // The preview sits beside the mall: the mall leaves its frame to it.
    l.previewShown = [](platform::window::RECT* frame) {
        InterWeb* w = WebWindow();
        if (!w || !w->preview || !w->preview->IsShown() || !w->preview->frame)
            return false;
        // The frame keeps a position and a size while the RECT takes edges: x 100, y 50, width 230
        // and height 600 become 100, 50, 330, 650. On the false path above, the caller's RECT is
        // left as it was.
        const InterWindow* f = w->preview->frame;
        *frame = {f->x, f->y, f->x + f->width, f->y + f->height};
        return true;
    };
    // The payment windows and the preview are frames of their own, drawn by the window manager
    // over the movie.
    l.drawOverMovie = [] {};
    l.setWebViewOpen = [](bool open) { WebViewOpenFlag() = open; };
    l.restoreCursor = [] {
        SetCursorMode(0);
        UiShell().SetStandardCursor();
        // Focus goes back to the main window, so that keys reach the game again and not the page
        // that held them.
        platform::window::SetFocus(platform::window::kMainWindowHandle);
    };
}

InterWebShop* ShopPrompt() {
    return g_pIFManager ? dynamic_cast<InterWebShop*>(g_pIFManager->Window(S::kInterWebShop))
                        : nullptr;
}

InterPcRoomBenefit* PcRoomButton() {
    return g_pIFManager
               ? dynamic_cast<InterPcRoomBenefit*>(g_pIFManager->Window(S::kInterPcRoomBenefit))
               : nullptr;
}

// Null before there is a local player, and also when the player object is not a Pinokio; callers
// must check.
Pinokio* Own() {
    LocalPlayerLink* p = LocalPlayer();
    return p ? dynamic_cast<Pinokio*>(p->PlayerObject()) : nullptr;
}

bool ItemByte(uint64_t item, size_t offset, int* value) {
    // An unknown item leaves *value untouched, so callers must look at the result before they use
    // the value.
    const ItemRecord* r = FindItemRecord(item);
    if (!r)
        return false;
    *value = r->U8(offset);
    return true;
}

void InstallPageLinks() {
    WebWindowLinks& l = WebWindowWorld();
    l.currentMap = [] {
        // The link is fetched inside the lambda and not when it is installed, so InterfaceWorld
        // may be filled later; until then the map reads as 0.
        const auto& f = InterfaceWorld().currentMap;
        return f ? f() : 0;
    };
    l.personalShopBusy = [] { return IsPersonalShopBusy(); };
    l.abilityResetMode = [] {
        const auto& f = InterfaceWorld().abilityResetMode;
        return f && f();
    };
    l.systemLine = [](int text, int channel) {
        if (g_pIFManager)
            g_pIFManager->AddSysMessage(text, channel);
    };
    // Id and key pass through the mall's links, so the pages and the mall identify the same
    // account. Both tables are read at call time, which leaves the order of installing them free.
    l.loginId = [] { return WebMall().accountId ? WebMall().accountId() : std::string(); };
    l.webKey = [] { return WebMall().memberCode ? WebMall().memberCode() : std::string(); };
    l.ownLevel = [] { return static_cast<int>(OwnCharacterInfo().level); };
    l.ownName = [] { return std::string(OwnCharacterInfo().name); };
    l.serverNumber = [] { return static_cast<int>(Login().serverId); };
    l.channel = [] { return static_cast<int>(Login().channelIndex); };
    l.ownGender = [] {
        Pinokio* me = Own();
        // 0 stands for no own character, which is neither of the preview's genders (1 male, 2
        // female).
        return me ? static_cast<int>(me->m_look.bodyKind) : 0;
    };
    l.itemGender = [](uint64_t item, int* gender) {
        return ItemByte(item, kItemGenderOffset, gender);
    };
    WebPreviewLinks& p = WebPreviewWorld();
    // This copies the function as it is now, so l.ownGender has to be assigned above this line; an
    // empty one would be copied just as quietly.
    p.ownGender = l.ownGender;
    p.ownClass = [] { return static_cast<int>(OwnCharacterInfo().job); };
    p.itemKind = [](uint64_t item, int* kind) { return ItemByte(item, kItemKindOffset, kind); };
    p.ownLook = [] {
        // A fresh snapshot for each call, starting from the struct's defaults. The look bytes are
        // the exception: own.look only points at the character's record, so it shows later changes
        // and must not outlive that record.
        PreviewOwnLook own;
        const CharacterInfo& info = OwnCharacterInfo();
        own.look = info.look;
        own.colour = info.looks2;
        own.costumeView = Options().wCostumeView;
        own.specialLook = Options().bSpecialLook;
        own.style = info.looks3;  // the character record's style byte
        // The record's outfit byte is the head the model is built with; its grade byte is the
        // flag the characters dress that head by (a graded head wears the cover of its grade).
        own.hair = info.looks1;
        own.headCover = info.grade != 0;
        // The hair codes come from the live character and not from the record. Without one they
        // stay 0, which also means that no hairdressing style is worn.
        if (LookCharacter* me = looks::Own()) {
            own.hairCode = me->HairCode();
            own.secondHair = me->SecondCode();
            own.hairMode = me->HairChanged();
        }
        return own;
    };
    // The address of the one shared model is handed out, so the receiver must not delete it.
    p.model = [] { return &ManagerWebPreviewModel(); };
    p.terrainMessage = [](int kind) {
        if (OBJECT* terrain = CurrentTerrainObject())
            terrain->OnMessage(kind, 0, 0);
    };

    WebShopLinks& w = WebShopWorld();
    w.ownState = [](uint32_t* entered) {
        // The tick is written even without an own character; the state is then 0, so the prompt's
        // wait does not apply.
        Pinokio* me = Own();
        *entered = PinokioShared().deathTick;
        return me ? static_cast<int>(me->m_deathState) : 0;
    };
    // The prompt subtracts the death tick from this value, so both have to come from the same
    // millisecond clock.
    w.nowMs = [] { return platform::base::GetTickCount(); };
    w.webWindow = [] { return WebWindow(); };
}

// The static casts below rely on the window being the one that build made here; a different class
// in build needs the other operations changed with it.
InterfaceWindowOps ShopPromptOps() {
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions&) -> OBJECT* {
        return new InterWebShop(&manager);
    };
    ops.toggle = [](OBJECT* window, int on) { static_cast<InterWebShop*>(window)->Show(on != 0); };
    // The result tells whether the prompt was open and has now been closed, so a hidden prompt
    // answers false.
    ops.escape = [](OBJECT* window, int) {
        return static_cast<InterWebShop*>(window)->CloseIfShown();
    };
    ops.query = [](OBJECT* window, InterfaceQuery query, intptr_t) -> intptr_t {
        if (query == InterfaceQuery::kShown)
            return static_cast<InterWebShop*>(window)->IsShown() ? 1 : 0;
        return 0;
    };
    return ops;
}

InterfaceWindowOps PcRoomOps() {
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions&) -> OBJECT* {
        return new InterPcRoomBenefit(&manager);
    };
    ops.toggle = [](OBJECT* window, int on) {
        auto* b = static_cast<InterPcRoomBenefit*>(window);
        if (on)
            b->Show();
        else
            b->Hide();
    };
    ops.query = [](OBJECT* window, InterfaceQuery query, intptr_t) -> intptr_t {
        if (query == InterfaceQuery::kShown)
            return static_cast<InterPcRoomBenefit*>(window)->IsShown() ? 1 : 0;
        return 0;
    };
    return ops;
}

void InstallHudLinks() {
    HudActionLinks& h = HudActions();
    h.pcRoomWindowRect = [](int* rect) {
        InterPcRoomBenefit* b = PcRoomButton();
        if (!b || !b->IsShown())
            return false;
        const InterWindow* f = b->GetFrame();
        // Position and size, not edges as in previewShown; the caller provides room for four ints,
        // which stay untouched when the button is hidden.
        rect[0] = f->x, rect[1] = f->y, rect[2] = f->width, rect[3] = f->height;
        return true;
    };
    // Asks whether the prompt has been built, not whether it is on the screen.
    h.webShopExists = [] { return ShopPrompt() != nullptr; };
    h.showWebShop = [] {
        if (InterWebShop* s = ShopPrompt())
            s->Show(true);
    };
    // The Flash mall holds the HUD's clicks while it is open.
    h.clicksBlocked = [] {
        InterWeb* w = WebWindow();
        return w && w->IsFlashMallOpen();
    };
    ManagerMessages().openWebPage = [](int kind) {
        if (InterWeb* w = WebWindow())
            w->OpenPage(kind, nullptr, 0);
    };
    ManagerMessages().openWebMall = [](int value) {
        if (InterWeb* w = WebWindow()) {
            // The server's mark and value are set before the page opens, so OpenPage already runs
            // with them in place.
            w->SetMallOpenedByServer(true, value);
            w->OpenPage(WebPageKind::kMallOpen, nullptr, value);
        }
    };
    OptionWindow().openWebPage = [](int kind) {
        if (InterWeb* w = WebWindow())
            w->OpenPage(kind, nullptr, 0);
    };
    OptionWindow().webViewShown = [] {
        InterWeb* w = WebWindow();
        // Either form counts as shown: an ordinary page or the Flash mall.
        return w && (w->IsOpen() || w->IsFlashMallOpen());
    };
    TextLinkLinks().openPage = [](int mode, const char* page, int flag) {
        InterWeb* w = WebWindow();
        if (!w)
            return false;
        w->OpenPage(mode, page, flag);
        // True means that the page was handed to the web window, not that it has loaded.
        return true;
    };
    // A main window moved in windowed mode: the page's browser goes along.
    BrowserShell().webWindowAttached = [] {
        InterWeb* w = WebWindow();
        // Without a browser there is nothing to move, and the caller learns that from the false
        // result.
        if (!w || !w->browser)
            return false;
        w->UpdateBrowserPosition();
        return true;
    };
    MiniMapWorld().webBarOpen = [] {
        InterWeb* w = WebWindow();
        return w && w->IsOpen();
    };
    ToolTipBoxLinks().flashMallOpen = [] {
        InterWeb* w = WebWindow();
        return w && w->IsFlashMallOpen();
    };
}

InterfaceWindowOps WebOps() {
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions&) -> OBJECT* {
        return new InterWeb(&manager);
    };
    // The personal shop opens with the web pages closed: each of the two bars that is shown
    // closes its page.
    ops.closeAll = [](OBJECT* window, int) {
        auto* w = static_cast<InterWeb*>(window);
        // Visibility is read again at each turn, so when closing the first bar's page also hides
        // the second bar, no second close is sent.
        for (InterWindow* bar : {w->webBar, w->titledBar})
            if (bar && bar->visible)
                w->OpenPage(WebPageKind::kClose, nullptr, 0);
    };
    ops.query = [](OBJECT* window, InterfaceQuery query, intptr_t) -> intptr_t {
        // For this slot, shown means the Flash mall alone; an open page bar still answers 0.
        if (query == InterfaceQuery::kShown)
            return static_cast<InterWeb*>(window)->IsFlashMallOpen() ? 1 : 0;
        return 0;
    };
    return ops;
}

}  // namespace

// Reader and writer in one: the reference leads to the single flag, which starts false and which
// the mall's setWebViewOpen link assigns through.
bool& WebViewOpenFlag() {
    static bool open = false;
    return open;
}

void InstallWebWindow() {
    RegisterInterfaceWindow(S::kInterWeb, WebOps());
    // While a page is open the wheel belongs to the try-on preview (which zooms only when shown).
    InterfaceShell().webWheel = [](int delta) {
        InterWeb* w = WebWindow();
        if (!w || !w->IsOpen())
            return false;
        if (w->preview)
            w->preview->OnWheel(delta);
        // The wheel counts as used even when there is no preview, so it does not also act on
        // something behind the open page.
        return true;
    };
    RegisterInterfaceWindow(S::kInterWebShop, ShopPromptOps());
    RegisterInterfaceWindow(S::kInterPcRoomBenefit, PcRoomOps());
    LoadWebPageSettingsFromEnvironment();
    InstallMallLinks();
    InstallPageLinks();
    InstallHudLinks();
    // The exit dialog closes the mall with the rest of the web window.
    ExitWindow().closeWebWindow = [] {
        if (InterWeb* w = WebWindow())
            w->OpenPage(WebPageKind::kMallClose, nullptr, 0);
    };
    MiniMapWorld().flashMallOpen = [] {
        InterWeb* w = WebWindow();
        return w && w->IsFlashMallOpen();
    };
    ImeLinks ime;
    ime.flashMallTakes = [](uint32_t message, uintptr_t w, intptr_t l) {
        // The tests run from left to right: the movie gets a message only in the game scene and
        // with the mall open, and web->flash is not touched before that. The message counts as
        // taken only if the movie says so.
        if (SceneControl().sceneState != SceneState::kInGame)
            return false;
        InterWeb* web = WebWindow();
        return web && web->IsFlashMallOpen() && web->flash->OnWindowMessage(message, w, l);
    };
    // The links are moved out here, so ime must not be used after this line.
    AddImeLinks(std::move(ime));
}
