#include "windows/hud/InterMiniMap.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/Startup.h"
#include "framework/FrameClock.h"
#include "framework/GameDataTables.h"
#include "framework/GameGlobals.h"
#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "platform/base/Clock.h"
#include "platform/fs/FileSystem.h"
#include "ui/ButtonClass.h"
#include "ui/InterWindow.h"
#include "ui/TextBox.h"
#include "ui/UiDraw.h"
#include "ui/UiServices.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/WindowPositions.h"
#include "world/map/MapNumbers.h"

int32_t MiniMapMapNumber = -1;
float SavedZoom = 1.0f;
uint8_t MiniMapLastWide = 0;

namespace {

constexpr const char* kPanelImage[3] = {
    "..\\datas\\interface\\DATA\\minimap_box1.bmp",
    "..\\datas\\interface\\DATA\\minimap_box2.bmp",
    "..\\datas\\interface\\DATA\\minimap_box3.bmp",
};
constexpr const char* kButtonBox1 = "..\\datas\\interface\\DATA\\minimap_btn_box1.bmp";
constexpr const char* kButtonBox2 = "..\\datas\\interface\\DATA\\minimap_btn_box2.bmp";
constexpr const char* kButtonBox3 = "..\\datas\\interface\\DATA\\minimap_btn_box3.bmp";
constexpr const char* kArrowImage = "..\\datas\\interface\\DATA\\minimap_arrow.bmp";
constexpr const char* kPointImage = "..\\datas\\interface\\data\\npc_point.bmp";
constexpr const char* kZoomInImage = "..\\datas\\interface\\DATA\\minimap_+.bmp";
constexpr const char* kZoomOutImage = "..\\datas\\interface\\DATA\\minimap_-.bmp";
constexpr uint32_t kCoordColour = 0xFABE0000u;
constexpr uint32_t kPartyColour = 0xFFFF954Au;
constexpr int kPlayerClassId = 49;
constexpr int kZoomButtonY1 = 150, kZoomButtonY2 = 162;
constexpr int kZoomInX1 = 8, kZoomInX2 = 20, kZoomOutX1 = 134, kZoomOutX2 = 146;
constexpr int kTitleText = 2626;
constexpr int kClosedText = 40;

const Table104Record* MapRecordAt(int index) {
    const auto& table = GameData().table104;
    if (index < 0 || static_cast<size_t>(index) >= table.size())
        return nullptr;
    return &table[static_cast<size_t>(index)];
}

int FindMapRecord(int map) {
    const auto& table = GameData().table104;
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].I32(0) == map && map != 0)
            return static_cast<int>(i);
    return -1;
}

float RecordFloat(const Table104Record& r, size_t off) {
    return std::bit_cast<float>(r.U32(off));
}

bool ForcedStripMap(int map) {
    return map == 9001 || map == 9101 || map == 9201;
}

InterWindow* MakePanel(const char* image, InterMiniMap* map) {
    InterWindow* w = new InterWindow(0, 0, image, map, false);
    w->x = UiShell().ScreenWidth() - w->width - 1;
    w->y = 1;
    // The panel is placed at the screen's right edge by its picture's width and its view is cut
    // from its picture's size: its picture is drawn at that size, not at its texture's.
    w->SetBackgroundAtFrameSize(true);
    w->ClearLayer();
    w->SetLocked(true);
    w->SetDragBar(true);
    w->ShowCloseButton(false);
    w->SetEscClose(false);
    w->visible = 0;
    w->AddControl(map);
    return w;
}

ButtonClass* MakeButton(InterWindow* panel, InterMiniMap* map, int id, int x1, int y1, int x2,
                        int y2, const char* image) {
    ButtonClass* b = image ? new ButtonClass(x1, y1, x2, y2, map, id, image)
                           : ButtonClass::ButtonClassPlain(x1, y1, x2, y2, map, id);
    b->frame = panel;
    b->LinkParent(&panel->x, &panel->y);
    panel->AddControl(b);
    UiShell().AddKeyHandler(UiInputCode::kMouseLeft, b);
    return b;
}

TextBox* MakeText(InterWindow* panel, InterMiniMap* map, int x, int y, int w, int h) {
    TextBox* t = new TextBox(x, y, 0, w, h, map);
    t->LinkParent(&panel->x, &panel->y);
    panel->AddControl(t);
    return t;
}

