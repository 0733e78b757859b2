#pragma once
// The demo install's models: for the body kinds 1 and 2 and the classes 1..7, a generated biped
// skeleton, five part skins of number 1 with their textures, an idle and a walk animation under
// the names the screens and characters ask for (the ride motions 601 to 610 and the motions
// with a pet 611 to 615 among them), the try-on window's wing stand (0122, the weapon dummies
// on the back), and the two empty part tables.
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

// The NPC kinds of the demo (the NPC table's rows and the development server's world): the
// shopkeeper 1 and the smith 2, a melee monster 15001, an archer 15002 and a fire-ball caster
// 15003; the war's two captains 15450 and 15452 fight in the kill cut-in. Each is the biped as a monster ("BoneN%05d.bon", "MOB%05d.skin") with one texture of
// its own colour ("MOB%05d0.d2s"), a weapon ("WCS%05d.mdl") and the motions 21 to 24 and 27 to
// 29; its walk (22) carries the root forward kDemoNpcWalkSpeed units a second.
struct DemoNpcModel {
    int number;
    uint32_t colour;  // A8R8G8B8 of its texture
};
const std::vector<DemoNpcModel>& DemoNpcModels();
constexpr float kDemoNpcWalkSpeed = 5.0f;
constexpr int kDemoNpcMotions[] = {21, 22, 23, 24, 27, 28, 29};

// The pets of body kinds 4 to 7 (the pet record's kinds 1 to 4), each in its own colour, in
// their three variants (weapon classes 9 to 11): the biped, the five part skins with one solid
// texture, and the pet motions.
struct DemoPetModel {
    int kind;         // 4..7
    uint32_t colour;  // A8R8G8B8 of its texture
};
const std::vector<DemoPetModel>& DemoPetModels();
constexpr int kDemoPetMotions[] = {1, 2, 3, 4, 101, 102, 201, 202, 203, 204, 301, 302, 303};
constexpr float kDemoPetWalkSpeed = 5.0f;

bool WriteDemoModels(const std::string& installDir, std::string* error);

// A part of the given slot that covers the whole body below the head (the robe's, the hands'
// and the legs' boxes on their bones): a costume, which takes the place of the trousers and
// the shoes as well.
modelfiles::SkinFile DemoWholeBodySkin(int slot);

}  // namespace datatool
