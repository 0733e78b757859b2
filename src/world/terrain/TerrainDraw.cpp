// The terrain's message handler, its draw pass (masked layers, shadow, fog, day-phase vertex
// colours), the day-phase colour update, the debug overlays, the ground decal, the mesh-buffer
// streaming around the player and the refill after a device reset.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/EngineContext.h"
#include "core/Texture.h"
#include "core/VertexBuffer.h"
#include "framework/OptionsRecord.h"
#include "platform/base/MessageBox.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/DeviceValues.h"
#include "world/WorldLight.h"
#include "world/map/MapNumbers.h"
#include "world/map/WorldState.h"
#include "world/mesh/CMesh.h"
#include "world/mesh/CMeshMng.h"
#include "world/terrain/CTerrain.h"
#include "world/terrain/TerrainServices.h"
#include "world/texture/CTexture.h"

namespace gfx = platform::gfx;
using gfx::D3DXMATRIX;
using gfx::D3DXVECTOR3;
using terrainformat::GridVertex;

namespace {

// One ARGB word per day phase. UpdateWorldColours blends two entries of each table and drops the
// alpha.
uint32_t g_tableA[4] = {0xFF929B7C, 0xFF1C3968, 0xFF6E96B9, 0xFFBF7F45};
uint32_t g_tableB[4] = {0xFFBFBFC9, 0xFF3F3F59, 0xFF72728C, 0xFFA58C8C};
int32_t g_lightingMode = 0;
// While active, it replaces the fog colour in Draw.
WeatherTint g_weather;

// Null for a missing record or one that holds no texture; SetTexture takes null as an empty stage.
gfx::IDirect3DBaseTexture9* TextureOf(CTexture* t) {
    return t && t->texture ? reinterpret_cast<gfx::IDirect3DBaseTexture9*>(t->texture->GetD3DTexture())
                           : nullptr;
}

// ARGB word to four channels (alpha, red, green, blue) in 0..1.
void Unpack(uint32_t c, float out[4]) {
    out[0] = float((c >> 24) & 0xFF) / 255.0f;
    out[1] = float((c >> 16) & 0xFF) / 255.0f;
    out[2] = float((c >> 8) & 0xFF) / 255.0f;
    out[3] = float(c & 0xFF) / 255.0f;
}

// Clamps to 0..1 and rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128. A word that goes
// through Unpack and Pack comes back unchanged.
uint32_t ChannelByte(float v) {
    if (v >= 1.0f)
        return 255;
    if (v <= 0.0f)
        return 0;
    return static_cast<uint32_t>(v * 255.0f + 0.5f);
}

uint32_t Pack(const float c[4]) {
    return (ChannelByte(c[0]) << 24) | (ChannelByte(c[1]) << 16) | (ChannelByte(c[2]) << 8) |
           ChannelByte(c[3]);
}

// Blends channel by channel without clamping t; a result outside 0..1 is cut only when Pack turns
// it into bytes.
void Lerp(uint32_t a, uint32_t b, float t, float out[4]) {
    float x[4], y[4];
    Unpack(a, x);
    Unpack(b, y);
    for (int i = 0; i < 4; ++i)
        out[i] = x[i] + (y[i] - x[i]) * t;
}

uint32_t LerpWord(uint32_t a, uint32_t b, float t) {
    float c[4];
    Lerp(a, b, t, c);
    return Pack(c);
}

// Any phase outside 0..3 becomes phase 0, which keeps the lookups inside the four-entry tables.
int ValidPhase(int p) {
    return p >= 0 && p < 4 ? p : 0;
}

}  // namespace

// The reference is to the table itself, so a write here takes effect at the next
// UpdateWorldColours.
uint32_t (&WorldColourTableA())[4] {
    return g_tableA;
}
uint32_t (&WorldColourTableB())[4] {
    return g_tableB;
}
int32_t& TerrainLightingMode() {
    return g_lightingMode;
}
WeatherTint& CurrentWeatherTint() {
    return g_weather;
}

// Reads the options on every call, so a changed setting shows in the next Draw.
TerrainDrawSettings CurrentTerrainDrawSettings() {
    TerrainDrawSettings s;
    s.terrainShadow = Options().bShadow;
    s.terrainDetail = Options().bTerrainDetail;
    return s;
}

// Adds the two lights, scales the sum and moves what exceeds 1 into the specular part, alpha
// included. Diffuse 1.0 with specular 0.5 gives 1.5 * 0.8696 = 1.304, stored as diffuse 1 and
// specular 0.304; 0.6 with 0.4 gives 0.87 and 0.
void CombineLightColours(float diffuse[4], float specular[4]) {
    for (int i = 0; i < 4; ++i) {
        const float s = (diffuse[i] + specular[i]) * 0.86956525f;
        diffuse[i] = s < 1.0f ? s : 1.0f;
        specular[i] = s - 1.0f > 0.0f ? s - 1.0f : 0.0f;
    }
}

