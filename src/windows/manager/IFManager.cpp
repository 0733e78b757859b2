/*
 * Creates the in-game windows, keeps a pointer to each by slot and routes shared operations to
 * them. The constructor publishes g_pIFManager, loads the saved positions, then builds the windows
 * in a fixed order, with user files and key handlers set up along the way. Build, Query,
 * ToggleWindow and AddSysMessage work through the functions registered for a slot and skip a
 * missing one. A builder must therefore be registered before the constructor runs, or its slot is
 * left null. The destructor detaches the shared tooltip renderer before the windows are deleted.
 */
#include "windows/manager/IFManager.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "character/CBalloonMng.h"
#include "framework/ExpansionOption.h"
#include "framework/LogBudget.h"
#include "framework/MsgTable.h"
#include "platform/base/Clock.h"
#include "ui/ToolTipRender.h"
#include "ui/UiServices.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/ManagerCalls.h"
#include "windows/manager/WindowPositions.h"
#include "framework/LinkTables.h"

IFManager* g_pIFManager = nullptr;
uint8_t AscLayoutRequested = 0;
uint8_t AscLayout = 0;

namespace {
// Null until the constructor loads it and again after the destructor, so PkButtonTexture can be
// called without a manager.
rozu::cTexture* g_pkButton = nullptr;
using S = InterfaceWindowSlot;
// Most system lines answer the server, so a server can send them as fast as it likes: the log of
// them draws on the input budget. A play session's lines stay well inside its burst.
InputLogKind gSystemLine("system line", 40);
}  // namespace

// The position in this table is the index DebuffIcon takes, so entries must not be reordered or
// merged. Repeated names are separate indices: 1 and 13 both show the green picture.
const char* const kDebuffIconFiles[kDebuffIconCount] = {
    "deburp_white_mini.bmp",
    "deburp_green_mini.bmp",
    "deburp_yellow_mini.bmp",
    "deburp_red_mini.bmp",
    "deburp_nomove_mini.bmp",
    "poison_mini.bmp",
    "deburp_hp_decrese_mini.bmp",
    "deburp_mp_decrese_mini.bmp",
    "deburp_ice_mini.bmp",
    "deburp_dan_decrease_defense_mini.bmp",
    "deburp_dan_bleeding_mini.bmp",
    "deburp_dan_confusion_mini.bmp",
    "deburp_mp_decrese_mini.bmp",
    "deburp_green_mini.bmp",
    "deburp_yellow_mini.bmp",
    "deburp_hp_decrese_mini.bmp",
    "deburp_red_mini.bmp",
    "deburp_white_mini.bmp",
    "deburp_red_mini.bmp",
    "deburp_nomove_mini.bmp",
    "potion_decrese_mini.bmp",
    "deburp_dan_decrease_defense_mini.bmp",
    "deburp_Musician_mindattack_mini.bmp",
    "deburp_Musician_mindattackS_mini.bmp",
    "deburp_Musician_bodyattackS_mini.bmp",
    "deburp_Musician_bodyattack_mini.bmp",
    "MarriageNameIcon.bmp",
};

const char* const kPlateMarkFiles[kPlateMarkCount] = {
    "npc_state_mark_1.bmp",
    "npc_state_mark_2.bmp",
    "npc_state_mark_3.bmp",
    "npc_state_mark_4.bmp",
};

InterfaceWorldLinks& InterfaceWorld() {
    static InterfaceWorldLinks links;
    return links;
}

void SystemLine(int text, int colour) {
    if (g_pIFManager)
        g_pIFManager->AddSysMessage(text, colour);
}

// Answers -1 while the link is unfilled; CurrentWorldMap below answers 0 in that case.
int OwnCharacterId() {
    const auto& own = InterfaceWorld().ownId;
    return own ? own() : -1;
}

int CurrentWorldMap() {
    const auto& map = InterfaceWorld().currentMap;
    return map ? map() : 0;
}

rozu::cTexture* PkButtonTexture() {
    return g_pkButton;
}

