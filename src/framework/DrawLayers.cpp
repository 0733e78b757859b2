#include "framework/DrawLayers.h"

#include <cstring>
#include <memory>
#include <vector>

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

    // The last whole fill, kept while the table holds the same objects under the same classes
    // and layers: the next frame's fill then only asks the characters of layer 2 again whether
    // they join the character pass (their answer may change from frame to frame).
    struct Layer2Member {
        int32_t slot;
        bool candidate;  // asks the draw-state query each frame
        OBJECT* object;
    };
    struct Placed {
        int32_t slot;
        int32_t layer;  // a list other than layer 2
    };
    bool keptValid = false;
    uint32_t keptChanges = 0;
    uint32_t keptLayerChanges = 0;
    bool keptScreenFade = false;
    bool keptQuestMovie = false;
    int32_t keptDrawerSlot = -1;
    std::vector<Layer2Member> keptLayer2;  // in slot order
    std::vector<Placed> keptOthers;        // every other list entry, in slot order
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

// One fill's walk over the occupied slots from slot `from` on, appending to the lists where
// `ends` leaves them, and noting the placements for the next frame when `keep` is set. False
// when the fill cannot be kept: a slot's object does not name its slot, so the table hears of
// none of its changes.
bool WalkFill(int first, int end, int from, OBJECT** ends[], bool keep) {
    DrawLayerState& s = State();
    const ObjectTable& table = ObjectList();
    bool keepable = true;
    // The layers and classes come from the table's copies: only the objects that join the
    // character pass are read here.
    for (OccupiedSlotWalk walk(table, from); !walk.Done(); walk.Next()) {
        const int slot = walk.Slot();
        OBJECT* o = table.At(slot);
        int32_t layer = table.FiledLayer(slot);
        int32_t cls = table.FiledClass(slot);
        if (layer == ObjectTable::kReadObject) {
            layer = o->layer;
            cls = o->classId;
            keepable = false;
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
            s.keptDrawerSlot = slot;
            continue;
        }
        if (s.screenFade && HidesDuringFade(layer))
            continue;
        if (layer == kCharacterLayer) {
            const bool candidate = IsCharacterPassClass(cls);
            if (keep)
                s.keptLayer2.push_back({slot, candidate, o});
            if (candidate && s.characterPassCount < kCharacterPassCapacity) {
                // The handler may change the object and the table; the walk follows the table.
                if (o->OnMessage(kDrawStateQueryKind, 0, 0) <= 1) {
                    s.characterPass[s.characterPassCount++] = o;
                    continue;
                }
            }
        } else if (keep) {
            s.keptOthers.push_back({slot, layer});
        }
        *ends[layer]++ = o;
    }
    return keepable;
}

void ForgetKeptFill() {
    DrawLayerState& s = State();
    s.keptValid = false;
    s.keptLayer2.clear();
    s.keptOthers.clear();
}

void FillLists(int first, int end) {
    DrawLayerState& s = State();
    s.characterPassCount = 0;  // entries past the count are never read
    s.mapObjectDrawer = nullptr;
    s.keptDrawerSlot = -1;
    // Only the whole fill of a frame is kept; a partial rebuild forgets it.
    const bool keep = first == 0 && end == kDrawLayerCount;
    ForgetKeptFill();
    const ObjectTable& table = ObjectList();
    const uint32_t changes = table.Changes();
    const uint32_t layerChanges = table.LayerChanges();
    const bool questMovie = QuestMoviePlaying();
    // Each list's end is kept here while the walk runs, written back at the end.
    OBJECT** ends[kDrawLayerCount];
    for (int layer = 0; layer < kDrawLayerCount; ++layer)
        ends[layer] = s.lists[layer].entries.get();
    const bool keepable = WalkFill(first, end, 0, ends, keep);
    for (int layer = 0; layer < kDrawLayerCount; ++layer)
        s.lists[layer].count = static_cast<size_t>(ends[layer] - s.lists[layer].entries.get());
    // A fill during which a handler changed the table is not what a walk of the table as it
    // now stands would give: the next frame walks again.
    if (keep && keepable && table.Changes() == changes && table.LayerChanges() == layerChanges &&
        QuestMoviePlaying() == questMovie) {
        s.keptValid = true;
        s.keptChanges = changes;
        s.keptLayerChanges = layerChanges;
        s.keptScreenFade = s.screenFade;
        s.keptQuestMovie = questMovie;
    } else {
        ForgetKeptFill();
    }
}

