#include "world/mesh/MeshInstall.h"

#include "world/mesh/CMeshMng.h"
#include "world/terrain/CTerrain.h"

void InstallMeshPasses() {
    // While the current terrain's debug overlay is in mode 2 the mesh passes draw nothing.
    SetTerrainOverlayModeSource([] {
        CTerrain* terrain = CurrentTerrain();
        return terrain ? static_cast<int>(terrain->debugMode) : 0;
    });
}