// The matrix the object answers to the position query (param 0 world, 1 orientation).
const float* ObjectMatrix(OBJECT* o, int which) {
    if (!o)
        return nullptr;
    return reinterpret_cast<const float*>(
        o->OnMessage(ObjectMessageKind::kPositionQuery, which, 0));
}


}  // namespace

void MiniMapPicturePath(int map, bool alternative, char* out, int size) {
    safe_sprintf(out, size, alternative ? "..\\datas\\interface\\MAP\\%d_1.d2s"
                                        : "..\\datas\\interface\\MAP\\%d.d2s",
                 map);
}

InterMiniMap::InterMiniMap(int, int, int expanded, OBJECT* newOwner) {
    classId = kMiniMapClassId;
    layer = kInterBaseLayer;
    owner = newOwner;
    visible = 1;
    hoverTip.color = 0xFFFFFFFFu;

    m_pCollapsed = MakePanel(kPanelImage[0], this);
    m_pExpanded = MakePanel(kPanelImage[1], this);
    m_pWide = MakePanel(kPanelImage[2], this);

    for (int i = 0; i < 4; ++i) {
        static constexpr int kAt[4][2] = {{139, 89}, {2, 89}, {71, 155}, {71, 20}};
        m_pCompass[i] = MakeText(m_pExpanded, this, kAt[i][0], kAt[i][1], 14, 12);
        char word[8] = {};
        safe_strcpy(word, InterfaceText(245 + i), sizeof word);
        m_pCompass[i]->SetText(word);
    }
    m_pTitle[0] = MakeText(m_pCollapsed, this, 1, 3, 129, 15);
    m_pTitle[1] = MakeText(m_pExpanded, this, 1, 3, 129, 15);
    m_pTitle[2] = MakeText(m_pWide, this, 319, 2, 130, 17);
    m_pCoord[0] = MakeText(m_pExpanded, this, 4, 19, 90, 16);
    m_pCoord[1] = MakeText(m_pWide, this, 4, 19, 90, 16);
    for (TextBox* t : m_pCoord)
        t->SetColor(kCoordColour);

    char bt01[300];
    safe_sprintf(bt01, sizeof bt01, "%s\\datas\\interface\\DATA\\minimap_bt01.bmp", InstallRoot());
    MakeButton(m_pCollapsed, this, 1000, 4, 3, 17, 16, bt01);
    MakeButton(m_pCollapsed, this, 97, 114, 3, 129, 18, kButtonBox1);
    MakeButton(m_pCollapsed, this, 91, 130, 3, 144, 18, kButtonBox3);
    MakeButton(m_pCollapsed, this, 92, 146, 3, 161, 18, kButtonBox2);
    MakeButton(m_pExpanded, this, 1000, 4, 3, 17, 16, bt01);
    MakeButton(m_pExpanded, this, 97, 114, 3, 129, 18, kButtonBox1);
    MakeButton(m_pExpanded, this, 93, 130, 3, 144, 18, kButtonBox3);
    MakeButton(m_pExpanded, this, 94, 146, 3, 161, 18, kButtonBox2);
    m_pZoomIn = MakeButton(m_pExpanded, this, 98, kZoomInX1, kZoomButtonY1, kZoomInX2,
                           kZoomButtonY2, nullptr);
    m_pZoomOut = MakeButton(m_pExpanded, this, 99, kZoomOutX1, kZoomButtonY1, kZoomOutX2,
                            kZoomButtonY2, nullptr);
    m_pZoomInTex = UiShell().LoadInterfaceTexture(kZoomInImage, true);
    m_pZoomOutTex = UiShell().LoadInterfaceTexture(kZoomOutImage, true);
    MakeButton(m_pWide, this, 1000, 4, 3, 17, 16, bt01);
    MakeButton(m_pWide, this, 97, 466, 3, 480, 18, kButtonBox1);
    MakeButton(m_pWide, this, 95, 482, 3, 497, 18, kButtonBox3);
    MakeButton(m_pWide, this, 96, 498, 3, 513, 18, kButtonBox2);

    ShowOnly(expanded ? m_pExpanded : m_pCollapsed);

    m_pArrow = UiShell().LoadInterfaceTexture(kArrowImage, true);
    UiShell().ImageFileSize(kArrowImage, &m_nArrowW, &m_nArrowH);
    m_pPointMark = UiShell().LoadInterfaceTexture(kPointImage, true);
    UiShell().ImageFileSize(kPointImage, &m_nPointW, &m_nPointH);

    char xl[300];
    safe_sprintf(xl, sizeof xl, "%s\\datas\\ZURData\\map.xl", InstallRoot());
    m_bPointsLoaded = LoadMiniMapPoints(xl, NpcTableName, m_pPoints) ? 1 : 0;

    UpdateViewRect();
}

