/*
 * Shows a hit's number or a single picture as camera-facing quads that rise from a world point and
 * fade out. Both forms hang on one value: update messages run life down to 0, and height, opacity
 * and, for non-zero styles, size are worked out from it. The update that spends the life posts the
 * object its own destroy message, and handling that message frees it, so instances are made with
 * new. The digit pictures are loaded by the first digit number and shared by the later ones.
 */
#include "character/HitNumber.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/Startup.h"
#include "core/EngineContext.h"
#include "core/StageStates.h"
#include "core/Texture.h"
#include "framework/FrameClock.h"
#include "framework/GameGlobals.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/d3dx/D3DXMath.h"
#include "ui/UiServices.h"

namespace gfx = platform::gfx;

namespace {

constexpr float kDigitRise = 8.3f, kBannerRise = 4.3f;
constexpr float kNumberScale = 1.3f;
constexpr float kDigitSpacing = 1.2f;
constexpr uint32_t kQuadFormat = 0x142;  // position, diffuse colour, one texture coordinate

struct QuadVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
// 12 bytes of position, 4 of colour and 8 of texture coordinates. The size is also the stride
// given to DrawPrimitiveUP, so the struct and kQuadFormat have to change together.
static_assert(sizeof(QuadVertex) == 24);

struct DigitSet {
    rozu::cTexture* textures[10] = {};
    int width = 0, height = 0;
    bool loaded = false;
};
DigitSet g_digits;

void LoadDigits() {
    if (g_digits.loaded)
        return;
    // Set before the loading, so a picture that fails to load is not asked for again with each new
    // number.
    g_digits.loaded = true;
    for (int i = 0; i < 10; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "..\\datas\\interface\\DATA\\num_%d.bmp", i);
        g_digits.textures[i] = UiShell().LoadInterfaceTexture(name, true);
        int w = 0, h = 0;
        if (UiShell().ImageFileSize(name, &w, &h)) {
            // Every digit picture has the size of the last one read.
            g_digits.width = w;
            g_digits.height = h;
        }
    }
}

// Distance on the ground plane, with height left out. It is -1 when there is no local player or
// the position query goes unanswered, which kDraw takes as a reason not to draw.
float LocalDistance(const float* p) {
    LocalPlayerLink* lp = LocalPlayer();
    OBJECT* me = lp ? lp->PlayerObject() : nullptr;
    if (!me)
        return -1;
    float q[3] = {0, 0, 0};
    if (!me->OnMessage(ObjectMessageKind::kPositionQuery, reinterpret_cast<intptr_t>(q), 0))
        return -1;
    return std::hypot(p[0] - q[0], p[2] - q[2]);
}

}  // namespace

void ResetHitNumberSharedForTests() {
    // Clears the loaded flag along with the pointers, so the next digit number loads the pictures
    // again.
    g_digits = DigitSet{};
}

HitNumber::HitNumber() : OBJECT(ObjectClassId::kHitNumber, false) {
    SetLayer(kHitNumberLayer);
}

HitNumber::HitNumber(float x, float y, float z, uint32_t argb, int32_t v, int32_t s)
    : HitNumber() {
    // The remainder gives 10 to 19, so the speed is 1.0 to 1.9 and a life of 1 lasts between about
    // 0.53 and 1 second.
    speed = static_cast<float>(std::rand() % 10 + 10) / 10.0f;
    colour = argb;
    position[0] = x, position[1] = y, position[2] = z;
    style = s;
    scale = kNumberScale;
    SetValue(v);
    LoadDigits();
}

HitNumber* HitNumber::HitNumberAt(float x, float y, float z, const char* format, uint32_t argb,
                                  int32_t s, float lifeValue, float speedValue, float scaleValue) {
    auto* n = new HitNumber();
    n->digitForm = 0;
    n->position[0] = x, n->position[1] = y, n->position[2] = z;
    n->colour = argb;
    n->style = s;
    n->life = lifeValue;
    n->speed = speedValue;
    n->scale = scaleValue;
    // Gives the draw loop one pass. With a count of 1 the sideways offset is 0, so the picture is
    // centred on its point.
    n->digitCount = 1;
    if (format) {
        // The one "%s" of the name is the install root; the name is never used as a format.
        std::string name = format;
        if (const size_t at = name.find("%s"); at != std::string::npos)
            name.replace(at, 2, InstallRoot());
        n->pictureName = name;
        n->picture = UiShell().LoadInterfaceTexture(name.c_str(), true);
        int w = 0, h = 0;
        // A size outside 1..9999 leaves width and height at 0, and the quad then has no area.
        if (UiShell().ImageFileSize(name.c_str(), &w, &h) && w >= 1 && w < 10000 && h >= 1 && h < 10000) {
            n->pictureWidth = w;
            n->pictureHeight = h;
        }
    }
    return n;
}

void HitNumber::SetValue(int32_t v) {
    value = std::max(v, 0);
    digitCount = 0;
    uint32_t rest = static_cast<uint32_t>(value);
    for (int i = 0; i < kHitNumberMaxDigits; ++i) {
        digits[i] = static_cast<uint8_t>(rest % 10);
        rest /= 10;
        // The count follows the highest non-zero digit, so inner zeros stay and leading ones go:
        // 1205 is stored as 5, 0, 2, 1 with a count of 4.
        if (digits[i] != 0)
            digitCount = i + 1;
    }
}

float HitNumber::Rise() const {
    // Grows as life falls: style 0 at life 0.25 is 0.75 * 8.3 = 6.225 units up.
    return (1.0f - life) * (style == 0 ? kDigitRise : kBannerRise);
}

