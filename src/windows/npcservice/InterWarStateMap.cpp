/*
 * Shows the war map in the top right corner of the screen and a separate list of guard posts from
 * which the player asks to be moved to one. The map object keeps markers and guard state in world
 * units; each update message turns them into picture pixels, and the draw message paints from
 * those stored pixels, so an update has to come before a draw for fresh positions. Both steps run
 * just while the map is expanded. The guard list sends its request to the server when a row is
 * clicked, then closes itself and counts the request as pending.
 */
#include "windows/npcservice/InterWarStateMap.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "net/PacketFields.h"
#include "ui/ButtonClass.h"
#include "ui/INTERBASE.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/TextBox.h"
#include "ui/UiDraw.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/ManagerCalls.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/manager/MiniMapWorldLinks.h"
#include "windows/manager/NpcTalkState.h"
#include "windows/npcservice/InterNPCWarEx.h"
#include "windows/npcservice/InterNPCWarTwo.h"

namespace {

constexpr const char* kDir = "..\\datas\\interface\\DATA\\";
constexpr const char* kCollapsed =
    "..\\datas\\interface\\DATA\\force_war_2nd_WarStateMap_Interface_min.bmp";
constexpr const char* kExpanded =
    "..\\datas\\interface\\DATA\\force_war_2nd_WarStateMap_Interface_normal.bmp";
constexpr const char* kMapPicture = "..\\datas\\interface\\DATA\\force_war_2nd_WarStateMap_Img.bmp";
constexpr const char* kArrow = "..\\datas\\interface\\DATA\\minimap_arrow.bmp";
constexpr const char* kGuardWarpFrame = "..\\datas\\interface\\DATA\\force_war_2nd_GuardWarp.bmp";
constexpr const char* kGuardWarpButton =
    "..\\datas\\interface\\DATA\\force_war_2nd_GuardWarpSelect.bmp";
constexpr const char* kCarriedSize = "..\\datas\\interface\\DATA\\group_war_match_icon.bmp";
constexpr int kKeyClass = 120;
constexpr int kEscape = 1;
constexpr int kStateMapClass = 43;
// The guard posts of map 4001 (x, z in world units).
constexpr int kGuardPostPlaces[kGuardPosts][2] = {{277, 143},  {-435, 995}, {-587, 579},
                                                  {-941, 235}, {-396, 108}, {626, -927},
                                                  {663, -295}, {951, -15}};

using packet_fields::S32;

rozu::cTexture* Load(const char* name) {
    const std::string path = std::string(kDir) + name;
    return UiShell().LoadInterfaceTexture(path.c_str(), true);
}

// Builds one of the two map frames, hidden until a mode is set. The x position comes from the
// collapsed picture's width whichever image is passed, so both frames start at the same left edge
// and swapping them does not move the bar. Both frames carry the same button ids 311, 312 and 313,
// which is why one click handler serves either frame.
InterWindow* StateFrame(INTERBASE* owner, const char* image) {
    int h = 0;
    int w = ImageWidth(kCollapsed, &h);
    InterWindow* f = CreateFrameWindow(owner, static_cast<float>(UiShell().ScreenWidth() - w), 0,
                                       image, 0, 0, 0, 0);
    if (!f)
        return nullptr;
    AddFrameKeyHandler(kKeyClass, f);
    f->SetDragBar(false);
    f->ShowCloseButton(false);
    f->SetEscClose(false);
    f->SetBackFill(false);
    f->visible = 0;
    CreateImageButton(owner, f, 250, 3, (std::string(kDir) + "minimap_btn_box2.bmp").c_str(), 311,
                      0, 0);
    CreateImageButton(owner, f, 266, 3, (std::string(kDir) + "minimap_btn_box3.bmp").c_str(), 312,
                      0, 0);
    CreateImageButton(owner, f, 3, 3, "..\\datas\\interface\\data\\minimap_bt01.bmp", 313, 0, 0);
    CreateTextBox(owner, f, 20, 3, 229, 17, MainTextTable().GetText(3739), 0, 0);
    return f;
}

// Takes x and y as the middle of the picture, not its corner. The halves are whole numbers, so a
// 15 pixel wide icon starts 7 pixels left of x.
void Centred(int x, int y, int w, int h, rozu::cTexture* texture) {
    DrawTextureAlpha(x - w / 2, y - h / 2, 0, 0, texture, 255, 255);
}

}  // namespace

