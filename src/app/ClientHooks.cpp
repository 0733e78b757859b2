/*
 * The virtual calls of the frame loop, the start-up and the network code become calls on the scene
 * controller, the game connection, the fonts, the glow functions and several link tables. Apart
 * from the model link, which is called directly, a link is tested before use, so an unfilled one
 * makes its hook do nothing or answer false or empty. Shutdown takes two calls with the destroy
 * broadcast between them: ShutdownSceneResources sets the window manager aside, and
 * ShutdownSceneManagers deletes it. A change of scene does the same through WindowManagerObject
 * and ReplaceWindowManager. Nothing is reached through the installed hooks until
 * InstallClientHooks has registered the three objects.
 */
#include "app/ClientHooks.h"

#include <cstring>
#include <memory>

#include "app/AppTimer.h"
#include "app/CDirectInput.h"
#include "app/CDirectX.h"
#include "app/CTextureFont.h"
#include "app/EffectShellLink.h"
#include "app/NpcShellLink.h"
#include "app/WeatherLink.h"
#include "app/Cursor.h"
#include "app/ExitDialogLink.h"
#include "app/ItemActionLink.h"
#include "app/GlowPostProcess.h"
#include "app/ImeView.h"
#include "app/KeyHandler.h"
#include "app/MapShellLink.h"
#include "app/ModelLink.h"
#include "app/ProcControl.h"
#include "app/RenderObjectToTexture.h"
#include "app/SceneLoading.h"
#include "app/SoundMgr.h"
#include "app/TRfont.h"
#include "core/VertexBuffer.h"
#include "framework/GameGlobals.h"
#include "framework/Log.h"
#include "framework/OBJECT.h"
#include "framework/ObjectList.h"
#include "framework/OptionsRecord.h"
#include "net/CLSock.h"
#include "net/CharParser.h"
#include "net/HeaderOnlyRequest.h"
#include "net/PacketDispatcher.h"
#include "framework/LinkTables.h"

namespace {

// The world's single managers, deleted before the destroy broadcast in this order.
constexpr int32_t kWorldManagersInShutdownOrder[] = {
    ObjectClassId::kTextureManager,   ObjectClassId::kInterTextureManager,
    ObjectClassId::kMapObjectManager, ObjectClassId::kTerrain,
    ObjectClassId::kOctree,           ObjectClassId::kWaterManager,
};

constexpr const char* kLabelFontFace = "Arial";
constexpr int kLabelFontHeight = 12;
constexpr int kLabelFontFlags = 1;

// Owned here and lent out raw by LabelFont(), so a pointer kept across LabelFontRelease or
// DeleteLabelFont dangles.
std::unique_ptr<CTextureFont> g_labelFont;
// The window manager taken out of the object table before the shutdown's destroy broadcast, so
// that it outlives every window the broadcast deletes.
OBJECT* g_shutdownWindowManager = nullptr;

// Takes the object out of its object-table slot (it keeps living); false when it is not there.
bool TakeOutOfObjectTable(OBJECT* o) {
    // The range test must precede the lookup, and the lookup must give back this very object: a
    // stale slotIndex may name a slot that now holds another object, which would otherwise lose
    // its entry.
    if (!o || o->slotIndex < 0 || o->slotIndex >= kObjectListSize ||
        ObjectAt(o->slotIndex) != o)
        return false;
    // From here a walk of the table no longer finds the object, so the caller has to see to its
    // deletion.
    SetObjectSlot(o->slotIndex, nullptr);
    return true;
}

}  // namespace

// The table is a function-local static, built on the first call, so it is ready for whichever file
// asks first, even during static initialization.
InterfaceShellLink& InterfaceShell() {
    static InterfaceShellLink link;
    return link;
}

BrowserShellLink& BrowserShell() {
    static BrowserShellLink link;
    return link;
}

CTextureFont* LabelFont() {
    return g_labelFont.get();
}

