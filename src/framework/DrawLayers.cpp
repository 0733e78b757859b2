#include "framework/DrawLayers.h"

#include <cstring>
#include <memory>

#include "framework/GameGlobals.h"
#include "framework/OBJECT.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/d3dx/D3DXMath.h"

namespace gfx = platform::gfx;

namespace {

enum class DrawMode { ListIndex, ObjectLayer };

// One draw list. Each has room for a whole table from the start: a fill visits every slot at
// most once, so no list can outgrow it, and the fill appends without a capacity check.
struct DrawList {
    DrawList() : entries(new OBJECT*[kObjectListSize]) {}
    size_t size() const { return count; }
    OBJECT* operator[](size_t i) const { return entries[i]; }
    std::unique_ptr<OBJECT*[]> entries;
    size_t count = 0;
};

struct DrawLayerState {
    DrawList lists[kDrawLayerCount];
    OBJECT* characterPass[kCharacterPassCapacity] = {};
    int32_t characterPassCount = 0;
    OBJECT* mapObjectDrawer = nullptr;
    ModelQueueLink* models = nullptr;
    EventMeshAdvance meshAdvance = nullptr;
    gfx::IDirect3DDevice9* device = nullptr;
    const gfx::D3DXMATRIX* view = nullptr;
    const gfx::D3DXMATRIX* projection = nullptr;
    const gfx::D3DXMATRIX* textureProjection = nullptr;
    gfx::D3DXMATRIX viewProj, viewProjT, viewProjTex;
    int32_t sceneTintMode = 0;
    bool screenFade = false;
};

DrawLayerState& State() {
    static DrawLayerState* state = [] {
        auto* s = new DrawLayerState;
        gfx::D3DXMatrixIdentity(&s->viewProj);
        gfx::D3DXMatrixIdentity(&s->viewProjT);
        gfx::D3DXMatrixIdentity(&s->viewProjTex);
        return s;
    }();
    return *state;
}

bool IsCharacterPassClass(int32_t cls) {
    return cls == ObjectClassId::kNpc || cls == ObjectClassId::kPet ||
           cls == ObjectClassId::kPlayerCharacter || cls == ObjectClassId::kGroundItem;
}

bool HidesDuringFade(int32_t layer) {
    return layer == 13 || layer == 14 || layer == 16;
}

void EmptyLists() {
    DrawLayerState& s = State();
    for (auto& list : s.lists)
        list.count = 0;
}

void ComputeFrameMatrices() {
    DrawLayerState& s = State();
    gfx::D3DXMATRIX identity;
    gfx::D3DXMatrixIdentity(&identity);
    const gfx::D3DXMATRIX* view = s.view ? s.view : &identity;
    const gfx::D3DXMATRIX* proj = s.projection ? s.projection : &identity;
    const gfx::D3DXMATRIX* tex = s.textureProjection ? s.textureProjection : &identity;
    gfx::D3DXMatrixMultiply(&s.viewProj, view, proj);
    gfx::D3DXMatrixTranspose(&s.viewProjT, &s.viewProj);
    gfx::D3DXMatrixMultiply(&s.viewProjTex, &s.viewProj, tex);
}

void SetZWrite() {
    if (State().device)
        State().device->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 1);
}

void RenderModelQueue(int pass) {
    ModelQueueLink* models = State().models;
    if (!models || models->QueuedCount(pass) <= 0)
        return;
    models->RenderQueue(pass);
    models->ClearQueue(pass);
}

void RunCharacterPass(DrawMode mode) {
    DrawLayerState& s = State();
    if (s.mapObjectDrawer)
        s.mapObjectDrawer->OnMessage(ObjectMessageKind::kDraw, 0, 0);
    for (int i = 0; i < s.characterPassCount; ++i)
        s.characterPass[i]->OnMessage(ObjectMessageKind::kDraw, 0, 0);
    RenderModelQueue(0);
    auto second = [](OBJECT* o) {
        SetZWrite();
        if (IsCharacterPassClass(o->classId))
            o->OnMessage(ObjectMessageKind::kDraw, 1, 0);
    };
    if (mode == DrawMode::ListIndex) {
        for (int i = s.characterPassCount - 1; i >= 0; --i)
            second(s.characterPass[i]);
    } else {
        SetZWrite();
        for (int i = 0; i < s.characterPassCount; ++i)
            second(s.characterPass[i]);
    }
    RenderModelQueue(1);
    if (s.mapObjectDrawer)
        s.mapObjectDrawer->OnMessage(ObjectMessageKind::kDraw, 1, 0);
}

// The character pass runs once, after the sky and terrain lists, in every frame: characters
// must not vanish because no later list happens to hold an object or because the glow limits
// the lists drawn here.
void DrawLists(DrawMode mode) {
    ComputeFrameMatrices();
    DrawLayerState& s = State();
    const int last = mode == DrawMode::ListIndex ? kDrawLayerCount - 1 : kLastWorldLayer;
    bool passDone = false;
    for (int layer = 0; layer <= last; ++layer) {
        if (!passDone && layer >= kCharacterLayer) {
            RunCharacterPass(mode);
            passDone = true;
        }
        // Index walk: a draw handler may register new objects, never new list entries. The
        // draw message is an immediate one: straight to the handler, as SendObjectMessage would.
        for (size_t i = 0; i < s.lists[layer].size(); ++i) {
            OBJECT* o = s.lists[layer][i];
            if (o)
                o->OnMessage(ObjectMessageKind::kDraw, 0, 0);
        }
    }
}