// Each side has three consecutive 32-bit fields in the block: carried flag, x, z. Side one's start
// at byte 12 and side two's at byte 24. Any side other than 1 reads side two's fields.
bool GuardStateBlock::FlagCarried(int side) const {
    return S32(bytes, side == 1 ? 12 : 24) != 0;
}
int32_t GuardStateBlock::FlagX(int side) const {
    return S32(bytes, side == 1 ? 16 : 28);
}
int32_t GuardStateBlock::FlagZ(int side) const {
    return S32(bytes, side == 1 ? 20 : 32);
}

// Needs at least 16 readable bytes: the kind at 0, the key at 4, x at 8 and z at 12. Bytes 1 to 3
// are skipped. The pixel fields px and py are not set from the data; UpdatePositions fills them on
// its own copies.
WarMapMarker WarMapMarker::Read(const uint8_t* b) {
    WarMapMarker m;
    m.kind = b[0];
    std::memcpy(&m.key, b + 4, 4);
    m.x = S32(b, 8);
    m.z = S32(b, 12);
    return m;
}

// Maps a world point, whose zero is the middle of the map, to a pixel of a picture pw by ph. z is
// subtracted because picture rows grow downwards while larger z lies higher up. With a 2000 by
// 2000 map and a 280 by 280 picture, (277, 143) gives x = 280 * 1277 / 2000 = 178 and y = 280 *
// 857 / 2000 = 119. An unknown map size of 0 returns the default point instead of dividing by
// zero.
StatePoint WarMapPoint(int32_t x, int32_t z, int width, int depth, int pw, int ph) {
    StatePoint p;
    if (width <= 0 || depth <= 0)
        return p;
    // Whole numbers as the map's own, wide enough for any point the server sends.
    p.x = static_cast<int>(int64_t{pw} * (width / 2 + int64_t{x}) / width);
    p.y = static_cast<int>(int64_t{ph} * (depth / 2 - int64_t{z}) / depth);
    return p;
}

InterWarStateMap::InterWarStateMap(OBJECT* hud) {
    classId = kStateMapClass;
    layer = 14;
    owner = hud;
    collapsedFrame = StateFrame(this, kCollapsed);
    expandedFrame = StateFrame(this, kExpanded);
    mapPicture = UiShell().LoadInterfaceTexture(kMapPicture, true);
    arrow = UiShell().LoadInterfaceTexture(kArrow, true);
    const char* guards[3] = {"force_war_2nd_Normal_Guard.bmp", "force_war_2nd_jungpa_Guard.bmp",
                             "force_war_2nd_sapa_Guard.bmp"};
    for (int i = 0; i < 3; ++i)
        guardIcons[i] = Load(guards[i]);
    flagPointIcons[0] = Load("force_war_2nd_jFlag_Point.bmp");
    flagPointIcons[1] = Load("force_war_2nd_sFlag_Point.bmp");
    bossIcons[0] = Load("force_war_2nd_jungpa_Boss.bmp");
    bossIcons[1] = Load("force_war_2nd_sapa_Boss.bmp");
    carriedIcons[0] = Load("force_war_2nd_jFlag_mini.bmp");
    carriedIcons[1] = Load("force_war_2nd_sFlag_mini.bmp");
    allyIcon = Load("force_war_2nd_ally.bmp");
    // Needs both frames to exist already, since it moves them as well as working out the picture's
    // origin.
    Place();
    visible = 1;
}

InterWarStateMap::~InterWarStateMap() {
    DeleteOwnedObjects();
}