InterMiniMap::~InterMiniMap() {
    // The panels hold this object as a child: unlink it before they go.
    for (InterWindow* panel : {m_pCollapsed, m_pExpanded, m_pWide})
        if (panel)
            panel->RemoveControl(this);
    DeleteOwnedObjects();
    m_pCollapsed = m_pExpanded = m_pWide = nullptr;
    pointList.clear();
    m_pPoints.clear();
}

// ---- panels ---------------------------------------------------------------------------------

void InterMiniMap::HideAll() {
    for (InterWindow* panel : {m_pCollapsed, m_pExpanded, m_pWide})
        if (panel && panel->visible)
            panel->Show(false);
}

void InterMiniMap::ShowOnly(InterWindow* panel) {
    for (InterWindow* p : {m_pCollapsed, m_pExpanded, m_pWide})
        if (p && p != panel && p->visible)
            p->Show(false);
    if (panel && !panel->visible)
        panel->Show(true);
}

void InterMiniMap::ShowMiniMap(int on) {
    ShowOnly(on ? m_pExpanded : nullptr);
}

void InterMiniMap::ScaleSize() {
    m_nViewW = static_cast<int>(static_cast<float>(m_nPicW) * m_fZoom);
    m_nViewH = static_cast<int>(static_cast<float>(m_nPicH) * m_fZoom);
}

void InterMiniMap::ViewFromPanel(InterWindow* panel) {
    viewWidth = panel->width - 4;
    viewHeight = panel->height - 22;
    viewX = panel->x + 2;
    viewY = panel->y + ImageHeight(kPanelImage[0]);
}

void InterMiniMap::UpdateViewRect() {
    if (m_pExpanded && m_pExpanded->visible) {
        ViewFromPanel(m_pExpanded);
        if (SavedZoom != 0.0f)
            m_fZoom = SavedZoom;
    } else if (m_pWide && m_pWide->visible) {
        ViewFromPanel(m_pWide);
        SavedZoom = m_fZoom;
        m_fZoom = 1.0f;
    }
    ScaleSize();
}

void InterMiniMap::AlignPanels() {
    InterWindow* shown = nullptr;
    for (InterWindow* p : {m_pCollapsed, m_pExpanded, m_pWide})
        if (!shown && p && p->visible)
            shown = p;
    if (shown)
        for (InterWindow* p : {m_pCollapsed, m_pExpanded, m_pWide})
            if (p && p != shown) {
                p->x = shown->x;
                p->y = shown->y;
            }
    TheWindowPositions().miniMap.open = m_pCollapsed && m_pCollapsed->visible ? 0 : 1;
}

void InterMiniMap::Recentre() {
    const int sw = UiShell().ScreenWidth();
    for (InterWindow* p : {m_pCollapsed, m_pExpanded, m_pWide})
        if (p)
            p->x = sw - p->width - 1;
    UpdateViewRect();
}

void InterMiniMap::ToggleExpanded() {
    const bool open = (m_pExpanded && m_pExpanded->visible) || (m_pWide && m_pWide->visible);
    if (open) {
        MiniMapLastWide = m_pExpanded && m_pExpanded->visible ? 0 : 1;
        ShowOnly(m_pCollapsed);
    } else {
        if (m_pCollapsed && m_pCollapsed->visible)
            m_pCollapsed->Show(false);
        if (MiniMapLastWide) {
            ShowOnly(m_pWide);
            SavedZoom = m_fZoom;
            m_fZoom = 1.0f;
        } else if (!m_bNeedItem || m_bHaveItem) {
            ShowOnly(m_pExpanded);
            if (SavedZoom != 0.0f)
                m_fZoom = SavedZoom;
        } else {
            ShowOnly(m_pCollapsed);
        }
    }
    UpdateViewRect();
}

