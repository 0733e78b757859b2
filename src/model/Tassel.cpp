#include "model/Tassel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "net/NetReader.h"

namespace {

void PutU32(modelfiles::Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutF32(modelfiles::Bytes& out, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    PutU32(out, u);
}

}  // namespace

void PutTasselRecord(modelfiles::Bytes& out, const TasselRecord& rec) {
    out.push_back(rec.columnsMinusOne);
    out.push_back(rec.kind);
    PutU32(out, static_cast<uint32_t>(rec.vertices.size()));
    PutU32(out, static_cast<uint32_t>(rec.triangleCount));
    for (const TasselVertex& v : rec.vertices) {
        PutF32(out, v.x), PutF32(out, v.y), PutF32(out, v.z);
        PutF32(out, 0), PutF32(out, 0), PutF32(out, 1);  // the normal, not read
        PutF32(out, v.u), PutF32(out, v.v);
    }
}

bool Tassel::ReadFile(NetReader& r, uint8_t cols, uint8_t k, std::string* error) {
    auto fail = [&](const char* why) {
        if (error)
            *error = why;
        return false;
    };
    const int32_t n = r.S32();
    const int32_t t = r.S32();
    if (r.Overrun())
        return fail("tassel truncated");
    const int C = cols + 1;
    // Triangles are not stored, so their count is bounded by what the largest grid can hold.
    if (n < 0 || t < 0 || n > r.Remaining() / kTasselVertexBytes ||
        t > 2 * kTasselMaxColumns * kTasselMaxRows)
        return fail("tassel counts");
    const int R = n / C;
    if (C > kTasselMaxColumns || R > kTasselMaxRows)
        return fail("tassel grid");
    kind = k;
    columnsMinusOne = cols;
    rowsMinusOne = R - 1;
    vertexCount = n;
    triangleCount = t;
    springCount = R > 0 ? (C - 1) * R + C * (R - 1) + 2 * (C - 1) * (R - 1) : 0;
    triangles.assign(static_cast<size_t>(t) * 3, 0);
    grid.resize(static_cast<size_t>(n));
    for (TasselVertex& v : grid) {
        v.x = r.F32(), v.y = r.F32(), v.z = r.F32();
        r.Skip(12);
        v.u = r.F32(), v.v = r.F32();
    }
    // Grid order: rows from the highest y, each row by x (from the highest for kind 1).
    std::stable_sort(grid.begin(), grid.end(),
                     [](const TasselVertex& a, const TasselVertex& b) { return a.y > b.y; });
    for (int row = 0; row * C < n; ++row) {
        auto first = grid.begin() + row * C;
        auto last = grid.begin() + std::min(n, (row + 1) * C);
        std::stable_sort(first, last, [k](const TasselVertex& a, const TasselVertex& b) {
            return k == 1 ? a.x > b.x : a.x < b.x;
        });
    }
    float spacing = 0;
    if (k == 3 && n > C)
        spacing = std::fabs(grid[0].y - grid[static_cast<size_t>(C)].y);
    else if (n >= 2)
        spacing = std::fabs(grid[0].x - grid[1].x);
    totalMass = spacing * 5.0f * 0.5f;
    triangleMass = t > 0 ? totalMass / static_cast<float>(t) : 0.0f;
    return true;
}
