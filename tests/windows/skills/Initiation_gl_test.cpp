// The ability initiation's main frame drawn by the GL backend and read back at 1024 x 768: the
// partner's offered item in the lower list's first slot, the own money text in the upper half,
// and the confirm mark over the upper confirm button once the own side has confirmed, none over
// the lower one. Each picture is one colour; the headless font draws each glyph as a solid box.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>

#include "SkillsFixture.h"
#include "fakes/GlReadBack.h"
#include "fakes/WindowGl.h"
#include "net/CharParser.h"
#include "platform/gfx/Device.h"
#include "ui/InterWindow.h"
#include "ui/UiDraw.h"
#include "windows/skills/InterInitiateAbility.h"

namespace {

using namespace platform::gfx;
using fakes::PacketWriter;
using S = InterfaceWindowSlot;

constexpr int W = 1024, H = 768;
constexpr uint32_t kFrame = 0xFF304070u, kMark = 0xFFE04040u, kIcon = 0xFF20C060u;
constexpr uint64_t kOffered = 2001;

class InitiationGl : public fakes::SkillsFixture {};

TEST_F(InitiationGl, TheOfferTheMoneyAndTheOwnConfirmMarkLandOnTheirPixels) {
    if (const char* why = fakes::GlDeviceUnavailable())
        GTEST_SKIP() << why;
    fakes::SolidBitmapShell gl;
    fakes::WindowGl window;
    ASSERT_NO_FATAL_FAILURE(window.Open(gl, W, H));
    ASSERT_NO_FATAL_FAILURE(window.OpenFont());
    IDirect3DDevice9* const dev = window.dev;
    {
        gl.images[kInitiationMainImage] = {256, 470, kFrame};
        gl.images[kInitiationConfirmImage] = {32, 17, kMark};
        gl.images["..\\datas\\interface\\ITEM\\" + std::to_string(kOffered) + ".d2s"] = {32, 32,
                                                                                        kIcon};
        ItemRecord& r = GameData().items.at(0);
        r.SetU64(0, kOffered);
        r.SetText(8, 64, "Binh");
        fakes::RecordingObject partner{"partner", 49};
        partner.objectId = 31;
        HudActions().targetIndex = [] { return 5; };
        HudActions().targetObject = [&partner] { return &partner; };
        OwnCharacterInfo().level = 50;
        Build();
        std::strcpy(OwnCharacterInfo().name, "Own");
        TheCharParser().PlayerEntry(31)->record[39] = 40;  // the own side is the upper one
        auto& w = *manager->WindowAs<InterInitiateAbility>(S::kInterInitiateAbility);
        auto answer = [&](uint32_t command) {
            PacketWriter p(0, 5663, 50);
            p.U32(6, command).U32(10, 1).U32(14, 31).Text(18, "Walker");
            const ReceivedPacketScope scope(50);
            w.OnMessage(1006, reinterpret_cast<intptr_t>(p.Bytes().data()), 1);
        };
        auto offer = [&](int sender, uint64_t item, int64_t amount) {
            PacketWriter p(static_cast<uint16_t>(sender), 154, 106);
            p.U32(6, 1).U32(10, 1).S64(18, 9).S64(30, static_cast<int64_t>(item)).S64(38, amount);
            const ReceivedPacketScope scope(106);
            w.OnMessage(1006, reinterpret_cast<intptr_t>(p.Bytes().data()), 1);
        };
        w.CheckUseItem(1, 4, kInitiationItems[0]);
        answer(1);
        answer(2);
        ASSERT_TRUE(w.mainFrame->visible);
        offer(31, kOffered, 1);
        offer(ownId, kMoneyItemId, 1234567);
        w.OnButton(114);
        ASSERT_EQ(w.upperConfirm, 1);
        InterWindow& frame = *w.mainFrame;
        frame.x = 100;
        frame.y = 60;

        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        dev->BeginScene();
        frame.OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
        dev->EndScene();
        const fakes::BackBuffer shot = fakes::ReadBackBuffer(dev, W, H);
        ASSERT_TRUE(shot.ok);
        const auto near = [](uint32_t a, uint32_t b, int t = 12) {
            return fakes::NearRgb(a, b, t);
        };
        const auto show = [&](int x, int y) {
            std::ostringstream s;
            s << x << "," << y << " " << std::hex << shot.At(x, y);
            return s.str();
        };
        const int fx = frame.x, fy = frame.y;
        EXPECT_TRUE(near(shot.At(fx + 5, fy + 80), kFrame)) << show(fx + 5, fy + 80);
        // The lower list's first slot at (30, 335) holds the offer; its second (62, 335) is empty.
        EXPECT_TRUE(near(shot.At(fx + 30 + 8, fy + 335 + 8), kIcon)) << show(fx + 38, fy + 343);
        EXPECT_TRUE(near(shot.At(fx + 62 + 8, fy + 335 + 8), kFrame)) << show(fx + 70, fy + 343);
        EXPECT_TRUE(near(shot.At(fx + 30 + 8, fy + 97 + 8), kFrame)) << "the upper list is empty";
        // The own money, right-aligned in (60, 199) 124 x 15; the lower text shows the unit only.
        int text = 0;
        for (int y = fy + 199; y < fy + 214; ++y)
            for (int x = fx + 60; x < fx + 184; ++x)
                text += !near(shot.At(x, y), kFrame, 40) && !near(shot.At(x, y), kMark, 40);
        EXPECT_GT(text, 20) << "the own money";
        // The mark over the upper confirm button (195, 197), none over the lower one (195, 435).
        EXPECT_TRUE(near(shot.At(fx + 210, fy + 205), kMark)) << show(fx + 210, fy + 205);
        EXPECT_FALSE(near(shot.At(fx + 210, fy + 443), kMark)) << show(fx + 210, fy + 443);
        TheCharParser().PlayerEntry(31)->record[39] = 0;
        manager.reset();
    }
    window.Close(gl);
}

}  // namespace