// The meaning of param and extra depends on the message: a pointer for the picks and the device, a
// plain number for the debug mode. A kind not listed here is accepted and returns 1.
intptr_t CTerrain::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case TerrainMsg::kDraw:
            Draw();
            if (debugMode)
                DrawDebugOverlay();
            return 1;
        // param points to two ints, the screen point. A null pointer or a miss returns -1 and
        // leaves extra unwritten; extra may be null when the caller wants only the yes or no.
        case TerrainMsg::kPick: {
            const auto* point = reinterpret_cast<const int32_t*>(param);
            if (!point || !Pick(point[0], point[1]))
                return -1;
            if (auto* out = reinterpret_cast<float*>(extra)) {
                out[0] = pickResult.x;
                out[1] = pickResult.y;
                out[2] = pickResult.z;
            }
            return 1;
        }
        case TerrainMsg::kScreenRay:
            // The box pick of the cursor and the NPCs (the terrain services).
            return param ? PickBox(*reinterpret_cast<const BoxPickQuery*>(param)) : 0;
        // The vertex colours and the world's fog and light take the same phases and blend, so
        // ground and surroundings change together. A negative blend counts as 0.
        case TerrainMsg::kDayPhase:
            if (!pathGraphOff) {
                const TimeOfDayState& t = TimeOfDay();
                const float blend = t.blend < 0.0f ? 0.0f : t.blend;
                UpdateDayPhaseColours(t.fromPhase, t.toPhase, blend);
                UpdateWorldColours(t.fromPhase, t.toPhase, blend);
            }
            return 1;
        // A blend of 0 yields exactly the colours of fromPhase. The vertex colours are not touched
        // here.
        case TerrainMsg::kSnapDayPhase:
            UpdateWorldColours(TimeOfDay().fromPhase, TimeOfDay().toPhase, 0.0f);
            return 1;
        case TerrainMsg::kDebugMode:
            debugMode = static_cast<int32_t>(param);
            return 1;
        case TerrainMsg::kClearVisible:
            // Once a frame, before the octree marks the cells in view. Only the grid's cells
            // are read (the draw, the pick and the path graph's questions stop at its edge), so
            // only they are cleared: the records past it are never walked.
            if (!pathGraphOff && rows_ > 0)
                ClearGridVisibleFlags();
            return 1;
        case TerrainMsg::kSurfaceView:
            surfaceView = !surfaceView;
            return 1;
        case TerrainMsg::kDeviceRestored:
            RestoreDevice(param);
            return 1;
        case TerrainMsg::kDetachDoors:
            DetachDoorSurfaces();
            return 1;
        case TerrainMsg::kReattachDoors:
            ReattachDoorSurfaces();
            return 1;
        default:
            return 1;
    }
}

// Rows start 129 records apart however few columns the map has, so the loop steps by the stride
// and clears only the first columns_ of each. The row count is also held to what the vector
// contains, which makes an empty vector a no-op.
void CTerrain::ClearGridVisibleFlags() {
    const size_t rows = std::min(size_t(std::max(rows_, 0)), cells.size() / kTerrainRowStride);
    const int columns = std::min(columns_, kTerrainRowStride);
    for (size_t r = 0; r < rows; ++r) {
        TerrainCell* row = &cells[r * kTerrainRowStride];
        for (int c = 0; c < columns; ++c)
            row[c].visible = 0;
    }
}

// Nulls the door entries instead of erasing them, so the indices of the other surfaces in a cell
// stay valid. A door surface over three cells leaves three records, one per cell. A second call
// finds the entries already null and records nothing new.
void CTerrain::DetachDoorSurfaces() {
    for (int r = 0; r < rows_; ++r)
        for (int c = 0; c < columns_; ++c)
            for (TerrainSurface*& s : CellAt(c, r)->surfaces)
                if (s && s->extra == kDoorSurfaceValue) {
                    // The index is the entry's distance from the start of the cell's list; it has
                    // to be taken while s still refers to that entry's surface.
                    detachedDoors_.push_back(
                        DetachedSurface{r, c, size_t(&s - CellAt(c, r)->surfaces.data()), s});
                    s = nullptr;
                }
}

void CTerrain::ReattachDoorSurfaces() {
    // A door that opens again gives its surfaces back to the cells it took them from.
    for (const DetachedSurface& d : detachedDoors_) {
        // Only an entry that still exists and is still null is filled, so a surface put there in
        // the meantime is not overwritten.
        TerrainCell* cell = CellAt(d.column, d.row);
        if (cell && d.index < cell->surfaces.size() && !cell->surfaces[d.index])
            cell->surfaces[d.index] = d.surface;
    }
    detachedDoors_.clear();
}

void CTerrain::DrawCellStrip(const TerrainCell& cell) {
    DrawStripRun(cell.firstVertex, 1);
}

// A strip of n cells has 2n triangles and reads 2n + 2 vertices: one cell reads four, three cells
// read eight. The caller must have activated the vertex buffer and set the vertex format.
void CTerrain::DrawStripRun(int32_t firstVertex, int cellCount) {
    if (device && vertexBuffer && cellCount > 0)
        device->DrawPrimitive(gfx::D3DPT_TRIANGLESTRIP, static_cast<gfx::UINT>(firstVertex),
                              static_cast<gfx::UINT>(2 * cellCount));
}

namespace {

// Neighbours in a row share their strip vertices: a cell whose strip starts two vertices after
// the last one's joins its draw, which then holds the same triangles, wound the same way, in
// the same order, as one draw per cell would. Cells come in row order; a gap or a new row
// starts a new draw.
class StripRuns {
public:
    explicit StripRuns(CTerrain& terrain) : terrain_(terrain) {}
    // Not copyable, because two objects holding the same pending run would both draw it on
    // destruction.
    StripRuns(const StripRuns&) = delete;
    StripRuns& operator=(const StripRuns&) = delete;
    // The last run is still pending when the loop ends and is drawn here. Textures and render
    // states must therefore stay as they are until the object goes out of scope.
    ~StripRuns() { Flush(); }
    void Add(const TerrainCell& cell) {
        // With first_ 10 and three cells collected, the next cell joins if its strip starts at 10
        // + 2 * 3 = 16. The sum is made in 64 bits so that it cannot overflow.
        if (count_ > 0 && int64_t(cell.firstVertex) == int64_t(first_) + 2 * int64_t(count_)) {
            ++count_;
            return;
        }
        Flush();
        first_ = cell.firstVertex;
        count_ = 1;
    }
    // Setting the count to 0 makes a repeated call harmless, such as the destructor's after an
    // explicit one.
    void Flush() {
        if (count_ > 0)
            terrain_.DrawStripRun(first_, count_);
        count_ = 0;
    }

private:
    CTerrain& terrain_;
    int32_t first_ = 0;
    int count_ = 0;
};

}  // namespace

