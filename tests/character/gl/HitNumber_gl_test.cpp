// A hit number drawn on the GL backend: 105 shows the three digit pictures (made here, one
// colour each) left to right around its point, at half strength at half its life; one beyond
// the draw distance from the local player is not drawn but still ages.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "character/HitNumber.h"
#include "core/D3DXTextureFileLoader.h"
#include "core/DeviceResourceSet.h"
#include "core/EngineContext.h"
#include "core/ResourcePoolRegistry.h"
#include "fakes/GlReadBack.h"
#include "fakes/LogCapture.h"
#include "framework/FrameClock.h"
#include "framework/GameGlobals.h"
#include "framework/ObjectMessage.h"
#include "platform/gfx/d3dx/D3DXMath.h"
#include "platform/gfx/image/ImageCodec.h"

namespace {

namespace gfx = platform::gfx;
namespace img = platform::gfx::image;

constexpr gfx::UINT kSize = 128;
constexpr uint32_t kOne = 0xFFFF2020u, kZero = 0xFF20FF20u, kFive = 0xFF2020FFu;

// A local player standing at a point.
class Standing final : public OBJECT, public LocalPlayerLink {
public:
    Standing(float x, float z) : OBJECT(true), x_(x), z_(z) {}
    OBJECT* PlayerObject() override { return this; }
    int32_t SelectedTargetSlot() const override { return kNoSlot; }
    void SetSelectedTargetSlot(int32_t) override {}
    intptr_t OnMessage(int kind, intptr_t param, intptr_t) override {
        if (kind != ObjectMessageKind::kPositionQuery)
            return 0;
        auto* p = reinterpret_cast<float*>(param);
        p[0] = x_, p[1] = 0, p[2] = z_;
        return 1;
    }

private:
    float x_, z_;
};

void WriteDigit(const std::filesystem::path& dir, int digit, uint32_t argb) {
    img::Image picture = img::Image::Create(img::Format::A8R8G8B8, 16, 16);
    std::vector<uint8_t>& px = picture.Surface(0, 0);
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = uint8_t(argb), px[i + 1] = uint8_t(argb >> 8), px[i + 2] = uint8_t(argb >> 16);
        px[i + 3] = 0xFF;
    }
    ASSERT_EQ(img::SaveToFile((dir / ("num_" + std::to_string(digit) + ".bmp")).string(), picture,
                              img::FileFormat::Bmp),
              img::Status::Ok);
}

// Which of the three colours a pixel is nearest, by its strongest channel; -1 for background.
int Which(uint32_t rgb) {
    const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    if (std::max({r, g, b}) < 40)
        return -1;
    return r >= g && r >= b ? 1 : g >= b ? 0 : 5;
}

TEST(HitNumberGl, DigitsLeftToRightAtHalfStrengthAtHalfLife) {
    if (const char* why = fakes::GlDeviceUnavailable())
        GTEST_SKIP() << why;
    fakes::LogCapture log;
    const std::filesystem::path data = log.Dir() / "datas" / "interface" / "DATA";
    std::filesystem::create_directories(data);
    std::filesystem::create_directories(log.Dir() / "client");
    WriteDigit(data, 1, kOne);
    WriteDigit(data, 0, kZero);
    WriteDigit(data, 5, kFive);
    std::filesystem::current_path(log.Dir() / "client");

    gfx::IDirect3D9* d3d = gfx::CreateGlDirect3D();
    ASSERT_NE(d3d, nullptr);
    gfx::IDirect3DDevice9* dev = nullptr;
    ASSERT_EQ(fakes::CreateReadBackDevice(d3d, kSize, kSize, &dev), gfx::D3D_OK);
    rozu::ResetEngineContext();
    rozu::Engine().d3d = d3d;
    rozu::Engine().device = dev;
    rozu::D3DXTextureFileLoader textures;
    rozu::SetTextureFileLoader(&textures);
    {
        auto registry = std::make_unique<rozu::ResourcePoolRegistry>();
        auto pools = std::make_unique<rozu::DeviceResourceSet>();
        pools->RegisterPools();
        ResetHitNumberSharedForTests();

        gfx::D3DXMATRIX view, proj;
        const gfx::D3DXVECTOR3 eye(0, 0, -20), at(0, 0, 0), up(0, 1, 0);
        gfx::D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        gfx::D3DXMatrixPerspectiveFovLH(&proj, 0.9f, 1.0f, 1.0f, 500.0f);
        dev->SetTransform(gfx::D3DTS_VIEW, reinterpret_cast<const gfx::D3DMATRIX*>(&view));
        dev->SetTransform(gfx::D3DTS_PROJECTION, reinterpret_cast<const gfx::D3DMATRIX*>(&proj));
        dev->SetRenderState(gfx::D3DRS_ZENABLE, 0);

        Standing me(0, -20);
        SetLocalPlayer(&me);
        auto* n = new HitNumber(0, 0, 0, 0xFFFFFFFFu, 105, 0);
        ASSERT_EQ(n->digitCount, 3);
        ASSERT_NE(HitNumberDigitTexture(1), nullptr);

        auto draw = [&] {
            dev->Clear(0, nullptr, gfx::D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
            dev->BeginScene();
            n->OnMessage(ObjectMessageKind::kDraw, 0, 0);
            dev->EndScene();
            return fakes::ReadBackBuffer(dev, kSize, kSize);
        };
        fakes::BackBuffer full = draw();
        ASSERT_TRUE(full.ok);
        // Along the middle row the colours come as 1, 0, 5 from left to right.
        std::vector<int> order;
        uint32_t brightest = 0;
        for (int x = 0; x < int(kSize); ++x) {
            const uint32_t c = full.At(x, kSize / 2);
            const int w = Which(c);
            if (w >= 0 && (order.empty() || order.back() != w))
                order.push_back(w);
            if (w == 1)
                brightest = std::max(brightest, (c >> 16) & 0xFF);
        }
        EXPECT_EQ(order, (std::vector<int>{1, 0, 5}));
        EXPECT_GT(brightest, 0xE0u);

        // Half its life: half as strong over the black.
        n->speed = 1.0f;
        GetFrameClock().deltaSeconds = 0.5f;
        n->OnMessage(ObjectMessageKind::kUpdate, 0, 0);
        GetFrameClock().deltaSeconds = 0;
        n->position[1] = -n->Rise();  // keep the digits on the middle row
        const fakes::BackBuffer half = draw();
        uint32_t halfRed = 0;
        for (int x = 0; x < int(kSize); ++x)
            if (Which(half.At(x, kSize / 2)) == 1)
                halfRed = std::max(halfRed, (half.At(x, kSize / 2) >> 16) & 0xFF);
        EXPECT_NEAR(double(halfRed), 0.5 * 0xFF, 24.0);

        // 251 units from the local player it is not drawn.
        Standing far(251, 0);
        SetLocalPlayer(&far);
        const int drawn = n->drawnFrames;
        draw();
        EXPECT_EQ(n->drawnFrames, drawn);
        Standing near(250, 0);
        SetLocalPlayer(&near);
        draw();
        EXPECT_EQ(n->drawnFrames, drawn + 1);
        SetLocalPlayer(nullptr);
        delete n;
        while (PopObjectMessage()) {
        }
        ResetHitNumberSharedForTests();
        pools->DestroyPooledResources();
        pools->UnregisterPools();
        pools.reset();
        registry.reset();
    }
    rozu::SetTextureFileLoader(nullptr);
    rozu::ResetEngineContext();
    dev->Release();
    d3d->Release();
    std::filesystem::current_path(log.Dir());
}

}  // namespace
