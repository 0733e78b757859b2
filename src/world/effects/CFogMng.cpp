/*
 * Simulates drifting ground fog with a keyed pool of particles and a second map of short-lived
 * puffs. The draw message drives it: rendering sets the device state, advances everything by the
 * frame time, then places and draws the fog quads. A respawn stores only an offset; the player's
 * position is added when the particle next comes up for drawing. Zone flags switch between off, on
 * and fading out, and the fade ends once enough particles sit at the alpha floor together. Device
 * loss frees particles and textures but keeps state and colour, so a restore carries on from
 * there.
 */
#include "world/effects/CFogMng.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "app/Startup.h"
#include "core/StageStates.h"
#include "core/TextureFileLoader.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "platform/base/Clock.h"
#include "platform/base/MessageBox.h"
#include "platform/base/Random.h"
#include "platform/gfx/Device.h"
#include "world/map/WorldState.h"
#include "world/path/CPathFinding.h"
#include "world/terrain/CTerrain.h"

namespace gfx = platform::gfx;

namespace {

constexpr int kFogLayer = 7;
constexpr float kRespawnDistance = 260.0f;
// Below 256, so the alpha still fits one byte when it is shifted into the top of the vertex
// colour.
constexpr float kAlphaCeiling = 254.0f;
// Also the mark of a faded particle: the update compares alpha with this value, so the clamp has
// to land exactly on it.
constexpr float kAlphaFloor = 1.0f;

FogPathProbe g_probe = nullptr;
FogClock g_clock = nullptr;

uint32_t Now() {
    return g_clock ? g_clock() : platform::base::GetTickCount();
}

int Rand() {
    return platform::base::crt_rand();
}

int TerrainPathNodes(const gfx::D3DXVECTOR3& from, const gfx::D3DXVECTOR3& to) {
    CTerrain* terrain = CurrentTerrain();
    // An answer of 1 stays below the renderer's limit of 2, so without a terrain the particle
    // keeps its spot.
    if (!terrain)
        return 1;
    std::vector<PathPoint> path;
    terrain->FindPath(from, to, 1, path);
    return static_cast<int>(path.size());
}

void SetQuad(FogParticle& p, float half) {
    // Top left, top right, bottom left, bottom right: the order a strip of two triangles needs. A
    // half size of 15 gives a quad 30 wide, which the 2.5 scale turns into 75.
    const float xy[4][2] = {{-half, half}, {half, half}, {-half, -half}, {half, -half}};
    const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i)
        p.quad[i] = FogVertex{xy[i][0], xy[i][1], 1.0f, 0xFFE0E0E0u, uv[i][0], uv[i][1]};
}

// Each component is a multiple of 0.1 from -1.0 to 1.0 before normalising: a roll of 25 gives 25 %
// 21 - 10 = -6, so -0.6.
gfx::D3DXVECTOR3 RandomDirection() {
    gfx::D3DXVECTOR3 d;
    d.x = static_cast<float>(Rand() % 21 - 10) * 0.1f;
    d.y = static_cast<float>(Rand() % 21 - 10) * 0.1f;
    d.z = static_cast<float>(Rand() % 21 - 10) * 0.1f;
    gfx::D3DXVECTOR3 out;
    gfx::D3DXVec3Normalize(&out, &d);
    return out;
}

}  // namespace

void SetFogPathProbe(FogPathProbe probe) {
    g_probe = probe;
}
void SetFogClock(FogClock clock) {
    g_clock = clock;
}

CFogMng::CFogMng(gfx::IDirect3DDevice9* device)
    : OBJECT(ObjectClassId::kFogManager, false), device_(device) {
    layer = kFogLayer;
    gfx::D3DXMatrixIdentity(&billboard_);
    LoadTextures();
    // Seeded before the particles draw their random values; a clock installed earlier that returns
    // a fixed tick makes the placements repeatable.
    platform::base::crt_srand(Now());
    count_ = kFogParticleCount;
    for (int32_t i = 0; i < kFogParticleCount; ++i)
        CreateFogParticle(i);
    puffCount_ = 0;
}

CFogMng::~CFogMng() {
    // Every terrain in the object list is told to drop this manager before anything is freed, so
    // none is left sending zone flags to it.
    ObjectClassIterator it;
    for (OBJECT* o = FindFirstObjectOfClass(ObjectClassId::kTerrain, it); o;
         o = FindNextObjectOfClass(it))
        if (auto* terrain = dynamic_cast<CTerrain*>(o))
            terrain->ForgetFogZones(this);
    ReleaseAll();
}