// ---- map ------------------------------------------------------------------------------------

void InterMiniMap::LoadPicture(const char* path) {
    if (m_pPicture)
        UiShell().UnloadTexture(m_pPicture);
    m_pPicture = UiShell().LoadInterfaceTexture(path, true);
    m_nPicW = m_nPicH = 0;
    UiShell().ImageFileSize(path, &m_nPicW, &m_nPicH);
}

bool InterMiniMap::RecordEmpty() const {
    const Table104Record* r = MapRecordAt(m_nRecord);
    return !r || r->I32(0) == 0;
}

void InterMiniMap::SetTitles(const char* textIn) {
    for (TextBox* t : m_pTitle)
        if (t)
            t->SetText(textIn);
}

void InterMiniMap::SetMap(int map) {
    if (map == MiniMapMapNumber)
        return;
    char path[128];
    MiniMapPicturePath(map, false, path, sizeof path);
    LoadPicture(path);
    m_nWorldW = m_nWorldD = 0;
    if (const auto& size = MiniMapWorld().terrainMapSize; size) {
        int w = 0, d = 0;
        if (size(&w, &d)) {
            m_nWorldW = w;
            m_nWorldD = d;
        }
    }
    ScaleSize();
    UpdateViewRect();

    if (ForcedStripMap(map)) {
        ShowOnly(m_pCollapsed);
        UpdateViewRect();
    }
    if (map >= 23001 && map <= 23999) {
        const int index = FindMapRecord(23002);
        if (index >= 0) {
            m_nRecord = index;
            MiniMapMapNumber = map;
            const std::string_view name = GameData().table104[index].Text(4, 64);
            char named[65] = {};
            name.copy(named, name.size() < 64 ? name.size() : 64);
            char title[kTextBoxTextSize];
            // The checked formatter keeps the title within the box's text.
            safe_sprintf(title, sizeof title, "%s%d%s", named, map - 23000,
                         InterfaceText(kTitleText));
            SetTitles(title);
        }
    } else {
        const int index = FindMapRecord(map);
        if (index >= 0) {
            m_nRecord = index;
            MiniMapMapNumber = map;
            const std::string_view name = GameData().table104[index].Text(4, 64);
            char named[65] = {};
            name.copy(named, name.size() < 64 ? name.size() : 64);
            SetTitles(named);
            if (IsMapSet4001())
                ShowOnly(GameData().table104[index].U8(92) ? m_pExpanded : m_pCollapsed);
        }
    }
    pointList.clear();
    pointListMap = map;
    for (const MiniMapPoint& p : m_pPoints)
        if (p.map == map)
            pointList.push_back(&p);
    m_bAltPicture = 0;
}

void InterMiniMap::TogglePicture() {
    if (MiniMapMapNumber == -1)
        return;
    char path[128];
    if (m_bAltPicture) {
        MiniMapPicturePath(MiniMapMapNumber, false, path, sizeof path);
        LoadPicture(path);
    } else {
        MiniMapPicturePath(MiniMapMapNumber, true, path, sizeof path);
        std::FILE* f = platform::fs::Open(path, "r");
        if (!f)
            return;
        std::fclose(f);
        LoadPicture(path);
    }
    m_bAltPicture = m_bAltPicture ? 0 : 1;
    ScaleSize();
}

void InterMiniMap::Zoom(bool in) {
    if (in) {
        if (m_fZoom == 0.5f) {
            m_fZoom = 0.66f;
            m_fMarkScale = 0.8f;
        } else if (m_fZoom == 0.66f) {
            m_fZoom = 1.0f;
            m_fMarkScale = 1.0f;
        }
    } else {
        if (m_fZoom == 1.0f) {
            m_fZoom = 0.66f;
            m_fMarkScale = 0.8f;
        } else if (m_fZoom == 0.66f) {
            m_fZoom = 0.5f;
            m_fMarkScale = 0.6f;
        }
    }
}

// ---- mapping --------------------------------------------------------------------------------

