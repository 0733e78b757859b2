#include "world/map/EntryMapInstall.h"

#include "framework/OBJECT.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "net/GameEntryLinks.h"
#include "world/map/MapNumbers.h"

namespace {

// Sends the map manager the load of a map, the way the game start loads its first one. There
// is one map manager at a time (the game start makes it), so the first of its class is the one
// behind the current terrain. Without one nothing loads: the map number alone is set.
bool LoadThroughMapManager(int map) {
    OBJECT* manager = FindFirstObjectOfClass(ObjectClassId::kMapManager);
    if (!manager)
        return false;
    manager->OnMessage(ObjectMessageKind::kLoadMap, map, 0);
    return true;
}

class WorldEntryMap : public EntryMapLink {
public:
    // The reply already asks only for a map other than the loaded one.
    void RequestMapLoad(OBJECT* terrain, int map) override {
        if (terrain)
            LoadThroughMapManager(map);
    }
    // A warp names its map; only a change of map loads (the load sets the number itself), so a
    // warp inside the loaded map, or to the map the entry has just loaded, loads nothing again.
    void SetMapNumber(int map) override {
        if (map != GetMapNumber() && LoadThroughMapManager(map))
            return;
        ::SetMapNumber(map);
    }
};

}  // namespace

void InstallEntryMap() {
    static WorldEntryMap link;
    SetEntryMapLink(&link);
}
