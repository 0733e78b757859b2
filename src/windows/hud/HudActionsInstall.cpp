/*
 * Fills the link tables and window slots through which the HUD, the options window and the escape
 * dialog reach the rest of the client. InstallHudActions registers the two windows' operations,
 * then assigns callbacks to the shared link objects. Those callbacks keep no window or player
 * pointer: each looks its owner up when it is called, so an owner may appear, vanish or be
 * replaced between calls. When the owner is absent, a callback does nothing or returns a neutral
 * value such as 0, -1, false or null.
 */
#include "windows/hud/HudActionsInstall.h"

#include <cstring>
#include <string>

#include "app/CDirectX.h"
#include "app/ClientHooks.h"
#include "app/DisplayModes.h"
#include "app/GlowPostProcess.h"
#include "app/MapShellLink.h"
#include "app/ShellHooks.h"
#include "app/SoundMgr.h"
#include "character/Pinokio.h"
#include "character/PinokioFight.h"
#include "framework/DrawLayers.h"
#include "framework/ObjectList.h"
#include "framework/OptionsRecord.h"
#include "net/CharParser.h"
#include "net/GameEntry.h"
#include "net/NetHooks.h"
#include "platform/base/Clock.h"
#include "net/GameEntryLinks.h"
#include "ui/InterWindow.h"
#include "ui/WindowManager.h"
#include "ui/flash/InterWebFlash.h"
#include "windows/chat/InterChat.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/hud/HudActions.h"
#include "windows/hud/HudEntryState.h"
#include "windows/manager/IFManager.h"
#include "windows/hud/InterEscape.h"
#include "windows/hud/InterMAIN.h"
#include "windows/hud/InterOption.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/manager/NpcTalkState.h"
#include "windows/manager/WindowPositions.h"
#include "windows/music/MusicInstall.h"
#include "windows/music/TRjukebox.h"
#include "windows/pregame/LoginInfo.h"
#include "windows/slots/SlotLinks.h"
#include "windows/trade/web/InterWeb.h"
#include "world/region/CMobRegionMng.h"
#include "world/terrain/CTerrain.h"

namespace {

using S = InterfaceWindowSlot;
using Q = InterfaceQuery;

// Null both when there is no local player and when its object is not a Pinokio, so one check
// covers both cases for the callers. The result is meant for the current call and is not stored.
Pinokio* Me() {
    LocalPlayerLink* player = LocalPlayer();
    return player ? dynamic_cast<Pinokio*>(player->PlayerObject()) : nullptr;
}

InterMAIN* Hud() {
    return g_pIFManager ? dynamic_cast<InterMAIN*>(g_pIFManager->Window(S::kInterMAIN)) : nullptr;
}

InterOption* OptionsWindow() {
    return g_pIFManager ? dynamic_cast<InterOption*>(g_pIFManager->Window(S::kInterOption))
                        : nullptr;
}

// The Escape step at which a visible restart box of the options window is hidden.
constexpr int kEscapeOptionsBox = 22;

// The options window's operations. The static_casts rely on the manager passing back the object
// that build made for this same slot.
InterfaceWindowOps OptionOps() {
    InterfaceWindowOps ops;
    // The window gets the saved position and open state as start values, and also the address of
    // that record.
    ops.build = [](IFManager& manager, WindowPositions& positions) -> OBJECT* {
        return new InterOption(positions.options.x, positions.options.y, positions.options.open,
                               &manager, &positions.options);
    };
    ops.toggle = [](OBJECT* window, int) { static_cast<InterOption*>(window)->Toggle(); };
    // Escape: the restart box hides when visible (step 22); at the chain's end (step 24) the
    // unsaved changes are dropped and the window opens or closes.
    ops.escape = [](OBJECT* window, int step) {
        auto* o = static_cast<InterOption*>(window);
        // Only step 22 is told apart; every other step falls through to the revert and toggle
        // below. The Escape chain must therefore call this with no steps except 22 and its last
        // one.
        if (step == kEscapeOptionsBox) {
            InterWindow* box = o->m_pRestartBox;
            // False reports that this step hid nothing; true is returned only after a visible box
            // was put away.
            if (!box || !box->visible)
                return false;
            // The flag is cleared before the window manager is asked, so the box counts as hidden
            // even when there is no manager.
            box->visible = 0;
            if (WindowManager* wm = TheWindowManager())
                wm->HideWindow(box);
            return true;
        }
        o->RevertOptions();
        o->Toggle();
        return true;
    };
    // The personal shop opens with the window closed.
    ops.closeAll = [](OBJECT* window, int) {
        // Toggle would open a closed window, so it is called only when the window is shown.
        auto* o = static_cast<InterOption*>(window);
        if (o->Shown())
            o->Toggle();
    };
    ops.query = [](OBJECT* window, Q query, intptr_t) -> intptr_t {
        if (query == Q::kShown)
            return static_cast<InterOption*>(window)->Shown();
        return 0;
    };
    return ops;
}

// The escape dialog's operations. Its toggle is a request for stage 1 and not a flip, and no
// Escape handler is set for this slot.
InterfaceWindowOps EscapeOps() {
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions&) -> OBJECT* {
        return new InterEscape(&manager);
    };
    ops.toggle = [](OBJECT* window, int) { static_cast<InterEscape*>(window)->SetStage(1, 0); };
    // The personal shop opens with the dialog put away.
    ops.closeAll = [](OBJECT* window, int) {
        // Stage 0 is requested only while the dialog is open, so a dialog that is already closed
        // gets no stage change.
        auto* e = static_cast<InterEscape*>(window);
        if (e->Open())
            e->SetStage(0, 3);
    };
    ops.query = [](OBJECT* window, Q query, intptr_t) -> intptr_t {
        if (query == Q::kShown)
            return static_cast<InterEscape*>(window)->Open();
        return 0;
    };
    return ops;
}

