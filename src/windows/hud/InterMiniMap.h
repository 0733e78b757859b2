#pragma once
// The mini map in the top right corner: a picture of the current map with the own character as
// an arrow, party members as small squares and the NPCs of map.xl as points named on hover, the
// map's name and the own position. Three panels share one place: the collapsed strip (title
// only), the expanded panel (view and zoom buttons) and the wide panel (a larger view at zoom
// 1). The map loader needs it (the first object of class 43) before an in-game map loads.
#include <cstdint>
#include <functional>
#include <vector>

#include "ui/INTERBASE.h"
#include "ui/ToolTipRender.h"
#include "windows/hud/MiniMapPoints.h"
#include "windows/manager/MiniMapWorldLinks.h"

class InterWindow;
class TextBox;
class ButtonClass;
namespace rozu {
class cTexture;
}

constexpr int32_t kMiniMapClassId = 43;
constexpr int kMiniMapCollapseCommand = 94;

// The map shown (-1 before the first map), the zoom kept while the wide panel is in use, and
// whether the wide panel was the open panel last in use.
extern int32_t MiniMapMapNumber;
extern float SavedZoom;
extern uint8_t MiniMapLastWide;
// A map load forgets the shown map, so that the same map number loads its picture again.
inline void ResetMiniMapNumber() {
    MiniMapMapNumber = -1;
}


class InterMiniMap : public INTERBASE {
public:
    // The two coordinates are not used; expanded picks the panel shown first.
    InterMiniMap(int unusedX, int unusedY, int expanded, OBJECT* owner);
    ~InterMiniMap() override;

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void SetMap(int map);
    void ToggleExpanded();
    void ShowMiniMap(int on);
    void UpdateViewRect();
    void AlignPanels();
    void ShowCoordinates(int x, int z);
    void DrawMap();
    void UpdateHoverName();
    void Zoom(bool in);
    void TogglePicture();
    void Command(int id);
    void Update();
    void Recentre();

    // World point to picture position (false without a usable picture, world or record).
    bool WorldToPicture(float x, float negZ, int* px, int* py) const;
    bool Mappable() const;

    InterWindow* m_pCollapsed = nullptr;
    InterWindow* m_pExpanded = nullptr;
    InterWindow* m_pWide = nullptr;
    int32_t m_nRecord = 0;
    uint8_t m_bNeedItem = 0;
    uint8_t m_bHaveItem = 0;
    uint8_t m_bAltPicture = 0;
    rozu::cTexture* m_pPicture = nullptr;
    TextBox* m_pCompass[4] = {};
    TextBox* m_pTitle[3] = {};
    TextBox* m_pCoord[2] = {};
    rozu::cTexture* m_pArrow = nullptr;
    int32_t m_nArrowW = 0, m_nArrowH = 0;
    rozu::cTexture* m_pPointMark = nullptr;
    int32_t m_nPointW = 0, m_nPointH = 0;
    int32_t m_nWorldW = 0, m_nWorldD = 0;
    int32_t m_nPicW = 0, m_nPicH = 0;
    float m_fZoom = 0.66f;
    float m_fMarkScale = 1.0f;
    int32_t m_nViewW = 0, m_nViewH = 0;
    int32_t viewX = 0, viewY = 0, viewWidth = 0, viewHeight = 0;
    int32_t originX = 0, originY = 0;
    int32_t ownX = 0, ownNegZ = 0, ownPx = 0, ownPy = 0;
    std::vector<MiniMapPoint> m_pPoints;
    uint8_t m_bPointsLoaded = 0;
    int32_t pointListMap = -1;
    std::vector<const MiniMapPoint*> pointList;
    ToolTipRow hoverTip;
    uint32_t hoverTime = 0;
    uint8_t hoverPosted = 0;
    int32_t tipX = 0, tipY = 0, tipW = 0, tipH = 0;
    ButtonClass* m_pZoomIn = nullptr;
    ButtonClass* m_pZoomOut = nullptr;
    rozu::cTexture* m_pZoomInTex = nullptr;
    rozu::cTexture* m_pZoomOutTex = nullptr;

private:
    void ShowOnly(InterWindow* panel);
    void HideAll();
    void LoadPicture(const char* path);
    void ScaleSize();
    bool RecordEmpty() const;
    void SetTitles(const char* text);
    void RecomputeOrigin();
    void ViewFromPanel(InterWindow* panel);
};

// The map picture paths of a map number.
void MiniMapPicturePath(int map, bool alternative, char* out, int size);
