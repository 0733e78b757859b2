#include "world/WorldInstall.h"

#include "app/ProcControl.h"
#include "net/MapNumberLink.h"
#include "world/effects/WeatherInstall.h"
#include "world/event/CEventMng.h"
#include "world/map/EntryMapInstall.h"
#include "world/map/MapNumbers.h"
#include "world/map/MapLoading.h"
#include "world/mesh/MeshInstall.h"
#include "world/sky/CLensFlare.h"
#include "world/terrain/TerrainInstall.h"

namespace {

// The world owns the current map number; the dispatcher's throttle asks it through the link.
class WorldMapNumbers : public MapNumberLink {
public:
    int32_t CurrentMapNumber() override { return GetMapNumber(); }
};

}  // namespace

void InstallWorld() {
    static WorldMapNumbers mapNumbers;
    SetMapNumberLink(&mapNumbers);
    // The game entry sets the selected character's map before the first map load.
    SceneLinks().setMapNumber = [](int map) { SetMapNumber(map); };
    InstallTerrain();
    InstallMapLoading();
    InstallMeshPasses();
    InstallWeather();
    InstallEntryMap();
    // The door message units and the frame's event-mesh advance reach the map's event manager.
    InstallMapEvents();
    // The sky's sun and moon flares.
    InstallLensFlares();
}