// Recomputes what depends on the screen width, so it runs at construction and again on a screen
// size change. The picture ends 2 pixels from the right edge, 21 below the top: on a 1024 wide
// screen a 280 wide picture starts at x = 742. The frames keep their own width and height.
void InterWarStateMap::Place() {
    const int W = UiShell().ScreenWidth();
    pictureSize[0] = ImageWidth(kMapPicture, &pictureSize[1]);
    origin = {W - pictureSize[0] - 2, 21};
    int h = 0;
    int w = ImageWidth(kCollapsed, &h);
    for (InterWindow* f : {collapsedFrame, expandedFrame})
        if (f)
            f->SetBounds(W - w, 0, f->width, f->height, 1);
}

// Mode 1 expands the map and mode 2 collapses it. Any other value hides both frames and clears
// expanded, which also stops the updating and drawing in OnMessage.
void InterWarStateMap::SetMode(int mode) {
    if (mode == 1 || mode == 2) {
        SetExpanded(mode == 1);
        return;
    }
    for (InterWindow* f : {collapsedFrame, expandedFrame})
        if (f)
            f->visible = 0;
    expanded = false;
}

void InterWarStateMap::SetExpanded(bool on) {
    if (collapsedFrame)
        collapsedFrame->visible = on ? 0 : 1;
    if (expandedFrame)
        expandedFrame->visible = on ? 1 : 0;
    expanded = on;
}

// Keeps at most one marker per key: a known key is updated in place, an unknown one is appended.
void InterWarStateMap::UpsertMarker(const WarMapMarker& marker) {
    for (WarMapMarker& m : markers)
        if (m.key == marker.key) {
            m.kind = marker.kind;
            m.x = marker.x;
            m.z = marker.z;
            return;
        }
    markers.push_back(marker);
}

// The drawn copies are emptied too; otherwise the old markers would stay on the picture until the
// next position update.
void InterWarStateMap::ClearMarkers() {
    markers.clear();
    drawnMarkers.clear();
}

// Rebuilds all pixel positions from world positions. When the own position is not available it
// returns early and the previous points stay in use.
void InterWarStateMap::UpdatePositions() {
    float x = 0, z = 0;
    if (!OwnMapPosition(&x, &z))
        return;
    const auto& terrainSize = MiniMapWorld().terrainMapSize;
    // A failed size query zeroes both sizes, which makes WarMapPoint return its default point for
    // everything below. This has to be settled before the first call of point.
    if (!terrainSize || !terrainSize(&mapSize[0], &mapSize[1]))
        mapSize[0] = mapSize[1] = 0;
    const auto point = [this](int32_t wx, int32_t wz) {
        return WarMapPoint(wx, wz, mapSize[0], mapSize[1], pictureSize[0], pictureSize[1]);
    };
    ownPoint = point(static_cast<int32_t>(x), static_cast<int32_t>(z));
    drawnMarkers.clear();
    // The loop variable is a copy on purpose: the markers list keeps its world data and only
    // drawnMarkers holds the computed pixels.
    for (WarMapMarker m : markers) {
        const StatePoint p = point(m.x, m.z);
        m.px = p.x;
        m.py = p.y;
        drawnMarkers.push_back(m);
    }
    // A flag nobody carries leaves its old point behind, which does no harm because DrawMap tests
    // the same FlagCarried before using it.
    for (int side = 1; side <= 2; ++side)
        if (guardState.FlagCarried(side))
            carriedPoints[side - 1] = point(guardState.FlagX(side), guardState.FlagZ(side));
    for (int i = 0; i < kGuardPosts; ++i)
        guardPoints[i] = point(kGuardPostPlaces[i][0], kGuardPostPlaces[i][1]);
}