// Sets up the fixed-function states, then draws the visible cells that have ground: with terrain
// detail off, the base texture alone; with it on, the base, each masked layer over it and the
// shadow map last. The visible flags must have been set for this frame beforehand. The end puts
// back stage and blend states that the passes changed.
void CTerrain::Draw() {
    gfx::IDirect3DDevice9* d = device;
    if (!d || !vertexBuffer || rows_ <= 0)
        return;
    const bool dungeon = CurrentMapProperties().terrainHeightOnly != 0;
    d->SetRenderState(gfx::D3DRS_DITHERENABLE, 1);
    d->SetRenderState(gfx::D3DRS_ZENABLE, gfx::D3DZB_TRUE);
    d->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_CCW);
    d->SetRenderState(gfx::D3DRS_FOGCOLOR, dungeon ? kFixedFogColour : CurrentFogColour());
    // This also overrides the fixed colour a dungeon map was given above. The result is stored as
    // the current fog colour because the shadow pass reads it again when it ends.
    if (g_weather.active) {
        uint32_t fog = CurrentFogColour();
        uint8_t bytes[4];
        std::memcpy(bytes, &fog, 4);
        for (int i = 0; i < 4; ++i) {
            const float w = g_weather.colour[i];
            // The first three bytes in memory move from the weather colour towards 110 and the
            // fourth towards 255. A colour byte of 50 with factor 0.5 gives 50 + 60 * 0.5 = 80.
            const float target = i < 3 ? 110.0f : 255.0f;
            bytes[i] = static_cast<uint8_t>(static_cast<int>(w + (target - w) * g_weather.factor));
        }
        std::memcpy(&fog, bytes, 4);
        CurrentFogColour() = fog;
        d->SetRenderState(gfx::D3DRS_FOGCOLOR, fog);
    }
    const MapFogSettings& fog = CurrentMapFog();
    const float view = CurrentViewDistance();
    // Without a fog file the fog follows the view distance: a view of 1000 fogs from 850 to 950,
    // so the ground is fully fogged before the view ends. Render states take integers, hence the
    // float's bits.
    d->SetRenderState(gfx::D3DRS_FOGSTART,
                      gfx::FloatBits(fog.fogFilePresent ? fog.fogStart : view * 0.85f));
    d->SetRenderState(gfx::D3DRS_FOGEND,
                      gfx::FloatBits(fog.fogFilePresent ? fog.fogEnd : view * 0.95f));
    d->SetRenderState(gfx::D3DRS_FOGVERTEXMODE, gfx::D3DFOG_LINEAR);
    d->SetRenderState(gfx::D3DRS_LIGHTING, 0);
    d->SetRenderState(gfx::D3DRS_SRCBLEND, gfx::D3DBLEND_SRCALPHA);
    d->SetRenderState(gfx::D3DRS_DESTBLEND, gfx::D3DBLEND_INVSRCALPHA);
    d->SetRenderState(gfx::D3DRS_SPECULARENABLE, 1);
    d->SetRenderState(gfx::D3DRS_FOGENABLE, 1);
    d->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 1);
    d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 1);
    for (int s = 0; s < 2; ++s)
        d->SetSamplerState(s, gfx::D3DSAMP_MIPFILTER, gfx::D3DTEXF_LINEAR);
    for (int s = 0; s < 3; ++s) {
        d->SetSamplerState(s, gfx::D3DSAMP_MINFILTER, static_cast<gfx::DWORD>(minFilter));
        d->SetSamplerState(s, gfx::D3DSAMP_MAGFILTER, static_cast<gfx::DWORD>(magFilter));
    }
    d->SetSamplerState(0, gfx::D3DSAMP_ADDRESSU, gfx::D3DTADDRESS_WRAP);
    d->SetSamplerState(0, gfx::D3DSAMP_ADDRESSV, gfx::D3DTADDRESS_WRAP);
    d->SetTextureStageState(1, gfx::D3DTSS_COLOROP, gfx::D3DTOP_DISABLE);
    d->SetTextureStageState(1, gfx::D3DTSS_ALPHAOP, gfx::D3DTOP_DISABLE);
    const WorldFrameValues frame = CurrentWorldFrame();
    d->SetTransform(gfx::D3DTS_VIEW, gfx::AsDeviceMatrix(frame.view));
    // The ground vertices are already in world coordinates, so the world matrix is the identity.
    D3DXMATRIX identity;
    gfx::D3DXMatrixIdentity(&identity);
    d->SetTransform(gfx::D3DTS_WORLD, gfx::AsDeviceMatrix(identity));
    d->SetFVF(terrainformat::kTerrainFvf);
    d->SetVertexShader(nullptr);
    vertexBuffer->Activate(0, 0, false);

    const TerrainDrawSettings settings = CurrentTerrainDrawSettings();
    // With detail off, a bias of 1 makes the sampler choose a mip level one step smaller.
    const float bias = settings.terrainDetail ? 0.0f : 1.0f;
    d->SetSamplerState(0, gfx::D3DSAMP_MIPMAPLODBIAS, gfx::FloatBits(bias));
    d->SetSamplerState(1, gfx::D3DSAMP_MIPMAPLODBIAS, gfx::FloatBits(bias));

    // The low-detail path ignores the layer flags and gives every visible cell with ground the
    // base texture, in one opaque pass.
    if (!settings.terrainDetail) {
        d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 0);
        d->SetTextureStageState(0, gfx::D3DTSS_TEXCOORDINDEX, 0);
        d->SetTexture(0, TextureOf(layers[0]));
        d->SetTexture(1, nullptr);
        StripRuns runs(*this);
        for (int r = 0; r < rows_; ++r) {
            const TerrainCell* row = &cells[size_t(r) * kTerrainRowStride];
            for (int c = 0; c < columns_; ++c)
                if (row[c].visible && row[c].noGround == 0)
                    runs.Add(row[c]);
        }
    } else {
        // The base texture is multiplied by the vertex colour, which carries the day-phase light.
        d->SetTextureStageState(0, gfx::D3DTSS_COLOROP, gfx::D3DTOP_MODULATE);
        d->SetTextureStageState(0, gfx::D3DTSS_COLORARG1, gfx::D3DTA_TEXTURE);
        d->SetTextureStageState(0, gfx::D3DTSS_COLORARG2, gfx::D3DTA_DIFFUSE);
        d->SetTextureStageState(0, gfx::D3DTSS_ALPHAOP, gfx::D3DTOP_SELECTARG1);
        d->SetTextureStageState(0, gfx::D3DTSS_ALPHAARG1, gfx::D3DTA_TEXTURE);
        d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 0);
        d->SetTexture(0, TextureOf(layers[0]));
        d->SetTexture(1, nullptr);
        // The list is filled in row order, which StripRuns needs to join neighbours, and the later
        // passes walk it instead of testing the whole grid again. It holds pointers into cells and
        // is rebuilt on each detailed draw.
        visibleCells_.clear();
        {
            // The inner scope ends the run object, and so draws its last run, before the textures
            // and blending below change.
            StripRuns runs(*this);
            for (int r = 0; r < rows_; ++r) {
                TerrainCell* row = &cells[size_t(r) * kTerrainRowStride];
                for (int c = 0; c < columns_; ++c) {
                    TerrainCell& cell = row[c];
                    if (!cell.visible || cell.noGround != 0)
                        continue;
                    // A cell without the base layer is listed all the same, since other layers and
                    // the shadow may still cover it.
                    visibleCells_.push_back(&cell);
                    if (cell.layerFlags[0])
                        runs.Add(cell);
                }
            }
        }
        // Counts the visible cells of each layer first, so a layer that covers none of them costs
        // no texture change.
        int counts[kTerrainLayerSlots] = {};
        for (int k = 1; k < layerCount; ++k)
            for (const TerrainCell* cell : visibleCells_)
                counts[k] += cell->layerFlags[k] ? 1 : 0;
        d->SetSamplerState(1, gfx::D3DSAMP_MIPFILTER, gfx::D3DTEXF_LINEAR);
        d->SetSamplerState(1, gfx::D3DSAMP_MINFILTER, gfx::D3DTEXF_ANISOTROPIC);
        d->SetSamplerState(1, gfx::D3DSAMP_MAGFILTER, gfx::D3DTEXF_ANISOTROPIC);
        // Stage 1 passes on the colour that stage 0 made and takes its alpha from the mask, so the
        // mask decides how much of the layer is blended in.
        d->SetTextureStageState(1, gfx::D3DTSS_COLOROP, gfx::D3DTOP_SELECTARG1);
        d->SetTextureStageState(1, gfx::D3DTSS_COLORARG1, gfx::D3DTA_CURRENT);
        d->SetTextureStageState(1, gfx::D3DTSS_ALPHAOP, gfx::D3DTOP_SELECTARG1);
        d->SetTextureStageState(1, gfx::D3DTSS_ALPHAARG1, gfx::D3DTA_TEXTURE);
        // The masks span the whole map like the shadow: they read the second coordinate set.
        d->SetTextureStageState(1, gfx::D3DTSS_TEXCOORDINDEX, 1);
        // Layers are blended in rising order, each over the result of those before it. Where a
        // mask is 1 the layer replaces what lies below; where it is 0 nothing changes.
        d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 1);
        for (int k = 1; k < layerCount; ++k) {
            if (!counts[k])
                continue;
            d->SetTexture(0, TextureOf(layers[k]));
            d->SetTexture(1, TextureOf(masks[k]));
            // Declared inside the loop so that each layer's last run is drawn before the next
            // layer's textures are set.
            StripRuns runs(*this);
            for (const TerrainCell* cell : visibleCells_)
                if (cell->layerFlags[k])
                    runs.Add(*cell);
        }
        // The shadow pass redraws ground whose depth is already in the buffer, so it need not
        // write it again.
        d->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 0);
        if (settings.terrainShadow) {
            // The shadow is multiplied into the picture, so its fog must be white: at full fog the
            // factor is 1 and the distant ground keeps its fogged colour. The normal fog colour
            // here would tint or darken it.
            d->SetRenderState(gfx::D3DRS_FOGCOLOR, 0x00FFFFFF);
            // The result is the destination times the source: a ground value of 200 under a shadow
            // texel of 0.5 becomes 100.
            d->SetRenderState(gfx::D3DRS_SRCBLEND, gfx::D3DBLEND_ZERO);
            d->SetRenderState(gfx::D3DRS_DESTBLEND, gfx::D3DBLEND_SRCCOLOR);
            // The shadow texture spans the whole map, so stage 0 reads the second coordinate set
            // during this pass.
            d->SetTextureStageState(0, gfx::D3DTSS_TEXCOORDINDEX, 1);
            d->SetTexture(0, TextureOf(shadow));
            // The vertex colour is left out here, because the ground already contains it and would
            // be lit twice.
            d->SetTextureStageState(0, gfx::D3DTSS_COLOROP, gfx::D3DTOP_SELECTARG1);
            d->SetTextureStageState(0, gfx::D3DTSS_COLORARG1, gfx::D3DTA_TEXTURE);
            d->SetTexture(1, nullptr);
            d->SetTextureStageState(1, gfx::D3DTSS_COLOROP, gfx::D3DTOP_DISABLE);
            d->SetTextureStageState(1, gfx::D3DTSS_ALPHAOP, gfx::D3DTOP_DISABLE);
            {
                StripRuns runs(*this);
                for (const TerrainCell* cell : visibleCells_)
                    runs.Add(*cell);
            }
            // The fog colour and the modulate operation go back to normal for whatever is drawn
            // next.
            d->SetRenderState(gfx::D3DRS_FOGCOLOR, CurrentFogColour());
            d->SetTextureStageState(0, gfx::D3DTSS_COLOROP, gfx::D3DTOP_MODULATE);
        }
    }
    // These states are shared with the rest of the frame. Stage 0 in particular must return to the
    // first coordinate set and stage 1 must be off, or later draws would pick up the mask set-up.
    d->SetRenderState(gfx::D3DRS_ZENABLE, gfx::D3DZB_TRUE);
    d->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 1);
    d->SetTextureStageState(0, gfx::D3DTSS_TEXCOORDINDEX, 0);
    d->SetRenderState(gfx::D3DRS_SRCBLEND, gfx::D3DBLEND_SRCALPHA);
    d->SetRenderState(gfx::D3DRS_DESTBLEND, gfx::D3DBLEND_INVSRCALPHA);
    d->SetTexture(1, nullptr);
    d->SetSamplerState(0, gfx::D3DSAMP_ADDRESSU, gfx::D3DTADDRESS_WRAP);
    d->SetSamplerState(0, gfx::D3DSAMP_ADDRESSV, gfx::D3DTADDRESS_WRAP);
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAOP, gfx::D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAARG1, gfx::D3DTA_TEXTURE);
    d->SetTextureStageState(1, gfx::D3DTSS_COLOROP, gfx::D3DTOP_DISABLE);
    d->SetTextureStageState(1, gfx::D3DTSS_ALPHAOP, gfx::D3DTOP_DISABLE);

    if (surfaceView) {
        // The member order must match the vertex format set below: position, normal, two colours
        // and one texture coordinate pair.
        struct SurfaceVertex {
            float x, y, z, nx, ny, nz;
            uint32_t diffuse, specular;
            float u, v;
        };
        std::vector<SurfaceVertex> tris;
        for (const TerrainCell* cell : visibleCells_)
            for (const TerrainSurface* s : cell->surfaces)
                if (s) {
                    // The third corner is black, so the shading shows where p[2] lies. A surface
                    // shared by several visible cells is added once for each of them.
                    const uint32_t colours[3] = {0xB4FFFFFF, 0xB4FFFFFF, 0xB4000000};
                    for (int i = 0; i < 3; ++i)
                        tris.push_back(SurfaceVertex{s->p[i].x, s->p[i].y, s->p[i].z, 0, 1, 0,
                                                     colours[i], 0, 0, 0});
                }
        if (!tris.empty()) {
            d->SetFVF(terrainformat::kWaterFvf);
            d->SetTexture(0, nullptr);
            d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 1);
            // DrawPrimitiveUP leaves stream 0 without a buffer, so the next draw from the ground
            // buffer has to activate it again.
            d->DrawPrimitiveUP(gfx::D3DPT_TRIANGLELIST, gfx::UINT(tris.size() / 3), tris.data(),
                               sizeof(SurfaceVertex));
        }
        d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 0);
        d->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_CCW);
    }
}

