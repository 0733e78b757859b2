/*
 * Simulates falling snow on the processor and hands the visible flakes to the device as one point
 * list. An update message moves the intensity along its fade, starts flakes in free slots, ages
 * the live ones and packs those on screen at the front of g_points. A draw message then renders
 * that front part, so it shows the result of the last update. The view distance and fog colour are
 * shared with other code, so they are saved when snow starts and written back when it ends.
 */
#include "world/effects/WeatherCtrl.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/CDirectX.h"
#include "app/Startup.h"
#include "core/DeviceResourceSet.h"
#include "core/EngineContext.h"
#include "core/ResourcePoolRegistry.h"
#include "core/StageStates.h"
#include "core/Texture.h"
#include "framework/GameGlobals.h"
#include "framework/Log.h"
#include "framework/ObjectMessage.h"
#include "net/CharParser.h"
#include "platform/base/Random.h"
#include "platform/gfx/Device.h"
#include "world/map/MapNumbers.h"
#include "world/map/WorldState.h"
#include "world/terrain/CTerrain.h"

namespace gfx = platform::gfx;

namespace {

constexpr int kWeatherLayer = 3;
constexpr int kGroundMask = 15;

WeatherCtrl* g_weather = nullptr;
SnowFrameSource g_frameSource = nullptr;
WorldReadySource g_readySource = nullptr;

// Shared by every controller: the snow texture and the point list the update fills.
rozu::cTexture* g_snowTexture = nullptr;
gfx::D3DXVECTOR3 g_points[kSnowFlakeCount];

SnowFrame ApplicationFrame() {
    SnowFrame f;
    const WorldFrameValues w = CurrentWorldFrame();
    f.seconds = w.frameSeconds;
    f.view = w.view;
    f.viewProjection = w.viewProjection;
    // Without an application the size stays at the defaults of SnowFrame, so the screen test in
    // Update still has a range.
    if (CDirectX* app = DirectX()) {
        f.width = static_cast<float>(app->ScreenWidth());
        f.height = static_cast<float>(app->ScreenHeight());
    }
    return f;
}

int CharParserReadyState() {
    return TheCharParser().readyNoticeState;
}

// A resource already in the pool under this path is reused, and its file is read only when it has
// no texture yet. Without a registry or pool the pointer stays null and Render draws with no
// texture set.
void LoadSnowTexture() {
    if (g_snowTexture)
        return;
    rozu::ResourcePoolRegistry* r = rozu::GetResourcePoolRegistry();
    auto* pool = r ? static_cast<rozu::cResourcePool<rozu::cTexture>*>(
                         r->FindPool(rozu::kTexturePool1Code))
                   : nullptr;
    if (!pool)
        return;
    char path[512];
    std::snprintf(path, sizeof path, "%s\\datas\\texture\\snow.d2s", InstallRoot());
    g_snowTexture = pool->FindResource(path);
    if (!g_snowTexture)
        g_snowTexture = pool->CreateResource(path);
    if (g_snowTexture && !g_snowTexture->Texture2D())
        g_snowTexture->Load(path);
}

// Drops the height part and rescales to length 1, so a tilted camera still gives full-length
// ground directions: Flat(0.6, 0) becomes (1, 0, 0).
gfx::D3DXVECTOR3 Flat(float x, float z) {
    gfx::D3DXVECTOR3 v(x, 0, z), out;
    gfx::D3DXVec3Normalize(&out, &v);
    return out;
}

int Rand() {
    return platform::base::crt_rand();
}

}  // namespace

bool IsSnowMap(int32_t map) {
    static constexpr int32_t kMaps[] = {101,  201,  301,  1001, 1101, 1301, 2101,
                                        2201, 4001, 5001, 5501, 25100, 26000};
    for (int32_t m : kMaps)
        if (m == map)
            return true;
    return false;
}

void SetSnowFrameSource(SnowFrameSource source) {
    g_frameSource = source;
}
void SetWorldReadySource(WorldReadySource source) {
    g_readySource = source;
}
int WorldReadyState() {
    return g_readySource ? g_readySource() : CharParserReadyState();
}

