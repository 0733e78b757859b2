// The pet's colour from the terrain's light under it: taken at once the first time, blended
// over 0.2 s after that; a colour that comes while a blend runs waits for the next refresh.
#include <cstring>

#include "character/Pinokio.h"
#include "framework/FrameClock.h"
#include "framework/ObjectList.h"
#include "model/D3DModel.h"
#include "npc/TcPet.h"
#include "world/WorldLight.h"
#include "world/terrain/CTerrain.h"

namespace {

constexpr float kBlendRate = 5.0f;  // a blend takes 0.2 s

}  // namespace

void TcPet::RefreshTerrainLight() {
    if (!model)
        return;
    auto* terrain = dynamic_cast<CTerrain*>(FindFirstObjectOfClass(ObjectClassId::kTerrain));
    float colour[4];
    TerrainCellPos cell;
    const platform::gfx::D3DXVECTOR3 at = Position();
    if (!terrain || !terrain->GetCellClamped(at, cell) ||
        !terrain->GetLightColor(at.x, at.y, at.z, cell.column, cell.row, nullptr, colour)) {
        GiveSharedLight(model);  // no light of its own there: the world's object colours
        return;
    }
    TakeTerrainColour(colour);
}

void TcPet::TakeTerrainColour(const float* colour) {
    if (!model)
        return;
    if (std::memcmp(colour, model->materialColour, sizeof model->materialColour) == 0)
        return;
    const WorldLightValues& world = WorldLight();
    for (int i = 0; i < 4; ++i)
        model->secondColour[i] = world.ambient[i];
    switch (lightState) {
        case 0:
            std::memcpy(model->materialColour, colour, sizeof model->materialColour);
            lightState = 1;
            return;
        case 1:
            std::memcpy(lightFrom, model->materialColour, sizeof lightFrom);
            std::memcpy(lightTo, colour, sizeof lightTo);
            lightBlend = 0;
            lightState = 2;
            return;
        default:
            return;  // a blend under way: this colour is not taken
    }
}

void TcPet::BlendLight() {
    lightBlend += GetFrameClock().deltaSeconds * kBlendRate;
    if (lightBlend > 1.0f) {
        lightBlend = 1.0f;
        lightState = 1;
    }
    if (model)
        for (int i = 0; i < 4; ++i)
            model->materialColour[i] = lightFrom[i] + lightBlend * (lightTo[i] - lightFrom[i]);
}
