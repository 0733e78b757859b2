// The option charm's window and the aging window drawn by the GL backend and read back at
// 1024 x 768: each window centred with the placed item's icon in its slot (and the aging
// window's material), and in the bag beside them the charm drawn dimmed while the sword is not;
// the smith's enchant window with the item, the stone and the cost and count lines.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "EnhanceFixture.h"
#include "app/TRfont.h"
#include "core/D3DXTextureFileLoader.h"
#include "core/EngineContext.h"
#include "fakes/GlReadBack.h"
#include "platform/font/Font.h"
#include "platform/gfx/Device.h"
#include "ui/InterStatic.h"
#include "ui/UiDraw.h"
#include "windows/npcservice/InterNPCEnchant.h"
#include "windows/npcservice/InterNPCManufactureUnion.h"
#include "windows/slots/DragDrop.h"

namespace enhancetest {
namespace {

using namespace platform::gfx;

constexpr int W = 1024, H = 768;
constexpr uint32_t kPage = 0xFF305070u, kWindow = 0xFF604080u;
constexpr uint32_t kSwordColour = 0xFFE0C020u, kCharmColour = 0xFF20C060u,
                   kMaterialColour = 0xFF2060E0u;

std::string IconPath(uint64_t id) {
    return "..\\datas\\interface\\ITEM\\" + std::to_string(id) + ".d2s";
}

// The GL device with its texture loader and the main text font, for the windows' drawing.
class EnhanceGl : public EnhanceTest {
public:
    void SetUp() override {
        if (const char* why = fakes::GlDeviceUnavailable())
            GTEST_SKIP() << why;
        d3d = CreateGlDirect3D();
        ASSERT_NE(d3d, nullptr);
        ASSERT_EQ(fakes::CreateReadBackDevice(d3d, W, H, &dev), D3D_OK);
        rozu::Engine().device = dev;
        rozu::SetTextureFileLoader(&files);
        gdi = platform::font::CreateHeadlessFont({});
        font = std::make_unique<TRfont>();
        ASSERT_TRUE(font->Create(gdi.get(), dev));
        SetMainTextFont(font.get());
    }
    void TearDown() override {
        if (!dev)
            return;
        SetMainTextFont(nullptr);
        font.reset();
        rozu::SetTextureFileLoader(nullptr);
        rozu::Engine().device = nullptr;
        EXPECT_EQ(dev->Release(), 0u);
        d3d->Release();
    }
    // The shell's pictures in place: the loader and device again (the shell resets them).
    void UseShell(fakes::SolidBitmapShell& gl) {
        SetUiRenderer(nullptr);
        rozu::Engine().device = dev;
        rozu::SetTextureFileLoader(&files);
        gl.screenW = W;
        gl.screenH = H;
    }
    fakes::BackBuffer Draw(std::initializer_list<InterWindow*> windows) {
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        dev->BeginScene();
        for (InterWindow* w : windows)
            w->OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
        dev->EndScene();
        return fakes::ReadBackBuffer(dev, W, H);
    }
    // The pixels near white of a region: a text's glyphs.
    static int Glyphs(const fakes::BackBuffer& shot, int x0, int y0, int w, int h) {
        int n = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                n += fakes::NearRgb(shot.At(x, y), 0xFFFFFF, 60);
        return n;
    }

    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* dev = nullptr;
    rozu::D3DXTextureFileLoader files;
    std::unique_ptr<platform::font::Font> gdi;
    std::unique_ptr<TRfont> font;
};

TEST_F(EnhanceGl, TheWindowsShowThePlacedItemsAndTheBagShowsTheCharmDimmed) {
    {
        fakes::SolidBitmapShell gl;
        UseShell(gl);
        for (const char* page : kInventoryPages)
            gl.images[page] = {300, 512, kPage};
        gl.images[kJesukbuImage] = {256, 180, kWindow};
        gl.images[kAgingImage] = {680, 440, kWindow};
        gl.images[IconPath(invtest::kSword)] = {32, 32, kSwordColour};
        gl.images[IconPath(kOptionCharm)] = {32, 32, kCharmColour};
        gl.images[IconPath(kMaterial)] = {32, 32, kMaterialColour};
        Build();
        OwnPetInfo().id = static_cast<uint32_t>(petOwnerId);
        Bag({{5, kOptionCharm, 1, 11}, {6, invtest::kSword, 1, 13}, {7, kMaterial, 1, 14},
             {8, kAgingCharm, 1, 15}});
        Inv().ToggleOpen();
        InterWindow& bag = *Inv().frame;
        const auto near = [](uint32_t a, uint32_t b, int t = 12) {
            return fakes::NearRgb(a, b, t);
        };

        auto draw = [&](InterWindow& window) { return Draw({&bag, &window}); };
        auto open = [&](S slot, int charmSlot, uint32_t talk) {
            SlotHandOver h;
            h.op = HandOverOp::kUseRequestOpen;
            h.slot = charmSlot;
            h.list = GridList::kBag;
            HandOver(slot, h);
            Forward(*manager->Window(slot), Reply(talk));
        };

        // The option charm's window: the sword in its slot at (111, 68), the charm dimmed.
        auto& option = Window<InterJesukbu>(S::kInterJesukbu);
        open(S::kInterJesukbu, 5, 102);
        Forward(option, Answer(51, 1, 6, invtest::kSword));
        ASSERT_TRUE(option.Shown());
        fakes::BackBuffer shot = draw(*option.frame);
        ASSERT_TRUE(shot.ok);
        const auto show = [&](int x, int y) {
            std::ostringstream s;
            s << x << "," << y << " " << std::hex << shot.At(x, y);
            return s.str();
        };
        const int jx = (W - 256) / 2, jy = (H - 180) / 2;
        ASSERT_EQ(option.frame->x, jx);
        EXPECT_TRUE(near(shot.At(jx + 5, jy + 5), kWindow)) << show(jx + 5, jy + 5);
        EXPECT_TRUE(near(shot.At(jx + 111 + 6, jy + 68 + 6), kSwordColour))
            << show(jx + 117, jy + 74);
        // Bag slot 5 (214, 291), clear of the window, holds the charm, dimmed.
        const int cx = bag.x + 214 + 16, cy = bag.y + 291 + 16;
        ASSERT_GT(cx, jx + 256) << "the slot lies right of the window";
        EXPECT_FALSE(near(shot.At(cx, cy), kCharmColour)) << "dimmed: " << show(cx, cy);
        EXPECT_LT(shot.At(cx, cy) >> 8 & 0xFF, 0xC0u) << show(cx, cy);
        EXPECT_GT(shot.At(cx, cy) >> 8 & 0xFF, 0x08u) << "the icon still shows: " << show(cx, cy);
        option.Toggle();
        shot = draw(*option.frame);
        EXPECT_TRUE(near(shot.At(cx, cy), kCharmColour)) << "unmasked on closing: " << show(cx, cy);

        // The aging window: the sword in the item grid (113, 152), a material in the first
        // material slot (113, 65).
        auto& aging = Window<InterMyAging>(S::kInterMyAging);
        open(S::kInterMyAging, 8, 101);
        Forward(aging, Answer(41, 1, 6, invtest::kSword));
        Forward(aging, Answer(42, 1, 7, kMaterial));
        ASSERT_TRUE(aging.Shown());
        shot = draw(*aging.frame);
        const int ax = (W - 680) / 2, ay = (H - 440) / 2;
        EXPECT_TRUE(near(shot.At(ax + 5, ay + 5), kWindow)) << show(ax + 5, ay + 5);
        EXPECT_TRUE(near(shot.At(ax + 113 + 6, ay + 152 + 6), kSwordColour))
            << show(ax + 119, ay + 158);
        EXPECT_TRUE(near(shot.At(ax + 113 + 6, ay + 65 + 6), kMaterialColour))
            << show(ax + 119, ay + 71);

        manager.reset();
        ReleaseUiDeviceObjects();
        gl.textures.clear();
    }
}

// The smith's enchant window at the NPC's place: the sword in the item slot (113, 153), the
// stone in its slot (113, 65), and under them the cost and count lines the sword's placement
// gave (134, 340 and 358); nothing is drawn in the extra slot.
TEST_F(EnhanceGl, TheSmithsEnchantWindowShowsTheItemTheStoneAndTheCostLines) {
    constexpr uint64_t kEnchantStone = 800000003;
    constexpr uint32_t kStoneColour = 0xFF20C0C0u;
    {
        fakes::SolidBitmapShell gl;
        UseShell(gl);
        gl.images[kEnchantImage] = {256, 450, kWindow};
        gl.images[IconPath(invtest::kSword)] = {32, 32, kSwordColour};
        gl.images[IconPath(kEnchantStone)] = {32, 32, kStoneColour};
        Item(kEnchantStone, "EnchantStone", 10, 0);
        Build();
        auto window = std::make_unique<InterNPCEnchant>(manager.get());
        Bag({{6, invtest::kSword, 1, 13}, {7, kEnchantStone, 1, 14}});
        constexpr int x = 300, y = 120;
        window->ShowAtNpc(2, x, y);
        ASSERT_TRUE(window->Shown());
        Forward(*window, Answer(21, 1, 6, invtest::kSword, 1500, 3));
        Forward(*window, Answer(22, 1, 7, kEnchantStone));
        const fakes::BackBuffer shot = Draw({window->frame});
        ASSERT_TRUE(shot.ok);
        const auto show = [&](int px, int py) {
            std::ostringstream s;
            s << px << "," << py << " " << std::hex << shot.At(px, py);
            return s.str();
        };
        const auto near = [](uint32_t a, uint32_t b) { return fakes::NearRgb(a, b, 12); };
        EXPECT_TRUE(near(shot.At(x + 5, y + 30), kWindow)) << show(x + 5, y + 30);
        EXPECT_TRUE(near(shot.At(x + 113 + 6, y + 153 + 6), kSwordColour))
            << show(x + 119, y + 159);
        EXPECT_TRUE(near(shot.At(x + 113 + 6, y + 65 + 6), kStoneColour)) << show(x + 119, y + 71);
        EXPECT_TRUE(near(shot.At(x + 113 + 6, y + 283 + 6), kWindow)) << "the empty extra slot";
        EXPECT_EQ(std::string(window->costText->GetText()), "1,500");
        EXPECT_GT(Glyphs(shot, x + 134, y + 340, 90, 15), 10) << "the cost line";
        EXPECT_GT(Glyphs(shot, x + 134, y + 358, 90, 15), 3) << "the count line";
        EXPECT_EQ(Glyphs(shot, x + 20, y + 340, 100, 15), 0) << "left of the lines";
        window.reset();
        manager.reset();
        ReleaseUiDeviceObjects();
        gl.textures.clear();
    }
}

// The manufacture union drawn with its four materials: each icon at its grid, the third with
// its count written over its lower right corner, the others without one.
TEST_F(EnhanceGl, TheUnionShowsItsMaterialsAndTheThirdsCount) {
    {
        fakes::SolidBitmapShell gl;
        UseShell(gl);
        for (const char* page : kInventoryPages)
            gl.images[page] = {300, 512, kPage};
        gl.images[kManufactureUnionImage] = {256, 440, kWindow};
        gl.images[IconPath(invtest::kSword)] = {32, 32, kSwordColour};
        gl.images[IconPath(kOptionCharm)] = {32, 32, kCharmColour};
        gl.images[IconPath(kMaterial)] = {32, 32, kMaterialColour};
        gl.images[IconPath(kStone)] = {32, 32, kSwordColour};
        Build();
        Bag({{5, kOptionCharm, 1, 11}, {6, invtest::kSword, 1, 13}, {7, kMaterial, 9, 14},
             {8, kStone, 1, 15}});
        auto u = std::make_unique<InterNPCManufactureUnion>(manager.get());
        u->ShowAtNpc(2, (W - 256) / 2, (H - 440) / 2, 1);
        ASSERT_TRUE(u->Shown());
        const auto place = [&](uint16_t sub, uint32_t slot, uint64_t id, uint32_t count) {
            PacketWriter w(static_cast<uint16_t>(ownId), 81, 98);
            w.U16(6, sub).U16(8, 1).U32(22, slot).S64(26, static_cast<int64_t>(id));
            w.U32(34, count);
            std::vector<uint8_t> b = w.Bytes();
            const ReceivedPacketScope scope(static_cast<int>(b.size()));
            u->OnMessage(1006, reinterpret_cast<intptr_t>(b.data()), 0);
        };
        place(81, 6, invtest::kSword, 0);
        place(82, 8, kStone, 0);
        place(83, 7, kMaterial, 7);
        place(85, 5, kOptionCharm, 0);
        const fakes::BackBuffer shot = Draw({u->frame});
        ASSERT_TRUE(shot.ok);
        const int fx = u->frame->x, fy = u->frame->y;
        const auto show = [&](int x, int y) {
            std::ostringstream s;
            s << x << "," << y << " " << std::hex << shot.At(x, y);
            return s.str();
        };
        EXPECT_TRUE(fakes::NearRgb(shot.At(fx + 5, fy + 40), kWindow, 12)) << show(fx + 5, fy + 40);
        struct Grid {
            int x, y;
            uint32_t colour;
        };
        const Grid grids[] = {{113, 153, kSwordColour}, {27, 154, kSwordColour},
                              {198, 154, kMaterialColour}, {113, 283, kCharmColour}};
        for (const Grid& g : grids)
            EXPECT_TRUE(fakes::NearRgb(shot.At(fx + g.x + 6, fy + g.y + 6), g.colour, 12))
                << show(fx + g.x + 6, fy + g.y + 6);
        // The count's pixels: in the lower right of the third material's icon the icon's own
        // colour gives way to the text's; the first material's corner is the icon's throughout.
        const auto textPixels = [&](const Grid& g) {
            int n = 0;
            for (int y = g.y + 18; y < g.y + 32; ++y)
                for (int x = g.x + 16; x < g.x + 32; ++x)
                    if (!fakes::NearRgb(shot.At(fx + x, fy + y), g.colour, 40))
                        ++n;
            return n;
        };
        EXPECT_GT(textPixels(grids[2]), 3) << "the count 7 is drawn";
        EXPECT_EQ(textPixels(grids[0]), 0) << "no count on a plain material";
        u.reset();
        manager.reset();
        ReleaseUiDeviceObjects();
        gl.textures.clear();
    }
}

}  // namespace
}  // namespace enhancetest