bool InterMiniMap::Mappable() const {
    return m_nWorldW > 0 && m_nWorldD > 0 && m_nViewW > 0 && m_nViewH > 0 && m_nPicW > 0 &&
           m_nPicH > 0 && !RecordEmpty();
}

bool InterMiniMap::WorldToPicture(float wx, float negZ, int* px, int* py) const {
    if (!Mappable())
        return false;
    const Table104Record& r = *MapRecordAt(m_nRecord);
    const float cx = (RecordFloat(r, 68) + RecordFloat(r, 80)) / 2.0f;
    const float cz = (RecordFloat(r, 76) + RecordFloat(r, 88)) / 2.0f;
    *px = static_cast<int>((wx - cx + static_cast<float>(m_nWorldW / 2)) *
                           static_cast<float>(m_nViewW) / static_cast<float>(m_nWorldW));
    *py = static_cast<int>((negZ - cz + static_cast<float>(m_nWorldD / 2)) *
                           static_cast<float>(m_nViewH) / static_cast<float>(m_nWorldD));
    return true;
}

void InterMiniMap::RecomputeOrigin() {
    int ox = viewX + viewWidth / 2 - ownPx;
    if (ox > viewX)
        ox = viewX;
    if (ox < viewX + viewWidth - m_nViewW)
        ox = viewX + viewWidth - m_nViewW;
    int oy = viewY + viewHeight / 2 - ownPy;
    if (oy > viewY)
        oy = viewY;
    if (oy < viewY + viewHeight - m_nViewH)
        oy = viewY + viewHeight - m_nViewH;
    originX = ox;
    originY = oy;
}

void InterMiniMap::ShowCoordinates(int cx, int cz) {
    char textOut[32];
    safe_sprintf(textOut, sizeof textOut, "[%d.%d]", cx, cz);
    for (TextBox* t : m_pCoord)
        if (t)
            t->SetText(textOut);
}

void InterMiniMap::DrawMap() {
    const bool open = (m_pExpanded && m_pExpanded->visible) || (m_pWide && m_pWide->visible);
    if (!open || !Mappable())
        return;
    UiDraw().WindowStates(true);
    const int vx2 = viewX + viewWidth, vy2 = viewY + viewHeight;
    auto inside = [&](int sx, int sy) { return sx > viewX && sx < vx2 && sy > viewY && sy < vy2; };
    DrawTextureClipped(viewX, viewY, vx2, vy2, m_pPicture, 255, originX, originY, m_nViewW,
                       m_nViewH, m_nPicW, m_nPicH);
    for (const MiniMapPoint* p : pointList) {
        int px = 0, py = 0;
        if (!WorldToPicture(static_cast<float>(p->x), static_cast<float>(p->negZ), &px, &py))
            continue;
        const int sx = px + originX, sy = py + originY;
        if (!inside(sx, sy))
            continue;
        const float hw = static_cast<float>(m_nPointW) * m_fMarkScale * 0.5f;
        const float hh = static_cast<float>(m_nPointH) * m_fMarkScale * 0.5f;
        DrawTextureQuadF(static_cast<float>(sx) - hw, static_cast<float>(sy) - hh,
                         static_cast<float>(sx) + hw, static_cast<float>(sy) + hh, m_pPointMark,
                         255);
    }
    float fx = 0, fz = 0;
    if (OwnMapPosition(&fx, &fz)) {
        ownX = static_cast<int>(fx);
        ownNegZ = static_cast<int>(-fz);
        ShowCoordinates(ownX, static_cast<int>(fz));
        WorldToPicture(static_cast<float>(ownX), static_cast<float>(ownNegZ), &ownPx, &ownPy);
        RecomputeOrigin();
        float dx = 0, dy = 0, dz = 1;
        OwnMapFacing(&dx, &dy, &dz);
        const int sx = ownPx + originX, sy = ownPy + originY;
        const int half = m_nArrowW / 2;
        DrawTextureRotated(sx - half, sy - half, sx + half, sy + half, m_pArrow, 255, dx, dy, dz);
    }
    if (const auto& members = MiniMapWorld().partyMemberIds; members) {
        int32_t ids[8] = {};
        int n = members(ids);
        if (n > 8)
            n = 8;
        for (int i = 0; i < n; ++i) {
            OBJECT* o = FindObjectByIdAndClass(ids[i], kPlayerClassId);
            const float* m = ObjectMatrix(o, 0);
            int px = 0, py = 0;
            if (!m || !WorldToPicture(static_cast<float>(static_cast<int>(m[12])),
                                      static_cast<float>(static_cast<int>(-m[14])), &px, &py))
                continue;
            const int sx = px + originX, sy = py + originY;
            if (!inside(sx, sy))
                continue;
            DrawColorRect(sx - 3, sy - 3, sx + 4, sy + 4, kPartyColour);
            DrawColorRect(sx - 1, sy - 1, sx + 2, sy + 2, 0xFF000000u);
        }
    }
    if (m_pExpanded && m_pExpanded->visible) {
        const int ex = m_pExpanded->x, ey = m_pExpanded->y;
        DrawTextureQuadF(float(ex + kZoomInX1), float(ey + kZoomButtonY1), float(ex + kZoomInX2),
                         float(ey + kZoomButtonY2), m_pZoomInTex, 255);
        DrawTextureQuadF(float(ex + kZoomOutX1), float(ey + kZoomButtonY1),
                         float(ex + kZoomOutX2), float(ey + kZoomButtonY2), m_pZoomOutTex, 255);
    }
    UiDraw().WindowStates(false);
}

