#pragma once
// A tassel: a small cloth strip stored after an add-on mesh's faces as a grid of vertices. The
// add-on keeps up to four so its file is consumed correctly; they are neither stepped nor drawn.
#include <cstdint>
#include <string>
#include <vector>

class NetReader;

namespace modelfiles {
using Bytes = std::vector<uint8_t>;
}

constexpr int kTasselMaxColumns = 8;
constexpr int kTasselMaxRows = 11;
constexpr int kTasselRecordHead = 10;
constexpr int kTasselVertexBytes = 32;

struct TasselVertex {
    float x = 0, y = 0, z = 0, u = 0, v = 0;
};

// One record as the file holds it (after its two leading bytes).
struct TasselRecord {
    uint8_t columnsMinusOne = 0;
    uint8_t kind = 0;  // 1: columns from the highest x; 3: spacing measured vertically
    int32_t triangleCount = 0;
    std::vector<TasselVertex> vertices;
};
void PutTasselRecord(modelfiles::Bytes& out, const TasselRecord& rec);

class Tassel {
public:
    Tassel() = default;
    virtual ~Tassel() = default;
    virtual int Step(int, int, int) { return 1; }

    // Reads the counts and vertices that follow the two leading bytes. False (nothing kept)
    // when a count is negative, larger than the bytes left, or the grid has more than 8
    // columns or 11 rows.
    bool ReadFile(NetReader& r, uint8_t columnsMinusOne, uint8_t kind, std::string* error);

    float totalMass = 0, triangleMass = 0;
    int32_t kind = 0;
    uint8_t columnsMinusOne = 0;
    int32_t rowsMinusOne = 0, vertexCount = 0, triangleCount = 0, springCount = 0;
    std::vector<uint16_t> triangles;  // allocated, not filled
    std::vector<TasselVertex> grid;   // row by row from the highest y
    float wind[3] = {0, 0, 0};
    float windStrength = 100.0f;
};
