// A hit number drawn on the GL backend through a camera looking at its point: the digits of
// 105 show as three pictures left to right in the order of the number (here each digit picture
// is one plain colour of its own), and half way through its life the number is half faded and
// risen by half its height.
#include <gtest/gtest.h>

#include <cstdlib>

#include "character/HitNumber.h"
#include "core/EngineContext.h"
#include "fakes/GlReadBack.h"
#include "fakes/RecordingObject.h"
#include "framework/GameGlobals.h"
#include "framework/ObjectMessage.h"
#include "platform/gfx/d3dx/D3DXMath.h"

namespace {

namespace gfx = platform::gfx;

constexpr int kSize = 128;
constexpr float kY = -2;  // the number's point, below the eye so that its rise stays in view
constexpr uint32_t kOne = 0xFFE00000u, kZero = 0xFF00E000u, kFive = 0xFF0000E0u;

// The local player the draw measures its distance from, standing at the number's point.
struct Player : LocalPlayerLink {
    Player() : body("player", ObjectClassId::kPlayerCharacter) {
        body.onMessage = [](fakes::RecordingObject&, int kind, intptr_t param, intptr_t) {
            if (kind == ObjectMessageKind::kPositionQuery && param) {
                auto* p = reinterpret_cast<float*>(param);
                p[0] = p[1] = p[2] = 0;
                return 1;
            }
            return 0;
        };
    }
    OBJECT* PlayerObject() override { return &body; }
    int32_t SelectedTargetSlot() const override { return 0xFFFF; }
    void SetSelectedTargetSlot(int32_t) override {}
    fakes::RecordingObject body;
};

class HitNumberGl : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* why = fakes::GlDeviceUnavailable())
            GTEST_SKIP() << why;
        d3d = gfx::CreateGlDirect3D();
        ASSERT_NE(d3d, nullptr);
        ASSERT_EQ(fakes::CreateReadBackDevice(d3d, kSize, kSize, &dev), gfx::D3D_OK);
        // The shell brings a device of its own; the pictures and the draw use the GL one.
        shell = std::make_unique<fakes::SolidImageShell>();
        rozu::Engine().device = dev;
        for (int d = 0; d < 10; ++d)
            shell->images[std::string("..\\datas\\interface\\DATA\\num_") + char('0' + d) + ".bmp"] =
                {8, 8, d == 1 ? kOne : d == 0 ? kZero : d == 5 ? kFive : 0xFF808080u};
        ResetHitNumberSharedForTests();
        SetLocalPlayer(&player);
        const gfx::D3DXVECTOR3 eye(0, 0, -8), at(0, 0, 0), up(0, 1, 0);
        gfx::D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        gfx::D3DXMatrixPerspectiveFovLH(&proj, 0.9f, 1.0f, 1.0f, 100.0f);
        gfx::D3DXMatrixMultiply(&viewProj, &view, &proj);
    }
    void TearDown() override {
        SetLocalPlayer(nullptr);
        ResetHitNumberSharedForTests();
        shell.reset();
        rozu::Engine().device = nullptr;
        if (dev)
            dev->Release();
        if (d3d)
            d3d->Release();
    }
    fakes::BackBuffer Draw(HitNumber& n) {
        dev->SetTransform(gfx::D3DTS_VIEW, reinterpret_cast<const gfx::D3DMATRIX*>(&view));
        dev->SetTransform(gfx::D3DTS_PROJECTION, reinterpret_cast<const gfx::D3DMATRIX*>(&proj));
        dev->SetRenderState(gfx::D3DRS_ZENABLE, 0);
        dev->Clear(0, nullptr, gfx::D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        dev->BeginScene();
        n.OnMessage(ObjectMessageKind::kDraw, 0, 0);
        dev->EndScene();
        return fakes::ReadBackBuffer(dev, kSize, kSize);
    }
    // The pixel where a world point lands.
    void Project(float x, float y, int* px, int* py) const {
        const gfx::D3DXVECTOR3 p(x, y, 0);
        gfx::D3DXVECTOR3 out;
        gfx::D3DXVec3TransformCoord(&out, &p, &viewProj);
        *px = int((out.x * 0.5f + 0.5f) * kSize);
        *py = int((0.5f - out.y * 0.5f) * kSize);
    }
    uint32_t At(const fakes::BackBuffer& b, float x, float y) const {
        int px, py;
        Project(x, y, &px, &py);
        return b.At(px, py);
    }

    gfx::IDirect3D9* d3d = nullptr;
    gfx::IDirect3DDevice9* dev = nullptr;
    std::unique_ptr<fakes::SolidImageShell> shell;
    Player player;
    gfx::D3DXMATRIX view, proj, viewProj;
};

TEST_F(HitNumberGl, DigitsOf105ShowLeftToRightAndFadeToHalfAtHalfLife) {
    HitNumber n(0, kY, 0, 0xFFFFFFFFu, 105, 0);
    ASSERT_EQ(n.digitCount, 3);
    // The digits stand 1.2 x scale apart along the camera's right axis, the middle one on the
    // point.
    const float step = 1.2f * 1.3f;
    fakes::BackBuffer b = Draw(n);
    ASSERT_TRUE(b.ok);
    const struct {
        float x;
        uint32_t colour;
        const char* what;
    } digits[] = {{-step, kOne, "1 on the left"}, {0, kZero, "0 in the middle"},
                  {step, kFive, "5 on the right"}};
    for (const auto& d : digits)
        EXPECT_TRUE(fakes::NearRgb(At(b, d.x, kY), d.colour & 0xFFFFFF, 16))
            << d.what << ": " << std::hex << At(b, d.x, kY);
    EXPECT_EQ(At(b, -2 * step, kY), 0u) << "nothing left of the first digit";

    // Half its life gone: alpha about half over the black clear, risen 8.3 x 0.5.
    n.life = 0.5f;
    b = Draw(n);
    ASSERT_TRUE(b.ok);
    const float rise = 8.3f * 0.5f;
    for (const auto& d : digits) {
        const uint32_t half = ((d.colour & 0xFEFEFE) >> 1) & 0xFFFFFF;
        EXPECT_TRUE(fakes::NearRgb(At(b, d.x, kY + rise), half, 12))
            << d.what << " at half alpha: " << std::hex << At(b, d.x, kY + rise);
    }
    EXPECT_EQ(At(b, 0, kY), 0u) << "the number has left its point";
}

}  // namespace