WeatherCtrl* CurrentWeather() {
    return g_weather;
}
WeatherCtrl* EnsureWeather() {
    if (!g_weather)
        g_weather = new WeatherCtrl();
    return g_weather;
}
void DeleteWeather() {
    delete g_weather;  // the destructor clears the pointer
}

WeatherCtrl::WeatherCtrl() : OBJECT(false) {
    layer = kWeatherLayer;
    gfx::D3DXMatrixIdentity(&world_);
    // Saved here as well as at each snow start, because Clear can run before any snow and writes
    // these values back.
    SaveShared();
    LoadSnowTexture();
    if (!g_weather)
        g_weather = this;
}

WeatherCtrl::~WeatherCtrl() {
    CurrentWeatherTint().active = 0;
    if (g_snowTexture) {
        const int left = g_snowTexture->Release();
        if (left > 0)
            rozu::ReportNonZeroRelease(static_cast<uint32_t>(left));
        // With the pointer null, the next controller fetches the texture again.
        g_snowTexture = nullptr;
    }
    if (g_weather == this)
        g_weather = nullptr;
}

const gfx::D3DXVECTOR3* WeatherCtrl::Points() {
    return g_points;
}
rozu::cTexture* WeatherCtrl::SnowTexture() {
    return g_snowTexture;
}

int WeatherCtrl::AliveCount() const {
    int n = 0;
    for (const SnowFlake& f : flakes_)
        n += f.alive ? 1 : 0;
    return n;
}

void WeatherCtrl::SaveShared() {
    savedViewDistance_ = CurrentViewDistance();
    savedFogColour_ = CurrentFogColour();
}

void WeatherCtrl::RestoreShared() {
    CurrentViewDistance() = savedViewDistance_;
    CurrentFogColour() = savedFogColour_;
    CurrentWeatherTint().active = 0;
}

intptr_t WeatherCtrl::OnMessage(int kind, intptr_t, intptr_t) {
    if (kind == ObjectMessageKind::kDraw) {
        if (LocalPlayer())
            Render();
    } else if (kind == ObjectMessageKind::kUpdate) {
        Update();
    }
    return 1;
}

void WeatherCtrl::Clear() {
    intensity_ = 0.0f;
    rate_ = 0.0f;
    // Zero bytes leave every flake with alive at 0, so all slots are free and the snow vanishes
    // without a fade.
    std::memset(static_cast<void*>(flakes_), 0, sizeof flakes_);
    visible_ = 0;
    kind_ = 0;
    RestoreShared();
}

void WeatherCtrl::SetWeather(int kind) {
    // Off the snow maps any value clears at once, even one that asks for snow.
    if (!IsSnowMap(GetMapNumber())) {
        Clear();
        return;
    }
    if (kind != 0) {
        SaveShared();
        // A start while it already snows begins the fade in again from nothing.
        intensity_ = 0.0f;
        kind_ = kind;
        rate_ = 1.0f;
        LogLine("snow starts on map %d", GetMapNumber());
    } else {
        // The kind stays: a stop while nothing snows changes nothing that is drawn.
        intensity_ = 1.0f;
        // The fade out begins at full intensity even if the fade in had only reached 0.4. Update
        // ends it once the value falls below 0.
        rate_ = -1.0f;
    }
}