void CFogMng::ReleaseTextures() {
    for (auto*& t : textures_) {
        if (t)
            t->Release();
        // Cleared so that a second release, such as destruction after a lost device, finds nothing
        // to release again.
        t = nullptr;
    }
}

intptr_t CFogMng::OnMessage(int kind, intptr_t param, intptr_t) {
    if (kind == ObjectMessageKind::kDraw)
        Render();
    else if (kind == ObjectMessageKind::kDeviceLost)
        ReleaseAll();
    else if (kind == ObjectMessageKind::kDeviceRestored)
        Restore(reinterpret_cast<gfx::IDirect3DDevice9*>(param));
    return 1;
}

// Stops at the first texture that fails, after a message box, and leaves the later slots as they
// were. The renderer passes over empty slots.
bool CFogMng::LoadTextures() {
    for (int i = 0; i < 4; ++i) {
        char name[256];
        std::snprintf(name, sizeof name, "%s\\datas\\EFFECT\\smoke_%d.tga", InstallRoot(), i);
        if (textures_[i])
            textures_[i]->Release();
        textures_[i] = nullptr;
        rozu::TextureLoadParams params;
        params.colorKey = 0;
        if (!device_ ||
            gfx::Failed(rozu::GetTextureFileLoader().CreateTextureFromFile(
                device_, name, params, nullptr, nullptr, &textures_[i])) ||
            !textures_[i]) {
            textures_[i] = nullptr;
            char text[300];
            std::snprintf(text, sizeof text, "%s texture load fail", name);
            platform::base::MessageBox(text, "Warring", platform::base::MB_OK);
            return false;
        }
    }
    return true;
}

// Without bit 0x10 the call changes nothing. Bit 0x20 asks for fog on, and bits 0x40 and 0x80 form
// the colour index: 0x70 means on with colour 1, 0xF0 on with colour 3.
void CFogMng::SetFogMode(uint32_t, uint32_t high) {
    if ((high & 0x10u) == 0)
        return;
    if (high & 0x20u) {
        if (state_ != kOn) {
            state_ = kOn;
        } else if (currentColour_ != kColours[colourIndex_ & 3]) {
            // Starts the hold during which the fog quads keep their present vertex colours; the
            // update ends it by the clock.
            colourPending_ = 1;
            colourStart_ = Now();
            currentColour_ = kColours[colourIndex_ & 3];
        }
    } else if (state_ == kOn) {
        // Only running fog fades; fog that is off or already fading stays as it is.
        state_ = kFadingOut;
    }
    // Stored last, so the comparison above works with the index left by the previous call that got
    // past the first test.
    colourIndex_ = static_cast<uint16_t>(((high >> 7) & 1u) * 2 + ((high >> 6) & 1u));
}

// Takes ownership under the key and deletes a particle already there. The key must be below the
// particle count, or the respawn at the end leaves the new particle with its zero lifetime.
void CFogMng::CreateFogParticle(int32_t key) {
    auto* p = new FogParticle();
    SetQuad(*p, 15.0f);
    auto it = particles_.find(key);
    if (it != particles_.end()) {
        delete it->second;
        it->second = p;
    } else {
        particles_.emplace(key, p);
    }
    RespawnParticle(key);
}

// Leaves age, alpha and the pending flag alone, so callers reset what they need. X and z are
// offsets from -200 to 199 around the player, not yet world coordinates.
void CFogMng::RespawnParticle(int32_t key) {
    if (key < 0 || key >= count_)
        return;
    auto it = particles_.find(key);
    if (it == particles_.end())
        return;
    FogParticle& p = *it->second;
    p.position.x = static_cast<float>(Rand() % 400 - 200);
    p.position.y = 6.0f;
    p.position.z = static_cast<float>(Rand() % 400 - 200);
    p.direction = RandomDirection();
    p.speed = static_cast<float>(Rand() % 5);
    // The delay runs from 0 to 4.9 seconds and the lifetime from 15 to 44.
    p.startDelay = static_cast<float>(Rand() % 50) * 0.1f;
    p.lifetime = static_cast<float>(Rand() % 30 + 15);
}