// Draws the regions, the path graph, the last path as red lines and the whole grid as wireframe
// over the finished ground. The regions and the graph come before the device test because they do
// not use this object's device pointer here.
void CTerrain::DrawDebugOverlay() {
    gfx::IDirect3DDevice9* d = device;
    if (regions_)
        regions_->DrawDebug();
    if (pathGraph_)
        pathGraph_->DrawDebug();
    if (!d)
        return;
    D3DXMATRIX identity;
    gfx::D3DXMatrixIdentity(&identity);
    // A path needs two points to make a line; three points give two segments and four vertices.
    if (lastPath.size() >= 2) {
        struct LineVertex {
            float x, y, z;
            uint32_t colour;
        };
        std::vector<LineVertex> lines;
        for (size_t i = 0; i + 1 < lastPath.size(); ++i) {
            const D3DXVECTOR3& a = lastPath[i].position;
            const D3DXVECTOR3& b = lastPath[i + 1].position;
            lines.push_back({a.x, a.y, a.z, 0xFFFF0000});
            lines.push_back({b.x, b.y, b.z, 0xFFFF0000});
        }
        // The format has to agree with LineVertex, three position floats followed by a colour
        // word.
        d->SetFVF(0x42);
        d->SetTransform(gfx::D3DTS_WORLD, gfx::AsDeviceMatrix(identity));
        d->SetTexture(0, nullptr);
        d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 1);
        d->DrawPrimitiveUP(gfx::D3DPT_LINELIST, gfx::UINT(lines.size() / 2), lines.data(),
                           sizeof(LineVertex));
        d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 0);
        d->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_CCW);
    }
    if (!vertexBuffer)
        return;
    d->SetFVF(terrainformat::kTerrainFvf);
    d->SetVertexShader(nullptr);
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAOP, gfx::D3DTOP_SELECTARG1);
    // No texture is bound for the wireframe, so alpha is taken from the vertex colour until the
    // texture source is put back below.
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAARG1, gfx::D3DTA_DIFFUSE);
    vertexBuffer->Activate(0, 0, false);
    d->SetRenderState(gfx::D3DRS_FILLMODE, gfx::D3DFILL_WIREFRAME);
    d->SetTexture(0, nullptr);
    // Walks the whole grid, including cells out of view and cells without ground.
    for (int r = 0; r < rows_; ++r)
        for (int c = 0; c < columns_; ++c)
            DrawCellStrip(*CellAt(c, r));
    d->SetRenderState(gfx::D3DRS_FILLMODE, gfx::D3DFILL_SOLID);
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAARG1, gfx::D3DTA_TEXTURE);
}

