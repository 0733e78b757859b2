// The composition root as the shipped client runs it: the install functions of every layer (the
// same call the entry point makes), then every upward hook and link table is walked. A slot must
// be filled by its owner, or keep a base behaviour that is real, or be named below as a seam of a
// subsystem not built yet. When an owner lands, its issue moves the slot out of the seam list:
// a seam that became filled fails here just as a filled slot left at its default does.
//
// No test doubles: the hooks looked at are the ones the client installs.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "ClientInstall.h"
#include "windows/trade/premium/InterPremiumCashItem.h"
#include "app/CDirectX.h"
#include "app/CTextureFont.h"
#include "app/EffectShellLink.h"
#include "app/ClientHooks.h"
#include "app/Cursor.h"
#include "app/ImeView.h"
#include "app/ItemActionLink.h"
#include "app/KeyHandler.h"
#include "ui/UiHelpers.h"
#include "app/MapShellLink.h"
#include "app/ModelLink.h"
#include "app/ProcControl.h"
#include "app/RenderObjectToTexture.h"
#include "app/SceneLoading.h"
#include "app/ScrFader.h"
#include "app/ShellHooks.h"
#include "app/WeatherLink.h"
#include "app/SoundMgr.h"
#include "app/Startup.h"
#include "character/Camera.h"
#include "character/CharacterEffects.h"
#include "effect/CEffectManager.h"
#include "effect/ZoneEffects.h"
#include "effect/ManagerParticleLists.h"
#include "character/PinoShowName.h"
#include "framework/ByulhoDataMgt.h"
#include "character/OwnPetHooks.h"
#include "character/Pinokio.h"
#include "character/PinokioFight.h"
#include "npc/TcPet.h"
#include "fakes/LogCapture.h"  // a scratch working directory for the log, no test double
#include "framework/DataHooks.h"
#include "framework/CResourceMgr.h"
#include "framework/DrawLayers.h"
#include "framework/GameGlobals.h"
#include "framework/ObjectList.h"
#include "framework/OptionsRecord.h"
#include "framework/TcComNpcState.h"
#include "model/AniContainer.h"
#include "framework/TQPackManager.h"
#include "net/CLSock.h"
#include "net/CharParser.h"
#include "net/CharParserLinks.h"
#include "net/GameEntryLinks.h"
#include "windows/status/quests/QuestBook.h"
#include "net/MapNumberLink.h"
#include "net/NetHooks.h"
#include "net/PacketDispatcher.h"
#include "platform/base/Clock.h"
#include "platform/base/MessageBox.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/TestControl.h"
#include "platform/window/Window.h"
#include "ui/FeatureRules.h"
#include "ui/InterWindow.h"
#include "ui/UiInstall.h"
#include "ui/UiServices.h"
#include "app/ExitDialogLink.h"
#include "windows/hud/EventBoxes.h"
#include "windows/items/EnhanceCommon.h"
#include "windows/manager/IFManager.h"
#include "windows/hud/InterExit.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/manager/ServerMessages.h"
#include "windows/hud/InterMAIN.h"
#include "windows/hud/InterMiniMap.h"
#include "windows/manager/InterfaceWindows.h"
#include "ui/CTextLinker.h"
#include "ui/InterfaceLinks.h"
#include "ui/InterToolTipBox.h"
#include "framework/MsgTable.h"
#include "ui/NoticeChat.h"
#include "windows/hud/InterNotice.h"
#include "ui/flash/InterWebFlash.h"
#include "ui/web/CWndBrowser.h"
#include "windows/trade/pcstore/InterPCStore.h"
#include "windows/trade/web/InterWeb.h"
#include "windows/trade/web/InterWebPreview.h"
#include "windows/pregame/InterLOGIN.h"
#include "ui/InterWindow.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/SlotLinks.h"
#include "windows/slots/ItemUse.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/hud/HudBuffs.h"
#include "windows/hud/HudActions.h"
#include "windows/hud/HudEntryState.h"
#include "windows/hud/InterEscape.h"
#include "windows/manager/NpcTalkState.h"
#include "windows/npcservice/InstanceDungeon.h"
#include "windows/slots/QuickClass.h"
#include "character/CharacterLinks.h"
#include "world/event/EventNodes.h"
#include "world/map/CMapMng.h"
#include "world/mesh/CMesh.h"
#include "world/mesh/CMeshMng.h"
#include "world/region/CMobRegionMng.h"
#include "world/sky/CSky.h"
#include "world/terrain/TerrainLinks.h"
#include "world/terrain/TerrainNeighbours.h"
#include "character/CBalloonMng.h"
#include "character/CPinoDeburp.h"
#include "character/PinokioAround.h"
#include "windows/chat/InterChat.h"
#include "windows/chat/InterMessenger.h"
#include "windows/chat/SlashCommands.h"
#include "windows/social/couple/CouplePacket.h"
#include "windows/social/couple/InterCouple.h"
#include "windows/social/couple/MarriageWindows.h"
#include "windows/skills/InterAutoPlay.h"
#include "windows/skills/InterInitiateAbility.h"
#include "windows/skills/InterMacro.h"
#include "windows/social/saje/CSajeSystem.h"
#include "windows/hud/HudActions.h"
#include "windows/hud/InterEscape.h"
#include "windows/hud/InterOption.h"
#include "windows/manager/PartyHudLinks.h"
#include "windows/social/InterMyParty.h"
#include "windows/social/InterParty.h"
#include "windows/items/InterInventory.h"
#include "windows/items/BagList.h"
#include "windows/items/ItemResultLinks.h"
#include "windows/items/LooksLinks.h"
#include "windows/items/InterExchange.h"
#include "windows/items/InterSendPackage.h"
#include "windows/social/guild/InterByulho.h"
#include "windows/social/guild/InterMunpaCloth.h"
#include "windows/social/guild/InterMunpaWar.h"
#include "windows/npcservice/InterNpcManufacture.h"
#include "windows/npcservice/InterNPCMunpa.h"
#include "windows/social/InterMunpa.h"
#include "windows/social/InterMail.h"
#include "windows/social/InterWarp.h"
#include "windows/manager/NpcTalkState.h"
#include "windows/npcservice/InterNpc.h"
#include "windows/npcservice/InterNPCBloodBattle.h"
#include "windows/npcservice/InterNPCWarEx.h"
#include "windows/npcservice/InterNPCWarTwo.h"
#include "windows/npcservice/InterNpcWarToogi.h"
#include "windows/npcservice/InterWar.h"
#include "windows/npcservice/InterWarStateMap.h"
#include "framework/WarState.h"
#include "model/D3DModel.h"
#include "npc/CDoor.h"
#include "npc/NPC1.h"
#include "npc/NpcLinks.h"
#include "effect/CFXManager.h"
#include "ui/ButtonClass.h"
#include "ui/MessageUnit.h"
#include "ui/controls/BoxMessage.h"
#include "ui/TextBox.h"
#include "world/map/MapNumbers.h"
#include "windows/npcservice/NpcServiceRegistry.h"
#include "windows/npcservice/WarInstall.h"
#include "windows/npcservice/CBloodBattle.h"
#include "windows/npcservice/InstanceDungeon.h"
#include "windows/skills/InterMugong.h"
#include "windows/slots/MugongClass.h"
#include "windows/status/InterStatus.h"
#include "windows/status/pets/InterPetMenuPopup.h"
#include "windows/status/pets/InterPetQuickslot.h"
#include "windows/status/pets/PetRecords.h"

namespace {

// The subsystems still to come, by name. A seam carries one of these names, optionally followed
// by " (what of it)". When a subsystem lands, its issue takes the name off this list: every slot
// still labelled with it then fails until it is filled. Every subsystem has landed: the list is
// empty, so no slot may stay a seam.
const std::set<std::string>& StillToCome() {
    static const std::set<std::string> names = {};
    return names;
}

// The layers that have landed: a seam that names one of them is a slot whose owner exists.
const std::set<std::string>& LandedLayers() {
    static const std::set<std::string> names = {
        "platform",   "framework",         "core",           "net",
        "app",        "application shell", "ui",             "world",
        "model",      "model manager",     "character",      "characters",
        "interface manager", "main HUD",   "mini map",       "pre-game screens",
        "music player",
        "NPCs",       "pets",              "effects",        "slot controls",
        "item windows", "NPC services",    "wars",           "skills",
        "HUD actions and gauges", "text input",
    };
    return names;
}

// A label that says why a slot is no seam: its default is the real service, or nothing calls it.
constexpr const char kNotASeam[] = "not a seam: ";

bool IsNotASeam(const std::string& label) {
    return label.rfind(kNotASeam, 0) == 0 && label.size() > sizeof kNotASeam;
}

// The subsystem a seam label names: the text before " (".
std::string SeamOwner(const std::string& label) {
    return label.substr(0, label.find(" ("));
}

// Empty when the label is a valid seam label, else why not.
std::string SeamLabelFault(const std::string& label) {
    const std::string owner = SeamOwner(label);
    if (LandedLayers().count(owner))
        return "the seam names \"" + owner + "\", a layer that has landed: fill the slot";
    if (!StillToCome().count(owner))
        return "the seam names \"" + owner + "\", which is not a subsystem still to come";
    return "";
}

enum class Wiring {
    kFilled,  // the client overrides the slot with its owner
    kBase,    // the base class's own body is the real behaviour
    kSeam,    // waits for the named subsystem
};

struct Slot {
    const char* name;
    std::ptrdiff_t index;  // in the vtable
    Wiring wiring;
    const char* seam = "";
};

// Itanium C++ ABI (GCC and Clang on Linux): a pointer to a virtual member function holds one
// plus the function's byte offset in the class's vtable.
template <class C, class F>
std::ptrdiff_t VtableIndex(F C::*member) {
    struct Representation {
        std::uintptr_t ptr;
        std::ptrdiff_t adjust;
    } r{};
    static_assert(sizeof(member) == sizeof(r));
    std::memcpy(&r, &member, sizeof r);
    if ((r.ptr & 1) == 0)
        return -1;
    return static_cast<std::ptrdiff_t>((r.ptr - 1) / sizeof(void*));
}

void* const* Vtable(const void* object) {
    void* const* table = nullptr;
    std::memcpy(&table, object, sizeof table);
    return table;
}

#define FILLED(C, f)                            \
    Slot {                                      \
#f, VtableIndex(&C::f), Wiring::kFilled \
    }
#define BASE(C, f)                            \
    Slot {                                    \
#f, VtableIndex(&C::f), Wiring::kBase \
    }
// A slot whose base body stays because nothing calls it or its default is the service itself.
#define NOT_SEAM(C, f, why)                                \
    Slot {                                                 \
#f, VtableIndex(&C::f), Wiring::kBase, "not a seam: " why \
    }
#define SEAM(C, f, owner)                            \
    Slot {                                           \
#f, VtableIndex(&C::f), Wiring::kSeam, owner \
    }

// The virtual functions declared in the class's body in the header, by name.
std::set<std::string> DeclaredVirtuals(const std::string& header, const std::string& cls) {
    std::ifstream in(std::string(CLIENT_SOURCE_DIR) + "/src/" + header);
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    const size_t start = s.find("class " + cls + " {");
    if (start == std::string::npos)
        return {};
    const size_t end = s.find("\n};", start);
    const std::string body = s.substr(start, end - start);
    std::set<std::string> names;
    static const std::regex decl(R"(virtual\s+[^;{(]*?\b(\w+)\s*\()");
    for (auto it = std::sregex_iterator(body.begin(), body.end(), decl);
         it != std::sregex_iterator(); ++it)
        if ((*it)[1].str() != cls)  // the destructor
            names.insert((*it)[1].str());
    return names;
}

// Checks each slot of the installed object against a default-constructed base object.
template <class Base>
void CheckSlots(const char* cls, const char* header, const Base& installed,
                const std::vector<Slot>& slots) {
    const Base defaults;
    void* const* mine = Vtable(&installed);
    void* const* base = Vtable(&defaults);
    std::set<std::string> listed;
    for (const Slot& s : slots) {
        SCOPED_TRACE(std::string(cls) + "::" + s.name);
        ASSERT_GE(s.index, 0);
        listed.insert(s.name);
        const bool overridden = mine[s.index] != base[s.index];
        switch (s.wiring) {
            case Wiring::kFilled:
                EXPECT_TRUE(overridden) << "left at its default although its owner is linked";
                break;
            case Wiring::kBase:
                EXPECT_FALSE(overridden) << "overridden: list it as filled";
                break;
            case Wiring::kSeam:
                EXPECT_FALSE(overridden)
                    << "filled now: move it out of the seams (" << s.seam << ")";
                EXPECT_EQ(SeamLabelFault(s.seam), "");
                break;
        }
    }
    // A hook added to the class and forgotten here is caught by its name.
    for (const std::string& name : DeclaredVirtuals(header, cls))
        EXPECT_TRUE(listed.count(name)) << cls << "::" << name << " is not in the list";
    EXPECT_FALSE(DeclaredVirtuals(header, cls).empty()) << "cannot read " << header;
}

// The seams of one link table: member name and the subsystem it waits for. Every other member
// must be filled.
struct LinkMember {
    const char* name;
    bool filled;
    const char* seam;  // for an empty member: the subsystem it waits for; null: must be filled
};

void CheckLinks(const char* table, const std::vector<LinkMember>& members) {
    for (const LinkMember& m : members) {
        SCOPED_TRACE(std::string(table) + "." + m.name);
        if (m.seam && IsNotASeam(m.seam)) {
            EXPECT_FALSE(m.filled) << "filled now although named no seam (" << m.seam << ")";
        } else if (m.seam) {
            EXPECT_FALSE(m.filled) << "filled now: move it out of the seams (" << m.seam << ")";
            EXPECT_EQ(SeamLabelFault(m.seam), "");
        } else {
            EXPECT_TRUE(m.filled) << "empty although its owner is linked";
        }
    }
}

class CompositionRoot : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InstallClientLayers(); }
};

// The label rule itself: a seam must name a subsystem still to come; naming a landed layer, or
// something that is no subsystem at all, is a fault the slot tests report.
TEST(SeamLabels, OnlySubsystemsStillToComeMayOwnASeam) {
    const struct {
        const char* label;
        bool valid;
    } cases[] = {
        {"pets", false},
        {"effects (gate effects)", false},
        {"wars (war flag)", false},
        {"HUD actions and gauges (combo picture)", false},
        {"characters", false},
        {"characters (look record)", false},
        {"interface manager", false},
        {"world (terrain)", false},
        {"model manager", false},
        {"pre-game screens", false},
        {"application shell", false},
        {"someone", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SeamLabelFault(c.label).empty(), c.valid) << c.label;
    // A subsystem that has landed is refused as a landed layer, which tells the reader to fill it.
    EXPECT_NE(SeamLabelFault("wars (war flag)").find("has landed"), std::string::npos);
    for (const std::string& name : StillToCome())
        EXPECT_FALSE(LandedLayers().count(name)) << name << " is both landed and still to come";
    EXPECT_TRUE(IsNotASeam("not a seam: nothing calls it"));
    EXPECT_FALSE(IsNotASeam("not a seam: "));
    EXPECT_FALSE(IsNotASeam("pets"));
}

TEST_F(CompositionRoot, TheInstalledHooksAreTheClientsOwn) {
    EXPECT_EQ(&Hooks(), &ClientShell());
    EXPECT_EQ(&StartupSteps(), &ClientStartup());
    EXPECT_EQ(&NetServices(), &ClientNet());
    EXPECT_EQ(&UiShell(), &ClientUi());
    // Owners above the shell that have their own one-owner links.
    EXPECT_NE(MapNumbers(), nullptr) << "the world owns the map number";
}

// The system message boxes go to the client's handler, not to the recorder that answers them
// unseen: the box is in the log (a test program never gets a dialog).
TEST_F(CompositionRoot, MessageBoxesReachTheClientsHandler) {
    fakes::LogCapture scratch;
    platform::base::ClearRecordedMessageBoxes();
    EXPECT_EQ(platform::base::MessageBox("probe text", "probe caption", platform::base::MB_YESNO),
              platform::base::IDYES);
    EXPECT_TRUE(platform::base::RecordedMessageBoxes().empty());
    const std::vector<std::string> lines = scratch.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Message box : probe caption : probe text"),
              lines.end());
}

