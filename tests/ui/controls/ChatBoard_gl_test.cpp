// The chat list, a board, an open popup menu and a message box drawn by the GL backend from
// generated images over a grey screen and read back from the back buffer. Text goes through the
// main font with the headless glyphs (a solid 4 x 8 block per character), so a row's colour can
// be read where its first character stands.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "app/TRfont.h"
#include "core/EngineContext.h"
#include "core/Texture.h"
#include "platform/font/Font.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/TestControl.h"
#include "ui/InterPopupMenu.h"
#include "ui/MessageUnit.h"
#include "ui/UiHelpers.h"
#include "ui/UiTestEnv.h"
#include "ui/controls/Board.h"
#include "ui/controls/BoxMessage.h"
#include "ui/controls/InterMsgBox.h"

namespace {

using namespace platform::gfx;

constexpr UINT kSize = 512;
constexpr uint32_t kGrey = 0xFF808080u;

// Interface bitmaps made on the GL device, each one solid colour.
struct GlShell : fakes::FakeUiShell {
    rozu::cTexture* LoadInterfaceTexture(const char* path, bool) override {
        auto it = images.find(path ? path : "");
        if (it == images.end())
            return nullptr;
        auto& made = textures[it->first];
        if (!made) {
            made = std::make_unique<rozu::cTexture>();
            if (!made->CreateTexture(it->second.w, it->second.h, 1, 0, D3DFMT_A8R8G8B8,
                                     D3DPOOL_MANAGED))
                return nullptr;
            IDirect3DTexture9* t = made->Texture2D();
            D3DLOCKED_RECT lr{};
            t->LockRect(0, &lr, nullptr, 0);
            for (UINT y = 0; y < it->second.h; ++y)
                for (UINT x = 0; x < it->second.w; ++x)
                    static_cast<uint32_t*>(static_cast<void*>(static_cast<uint8_t*>(lr.pBits) +
                                                              y * lr.Pitch))[x] = it->second.argb;
            t->UnlockRect(0);
        }
        return made.get();
    }
    bool ImageFileSize(const char* path, int* w, int* h) override {
        auto it = images.find(path ? path : "");
        if (it == images.end())
            return false;
        *w = static_cast<int>(it->second.w);
        *h = static_cast<int>(it->second.h);
        return true;
    }
    struct Image {
        UINT w, h;
        uint32_t argb;
    };
    std::map<std::string, Image> images;
    std::map<std::string, std::unique_ptr<rozu::cTexture>> textures;
};

bool Near(uint32_t a, uint32_t b, int tolerance = 8) {
    for (int s = 0; s < 24; s += 8) {
        const int d = int((a >> s) & 0xFF) - int((b >> s) & 0xFF);
        if (d > tolerance || d < -tolerance)
            return false;
    }
    return true;
}

// 0xAARRGGBB over grey, per channel.
uint32_t Over(uint32_t argb, uint32_t below = kGrey) {
    const int a = int(argb >> 24);
    uint32_t out = 0;
    for (int s = 0; s < 24; s += 8) {
        const int src = int((argb >> s) & 0xFF), dst = int((below >> s) & 0xFF);
        out |= uint32_t((src * a + dst * (255 - a)) / 255) << s;
    }
    return out;
}

TEST(ChatBoardGl, ChatListBoardMenuAndMessageBoxLandOnTheirPixels) {
    IDirect3D9* d3d = CreateGlDirect3D();
    if (!d3d)
        GTEST_SKIP() << "no display with OpenGL 2.1";
    {
        GlShell shell;
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = pp.BackBufferHeight = kSize;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.SwapEffect = D3DSWAPEFFECT_COPY;
        pp.Windowed = 1;
        pp.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
        pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        IDirect3DDevice9* dev = nullptr;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                    &pp, &dev),
                  D3D_OK);
        rozu::Engine().device = dev;
        shell.screenW = shell.screenH = kSize;
        shell.images[MsgBoxBitmap(2)] = {300, 200, 0xFF2040A0u};
        shell.images["..\\datas\\interface\\DATA\\npc_collate_btn.bmp"] = {50, 20, 0xFFFF0000u};
        shell.images["..\\datas\\interface\\DATA\\npc_enchant_btn_cancel.bmp"] = {50, 20,
                                                                                  0xFF00FF00u};
        std::unique_ptr<platform::font::Font> glyphs = platform::font::CreateHeadlessFont({});
        auto font = std::make_unique<TRfont>();
        ASSERT_TRUE(font->Create(glyphs.get(), dev));
        SetMainTextFont(font.get());
        {
            fakes::ResetFrameworkState();
            fakes::FakeCursor cursor(shell);
            WindowManager wm;
            CToolTipRender tips(nullptr);
            SetToolTipRenderer(&tips);
            INTERBASE owner;
            owner.visible = 1;

            // An upward chat list at the bottom left with one channel-12 line.
            BoxMessage chat(10, 500, 200, 4, false, &owner);
            chat.AddMessage(new MessageUnit("MMMMMMMM", 12, 0, 0));

            // A board of three rows 20 high on a bare frame at (10, 310), the middle row selected.
            InterWindow* boardFrame = InterWindow::InterWindowBare(10, 310, 200, 100, &owner);
            const int widths[] = {200};
            Board* board = CreateBoard(&owner, boardFrame, 0, 0, 200, 100, widths, 1, 20, 1);
            board->separatorAbove = false;
            for (int i = 0; i < 3; ++i)
                board->AddUnit(new BoardUnit(false));
            board->Row(1)->selected = true;

            // A popup menu on a frame at (300, 320), opened by a click into its anchor.
            InterWindow* menuFrame = InterWindow::InterWindowBare(300, 320, 200, 100, &owner);
            NameSpace_PopupMenu::InterPopupMenu* menu =
                CreatePopupMenu(&owner, menuFrame, 0, 0, 100, 20, 80, 20, 1, 0, 1, 0, 20);
            menu->AddItem("Ab", 1, 1, NameSpace_PopupMenu::kNoParentGroup, 0);
            menu->AddItem("Cd", 1, 2, NameSpace_PopupMenu::kNoParentGroup, 0);
            shell.mouseX = 305;
            shell.mouseY = 325;
            menu->OnMessage(UiMessageKind::kPress, UiInputCode::kMouseLeft, 0);
            ASSERT_TRUE(menu->IsOpen());

            // A kind-2 message box, shown; the mouse rests on its OK button.
            InterMsgBox box(&owner, "", "Title", 2, nullptr);
            box.ShowMessage("Sure?");
            ASSERT_EQ(box.GetWindow()->y, 100);
            shell.mouseX = 106 + 93 + 10;
            shell.mouseY = 100 + 167 + 10;

            dev->Clear(0, nullptr, D3DCLEAR_TARGET, kGrey, 1.0f, 0);
            dev->BeginScene();
            wm.OnMessage(UiMessageKind::kDraw, 1, 0);
            board->OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
            chat.OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
            dev->EndScene();

            std::vector<uint32_t> px(kSize * kSize);
            IDirect3DSurface9* bb = nullptr;
            ASSERT_EQ(dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
            D3DLOCKED_RECT lr{};
            ASSERT_EQ(bb->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
            for (UINT y = 0; y < kSize; ++y)
                std::memcpy(&px[y * kSize], static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch,
                            kSize * 4);
            bb->UnlockRect();
            bb->Release();
            auto at = [&](int x, int y) { return px[y * kSize + x] & 0xFFFFFF; };
            auto expect = [&](int x, int y, uint32_t want, const char* what) {
                EXPECT_TRUE(Near(at(x, y), want & 0xFFFFFF))
                    << what << " at " << x << "," << y << ": " << std::hex << at(x, y) << " wanted "
                    << (want & 0xFFFFFF);
            };

            expect(5, 5, kGrey, "screen");
            // Chat list: its back over the grey, and the channel-12 row's first character at
            // (text x + 1 .. + 4, text y + 3 .. + 10); text x = 10 + 4, text y = 500 - 14.
            expect(150, 445, Over(kBoxMessageBack), "chat back");
            expect(16, 490, 0xFFFF3232u, "channel-12 row");
            // Board: the selected row is lighter, the others are not filled.
            expect(100, 340, Over(0x64FFFFFFu), "selected row");
            expect(100, 315, kGrey, "unselected row");
            // Popup menu: the root opened at the cell plus (0, 20): (300, 340), items 80 x 20.
            expect(360, 355, Over(menu->itemFillColor, Over(menu->borderColor)), "menu item");
            expect(299, 350, Over(menu->borderColor), "menu border");
            expect(390, 350, kGrey, "right of the menu");
            // Message box: its picture from y 100, the hovered OK button's image on it.
            expect(110, 105, 0xFF2040A0u, "message box");
            expect(110, 97, kGrey, "above the message box");
            expect(106 + 93 + 25, 100 + 167 + 5, 0xFFFF0000u, "OK button");
            SetToolTipRenderer(nullptr);
            delete board;
        }
        SetMainTextFont(nullptr);
        font.reset();
        ReleaseUiDeviceObjects();
        rozu::Engine().device = nullptr;
        shell.textures.clear();
        EXPECT_EQ(dev->Release(), 0u);
        fakes::ResetFrameworkState();
    }
    d3d->Release();
}

}  // namespace