// --- ClientShellHooks ---

void ClientShellHooks::RefreshCursor() {
    RefreshCursorMode();
}

void ClientShellHooks::ResetPacketInterval() {
    PacketCounter() = 0;
}

bool ClientShellHooks::HasGameConnection() {
    return GameConnection() != nullptr;
}

void ClientShellHooks::ReceiveTick() {
    // The connection is null before one is made and again once shutdown has cleared it; the tick
    // then does nothing.
    if (CLSock* c = GameConnection())
        c->PollNetworkEvents();
}

void ClientShellHooks::SceneTick() {
    SceneControl().Process();
}

void ClientShellHooks::ReleaseTextScratch() {
    if (TRfont* font = MainTextFont())
        font->ReleaseScratch();
}

void ClientShellHooks::SendGamePacket(uint16_t opcode) {
    SendHeaderOnly(opcode);
}

// The parser's kind-8 message with 255 every frame; it runs VisibilityScan once a second.
void ClientShellHooks::CharParserScan() {
    CharParserFrameTick();
}

bool ClientShellHooks::CreateGlowTargets(int level) {
    // Without a DirectX object the answer is false and nothing is created. The leading :: is
    // needed because the member of the same name hides the free function.
    return DirectX() && ::CreateGlowTargets(*DirectX(), level);
}

void ClientShellHooks::ReleaseGlowTargets() {
    if (DirectX())
        ::ReleaseGlowTargets(*DirectX());
}

void ClientShellHooks::BeginGlowFrame() {
    if (DirectX())
        ::BeginGlowFrame(*DirectX());
}

void ClientShellHooks::FinishGlowFrame() {
    if (DirectX())
        ::FinishGlowFrame(*DirectX());
}

void ClientShellHooks::CreateGlowEffect() {
    if (DirectX())
        ::CreateGlowEffect(*DirectX());
}

// Here the :: also prevents endless recursion: the free function has the same name and no
// arguments, so a plain call would be this member calling itself. The same holds for
// GlowEffectReset, ReleaseGlowEffect, ReleaseShadowTargets and SetArrowCursor.
void ClientShellHooks::GlowEffectLost() {
    ::GlowEffectLost();
}

void ClientShellHooks::GlowEffectReset() {
    ::GlowEffectReset();
}

void ClientShellHooks::ReleaseGlowEffect() {
    ::ReleaseGlowEffect();
}

void ClientShellHooks::ReleaseShadowTargets() {
    ::ReleaseShadowTargets();
}

// May be called repeatedly: the font object is made on the first call, or on the first after a
// release, and later calls only hand it the device.
void ClientShellHooks::LabelFontInit(platform::gfx::IDirect3DDevice9* device) {
    if (!g_labelFont)
        g_labelFont =
            std::make_unique<CTextureFont>(kLabelFontFace, kLabelFontHeight, kLabelFontFlags);
    g_labelFont->InitDeviceObjects(device);
}

void ClientShellHooks::LabelFontRelease() {
    if (!g_labelFont)
        return;
    // The device objects go while the font still exists to release them; the reset then makes
    // LabelFont() return null until the next LabelFontInit.
    g_labelFont->DeleteDeviceObjects();
    g_labelFont.reset();
}

void ClientShellHooks::DeleteLabelFont() {
    // The device release deletes the font first; one that outlived it lets go of its device
    // objects before it goes.
    if (g_labelFont)
        g_labelFont->Destroy();
    g_labelFont.reset();
}

void ClientShellHooks::DeleteMainFont() {
    DeleteMainTextFont();
}

void ClientShellHooks::DeleteIme() {
    // Either may be null, as deleting a null pointer does nothing.
    delete TheIme();
    delete TheImeView();
}