// Blends the stored colours of two phases into the locked vertex buffer, and also into the grid
// and the light array. It does nothing without a buffer, without diffuse colours for either phase
// or when the lock fails.
void CTerrain::UpdateDayPhaseColours(int phase, int nextPhase, float t) {
    const int p = ValidPhase(phase), q = ValidPhase(nextPhase);
    if (!vertexBuffer || phaseDiffuse[p].empty() || phaseDiffuse[q].empty())
        return;
    auto* out = static_cast<GridVertex*>(vertexBuffer->Lock(rozu::kLockModeWrite, 0, 0));
    if (!out)
        return;
    // The phase arrays are packed, columns_ + 1 points to a row, unlike the grid with its 129.
    // With 4 columns, w is 5, and row 1, column 2 gives points 12 and 7; point 12 is grid row 2,
    // column 2, at index 2 * 129 + 2 = 260.
    const int w = columns_ + 1;
    const int mode = WorldLightMode();
    // Each row strip holds grid (r + 1, c), (r, c) for c = 0..B: every cell's four vertices.
    for (int r = 0; r < rows_; ++r)
        for (int c = 0; c <= columns_; ++c) {
            // A point on an inner row belongs to the strips on both sides of it and is visited
            // twice. Both copies are computed from the same phase entries, so no seam appears
            // between rows.
            const int first = StripStart(r, c);
            const int g[2] = {(r + 1) * w + c, r * w + c};
            for (int v = 0; v < 2; ++v) {
                float dif[4], spe[4];
                Lerp(phaseDiffuse[p][size_t(g[v])], phaseDiffuse[q][size_t(g[v])], t, dif);
                Lerp(phaseSpecular[p][size_t(g[v])], phaseSpecular[q][size_t(g[v])], t, spe);
                // The light array keeps each cell's second strip vertex, grid (r, c), c < B.
                if (v == 1 && c < columns_)
                    lightArray[size_t(g[v])] = Pack(dif);
                // Combining comes after the light array is written, so that array holds the plain
                // diffuse colour in every light mode.
                if (mode == 1 || mode == 2)
                    CombineLightColours(dif, spe);
                GridVertex& vx = out[first + v];
                vx.diffuse = Pack(dif);
                vx.specular = Pack(spe);
                // The grid keeps what the buffer holds, so a device reset refills the same.
                GridVertex& src = grid[size_t(g[v] / w) * kTerrainRowStride + size_t(g[v] % w)];
                src.diffuse = vx.diffuse;
                src.specular = vx.specular;
            }
        }
    vertexBuffer->Unlock();
}

