// A label's anchor on the screen through a real device's transforms: the depth a label over a
// model is drawn at lies in front of every point of that model up to the distance asked for,
// while its place on the screen stays the anchor's own.
#include <gtest/gtest.h>

#include "character/ScreenPoint.h"
#include "fakes/GlReadBack.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/d3dx/D3DXMath.h"

namespace {

using namespace platform::gfx;

TEST(ScreenPointGl, ALabelMovedTowardTheEyeStandsInFrontOfItsModel) {
    if (const char* why = fakes::GlDeviceUnavailable())
        GTEST_SKIP() << why;
    IDirect3D9* d3d = CreateGlDirect3D();
    ASSERT_NE(d3d, nullptr);
    IDirect3DDevice9* dev = nullptr;
    ASSERT_EQ(fakes::CreateReadBackDevice(d3d, 256, 256, &dev), D3D_OK);
    // The eye 60 units from a model 12 units tall, looking at it a little from above.
    D3DXMATRIX view, proj;
    const D3DXVECTOR3 eye(0.0f, 30.0f, -60.0f), at(0.0f, 8.0f, 0.0f), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&proj, 0.8f, 1.0f, 1.0f, 1000.0f);
    dev->SetTransform(D3DTS_VIEW, reinterpret_cast<const D3DMATRIX*>(&view));
    dev->SetTransform(D3DTS_PROJECTION, reinterpret_cast<const D3DMATRIX*>(&proj));

    const float height = 12.0f;
    const float anchor[3] = {0.0f, height + 3.0f, 0.0f};
    float plain[3] = {}, label[3] = {};
    ASSERT_TRUE(ProjectToScreen(dev, anchor, plain));
    ASSERT_TRUE(ProjectToScreen(dev, anchor, label, nullptr, height));
    EXPECT_EQ(label[0], plain[0]);
    EXPECT_EQ(label[1], plain[1]);
    // A weapon held up and out towards the eye: its points up to the model's height in front
    // of the anchor cover a label drawn at the anchor's own depth, not one moved by the height.
    struct Case {
        float y, z;
    };
    for (const Case& c : {Case{height + 3.0f, -height + 0.5f}, Case{height + 6.0f, -6.0f},
                          Case{height, -height * 0.7f}}) {
        SCOPED_TRACE(c.z);
        const float part[3] = {0.0f, c.y, c.z};
        float p[3] = {};
        ASSERT_TRUE(ProjectToScreen(dev, part, p));
        EXPECT_LT(p[2], plain[2]) << "the part lies in front of the anchor";
        EXPECT_LT(label[2], p[2]) << "the label lies in front of the part";
    }
    // Moved past the eye's near plane, the label is at the front of the depth range.
    ASSERT_TRUE(ProjectToScreen(dev, anchor, label, nullptr, 500.0f));
    EXPECT_EQ(label[2], 0.0f);

    EXPECT_EQ(dev->Release(), 0u);
    d3d->Release();
}

}  // namespace