bool ClientShellHooks::MouseWheel(int delta) {
    // The web window's item preview and the quest window's page scroll come first; a turn
    // neither takes moves the total, which zooms the camera.
    const InterfaceShellLink& windows = InterfaceShell();
    // Walks pointers to the two links, so the functions are not copied. The first that returns
    // true ends the turn, and the second is then not asked; an unfilled link is passed over.
    for (const auto* take : {&windows.webWheel, &windows.questWheel})
        if (*take && (*take)(delta))
            return true;
    // The old total must be saved before the addition, so that the difference of the two is this
    // turn. With a total of 240 and a delta of 120, the previous total becomes 240 and the total
    // 360. A turn that a window took changes neither.
    PrevMouseWheelTotal() = MouseWheelTotal();
    MouseWheelTotal() += delta;
    return false;
}

void ClientShellHooks::SetArrowCursor() {
    ::SetArrowCursor();
}

std::vector<platform::gfx::RECT> ClientShellHooks::BrowserWindowRects() {
    const auto& f = BrowserShell().coveredRects;
    return f ? f() : std::vector<platform::gfx::RECT>{};
}

bool ClientShellHooks::WebWindowAttached() {
    const auto& f = BrowserShell().webWindowAttached;
    return f && f();
}

void ClientShellHooks::UpdateBrowserPositions() {
    if (const auto& f = BrowserShell().applyPendingMoves)
        f();
}

void ClientShellHooks::ShutdownSceneResources() {
    // The weather controller is in no object-table slot, so the destroy broadcast would miss it
    // and its snow would outlive the device.
    if (SceneLinks().deleteWeather)
        SceneLinks().deleteWeather();
    ShutdownLoadingScreen();
    LogLine("Clear !");
    LogLine("Mp3Clear !");
    // The global pointer is cleared right after the delete, so that later callers,
    // DeleteMusicPlayerWindow among them, do not meet a deleted window.
    delete MusicPlayerWindow();
    SetMusicPlayerWindow(nullptr);
    CLSock* connection = GameConnection();
    // Cleared before the delete: code that runs during the connection's destruction and asks for
    // GameConnection() gets null instead of a half-destroyed object.
    SetGameConnection(nullptr);
    delete connection;
    ::ClearKeyHandlers();
    // The parser is only unregistered, not deleted, so the destroy broadcast passes it by. A null
    // parser is accepted and changes nothing.
    TakeOutOfObjectTable(CharParserObject());
    // Deletes the first object found of each class, in the array's order; a class with no object
    // gives null, which delete ignores.
    for (int32_t cls : kWorldManagersInShutdownOrder)
        delete FindFirstObjectOfClass(cls);
    LogLine("MapObjects Clear !");
    OBJECT* windows = FindFirstObjectOfClass(ObjectClassId::kWindowManager);
    // Remembered only if it really left the table. A manager still registered would be deleted by
    // the broadcast and then a second time by ShutdownSceneManagers.
    if (TakeOutOfObjectTable(windows))
        g_shutdownWindowManager = windows;
}

void ClientShellHooks::ShutdownSceneManagers() {
    // Belongs after the destroy broadcast, when the windows that needed the manager are gone. The
    // pointer is null if none was set aside, and is cleared so that a second call deletes nothing.
    delete g_shutdownWindowManager;
    g_shutdownWindowManager = nullptr;
    if (InterfaceShell().releaseDeviceObjects)
        InterfaceShell().releaseDeviceObjects();
    ::ClearKeyHandlers();
    if (SceneLinks().releaseInterScene)
        SceneLinks().releaseInterScene();
    // Whoever still holds the effect registry, it lets go of its buffers before the device.
    if (EffectShellLinks().releaseEffectResources)
        EffectShellLinks().releaseEffectResources();
}

void ClientNetHooks::MarkNpcChecked(OBJECT* npc, uint32_t tick) {
    if (NpcShellLinks().markChecked)
        NpcShellLinks().markChecked(npc, tick);
}

void ClientNetHooks::ClearSharedVertexBuffers() {
    if (EffectShellLinks().returnWorldEffectResources)
        EffectShellLinks().returnWorldEffectResources();
}

