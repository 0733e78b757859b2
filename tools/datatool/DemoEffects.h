#pragma once
// The demo install's effect folder (datas/EFFECT/, the folder the ground smoke already uses):
// the effect scripts written from their field values through the scripts' one writer, the
// effect textures (DDS files named ".dxt") and, in its amd folder, one model texture of each
// kind the registry registers (".dxt" and ".bmp").
#include <string>
#include <vector>

#include "effect/FxFileWriter.h"
#include "effect/FxScriptWriter.h"
#include "model/AseFileWriter.h"

namespace datatool {

struct DemoEffectScript {
    std::string path;  // below the install folder, '/' separated
    FxScriptFields fields;
};

// The scripts of the demo install, one of each scripted kind (sprite, strip, particle), in a
// fixed order; later effect sets add theirs here.
std::vector<DemoEffectScript> DemoEffectScripts();
// The effect textures' paths below the install folder.
std::vector<std::string> DemoEffectTextures();

// The glow of the seeded coat (item 10300001, part CLOTHES): its billboard, its composite (the
// billboard on the spine bone and a ring model at the character's feet), the effect index entry
// and the glow's texture, in one flat colour that nothing else in the demo uses.
constexpr int64_t kDemoGlowItem = 10300001;
constexpr uint8_t kDemoGlowRgb[3] = {0, 255, 0};
// Its texture is a halo of that colour: its opacity at r, the distance from the middle in half
// widths (clear within kDemoGlowInner, opaque from kDemoGlowRingFrom to kDemoGlowRingTo, clear
// again at the edge).
constexpr float kDemoGlowInner = 0.45f;
constexpr float kDemoGlowRingFrom = 0.6f;
constexpr float kDemoGlowRingTo = 0.8f;
float DemoGlowAlpha(float r);
BillboardDefinition DemoGlowBillboard();
FxmFields DemoGlowComposite();
std::vector<FxIndexSection> DemoFxIndex();

// The effect manager's own files beside the scripts: the first war-merit aura of each side, the
// light-foot, soul-orb and angel-wing costume composites, and the two destination-marker decals in one flat colour
// of their own.
asefile::Scene DemoAuraModel();
struct DemoComposite {
    std::string path;  // below the install folder
    FxmFields fields;
};
std::vector<DemoComposite> DemoManagerComposites();
constexpr uint8_t kDemoMarkerRgb[3] = {255, 0, 255};
constexpr const char* kDemoMarkerTextures[2] = {"datas/EFFECT/target_01.dxt",
                                                "datas/EFFECT/target_02.dxt"};

bool WriteDemoEffects(const std::string& installDir, std::string* error);

}  // namespace datatool