TEST_F(CompositionRoot, ShellHooksAreFilledOrNamedSeams) {
    using C = ShellHooks;
    CheckSlots<ShellHooks>(
        "ShellHooks", "app/ShellHooks.h", Hooks(),
        {
            FILLED(C, SaveMousePosition),
            FILLED(C, RefreshCursor),
            FILLED(C, ResetPacketInterval),
            FILLED(C, HasGameConnection),
            FILLED(C, ReceiveTick),
            FILLED(C, SceneTick),
            FILLED(C, DispatchKeyEvents),
            FILLED(C, CharParserScan),
            FILLED(C, FlushTextBatch),
            FILLED(C, ReleaseTextScratch),
            FILLED(C, SendGamePacket),
            FILLED(C, ApplyViewDistance),
            FILLED(C, MapFogColor),
            FILLED(C, RefreshTerrainAroundPlayer),
            FILLED(C, CreateGlowTargets),
            FILLED(C, ReleaseGlowTargets),
            FILLED(C, BeginGlowFrame),
            FILLED(C, FinishGlowFrame),
            FILLED(C, CreateGlowEffect),
            FILLED(C, GlowEffectLost),
            FILLED(C, GlowEffectReset),
            FILLED(C, ReleaseGlowEffect),
            FILLED(C, ReleaseShadowTargets),
            FILLED(C, LabelFontInit),
            FILLED(C, LabelFontRelease),
            FILLED(C, DeleteLabelFont),
            BASE(C, CreateVideoPools),
            BASE(C, RestoreDeviceResources),
            BASE(C, DisableDeviceResources),
            BASE(C, DestroyPooledResources),
            BASE(C, ShutdownPools),
            FILLED(C, RestoreMainFont),
            FILLED(C, InvalidateMainFont),
            FILLED(C, DeleteMainFont),
            FILLED(C, ModelSetDevice),
            FILLED(C, ModelRestore),
            FILLED(C, ModelInvalidate),
            FILLED(C, DeleteModelManager),
            FILLED(C, DeleteAddOnManager),
            FILLED(C, ImeViewConsumes),
            FILLED(C, DeleteIme),
            BASE(C, InstallKeyboardHook),  // no system keyboard hook is needed
            FILLED(C, MessengerSocketNotify),
            FILLED(C, OptionsWindowRefreshResolutions),
            FILLED(C, AcquireInput),
            FILLED(C, ClearKeyState),
            FILLED(C, MouseWheel),
            FILLED(C, MarkDoubleClick),
            FILLED(C, SetArrowCursor),
            FILLED(C, WebWindowAttached),
            FILLED(C, BrowserWindowRects),
            FILLED(C, UpdateBrowserPositions),
            FILLED(C, ShutdownSceneResources),
            FILLED(C, ShutdownSceneManagers),
        });
}

TEST_F(CompositionRoot, StartupHooksAreFilledOrNamedSeams) {
    using C = StartupHooks;
    CheckSlots<StartupHooks>("StartupHooks", "app/Startup.h", StartupSteps(),
                             {
                                 BASE(C, InstallCrashReporter),
                                 BASE(C, QueryVideoMemory),
                                 BASE(C, DisableScreenSaver),
                                 BASE(C, GetDirectXVersion),
                                 BASE(C, StartDataTables),
                                 BASE(C, StartScenePictures),
                                 BASE(C, EndScenePictures),
                                 BASE(C, LoadDataTables),
                                 FILLED(C, CreateImeView),
                                 BASE(C, CreateApplication),
                                 BASE(C, CurrentDriverVersion),
                                 BASE(C, FocusMainWindow),
                                 BASE(C, StartNetworking),
                                 BASE(C, RecordHostAddresses),
                                 BASE(C, HideCursor),
                                 FILLED(C, CreateModelManager),
                                 BASE(C, ShowCursorResource),
                                 FILLED(C, SceneInit),
                                 FILLED(C, SetSceneState),
                                 FILLED(C, SceneProcess),
                                 FILLED(C, LoginWindowExists),
                                 FILLED(C, ShowLoginNotice),
                                 FILLED(C, CreateFullScreenQuad),
                                 BASE(C, RunMainLoop),
                             });
}

TEST_F(CompositionRoot, NetHooksAreFilledOrNamedSeams) {
    using C = NetHooks;
    CheckSlots<NetHooks>("NetHooks", "net/NetHooks.h", NetServices(),
                         {
                             FILLED(C, QuitRequested),
                             FILLED(C, OpenInterExit),
                             FILLED(C, ExitDialogPending),
                             FILLED(C, SetExitDialogPending),
                             FILLED(C, InterfaceManagerExists),
                             FILLED(C, LoginMode),
                             FILLED(C, RememberedServer),
                             FILLED(C, FramesPerSecond),
                             FILLED(C, DeviceLost),
                             FILLED(C, RestartAppTimer),
                             FILLED(C, RunGameStartStep),
                             FILLED(C, ClearItemActionBusy),
                             FILLED(C, EnsureWeatherController),
                             FILLED(C, SetWeather),
                             FILLED(C, MarkNpcChecked),
                             FILLED(C, DeleteMusicPlayerWindow),
                             FILLED(C, ResetSceneValues),
                             FILLED(C, RetainedObject),
                             FILLED(C, ClearCurrentTerrain),
                             FILLED(C, ReleaseGlowTargets),
                             FILLED(C, CursorObject),
                             FILLED(C, WindowManagerObject),
                             FILLED(C, ClearCursorFields),
                             FILLED(C, DisableDeviceResources),
                             FILLED(C, ClearKeyHandlers),
                             FILLED(C, ReplaceWindowManager),
                             FILLED(C, ClearInterfaceManagerPointer),
                             FILLED(C, EndImeInput),
                             FILLED(C, ClearModelCaches),
                             FILLED(C, SetSceneState),
                             FILLED(C, ClearSharedVertexBuffers),
                             FILLED(C, MusicEnabled),
                             FILLED(C, PlayMusic),
                             FILLED(C, DeleteModelAddOnManager),
                             NOT_SEAM(C, LocalPlayerPosition, "only the position-report queue asks, and the client makes none"),
                             NOT_SEAM(C, LocalPlayerMoveStyle, "only the position-report queue asks, and the client makes none"),
                         });
}

TEST_F(CompositionRoot, UiHooksAreAllFilledOrReal) {
    using C = UiHooks;
    CheckSlots<UiHooks>("UiHooks", "ui/UiServices.h", UiShell(),
                        {
                            BASE(C, MouseX),
                            BASE(C, MouseY),
                            BASE(C, ScreenWidth),
                            BASE(C, ScreenHeight),
                            FILLED(C, AddKeyHandler),
                            FILLED(C, AddWindowKeyHandler),
                            FILLED(C, LoadInterfaceTexture),
                            BASE(C, UnloadTexture),
                            FILLED(C, ImageFileSize),
                            BASE(C, CursorDraggingSlot),
                            FILLED(C, FrameSeconds),
                            FILLED(C, CancelComposition),
                            FILLED(C, SetStandardCursor),
                        });
}

TEST_F(CompositionRoot, ShellLinkTablesAreFilledOrNamedSeams) {
    const GuildWarLinks& war = GuildWarWorld();
    // The gate flags reach the local player's map-zone marker.
    {
        CMapZoneEff marker;
        war.setGateFlag(1, 1);
        EXPECT_EQ(marker.hide[1], 1);
        war.setGateFlag(1, 0);
        EXPECT_EQ(marker.hide[1], 0);
    }
    // The exit dialog, the manager's messages and the record handlers.
    // The pet's upper layers: the connection, the effects, the party window and the pet windows
    // and the quick-slot bar are linked, and the owner's ground word is the character's.
    EXPECT_TRUE(InterfaceWindowRegistration(InterfaceWindowSlot::kInterMail).build);
    EXPECT_TRUE(InterfaceWindowRegistration(InterfaceWindowSlot::kInterMail).warp);
    EXPECT_TRUE(InterfaceWindowRegistration(InterfaceWindowSlot::kInterMail).closeAll);
    const MailWindowLinks& mail = MailWindow();
    // The write box is refused while an NPC's talk holds the interaction lock.
    const int32_t lock = InteractionLock;
    InteractionLock = 1;
    EXPECT_TRUE(mail.npcServiceBusy());
    InteractionLock = 0;
    EXPECT_FALSE(mail.npcServiceBusy());
    InteractionLock = lock;
    CheckLinks("ShadowLinks",
               {
                   {"character part", ShadowCharacterPart() != nullptr, nullptr},
                   {"model part", ShadowModelPart() != nullptr, nullptr},
                   {"world part", ShadowWorldPart() != nullptr, nullptr},
               });
    const CharacterLink& characters = *ParserLinks().character;
    CheckLinks("single links",
               {
                   {"QuitRequestHandler", QuitRequestHandlerInstalled(), nullptr},
                   {"ModelLink", ModelLinkInstalled(), nullptr},
                   {"ListenerMatrixProvider", GetListenerMatrixProvider() != nullptr, nullptr},
                   {"FaderCameraLink", FaderCameraLinked(), nullptr},
                   {"FaderStateWriter", GetFaderStateWriter() != nullptr, nullptr},
                   {"CharacterLink", typeid(characters) != typeid(CharacterLink), nullptr},
                   {"LocalPlayerModelLink", GetLocalPlayerModelLink() != nullptr, nullptr},
                   {"CameraClip", GetCameraClip() != nullptr, nullptr},
                   {"MapEventProvider", GetMapEventProvider() != nullptr, nullptr},
                   {"QuestMovieProvider", GetQuestMovieProvider() != nullptr, nullptr},
                   {"KeyHandlerRemoval", GetKeyHandlerRemoval() != nullptr, nullptr},
                   {"ModelQueueLink", GetModelQueueLink() != nullptr, nullptr},
                   {"EventMeshAdvance", GetEventMeshAdvance() != nullptr, nullptr},
                   {"TerrainOverlayModeSource", GetTerrainOverlayModeSource() != nullptr,
                    nullptr},
                   {"LoadingServerKindSource", GetLoadingServerKindSource() != nullptr, nullptr},
                   {"FeatureWorld", FeatureWorldInstalled(), nullptr},
                   // The characters' part (zone report, local character) installs the table;
                   // the HUD, PK notice, blood battle and chat toggle keep their defaults.
                   {"TerrainLinks", InstalledTerrainLinks() != nullptr, nullptr},
                   {"PackManagerInstallRoot", TQPackManager::Get().HasInstallRootSource(), nullptr},
                   {"NpcModelBuilder", NpcModelBuilderInstalled(), nullptr},
                   {"TitleTableInstallRoot", ByulhoDataMgt::HasInstallRootSource(), nullptr},
                   // The map's cloth flags and the sky's lens flares.
                   {"ClothFlagFactory", GetClothFlagFactory() != nullptr, nullptr},
                   {"SkyFlareFactory", GetSkyFlareFactory() != nullptr, nullptr},
               });
}

// The parser's character table: every call of the character packets lands on the character.
TEST_F(CompositionRoot, ParserCharacterLinkIsFilled) {
    using C = CharacterLink;
    CheckSlots<CharacterLink>("CharacterLink", "net/CharParserLinks.h", *ParserLinks().character,
                              {
                    FILLED(C, CreateCharacter),
                    FILLED(C, LoadCharacter),
                    FILLED(C, ApplyEquipment),
                    FILLED(C, SetName),
                    FILLED(C, SetGuild),
                    FILLED(C, SetPlateMarks),
                    FILLED(C, SetSide),
                    FILLED(C, CopyValues),
                    FILLED(C, SetTitles),
                    FILLED(C, SetItemBuff),
                    FILLED(C, SetGradeUpEffect),
                    FILLED(C, SetCaption),
                    FILLED(C, SetEffectSet),
                    FILLED(C, SetEffectSetB),
                    FILLED(C, SetStripFlag),
                    FILLED(C, SetGradeEffects),
                    FILLED(C, ResetSecondMoveFlag),
                    FILLED(C, StartSkillAction),
                    FILLED(C, SetMoveMode),
                    FILLED(C, SetMoveStyle),
                    FILLED(C, ShowMeditation),
                    FILLED(C, SetRemainSeconds),
                    FILLED(C, SetCountdownActive),
                    FILLED(C, SetSideMark),
                    FILLED(C, TakeEchoFlag),
                    FILLED(C, DressSide),
                    FILLED(C, Redress),
                    FILLED(C, SetModelScale),
                    FILLED(C, SetRiding),
                    FILLED(C, SetStatusA),
                    FILLED(C, SetStatusB),
                    FILLED(C, SetOnOffFlag),
                    FILLED(C, SetStatusByte),
                    FILLED(C, SetNameColor),
                    FILLED(C, SetMarkC),
                    FILLED(C, GuildIdOf),
                    FILLED(C, SetGuildMark),
                    FILLED(C, SaveGuildMark),
                    FILLED(C, AddDebuffIcon),
                    FILLED(C, RemoveDebuff),
                    FILLED(C, PetOf),
                    FILLED(C, SetPetLink),
                    FILLED(C, PetCommandActive),
                    FILLED(C, ClearPetCommand),
                    FILLED(C, HeightOf),
                    FILLED(C, SetOwnDeath),
                    FILLED(C, StartHitTimer),
                    NOT_SEAM(C, CameraMode, "the camera has no mode word beside its close-up state: the scan runs in its normal mode"),
                    FILLED(C, SelectedCharacterId),
                    FILLED(C, ClearSelectedCharacter),
                              });
}

// The name plates' view of the world: the map numbers, the local player, texts, the shop-sign
// keywords and the show-names switch are the characters' own, the party the party window's; the
// chat colours wait for their window.
TEST_F(CompositionRoot, NamePlateWorldIsFilledOrNamedSeams) {
    using C = NamePlateWorld;
    CheckSlots<NamePlateWorld>("NamePlateWorld", "character/PinoShowName.h", PlateWorld(),
                               {
                                   BASE(C, MapNumber),
                                   BASE(C, ZoneMapNumber),
                                   BASE(C, MapMode),
                                   BASE(C, LocalPlayer),
                                   FILLED(C, PartyPresent),
                                   FILLED(C, IsPartyMember),
                                   BASE(C, Text),
                                   BASE(C, ChatKindColour),  // the speech kinds' colours
                                   BASE(C, CaptionKeywords),
                                   BASE(C, FindCharacter),
                                   BASE(C, ShowNames),
                               });
}

