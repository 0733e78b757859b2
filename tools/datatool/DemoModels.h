#pragma once
// The demo install's models: for the body kinds 1 and 2 and the classes 1..7, a generated biped
// skeleton, five part skins of number 1 with their textures, an idle and a walk animation under
// the names the screens and characters ask for, and the two empty part tables.
#include <string>
#include <vector>

#include "model/ModelFiles.h"

namespace datatool {

// The biped's sizes are written at this share of its drawn figures (the head's top at 17.8
// units before it): a body about 15 units tall, which the creation screen's camera frames whole
// where the preview stands.
constexpr float kDemoBodyScale = 0.85f;

struct DemoModelSet {
    int kind;
    int cls;
    std::string bonePath;                // below the install folder, '/' separated
    std::vector<std::string> skinPaths;  // slots 0..4
    std::vector<std::string> animationPaths;
};

// Every model set the demo writes, in a fixed order.
std::vector<DemoModelSet> DemoModelSets();

// The names of the biped's bones, in file order.
const std::vector<std::string>& DemoBipedBoneNames();

// An animation of the biped whose limbs swing through swing radians over frames frames (160
// ticks each), with the current header layout and no marks.
modelfiles::AniFile DemoBipedAnimation(float swing, int frames);

bool WriteDemoModels(const std::string& installDir, std::string* error);

// A part of the given slot that covers the whole body below the head (the robe's, the hands'
// and the legs' boxes on their bones): a costume, which takes the place of the trousers and
// the shoes as well.
modelfiles::SkinFile DemoWholeBodySkin(int slot);

}  // namespace datatool