// Starts one flake in the next free slot, or does nothing when no slot is left. The caller keeps
// the cursor across the calls of one update, so together they walk the array once instead of
// searching from slot 0 for each flake.
void WeatherCtrl::Spawn(const gfx::D3DXVECTOR3& player, const gfx::D3DXMATRIX& yaw, int& cursor) {
    while (cursor < kSnowFlakeCount && flakes_[cursor].alive)
        ++cursor;
    if (cursor >= kSnowFlakeCount)
        return;
    SnowFlake& f = flakes_[cursor++];
    f.t = 0.0f;
    f.alive = 1;
    // x is drawn before z: the order of a call's arguments is not fixed.
    const float x = static_cast<float>(Rand() % 200 - 100);
    const float z = static_cast<float>(Rand() % 200 - 50);
    // x runs from -100 to 99 across the view and z from -50 to 149 along it, so about three
    // quarters of the area lies ahead of the player.
    gfx::D3DXVECTOR3 local(x, player.y + 80.0f, z);
    // The matrix turns the offset about the vertical axis and has no translation. The height
    // therefore passes through unchanged, and the player's x and z are added afterwards.
    gfx::D3DXVec3TransformCoord(&f.start, &local, &yaw);
    f.start.x += player.x;
    f.start.z += player.z;
    f.end.x = f.start.x + static_cast<float>(Rand() % 50 - 25);
    f.end.z = f.start.z + static_cast<float>(Rand() % 50 - 25);
    // The player's height is the landing height when there is no terrain to ask.
    f.end.y = player.y;
    PathTerrain* ground = ground_ ? ground_ : CurrentTerrain();
    if (ground)
        ground->GetTopHeight(f.end, kGroundMask);
    // Where the ground rises above the start, the flake is lifted so that it still falls. With the
    // player at 0 and ground at 100, a start at 80 becomes 180.
    if (f.start.y < f.end.y)
        f.start.y = f.end.y + 80.0f;
}

void WeatherCtrl::Update() {
    const SnowFrame frame = g_frameSource ? g_frameSource() : ApplicationFrame();
    float dt = frame.seconds;
    // A long stall counts as 0.3 seconds, which limits both the fade step and the burst of new
    // flakes to about 150.
    if (dt > kSnowMaxStep)
        dt = kSnowMaxStep;
    // Leaving here or below freezes the snow: nothing ages, and the visible count and points stay
    // as they were.
    if (WorldReadyState() != 2)
        return;
    gfx::D3DXVECTOR3 player;
    if (!LocalPlayerPosition(player))
        return;

    // The rows of the inverse view matrix are the camera's axes in the world. The first and third,
    // flattened, make a pure turn about the vertical, so looking up or down does not tilt the area
    // where flakes start.
    gfx::D3DXMATRIX m;
    if (!gfx::D3DXMatrixInverse(&m, nullptr, &frame.view))
        gfx::D3DXMatrixIdentity(&m);
    const gfx::D3DXVECTOR3 right = Flat(m._11, m._13), forward = Flat(m._31, m._33);
    gfx::D3DXMATRIX yaw;
    gfx::D3DXMatrixIdentity(&yaw);
    yaw._11 = right.x;
    yaw._12 = 0;
    yaw._13 = right.z;
    yaw._31 = forward.x;
    yaw._32 = 0;
    yaw._33 = forward.z;

    if (kind_ != 0) {
        intensity_ += rate_ * dt * 0.1f;
        if (intensity_ > 1.0f)
            intensity_ = 1.0f;
        if (intensity_ < 0.0f) {
            // The fade out is over. Flakes in the air are not cleared, and the loop below lets
            // them finish their fall.
            intensity_ = 0.0f;
            kind_ = 0;
            RestoreShared();
        }
    }
    // Tested again because the fade may just have ended; otherwise the tint that RestoreShared
    // switched off would be switched on again.
    if (kind_ != 0) {
        int cursor = 0;
        // A fraction counts as a whole flake: intensity 0.5 and a step of 0.02 seconds give 5,
        // while a result of 0.3 still gives 1.
        const float wanted = intensity_ * 500.0f * dt;
        for (int n = 0; static_cast<float>(n) < wanted; ++n)
            Spawn(player, yaw, cursor);
        // While it snows the terrain's fog leans towards the snow grey by the intensity.
        WeatherTint& tint = CurrentWeatherTint();
        tint.active = 1;
        std::memcpy(tint.colour, &savedFogColour_, 4);
        tint.factor = intensity_;
    }

    visible_ = 0;
    const gfx::D3DXMATRIX& vp = frame.viewProjection;
    for (SnowFlake& f : flakes_) {
        if (!f.alive)
            continue;
        // t runs from 0 to 1 at 0.2 per second, so a fall on screen takes five seconds whatever
        // its height.
        f.t += dt * 0.2f;
        if (f.t > 1.0f) {
            f.alive = 0;
            f.t = 0.0f;
            continue;
        }
        // The slot is provisional: visible_ advances only for a flake on screen, so the next flake
        // overwrites one that is not. As each flake advances it at most once, the index stays
        // inside the array.
        gfx::D3DXVECTOR3& p = g_points[visible_];
        p.x = f.start.x + (f.end.x - f.start.x) * f.t;
        p.y = f.start.y + (f.end.y - f.start.y) * f.t;
        p.z = f.start.z + (f.end.z - f.start.z) * f.t;
        // Screen position; a point behind the camera is off the screen.
        const float w = p.x * vp._14 + p.y * vp._24 + p.z * vp._34 + vp._44;
        bool onScreen = false;
        if (w > 0.0f) {
            const float cx = (p.x * vp._11 + p.y * vp._21 + p.z * vp._31 + vp._41) / w;
            const float cy = (p.x * vp._12 + p.y * vp._22 + p.z * vp._32 + vp._42) / w;
            // Coordinates from -1 to 1 become pixels with y flipped. At a width of 1024, cx = 0
            // gives 512, and cy = 1 gives the top row.
            const float sx = (cx + 1.0f) * 0.5f * frame.width;
            const float sy = (1.0f - cy) * 0.5f * frame.height;
            onScreen = sx >= 0.0f && sx < frame.width && sy >= 0.0f && sy < frame.height;
        }
        if (onScreen)
            ++visible_;
        else
            f.t += dt;  // off-screen flakes are not kept long
    }
}