// The links of the world entry, the zone moves and the combat messages: the shell's table is
// installed by InstallApp, the login values by InstallWindows; the others wait for their owners.
TEST_F(CompositionRoot, GameEntryLinksAreFilledOrNamedSeams) {
    EXPECT_TRUE(GameShellLinkInstalled()) << "the shell installs its game-entry table";
    EXPECT_TRUE(LoginValuesLinkInstalled()) << "the login window's values fill it";
    {
        using C = EnterLoadingLink;
        CheckSlots<EnterLoadingLink>(
            "EnterLoadingLink", "net/GameEntryLinks.h", *GameEntryLinks().loading,
            {
                FILLED(C, StartEnterGameLoading),
                FILLED(C, FinishEnterGameLoading),
            });
    }
    {
        using C = OwnCharacterLink;
        CheckSlots<OwnCharacterLink>("OwnCharacterLink", "net/GameEntryLinks.h",
                                     *GameEntryLinks().character,
                                     {
                                         FILLED(C, MakeLocalPlayer),
                                         FILLED(C, CreateCamera),
                                         FILLED(C, SetCameraTarget),
                                         FILLED(C, SetHeight),
                                         FILLED(C, CopyEntryValues),
                                         FILLED(C, SetViewOption),
                                         FILLED(C, SetHiddenQuestFlag),
                                         FILLED(C, StoreEquipmentVersion),
                                         FILLED(C, SetSecondName),
                                         FILLED(C, LookKind),
                                         FILLED(C, SetLookKind),
                                         FILLED(C, MarkLevel),
                                         FILLED(C, MarkNoticeShown),
                                         FILLED(C, ShowMarks),
                                         FILLED(C, MapMode),
                                         FILLED(C, SetMapMode),
                                         FILLED(C, SetMapFlag),
                                         FILLED(C, SetPetWarpFlag),
                                         FILLED(C, PetStateValue),
                                         FILLED(C, ActionInProgress),
                                         FILLED(C, CancelAction),
                                         FILLED(C, SetWarpMarker),
                                         FILLED(C, ResetAfterWarp),
                                         FILLED(C, SetHoldHeight),
                                         FILLED(C, CurrentHeight),
                                         FILLED(C, AddMapAura),
                                         FILLED(C, SendMove),
                                         FILLED(C, RemovePetEffect),
                                         FILLED(C, CreateArrivalEffect),
                                         FILLED(C, AddEffect),
                                         FILLED(C, SetMark),
                                         FILLED(C, DropPendingAttack),
                                         FILLED(C, SetRushFlag),
                                         FILLED(C, SkillActionValue),
                                         FILLED(C, ActionState),
                                         FILLED(C, StartEmote),
                                         FILLED(C, StartMotionNow),
                                         FILLED(C, PreloadMotions),
                                         FILLED(C, ShowHitNumber),
                                         FILLED(C, ShowMarker),
                                         FILLED(C, SetItemMoveStyle),
                                         FILLED(C, Meditation),
                                     });
    }
    {
        using C = EntryMapLink;
        CheckSlots<EntryMapLink>("EntryMapLink", "net/GameEntryLinks.h", *GameEntryLinks().map,
                                 {
                                     FILLED(C, RequestMapLoad),
                                     FILLED(C, SetMapNumber),
                                 });
    }
    {
        using C = EntryInterfaceLink;
        CheckSlots<EntryInterfaceLink>("EntryInterfaceLink", "net/GameEntryLinks.h",
                                       *GameEntryLinks().windows,
                                       {
                                           FILLED(C, ClearRequestPending),
                                           FILLED(C, DeletePendingDialog),
                                           FILLED(C, SendGameOptions),
                                           FILLED(C, SetHudDisplayState),
                                           FILLED(C, ResetGaugeTarget),
                                           FILLED(C, SetRankGrade),
                                           FILLED(C, ClearSelectionValue),
                                           FILLED(C, SetBaseLookValue),
                                           FILLED(C, ClearMinimapTarget),
                                           FILLED(C, SetMiniMap),
                                           FILLED(C, SetWarWindowState),
                                           FILLED(C, CloseWindowsOnWarp),
                                           FILLED(C, CloseTownWindows),
                                           FILLED(C, ResetWar),
                                           FILLED(C, RequestedDestinationMap),
                                           FILLED(C, ClearWarpRequest),
                                           FILLED(C, HideWarPanels),
                                           FILLED(C, ClearCharmFlags),
                                           FILLED(C, TakePendingMove),
                                           FILLED(C, HidePetGauge),
                                           FILLED(C, SetInCombat),
                                           FILLED(C, StartSkillCoolTime),
                                           FILLED(C, RemoveMarkedIcon),
                                           FILLED(C, FindChosic),
                                           FILLED(C, OwnJobSkillIndex),
                                           FILLED(C, AutoPlayWindowExists),
                                           FILLED(C, SetAutoPlayNoHit),
                                           FILLED(C, SetAutoPlayCombat),
                                           FILLED(C, AutoPlayRevived),
                                           FILLED(C, PlayInterfaceSound),
                                           FILLED(C, ModeValue),
                                           FILLED(C, StoredMode),
                                           FILLED(C, SetStoredMode),
                                           FILLED(C, SelectModeButton),
                                           FILLED(C, OwnJobGrade),
                                           FILLED(C, OwnWarValue),
                                           FILLED(C, AddSysMessageNumber),
                                           FILLED(C, StartItemCoolDown),
                                           FILLED(C, WarArea),
                                       });
    }
    {
        using C = MusicPlayerLink;
        CheckSlots<MusicPlayerLink>("MusicPlayerLink", "net/GameEntryLinks.h",
                                    *GameEntryLinks().music,
                                    {
                                        FILLED(C, Exists),
                                        FILLED(C, Create),
                                        FILLED(C, SetMapMusicAndClose),
                                        FILLED(C, ClearPlaylist),
                                        FILLED(C, Click),
                                    });
    }
    {
        using C = CombatNpcLink;
        CheckSlots<CombatNpcLink>("CombatNpcLink", "net/GameEntryLinks.h", *GameEntryLinks().npc,
                                  {
                                      FILLED(C, HasModel),
                                      FILLED(C, StartMotion),
                                      FILLED(C, NpcActionState),
                                      FILLED(C, HitPoints),
                                      FILLED(C, SetCurrentHitPoints),
                                  });
    }
    {
        // The NPC objects of the parser: NPC1, the doors, the clones, the pets and the ground
        // items, their war markers and their area targets are all built.
        using C = NpcLink;
        CheckSlots<NpcLink>("NpcLink", "net/CharParserLinks.h", *ParserLinks().npc,
                            {
                                FILLED(C, CreateNpc),
                                FILLED(C, CreateClone),
                                FILLED(C, CreatePet),
                                FILLED(C, CreateGroundItem),
                                FILLED(C, RegisterEntity),
                                FILLED(C, LoadModel),
                                FILLED(C, InitStateMachine),
                                FILLED(C, ApplyStatus),
                                FILLED(C, SetStateMask),
                                FILLED(C, SetStone),
                                FILLED(C, KindOf),
                                FILLED(C, SetHitPoints),
                                FILLED(C, SetStun),
                                FILLED(C, StartCasting),
                                FILLED(C, CancelCasting),
                                FILLED(C, AddWarMapMarker),
                                FILLED(C, SetAura),
                                FILLED(C, SetAreaTargets),
                                FILLED(C, BindToCharacter),
                                FILLED(C, AttachTeamEffect),
                                FILLED(C, PlaceDoor),
                                FILLED(C, PetCreate),
                                FILLED(C, SetPetOwnerName),
                                FILLED(C, SetPetLoyalty),
                                FILLED(C, SetupGroundItem),
                                FILLED(C, GroundItemKeys),
                                FILLED(C, ClearPickupRequest),
                                FILLED(C, CloneMaxCount),
                                FILLED(C, CloneSpawnPoint),
                                FILLED(C, CloneKind),
                            });
    }
    {
        // The dropped items' ground height, the clones' spawn test and the dungeon doors the
        // scan keeps are the loaded terrain's and the map numbers'.
        using C = ParserWorldLink;
        CheckSlots<ParserWorldLink>("ParserWorldLink", "net/CharParserLinks.h",
                                    *ParserLinks().world,
                                    {
                                        FILLED(C, TopHeight),
                                        FILLED(C, TestPovSet),
                                        FILLED(C, IsMapSet21001),
                                    });
    }
    {
        using C = NpcStateWorldLink;
        CheckSlots<NpcStateWorldLink>("NpcStateWorldLink", "framework/TcComNpcState.h",
                                      NpcStateWorld(),
                                      {
                                          FILLED(C, TestMove),
                                          FILLED(C, TestPovSet),
                                      });
    }
    {
        // The parser's system lines, the own record's job grade, the own pet's change, the war
        // leaders, the guild war's board and the dungeon's doors are the interface's; the
        // second-stage war HUD of map 4001 (its side, pose value and marker list) has not come
        // yet.
        using C = ParserWindowsLink;
        CheckSlots<ParserWindowsLink>("ParserWindowsLink", "net/CharParserLinks.h",
                                      *ParserLinks().windows,
                                      {
                                          FILLED(C, AddSysMessage),
                                          FILLED(C, AddSysMessageWith),
                                          FILLED(C, ClearOwnPetFlag),
                                          FILLED(C, HitPatternOption),
                                          FILLED(C, StoreOwnJobGrade),
                                          FILLED(C, WarOverlayExists),
                                          FILLED(C, WarOverlaySide),
                                          FILLED(C, WarOverlayTeam),
                                          FILLED(C, SideBearer),
                                          FILLED(C, GuildWarWindowExists),
                                          FILLED(C, RemoveWarEffectEntry),
                                          FILLED(C, PlayNpcEvent),
                                          FILLED(C, DungeonNpcKind),
                                          FILLED(C, BroadcastGuildMarkNotice),
                                      });
        EXPECT_FALSE(ParserLinks().windows->WarOverlayExists()) << "no war HUD is open";
    }
}

// Entering the world builds the interface manager with the HUD first and the class-43 mini map
// the map loader looks for.
TEST_F(CompositionRoot, TheInterfaceManagerBuildsTheHudAndTheMiniMap) {
    ASSERT_TRUE(InterfaceWindowRegistration(InterfaceWindowSlot::kInterMAIN).build);
    ASSERT_TRUE(InterfaceWindowRegistration(InterfaceWindowSlot::kInterMiniMap).build);
    auto manager = std::make_unique<IFManager>();
    EXPECT_NE(dynamic_cast<InterMAIN*>(manager->Window(InterfaceWindowSlot::kInterMAIN)), nullptr);
    OBJECT* map = FindFirstObjectOfClass(43);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map, manager->Window(InterfaceWindowSlot::kInterMiniMap));
    manager->SetMiniMap(101);
    EXPECT_EQ(manager->Query(InterfaceWindowSlot::kInterMiniMap, InterfaceQuery::kMiniMapShownMap),
              MiniMapMapNumber);
    manager.reset();
    EXPECT_EQ(FindFirstObjectOfClass(43), nullptr);
}

// The messenger's client is the manager's first member and its window object 14; the main
// window's socket notice reaches the one connection.
TEST_F(CompositionRoot, TheManagerBuildsTheMessengerClientFirst) {
    auto manager = std::make_unique<IFManager>();
    EXPECT_NE(dynamic_cast<CIRC*>(manager->Window(InterfaceWindowSlot::kIrcClient)), nullptr);
    auto* messenger =
        dynamic_cast<InterMessenger*>(manager->Window(InterfaceWindowSlot::kInterMessenger));
    ASSERT_NE(messenger, nullptr);
    EXPECT_FALSE(messenger->Shown());
    manager.reset();
    EXPECT_EQ(CIrcSocket::connectState, 0);
}

// The HUD's lists are the slot controls' grids: the HUD asks the link the slot controls fill.
TEST_F(CompositionRoot, TheHudsListsAreSlotGrids) {
    auto manager = std::make_unique<IFManager>();
    auto* hud = dynamic_cast<InterMAIN*>(manager->Window(InterfaceWindowSlot::kInterMAIN));
    ASSERT_NE(hud, nullptr);
    for (INTERBASE* list : {QuickSlotList, BuffList, LookAroundList, hud->m_pSelfSlot,
                            hud->m_pDebuffList, hud->m_pPetSlot})
        EXPECT_NE(dynamic_cast<ListCtrl*>(list), nullptr);
    EXPECT_EQ(FindGrid(13), QuickSlotList);
    EXPECT_EQ(FindGrid(19), hud->m_pSelfSlot);
    // A warp closes the quick bar's request box (the HUD's warp step).
    auto* quick = dynamic_cast<ListCtrl*>(QuickSlotList);
    ASSERT_NE(quick, nullptr);
    const uint8_t request[6] = {0, 0, 80, 0, 0, 0};
    quick->OpenRequestConfirmBox("sure?", nullptr, request, 6);
    ASSERT_EQ(quick->requestBox.frame->visible, 1u);
    manager->CloseWindowsOnWarp();
    EXPECT_EQ(quick->requestBox.frame->visible, 0u);
    manager.reset();
    EXPECT_EQ(QuickSlotList, nullptr);
}

// The login window's save writes the server choice alone while no manager exists and every
// per-user file once one does; leaving the game scene forgets the manager the window manager
// took with it.
TEST_F(CompositionRoot, TheManagersFileAndLifetimeLinksReachTheRealManager) {
    fakes::LogCapture scratch;  // the files land in the working folder
    namespace fs = std::filesystem;
    ASSERT_TRUE(LoginManagerLinks().saveUserFiles);
    LoginManagerLinks().saveUserFiles();
    EXPECT_TRUE(fs::exists(scratch.Dir() / "TRc.cfg"));
    EXPECT_FALSE(fs::exists(scratch.Dir() / "TRpos.cfg"));

    auto manager = std::make_unique<IFManager>();
    ASSERT_EQ(g_pIFManager, manager.get());
    LoginManagerLinks().saveUserFiles();
    EXPECT_EQ(fs::file_size(scratch.Dir() / "TRpos.cfg"), 240u);

    NetServices().ClearInterfaceManagerPointer();
    EXPECT_EQ(g_pIFManager, nullptr);
    manager.reset();
}

// A per-user file that cannot be saved reaches the chat's system lines once, however often the
// save is tried again; before the manager exists nobody is told.
TEST_F(CompositionRoot, AFileThatCannotBeSavedIsToldInTheChatOnce) {
    fakes::LogCapture scratch;
    auto told = [&] {
        int n = 0;
        for (const std::string& l : scratch.Lines())
            n += l == "system line : " + std::to_string(MsgTable::kScratchText2);
        return n;
    };
    EXPECT_FALSE(SaveOptions("no-such-folder/Options.dat"));
    EXPECT_EQ(told(), 0);
    auto manager = std::make_unique<IFManager>();
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(SaveOptions("no-such-folder/Options.dat"));
    EXPECT_EQ(told(), 1);
    manager.reset();
}

// The notice window and the countdown clock are built with the manager; a server notice reaches
// the notice line.
TEST_F(CompositionRoot, TheInterfaceManagerBuildsTheNoticeWindowAndTheClock) {
    auto manager = std::make_unique<IFManager>();
    auto* notice = dynamic_cast<InterNotice*>(manager->Window(InterfaceWindowSlot::kInterNotice));
    ASSERT_NE(notice, nullptr);
    ASSERT_NE(notice->chat, nullptr);
    EXPECT_NE(manager->Window(InterfaceWindowSlot::kInterTimer), nullptr);
    const uint8_t packet[14] = {0, 0, 0x0A, 0x19, 8, 0, 5, 0, 0, 0, 30, 0, 0, 0};
    notice->OnMessage(1006, reinterpret_cast<intptr_t>(packet), 1);
    EXPECT_NE(notice->chat->entries[0], nullptr);
    manager.reset();
}

// The web window is built with the manager and keeps the mall window; the mall reads the game
// through its links, and the present asks the interface's browser windows.
TEST_F(CompositionRoot, TheWebWindowHoldsTheMallAndItsLinksAreFilledOrNamedSeams) {
    const BrowserShellLink& b = BrowserShell();
    EXPECT_EQ(b.navigations, &BrowserNavigations());
    EXPECT_TRUE(BrowserShell().coveredRects().empty()) << "no browser window covers the frame";
    auto manager = std::make_unique<IFManager>();
    auto* web = dynamic_cast<InterWeb*>(manager->Window(InterfaceWindowSlot::kInterWeb));
    ASSERT_NE(web, nullptr);
    ASSERT_NE(web->flash, nullptr);
    EXPECT_FALSE(GetImeLinks().flashMallTakes(platform::window::WM_KEYDOWN, 13, 0));
    EXPECT_EQ(manager->Query(InterfaceWindowSlot::kInterWeb, InterfaceQuery::kShown), 0);
    manager.reset();
}

// The map loader's links: its world readers are installed; the others wait for their owners.
TEST_F(CompositionRoot, MapLoadingLinksAreFilledOrNamedSeams) {
    EXPECT_NE(GetMapWorldParts(), nullptr) << "the world's readers of the map load";
    {
        using C = MapCharacterLink;
        CheckSlots<MapCharacterLink>("MapCharacterLink", "world/map/CMapMng.h", MapCharacters(),
                                     {
                                         FILLED(C, ClearWarMarks),
                                         FILLED(C, ClearCameraFlag),
                                     });
    }
    {
        using C = MapInterfaceLink;
        CheckSlots<MapInterfaceLink>("MapInterfaceLink", "world/map/CMapMng.h", MapInterface(),
                                     {
                                         FILLED(C, NotifyGuildWindow),
                                         FILLED(C, ResetMacroToggles),
                                         FILLED(C, ResetMiniMapNumber),
                                         FILLED(C, SetMiniMap),
                                         FILLED(C, CollectBloodBattleEvents),
                                         FILLED(C, RefreshDungeonClock),
                                     });
    }
    {
        using C = MapEffectsLink;
        CheckSlots<MapEffectsLink>("MapEffectsLink", "world/map/CMapMng.h", MapEffects(),
                                   {FILLED(C, LoadMapEffects)});
    }
    // The regions' gate markers and the event nodes' effects are the effect layer's; the
    // regions' music is the music player's; the path-graph switches act on the terrain's graph.
    {
        using C = RegionMusicLink;
        CheckSlots<RegionMusicLink>("RegionMusicLink", "world/region/CMobRegionMng.h",
                                    RegionMusicHooks(),
                                    {
                                        FILLED(C, MusicPlayerExists),
                                        FILLED(C, ClearPlaylist),
                                        FILLED(C, MusicMode),
                                        FILLED(C, SetMapMusic),
                                        FILLED(C, OpenMusicPlayer),
                                        FILLED(C, CloseMusicPlayer),
                                        FILLED(C, AddTrack),
                                    });
    }
    {
        using C = RegionLink;
        CheckSlots<RegionLink>("RegionLink", "world/region/CMobRegionMng.h", RegionHooks(),
                               {
                                   FILLED(C, HasGateEffects),
                                   FILLED(C, ShowGateEffect),
                                   FILLED(C, RemoveGateEffect),
                                   FILLED(C, RemoveAllGateEffects),
                               });
    }
    {
        using C = EventNodeLink;
        CheckSlots<EventNodeLink>("EventNodeLink", "world/event/EventNodes.h", EventNodeHooks(),
                                  {
                                      FILLED(C, FindMapEffect),
                                      FILLED(C, SetEffectControl),
                                      FILLED(C, DisableOwnerSets),
                                      FILLED(C, EnableOwnerSets),
                                      FILLED(C, StartCameraFade),
                                  });
    }
}

// What the characters show and play beside their models, the debuff strip and the balloons.
TEST_F(CompositionRoot, AroundTheCharacterLinksAreFilledOrNamedSeams) {
    ASSERT_TRUE(InterfaceWindowRegistration(InterfaceWindowSlot::kCPinoDeburp).build);
    auto manager = std::make_unique<IFManager>();
    EXPECT_NE(dynamic_cast<CPinoDeburp*>(manager->Window(InterfaceWindowSlot::kCPinoDeburp)),
              nullptr);
    EXPECT_EQ(TheDebuffStrip(), manager->Window(InterfaceWindowSlot::kCPinoDeburp));
    EXPECT_NE(manager->Balloons(), nullptr) << "the manager holds the balloons for the chat";
    manager.reset();
    EXPECT_EQ(TheDebuffStrip(), nullptr);
}

