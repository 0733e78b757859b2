// The HUD's buff panel drawn by the GL backend and read back: the stat effect's icon 3002 in
// the first place of the panel, (146, 335) of its frame, and the skill buff's icon in the
// second, (146, 298), under its countdown shade, which ends halfway once half its time ran.
#include <gtest/gtest.h>

#include <memory>

#include "core/EngineContext.h"
#include "fakes/GlReadBack.h"
#include "fakes/RecordingObject.h"
#include "fakes/UiFakes.h"
#include "framework/GameDataTables.h"
#include "platform/base/Clock.h"
#include "platform/gfx/Device.h"
#include "ui/InterWindow.h"
#include "ui/UiDraw.h"
#include "windows/manager/IFManager.h"
#include "windows/hud/InterMAIN.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/QuickClass.h"
#include "windows/slots/SlotClock.h"
#include "windows/slots/SlotsInstall.h"

namespace {

using namespace platform::gfx;

// Two clearly different opaque colours, so a pixel read back tells which icon was drawn there.
constexpr uint32_t kStat = 0xFF40C080u, kSkill = 0xFFE0A040u;

// Scales each colour channel by keep / 255, rounding down. For 0xE0A040 and 75 the channels 224,
// 160 and 64 become 65, 47 and 18, that is 0x412F12.
uint32_t Shaded(uint32_t rgb, int keep) {
    uint32_t out = 0;
    for (int s = 0; s < 24; s += 8)
        out |= ((((rgb >> s) & 0xFF) * static_cast<uint32_t>(keep)) / 255) << s;
    return out;
}

// Each field is written as eight bytes, lowest first, from its payload offset. Fields must come in
// rising order, since a later one overwrites the upper bytes of a four-byte neighbour: {0, 3}
// fills bytes 0 to 7, then {4, 1} rewrites 4 to 7. Writes stop at the end of the packet, and the
// length byte holds payloads below 256.
std::vector<uint8_t> Packet(uint16_t opcode, std::vector<std::pair<int, uint64_t>> fields,
                            int payload) {
    std::vector<uint8_t> p(static_cast<size_t>(6 + payload));
    p[0] = 7;
    p[2] = static_cast<uint8_t>(opcode);
    p[3] = static_cast<uint8_t>(opcode >> 8);
    p[4] = static_cast<uint8_t>(payload);
    for (auto [at, v] : fields)
        for (int i = 0; i < 8 && 6 + at + i < static_cast<int>(p.size()); ++i)
            p[static_cast<size_t>(6 + at + i)] = static_cast<uint8_t>(v >> (8 * i));
    return p;
}

TEST(BuffsGl, TheBuffPanelShowsItsIconsAndARunningShade) {
    IDirect3D9* d3d = CreateGlDirect3D();
    if (!d3d)
        GTEST_SKIP() << "no display with OpenGL 2.1";
    constexpr int W = 1024, H = 768;
    platform::base::ManualClock clock{1000};
    platform::base::ScopedClock scoped{clock};
    fakes::ResetFrameworkState();
    ResetGameData();
    ResetSlotTickForTests();
    GameData().SizeTables();
    // Skill 5001 needs a record in the table, as its buff is looked up by this id.
    GameData().skills[0].SetU32(0, 5001);
    auto shell = std::make_unique<fakes::SolidImageShell>();
    shell->screenW = W;
    shell->screenH = H;
    // The id 3002 comes from kind 3 times 1000, plus 2 for a lowered value.
    shell->images["..\\datas\\interface\\ITEM\\Random\\3002.D2S"] = {32, 32, kStat};
    shell->images["..\\datas\\interface\\SKILL\\5001.d2s"] = {32, 32, kSkill};
    IDirect3DDevice9* dev = nullptr;
    ASSERT_EQ(fakes::CreateReadBackDevice(d3d, W, H, &dev), D3D_OK);
    rozu::Engine().device = dev;
    InstallSlotControls();
    // The same id as the first byte of the packets, so the HUD takes them as its own character's.
    InterfaceWorld().ownId = [] { return 7; };
    {
        // The inner scope destroys the HUD before the textures and the device it draws with are
        // released.
        InterMAIN hud(300, 200, 0, nullptr);
        ASSERT_NE(BuffList, nullptr);
        // A lowered power (142: kind 3, start, 30 s, amount -5), then the skill buff (4234:
        // frame value 20, no round frame; on; 60 s; the buff list).
        auto stat = Packet(142, {{0, 3}, {4, 1}, {8, 30000}, {16, 0xFFFFFFFBu}, {20, 1}}, 24);
        hud.OnStatEffect(stat.data(), static_cast<int>(stat.size()));
        auto skill = Packet(4234, {{0, 5001}, {4, 20}, {8, 1}, {12, 60000}, {20, 1}}, 44);
        hud.OnSkillBuff(skill.data(), static_cast<int>(skill.size()));
        // Half of the skill buff's 60000 ms, which should put the edge of the shade at the middle
        // of the icon.
        clock.Advance(30000);
        auto* grid = dynamic_cast<ListCtrl*>(BuffList);
        ASSERT_NE(grid, nullptr);
        // No frame loop runs here, so the icons are updated by hand to take in the advanced clock
        // before the draw.
        for (int i = 0; i < 2; ++i)
            grid->At(i)->OnMessage(UiMessageKind::kUpdate, 0, 0);

        // The black background makes an undrawn pixel read as 0.
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        dev->BeginScene();
        BuffList->OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
        dev->EndScene();
        const fakes::BackBuffer shot = fakes::ReadBackBuffer(dev, W, H);
        ASSERT_TRUE(shot.ok);
        const int fx = hud.m_pBuffFrame->x, fy = hud.m_pBuffFrame->y;
        auto near = [&](int x, int y, uint32_t c) { return fakes::NearRgb(shot.At(x, y), c, 10); };
        // Adding 16 reaches the middle of a 32-pixel icon, and positions are taken from the frame
        // so that its place on the screen does not matter.
        EXPECT_TRUE(near(fx + 146 + 16, fy + 335 + 16, kStat & 0xFFFFFF))
            << "icon 3002: " << std::hex << shot.At(fx + 146 + 16, fy + 335 + 16);
        // Half the minute ran: the shade covers the skill's icon up to its middle.
        EXPECT_TRUE(near(fx + 146 + 8, fy + 298 + 16, Shaded(kSkill & 0xFFFFFF, 75)))
            << "under the shade: " << std::hex << shot.At(fx + 146 + 8, fy + 298 + 16);
        // Column 8 lies in the shaded half and column 24 in the other, so the pair fixes the edge
        // between them.
        EXPECT_TRUE(near(fx + 146 + 24, fy + 298 + 16, kSkill & 0xFFFFFF))
            << "past the shade: " << std::hex << shot.At(fx + 146 + 24, fy + 298 + 16);
        // The places are 37 pixels apart, so a third icon would cover rows 261 to 292 and colour
        // this pixel.
        EXPECT_TRUE(near(fx + 146 + 16, fy + 298 - 6, 0)) << "nothing above the second place";
    }
    HudSlotGrids() = {};
    InterfaceWorld().ownId = nullptr;
    ReleaseUiDeviceObjects();
    rozu::Engine().device = nullptr;
    // The textures belong to the device, so they are let go before it is released.
    shell->textures.clear();
    shell.reset();
    dev->Release();
    d3d->Release();
    ResetGameData();
    ResetSlotTickForTests();
    fakes::ResetFrameworkState();
}

}  // namespace