bool ClientShellHooks::MapFogColor(platform::gfx::D3DCOLOR* color) {
    const MapShellLinkSet& links = MapShellLinks();
    // The caller must test the result before reading the colour: with no link filled, nothing is
    // written to it.
    return links.fogColour && links.fogColour(color);
}

// The shell applies the view distance on entry, after a device reset and after a screen
// change: the frustum keeps its plane until the options are confirmed.
void ClientShellHooks::ApplyViewDistance() {
    if (const auto& apply = MapShellLinks().applyViewDistance)
        apply(1);
}

void ClientShellHooks::MessengerSocketNotify(uintptr_t w, intptr_t l) {
    if (const auto& notify = InterfaceShell().messengerNotify)
        notify(w, l);
}

bool ClientShellHooks::OptionsWindowRefreshResolutions() {
    const auto& refresh = InterfaceShell().refreshResolutions;
    return refresh && refresh();
}

void ClientShellHooks::RefreshTerrainAroundPlayer() {
    if (const auto& refresh = MapShellLinks().refreshAroundPlayer)
        refresh();
}

void ClientShellHooks::ModelSetDevice(platform::gfx::IDirect3DDevice9* device) {
    GetModelLink().SetDevice(device);
}

void ClientShellHooks::ModelRestore() {
    GetModelLink().Restore();
}

void ClientShellHooks::ModelInvalidate() {
    GetModelLink().Invalidate();
}

void ClientShellHooks::DeleteModelManager() {
    GetModelLink().DeleteManager();
}

void ClientShellHooks::DeleteAddOnManager() {
    GetModelLink().DeleteAddOnManager();
}

void ClientNetHooks::DeleteModelAddOnManager() {
    GetModelLink().DeleteAddOnManager();
}

void ClientNetHooks::ClearModelCaches() {
    GetModelLink().ClearCaches();
}

void ClientNetHooks::ResetSceneValues() {
    if (const auto& reset = MapShellLinks().resetSceneValues)
        reset();
}

// --- ClientStartupHooks ---

void ClientStartupHooks::CreateModelManager() {
    GetModelLink().CreateManager();
}

void ClientStartupHooks::CreateImeView() {
    // The test keeps a second view from being made. Nothing here holds the new object; DeleteIme
    // reaches it through TheImeView().
    if (!TheImeView())
        new CImeView;
}

void ClientStartupHooks::SceneInit() {
    // Screenshots go below the install root, known from step 2 on.
    std::string root = InstallRoot();
    // Strips all trailing separators, so "C:\game\\" becomes "C:\game". The empty() test comes
    // first because back() on an empty string is undefined. A root with nothing left becomes ".",
    // the current directory.
    while (!root.empty() && (root.back() == '\\' || root.back() == '/'))
        root.pop_back();
    SetCaptureRoot(root.empty() ? std::string(".") : root);
    SceneControl().Init(0);
}

void ClientStartupHooks::SetSceneState(int state) {
    SceneControl().SetState(state);
}

void ClientStartupHooks::SceneProcess() {
    SceneControl().Process();
}

bool ClientStartupHooks::LoginWindowExists() {
    // Both conditions count: in the login state with no scene object yet, the answer is still
    // false.
    return SceneControl().sceneState == SceneState::kLogin && SceneControl().sceneObject;
}

void ClientStartupHooks::ShowLoginNotice(int kind, int value) {
    if (SceneLinks().showLoginNotice)
        SceneLinks().showLoginNotice(kind, value);
}