void InterMiniMap::UpdateHoverName() {
    if (RecordEmpty() || !m_bPointsLoaded || m_pPoints.empty() || !Mappable())
        return;
    if (const auto& web = MiniMapWorld().webBarOpen; web && web())
        return;
    if (!CursorInRect(viewX, viewY, viewWidth, viewHeight))
        return;
    const uint32_t now = platform::base::GetTickCount();
    const float fps = GetFramesPerSecond();
    const uint32_t interval =
        fps <= 30.0f ? static_cast<uint32_t>(fps) : static_cast<uint32_t>(900.0f / fps);
    if (now - hoverTime < interval) {
        if (hoverPosted) {
            if (CToolTipRender* tip = ToolTipRenderer())
                tip->SetToolTip(tipX, tipY, tipW, tipH, 0, &hoverTip, false);
            hoverTime = now;
        }
        return;
    }
    const int mouseX = UiShell().MouseX(), mouseY = UiShell().MouseY();
    int leftPic, topPic;
    if (originX == viewX)
        leftPic = 0;
    else if (originX + m_nViewW == viewX + viewWidth)
        leftPic = m_nViewW - viewWidth;
    else
        leftPic = ownPx - viewWidth / 2;
    if (originY == viewY)
        topPic = 0;
    else if (originY + m_nViewH == viewY + viewHeight)
        topPic = m_nViewH - viewHeight;
    else
        topPic = ownPy - viewHeight / 2;
    int dx = mouseX - viewX, dy = mouseY - viewY;
    dx = dx < 0 ? 0 : (dx > viewWidth ? viewWidth : dx);
    dy = dy < 0 ? 0 : (dy > viewHeight ? viewHeight : dy);
    const Table104Record& r = *MapRecordAt(m_nRecord);
    const float cx = (RecordFloat(r, 68) + RecordFloat(r, 80)) / 2.0f;
    const float cz = (RecordFloat(r, 76) + RecordFloat(r, 88)) / 2.0f;
    const float wx = static_cast<float>(leftPic + dx) * m_nWorldW / m_nViewW -
                     static_cast<float>(m_nWorldW / 2) + cx;
    const float wz = static_cast<float>(topPic + dy) * m_nWorldD / m_nViewH -
                     static_cast<float>(m_nWorldD / 2) + cz;
    const int radius = static_cast<int>(m_fZoom * 5.0f * m_nWorldW / m_nViewW);
    const MiniMapPoint* hit = nullptr;
    for (const MiniMapPoint* p : pointList)
        if (std::abs(static_cast<float>(p->x) - wx) < radius &&
            std::abs(static_cast<float>(p->negZ) - wz) < radius) {
            hit = p;
            break;
        }
    if (!hit)
        return;
    const int len = static_cast<int>(strnlen(hit->name, kMiniMapPointNameSize));
    tipW = len * 8;
    tipH = 15;
    tipX = mouseX - tipW / 2;
    tipY = mouseY - 17;
    if (tipX + tipW > UiShell().ScreenWidth())
        tipX = UiShell().ScreenWidth() - tipW - 6;
    if (tipY < viewY + 10)
        tipY = mouseY + 34;
    std::memset(hoverTip.text, 0, sizeof hoverTip.text);
    safe_strcpy(hoverTip.text, hit->name, 128);  // at most 127 characters
    hoverTip.color = 0xFFFFFFFFu;
    if (CToolTipRender* tip = ToolTipRenderer())
        tip->SetToolTip(tipX, tipY, tipW, tipH, 0, &hoverTip, false);
    hoverTime = now;
    hoverPosted = 1;
}