// Turns an option value into glow level and scene tint. Value 0 only resets the tint mode. Any
// other value is mapped to a level first: level 2 gives tint mode 1, any other level gives mode 2.
void ApplyGlow(int value) {
    if (value == 0) {
        SetSceneTintMode(0);
        return;
    }
    const int level = GlowLevelForValue(value);
    SetGlowLevel(level);
    // The targets are created only when they do not exist yet. If creation fails, the new level
    // stays set but the tint mode keeps its former value.
    if (!GlowTargetsCreated() && !Hooks().CreateGlowTargets(level))
        return;
    SetSceneTintMode(level == 2 ? 1 : 2);
}

void FillOptionLinks() {
    OptionWindowLinks& o = OptionWindow();
    o.serverName = []() -> const char* { return Login().serverName; };
    o.entryMap = [] { return static_cast<int>(EntryState().lastEntryMap); };
    // Returns 0 for success and -1 for failure: any negative result of the mode change, as well as
    // a missing application object, becomes -1.
    o.changeScreenMode = [](int resolution, int windowed) {
        CDirectX* app = DirectX();
        if (!app)
            return -1;
        return static_cast<int>(app->ChangeScreenMode(resolution, windowed != 0)) < 0 ? -1 : 0;
    };
    // The caller's array must hold kResolutionEntries flags. Availability is refreshed before the
    // table is read, so the flags are current; without a table every flag is false.
    o.availableResolutions = [](bool* available) {
        if (CDirectX* app = DirectX())
            app->UpdateAvailableResolutions();
        const ResolutionEntry* table = ResolutionTable();
        for (int i = 0; i < kResolutionEntries; ++i)
            available[i] = table && table[i].available;
    };
    o.applyGlow = ApplyGlow;
    o.setVolume = [](int volume, int kind) {
        if (SoundMgr* sound = SoundMgr::Instance())
            sound->SetVolume(volume, kind);
    };
    o.soundUpdate = [] {
        if (SoundMgr* sound = SoundMgr::Instance())
            sound->ApplyVolumes();
    };
    o.stopMusic = [] {
        if (SoundMgr* sound = SoundMgr::Instance())
            sound->StopMusic();
    };
    o.jukeboxVolume = [](int volume) {
        if (TRjukebox* box = TheJukebox())
            box->SetAllVolumes(volume);
    };
    o.jukeboxOpen = [] {
        if (TRjukebox* box = TheJukebox())
            box->Open();
    };
    // With saveFirst the settings are stored before the jukebox closes. The map's music is chosen
    // next from the last entered map, and the volume is applied last.
    o.jukeboxMapMusic = [](bool saveFirst, int volume) {
        TRjukebox* box = TheJukebox();
        if (!box)
            return;
        if (saveFirst)
            box->SaveSettings();
        box->Close();
        box->SetMapMusic(static_cast<int>(EntryState().lastEntryMap));
        box->SetAllVolumes(volume);
    };
    o.clearMapMode = [] { PinokioShared().mapMode = 0; };
    // The link may still be empty; the call is then dropped.
    o.applyViewDistance = [](int keep) {
        if (const auto& apply = MapShellLinks().applyViewDistance)
            apply(keep);
    };
    o.optionsPath = [] { return std::string(kOptionsFileName); };
}