void HitNumber::QuadHalfSize(float& w, float& h) const {
    const float pw = static_cast<float>(digitForm ? g_digits.width : pictureWidth);
    const float ph = static_cast<float>(digitForm ? g_digits.height : pictureHeight);
    // A 64-pixel width at scale 1.3 gives 2.6, a quad 5.2 units wide.
    w = pw * scale / 32.0f;
    h = ph * scale / 32.0f;
}

intptr_t HitNumber::OnMessage(int kind, intptr_t, intptr_t extra) {
    switch (kind) {
        case ObjectMessageKind::kDraw: {
            const float d = LocalDistance(position);
            if (d >= 0 && d <= kHitNumberDrawDistance)
                Draw();
            return 1;
        }
        case ObjectMessageKind::kUpdate:
            // The destroy message is only posted, so further updates can arrive before it. This
            // test keeps it from being posted, and the object deleted, twice.
            if (ended_)
                return 1;
            life -= speed * GetFrameClock().deltaSeconds;
            // A life that lands on 0 exactly ends too: it would never fall below it.
            if (life <= 0) {
                life = 0;
                ended_ = true;
                PostObjectMessage(this, ObjectMessageKind::kDumpOrDestroy, 0, 0);
            }
            return 1;
        case ObjectMessageKind::kDumpOrDestroy:
            // With the destroy extra the sender deletes this number itself.
            if (extra != kDestroyExtra)
                delete this;
            return 1;
        default:
            return 1;
    }
}

void HitNumber::Draw() {
    gfx::IDirect3DDevice9* d = rozu::EngineDevice();
    if (!d || digitCount == 0)
        return;
    gfx::D3DXMATRIX view, billboard;
    d->GetTransform(gfx::D3DTS_VIEW, reinterpret_cast<gfx::D3DMATRIX*>(&view));
    if (!gfx::D3DXMatrixInverse(&billboard, nullptr, &view))
        return;
    // The clamp is needed because the picture form may start with a life above 1. Life 0.5 gives
    // alpha 127.
    const uint32_t a = static_cast<uint32_t>(std::clamp(life, 0.0f, 1.0f) * 255.0f);
    colour = (colour & 0x00FFFFFFu) | (a << 24);
    rozu::SetModulatingStageAlone(d, gfx::D3DTA_TEXTURE, gfx::D3DTA_DIFFUSE);
    d->SetRenderState(gfx::D3DRS_FOGENABLE, 0);
    d->SetRenderState(gfx::D3DRS_LIGHTING, 0);
    d->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_NONE);
    d->SetRenderState(gfx::D3DRS_ALPHATESTENABLE, 1);
    d->SetRenderState(gfx::D3DRS_ALPHAREF, 0);
    d->SetRenderState(gfx::D3DRS_ALPHAFUNC, gfx::D3DCMP_NOTEQUAL);
    d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 1);
    d->SetRenderState(gfx::D3DRS_SRCBLEND, gfx::D3DBLEND_SRCALPHA);
    d->SetRenderState(gfx::D3DRS_DESTBLEND, gfx::D3DBLEND_INVSRCALPHA);
    // Over the models: a number rises from the struck character's middle, inside its body, and
    // the body drawn before it would hide it from the depth test.
    d->SetRenderState(gfx::D3DRS_ZENABLE, gfx::D3DZB_FALSE);
    d->SetVertexShader(nullptr);
    d->SetFVF(kQuadFormat);
    float w = 0, h = 0;
    QuadHalfSize(w, h);
    const QuadVertex quad[6] = {
        {-w, h, 0, colour, 0, 0},  {-w, -h, 0, colour, 0, 1}, {w, h, 0, colour, 1, 0},
        {w, h, 0, colour, 1, 0},   {-w, -h, 0, colour, 0, 1}, {w, -h, 0, colour, 1, 1},
    };
    // The view matrix's right axis (its first column) spaces the digits on screen.
    const float rightX = view._11, rightZ = view._31;
    const float height = position[1] + Rise();
    for (int n = 0; n < digitCount; ++n) {
        // Centres the row on the point: three digits get the offsets -1, 0 and 1.
        const float k = static_cast<float>(n) + 0.5f - 0.5f * static_cast<float>(digitCount);
        // The inverse view turns the quad towards the camera. Its translation is the camera's own
        // position, so the three lines below replace it with the digit's place.
        gfx::D3DXMATRIX world = billboard;
        world._41 = position[0] + k * kDigitSpacing * scale * rightX;
        world._42 = height;
        world._43 = position[2] + k * kDigitSpacing * scale * rightZ;
        // Digits are stored ones first but drawn from the left, so the index runs backwards.
        rozu::cTexture* t = digitForm ? g_digits.textures[digits[digitCount - 1 - n]] : picture;
        d->SetTexture(0, t ? t->GetD3DTexture() : nullptr);
        d->SetTransform(gfx::D3DTS_WORLD, reinterpret_cast<const gfx::D3DMATRIX*>(&world));
        d->DrawPrimitiveUP(gfx::D3DPT_TRIANGLELIST, 2, quad, sizeof(QuadVertex));
    }
    d->SetRenderState(gfx::D3DRS_ZENABLE, gfx::D3DZB_TRUE);
    // Takes effect from the next draw, since this frame's quad is already built. It replaces the
    // scale given at creation.
    if (style != 0)
        scale = 3.0f * life;
    ++drawnFrames;
}