// Blends the fog colour and the two world light colours between phases, without touching vertices.
// The weather tint may replace the fog colour later, in Draw.
void CTerrain::UpdateWorldColours(int phase, int nextPhase, float t) {
    const int p = ValidPhase(phase), q = ValidPhase(nextPhase);
    const MapFogSettings& fog = CurrentMapFog();
    CurrentFogColour() = LerpWord(fog.colours[p], fog.colours[q], t);
    float a[4], b[4];
    Lerp(g_tableA[p], g_tableA[q], t, a);
    Lerp(g_tableB[p], g_tableB[q], t, b);
    WorldLightValues& light = WorldLight();
    for (int i = 0; i < 3; ++i) {
        // Index 0 of an unpacked colour is alpha, so red, green and blue are read from 1 to 3.
        light.colourA[i] = a[i + 1];
        light.colourB[i] = b[i + 1];
    }
}

// Gives colour buffers to the meshes in a square of cells around the given one and releases those
// of the others. The order matters: the list is emptied, refilled from the cells in reach, and
// only then are unlisted buffers released, so a mesh that stays in reach keeps its buffer.
void CTerrain::RefreshMeshesAround(int column, int row) {
    CMeshMng* meshes = meshManager_;
    if (!meshes)
        return;
    // The upper bound is held at 0 or more because std::clamp requires ordered bounds; an empty
    // grid leaves just below. With a reach of 31, column 5 on a wide map gives columns 0 to 36.
    const int c0 = std::clamp(column - kRefreshReach, 0, std::max(columns_ - 1, 0));
    const int c1 = std::clamp(column + kRefreshReach, 0, std::max(columns_ - 1, 0));
    const int r0 = std::clamp(row - kRefreshReach, 0, std::max(rows_ - 1, 0));
    const int r1 = std::clamp(row + kRefreshReach, 0, std::max(rows_ - 1, 0));
    if (columns_ <= 0 || rows_ <= 0)
        return;
    // The meshes kept are the mesh manager's recolour list: the time of day recolours exactly
    // the meshes that own colour buffers.
    meshes->ClearRecolourList();
    // Both ends inclusive: the cells 31 away on either side are kept too.
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c)
            for (CMesh* m : CellAt(c, r)->meshes) {
                // A mesh standing on several cells turns up once per cell; the flag keeps it from
                // being listed twice.
                if (!m || m->recolourListed)
                    continue;
                if (m->kind != mapformat::kMeshOrdinary && m->kind != mapformat::kMeshSeeThrough)
                    continue;
                // A failure stops the whole refresh: the covered range is not recorded and no
                // buffers are released.
                if (!m->EnsureColourBuffer()) {
                    char text[96];
                    std::snprintf(text, sizeof text, kRefreshMeshFailed, c, r);
                    platform::base::MessageBox(text, "", platform::base::MB_OK);
                    return;
                }
                if (meshes->AddToRecolourList(m))
                    m->recolourListed = 1;
            }
    // Recorded only after each cell in the range has been handled.
    lastRefresh = CellRange{c0, r0, c1, r1};
    meshes->ReleaseUnlistedColourBuffers();
}