// The balloons' manager reaches the NPCs through the NPCs' install: a speech balloon goes to
// the NPC of its object id, which shows it as its image balloon (half its width left, its
// height up) for the speaker's display value in seconds and frees the texture when it goes; the
// NPC's balloon holder is the state the manager's schedule sets.
TEST_F(CompositionRoot, ASpeechBalloonReachesItsNpcWhichFreesItWhenItGoes) {
    namespace gfx = platform::gfx;
    gfx::IDirect3D9* d3d = gfx::CreateNullDirect3D(gfx::DefaultNullConfig());
    ASSERT_NE(d3d, nullptr);
    gfx::D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 800;
    pp.BackBufferHeight = 600;
    pp.BackBufferFormat = gfx::D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = gfx::D3DSWAPEFFECT_DISCARD;
    pp.Windowed = 1;
    gfx::IDirect3DDevice9* device = nullptr;
    ASSERT_TRUE(gfx::Succeeded(d3d->CreateDevice(0, gfx::D3DDEVTYPE_HAL, nullptr,
                                                 gfx::D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                                 &device)));
    auto texture = [&] {
        gfx::IDirect3DTexture9* t = nullptr;
        device->CreateTexture(kBalloonTextureWidth, kBalloonTextureHeight, 1,
                              gfx::D3DUSAGE_RENDERTARGET, gfx::D3DFMT_A8R8G8B8,
                              gfx::D3DPOOL_DEFAULT, &t, nullptr);
        t->AddRef();  // the test's own reference: the NPC's release leaves this one
        return t;
    };
    auto* npc = new NPC1(1, 2, ObjectClassId::kNpc);
    npc->objectId = 10001;
    const BalloonNpcLinks& links = BalloonNpcs();
    ASSERT_TRUE(links.deliver && links.state);
    EXPECT_EQ(links.state(10001), &npc->balloonHolder);
    EXPECT_EQ(links.state(10002), nullptr);

    gfx::IDirect3DTexture9* first = texture();
    ASSERT_TRUE(links.deliver(10001, BalloonTexture{60, 45, 4, first}));
    EXPECT_EQ(npc->imageBalloonOn, 1);
    EXPECT_EQ(npc->imageBalloonX, 60);
    EXPECT_EQ(npc->imageBalloonY, 45);
    EXPECT_EQ(npc->imageBalloonMs, 4000u);
    EXPECT_EQ(npc->balloonHolder.showTime, 4000u);
    ASSERT_NE(npc->imageBalloon, nullptr);
    EXPECT_EQ(npc->imageBalloon->Texture2D(), first);
    // A second balloon replaces the first, whose texture the NPC frees at once.
    gfx::IDirect3DTexture9* second = texture();
    ASSERT_TRUE(links.deliver(10001, BalloonTexture{50, 40, 7, second}));
    EXPECT_EQ(first->Release(), 0u) << "the replaced balloon's texture was freed";
    EXPECT_EQ(npc->imageBalloon->Texture2D(), second);
    // Still shown just before its seven seconds, gone and freed at them.
    npc->StepBalloons(npc->imageBalloonTick + 6999);
    EXPECT_EQ(npc->imageBalloonOn, 1);
    npc->StepBalloons(npc->imageBalloonTick + 7000);
    EXPECT_EQ(npc->imageBalloonOn, 0);
    EXPECT_EQ(npc->imageBalloon, nullptr);
    EXPECT_EQ(second->Release(), 0u) << "the hidden balloon's texture was freed";
    // No NPC of that id, or no texture: the delivery fails and nothing is taken.
    gfx::IDirect3DTexture9* third = texture();
    EXPECT_FALSE(links.deliver(10002, BalloonTexture{50, 40, 7, third}));
    EXPECT_FALSE(links.deliver(10001, BalloonTexture{50, 40, 7, nullptr}));
    EXPECT_EQ(npc->imageBalloonOn, 0);
    third->Release();
    EXPECT_EQ(third->Release(), 0u);
    delete npc;
    device->Release();
    d3d->Release();
}

// The world entry makes the effect manager and installs it for the characters, the framework
// and the packet parser; its deletion takes it out of all three. The parser's other effect calls
// wait for the effect classes still to come.
TEST_F(CompositionRoot, TheEffectManagerIsInstalledWhileItExists) {
    EXPECT_EQ(CharacterEffectManager(), nullptr) << "no manager outside the world";
    EXPECT_FALSE(SceneLinks().effectManagerExists());
    SceneLinks().createEffectManager();
    CEffectManager* m = TheEffectManager();
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(SceneLinks().effectManagerExists());
    EXPECT_EQ(CharacterEffectManager(), static_cast<CharacterEffectLink*>(m));
    EXPECT_EQ(EffectManager(), static_cast<EffectManagerLink*>(m));
    EXPECT_TRUE(ParserLinks().effect->ManagerExists());
    {
        using C = ParserEffectLink;
        CheckSlots<ParserEffectLink>("ParserEffectLink", "net/CharParserLinks.h",
                                     *ParserLinks().effect,
                                     {
                                         FILLED(C, ManagerExists),
                                         FILLED(C, NotifyGroundItem),
                                         FILLED(C, AttachObjectEffect),
                                         FILLED(C, CreateSimpleEffect),
                                         FILLED(C, CreateGradeUp),
                                         FILLED(C, CreateHitPattern),
                                     });
    }
    // An NPC that owns a particle effect gets it on arrival and loses it on deletion; its
    // placing reaches the list.
    {
        NPC1 npc(5, kNpcLayer, kNpcClass);
        ASSERT_NE(NpcParticles(), nullptr);
        ParserLinks().effect->AttachObjectEffect(npc.slotIndex);
        ASSERT_NE(NpcParticles()->Find(npc.slotIndex), nullptr);
        ASSERT_TRUE(NpcEffects().followParticle);
        NpcEffects().followParticle(npc.slotIndex);
        EffectManager()->RemoveObjectEffect(npc.slotIndex);
        EXPECT_EQ(NpcParticles()->Count(), 0u);
    }
    // The buff-area circle an NPC carries is the effects' CArea: moved and hidden by the NPC's
    // hooks, deleted by the last one; one the table deleted first is left alone.
    {
        ASSERT_TRUE(NpcEffects().createArea && NpcEffects().placeArea && NpcEffects().releaseArea);
        void* area = NpcEffects().createArea(1);
        auto* circle = dynamic_cast<CArea*>(static_cast<EffectObject*>(area));
        ASSERT_NE(circle, nullptr);
        EXPECT_EQ(circle->classId, EffectClass::kArea);
        const float at[3] = {4, 5, 6};
        NpcEffects().placeArea(area, at, false);
        EXPECT_FLOAT_EQ(circle->position.z, 6);
        EXPECT_EQ(circle->visible, 0);
        NpcEffects().releaseArea(area);
        EXPECT_FALSE(IsLiveEffect(static_cast<EffectObject*>(area)));
        NpcEffects().placeArea(area, at, true);  // gone: untouched
        NpcEffects().releaseArea(area);
    }
    delete m;
    EXPECT_EQ(NpcParticles(), nullptr);
    EffectShellLinks().returnWorldEffectResources();
    EXPECT_EQ(CharacterEffectManager(), nullptr);
    EXPECT_EQ(EffectManager(), nullptr);
    EXPECT_FALSE(ParserLinks().effect->ManagerExists());
}

// The combo table is the skill windows' to fill; until they are built it stays empty and no
// skill starts a combo.
TEST_F(CompositionRoot, TheComboTableIsANamedSeam) {
    for (const auto& row : CombatComboTable().rows)
        EXPECT_EQ(row[0], 0) << "filled now: move it out of the seams (skill windows)";
}

// The party window's view of the windows and the world around it, and the HUD's links to the
// party windows: the party charm waits for the inventory.
TEST_F(CompositionRoot, PartyLinksAreFilledOrNamedSeams) {
    EXPECT_TRUE(InterfaceWindowRegistration(InterfaceWindowSlot::kInterParty).build);
    EXPECT_TRUE(InterfaceWindowRegistration(InterfaceWindowSlot::kInterParty).query);
    EXPECT_TRUE(InterfaceWindowRegistration(InterfaceWindowSlot::kInterParty).closeAll);
    EXPECT_TRUE(InterfaceWindowRegistration(InterfaceWindowSlot::kInterItemRooting).build);
}

// The character parser's sharing-rule answer (6434) reaches the party: its stored mode is the
// party's rule and its button selection the own party panel's rule boxes.
TEST_F(CompositionRoot, TheSharingRuleAnswerReachesThePartyAndItsPanel) {
    EntryInterfaceLink& w = *GameEntryLinks().windows;
    ResetPartyState();
    EXPECT_EQ(w.StoredMode(), -1) << "no rule before the first answer";
    InterMyParty panel(0, 0, nullptr, nullptr);
    w.SetStoredMode(2);
    w.SelectModeButton(2);
    EXPECT_EQ(PartyState().sharingRule, 2);
    EXPECT_EQ(w.StoredMode(), 2);
    EXPECT_EQ(panel.CheckedRule(), 2);
    w.SelectModeButton(w.StoredMode() + 5);
    EXPECT_EQ(panel.CheckedRule(), -1);
    ResetPartyState();
}

// What the couple windows ask of the character, the HUD and the windows around them.
TEST_F(CompositionRoot, CoupleWindowLinksAreFilledOrNamedSeams) {
    // The ceremony's links into the world: the officiant's motions and the hall's door.
    EXPECT_TRUE(MarriageWorld().officiantMotion);
    EXPECT_TRUE(MarriageWorld().hallEvent);
    EXPECT_TRUE(MarriageWorld().costumeLook && MarriageWorld().ownWears &&
                MarriageWorld().attachProp && MarriageWorld().clearProp);
}

TEST_F(CompositionRoot, AWindowsKeyRegistrationMarksItsFrame) {
    InterWindow* frame = InterWindow::InterWindowBare(0, 0, 10, 10, nullptr);
    EXPECT_FALSE(frame->IsKeyRegistered());
    AddWindowKeyHandler(UiInputCode::kEnter, frame);
    EXPECT_TRUE(frame->IsKeyRegistered());
    EXPECT_FALSE(frame->IsInputActive()) << "until it is the active window";
    delete frame;
    ClearKeyHandlers();

    // The frames the windows build register through the same operation: into the window list.
    InterWindow* built = InterWindow::InterWindowBare(0, 0, 10, 10, nullptr);
    AddFrameKeyHandler(UiInputCode::kMouseLeft, built);
    EXPECT_TRUE(built->IsKeyRegistered());
    ASSERT_NE(WindowKeyList().GetAt(kKeyListFrontSlots), nullptr);
    EXPECT_EQ(WindowKeyList().GetAt(kKeyListFrontSlots)->receiver, built);
    delete built;
    ClearKeyHandlers();
}

// A loopback listener that takes one connection and writes one framed game packet to it.
class OnePacketServer {
public:
    OnePacketServer() {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        ok_ = listen_ >= 0 && ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
              ::listen(listen_, 1) == 0;
        socklen_t n = sizeof a;
        if (ok_ && ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &n) == 0)
            port_ = ntohs(a.sin_port);
    }
    ~OnePacketServer() {
        if (peer_ >= 0)
            ::close(peer_);
        if (listen_ >= 0)
            ::close(listen_);
    }
    bool ok() const { return ok_ && port_ != 0; }
    uint16_t port() const { return port_; }
    // Accepts the client (already connected: the accept does not wait) and sends the packet.
    bool AcceptAndSend(uint16_t opcode) {
        peer_ = ::accept(listen_, nullptr, nullptr);
        if (peer_ < 0)
            return false;
        const uint8_t packet[kPacketHeaderSize] = {
            0, 0, static_cast<uint8_t>(opcode & 0xFF), static_cast<uint8_t>(opcode >> 8), 0, 0};
        std::vector<uint8_t> frame = {0xAA, 0x55, kPacketHeaderSize, 0};
        frame.insert(frame.end(), packet, packet + kPacketHeaderSize);
        frame.push_back(0x55);
        frame.push_back(0xAA);
        return ::send(peer_, frame.data(), frame.size(), 0) == static_cast<ssize_t>(frame.size());
    }

private:
    int listen_ = -1;
    int peer_ = -1;
    bool ok_ = false;
    uint16_t port_ = 0;
};

// The main loop's frame asks the shell hooks whether a game connection exists and, when it does,
// lets it receive; the client's hooks answer with the real connection, so a packet the server
// sent reaches the dispatcher in the frame's receive step.
TEST_F(CompositionRoot, TheFramesReceiveStepPollsTheGameConnection) {
    ShellHooks& h = Hooks();
    ASSERT_EQ(GameConnection(), nullptr);
    EXPECT_FALSE(h.HasGameConnection());
    h.ReceiveTick();  // nothing to poll: no effect

    OnePacketServer server;
    ASSERT_TRUE(server.ok());
    auto* connection = new CLSock;
    ASSERT_TRUE(connection->Connect("127.0.0.1", server.port()));
    SetGameConnection(connection);
    ASSERT_TRUE(server.AcceptAndSend(DispatchOpcode::kLoadingFinished));
    EXPECT_TRUE(h.HasGameConnection());

    PacketCounter() = 0;
    // The packet is on its way through the loopback; each receive step reads what has arrived,
    // so repeat the step until the dispatcher counted it (bounded, no sleeping).
    for (int i = 0; i < 100000 && PacketCounter() == 0; ++i)
        h.ReceiveTick();
    EXPECT_EQ(PacketCounter(), 1);

    // The 100-ms step resets the dispatcher's throttle count.
    h.ResetPacketInterval();
    EXPECT_EQ(PacketCounter(), 0);

    SetGameConnection(nullptr);
    delete connection;
}

// The same through the application object's own frame, on the headless window and device: a
// packet waiting on the game connection is dispatched by the next frame.
platform::gfx::IDirect3D9* HeadlessDirect3D() {
    return platform::gfx::CreateNullDirect3D(platform::gfx::DefaultNullConfig());
}

TEST_F(CompositionRoot, TheBrowserHostsPageLoadsReachTheBrowserWindows) {
    namespace win = platform::window;
    fakes::LogCapture scratch;
    win::SetMainWindow(win::MakeWindow(win::WindowBackend::Headless, win::MainQueue()));
    {
        CDirectX app;
        EXPECT_EQ(app.browserHost.Listener(), &BrowserNavigations());
    }
    win::SetMainWindow(nullptr);
}

TEST_F(CompositionRoot, EachFrameReceivesFromTheGameConnection) {
    namespace win = platform::window;
    fakes::LogCapture scratch;  // the application object writes its log lines
    win::SetMainWindow(win::MakeWindow(win::WindowBackend::Headless, win::MainQueue()));
    SetDirect3DFactory(&HeadlessDirect3D);
    {
        CDirectX app;
        ASSERT_EQ(app.Create(), 0);
        ASSERT_NE(app.Device(), nullptr);

        OnePacketServer server;
        ASSERT_TRUE(server.ok());
        auto* connection = new CLSock;
        ASSERT_TRUE(connection->Connect("127.0.0.1", server.port()));
        SetGameConnection(connection);
        ASSERT_TRUE(server.AcceptAndSend(DispatchOpcode::kLoadingFinished));
        PacketCounter() = 0;
        for (int frame = 0; frame < 1000 && PacketCounter() == 0; ++frame)
            app.RunFrame();
        EXPECT_EQ(PacketCounter(), 1) << "the frames never read the game connection";

        SetGameConnection(nullptr);
        delete connection;
        app.DestroyDevice();
    }
    SetDirect3DFactory(nullptr);
    win::SetMainWindow(nullptr);
}

// The party search board in its slot, with the chat's commands reaching it.
TEST_F(CompositionRoot, ThePartySearchBoardIsInItsSlotAndTheChatCommandsAreWired) {
    const InterfaceWindowOps& ops = InterfaceWindowRegistration(InterfaceWindowSlot::kInterPartySearch);
    EXPECT_TRUE(ops.build);
    EXPECT_TRUE(ops.toggle);
    EXPECT_TRUE(ops.escape);
    EXPECT_TRUE(ops.query);
    const SlashCommandLinkSet& l = SlashCommandLinks();
    EXPECT_TRUE(l.togglePartySearch && l.inviteByName && l.tradePending && l.openWebPage &&
                l.hasAction && l.making && l.bagSlots && l.markBagItem && l.target);
}

// The chat's premium charm word reaches the charm windows, which own its link.
TEST_F(CompositionRoot, TheChatsPremiumCharmWordReachesTheCharmWindows) {
    const SlashCommandLinkSet& l = SlashCommandLinks();
    EXPECT_TRUE(l.openPremiumCharm && l.premiumCharmShown);
}