// ---- messages -------------------------------------------------------------------------------

void InterMiniMap::Update() {
    const int current = GetMapNumber();
    if (current == 7101 || ForcedStripMap(current)) {
        ShowOnly(m_pCollapsed);
        UpdateViewRect();
    }
    if (RecordEmpty())
        return;
    const auto& mall = MiniMapWorld().flashMallOpen;
    if (visible && !(mall && mall()) && !(m_pCollapsed && m_pCollapsed->visible))
        UpdateHoverName();
    if (MiniMapMapNumber >= 23001 && MiniMapMapNumber <= 24000) {
        const bool wasHidden = m_pCollapsed && !m_pCollapsed->visible;
        ShowOnly(m_pCollapsed);
        if (wasHidden)
            UpdateViewRect();
    }
    m_bHaveItem = 0;
    const uint64_t item = MapRecordAt(m_nRecord)->U64(96);
    if (item == 0) {
        m_bNeedItem = 0;
        return;
    }
    m_bNeedItem = 1;
    if (const auto& bag = MiniMapWorld().bagHoldsItem; bag && bag(item))
        m_bHaveItem = 1;
    m_fZoom = 0.66f;
    if (!m_bHaveItem) {
        ShowOnly(m_pCollapsed);
        UpdateViewRect();
    }
}

void InterMiniMap::Command(int id) {
    if (id == 1000) {
        if (g_pIFManager)
            g_pIFManager->AddSysMessage(kClosedText, 9);
        return;
    }
    if ((m_bNeedItem && !m_bHaveItem) || IsMapSet4001() || ForcedStripMap(GetMapNumber()))
        return;
    const bool withoutItem = m_bNeedItem && !m_bHaveItem;
    switch (id) {
        case 91:
        case 96:
            HideAll();
            if (withoutItem) {
                ShowOnly(m_pCollapsed);
            } else {
                ShowOnly(m_pExpanded);
                m_fZoom = SavedZoom;
            }
            UpdateViewRect();
            return;
        case 92:
        case 94:
            HideAll();
            ShowOnly(m_pCollapsed);
            UpdateViewRect();
            return;
        case 93:
            HideAll();
            if (m_bNeedItem) {
                ShowOnly(m_pCollapsed);
            } else {
                ShowOnly(m_pWide);
                SavedZoom = m_fZoom;
                m_fZoom = 1.0f;
                m_fMarkScale = 1.0f;
            }
            UpdateViewRect();
            return;
        case 95:
            HideAll();
            ShowOnly(m_bNeedItem ? m_pCollapsed : m_pWide);
            UpdateViewRect();
            return;
        case 97:
            TogglePicture();
            return;
        case 98:
        case 99:
            if (m_pExpanded && m_pExpanded->visible && !m_bNeedItem) {
                Zoom(id == 98);
                ScaleSize();
            }
            return;
        default:
            return;
    }
}

intptr_t InterMiniMap::OnMessage(int kind, intptr_t param, intptr_t) {
    switch (kind) {
        case UiMessageKind::kDraw:
            if (param == UiDrawPass::kMain && visible) {
                AlignPanels();
                if (!m_bNeedItem || m_bHaveItem)
                    DrawMap();
            }
            break;
        case UiMessageKind::kUpdate:
            Update();
            break;
        case UiMessageKind::kClick:
            Command(static_cast<int>(param));
            break;
        case ObjectMessageKind::kScreenSizeChanged:
            Recentre();
            break;
        default:
            break;
    }
    return 1;
}