void CFogMng::UpdateAlpha(FogParticle& p, bool puff, float dt) {
    const uint32_t colour = kColours[(puff ? p.index : colourIndex_) & 3];
    p.rising = p.age <= p.startDelay + p.lifetime * 0.5f ? 1 : 0;
    // 510 is twice 255, so alpha can climb the full range in half a lifetime and fall in the other
    // half. With a lifetime of 30 and a frame of 0.1 seconds the step is 1.7, or 255 after 15
    // seconds. A lifetime of zero gives no step instead of a division by zero.
    float step = p.lifetime > 0.0f ? 510.0f / p.lifetime * dt : 0.0f;
    // The fade overrides the particle's own phase and runs at double speed, for puffs as well as
    // fog.
    if (state_ == kFadingOut) {
        p.rising = 0;
        step *= 2.0f;
    }
    if (p.rising) {
        p.alpha += puff ? 2.0f * step : step;
        if (p.alpha > kAlphaCeiling)
            p.alpha = kAlphaCeiling;
    } else {
        p.alpha -= step;
        if (p.alpha < kAlphaFloor)
            p.alpha = kAlphaFloor;
    }
    // While a colour change holds, the fog's vertex colours stay as they were.
    if (!puff && colourPending_)
        return;
    // The colour table leaves the top byte zero, so the alpha can simply be joined in.
    const uint32_t argb = colour | static_cast<uint32_t>(static_cast<int>(p.alpha)) << 24;
    for (FogVertex& v : p.quad)
        v.diffuse = argb;
}

void CFogMng::Update() {
    const float dt = CurrentWorldFrame().frameSeconds;
    gfx::D3DXVECTOR3 player(0, 0, 0);
    LocalPlayerPosition(player);
    auto step = [dt](FogParticle& p) {
        p.position += p.direction * (p.speed * dt);
        p.scale = gfx::D3DXVECTOR3(2.5f, 2.5f, 2.5f);
    };
    if (state_ != kOff) {
        for (auto& [key, p] : particles_) {
            p->age += dt;
            if (p->age > p->startDelay) {
                UpdateAlpha(*p, false, dt);
                step(*p);
            }
            // The sum of the two ground distances, with height ignored: 130 along x and 140 along
            // z make 270, which is past the limit.
            const float distance = std::fabs(player.z - p->position.z) +
                                   std::fabs(player.x - p->position.x);
            if (p->startDelay + p->lifetime < p->age || distance > kRespawnDistance) {
                p->age = 0;
                p->placementPending = 1;
                RespawnParticle(key);
            }
        }
    }
    for (auto& [key, p] : puffs_) {
        p->age += dt;
        if (p->age > p->startDelay) {
            UpdateAlpha(*p, true, dt);
            step(*p);
        }
    }
    if (state_ == kFadingOut) {
        // Counted afresh each frame. A respawn does not touch alpha, so a finished particle stays
        // at the floor and is counted again while the others catch up; the fog goes off only when
        // the count is reached within one frame.
        faded_ = 0;
        for (auto& [key, p] : particles_) {
            if (p->alpha <= kAlphaFloor) {
                ++faded_;
                p->age = 0;
                p->placementPending = 1;
                RespawnParticle(key);
            }
        }
        if (faded_ >= count_)
            state_ = kOff;
    }
    // Puffs have no lifetime test of their own; reaching the alpha floor is what removes them. The
    // iterator comes from erase because the erased one is no longer valid.
    for (auto it = puffs_.begin(); it != puffs_.end();) {
        if (it->second->alpha <= kAlphaFloor) {
            delete it->second;
            it = puffs_.erase(it);
        } else {
            ++it;
        }
    }
    // Keys start again from 0 only when no puff is left, so a new puff does not replace a living
    // one.
    if (puffs_.empty())
        puffCount_ = 0;
    // Unsigned subtraction gives the right elapsed time even when the tick count wraps past zero.
    if (state_ != kOff && colourPending_ && Now() - colourStart_ > kFogColourHoldMs)
        colourPending_ = 0;
}