// The chat window in its slot, and what it asks of the game and of the windows beside it.
TEST_F(CompositionRoot, TheChatWindowIsInItsSlotAndItsLinksAreFilledOrNamedSeams) {
    EXPECT_TRUE(InterfaceWindowRegistration(InterfaceWindowSlot::kInterChat).build);
    EXPECT_TRUE(InterfaceWindowRegistration(InterfaceWindowSlot::kInterChat).chatLine);
    EXPECT_TRUE(InterfaceWindowRegistration(InterfaceWindowSlot::kInterChat).query);
}

}  // namespace

// The NPC dialogue box in slot 11 with the shop and the warehouse in its registry; the box's
// links to windows and values of subsystems still to come are named seams.
TEST_F(CompositionRoot, TheNpcBoxIsInItsSlotWithItsServiceWindows) {
    EXPECT_TRUE(InterfaceWindowRegistration(InterfaceWindowSlot::kInterNpc).build);
    EXPECT_TRUE(InterfaceWindowRegistration(InterfaceWindowSlot::kInterNpc).query);
    EXPECT_TRUE(InterfaceWindowRegistration(InterfaceWindowSlot::kInterNpc).closeAll);
    EXPECT_TRUE(NpcServiceRegistration(NpcServiceWindow::kShop).build);
    EXPECT_TRUE(NpcServiceRegistration(NpcServiceWindow::kStore).build);
    // The item-care windows and the enhancement windows in the box's registry, two item-care
    // windows in the manager's slots.
    for (NpcServiceWindow w :
         {NpcServiceWindow::kOutfitExchange, NpcServiceWindow::kRepair, NpcServiceWindow::kItemLock,
          NpcServiceWindow::kEnchant, NpcServiceWindow::kAging, NpcServiceWindow::kPetEnchant,
          NpcServiceWindow::kPetItemUse,
          NpcServiceWindow::kAccessoryUpgrade, NpcServiceWindow::kAccessoryDisassemble,
          NpcServiceWindow::kCombination, NpcServiceWindow::kCraftProfession,
          NpcServiceWindow::kManufactureUnion, NpcServiceWindow::kArenaWar})
        EXPECT_TRUE(NpcServiceRegistration(w).build && NpcServiceRegistration(w).showAtNpc);
    EXPECT_TRUE(InterfaceWindowRegistration(InterfaceWindowSlot::kInterNPCUnLock).build);
    EXPECT_TRUE(InterfaceWindowRegistration(InterfaceWindowSlot::kInterSecretCode).build);
}

namespace {

// The requests the interface sends, caught where they leave for the game connection.
class SentRequests {
public:
    SentRequests() : saved_(ManagerMessages().send) {
        ManagerMessages().send = [this](const uint8_t* p, int n) { sent.emplace_back(p, p + n); };
    }
    ~SentRequests() { ManagerMessages().send = saved_; }
    std::vector<std::vector<uint8_t>> sent;

private:
    std::function<void(const uint8_t*, int)> saved_;
};

uint16_t Word(const std::vector<uint8_t>& p, size_t at) {
    return static_cast<uint16_t>(p.at(at) | p.at(at + 1) << 8);
}

// The own character as the game entry makes it: the local player with its war side.
struct OwnCharacter {
    Pinokio me;
    explicit OwnCharacter(int side) {
        me.objectId = 7;
        me.m_warSide = static_cast<uint8_t>(side);
        SetOwnObjectId(7);
        SetLocalPlayer(&me);
    }
    ~OwnCharacter() {
        SetLocalPlayer(nullptr);
        SetOwnObjectId(-1);
    }
};

}  // namespace

// The main bar's challenge actions go out through the war overlay in its slot: by name, by the
// war stone's kind, and the faction challenge naming the opposing leader; the faction checks
// read the overlay's war state.
TEST_F(CompositionRoot, TheMainBarsChallengesGoOutThroughTheWarOverlay) {
    auto manager = std::make_unique<IFManager>();
    ASSERT_NE(dynamic_cast<InterWar*>(manager->Window(InterfaceWindowSlot::kInterWar)), nullptr);
    const HudActionLinks& h = HudActions();
    OwnCharacter own(1);
    ClearWarState();
    SentRequests out;

    h.challenge("Suri", 0, 0);
    h.challenge("1512115121", 15121, 2);
    ASSERT_EQ(out.sent.size(), 2u);
    EXPECT_EQ(Word(out.sent[0], 2), WarOpcode::kChallengeRequest);
    EXPECT_EQ(Word(out.sent[0], 6), 10) << "the challenge command";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.sent[0].data() + 12)), "Suri");
    EXPECT_EQ(Word(out.sent[1], 10), 15121) << "the stone's kind is the value";
    EXPECT_EQ(out.sent[1][27], 2) << "and its side";

    // Side 1 challenges side two's leader: that name must be stored, and no challenge settled.
    const struct {
        int side;
        bool stored;
    } cases[] = {{1, false}, {2, true}, {3, false}, {0, false}};
    std::strcpy(TheWarState().leaderName[0], "Kang");
    for (const auto& c : cases)
        EXPECT_EQ(h.factionNameStored(c.side), c.stored) << "side " << c.side;
    std::strcpy(TheWarState().leaderName[1], "Mira");
    EXPECT_TRUE(h.factionNameStored(1));
    EXPECT_FALSE(h.factionWarLock());
    TheWarState().settled = 1;
    EXPECT_TRUE(h.factionWarLock());

    out.sent.clear();
    h.challengeFaction();
    ASSERT_EQ(out.sent.size(), 1u);
    EXPECT_EQ(Word(out.sent[0], 6), 20) << "the faction challenge";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.sent[0].data() + 12)), "Mira");
    ClearWarState();
    manager.reset();
    // Without the overlay nothing goes out.
    h.challenge("Suri", 0, 0);
    EXPECT_EQ(out.sent.size(), 1u);
}

// A nameless NPC's kind is its number in the NPC table; the special war maps are the map
// numbers' own set.
TEST_F(CompositionRoot, TheWarStonesKindAndTheSpecialWarMapAreTheWorlds) {
    const HudActionLinks& h = HudActions();
    NPC1 stone(5, kNpcLayer, kNpcClass);
    stone.npcNumber = 15122;
    Pinokio player;
    EXPECT_EQ(h.npcKind(&stone), 15122);
    EXPECT_EQ(h.npcKind(&player), 0);
    EXPECT_EQ(h.npcKind(nullptr), 0);
    const int32_t saved = GetMapNumber();
    const struct {
        int32_t map;
        bool special;
    } maps[] = {{2301, true}, {2311, true}, {2361, true}, {2302, false}, {2371, false}, {101, false}};
    for (const auto& m : maps) {
        SetMapNumber(m.map);
        EXPECT_EQ(h.specialWarMap(), m.special) << m.map;
    }
    SetMapNumber(saved);
}

// A zone move asks the war windows through the interface: the NPC box's map warp gives its
// destination and ends its request (the destination stays for the move's answers), a warp off
// the battle map puts the blood-battle leave box away, a landed warp takes a guard warp off the
// count of those under way. Without the windows every answer is "nothing there".
TEST_F(CompositionRoot, AZoneMoveReachesTheWarWindowsThroughTheInterface) {
    auto manager = std::make_unique<IFManager>();
    auto* box = dynamic_cast<InterNpc*>(manager->Window(InterfaceWindowSlot::kInterNpc));
    ASSERT_NE(box, nullptr);
    EntryInterfaceLink& e = *GameEntryLinks().windows;
    box->warpRequest.map = 801;
    box->warpRequest.pending = 1;
    box->warpRequest.npc = 56;
    EXPECT_EQ(e.RequestedDestinationMap(), 801);
    e.ClearWarpRequest();
    EXPECT_EQ(box->warpRequest.pending, 0);
    EXPECT_EQ(box->warpRequest.npc, 0);
    EXPECT_EQ(e.RequestedDestinationMap(), 801);

    auto* entry = dynamic_cast<InterNPCBloodBattle*>(box->Service(NpcServiceWindow::kBloodBattle));
    ASSERT_NE(entry, nullptr);
    entry->OpenLeaveBoxNow();
    e.SetWarWindowState(1);
    EXPECT_TRUE(entry->leaveBox->visible);
    e.SetWarWindowState(0);
    EXPECT_FALSE(entry->leaveBox->visible);
    EXPECT_EQ(entry->leaveStamp, 0u);

    InterNPCWarTwo* hud = TheSecondStage();
    ASSERT_TRUE(hud && hud->guardWarp);
    {
        SentRequests out;
        hud->guardWarp->SendGuardWarp(2);
        EXPECT_EQ(out.sent.size(), 1u);
    }
    EXPECT_EQ(hud->guardWarp->pendingMoves, 1);
    e.TakePendingMove();
    EXPECT_EQ(hud->guardWarp->pendingMoves, 0);

    manager.reset();
    EXPECT_EQ(e.RequestedDestinationMap(), 0);
    e.ClearWarpRequest();
    e.SetWarWindowState(0);
    e.TakePendingMove();
}

// The main bar's faction challenge waits for a running war, its PK mode for a war server (the
// chosen server's kind); the teleport charms wait for the camera's close-up to end.
TEST_F(CompositionRoot, TheWarFlagAndCodeAreTheWarsAndTheServersAndTheViewStateTheCameras) {
    const HudActionLinks& h = HudActions();
    ClearWarState();
    EXPECT_EQ(h.warFlag(), 0);
    TheWarState().running = 1;
    EXPECT_EQ(h.warFlag(), 1);
    ClearWarState();

    const LoadingServerKindSource savedKind = GetLoadingServerKindSource();
    SetLoadingServerKindSource([] { return 13; });
    EXPECT_EQ(h.warCode(), 13);
    SetLoadingServerKindSource(nullptr);
    EXPECT_EQ(h.warCode(), 0);
    SetLoadingServerKindSource(savedKind);

    const ItemUseLinkSet& u = ItemUseLinks();
    for (const int state : {1, 2, 0}) {
        SharedCamera().closeUpState = state;
        EXPECT_EQ(u.cameraViewState(), state);
    }
}

// The action window's force-war panel and the chat window's war lines reach the force-war
// window the NPC box holds.
TEST_F(CompositionRoot, TheForceWarPanelAndWarChatLinesReachTheForceWarWindow) {
    auto manager = std::make_unique<IFManager>();
    auto* box = dynamic_cast<InterNpc*>(manager->Window(InterfaceWindowSlot::kInterNpc));
    ASSERT_NE(box, nullptr);
    auto* war = dynamic_cast<InterNPCWarEx*>(box->Service(NpcServiceWindow::kForceWar));
    ASSERT_NE(war, nullptr);
    ASSERT_NE(war->noticeLines[2], nullptr);
    ASSERT_NE(war->noticeFrame, nullptr);
    ChatWorld().forceWarStatus("Suri : hold the gate");
    EXPECT_STREQ(war->noticeLines[2]->GetText(), "Suri : hold the gate");
    EXPECT_EQ(war->noticeFrame->visible, 1u);

    const int32_t saved = GetMapNumber();
    SetMapNumber(801);
    ASSERT_NE(war->autoTargetBox, nullptr);
    EXPECT_EQ(war->autoTargetBox->visible, 0u);
    HudActions().showForceWar();
    EXPECT_EQ(war->autoTargetBox->visible, 1u);
    SetMapNumber(saved);
    manager.reset();
    HudActions().showForceWar();  // no window: nothing
}

// The try-on window builds the own head from the own record: its outfit byte is the hair value
// and its grade byte the head-cover flag that value is dressed by.
TEST_F(CompositionRoot, TheTryOnWindowReadsTheOwnHeadFromTheOwnRecord) {
    CharacterInfo& own = OwnCharacterInfo();
    const CharacterInfo saved = own;
    const struct {
        uint8_t outfit, grade;
        bool cover;
        int head;  // the bare head the preview dresses
    } cases[] = {{5, 0, false, 6}, {5, 2, true, 4}, {1, 1, true, 1}};
    for (const auto& c : cases) {
        own.looks1 = c.outfit;
        own.grade = c.grade;
        const PreviewOwnLook look = WebPreviewWorld().ownLook();
        EXPECT_EQ(look.hair, c.outfit);
        EXPECT_EQ(look.headCover, c.cover) << "grade " << int(c.grade);
        EXPECT_EQ(PreviewHairPart(look.hair, look.headCover), c.head);
    }
    own = saved;
}

// The own character's attacks on the arena map read the stage of the arena window the NPC box
// holds: a countdown on 25900 makes it 50.
TEST_F(CompositionRoot, TheArenaStageReachesTheOwnCharactersAttacks) {
    auto manager = std::make_unique<IFManager>();
    auto* box = dynamic_cast<InterNpc*>(manager->Window(InterfaceWindowSlot::kInterNpc));
    ASSERT_NE(box, nullptr);
    auto* arena = dynamic_cast<InterNpcWarToogi*>(box->Service(NpcServiceWindow::kArenaWar));
    ASSERT_NE(arena, nullptr);
    ASSERT_TRUE(PinokioFight().warWindowMode);
    EXPECT_EQ(PinokioFight().warWindowMode(), 48);
    const int32_t saved = GetMapNumber();
    SetMapNumber(kArenaMap);
    uint8_t packet[6 + 12] = {0, 0, 290 & 0xFF, 290 >> 8, 12, 0, 40, 0, 0, 0, 0, 0, 0, 0, 30};
    {
        const ReceivedPacketScope scope(static_cast<int>(sizeof packet));
        arena->OnMessage(1006, reinterpret_cast<intptr_t>(packet), 0);
    }
    EXPECT_EQ(PinokioFight().warWindowMode(), 50);
    SetMapNumber(saved);
    manager.reset();
    EXPECT_EQ(PinokioFight().warWindowMode(), 0) << "no window: no stage";
}

// The war areas of 5653 ask the own record kept by the interface for the job grade (which the
// parser stores from the grade message of the own name) and the war number.
TEST_F(CompositionRoot, TheWarAreasReadTheOwnRecordsJobGradeAndWarNumber) {
    CharacterInfo& own = OwnCharacterInfo();
    const CharacterInfo saved = own;
    const int32_t war = 0x01020304;
    std::memcpy(own.warBlock + 4, &war, 4);
    own.warBlock[0] = 2;  // the war class and rank stand before it
    own.warBlock[2] = 3;
    EXPECT_EQ(GameEntryLinks().windows->OwnWarValue(), war);
    const int32_t negative = -7;
    std::memcpy(own.warBlock + 4, &negative, 4);
    EXPECT_EQ(GameEntryLinks().windows->OwnWarValue(), -7);
    for (const int8_t grade : {int8_t{4}, int8_t{1}}) {
        ParserLinks().windows->StoreOwnJobGrade(grade);
        EXPECT_EQ(GameEntryLinks().windows->OwnJobGrade(), grade);
    }
    own = saved;
}

// The force-war window's links are the install's; its kill cut-in plays on the model manager's
// fighters. Without a model manager (nothing to play) their motions count as ended, so a
// cut-in still runs out and the war's end held behind it gets its banner.
TEST_F(CompositionRoot, TheKillCutInPlaysOnTheModelManagersFighters) {
    const ForceWarLinks& f = ForceWarWindow();
    ASSERT_EQ(f.scene, &WarCutInModels());
    ASSERT_EQ(ModelManager(), nullptr);
    auto manager = std::make_unique<IFManager>();
    auto* box = dynamic_cast<InterNpc*>(manager->Window(InterfaceWindowSlot::kInterNpc));
    ASSERT_NE(box, nullptr);
    auto* war = dynamic_cast<InterNPCWarEx*>(box->Service(NpcServiceWindow::kForceWar));
    ASSERT_NE(war, nullptr);
    war->StartKillCutIn(15493);
    ASSERT_EQ(war->cutInKind, 1);
    war->endPending = true;
    for (int frame = 0; frame < 4 && war->finishedFighter < 0; ++frame)
        war->OnMessage(8, 0, 0);
    EXPECT_EQ(war->finishedFighter, 1) << "the victim falls";
    war->finishTime -= 2000;  // the caption's two seconds have passed
    war->OnMessage(2, 1, 0);
    EXPECT_EQ(war->cutInKind, 0);
    EXPECT_FALSE(war->endPending);
    EXPECT_TRUE(war->bannerOn);
    manager.reset();
}

