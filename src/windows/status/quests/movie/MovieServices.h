#pragma once
// What the quest-movie player asks of the rest of the client: the clocks and the screen, the
// sound manager, the local player and its look, the model manager and the animation cache, the
// game camera, the map octree and the device. The client's own answers are installed by the
// status subsystem; tests put their own in.
#include <cstdint>

#include "platform/gfx/d3dx/D3DXMath.h"

struct ModelInstance;
struct ModelPartDesc;
struct AniRecord;
class OBJECT;

namespace platform::gfx {
class IDirect3DDevice9;
}

class MovieServices {
public:
    virtual ~MovieServices() = default;

    // The program-wide timer's absolute time in seconds, and the last frame's length.
    virtual double NowSeconds() = 0;
    virtual float FrameSeconds() = 0;
    virtual int ScreenWidth() = 0;
    virtual int ScreenHeight() = 0;
    // The key that clears the automatic start's count, as the system reports it.
    virtual bool ClearKeyDown() = 0;

    // The sound manager: a music file played once, a one-shot voice.
    virtual void PlayMusic(const char* path) = 0;
    virtual void PlayVoice(const char* path) = 0;

    // The local player object (null outside the world), and the own character's kind and class.
    virtual OBJECT* LocalPlayerObject() = 0;
    virtual void OwnLook(int* kind, int* classIndex) = 0;

    // Models and animations.
    virtual ModelInstance* CreateModel(ModelPartDesc& desc) = 0;
    virtual void DeleteModel(ModelInstance* inst) = 0;
    virtual AniRecord* LoadAnimation(const char* name, ModelInstance* inst) = 0;
    virtual void SetAnimation(ModelInstance* inst, AniRecord* rec) = 0;
    virtual void AdvanceAnimation(ModelInstance* inst) = 0;
    virtual platform::gfx::D3DXVECTOR3 AnimateWithRootMotion(ModelInstance* inst,
                                                            AniRecord* rec) = 0;
    virtual void DrawModel(ModelInstance* inst) = 0;

    // The game camera and the renderer's view; the map octree's re-cull (message 1027).
    virtual void SetCamera(const platform::gfx::D3DXVECTOR3& eye,
                           const platform::gfx::D3DXVECTOR3& target) = 0;
    virtual void SetView(const platform::gfx::D3DXMATRIX& view) = 0;
    virtual void CullMap() = 0;

    // The device the overlay is drawn on (null: nothing is drawn).
    virtual platform::gfx::IDirect3DDevice9* Device() = 0;
};

// The installed services (the client's, or a test's); never null once installed.
MovieServices* GetMovieServices();
void SetMovieServices(MovieServices* services);
// The client's own answers.
MovieServices& ClientMovieServices();