void CFogMng::Render() {
    if (state_ == kOff && puffs_.empty())
        return;
    gfx::IDirect3DDevice9* d = device_;
    const WorldFrameValues frame = CurrentWorldFrame();
    // The inverse view matrix holds the camera's own axes, which turn the quads to face it. A view
    // that cannot be inverted falls back to no rotation.
    if (!gfx::D3DXMatrixInverse(&billboard_, nullptr, &frame.view))
        gfx::D3DXMatrixIdentity(&billboard_);
    if (d) {
        d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 1);
        d->SetRenderState(gfx::D3DRS_SRCBLEND, gfx::D3DBLEND_SRCALPHA);
        d->SetRenderState(gfx::D3DRS_DESTBLEND, gfx::D3DBLEND_INVSRCALPHA);
        d->SetRenderState(gfx::D3DRS_LIGHTING, 0);
        d->SetRenderState(gfx::D3DRS_ALPHATESTENABLE, 1);
        d->SetRenderState(gfx::D3DRS_ALPHAREF, 7);
        d->SetRenderState(gfx::D3DRS_ALPHAFUNC, gfx::D3DCMP_GREATEREQUAL);
        d->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 0);
        // With the depth test off, scenery already drawn does not hide the fog.
        d->SetRenderState(gfx::D3DRS_ZENABLE, 0);
        rozu::SetModulatingStage(d, gfx::D3DTA_TEXTURE, gfx::D3DTA_DIFFUSE);
        d->SetFVF(kFogFvf);
        d->SetVertexShader(nullptr);
    }
    // Runs even without a device, as do the placements below; only the device calls are skipped.
    Update();
    gfx::D3DXVECTOR3 player(0, 0, 0);
    LocalPlayerPosition(player);
    for (int i = 0; i < 4; ++i) {
        if (!textures_[i])
            continue;
        if (d)
            d->SetTexture(0, textures_[i]);
        // Reached with the fog off when only puffs keep the update running, or when the update has
        // just finished the fade.
        if (state_ == kOff)
            continue;
        for (auto& [key, p] : particles_) {
            // Each texture pass takes only particles of its own index. New fog particles keep
            // index 0, so they belong to the first texture.
            if (p->age < p->startDelay || p->index != i)
                continue;
            gfx::D3DXMATRIX scale, world;
            gfx::D3DXMatrixScaling(&scale, p->scale.x, p->scale.y, p->scale.z);
            gfx::D3DXMatrixMultiply(&world, &scale, &billboard_);
            if (p->placementPending) {
                p->placementPending = 0;
                // Turns the respawn offset into a world position, once per placement because the
                // flag has just been cleared.
                p->position += player;
                p->pathNodes = g_probe ? g_probe(p->position, player)
                                       : TerrainPathNodes(p->position, player);
                // A spot the player cannot be walked to from directly is placed again.
                if (p->pathNodes >= 2) {
                    // The new position is an offset again, so the flag must go back up; the next
                    // try comes in a later frame.
                    RespawnParticle(key);
                    p->placementPending = 1;
                    continue;
                }
            }
            // Overwrites the camera's position, which the inverse view matrix brought along, with
            // the particle's.
            world._41 = p->position.x;
            world._42 = p->position.y;
            world._43 = p->position.z;
            if (d) {
                d->SetTransform(gfx::D3DTS_WORLD, reinterpret_cast<const gfx::D3DMATRIX*>(&world));
                d->DrawPrimitiveUP(gfx::D3DPT_TRIANGLESTRIP, 2, p->quad, sizeof(FogVertex));
            }
        }
    }
    if (d) {
        // These four go back to fixed values, not to those found on entry; the other states stay
        // as set above.
        d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 0);
        d->SetRenderState(gfx::D3DRS_ALPHATESTENABLE, 0);
        d->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 1);
        d->SetRenderState(gfx::D3DRS_ZENABLE, 1);
    }
}

void CFogMng::ReleaseAll() {
    for (auto& [key, p] : particles_)
        delete p;
    for (auto& [key, p] : puffs_)
        delete p;
    particles_.clear();
    puffs_.clear();
    puffCount_ = 0;
    ReleaseTextures();
}

void CFogMng::Restore(gfx::IDirect3DDevice9* device) {
    if (device)
        device_ = device;
    // Particles still present mean no release took place; creating them again would restart the
    // running fog.
    if (!particles_.empty())
        return;  // nothing was released
    LoadTextures();
    for (int32_t i = 0; i < count_; ++i)
        CreateFogParticle(i);
}

int32_t CFogMng::AddPuff(float x, float y, float z, float lifetime, uint16_t index) {
    auto* p = new FogParticle();
    SetQuad(*p, 5.0f);
    p->position = gfx::D3DXVECTOR3(x, y, z);
    p->direction = RandomDirection();
    p->speed = 1.0f;
    p->startDelay = 0.1f;
    p->lifetime = lifetime;
    p->alpha = 150.0f;
    p->index = index;
    // The map entry is null for a new key, and deleting null does nothing; a puff still under that
    // key is freed first.
    const int32_t key = puffCount_++;
    delete puffs_[key];
    puffs_[key] = p;
    return key;
}

void CFogMng::SetPuffPosition(float x, float y, float z) {
    // Moves only the puff with key 0, the first one added since the puffs last ran out.
    auto it = puffs_.find(0);
    if (it != puffs_.end())
        it->second->position = gfx::D3DXVECTOR3(x, y, z);
}
