// The guild window drawn by the GL backend and read back at 1024 x 768: the officers' and
// members' rows with their grade titles and names, the notice in yellow, and the 16 x 16 mark
// loaded from the file a mark answer wrote, its magenta corners transparent over the frame.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "app/TRfont.h"
#include "character/Pinokio.h"
#include "core/D3DXTextureFileLoader.h"
#include "core/EngineContext.h"
#include "core/Texture.h"
#include "fakes/GlReadBack.h"
#include "fakes/InterfaceWindowFakes.h"
#include "fakes/RecordingObject.h"
#include "fakes/WindowGl.h"
#include "framework/MsgTable.h"
#include "net/PacketDispatcher.h"
#include "platform/font/Font.h"
#include "platform/gfx/Device.h"
#include "ui/InterWindow.h"
#include "ui/UiDraw.h"
#include "ui/WindowManager.h"
#include "windows/manager/ManagerFixture.h"
#include "windows/manager/SharedOperations.h"
#include "windows/social/InterMunpa.h"

namespace {

using namespace platform::gfx;

constexpr int W = 1024, H = 768;
constexpr uint32_t kFrame = 0xFF304050u;
constexpr int kFx = 10, kFy = 10;

// The interface pictures are solid bitmaps; the guild mark is the file the answer wrote, loaded
// as the client loads it.
struct GuildShell : fakes::SolidBitmapShell {
    GuildShell() { images[kGuildFrameImage] = {240, 450, kFrame}; }
    rozu::cTexture* LoadInterfaceTexture(const char* path, bool cache) override {
        if (path && std::string(path).find("guild\\") != std::string::npos) {
            auto t = std::make_unique<rozu::cTexture>();
            if (!t->Load(path))
                return nullptr;
            return (marks.emplace_back(std::move(t))).get();
        }
        return SolidBitmapShell::LoadInterfaceTexture(path, cache);
    }
    std::vector<std::unique_ptr<rozu::cTexture>> marks;
};

void Give(InterMunpa& g, fakes::PacketWriter& w) {
    std::vector<uint8_t> p = w.Bytes();
    const ReceivedPacketScope scope(static_cast<int>(p.size()));
    g.OnMessage(1006, reinterpret_cast<intptr_t>(p.data()), 1);
}

TEST(GuildGl, NamesGradesNoticeAndTheMarkLandOnTheirPixels) {
    if (const char* why = fakes::GlDeviceUnavailable())
        GTEST_SKIP() << why;
    fakes::ResetFrameworkState();
    WindowBusyFlag = 0;
    fakes::ScopedWorkDir work;
    std::filesystem::create_directories(work.Path() / "client");
    std::filesystem::current_path(work.Path() / "client");
    GuildShell shell;
    fakes::WindowGl gl;
    ASSERT_NO_FATAL_FAILURE(gl.Open(shell, W, H));
    ASSERT_NO_FATAL_FAILURE(gl.OpenFont());
    IDirect3DDevice9* const dev = gl.dev;
    for (int title : {1082, 1069})  // the master's and an ordinary member's grade titles
        std::strcpy(MainTextTable().GetText(static_cast<uint32_t>(title)), "WWWW");
    InterfaceWorld().ownName = []() -> const char* { return "Hero"; };
    {
        WindowManager manager;
        fakes::RecordingObject owner("manager");
        InterMunpa guild(kFx, kFy, 0, &owner);
        ASSERT_EQ(guild.frame->x, kFx);
        // One officer (the own master), one ordinary member online; the notice; mark version 1.
        fakes::PacketWriter info(0, GuildOpcode::kInfo, 6 + 52 + 2 * 22 + 100);
        info.U32(6, 1).Text(10, "Devs").U16(26, 4).U32(34, 2).U16(38, 1);
        info.Text(58, "WWWWWWWW").U16(58 + 16, 30).U16(58 + 18, 6).U16(58 + 20, 1);
        info.Text(80, "WWWWWWWW").U16(80 + 16, 20).U16(80 + 18, 1).U16(80 + 20, 1);
        info.Text(102, "WWWWWWWWWW");
        Give(guild, info);
        // The mark: a gold diamond on magenta, rows bottom first, blue-green-red.
        fakes::PacketWriter mark(0, GuildOpcode::kMark, 6 + 778);
        mark.U32(6, 1).U16(12, 1);
        for (int row = 15, i = 0; row >= 0; --row)
            for (int col = 0; col < 16; ++col, i += 3) {
                const int d = (row < 8 ? 7 - row : row - 8) + (col < 8 ? 7 - col : col - 8);
                const bool in = d <= 7;
                mark.U8(14 + i, in ? 0x20 : 0xFF).U8(15 + i, in ? 0xC0 : 0x00).U8(16 + i, 0xFF);
            }
        Give(guild, mark);
        ASSERT_TRUE(GuildMarkFileExists(1, 1));
        guild.frame->visible = 1;
        manager.ShowWindow(guild.frame, true);

        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        dev->BeginScene();
        guild.frame->Draw();
        guild.OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
        dev->EndScene();
        const fakes::BackBuffer shot = fakes::ReadBackBuffer(dev, W, H);
        ASSERT_TRUE(shot.ok);
        auto near = [](uint32_t a, uint32_t b, int t = 12) { return fakes::NearRgb(a, b, t); };
        EXPECT_TRUE(near(shot.At(kFx + 230, kFy + 440), kFrame)) << std::hex << shot.At(kFx + 230, kFy + 440);
        // Pixels off the frame's colour in a rectangle of the frame (text glyphs).
        auto ink = [&](int x1, int y1, int x2, int y2, uint32_t colour = 0, int tolerance = 0) {
            int n = 0;
            for (int y = kFy + y1; y < kFy + y2; ++y)
                for (int x = kFx + x1; x < kFx + x2; ++x)
                    n += colour ? near(shot.At(x, y), colour, tolerance)
                                : !near(shot.At(x, y), kFrame, 40);
            return n;
        };
        // The officers' board from (16, 220), columns 70 (grade), 105 (name), 33 (level), rows
        // of 20: its first row holds the master; its second row is empty.
        EXPECT_GT(ink(16, 220, 86, 240), 20) << "the master's grade title";
        EXPECT_GT(ink(86, 220, 191, 240), 20) << "the master's name";
        EXPECT_GT(ink(191, 220, 224, 240), 5) << "the master's level";
        EXPECT_EQ(ink(16, 241, 224, 260), 0) << "no second officer";
        // The members' board from (16, 302): the ordinary member.
        EXPECT_GT(ink(16, 302, 86, 322), 20) << "the member's grade title";
        EXPECT_GT(ink(86, 302, 191, 322), 20) << "the member's name";
        // The notice in yellow at (36, 178), 189 wide.
        EXPECT_GT(ink(36, 178, 225, 194, 0xFFFF00, 60), 20) << "the notice";
        // The mark 16 x 16 at (165, 81): gold in the middle, the frame through its corners.
        EXPECT_TRUE(near(shot.At(kFx + 165 + 8, kFy + 81 + 8), 0xFFC020, 24))
            << std::hex << shot.At(kFx + 173, kFy + 89);
        EXPECT_TRUE(near(shot.At(kFx + 165, kFy + 81), kFrame, 24))
            << "magenta is transparent: " << std::hex << shot.At(kFx + 165, kFy + 81);
        EXPECT_TRUE(near(shot.At(kFx + 165 + 15, kFy + 81 + 15), kFrame, 24));
        EXPECT_FALSE(near(shot.At(kFx + 165 + 17, kFy + 81 + 8), 0xFFC020, 24)) << "16 wide";
    }
    InterfaceWorld().ownName = nullptr;
    ClearOwnGuildValues();
    shell.marks.clear();
    gl.Close(shell);
    WindowBusyFlag = 0;
}

}  // namespace