void ClientStartupHooks::CreateFullScreenQuad(const char* name, const uint8_t* vertices, int count,
                                              int stride, uint32_t fvf) {
    CDirectX* app = DirectX();
    if (!app || !name || !vertices || count <= 0 || stride <= 0)
        return;
    auto& pool = app->videoPools.vertexBufferPool;
    // Buffers are shared by name, so a second call with the same name finds the first one's buffer
    // and creates a new one only if there is none.
    rozu::cVertexBuffer* vb = pool.FindResource(name);
    if (!vb)
        vb = pool.CreateResource(name);
    if (!vb)
        return;
    // A buffer without vertices has just been made and gets its storage here; one that already has
    // them keeps its storage and only has its contents rewritten below.
    if (vb->VertexCount() == 0)
        vb->Create(static_cast<uint16_t>(count), static_cast<uint32_t>(stride), 0, fvf, nullptr);
    // A failed lock returns null; the contents then stay as they were, and there is nothing to
    // unlock.
    if (void* p = vb->Lock(rozu::kLockModeWrite, 0, static_cast<uint16_t>(count))) {
        std::memcpy(p, vertices, static_cast<size_t>(count) * static_cast<size_t>(stride));
        vb->Unlock();
    }
}

// --- ClientNetHooks ---

void ClientNetHooks::EnsureWeatherController() {
    if (WeatherLinks().ensureController)
        WeatherLinks().ensureController();
}

void ClientNetHooks::SetWeather(int snow) {
    if (WeatherLinks().setWeather)
        WeatherLinks().setWeather(snow);
}

bool ClientNetHooks::QuitRequested() {
    const auto& f = ExitDialogLinks().quitRequested;
    return f && f();
}

void ClientNetHooks::OpenInterExit(int reason) {
    if (const auto& f = ExitDialogLinks().openDisconnectDialog)
        f(reason);
}

// The login-server connection's close marks the quit request once it made the dialog.
bool ClientNetHooks::ExitDialogPending() {
    return QuitRequested();
}

void ClientNetHooks::SetExitDialogPending(bool pending) {
    if (const auto& f = ExitDialogLinks().setQuitRequested)
        f(pending);
}

bool ClientNetHooks::InterfaceManagerExists() {
    const auto& f = ExitDialogLinks().interfaceManagerExists;
    return f && f();
}

void ClientNetHooks::ClearInterfaceManagerPointer() {
    if (const auto& f = ExitDialogLinks().clearInterfaceManagerPointer)
        f();
}

int ClientNetHooks::LoginMode() {
    return SceneControl().subState;
}

void ClientNetHooks::RememberedServer(uint32_t& group, uint32_t& server, std::string& text) {
    // Only the two numbers are remembered; the text always comes back empty, whatever the caller
    // passed in.
    group = SceneControl().reconnect[0];
    server = SceneControl().reconnect[1];
    text.clear();
}

int ClientNetHooks::FramesPerSecond() {
    // The cast drops any fraction, and without a DirectX object the rate reads 0.
    return DirectX() ? static_cast<int>(DirectX()->fps) : 0;
}

bool ClientNetHooks::DeviceLost() {
    return DirectX() && DirectX()->deviceLost;
}

void ClientNetHooks::RestartAppTimer() {
    ApplicationTimer().Start();
}

void ClientNetHooks::RunGameStartStep() {
    if (const auto& f = ExitDialogLinks().gameStartStep)
        f();
}

void ClientNetHooks::ClearItemActionBusy() {
    if (const auto& clear = ItemActionLinks().clearBusy)
        clear();
}

void ClientNetHooks::DeleteMusicPlayerWindow() {
    delete MusicPlayerWindow();
    // Shutdown deletes this window through the same global, so the pointer must be null by then.
    SetMusicPlayerWindow(nullptr);
}

OBJECT* ClientNetHooks::RetainedObject() {
    QuestMovieLink* movie = CurrentQuestMovie();
    return movie != nullptr ? movie->MovieObject() : nullptr;
}

void ClientNetHooks::ClearCurrentTerrain() {
    if (SceneLinks().setCurrentTerrain)
        SceneLinks().setCurrentTerrain(nullptr);
}