// The force war's second stage is the force-war window's child: its links are the install's
// (guards are the view's NPC objects), and the parser reads the flag owner, the holding side
// and the bearers from it, and drops the trap markers of war NPCs that go.
TEST_F(CompositionRoot, TheSecondStageTakesItsHandOffs) {
    const WarTwoLinks& t = WarTwoWindow();
    // The trap NPCs' markers and the war NPCs' side marks reach the second stage and the
    // effect manager.
    EXPECT_TRUE(NpcInterface().addWarMarker && NpcInterface().removeWarMarker);
    EXPECT_TRUE(NpcEffects().teamMark);
    EXPECT_TRUE(NpcEffects().stateEffect);
    EXPECT_EQ(t.cloneTrap(44), nullptr) << "no effect manager";
    ParserWindowsLink& parser = *ParserLinks().windows;
    EXPECT_EQ(parser.WarOverlaySide(), 0) << "no HUD";
    NpcInterface().addWarMarker(NpcWarMarker{});  // no HUD: kept nowhere
    auto manager = std::make_unique<IFManager>();
    auto* box = dynamic_cast<InterNpc*>(manager->Window(InterfaceWindowSlot::kInterNpc));
    ASSERT_NE(box, nullptr);
    auto* war = dynamic_cast<InterNPCWarEx*>(box->Service(NpcServiceWindow::kForceWar));
    ASSERT_NE(war, nullptr);
    InterNPCWarTwo* two = war->secondStage;
    ASSERT_NE(two, nullptr);
    ASSERT_EQ(TheSecondStage(), two);
    two->flagOwner = 2;
    two->holdingSide = 1;
    two->SetSideBearer(1, 31);
    EXPECT_EQ(parser.WarOverlaySide(), 2);
    EXPECT_EQ(parser.WarOverlayTeam(), 1);
    EXPECT_EQ(parser.SideBearer(0), 31);
    EXPECT_EQ(parser.SideBearer(1), -1);
    two->AddTrapMarker(TrapMarker{15460, 1, 2, 3, 44, 0});
    parser.RemoveWarEffectEntry(15460);
    EXPECT_TRUE(two->traps.empty());
    // A trap NPC's own marker, as the NPC hands it over, and gone with that NPC.
    ASSERT_TRUE(NpcInterface().addWarMarker && NpcInterface().removeWarMarker);
    NpcWarMarker m;
    m.id = 10702, m.x = 4, m.y = 6, m.z = 8, m.code = 33, m.side = 2;
    NpcInterface().addWarMarker(m);
    ASSERT_EQ(two->traps.size(), 1u);
    EXPECT_EQ(two->traps[0].key, 10702u);
    EXPECT_FLOAT_EQ(two->traps[0].y, 6.0f);
    EXPECT_EQ(two->traps[0].code, 33u);
    EXPECT_EQ(two->traps[0].value, 2u);
    NpcInterface().removeWarMarker(10702);
    EXPECT_TRUE(two->traps.empty());
    // A guard in view takes its HP and turns to its new owner.
    NPC1 guard(10640, kNpcLayer, kNpcClass);
    ASSERT_TRUE(t.guardHp(guard.objectId, 300, 900));
    EXPECT_EQ(guard.hp, 300);
    EXPECT_EQ(guard.maxHp, 900);
    t.guardMessage(guard.objectId, 2, 1);
    EXPECT_EQ(t.guardSide(guard.objectId), 1);
    EXPECT_FALSE(t.guardHp(guard.objectId + 1, 1, 1)) << "no such guard";
    // While the HUD runs the state map takes the mini map's corner and the options tip beside
    // it stops drawing; the reset gives both back.
    auto* mini = dynamic_cast<InterMiniMap*>(manager->Window(InterfaceWindowSlot::kInterMiniMap));
    auto* options = dynamic_cast<InterOption*>(manager->Window(InterfaceWindowSlot::kInterOption));
    ASSERT_TRUE(mini && mini->m_pCollapsed && mini->m_pExpanded && mini->m_pWide);
    ASSERT_TRUE(options && options->m_pTipFrame);
    two->BeginHud();
    EXPECT_FALSE(mini->m_pCollapsed->visible || mini->m_pExpanded->visible ||
                 mini->m_pWide->visible);
    EXPECT_FALSE(options->m_pTipFrame->DrawEnabled());
    two->ResetHud();
    EXPECT_TRUE(mini->m_pExpanded->visible);
    EXPECT_FALSE(mini->m_pCollapsed->visible || mini->m_pWide->visible);
    EXPECT_TRUE(options->m_pTipFrame->DrawEnabled());
    manager.reset();
    EXPECT_EQ(TheSecondStage(), nullptr);
    EXPECT_EQ(parser.SideBearer(0), -1);
}

// The pet-action slots and the NPC's pet item service find the own character's pet out in the
// object table, and nothing once it is gone; the mount actions' companion is the pet the own
// character keeps by its id.
TEST_F(CompositionRoot, ThePetOutIsTheOwnCharactersPetObject) {
    OwnCharacter own(0);
    auto* pet = new TcPet(kPetFirstId + 14);
    pet->objectId = kPetFirstId + 14;
    own.me.m_petSlot = pet->slotIndex;
    EXPECT_EQ(SlotGridLinks().ownPet(), pet);
    EXPECT_TRUE(NpcBoxLinks().petSummoned());
    EXPECT_EQ(SlotGridLinks().companion(), nullptr) << "no pet id kept";
    own.me.m_petId = pet->objectId;
    EXPECT_EQ(SlotGridLinks().companion(), pet);
    delete pet;
    EXPECT_EQ(SlotGridLinks().ownPet(), nullptr);
    EXPECT_FALSE(NpcBoxLinks().petSummoned());
    EXPECT_EQ(SlotGridLinks().companion(), nullptr);
    own.me.m_petId = -1;
    // A slot that holds another kind of object is no pet.
    NPC1 npc(5, kNpcLayer, kNpcClass);
    own.me.m_petSlot = npc.slotIndex;
    EXPECT_EQ(SlotGridLinks().ownPet(), nullptr);
    own.me.m_petSlot = kNoSlot;
    EXPECT_FALSE(NpcBoxLinks().petSummoned());
}

// The end of an NPC talk asks the hand whether it carries something and lets it go.
TEST_F(CompositionRoot, TheNpcTalksEndLetsGoOfTheHeldItem) {
    std::unique_ptr<Cursor> made;
    if (!TheCursor())
        made = std::make_unique<Cursor>();
    Cursor& hand = *TheCursor();
    hand.OnMessage(kCursorMsgDragEnd, 0, 0);
    EXPECT_FALSE(NpcBoxLinks().cursorHoldsItem());
    hand.dragging = 1;
    hand.dragSource = 3;
    EXPECT_TRUE(NpcBoxLinks().cursorHoldsItem());
    NpcBoxLinks().dropCursorItem();
    EXPECT_FALSE(NpcBoxLinks().cursorHoldsItem());
    EXPECT_EQ(hand.dragSource, -1);
}

// The look-around answer fills the HUD's look-around list through the slot controls: each record
// becomes its slot's item with its options' uses and expiry, a later answer replaces it, and the
// window's close empties the list.
TEST_F(CompositionRoot, TheLookAroundAnswerFillsTheLookAroundList) {
    auto manager = std::make_unique<IFManager>();
    auto* hud = dynamic_cast<InterMAIN*>(manager->Window(InterfaceWindowSlot::kInterMAIN));
    ASSERT_NE(hud, nullptr);
    auto* list = dynamic_cast<ListCtrl*>(LookAroundList);
    ASSERT_NE(list, nullptr);
    const auto answer = [](uint64_t first, uint64_t third) {
        std::vector<uint8_t> p(kLookAroundAnswerSize, 0);
        const auto put = [&p](size_t at, uint64_t v, int n) {
            for (int i = 0; i < n; ++i)
                p[at + i] = static_cast<uint8_t>(v >> (8 * i));
        };
        put(2, kLookAroundAnswerOpcode, 2);
        put(6, 1, 4);   // result: shown
        put(10, 5, 4);  // whose
        put(14, first, 8);
        put(14 + 16, 1234, 4);  // the uses of a counted item (modulo 1,000)
        put(14 + 2 * kItemRecordSize, third, 8);
        put(14 + 2 * kItemRecordSize + 72, 777, 4);  // the expiry
        return p;
    };
    const std::vector<uint8_t> p = answer(1100004, 1000000001);
    ASSERT_TRUE(hud->OnActionPacket(p.data(), static_cast<int>(p.size())));
    auto* first = dynamic_cast<ItemClass*>(list->At(0));
    auto* third = dynamic_cast<ItemClass*>(list->At(2));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(list->At(1), nullptr);
    EXPECT_EQ(first->itemId, 1100004u);
    EXPECT_EQ(first->lookValue, 234);
    EXPECT_EQ(third->itemId, 1000000001u);
    EXPECT_EQ(third->GetExpireTime(), 777);
    EXPECT_EQ(hud->m_wLookAroundOwner, 5u);

    const std::vector<uint8_t> again = answer(1100004, 1000000002);
    hud->OnActionPacket(again.data(), static_cast<int>(again.size()));
    ASSERT_NE(list->At(2), nullptr);
    EXPECT_EQ(list->At(2)->itemId, 1000000002u);
    LookAroundRecord beyond;
    beyond.itemId = 1000000003;
    HudActions().putLookAroundItem(kLookAroundRecords, beyond);  // past the list: nothing
    HudActions().putLookAroundItem(-1, beyond);

    HudActions().clearLookAround();
    for (int i = 0; i < kLookAroundRecords; ++i)
        EXPECT_EQ(list->At(i), nullptr) << i;
    manager.reset();
}

// The ability initiation's hand-offs: every answer that goes on hides the couple's status panel,
// and an abnormal end resets the own character's motion and deletes its initiation effect.
TEST_F(CompositionRoot, TheInitiationClosesTheCouplesStatusAndResetsTheOwnMotion) {
    const InitiationWindowLinkSet& l = InitiationLinks();
    auto manager = std::make_unique<IFManager>();
    auto* couple = dynamic_cast<InterCouple*>(manager->Window(InterfaceWindowSlot::kInterCouple));
    ASSERT_NE(couple, nullptr);
    InterCoupleStatus* status = couple->GetCoupleStatus();
    ASSERT_NE(status, nullptr);
    status->Show(true);
    ASSERT_TRUE(status->IsShown());
    l.closeCoupleStatus();
    EXPECT_FALSE(status->IsShown());
    l.closeCoupleStatus();  // a hidden panel stays hidden
    EXPECT_FALSE(status->IsShown());

    OwnCharacter own(1);
    own.me.m_actionState = 5;
    own.me.m_actionStep = 3;
    l.resetOwnMotion();
    EXPECT_EQ(own.me.m_actionState, 0);
    EXPECT_EQ(own.me.m_actionStep, 0);
    l.removeOwnEffect();
    EXPECT_EQ(own.me.m_initiationEffect, nullptr);
    manager.reset();
}

// A partner's gift is taken at once only while auto-play runs with its couple-gift option on;
// otherwise it waits for the player's answer.
TEST_F(CompositionRoot, AutoPlayTakesTheCouplesGiftOnlyWhilePlayingWithItsOption) {
    auto manager = std::make_unique<IFManager>();
    auto* play = dynamic_cast<InterAutoPlay*>(manager->Window(InterfaceWindowSlot::kInterAutoPlay));
    auto* couple = dynamic_cast<InterCouple*>(manager->Window(InterfaceWindowSlot::kInterCouple));
    ASSERT_NE(play, nullptr);
    ASSERT_NE(couple, nullptr);
    InterCoupleGift* gift = couple->GetGift();
    ASSERT_NE(gift, nullptr);
    SentRequests out;  // the answers stay here
    const struct {
        bool running;
        uint8_t option;
        bool taken;
    } cases[] = {{false, 0, false}, {false, 1, false}, {true, 0, false}, {true, 1, true}};
    CouplePacket arrival;
    arrival.command = 3;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "running " << c.running << " option " << int(c.option));
        gift->arrived.clear();
        play->running = c.running;
        play->live.coupleGift = c.option;
        gift->OnGiftNotification(arrival);
        EXPECT_EQ(gift->arrived.empty(), c.taken);
    }
    play->running = false;
    manager.reset();
}

// The action window's lists reach the HUD: a right-clicked command runs as the HUD's action (the
// force-war panel on map 801), a right-clicked emote goes out as the emote request, and an
// action item unlocks its emote once.
TEST_F(CompositionRoot, TheActionWindowsListsReachTheHud) {
    auto manager = std::make_unique<IFManager>();
    auto* macro = dynamic_cast<InterMacro*>(manager->Window(InterfaceWindowSlot::kInterMacro));
    auto* box = dynamic_cast<InterNpc*>(manager->Window(InterfaceWindowSlot::kInterNpc));
    ASSERT_NE(macro, nullptr);
    ASSERT_NE(box, nullptr);
    auto* war = dynamic_cast<InterNPCWarEx*>(box->Service(NpcServiceWindow::kForceWar));
    ASSERT_NE(war, nullptr);
    ASSERT_NE(war->autoTargetBox, nullptr);
    const int32_t saved = GetMapNumber();
    SetMapNumber(801);
    SlotHudLinks().runMacroAction(8100008);
    EXPECT_EQ(war->autoTargetBox->visible, 1u);
    SetMapNumber(101);

    SentRequests out;
    SlotHudLinks().sendActionRequest(8200003);
    ASSERT_EQ(out.sent.size(), 1u);
    EXPECT_EQ(Word(out.sent[0], 2), kEmoteOpcode);
    EXPECT_EQ(out.sent[0].at(6), 3);
    SetMapNumber(saved);

    const int before = macro->specialCount;
    EXPECT_FALSE(macro->HasAction(8200007));
    ItemResultLinks().addMacroAction(8200007);
    ItemResultLinks().addMacroAction(8200007);
    EXPECT_TRUE(macro->HasAction(8200007));
    EXPECT_EQ(macro->specialCount, before + 1) << "a second use adds nothing";
    manager.reset();
}

// The transforming items ask the NPC's own type: town NPCs are 1, the special ones 3, the rest
// hostile; what is no NPC has no type.
TEST_F(CompositionRoot, TheItemUseAsksTheNpcsOwnType) {
    const auto& type = HudBuffLinks().npcType;
    const struct {
        int32_t number;
        int expected;
    } cases[] = {{5, 1}, {9999, 1}, {15270, 3}, {15285, 3}, {20001, 2}};
    for (const auto& c : cases) {
        NPC1 npc(5, kNpcLayer, kNpcClass);
        npc.npcNumber = c.number;
        EXPECT_EQ(type(&npc), c.expected) << c.number;
    }
    Pinokio player;
    EXPECT_EQ(type(&player), 0);
    EXPECT_EQ(type(nullptr), 0);
}

// A zone change that leaves the own pet behind takes its mark off the own row of the party
// window; without a pet out nothing changes.
TEST_F(CompositionRoot, TheOwnPetLeftBehindLosesItsPartyMark) {
    auto manager = std::make_unique<IFManager>();
    PartyMember* row = PartyState().rows[0];
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->petMark, nullptr);
    OwnCharacter own(0);
    row->SetMemberId(7);
    row->petMark->visible = 1;
    GameEntryLinks().windows->HidePetGauge();
    EXPECT_EQ(row->petMark->visible, 1u) << "no pet out";
    auto* pet = new TcPet(kPetFirstId + 2 * 7);
    pet->objectId = kPetFirstId + 2 * 7;
    own.me.m_petSlot = pet->slotIndex;
    GameEntryLinks().windows->HidePetGauge();
    EXPECT_EQ(row->petMark->visible, 0u);
    delete pet;
    own.me.m_petSlot = kNoSlot;
    row->SetMemberId(-1);
    manager.reset();
}

// The bow's attack asks the equipment's ammunition slot (slot 12) for what it holds.
TEST_F(CompositionRoot, TheBowAsksTheEquipmentsAmmunitionSlot) {
    auto manager = std::make_unique<IFManager>();
    ASSERT_NE(EquipList, nullptr);
    const auto& ammunition = PinokioFight().ammunitionItem;
    EXPECT_EQ(ammunition(), 0);
    EquipList->InsertSlot(ItemClass::ItemClassFromId(1000000148, 1, 200, 11), 11);
    EXPECT_EQ(ammunition(), 0) << "the slot beside it is no ammunition";
    EquipList->InsertSlot(ItemClass::ItemClassFromId(1000000149, 2, 200, 12), 12);
    EXPECT_EQ(ammunition(), 1000000149);
    EquipList->Clear();
    EXPECT_EQ(ammunition(), 0);
    manager.reset();
    EXPECT_EQ(ammunition(), 0) << "no inventory";
}

// The chat's channel-27 lines are the ability-reset partners' talk: the window's message box
// takes them; without an interface manager the chat keeps the line (and frees it).
TEST_F(CompositionRoot, ChannelTwentySevenLinesGoIntoTheAbilityResetBox) {
    const auto& line = ChatWorld().abilityResetLine;
    MessageUnit* stray = MessageUnit::MessageUnitNamed("Kang", "early", 27, true, 0, 0);
    EXPECT_FALSE(line(stray));
    delete stray;
    auto manager = std::make_unique<IFManager>();
    auto* window = dynamic_cast<InterInitiateAbility*>(
        manager->Window(InterfaceWindowSlot::kInterInitiateAbility));
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->messageBox, nullptr);
    MessageUnit* unit = MessageUnit::MessageUnitNamed("Kang", "two points", 27, true, 0, 0);
    ASSERT_TRUE(line(unit));
    bool held = false;
    for (int slot = 0; slot < kBoxMessageLines; ++slot)
        held = held || window->messageBox->Line(slot) == unit;
    EXPECT_TRUE(held);
    EXPECT_FALSE(line(nullptr));
    manager.reset();
}

