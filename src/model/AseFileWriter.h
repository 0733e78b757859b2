#pragma once
// The writer of ".amd" effect models: an ASCII scene export in the exporter's own line order
// (the reader takes the scene and node transform blocks by position). Every value is given in
// the file's Z-up axes, as the exporter writes them.
#include <array>
#include <string>
#include <vector>

namespace asefile {

using Vec3 = std::array<float, 3>;

struct Material {
    int id = 0;
    std::vector<std::string> bitmaps;  // the diffuse map's *BITMAP lines (quoted as written)
    bool withOpacityMap = false;       // an opacity map block before the diffuse one
};

struct Face {
    int a = 0, b = 0, c = 0;
    int material = 0;
    bool emptySmoothing = false;  // "*MESH_SMOOTHING" with no group: the words shift
};

struct PosKey {
    int time = 0;
    Vec3 value = {0, 0, 0};
};
struct RotKey {
    int time = 0;
    Vec3 axis = {0, 0, 1};
    float angle = 0;  // radians, relative to the previous key
};
struct FloatKey {
    int time = 0;
    float value = 1;
};

struct Node {
    std::string name = "Box01";
    bool withNodeTm = true;
    // *TM_ROW0 .. *TM_ROW3 (the last is the translation).
    std::array<Vec3, 4> tm = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}};
    Vec3 pos = {0, 0, 0};
    Vec3 rotAxis = {0, 0, 1};
    float rotAngle = 0;
    Vec3 scale = {1, 1, 1};
    std::vector<Vec3> vertices;
    std::vector<Face> faces;
    std::vector<Vec3> tvertices;             // u, v, w
    std::vector<std::array<int, 3>> tfaces;  // one per face: a, b, c
    int materialRef = -1;                    // none when negative
    std::vector<PosKey> posKeys;
    std::vector<PosKey> scaleKeys;
    std::vector<RotKey> rotKeys;
    std::vector<FloatKey> visibilityKeys;
};

struct Scene {
    float firstFrame = 0, lastFrame = 100, frameSpeed = 30, ticksPerFrame = 160;
    std::vector<Material> materials;
    std::vector<Node> nodes;
    std::string firstLine = "*3DSMAX_ASCIIEXPORT\t200";
};

std::string WriteAseModel(const Scene& scene);

}  // namespace asefile
