/*
 * Plays a list of textures as one animation on a quad turned to the camera. The owner passes its
 * own clock to Update, which picks a frame, and Render then draws that frame with the device and
 * buffer given to Init. The billboard supplies the world matrix and forwards the clock. The chosen
 * frame is stored in the sequence itself, so owners that share one should call Update right before
 * their own Render.
 */
#include "effect/CAniSequence.h"

#include <cstdio>

#include "app/Startup.h"
#include "core/StageStates.h"
#include "core/Texture.h"
#include "core/VertexBuffer.h"
#include "effect/CFXResource.h"
#include "effect/EffectDraw.h"

namespace gfx = platform::gfx;
using gfx::D3DXMATRIX;

CAniSequence::~CAniSequence() {
    ClearFrames();
}

int CAniSequence::Init(gfx::IDirect3DDevice9* device, rozu::cVertexBuffer* buffer) {
    device_ = device;
    buffer_ = buffer;
    return 0;
}

bool CAniSequence::AddFrame(const char* fileName, float duration) {
    char path[256];
    std::snprintf(path, sizeof path, "%s\\datas\\EFFECT\\%s", InstallRoot(),
                  fileName ? fileName : "");
    // Written as a negation so that a NaN duration is refused too. The checks precede the lookup,
    // whose reference a refused frame would never release.
    if (device_ == nullptr || !(duration > 0))
        return false;
    rozu::cTexture* texture = FX::CFXResource::GetInstance().GetTexture(path);
    if (texture == nullptr)
        return false;
    auto frame = std::make_unique<Frame>();
    frame->texture = texture;
    frame->duration = duration;
    frames_.push_back(std::move(frame));
    return true;
}

void CAniSequence::ClearFrames() {
    // The registry gave each frame a reference with its texture; the registry keeps its own.
    for (auto& f : frames_)
        if (f->texture)
            f->texture->Release();
    frames_.clear();
}

void CAniSequence::Update(float& time) {
    float sum = 0;
    uint32_t index = 0;
    for (const auto& f : frames_) {
        sum += f->duration;
        if (time <= sum)
            break;
        ++index;
    }
    currentFrame = index;
    // Past the end, the index goes one beyond the last frame and the clock restarts. With two
    // frames of 0.1 s, a time of 0.15 picks frame 1, while 0.25 stores 2 and resets the time to 0.
    if (time > sum) {
        currentFrame = static_cast<uint32_t>(frames_.size());
        time = 0;
    }
}

bool CAniSequence::Render(const D3DXMATRIX& world) {
    gfx::IDirect3DDevice9* d = device_;
    if (d == nullptr)
        return false;
    FX::SavedDrawStates saved(d);
    d->SetSamplerState(0, gfx::D3DSAMP_MINFILTER, gfx::D3DTEXF_LINEAR);
    d->SetSamplerState(0, gfx::D3DSAMP_MAGFILTER, gfx::D3DTEXF_LINEAR);
    d->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_NONE);
    d->SetRenderState(gfx::D3DRS_LIGHTING, 0);
    d->SetRenderState(gfx::D3DRS_FOGENABLE, 0);
    d->SetRenderState(gfx::D3DRS_ZENABLE, 1);
    d->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 0);
    d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 1);
    // The source colour is multiplied by itself and added to the screen: 0.5 adds 0.25 and black
    // adds nothing, so dark texels vanish without an alpha channel.
    d->SetRenderState(gfx::D3DRS_SRCBLEND, gfx::D3DBLEND_SRCCOLOR);
    d->SetRenderState(gfx::D3DRS_DESTBLEND, gfx::D3DBLEND_ONE);
    rozu::SetModulatingStage(d, gfx::D3DTA_TEXTURE, gfx::D3DTA_DIFFUSE);
    if (frames_.empty())
        return false;
    uint32_t index = currentFrame;
    if (index >= frames_.size()) {
        // An index past the end finishes a one-shot animation with false; a looping one shows
        // frame 0 until the next Update.
        if (!loop)
            return false;
        index = 0;
    }
    const Frame& f = *frames_[index];
    if (f.texture == nullptr || buffer_ == nullptr)
        return false;
    d->SetTransform(gfx::D3DTS_WORLD, FX::AsDeviceMatrix(world));
    d->SetTexture(0, f.texture->GetD3DTexture());
    d->SetVertexShader(nullptr);
    d->SetFVF(FX::kEffectVertexFvf);
    buffer_->Activate(0, 0, false);
    d->DrawPrimitive(gfx::D3DPT_TRIANGLELIST, 0, 2);
    return true;
}

CAniBillboard::CAniBillboard(gfx::IDirect3DDevice9* deviceValue, bool loopFlag)
    : device(deviceValue), loop(loopFlag) {}

void CAniBillboard::SetSequence(CAniSequence* value) {
    sequence = value;
    if (sequence)
        sequence->loop = loop;
}

void CAniBillboard::Update(float& time) {
    if (sequence)
        sequence->Update(time);
}

bool CAniBillboard::Render() {
    if (sequence == nullptr)
        return true;
    camera = FX::EffectViewMatrix();
    const gfx::D3DXVECTOR3 look(camera._13, camera._23, camera._33);
    gfx::D3DXVECTOR3 toward;
    gfx::D3DXVec3Normalize(&toward, &look);
    position -= toward;
    D3DXMATRIX t;
    // For a pure rotation the transpose is the inverse, so the 3x3 part turns the quad back to the
    // camera. Copying only that part keeps the view's translation out.
    gfx::D3DXMatrixTranspose(&t, &camera);
    gfx::D3DXMatrixIdentity(&rotation);
    rotation._11 = t._11, rotation._12 = t._12, rotation._13 = t._13;
    rotation._21 = t._21, rotation._22 = t._22, rotation._23 = t._23;
    rotation._31 = t._31, rotation._32 = t._32, rotation._33 = t._33;
    gfx::D3DXMatrixScaling(&scale, size, size, 1.0f);
    gfx::D3DXMatrixTranslation(&translation, position.x, position.y, position.z);
    D3DXMATRIX world;
    gfx::D3DXMatrixMultiply(&world, &scale, &rotation);
    gfx::D3DXMatrixMultiply(&world, &world, &translation);
    return sequence->Render(world);
}