void FillLists(int first, int end) {
    DrawLayerState& s = State();
    s.characterPassCount = 0;  // entries past the count are never read
    s.mapObjectDrawer = nullptr;
    // Each list's end is kept here while the walk runs, written back at the end.
    OBJECT** ends[kDrawLayerCount];
    for (int layer = 0; layer < kDrawLayerCount; ++layer)
        ends[layer] = s.lists[layer].entries.get();
    const ObjectTable& table = ObjectList();
    // The layers and classes come from the table's copies: only the objects that join the
    // character pass are read here.
    for (OccupiedSlotWalk walk(table); !walk.Done(); walk.Next()) {
        const int slot = walk.Slot();
        OBJECT* o = table.At(slot);
        int32_t layer = table.FiledLayer(slot);
        int32_t cls = table.FiledClass(slot);
        if (layer == ObjectTable::kReadObject) {
            layer = o->layer;
            cls = o->classId;
        }
        if (layer < first || layer >= end)
            continue;
        if (cls == ObjectClassId::kMessageUnit)
            continue;  // drawn by its chat box
        if ((cls == ObjectClassId::kPlayerCharacter || cls == ObjectClassId::kCamera) &&
            QuestMoviePlaying())
            continue;  // the quest movie draws its own actors
        if (cls == ObjectClassId::kMapObjectManager) {
            s.mapObjectDrawer = o;
            continue;
        }
        if (s.screenFade && HidesDuringFade(layer))
            continue;
        if (layer == kCharacterLayer && IsCharacterPassClass(cls) &&
            s.characterPassCount < kCharacterPassCapacity) {
            // The handler may change the object and the table; the walk follows the table.
            if (o->OnMessage(kDrawStateQueryKind, 0, 0) <= 1) {
                s.characterPass[s.characterPassCount++] = o;
                continue;
            }
        }
        *ends[layer]++ = o;
    }
    for (int layer = 0; layer < kDrawLayerCount; ++layer)
        s.lists[layer].count = static_cast<size_t>(ends[layer] - s.lists[layer].entries.get());
}

}  // namespace

void SetModelQueueLink(ModelQueueLink* link) {
    State().models = link;
}
void SetEventMeshAdvance(EventMeshAdvance advance) {
    State().meshAdvance = advance;
}
ModelQueueLink* GetModelQueueLink() {
    return State().models;
}
EventMeshAdvance GetEventMeshAdvance() {
    return State().meshAdvance;
}
void SetDrawLayerDevice(gfx::IDirect3DDevice9* device) {
    State().device = device;
}

void SetFrameMatrixSources(const gfx::D3DXMATRIX* view, const gfx::D3DXMATRIX* projection,
                           const gfx::D3DXMATRIX* textureProjection) {
    State().view = view;
    State().projection = projection;
    State().textureProjection = textureProjection;
}
const gfx::D3DXMATRIX& FrameViewProj() {
    return State().viewProj;
}
const gfx::D3DXMATRIX& FrameViewProjT() {
    return State().viewProjT;
}
const gfx::D3DXMATRIX& FrameViewProjTex() {
    return State().viewProjTex;
}

int32_t SceneTintMode() {
    return State().sceneTintMode;
}
void SetSceneTintMode(int32_t mode) {
    State().sceneTintMode = mode;
}
bool ScreenFadeActive() {
    return State().screenFade;
}
void SetScreenFadeActive(bool active) {
    State().screenFade = active;
}

void DrawObjectLayers() {
    FillLists(0, kDrawLayerCount);
    DrawLayerLists();
    if (State().meshAdvance)
        State().meshAdvance();
}

void DrawLayerLists() {
    DrawLists(State().sceneTintMode == 0 ? DrawMode::ListIndex : DrawMode::ObjectLayer);
}

void DrawUiLayers() {
    DrawLayerState& s = State();
    for (int layer = kLastWorldLayer + 1; layer < kDrawLayerCount; ++layer) {
        for (size_t i = 0; i < s.lists[layer].size(); ++i) {
            OBJECT* o = s.lists[layer][i];
            if (o)
                SendObjectMessage(o, ObjectMessageKind::kDraw, 0, 0);
        }
    }
}

void RebuildDrawListsFrom(int layer) {
    FillLists(layer < 0 ? 0 : layer, kDrawLayerCount);
    DrawLists(DrawMode::ListIndex);
}

void RebuildDrawListsBelow(int layer) {
    FillLists(0, layer > kDrawLayerCount ? kDrawLayerCount : layer);
    DrawLists(DrawMode::ListIndex);
}

int DrawListSize(int layer) {
    if (layer < 0 || layer >= kDrawLayerCount)
        return 0;
    return static_cast<int>(State().lists[layer].size());
}
OBJECT* DrawListAt(int layer, int index) {
    if (index < 0 || index >= DrawListSize(layer))
        return nullptr;
    return State().lists[layer][static_cast<size_t>(index)];
}
int CharacterPassCount() {
    return State().characterPassCount;
}
OBJECT* MapObjectDrawer() {
    return State().mapObjectDrawer;
}

void ResetDrawLayersForTests() {
    DrawLayerState& s = State();
    EmptyLists();
    s.characterPassCount = 0;
    s.mapObjectDrawer = nullptr;
    s.models = nullptr;
    s.meshAdvance = nullptr;
    s.device = nullptr;
    s.view = s.projection = s.textureProjection = nullptr;
    s.sceneTintMode = 0;
    s.screenFade = false;
}