void ClientNetHooks::ReleaseGlowTargets() {
    // Goes through Hooks() and not the free function, so the registered shell hooks decide what is
    // released.
    Hooks().ReleaseGlowTargets();
}

OBJECT* ClientNetHooks::CursorObject() {
    return FindFirstObjectOfClass(ObjectClassId::kCursor);
}

OBJECT* ClientNetHooks::WindowManagerObject() {
    // More than a getter: the result is kept for ReplaceWindowManager to delete. It has to be
    // called while the manager is still in the object table; a later call finds null and the old
    // manager is forgotten.
    oldWindowManager_ = FindFirstObjectOfClass(ObjectClassId::kWindowManager);
    return oldWindowManager_;
}

void ClientNetHooks::ClearCursorFields() {
    if (Cursor* c = TheCursor()) {
        c->draggedObject = nullptr;
        c->dragging = 0;
        c->dragSource = -1;
    }
    // The hovered index is kept outside the cursor object, so it is reset even when there is no
    // cursor.
    SetHoveredObjectIndex(kNoSlot);
}

void ClientNetHooks::DisableDeviceResources() {
    Hooks().DisableDeviceResources();
}

// The :: selects the free function; without it this member would call itself endlessly.
void ClientNetHooks::ClearKeyHandlers() {
    ::ClearKeyHandlers();
}

void ClientNetHooks::ReplaceWindowManager() {
    // The dispatcher took the old manager out of the object table before its destroy broadcast;
    // it goes now, and the next one takes its place.
    OBJECT* old = oldWindowManager_;
    // Cleared before the delete, so a second call has no old manager to delete.
    oldWindowManager_ = nullptr;
    // If nothing took the old manager out, it stays in use: old becomes null, the delete does
    // nothing, and the lookup below still finds the manager, so no second one is created.
    if (old && old == FindFirstObjectOfClass(ObjectClassId::kWindowManager))
        old = nullptr;  // still registered: not the one the dispatcher took out
    delete old;
    if (SceneLinks().createWindowManager && !FindFirstObjectOfClass(ObjectClassId::kWindowManager))
        SceneLinks().createWindowManager();
}

void ClientNetHooks::EndImeInput() {
    if (IME* ime = TheIme())
        ime->EndInput();
}

void ClientNetHooks::SetSceneState(int state, int param) {
    SceneControl().SetState(state, param);
}

bool ClientNetHooks::MusicEnabled() {
    // There is no separate switch: a volume of 0 counts as music off, any other value as on.
    return Options().nMusicVolume != 0;
}

void ClientNetHooks::PlayMusic(const char* path, int loops) {
    // Without a sound manager the request is dropped, not kept for later.
    if (SoundMgr* s = SoundMgr::Get())
        s->PlayMusic(path, false, loops);
}

ClientShellHooks& ClientShell() {
    static ClientShellHooks hooks;
    return hooks;
}

ClientStartupHooks& ClientStartup() {
    static ClientStartupHooks hooks;
    return hooks;
}

ClientNetHooks& ClientNet() {
    // The same instance must serve each call, because oldWindowManager_ carries the manager from
    // WindowManagerObject to ReplaceWindowManager.
    static ClientNetHooks hooks;
    return hooks;
}

void InstallClientHooks() {
    // The setters receive bare addresses. The hook objects are function-local statics that live
    // until the process exits, so no one has to delete them.
    SetShellHooks(&ClientShell());
    SetStartupHooks(&ClientStartup());
    SetNetHooks(&ClientNet());
}

// Lists all the fields of InterfaceShellLink by name; the list and the struct in the header are
// kept in step by hand, as for BrowserShellLink below.
CLIENT_LINK_TABLE(InterfaceShellLink, InterfaceShell(), releaseDeviceObjects, refreshResolutions,
                  messengerNotify, webWheel, questWheel);
CLIENT_LINK_TABLE(BrowserShellLink, BrowserShell(), coveredRects, applyPendingMoves,
                  webWindowAttached, navigations);
