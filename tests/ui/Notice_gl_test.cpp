// The notice line's box and border and a chat row's link underline, drawn by the GL backend
// and read back from the back buffer (no main font here, so no text is drawn).
#include <gtest/gtest.h>

#include <memory>

#include "UiTestEnv.h"
#include "core/EngineContext.h"
#include "core/Texture.h"
#include "fakes/DataFixture.h"
#include "fakes/GlReadBack.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/TestControl.h"
#include "ui/CTextLinker.h"
#include "ui/NoticeChat.h"

namespace {

using namespace platform::gfx;

constexpr UINT kSize = 256;

TEST(NoticeGl, NoticeBoxBorderAndLinkUnderline) {
    IDirect3D9* d3d = CreateGlDirect3D();
    if (!d3d)
        GTEST_SKIP() << "no display with OpenGL 2.1";
    {
        fakes::DataFixture data;
        data.Write(kGuideLinkFile, datawriters::GuideLinkListFile({{"1", "sword", "1", "p"}}));
        fakes::SolidImageShell shell;
        IDirect3DDevice9* dev = nullptr;
        ASSERT_EQ(fakes::CreateReadBackDevice(d3d, kSize, kSize, &dev), D3D_OK);
        rozu::Engine().device = dev;
        shell.screenW = shell.screenH = kSize;
        {
            fakes::ResetFrameworkState();
            auto line = std::make_unique<NoticeChat>(nullptr);
            auto* entry = new NoticeEntry;
            std::snprintf(entry->text, sizeof entry->text, "NOTICE");
            entry->duration = 10000;
            line->AddNotice(entry, true);
            auto linker = std::make_unique<CTextLinker>(nullptr);
            ASSERT_EQ(linker->loaded, 1);

            dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF404040, 1.0f, 0);
            dev->BeginScene();
            line->DrawNotice();
            linker->ScanLine(0, "a sword here", 20, 180, 200, 194);
            dev->EndScene();

            const fakes::BackBuffer shot = fakes::ReadBackBuffer(dev, kSize, kSize);
            ASSERT_TRUE(shot.ok);
            // n = 6: the box is 60 wide at x 98, y 90.
            const uint32_t box = shot.At(101, 97);   // 0x78 black over 0x40 grey
            const uint32_t edge = shot.At(99, 95);   // the left border line
            const uint32_t top = shot.At(110, 91);   // the top border line
            const uint32_t out = shot.At(96, 95);    // beside the box
            EXPECT_TRUE(fakes::NearRgb(box, 0x222222, 8)) << std::hex << box;
            EXPECT_TRUE(fakes::NearRgb(edge, 0xA4A4A4, 10)) << std::hex << edge;
            EXPECT_TRUE(fakes::NearRgb(top, 0xA4A4A4, 10)) << std::hex << top;
            EXPECT_TRUE(fakes::NearRgb(out, 0x404040, 4)) << std::hex << out;
            // "sword" at byte 2: 20 + 12 .. 20 + 42, underlined at y 194.
            const uint32_t under = shot.At(40, 194);
            EXPECT_TRUE(fakes::NearRgb(under, 0x0099FF, 8)) << std::hex << under;
            EXPECT_TRUE(fakes::NearRgb(shot.At(28, 194), 0x404040, 4));
            EXPECT_TRUE(fakes::NearRgb(shot.At(40, 196), 0x404040, 4));
        }
        ReleaseUiDeviceObjects();
        rozu::Engine().device = nullptr;
        shell.textures.clear();
        EXPECT_EQ(dev->Release(), 0u);
        fakes::ResetFrameworkState();
    }
    d3d->Release();
}

}  // namespace