// Gives the HUD its view of the player, the world and the other windows. Without a player, numeric
// reads such as moveState give 0 and actions are ignored.
void FillHudLinks() {
    HudActionLinks& h = HudActions();
    h.playerExists = [] { return Me() != nullptr; };
    // 0xFFFF stands for no target, whether the player is missing or its selected target is
    // negative.
    h.targetIndex = [] {
        Pinokio* me = Me();
        return me && me->m_selectedTarget >= 0 ? static_cast<int>(me->m_selectedTarget) : 0xFFFF;
    };
    // The range check keeps the index within 0 to 9999 before the object list is read.
    h.targetObject = []() -> OBJECT* {
        Pinokio* me = Me();
        if (!me || me->m_selectedTarget < 0 || me->m_selectedTarget >= 10000)
            return nullptr;
        return ObjectAt(static_cast<int>(me->m_selectedTarget));
    };
    h.moveState = [] {
        Pinokio* me = Me();
        return me ? static_cast<int>(me->m_moveState) : 0;
    };
    h.stateValue = [] {
        Pinokio* me = Me();
        return me ? static_cast<int>(me->m_stateValue) : 0;
    };
    // A null character means the own one. An object that is not a Pinokio gives 0 and does not
    // fall back to the player.
    h.side = [](OBJECT* character) {
        auto* p = character ? dynamic_cast<Pinokio*>(character) : Me();
        return p ? static_cast<int>(p->m_warSide) : 0;
    };
    // The player is busy while a dialogue or a service window holds it, or a window holds its
    // movement: no trade and no shop of its own then.
    h.actionLock = [] { return InteractionLock != 0 || MovementLock != 0; };
    // Another character's name and level are those of its record in the character table. A
    // name has at most 14 characters: the 15 bytes end with a terminator even when the record's
    // do not.
    h.characterNameLevel = [](int id, char* name15, int* level) {
        // On false, for a missing parser or a record that is not present, name15 and level are
        // left untouched, so the caller must test the result before using them.
        auto* parser = dynamic_cast<CharParser*>(CharParserObject());
        const PlayerRecordEntry* e = parser ? parser->PlayerEntry(id) : nullptr;
        if (!e || !e->present)
            return false;
        std::memcpy(name15, e->record + CharacterLookRecord::kName, 15);
        name15[14] = 0;
        *level = e->record[CharacterLookRecord::kLevel];
        return true;
    };
    // The own service code is the deployment's (the board's service code).
    h.serviceCode = []() -> const char* { return WebPages().serviceCode.c_str(); };
    h.ownLevel = [] { return static_cast<int>(OwnCharacterInfo().level); };
    h.jobGrade = [] { return static_cast<int>(OwnCharacterInfo().grade); };
    h.command60 = [](int value) {
        if (Pinokio* me = Me())
            me->RequestDropItem(value);
    };
    h.startAttack = [] {
        if (Pinokio* me = Me())
            me->StartAttackOnTarget();
    };
    h.revive = [](int kind) {
        Pinokio* me = Me();
        if (!me)
            return;
        // Kinds 100, 102 and 105 have requests of their own; every other value sends the plain
        // warp request.
        switch (kind) {
            case 100: me->SendWarpRequest100(); break;
            case 102: me->SendWarpRequest102(); break;
            case 105: me->SendWarpRequest105(); break;
            default: me->SendWarpRequest(); break;
        }
    };
    h.setMoveStyle = [](int style) {
        if (Pinokio* me = Me())
            me->SetMoveStyle(style);
    };
    h.setMapMode = [](int mode) { PinokioShared().mapMode = mode; };
    // Returns the attribute bits at the player's ground position, or -1 when the terrain, its
    // regions or the player are missing.
    h.regionAttribute = [] {
        CTerrain* terrain = CurrentTerrain();
        auto* regions = terrain ? dynamic_cast<CMobRegionMng*>(terrain->Regions()) : nullptr;
        Pinokio* me = Me();
        if (!regions || !me)
            return -1;
        uint64_t attributes = 0;
        regions->GetRegionAttributes(me->m_position.x, 0.0f, me->m_position.z, 15, 0, &attributes);
        // The mask keeps the result within 0 to 15, so it cannot be mistaken for -1. Attributes of
        // 0x13, for example, give 3.
        return static_cast<int>(attributes & 15);
    };
    // An empty slot returns false but still writes 0 to both outputs; without a manager they are
    // not written at all.
    h.bagItem = [](int slot, uint64_t* id, uint32_t* use) {
        if (!g_pIFManager)
            return false;
        const auto item = static_cast<uint64_t>(
            g_pIFManager->Query(S::kInterInventory, Q::kItemSlotId, slot));
        *id = item;
        *use = 0;
        return item != 0;
    };
    h.chatEntryBusy = [] {
        return g_pIFManager && g_pIFManager->Query(S::kInterChat, Q::kChatInputActive) != 0;
    };
    h.chatBoxRect = [](int* rect) {
        auto* chat =
            g_pIFManager ? dynamic_cast<InterChat*>(g_pIFManager->Window(S::kInterChat)) : nullptr;
        if (!chat)
            return false;
        chat->GetChatBoxRect(rect);
        return true;
    };
    // The name travels as a pointer inside the query's integer argument, so it must stay valid for
    // the duration of the call.
    h.startWhisper = [](const char* name) {
        if (g_pIFManager && name)
            g_pIFManager->Query(S::kInterChat, Q::kStartWhisper, reinterpret_cast<intptr_t>(name));
    };
    h.miniMapShownMap = [] {
        return g_pIFManager ? static_cast<int>(
                                  g_pIFManager->Query(S::kInterMiniMap, Q::kMiniMapShownMap))
                            : 0;
    };
}

}  // namespace