IFManager::IFManager() : INTERBASE() {
    // Published before the first build, so code called during construction can already reach the
    // manager. Slots not built yet still read as null there.
    g_pIFManager = this;
    classId = ObjectClassId::kInterface;
    SetLayer(kInterBaseLayer);
    m_nNpcTalkTarget = -1;
    std::srand(platform::base::GetTickCount());

    // Has to come before the first Build, which hands these positions to each builder.
    LoadWindowPositions();
    ClearCharacterRecords();
    m_dwShortcutFormat = kShortcutFormat;
    m_wLastLookId = -1;

    WindowPositions& positions = TheWindowPositions();
    Build(S::kIrcClient);  // the messenger's client, a member built before the windows
    BuildRange(S::kInterMAIN, S::kInterOption);
    // The mini map always starts at the top left corner and open, whatever the file held.
    positions.miniMap.x = 0;
    positions.miniMap.y = 0;
    positions.miniMap.open = 1;
    // Built only after the values above are set, because the builder receives this same positions
    // object.
    Build(S::kInterMiniMap);
    Build(S::kInterHelp);
    // The help window follows the manager's position.
    int32_t* follow[2] = {&x, &y};
    // The query gets the addresses of x and y, not their values. The array holding them is gone
    // when the constructor ends, so only the two addresses may be kept.
    Query(S::kInterHelp, InterfaceQuery::kFollowManager, reinterpret_cast<intptr_t>(follow));
    BuildRange(S::kInterExit, S::kInterMunpa);

    m_bExpReceived = 0;
    m_bPetExpReceived = 0;
    m_bNpcTalkPending = 0;
    m_bQuitRequested = 0;
    m_bQuitCompanion = 0;
    if (InterfaceWorld().setNativeImeMode)
        InterfaceWorld().setNativeImeMode();
    m_dwTimerBase = platform::base::GetTickCount();
    m_dwReminderTime = platform::base::timeGetTime();
    m_nExpScale = 1;
    m_dwShortcutFormat = kShortcutFormat;
    LoadShortcuts();
    LoadExpansionOptions();

    for (int key : kInterfaceManagerKeys)
        UiShell().AddKeyHandler(key, this);

    // When a shared renderer already exists, none is built and the slot stays null; the destructor
    // relies on that to tell whose renderer it is.
    if (!ToolTipRenderer()) {
        Build(S::kCToolTipRender);
        // Only a real renderer is handed over: a registered builder may make any object.
        if (auto* tip = dynamic_cast<CToolTipRender*>(Window(S::kCToolTipRender)))
            SetToolTipRenderer(tip);
    }
    Build(S::kCPinoDeburp);
    Build(S::kCWarringFade);
    g_pkButton = UiShell().LoadInterfaceTexture(kPkButtonImage, true);
    BuildRange(S::kImageWindow, S::kInterSendPackage);

    for (int i = 0; i < kDebuffIconCount; ++i) {
        const std::string path = std::string(kDebuffIconFolder) + kDebuffIconFiles[i];
        debuffIcons_[i] = UiShell().LoadInterfaceTexture(path.c_str(), true);
    }
    for (int i = 0; i < kPlateMarkCount; ++i) {
        const std::string path = std::string(kDebuffIconFolder) + kPlateMarkFiles[i];
        plateMarks_[i] = UiShell().LoadInterfaceTexture(path.c_str(), true);
    }

    balloons_ = std::make_unique<CBalloonMng>();

    AscLayoutRequested = 0;
    // The alternate layout is applied last, once the windows and pictures above have been set up.
    if (AscLayout) {
        OnMessage(kMsgHudRelayout, 0, 1);
        AscLayoutRequested = 1;
    }
}

IFManager::~IFManager() {
    // The painter this manager built stops being the shared one; it goes with the windows.
    if (ToolTipRenderer() &&
        static_cast<OBJECT*>(ToolTipRenderer()) == windows_[static_cast<int>(S::kCToolTipRender)])
        SetToolTipRenderer(nullptr);
    balloons_.reset();
    DeleteOwnedObjects();
    for (OBJECT*& w : windows_)
        w = nullptr;
    for (rozu::cTexture*& t : debuffIcons_)
        t = nullptr;
    for (rozu::cTexture*& t : plateMarks_)
        t = nullptr;
    g_pkButton = nullptr;
    // If a second manager has been constructed meanwhile, the global already points to it and must
    // be left alone.
    if (g_pIFManager == this)
        g_pIFManager = nullptr;
    ResetExpansionOptions();
}

// The slot is overwritten in either case: with the new window, or with null when no builder is
// registered.
void IFManager::Build(InterfaceWindowSlot slot) {
    const InterfaceWindowOps& ops = InterfaceWindowRegistration(slot);
    OBJECT* w = ops.build ? ops.build(*this, TheWindowPositions()) : nullptr;
    windows_[static_cast<int>(slot)] = w;
}

// Both ends are included, and the build order is the numeric order of the enum, so moving a slot
// there changes when, or whether, its window is built.
void IFManager::BuildRange(InterfaceWindowSlot first, InterfaceWindowSlot last) {
    for (int i = static_cast<int>(first); i <= static_cast<int>(last); ++i)
        Build(static_cast<InterfaceWindowSlot>(i));
}

// A result of 0 can be the window's own answer or mean that the window or its query is missing;
// callers cannot tell these apart.
intptr_t IFManager::Query(InterfaceWindowSlot slot, InterfaceQuery query, intptr_t arg) const {
    OBJECT* w = Window(slot);
    const InterfaceWindowOps& ops = InterfaceWindowRegistration(slot);
    return w && ops.query ? ops.query(w, query, arg) : 0;
}

void IFManager::ToggleWindow(InterfaceWindowSlot slot, int on) {
    OBJECT* w = Window(slot);
    const InterfaceWindowOps& ops = InterfaceWindowRegistration(slot);
    if (w && ops.toggle)
        ops.toggle(w, on);
}

void IFManager::AddSysMessage(int text, int colour) {
    // Which text the player was shown, for a run's log to be read against what the server sent.
    LogInputLine(gSystemLine, "system line : %d", text);
    OBJECT* chat = Window(S::kInterChat);
    const InterfaceWindowOps& ops = InterfaceWindowRegistration(S::kInterChat);
    // The chat window gets the text's number, not its words, so the scratch texts may be cleared
    // only after this call. They are cleared even when there is no chat window, which keeps old
    // words out of the next line.
    if (chat && ops.chatLine)
        ops.chatLine(chat, text, colour);
    if (text == static_cast<int>(MsgTable::kScratchText1) ||
        text == static_cast<int>(MsgTable::kScratchText2))
        std::memset(MainTextTable().GetText(static_cast<uint32_t>(text)), 0, MsgTable::kTextSize);
}

CLIENT_LINK_TABLE(InterfaceWorldLinks, InterfaceWorld(), currentMap, isMapSet4001, isMapSet2401,
                  isMapSet21001, mapMode, sendWarpRequest, abilityResetMode, ownName, ownId,
                  ownJob, selectedCharacterSlot, selectedCharacterName, guildColours,
                  setGuildColours, setNativeImeMode);
