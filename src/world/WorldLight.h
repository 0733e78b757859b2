#pragma once
// The world's lighting values that model, add-on and shadow drawing read: the light direction
// (rewritten every frame by the sun or moon flare), the light mode, the ambient and diffuse
// colours and the two day-phase light colours. They start at the values a map shows before
// its terrain and sky have set them; the terrain's day-phase update and the lens flares write
// them later. The fog distance and colour are the map's (WorldState).
#include <cstdint>

struct WorldLightValues {
    // Towards the light; w is not read.
    float direction[4] = {0.0f, 0.5f, -0.5f, 0.0f};
    // 0, 1 or 2; in mode 1 model and add-on colours are divided by 1.3.
    int32_t mode = 0;
    float ambient[4] = {0.5f, 0.5f, 0.5f, 1.0f};  // red, green, blue, alpha
    float diffuse[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    float colourA[3] = {0.6f, 0.6f, 0.6f};  // the day phase's two light colours
    float colourB[3] = {0.4f, 0.4f, 0.4f};
};

WorldLightValues& WorldLight();
// The light direction alone, as the flares write it and the drawing reads it.
float* WorldLightDirection();
int32_t WorldLightMode();
// The distance D model drawing fogs over (from 0.85 D to 0.95 D): the end of the map's fog
// file, or the options' view distance for a map without one.
float WorldFogDistance();
// The current fog colour (ARGB), as the terrain blends it.
uint32_t WorldFogColour();

// Back to the defaults (tests).
void ResetWorldLightForTests();