// Names the member under the cursor. It needs the owner to be an InterNPCWarTwo, whose member list
// supplies the names, and works on the pixels UpdatePositions has just stored.
void InterWarStateMap::UpdateTooltip() {
    auto* two = dynamic_cast<InterNPCWarTwo*>(static_cast<OBJECT*>(owner));
    if (!two || !CursorInRect(origin.x, origin.y, pictureSize[0], pictureSize[1]))
        return;
    const int mx = UiShell().MouseX(), my = UiShell().MouseY();
    const int own = InterfaceWorld().ownId ? InterfaceWorld().ownId() : -1;
    // Only the own side's members are named: an enemy's marker never shows who it is.
    const char* name = nullptr;
    for (const WarMapMarker& m : drawnMarkers) {
        if (static_cast<int>(m.key) == own)
            continue;
        // The hit area reaches 5 pixels each way from the marker's centre, 11 by 11 in total. The
        // loop does not stop at a hit, so among overlapping named markers the last in the list
        // wins, as it is also the one drawn on top.
        if (std::abs(origin.x + m.px - mx) > 5 || std::abs(origin.y + m.py - my) > 5)
            continue;
        if (const char* member = two->FindMemberName(static_cast<int32_t>(m.key)))
            name = member;
    }
    if (!name)
        return;
    tooltipLine = ToolTipRow{};
    std::snprintf(tooltipLine.text, 128, "%s", name);
    tooltipLine.color = 0xFFFFFFFFu;
    const int n = static_cast<int>(std::strlen(tooltipLine.text));
    // Counts 8 pixels per byte of the name and centres the box on the cursor. A 10 byte name is 80
    // wide: at mouse x 500 it starts at 460. On a 1024 wide screen at mouse x 1010 it would start
    // at 970 and run past the edge, so it is moved to 1024 - 80 - 6 = 938.
    int x = mx - 4 * n;
    if (x + 8 * n > UiShell().ScreenWidth())
        x = UiShell().ScreenWidth() - 8 * n - 6;
    if (CToolTipRender* tip = ToolTipRenderer())
        tip->SetToolTip(x, my - 17, 8 * n, 15, 0, &tooltipLine, false);
}

// Paints from back to front: picture, guard posts, bosses, flag point, allies, the own arrow,
// carried flags. Later items cover earlier ones, so changing the order changes what stays visible
// where icons overlap.
void InterWarStateMap::DrawMap() {
    float x = 0, z = 0, dx = 0, dy = 0, dz = 0;
    if (!OwnMapPosition(&x, &z) || !OwnMapFacing(&dx, &dy, &dz))
        return;
    const int x0 = origin.x, y0 = origin.y;
    DrawTextureAlpha(x0, y0, 0, 0, mapPicture, 255, 255);
    for (int i = 0; i < kGuardPosts; ++i) {
        const int ownerSide = guardState.GuardOwner(i);
        // The owner is used as an index into the three guard icons, so a value outside 0 to 2
        // skips the post entirely.
        if (ownerSide < 0 || ownerSide > 2)
            continue;
        const std::string guard =
            std::string(kDir) + (ownerSide == 0   ? "force_war_2nd_Normal_Guard.bmp"
                                 : ownerSide == 1 ? "force_war_2nd_jungpa_Guard.bmp"
                                                  : "force_war_2nd_sapa_Guard.bmp");
        int h = 0;
        const int w = ImageWidth(guard.c_str(), &h);
        const int px = x0 + guardPoints[i].x, py = y0 + guardPoints[i].y;
        Centred(px, py, w, h, guardIcons[ownerSide]);
        char number[4];
        std::snprintf(number, sizeof number, "%d", i + 1);
        // The number starts 4 pixels left of and above the icon's corner. Posts are counted from 0
        // in the code but shown from 1.
        DrawUiText(number, -1, px - w / 2 - 4, py - h / 2 - 4, px + w / 2, py - h / 2 + 10,
                   UiTextFormat::kLeftTop, 0xFFFFFFFFu);
    }
    int bh = 0;
    // The size of side one's picture centres both bosses; the flag point below likewise uses one
    // picture's size for both sides.
    int bw = ImageWidth((std::string(kDir) + "force_war_2nd_jungpa_Boss.bmp").c_str(), &bh);
    if (guardState.BossShown(1) == 1)
        Centred(x0 + 250, y0 + 27, bw, bh, bossIcons[0]);
    if (guardState.BossShown(2) == 1)
        Centred(x0 + 33, y0 + 252, bw, bh, bossIcons[1]);
    const int flagOwner = guardState.FlagPointOwner();
    if (flagOwner == 1 || flagOwner == 2) {
        int fh = 0;
        int fw = ImageWidth((std::string(kDir) + "force_war_2nd_jFlag_Point.bmp").c_str(), &fh);
        Centred(x0 + 140, y0 + 138, fw, fh, flagPointIcons[flagOwner - 1]);
    }
    const int own = InterfaceWorld().ownId ? InterfaceWorld().ownId() : -1;
    int ah = 0;
    int aw = ImageWidth((std::string(kDir) + "force_war_2nd_ally.bmp").c_str(), &ah);
    for (const WarMapMarker& m : drawnMarkers)
        if (m.kind == 1 && static_cast<int>(m.key) != own)
            Centred(x0 + m.px, y0 + m.py, aw, ah, allyIcon);
    int rh = 0;
    int rw = ImageWidth(kArrow, &rh);
    const int ox = x0 + ownPoint.x, oy = y0 + ownPoint.y;
    // Only the horizontal part of the facing turns the arrow; the vertical part dy is replaced by
    // 0.
    DrawTextureRotated(ox - rw / 2, oy - rh / 2, ox + rw / 2, oy + rh / 2, arrow, 255, dx, 0, dz);
    int ch = 0;
    int cw = ImageWidth(kCarriedSize, &ch);
    for (int side = 1; side <= 2; ++side)
        if (guardState.FlagCarried(side))
            Centred(x0 + carriedPoints[side - 1].x, y0 + carriedPoints[side - 1].y, cw, ch,
                    carriedIcons[side - 1]);
}