// Connects everything in this file. Repeating the call assigns the same callbacks again.
void InstallHudActions() {
    RegisterInterfaceWindow(S::kInterOption, OptionOps());
    RegisterInterfaceWindow(S::kInterEscape, EscapeOps());
    FillOptionLinks();
    FillHudLinks();
    FillHudEntryLinks();

    ManagerMessageLinks& m = ManagerMessages();
    m.hudAction = [](int command) {
        InterMAIN* hud = Hud();
        if (!hud)
            return;
        // These numbers are the manager's command codes; a code not listed here is ignored, as is
        // any command while the HUD does not exist.
        switch (command) {
            case 3: hud->SendCommand60(); break;
            case 4: hud->InviteTargetToGuild(); break;
            case 18: hud->SendReady(); break;
            case 20: hud->RequestTrade(); break;
            case 22: hud->InviteTargetToParty(); break;
            case 24: hud->TogglePkMode(); break;
            default: break;
        }
    };
    m.setProgressFramesY = [](bool shown) {
        if (InterMAIN* hud = Hud())
            hud->SetProgressFramesY(shown ? 1 : 0);
    };
    // Three answers: -1 without an options window, 0 with its tip hidden, 1 with it shown.
    m.optionTipVisible = [] {
        InterOption* o = OptionsWindow();
        return o ? (o->TipShown() ? 1 : 0) : -1;
    };
    m.updateOptionTips = [] {
        if (InterOption* o = OptionsWindow())
            o->UpdateTips();
    };
    m.restoreOptions = [] {
        if (InterOption* o = OptionsWindow())
            o->RevertOptions();
    };
    // A right-clicked emote of the action window's emote list is the HUD's emote request.
    SlotHudLinks().sendActionRequest = [](int32_t id) {
        if (InterMAIN* hud = Hud())
            hud->SendEmote(id);
    };
    // A drop or charge request holds the bag's drops back until the server answers the own
    // character's action, or three seconds pass (the HUD's update lets go).
    PinokioFight().setDropBlock = [] {
        if (!g_pIFManager)
            return;
        // The flag and its start time are set together, since the three-second release is measured
        // from that time; a further request restarts it.
        g_pIFManager->m_bBlockDrop = 1;
        BlockDropTime = platform::base::timeGetTime();
    };
    HudWorld().sendReady = [] {
        if (InterMAIN* hud = Hud())
            hud->SendReady();
    };
    // False tells the caller that no options window existed to refresh.
    InterfaceShell().refreshResolutions = [] {
        InterOption* o = OptionsWindow();
        if (!o)
            return false;
        o->UpdateResolutionList();
        return true;
    };
    PinokioWindows().resendGameOptions = [] { SendGameOptionsRequest(); };
    // Both windows are closed by toggling, so each is first asked whether it is shown; otherwise
    // the call would open it.
    WebMall().closeOptionsAndInventory = [] {
        if (InterOption* o = OptionsWindow(); o && o->Shown())
            o->Toggle();
        if (g_pIFManager && g_pIFManager->Query(S::kInterInventory, Q::kShown))
            g_pIFManager->ToggleWindow(S::kInterInventory, kToggleOther);
    };
}