// A drop request holds the bag's drops back; the HUD lets go three seconds later.
TEST_F(CompositionRoot, ADropRequestHoldsTheBagsDropsForThreeSeconds) {
    platform::base::ManualClock clock{50000};
    platform::base::ScopedClock scoped{clock};
    auto manager = std::make_unique<IFManager>();
    auto* hud = dynamic_cast<InterMAIN*>(manager->Window(InterfaceWindowSlot::kInterMAIN));
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(manager->m_bBlockDrop, 0);
    PinokioFight().setDropBlock();
    EXPECT_EQ(manager->m_bBlockDrop, 1);
    clock.Advance(3000);
    hud->Update();
    EXPECT_EQ(manager->m_bBlockDrop, 1) << "not before three seconds are over";
    clock.Advance(1);
    hud->Update();
    EXPECT_EQ(manager->m_bBlockDrop, 0);
    manager.reset();
}

// The transformed body's special items strike with the last learned technique of the
// martial-arts window's first list that the own level allows; a martial art itself (id ending
// in 0), an unlearned technique and one above the level are passed over.
TEST_F(CompositionRoot, TheSpecialItemsTechniqueIsTheMartialArtsWindowsLastLearnedOne) {
    auto manager = std::make_unique<IFManager>();
    auto* arts = dynamic_cast<InterMugong*>(manager->Window(InterfaceWindowSlot::kInterMugong));
    ASSERT_NE(arts, nullptr);
    ASSERT_NE(arts->attackList, nullptr);
    const auto& choose = HudBuffLinks().chooseMartialArt;
    arts->attackList->Clear();
    const uint8_t level = OwnCharacterInfo().level;
    OwnCharacterInfo().level = 20;
    EXPECT_EQ(choose(), 0) << "nothing learned";
    const struct {
        int slot;
        uint64_t id;
        int16_t learned;
        int32_t requiredLevel;
    } entries[] = {
        {0, 101101, 1, 1},   // learned, level 1: the one chosen
        {1, 101102, 1, 21},  // learned, above the level
        {2, 101103, 0, 1},   // not learned
        {3, 101110, 1, 1},   // a martial art's own entry
    };
    for (const auto& e : entries) {
        auto* t = new ChosicClass;
        t->itemId = e.id;
        t->available = e.learned;
        t->requiredLevel = e.requiredLevel;
        ASSERT_TRUE(arts->attackList->InsertSlot(t, e.slot));
    }
    EXPECT_EQ(choose(), 101101);
    OwnCharacterInfo().level = 21;
    EXPECT_EQ(choose(), 101102) << "the last one the level allows";
    arts->attackList->Clear();
    OwnCharacterInfo().level = level;
    manager.reset();
    EXPECT_EQ(choose(), 0) << "no window";
}

// The bond items' use reads the target's side and level from its record: the level is byte 39,
// not the job at 41 (a level-30 player of class 1 is no level-1 player).
TEST_F(CompositionRoot, TheItemUseReadsTheTargetsLevelFromItsRecord) {
    PlayerRecordEntry& e = TheCharParser().PlayerRecordTable()[2998];
    const PlayerRecordEntry saved = e;
    e.present = 1;
    e.record[38] = 0;
    e.record[39] = 30;
    e.record[41] = 1;
    int side = -1, level = -1;
    ASSERT_TRUE(ItemUseLinks().playerRecord);
    ASSERT_TRUE(ItemUseLinks().playerRecord(2998, &side, &level));
    EXPECT_EQ(side, 0);
    EXPECT_EQ(level, 30);
    e = saved;
}

// The pet look window finds the own pet by the own pet's id (class 47) with its look and kind;
// a pet without its record, or a look the pet does not have, is not made again and stays as it
// was; the end of the close-up gives the camera back to the own character.
TEST_F(CompositionRoot, ThePetLookWindowFindsTheOwnPetAndRebuildsOnlyWhatItCan) {
    const auto& w = LooksWorld();
    OwnCharacter own(0);
    PetLookInfo info;
    EXPECT_FALSE(w.ownPet(info)) << "no pet out";
    const int32_t id = FirstPetIdOf(7);
    auto* pet = new TcPet(id);
    pet->objectId = id + 2;  // another character's pet
    EXPECT_FALSE(w.ownPet(info));
    pet->objectId = id;
    pet->look.bodyKind = 5;
    pet->look.classIndex = 10;
    ASSERT_TRUE(w.ownPet(info));
    EXPECT_EQ(info.id, id);
    EXPECT_EQ(info.look, 10);
    EXPECT_EQ(info.kind, 5);

    EXPECT_FALSE(w.rebuildPet(id, 1)) << "no record of the pet";
    EXPECT_EQ(FindObjectByIdAndClass(id, kPetClass), pet);
    auto& records = TheCharParser().Pets();
    records[id] = std::make_unique<PetRecordEntry>();
    records[id]->record[24] = 0;
    for (int look : {-1, 3, 9}) {
        EXPECT_FALSE(w.rebuildPet(id, look)) << look;
        EXPECT_EQ(FindObjectByIdAndClass(id, kPetClass), pet) << look;
        EXPECT_EQ(records[id]->record[24], 0) << look;
    }
    records.erase(id);
    delete pet;

    CAM cam;
    SetGameCamera(&cam);
    cam.target = nullptr;
    w.cameraReturn();
    EXPECT_EQ(cam.target, &own.me);
    SetGameCamera(nullptr);
}

// The options' special look sets the own character's flag of showing its hairdressing style;
// a costume that covers the head keeps another player's hair hidden, another costume does not.
TEST_F(CompositionRoot, TheSpecialLookAndTheHeadCostumeReachTheCharacters) {
    OwnCharacter own(0);
    own.me.m_keepHair = 0;
    OptionWindow().setSpecialAppearance(1);
    EXPECT_EQ(own.me.m_keepHair, 1);
    OptionWindow().setSpecialAppearance(0);
    EXPECT_EQ(own.me.m_keepHair, 0);
    const auto& hides = LooksWorld().costumeHidesHair;
    EXPECT_TRUE(hides(16900012));
    EXPECT_TRUE(hides(26900282));
    EXPECT_FALSE(hides(1000000560));
    EXPECT_FALSE(hides(0));
}

// The pet look change's answer gives the new look to the pet record whose serial is the worn
// pet item's (equipment slot 14); the other records keep theirs.
TEST_F(CompositionRoot, ThePetLookAnswerReachesTheWornPetsRecord) {
    auto manager = std::make_unique<IFManager>();
    ASSERT_NE(EquipList, nullptr);
    PetSummaryRecord* records = PetSummaries();
    const PetSummaryRecord saved[2] = {records[0], records[2]};
    records[0].serial = 501;
    records[0].look = -1;
    records[2].serial = 502;
    records[2].look = -1;
    const auto& give = LooksWorld().petRecordLook;
    give(3);
    EXPECT_EQ(records[2].look, -1) << "no pet item worn";
    EquipList->InsertSlot(ItemClass::ItemClassFromId(1000000082, 502, 1, 14), 14);
    give(3);
    EXPECT_EQ(records[2].look, 3);
    EXPECT_EQ(records[0].look, -1) << "another pet's record";
    EquipList->Clear();
    records[0] = saved[0];
    records[2] = saved[1];
    manager.reset();
}


// The grids ask the chat window for its pending command line: the manager's chat answers, -1
// while none waits, and without a chat nothing is pending.
TEST_F(CompositionRoot, TheGridsAskTheChatsPendingCommand) {
    const auto& pending = ItemUseLinks().chatPendingCommand;
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending(), -1) << "no interface manager";
    auto manager = std::make_unique<IFManager>();
    auto* chat = dynamic_cast<InterChat*>(manager->Window(InterfaceWindowSlot::kInterChat));
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(pending(), -1);
    chat->pendingCommand = 7;
    EXPECT_EQ(pending(), 7);
    chat->pendingCommand = -1;
    manager.reset();
}

// The chat lists hand every drawn row to the chat window's text linker (which forgets them when a
// list's draw starts), and the check boxes read the layout the chat last gave its list.
TEST_F(CompositionRoot, TheChatListsRowsReachTheChatsTextLinker) {
    ChatWindowLink& link = ChatWindowLinks();
    EXPECT_FALSE(link.Exists()) << "no interface manager";
    EXPECT_EQ(link.LayoutMode(), 0) << "before the game: the check boxes keep their marks";
    link.ResetTextLinks();  // no chat: nothing to forget or to scan
    link.AddTextLinkLine(0, "Hang Chau", 0, 0, 100, 14);
    auto manager = std::make_unique<IFManager>();
    auto* chat = dynamic_cast<InterChat*>(manager->Window(InterfaceWindowSlot::kInterChat));
    ASSERT_NE(chat, nullptr);
    ASSERT_NE(chat->guideLinks, nullptr);
    EXPECT_TRUE(link.Exists());
    chat->layout = 1;
    EXPECT_EQ(link.LayoutMode(), 1);
    chat->layout = 0;
    EXPECT_EQ(link.LayoutMode(), 0);
    CTextLinker& linker = *chat->guideLinks;
    GuideLink town;
    std::strcpy(town.key, "Hang Chau");
    town.kind = 2;
    linker.links = {town};
    linker.loaded = 1;
    link.ResetTextLinks();
    link.AddTextLinkLine(3, "go to Hang Chau now", 10, 20, 300, 34);
    EXPECT_EQ(linker.hotSpots[3][0].link, 0) << "the row's key is a hot spot";
    EXPECT_EQ(linker.hotSpots[3][0].top, 20);
    link.ResetTextLinks();
    EXPECT_EQ(linker.hotSpots[3][0].link, -1);
    manager.reset();
    EXPECT_FALSE(link.Exists());
}

// The HUD's grade messages reach the character's auras (a grade without one takes the aura
// away), and a hit number over an NPC stands on its model's height; pets and NPCs carry no aura.
TEST_F(CompositionRoot, TheHudsGradeMessagesReachTheCharactersAurasAndNpcHeights) {
    const HudWorldLinks& hud = HudWorld();
    ASSERT_TRUE(hud.gradeAura && hud.gradeEffect && hud.npcModelHeight);
    Pinokio p;
    p.m_statusAura.reset(new CFXManager);
    p.m_kindAura.reset(new CFXManager);
    hud.gradeAura(&p, 3);
    EXPECT_EQ(p.m_statusAura, nullptr) << "job grade 3 has no status aura";
    EXPECT_NE(p.m_kindAura, nullptr);
    hud.gradeEffect(&p, 4);
    EXPECT_EQ(p.m_kindAura, nullptr);

    NPC1 npc(5, kNpcLayer, kNpcClass);
    hud.gradeAura(&npc, 7);
    hud.gradeEffect(&npc, 7);
    EXPECT_FLOAT_EQ(hud.npcModelHeight(&npc), 10.0f) << "no model: the default height";
    EXPECT_FLOAT_EQ(hud.npcModelHeight(&p), 0.0f);
}

// The buffs' effects on a character: a linked skill's end and stat effect 15 take the grade-up
// aura away, stat effect 20 switches the looping fortune mark; a special use's fade frames the
// other character with its style; an NPC's hit pattern follows the effect option; the server's
// meditation states play their pose on the character; an NPC's balloon holder asks the
// interface's balloons for its scheduled speech.
TEST_F(CompositionRoot, BuffEffectsFadesHitPatternsMeditationAndBalloonsReachTheirOwners) {
    const HudBuffLinkSet& b = HudBuffLinks();
    ASSERT_TRUE(b.clearOwnLinkedEffect && b.clearLinkedEffect && b.effect20Mark && b.startFade);
    OwnCharacterLink& own = *GameEntryLinks().character;
    struct Held final : EffectObject {} aura;
    Pinokio player, other;
    own.MakeLocalPlayer(&player);
    player.m_gradeUpEffect = &aura;
    other.m_gradeUpEffect = &aura;
    b.clearOwnLinkedEffect();
    EXPECT_EQ(player.m_gradeUpEffect, nullptr);
    EXPECT_EQ(other.m_gradeUpEffect, &aura) << "only the own character's";
    b.clearLinkedEffect(&other);
    EXPECT_EQ(other.m_gradeUpEffect, nullptr);
    b.effect20Mark(&other, true);
    EXPECT_EQ(other.m_fortuneB, 1);
    EXPECT_EQ(other.m_fortuneA, 0);
    b.effect20Mark(&other, false);
    EXPECT_EQ(other.m_fortuneB, 0);
    own.MakeLocalPlayer(nullptr);

    b.startFade(5000, &other, 4);
    ScrFader* fader = nullptr;
    for (int i = 0; i < kObjectListSize && !fader; ++i)
        fader = dynamic_cast<ScrFader*>(ObjectAt(i));
    ASSERT_NE(fader, nullptr);
    EXPECT_EQ(fader->FocusObject(), &other);
    EXPECT_EQ(fader->state, 4);
    EXPECT_EQ(fader->Mode(), kScrFaderModeNear);
    delete fader;
    ResetKeyHandlersForTests();

    ParserWindowsLink& windows = *ParserLinks().windows;
    Options().bSkillEffects = 0;
    EXPECT_FALSE(windows.HitPatternOption());
    Options().bSkillEffects = 1;
    EXPECT_TRUE(windows.HitPatternOption());

    own.Meditation(&other, 1, 0, 0);
    EXPECT_EQ(other.m_actionState, 12);
    EXPECT_EQ(other.m_motionState.movement, 17);
    own.Meditation(&other, 4, 0, 0);
    EXPECT_EQ(other.m_actionState, 0);

    // The balloon holder's show state reaches the manager's balloons: an NPC whose number has
    // no speech schedule stops asking.
    ASSERT_TRUE(NpcInterface().balloonEvent);
    auto manager = std::make_unique<IFManager>();
    ASSERT_NE(manager->Balloons(), nullptr);
    NPC1 npc(5, kNpcLayer, kNpcClass);
    npc.objectId = 10050;
    npc.balloonHolder.period = 1000;
    NpcInterface().balloonEvent(npc.objectId, 15001);
    EXPECT_EQ(npc.balloonHolder.period, 0u);
    manager.reset();
}

// An attack on several at once gives the NPC the server's list: ids, damages and results in
// their own arrays, twenty at most, none for a negative count; a later shorter list leaves none
// of the earlier targets behind.
TEST_F(CompositionRoot, AnAreaAttacksTargetsReachTheNpc) {
    NPC1 npc(6, kNpcLayer, kNpcClass);
    uint16_t ids[25];
    int32_t damages[25], results[25];
    for (int i = 0; i < 25; ++i) {
        ids[i] = static_cast<uint16_t>(100 + i);
        damages[i] = 10 * i;
        results[i] = i % 3;
    }
    NpcLink& link = *ParserLinks().npc;
    link.SetAreaTargets(&npc, 3, ids, damages, results);
    ASSERT_EQ(npc.targetCount, 3);
    EXPECT_EQ(npc.targetIds[2], 102);
    EXPECT_EQ(npc.targetDamage[2], 20);
    EXPECT_EQ(npc.targetResult[2], 2);
    struct Case {
        int n, kept;
    } cases[] = {{25, 20}, {-1, 0}, {1, 1}};
    for (const Case& c : cases) {
        link.SetAreaTargets(&npc, c.n, ids, damages, results);
        EXPECT_EQ(npc.targetCount, c.kept) << c.n;
        EXPECT_EQ(npc.targetIds[1], c.kept > 1 ? 101 : 0) << c.n;
    }
    EXPECT_EQ(npc.targetIds[19], 0) << "the twentieth of the long list is gone";
}

// The server's limb-trail switch reaches the NPC, whose trails are the effect manager's.
TEST_F(CompositionRoot, TheLimbTrailSwitchReachesTheNpcAndItsTrailsTheManagers) {
    NPC1 npc(5, kNpcLayer, kNpcClass);
    ParserLinks().npc->SetAura(&npc, true);
    EXPECT_EQ(npc.limbTrailsOn, 1);
    ParserLinks().npc->SetAura(&npc, false);
    EXPECT_EQ(npc.limbTrailsOn, 0);
    ASSERT_TRUE(NpcEffects().limbTrail && NpcEffects().cloneOrb && NpcEffects().drawOrb &&
                NpcEffects().releaseOrb && NpcEffects().specialModel && NpcEffects().hairStrip);
    if (!TheEffectManager()) {
        EXPECT_EQ(NpcEffects().limbTrail(0), nullptr);
    }
}