// Returns 0 and handles nothing unless the current map is kWarTwoMap; on that map it returns 1 for
// every message kind.
intptr_t InterWarStateMap::OnMessage(int kind, intptr_t param, intptr_t) {
    if (CurrentWorldMap() != kWarTwoMap)
        return 0;
    switch (kind) {
        case UiMessageKind::kDraw:
            if (param == 1 && expanded)
                DrawMap();
            break;
        case UiMessageKind::kUpdate:
            if (expanded) {
                UpdatePositions();
                UpdateTooltip();
            }
            break;
        case UiMessageKind::kClick:
            if (param == 311)
                SetExpanded(true);
            else if (param == 312)
                SetExpanded(false);
            else if (param == 313 && g_pIFManager)
                g_pIFManager->AddSysMessage(40, 9);
            break;
        case ObjectMessageKind::kScreenSizeChanged: Place(); break;
        default: break;
    }
    return 1;
}

// Builds the hidden list with one button and one label per guard post. The Escape handler
// registered here is what lets OnMessage close the list from the keyboard.
InterWarpToGuard::InterWarpToGuard(OBJECT* hud) {
    classId = ObjectClassId::kInterface;
    layer = 14;
    owner = hud;
    UiShell().AddKeyHandler(kEscape, this);
    int h = 0;
    int w = ImageWidth(kGuardWarpFrame, &h);
    frame = CreateFrameWindow(this, static_cast<float>((UiShell().ScreenWidth() - w) / 2),
                              static_cast<float>((UiShell().ScreenHeight() - h) / 2),
                              kGuardWarpFrame, 0, 0, 0, 0);
    if (frame) {
        AddFrameKeyHandler(kKeyClass, frame);
        frame->ShowCloseButton(false);
        frame->SetDragBar(false);
        frame->visible = 0;
        CreateStatic(this, frame, 40, 12, 175, 25, InterfaceTextTable().GetText(77), 0,
                     0xFFFFFFFFu, 0, 0);
        int bh = 0;
        int bw = ImageWidth(kGuardWarpButton, &bh);
        for (int i = 0; i < kGuardPosts; ++i) {
            const float y = static_cast<float>(50 + 24 * i);
            // The loop index doubles as the button id, so the param of a click is directly the
            // guard index sent to the server. Rows are 24 pixels apart: post 0 sits at y = 50,
            // post 7 at y = 218.
            buttons[i] = CreateImageButton(this, frame, 46, y, kGuardWarpButton, i, 0, 0);
            labels[i] = CreateTextBox(this, frame, 46, y, static_cast<float>(bw),
                                      static_cast<float>(bh), MainTextTable().GetText(3599 + i),
                                      UiTextFormat::kCenter | UiTextFormat::kVCenter, 0);
        }
    }
    visible = 1;
}