// Projects the texture straight down onto the ground and meshes under the four points, as a slide
// projector would. A virtual camera above their centre supplies the texture coordinates, and the
// cells touched by their bounding box are redrawn with them.
void CTerrain::DrawGroundDecal(const D3DXVECTOR3& p1, const D3DXVECTOR3& p2,
                               const D3DXVECTOR3& p3, const D3DXVECTOR3& p4, int,
                               rozu::cTexture* texture) {
    gfx::IDirect3DDevice9* d = device;
    if (!d || rows_ <= 0)
        return;
    const D3DXVECTOR3 pts[4] = {p1, p2, p3, p4};
    D3DXVECTOR3 lo = p1, hi = p1;
    for (const D3DXVECTOR3& p : pts) {
        lo = D3DXVECTOR3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi = D3DXVECTOR3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
    const D3DXVECTOR3 e(p1.x - p2.x, p1.y - p2.y, p1.z - p2.z);
    const float h = std::sqrt(e.x * e.x + e.y * e.y + e.z * e.z);
    const D3DXVECTOR3 c((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f);
    // The projector's height follows the edge from p1 to p2. For an edge of 10 it is 12.5 above
    // the centre, where a 45 degree field of view covers about 10.4, just over the edge. The
    // target 2 below only fixes the direction.
    const D3DXVECTOR3 eye(c.x, c.y + h + 2.5f, c.z), at(c.x, eye.y - 2.0f, c.z);
    // Looking straight down rules out the vertical as the up vector, so the side from p4 to p1
    // gives the texture its rotation. The two points must differ.
    D3DXVECTOR3 up(p1.x - p4.x, p1.y - p4.y, p1.z - p4.z);
    gfx::D3DXVec3Normalize(&up, &up);
    D3DXMATRIX projView, projProj, inverseView, scale, shift, m;
    gfx::D3DXMatrixLookAtLH(&projView, &eye, &at, &up);
    gfx::D3DXMatrixPerspectiveFovLH(&projProj, 3.14159265f / 4.0f, 1.0f, 1.0f, 1000.0f);
    const WorldFrameValues frame = CurrentWorldFrame();
    gfx::D3DXMatrixInverse(&inverseView, nullptr, &frame.view);
    // Maps projected -1..1 to texture 0..1 with v flipped: x of -1 becomes 0, and y of 1 becomes
    // 0, the top of the texture.
    gfx::D3DXMatrixScaling(&scale, 0.5f, -0.5f, 1.0f);
    gfx::D3DXMatrixTranslation(&shift, 0.5f, 0.5f, 0.0f);
    // The device supplies camera-space positions, so the product first undoes the frame's view,
    // then applies the projector's view and projection and last the mapping to texture space.
    // Vectors multiply from the left, so the order reads from left to right.
    gfx::D3DXMatrixMultiply(&m, &inverseView, &projView);
    gfx::D3DXMatrixMultiply(&m, &m, &projProj);
    gfx::D3DXMatrixMultiply(&m, &m, &scale);
    gfx::D3DXMatrixMultiply(&m, &m, &shift);
    gfx::D3DMATERIAL9 material{};
    material.Diffuse = {1, 1, 1, 1};
    material.Ambient = {1, 1, 1, 1};
    d->SetMaterial(&material);
    gfx::D3DLIGHT9 light{};
    light.Type = gfx::D3DLIGHT_SPOT;
    light.Position = {c.x, c.y + 10.0f, c.z};
    light.Direction = {0, -1, 0};
    light.Diffuse = {1, 1, 1, 1};
    light.Ambient = {1, 1, 1, 1};
    light.Range = 1000.0f;
    light.Falloff = 1.0f;
    light.Attenuation0 = 1.0f;
    // The cone angles are in radians, 162 degrees inside and 171 outside; the outer one may not be
    // smaller than the inner one.
    light.Theta = 2.8274333f;
    light.Phi = 2.9845130f;
    d->SetLight(0, &light);
    d->LightEnable(0, 1);
    d->SetRenderState(gfx::D3DRS_AMBIENT, 0);
    d->SetRenderState(gfx::D3DRS_LIGHTING, 1);
    d->SetTextureStageState(0, gfx::D3DTSS_TEXCOORDINDEX, gfx::D3DTSS_TCI_CAMERASPACEPOSITION);
    d->SetTransform(gfx::D3DTS_TEXTURE0, gfx::AsDeviceMatrix(m));
    // Four coordinates are produced and divided by the last one, which gives the projection its
    // perspective.
    d->SetTextureStageState(0, gfx::D3DTSS_TEXTURETRANSFORMFLAGS,
                            gfx::D3DTTFF_COUNT4 | gfx::D3DTTFF_PROJECTED);
    d->SetTexture(0, texture ? reinterpret_cast<gfx::IDirect3DBaseTexture9*>(texture->GetD3DTexture())
                             : nullptr);
    d->SetTextureStageState(0, gfx::D3DTSS_COLOROP, gfx::D3DTOP_MODULATE);
    d->SetTextureStageState(0, gfx::D3DTSS_COLORARG1, gfx::D3DTA_TEXTURE);
    d->SetTextureStageState(0, gfx::D3DTSS_COLORARG2, gfx::D3DTA_DIFFUSE);
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAOP, gfx::D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAARG1, gfx::D3DTA_TEXTURE);
    // Clamping keeps the picture from repeating beyond the projected square; its edge texels are
    // stretched outwards instead.
    for (auto s : {gfx::D3DSAMP_ADDRESSU, gfx::D3DSAMP_ADDRESSV, gfx::D3DSAMP_ADDRESSW})
        d->SetSamplerState(0, s, gfx::D3DTADDRESS_CLAMP);

    // The box corners may lie off the map, so the range is cut at both ends; if nothing remains,
    // the loops do not run.
    TerrainCellPos a, b;
    WorldToCell(lo.x, lo.y, lo.z, a);
    WorldToCell(hi.x, hi.y, hi.z, b);
    const int cMin = std::max(std::min(a.column, b.column), 0);
    const int rMin = std::max(std::min(a.row, b.row), 0);
    int cMax = std::max(a.column, b.column), rMax = std::max(a.row, b.row);
    if (cMax >= columns_ - 1)
        cMax = columns_ - 2;
    if (rMax >= rows_ - 1)
        rMax = rows_ - 2;
    // Remembers the meshes already handled, so one that stands on several cells gets the decal
    // once. After 128 meshes further ones are skipped.
    std::vector<CMesh*> drawn;
    D3DXMATRIX identity;
    gfx::D3DXMatrixIdentity(&identity);
    for (int r = rMin; r <= rMax; ++r)
        for (int col = cMin; col <= cMax; ++col) {
            const TerrainCell& cell = *CellAt(col, r);
            if (cell.noGround == 0 && vertexBuffer) {
                // Set again for each cell because mesh decals are drawn between the ground strips.
                d->SetVertexShader(nullptr);
                d->SetTransform(gfx::D3DTS_WORLD, gfx::AsDeviceMatrix(identity));
                d->SetFVF(terrainformat::kTerrainFvf);
                vertexBuffer->Activate(0, 0, false);
                DrawCellStrip(cell);
            }
            for (CMesh* mesh : cell.meshes) {
                if (!mesh || std::find(drawn.begin(), drawn.end(), mesh) != drawn.end() ||
                    drawn.size() >= 128)
                    continue;
                drawn.push_back(mesh);
                mesh->DrawProjectedDecal(texture);
            }
        }
    d->SetTexture(1, nullptr);
    d->SetTextureStageState(0, gfx::D3DTSS_TEXCOORDINDEX, 0);
    for (auto s : {gfx::D3DSAMP_ADDRESSU, gfx::D3DSAMP_ADDRESSV, gfx::D3DSAMP_ADDRESSW})
        d->SetSamplerState(0, s, gfx::D3DTADDRESS_WRAP);
    // Left on, the projection would also distort the coordinates of the next texture drawn on
    // stage 0.
    d->SetTextureStageState(0, gfx::D3DTSS_TEXTURETRANSFORMFLAGS, gfx::D3DTTFF_DISABLE);
    d->SetRenderState(gfx::D3DRS_LIGHTING, 0);
}

// Refills the ground buffer and restores the textures after a device reset; param carries the
// device pointer. The refill needs no colour update, since UpdateDayPhaseColours keeps the grid
// equal to the buffer.
void CTerrain::RestoreDevice(intptr_t param) {
    if (pathGraphOff)
        return;
    if (vertexBuffer) {
        // A buffer that does not lock keeps what it has; the textures are still restored.
        if (auto* out = static_cast<GridVertex*>(vertexBuffer->Lock(rozu::kLockModeWrite, 0, 0))) {
            FillGroundStrips(out);
            vertexBuffer->Unlock();
        }
    }
    auto* dev = reinterpret_cast<gfx::IDirect3DDevice9*>(param);
    // An empty text means no failure so far. The first failure fills it and ends the loop, so at
    // most one message is shown.
    char text[256] = {};
    for (int i = 0; i < layerCount; ++i) {
        if (!layers[i] || !layers[i]->Restore(dev)) {
            std::snprintf(text, sizeof text, "RESTORE FAILED.(TERRAIN ERROR) LAYER %d", i);
            break;
        }
        if (!masks[i] || !masks[i]->Restore(dev)) {
            std::snprintf(text, sizeof text, "RESTORE FAILED.(TERRAIN ERROR) MASK LAYER %d", i);
            break;
        }
    }
    // The shadow is tried only when the layers and masks have all been restored, and its success
    // is the one silent way out from here.
    if (!text[0]) {
        if (shadow && shadow->Restore(dev))
            return;
        std::snprintf(text, sizeof text, "RESTORE FAILED.(TERRAIN ERROR) SHADOW");
    }
    platform::base::MessageBox(text, "", platform::base::MB_OK);
}