namespace {

// A map whose event manager knows where its events stand.
class PlacedEvents : public MapEventLink, public TerrainEvents {
public:
    void OpenEvent(uint32_t) override {}
    void CloseEvent(uint32_t) override {}
    bool FindEvent(int key, platform::gfx::D3DXVECTOR3& position) override {
        if (key < 0 || key >= 2)
            return false;
        position = platform::gfx::D3DXVECTOR3(10.0f * (key + 1), 0.0f, -5.0f);
        return true;
    }
};
PlacedEvents* g_placed = nullptr;
MapEventLink* Placed() {
    return g_placed;
}

}  // namespace

// The blood-battle window in slot 27: the terrain's move test, the item use, the map load and
// the dungeon's boss clock reach the one the manager built.
// The quest lists let the hidden quests in by the flag the world entry gave the local player.
TEST_F(CompositionRoot, TheQuestListsReadTheLocalPlayersHiddenQuestFlag) {
    const auto& hidden = QuestOwnerLinks().hiddenQuests;
    ASSERT_TRUE(hidden);
    OwnCharacterLink& own = *GameEntryLinks().character;
    Pinokio player;
    own.SetHiddenQuestFlag(&player, true);
    EXPECT_FALSE(hidden());  // not the local player
    own.MakeLocalPlayer(&player);
    EXPECT_TRUE(hidden());
    own.SetHiddenQuestFlag(&player, false);
    EXPECT_FALSE(hidden());
    own.MakeLocalPlayer(nullptr);
}

// The blood-battle NPC's window is the box's: the leave request and the server kind are filled,
// a death on the battle map opens its leave box, and the two countdown items hide its countdown.
TEST_F(CompositionRoot, TheBloodBattleEntryWindowTakesItsHandOffs) {
    auto manager = std::make_unique<IFManager>();
    auto* box = dynamic_cast<InterNpc*>(manager->Window(InterfaceWindowSlot::kInterNpc));
    ASSERT_NE(box, nullptr);
    auto* entry = dynamic_cast<InterNPCBloodBattle*>(box->Service(NpcServiceWindow::kBloodBattle));
    ASSERT_NE(entry, nullptr);
    const BloodBattleEntryLinks& links = BloodBattleEntryWindow();
    EXPECT_TRUE(links.serverKind && links.ownPresent && links.sendLeave && links.revivalState);
    EXPECT_TRUE(manager->Query(InterfaceWindowSlot::kInterNpc, InterfaceQuery::kBloodBattleRevive, 1));
    EXPECT_TRUE(entry->leaveBox->visible);
    entry->SetVisible(true);
    ASSERT_TRUE(ItemUseLinks().bloodBattleAllows(1000000617));
    EXPECT_TRUE(entry->minutesFrame->visible);
    EXPECT_TRUE(ItemUseLinks().bloodBattleAllows(1000000902));
    EXPECT_FALSE(entry->minutesFrame->visible || entry->secondsFrame->visible ||
                 entry->colonFrame->visible);
}

TEST_F(CompositionRoot, TheBloodBattleWindowTakesItsHandOffs) {
    ASSERT_TRUE(InterfaceWindowRegistration(InterfaceWindowSlot::kCBloodBattle).build);
    auto manager = std::make_unique<IFManager>();
    CBloodBattle* battle = TheBloodBattle();
    ASSERT_NE(battle, nullptr);

    // The manager forwards the server's zone activation to it: group 0, place 4.
    uint8_t zones[6 + 12] = {0, 0, BloodBattleOpcode::kZones & 0xFF, BloodBattleOpcode::kZones >> 8,
                             12, 0, 4};
    {
        const ReceivedPacketScope scope(static_cast<int>(sizeof zones));
        manager->OnMessage(1006, reinterpret_cast<intptr_t>(zones), 0);
    }
    EXPECT_TRUE(battle->ZoneActive(3));
    EXPECT_TRUE(TerrainHooks().BloodZoneActive(3));
    EXPECT_FALSE(TerrainHooks().BloodZoneActive(4));
    TerrainHooks().SetZoneEntered(true);
    EXPECT_TRUE(battle->ringFlag);
    EXPECT_TRUE(TerrainHooks().ZoneEntered());

    EXPECT_TRUE(ItemUseLinks().bloodBattleAllows(1000000617));
    EXPECT_FALSE(ItemUseLinks().bloodBattleAllows(1008000110));

    PlacedEvents events;
    g_placed = &events;
    const MapEventProvider saved = GetMapEventProvider();
    SetMapEventProvider(&Placed);
    MapInterface().CollectBloodBattleEvents();
    SetMapEventProvider(saved);
    g_placed = nullptr;
    EXPECT_FLOAT_EQ(battle->zoneMatrix[0]._41, 10.0f);
    EXPECT_FLOAT_EQ(battle->zoneMatrix[1]._41, 20.0f);
    EXPECT_FLOAT_EQ(battle->zoneMatrix[1]._43, -5.0f);
    EXPECT_FLOAT_EQ(battle->zoneMatrix[2]._41, 0.0f);
    // The battle zones' markers read the same states and places.
    ASSERT_TRUE(ZoneMarkerLinks().zoneState && ZoneMarkerLinks().zoneMatrix);
    EXPECT_NE(ZoneMarkerLinks().zoneState(3), 0);
    EXPECT_EQ(ZoneMarkerLinks().zoneState(4), 0);
    platform::gfx::D3DXMATRIX place;
    ASSERT_TRUE(ZoneMarkerLinks().zoneMatrix(1, place));
    EXPECT_FLOAT_EQ(place._43, -5.0f);
    // The battle's centre event arms the centre zone's marker.
    {
        CSpecialZoneEff centre(30);
        uint8_t marker[6 + 16] = {0, 0, BloodBattleOpcode::kMarker & 0xFF,
                                  BloodBattleOpcode::kMarker >> 8, 16, 0, 1};
        const ReceivedPacketScope scope(static_cast<int>(sizeof marker));
        manager->OnMessage(1006, reinterpret_cast<intptr_t>(marker), 0);
        EXPECT_TRUE(battle->markerOn);
        EXPECT_EQ(centre.state, 1);
        EXPECT_EQ(centre.tick, battle->markerTick);
    }

    ASSERT_TRUE(DungeonWindow().warNotice);
    DungeonWindow().warNotice(3480);
    EXPECT_EQ(battle->textNumber, 3480);
    ASSERT_TRUE(NpcInterface().warNotice);
    NpcInterface().warNotice(3529);
    ASSERT_EQ(battle->textQueue.size(), 1u) << "the war stone's stun waits its turn";
    EXPECT_EQ(battle->textQueue.front().number, 3529u);

    // The dungeon's notices and the war notices reach the notice panel.
    auto* notice = dynamic_cast<InterNotice*>(manager->Window(InterfaceWindowSlot::kInterNotice));
    ASSERT_TRUE(notice && notice->chat);
    auto noticeOf = [&](const char* text) -> const NoticeEntry* {
        for (const NoticeEntry* e : notice->chat->entries)
            if (e && std::strcmp(e->text, text) == 0)
                return e;
        return nullptr;
    };
    DungeonWindow().noticeChat("Boss awake", 10000);
    DungeonWindow().noticeCommand("Door open");
    std::strcpy(MainTextTable().GetText(4620), "Gate taken");
    ShowWarNotice(4620, 2, 5000);
    const std::pair<const char*, uint32_t> expected[] = {
        {"Boss awake", 10000}, {"Door open", 30000}, {"Gate taken", 5000}};
    for (const auto& [text, ms] : expected) {
        SCOPED_TRACE(text);
        const NoticeEntry* e = noticeOf(text);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->key, 8);
        EXPECT_EQ(e->duration, ms);
    }
    manager.reset();
}

// The parser's door kinds make doors (class 48) whose death reaches the terrain's gate and the
// instance dungeon's door list; the clone schedule of map 2401 makes clones that refuse hits.
TEST_F(CompositionRoot, DoorsAndClonesTakeTheirHandOffs) {
    NpcLink& link = *ParserLinks().npc;
    for (int kindClass : {1, 2}) {
        SCOPED_TRACE(kindClass);
        OBJECT* o = link.CreateNpc(kindClass, 10042);
        auto* door = dynamic_cast<CDoor*>(o);
        ASSERT_NE(door, nullptr);
        EXPECT_EQ(door->classId, ObjectClassId::kDoor);
        EXPECT_EQ(door->layer, kNpcLayer);
        delete o;
    }
    EXPECT_EQ(link.CloneMaxCount(2401), 20);
    EXPECT_EQ(link.CloneMaxCount(101), -1);
    EXPECT_EQ(link.CloneKind(2401), 805);
    EXPECT_EQ(link.CloneKind(101), 0);
    float x = 0, z = 0;
    ASSERT_TRUE(link.CloneSpawnPoint(2401, 6, x, z));
    EXPECT_GE(x, -540.0f);
    EXPECT_LE(x, 38.0f);
    EXPECT_GE(z, -40.0f);
    EXPECT_LE(z, 538.0f);
    OBJECT* clone = link.CreateClone(805, 90006);
    ASSERT_NE(dynamic_cast<CCloneNPC*>(clone), nullptr);
    EXPECT_EQ(clone->classId, ObjectClassId::kNpc);
    int line = 0;
    const auto saved = NpcInterface().addSysMessage;
    NpcInterface().addSysMessage = [&](int text, int) { line = text; };
    EXPECT_EQ(clone->OnMessage(NpcMessage::kHit, 0, 0), 0);
    NpcInterface().addSysMessage = saved;
    EXPECT_EQ(line, kCloneHitText);
    delete clone;
}

// The game start (opcode 6 with result 1) is the HUD's: its ready request may go again, and a
// player whose move state is not one of the two that hold it still stands up (walk style 0).
TEST_F(CompositionRoot, TheGameStartStepResetsTheHudsReadyRequest) {
    auto manager = std::make_unique<IFManager>();
    auto* hud = dynamic_cast<InterMAIN*>(manager->Window(InterfaceWindowSlot::kInterMAIN));
    ASSERT_NE(hud, nullptr);
    OwnCharacter own(1);
    const struct {
        int32_t moveState;
        int32_t walkStyle;
    } cases[] = {{0, 0}, {2, 0}, {3, 1}, {4, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.moveState);
        hud->m_bPlayerReady = 1;
        own.me.m_moveState = c.moveState;
        own.me.m_walkStyle = 1;
        ClientNet().RunGameStartStep();
        EXPECT_EQ(hud->m_bPlayerReady, 0);
        EXPECT_EQ(own.me.m_walkStyle, c.walkStyle);
    }
    manager.reset();
    ClientNet().RunGameStartStep();  // no HUD: nothing to reset
}

// What the entry and the fights tell the HUD: leaving the game closes its pending item
// question, the world's reset clears the own selection, the base look value stays with the
// character it was given to, an own attack marks the fight, and a technique's attack takes the
// first buff icon that goes with an attack, the others moving up.
TEST_F(CompositionRoot, TheEntryAndTheFightsReachTheHud) {
    auto manager = std::make_unique<IFManager>();
    auto* hud = dynamic_cast<InterMAIN*>(manager->Window(InterfaceWindowSlot::kInterMAIN));
    ASSERT_NE(hud, nullptr);
    ASSERT_NE(hud->m_pHudMsgBox, nullptr);
    EntryInterfaceLink& w = *GameEntryLinks().windows;
    OwnCharacter own(1);

    hud->m_nAskSlot = 3;
    hud->m_nAskBag = 0;
    hud->ShowHudMessage(1, 0, 0);
    ASSERT_NE(hud->m_pHudMsgBox->visible, 0u);
    w.DeletePendingDialog();
    EXPECT_EQ(hud->m_pHudMsgBox->visible, 0u);
    EXPECT_EQ(hud->m_nAskSlot, -1);
    EXPECT_EQ(hud->m_nAskBag, -1);

    own.me.m_selectedTarget = 12;
    w.ClearSelectionValue();
    EXPECT_EQ(own.me.m_selectedTarget, kNoSlot);

    w.SetBaseLookValue(510);
    EXPECT_EQ(OwnBaseLookValue(), 510);
    {
        Pinokio later;
        SetLocalPlayer(&later);
        EXPECT_EQ(OwnBaseLookValue(), 0) << "a later character starts without it";
        SetLocalPlayer(&own.me);
    }

    TheHudEntryState().inCombat = 0;
    w.SetInCombat();
    EXPECT_EQ(TheHudEntryState().inCombat, 1);

    auto* buffs = dynamic_cast<ListCtrl*>(BuffList);
    ASSERT_NE(buffs, nullptr);
    buffs->Clear();
    const bool marks[] = {false, true, true};
    for (int i = 0; i < 3; ++i) {
        auto* icon = new QuickClass(0);
        icon->itemId = static_cast<uint64_t>(100 + i);
        icon->removeOnAttack = marks[i] ? 1 : 0;
        ASSERT_TRUE(buffs->AddToFirstFreeSlot(icon));
    }
    for (int list : {0, 1}) {
        SCOPED_TRACE(list);
        w.RemoveMarkedIcon(list);
    }
    ASSERT_NE(buffs->At(0), nullptr);
    EXPECT_EQ(buffs->At(0)->itemId, 100u) << "an icon without the mark stays";
    EXPECT_EQ(buffs->At(1), nullptr);
    w.RemoveMarkedIcon(0);  // none marked any more
    EXPECT_EQ(buffs->At(0)->itemId, 100u);
    buffs->Clear();
    manager.reset();
    w.RemoveMarkedIcon(0);  // no buff list: nothing
    w.DeletePendingDialog();
}

// The HUD's own questions: the player is busy while a dialogue, a service window or a held
// movement keeps it; another character's name and level are its table record's, the name cut
// to 14 characters; the service code is the deployment's.
TEST_F(CompositionRoot, TheHudsBusyFlagCharacterTableAndServiceCodeAreTheClients) {
    const HudActionLinks& h = HudActions();
    const struct {
        int32_t interaction;
        uint8_t movement;
        bool busy;
    } locks[] = {{0, 0, false}, {1, 0, true}, {0, 1, true}, {1, 1, true}};
    for (const auto& c : locks) {
        InteractionLock = c.interaction;
        MovementLock = c.movement;
        EXPECT_EQ(h.actionLock(), c.busy) << c.interaction << " " << int(c.movement);
    }
    InteractionLock = 0;
    MovementLock = 0;

    CharParser& parser = TheCharParser();
    PlayerRecordEntry* e = parser.PlayerEntry(42);
    ASSERT_NE(e, nullptr);
    const PlayerRecordEntry saved = *e;
    std::memset(e->record, 'n', 16);  // a record whose name runs on without its terminator
    e->record[CharacterLookRecord::kLevel] = 35;
    e->present = 1;
    char name[16] = {};
    int level = 0;
    ASSERT_TRUE(h.characterNameLevel(42, name, &level));
    EXPECT_EQ(std::string(name), std::string(14, 'n'));
    EXPECT_EQ(level, 35);
    e->present = 0;
    EXPECT_FALSE(h.characterNameLevel(42, name, &level)) << "no record for that id";
    for (int id : {-1, 3000, 40000})
        EXPECT_FALSE(h.characterNameLevel(id, name, &level)) << id;
    *e = saved;

    const std::string code = WebPages().serviceCode;
    WebPages().serviceCode = "1002";
    EXPECT_STREQ(h.serviceCode(), "1002");
    WebPages().serviceCode = code;
    EXPECT_EQ(std::string(h.serviceCode()), code);
}

// The entry record's flag value 4 gives the own character the 30-second escape and the request
// trace; another local player, or the flag cleared, has neither. The dungeon maps swap the main
// bar's control sets; any other value swaps both out.
TEST_F(CompositionRoot, TheEntryFlagAndTheDungeonSetsReachTheHud) {
    OwnCharacter own(1);
    PinokioOwnCharacterLink character;
    character.SetHiddenQuestFlag(&own.me, true);
    EXPECT_TRUE(EscapeWindow().thirtySecondEscape());
    EXPECT_TRUE(ItemUseLinks().traceFlag());
    {
        Pinokio later;
        SetLocalPlayer(&later);
        EXPECT_FALSE(EscapeWindow().thirtySecondEscape());
        EXPECT_FALSE(ItemUseLinks().traceFlag());
        SetLocalPlayer(&own.me);
    }
    character.SetHiddenQuestFlag(&own.me, false);
    EXPECT_FALSE(EscapeWindow().thirtySecondEscape());
    EXPECT_FALSE(ItemUseLinks().traceFlag());

    const struct {
        int set;
        MainBarSet shown;
    } sets[] = {{1, MainBarSet::kFirstDungeon},
                {2, MainBarSet::kSecondDungeon},
                {0, MainBarSet::kNone},
                {2, MainBarSet::kSecondDungeon},
                {7, MainBarSet::kNone}};
    for (const auto& c : sets) {
        DungeonWindow().mainBarSet(c.set);
        EXPECT_EQ(TheHudEntryState().mainBarSet, c.shown) << c.set;
    }
}