InterWarpToGuard::~InterWarpToGuard() {
    DeleteOwnedObjects();
}

// Only a flag of exactly 1 enables a post; every other value disables its button and gives the
// label the second colour.
void InterWarpToGuard::SetAvailability(const uint32_t (&flags)[kGuardPosts]) {
    for (int i = 0; i < kGuardPosts; ++i) {
        const bool on = flags[i] == 1;
        if (buttons[i])
            buttons[i]->SetDisable(!on);
        if (labels[i])
            labels[i]->SetColor(on ? 0xFFDCDCDCu : 0xFFC83232u);
    }
}

// InteractionLock follows the list: set to 1 on opening and back to 0 on closing. Closing through
// Show therefore matters, since hiding the frame directly would leave the lock set.
void InterWarpToGuard::Show(bool on) {
    if (CurrentWorldMap() != kWarTwoMap || !frame)
        return;
    ShowFrame(frame, on);
    InteractionLock = on ? 1 : 0;
}

// Sends the move request for one guard index, counted from 0. The war key is reached through two
// owners, the InterNPCWarTwo and then its InterNPCWarEx; if either cast fails the key goes out as
// 0.
void InterWarpToGuard::SendGuardWarp(int guard) {
    auto* hud = dynamic_cast<InterNPCWarTwo*>(owner);
    auto* war = hud ? dynamic_cast<InterNPCWarEx*>(hud->owner) : nullptr;
    const uint16_t key = war ? war->warKey : 0;
    const int own = InterfaceWorld().ownId ? InterfaceWorld().ownId() : 0;
    uint8_t p[6 + kForceWarMessageSize] = {};
    // The first three words form the 6 byte header: own id, opcode and body size. The other four
    // open the body, so the words fill 14 bytes and the 32-bit guard index follows at byte 14. The
    // rest of the packet stays zero.
    const uint16_t words[7] = {static_cast<uint16_t>(own), ForceWarOpcode::kRequest,
                               kForceWarMessageSize, 16, 2, key, 0};
    std::memcpy(p, words, sizeof words);
    const uint32_t index = static_cast<uint32_t>(guard);
    std::memcpy(p + 14, &index, 4);
    if (ManagerMessages().send)
        ManagerMessages().send(p, static_cast<int>(sizeof p));
    ++pendingMoves;
    LogLine("guard warp request : guard %d", guard);
}

// Takes back one request counted by SendGuardWarp. The count stops at 0, so a call with nothing
// pending changes nothing.
void InterWarpToGuard::TakePendingMove() {
    if (pendingMoves > 0)
        --pendingMoves;
}

intptr_t InterWarpToGuard::OnMessage(int kind, intptr_t param, intptr_t) {
    const bool shown = frame && frame->visible;
    switch (kind) {
        case UiMessageKind::kClick:
            // The range check keeps other button ids from being sent as a guard index, and the
            // shown test ignores clicks while the list is closed.
            if (shown && param >= 0 && param < kGuardPosts) {
                SendGuardWarp(static_cast<int>(param));
                Show(false);
            }
            break;
        case UiMessageKind::kPress:
            if (shown && param == kEscape)
                Show(false);
            break;
        case UiMessageKind::kFrameClosed:
            if (shown)
                Show(false);
            break;
        default: break;
    }
    return 1;
}
