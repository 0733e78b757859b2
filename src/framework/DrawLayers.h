#pragma once
// The 24 draw lists: every frame the registered objects are sorted by their layer into one list
// each (object-table order inside a list, no depth sorting) and drawn in ascending layer order.
// Characters, pets and ground items of layer 2 are drawn in a two-pass character pass framed by
// the static-map-object manager's passes and the model manager's two batched draws. With the
// glow post-process on only lists 0 to 12 are drawn here; the glow draws 13 to 23 after its
// combine (DrawUiLayers).
#include <cstdint>

class OBJECT;

namespace platform::gfx {
class IDirect3DDevice9;
struct D3DXMATRIX;
}  // namespace platform::gfx

constexpr int kDrawLayerCount = 24;
constexpr int kCharacterPassCapacity = 10000;
constexpr int kLastWorldLayer = 12;  // the last list drawn before the glow passes
constexpr int kCharacterLayer = 2;

// Kind of the draw-state query that decides whether a character joins the character pass
// (answer 1 or less) or is drawn as an ordinary member of list 2.
constexpr int kDrawStateQueryKind = 1039;

// What the draw lists need of the model manager: its two draw queues, filled by the characters'
// draw handlers during the first pass. Pass 0 is the opaque queue, 1 the blended one.
class ModelQueueLink {
public:
    virtual int QueuedCount(int pass) = 0;
    virtual void RenderQueue(int pass) = 0;
    // Empties the queue: count 0 and every entry zeroed.
    virtual void ClearQueue(int pass) = 0;

protected:
    ~ModelQueueLink() = default;
};
void SetModelQueueLink(ModelQueueLink* link);  // null: no model manager; owner: model manager
ModelQueueLink* GetModelQueueLink();

// Advances the animated meshes of the current map's event manager once a frame; installed by
// the world while a map with an event manager is loaded.
using EventMeshAdvance = void (*)();
void SetEventMeshAdvance(EventMeshAdvance advance);  // owner: world (map event managers)
EventMeshAdvance GetEventMeshAdvance();

// The device the character pass sets its depth-write state on (null: none).
void SetDrawLayerDevice(platform::gfx::IDirect3DDevice9* device);

// The application object's view, projection and texture-projection matrices that the frame
// matrices are made of (null entries count as identity).
void SetFrameMatrixSources(const platform::gfx::D3DXMATRIX* view,
                           const platform::gfx::D3DXMATRIX* projection,
                           const platform::gfx::D3DXMATRIX* textureProjection);
// A scene drawn over the world with a camera of its own (the war's kill cut-in) makes the frame
// matrices of its view and projection, and puts the application's back after it.
void OverrideFrameMatrices(const platform::gfx::D3DXMATRIX& view,
                           const platform::gfx::D3DXMATRIX& projection);
void RestoreFrameMatrices();
// Recomputed at the start of every draw of the lists; read by model and effect draw handlers.
const platform::gfx::D3DXMATRIX& FrameViewProj();
const platform::gfx::D3DXMATRIX& FrameViewProjT();
const platform::gfx::D3DXMATRIX& FrameViewProjTex();

// The glow post-process switch (0 off, 1 or 2 on) and the screen-fade flag, owned by the glow
// and the fader; the draw lists read them.
int32_t SceneTintMode();
void SetSceneTintMode(int32_t mode);
bool ScreenFadeActive();
void SetScreenFadeActive(bool active);

// Fills the lists and draws them; then advances the event manager's meshes.
void DrawObjectLayers();
// Draws the lists as they are: lists 0 to 23 when the glow is off, 0 to 12 when it is on.
void DrawLayerLists();
// Sends the draw message to every object of lists 13 to 23 without rebuilding the lists.
void DrawUiLayers();
// Rebuild from the layers a..23, respectively 0..a-1, and draw in list-index mode. Not used by
// the client itself.
void RebuildDrawListsFrom(int layer);
void RebuildDrawListsBelow(int layer);

// Inspection for tests and tools.
int DrawListSize(int layer);
OBJECT* DrawListAt(int layer, int index);
int CharacterPassCount();
OBJECT* MapObjectDrawer();
// Empties the lists and forgets every link and flag.
void ResetDrawLayersForTests();