void WeatherCtrl::Render() {
    if (visible_ == 0)
        return;
    gfx::IDirect3DDevice9* d = rozu::EngineDevice();
    if (!d)
        return;
    d->SetRenderState(gfx::D3DRS_LIGHTING, 0);
    d->SetRenderState(gfx::D3DRS_FOGENABLE, 0);
    d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 1);
    d->SetRenderState(gfx::D3DRS_SRCBLEND, gfx::D3DBLEND_SRCALPHA);
    // Flakes add their light to what is behind them, so their order does not matter and they need
    // no sorting.
    d->SetRenderState(gfx::D3DRS_DESTBLEND, gfx::D3DBLEND_ONE);
    d->SetRenderState(gfx::D3DRS_ZENABLE, gfx::D3DZB_TRUE);
    // Flakes are hidden by nearer scenery but write no depth, so they do not cut holes in each
    // other.
    d->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 0);
    rozu::SetModulatingStageAlone(d, gfx::D3DTA_DIFFUSE, gfx::D3DTA_TEXTURE);
    // SetRenderState takes a DWORD, so float settings must travel as their bit pattern and not as
    // a converted number.
    auto bits = [](float f) {
        gfx::DWORD u;
        std::memcpy(&u, &f, 4);
        return u;
    };
    d->SetRenderState(gfx::D3DRS_POINTSPRITEENABLE, 1);
    d->SetRenderState(gfx::D3DRS_POINTSCALEENABLE, 1);
    d->SetRenderState(gfx::D3DRS_POINTSIZE, bits(1.0f));
    d->SetRenderState(gfx::D3DRS_POINTSIZE_MIN, bits(0.0f));
    d->SetRenderState(gfx::D3DRS_POINTSCALE_A, bits(0.0f));
    d->SetRenderState(gfx::D3DRS_POINTSCALE_B, bits(0.0f));
    // With A and B at 0 and C at 1, the size is the viewport height divided by the distance: at
    // 768 pixels high, a flake 96 units away is 8 pixels wide.
    d->SetRenderState(gfx::D3DRS_POINTSCALE_C, bits(1.0f));
    // The vertices hold a position and nothing else, which lets g_points go to the device as it
    // is. The points are already in world space, so world_ stays the identity.
    d->SetFVF(0x002);
    d->SetVertexShader(nullptr);
    d->SetTransform(gfx::D3DTS_WORLD, reinterpret_cast<const gfx::D3DMATRIX*>(&world_));
    d->SetTexture(0, g_snowTexture ? g_snowTexture->GetD3DTexture() : nullptr);
    d->DrawPrimitiveUP(gfx::D3DPT_POINTLIST, static_cast<gfx::UINT>(visible_), g_points,
                       sizeof(gfx::D3DXVECTOR3));
    d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 0);
    d->SetRenderState(gfx::D3DRS_POINTSPRITEENABLE, 0);
}