bool KeptFillStillHolds() {
    const DrawLayerState& s = State();
    const ObjectTable& table = ObjectList();
    return s.keptValid && table.Changes() == s.keptChanges &&
           table.LayerChanges() == s.keptLayerChanges && s.screenFade == s.keptScreenFade &&
           QuestMoviePlaying() == s.keptQuestMovie;
}

// The whole fill of a frame: the kept one while nothing it was made of has changed since, its
// character-pass queries asked again in slot order; otherwise a new walk.
void FillFrameLists() {
    DrawLayerState& s = State();
    if (!KeptFillStillHolds()) {
        FillLists(0, kDrawLayerCount);
        return;
    }
    s.characterPassCount = 0;
    DrawList& list = s.lists[kCharacterLayer];
    OBJECT** end = list.entries.get();
    for (const DrawLayerState::Layer2Member& m : s.keptLayer2) {
        if (m.candidate && s.characterPassCount < kCharacterPassCapacity) {
            const bool joins = m.object->OnMessage(kDrawStateQueryKind, 0, 0) <= 1;
            if (joins)
                s.characterPass[s.characterPassCount++] = m.object;
            else
                *end++ = m.object;
            if (!KeptFillStillHolds()) {
                // The query changed the table: what lies before this slot stays as placed,
                // what lies after it is walked as a new fill would walk it.
                OBJECT** ends[kDrawLayerCount];
                for (int layer = 0; layer < kDrawLayerCount; ++layer)
                    ends[layer] = s.lists[layer].entries.get();
                ends[kCharacterLayer] = end;
                for (const DrawLayerState::Placed& p : s.keptOthers) {
                    if (p.slot > m.slot)
                        break;
                    ++ends[p.layer];
                }
                if (s.keptDrawerSlot > m.slot) {
                    s.mapObjectDrawer = nullptr;
                    s.keptDrawerSlot = -1;
                }
                const int after = m.slot + 1;
                ForgetKeptFill();
                WalkFill(0, kDrawLayerCount, after, ends, false);
                for (int layer = 0; layer < kDrawLayerCount; ++layer)
                    s.lists[layer].count =
                        static_cast<size_t>(ends[layer] - s.lists[layer].entries.get());
                return;
            }
            continue;
        }
        *end++ = m.object;
    }
    list.count = static_cast<size_t>(end - list.entries.get());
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
void OverrideFrameMatrices(const gfx::D3DXMATRIX& view, const gfx::D3DXMATRIX& projection) {
    DrawLayerState& s = State();
    gfx::D3DXMATRIX identity;
    gfx::D3DXMatrixIdentity(&identity);
    const gfx::D3DXMATRIX* tex = s.textureProjection ? s.textureProjection : &identity;
    gfx::D3DXMatrixMultiply(&s.viewProj, &view, &projection);
    gfx::D3DXMatrixTranspose(&s.viewProjT, &s.viewProj);
    gfx::D3DXMatrixMultiply(&s.viewProjTex, &s.viewProj, tex);
}
void RestoreFrameMatrices() {
    ComputeFrameMatrices();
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
    FillFrameLists();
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
    for (auto& list : s.lists)
        list.count = 0;
    s.characterPassCount = 0;
    s.mapObjectDrawer = nullptr;
    s.models = nullptr;
    s.meshAdvance = nullptr;
    s.device = nullptr;
    s.view = s.projection = s.textureProjection = nullptr;
    s.sceneTintMode = 0;
    s.screenFade = false;
    ForgetKeptFill();
    s.keptDrawerSlot = -1;
}
