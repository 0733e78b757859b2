#include "app/TRfont.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fakes/CoreDevice.h"
#include "platform/font/Font.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/TestControl.h"

namespace gfx = platform::gfx;

namespace {

class TextBatch : public ::testing::Test {
protected:
    void SetUp() override {
        gdi = platform::font::CreateHeadlessFont({});
        ASSERT_TRUE(font.Create(gdi.get(), device.device));
    }
    int Draw(const char* text, gfx::D3DCOLOR colour = 0xFFFFFFFF) {
        gfx::RECT r{10, 20, 400, 40};
        font.DrawText(text, int(std::strlen(text)), &r, 0, colour);
        return font.CacheText(text, kTextCalcOnly, int(std::strlen(text)), &r);  // the width
    }
    int SlotOf(const std::string& text) const {
        for (int i = 0; i < kTextCacheSize; ++i)
            if (const TextCacheEntry* e = font.Entry(i))
                if (std::string(e->text, e->length) == text)
                    return i;
        return -1;
    }

    fakes::CoreDevice device;
    std::unique_ptr<platform::font::Font> gdi;
    TRfont font;
};

TEST(NextPowerOfTwo, StrictlyAboveAndBounded) {
    const struct {
        int n, want;
    } cases[] = {{1, 2},       {6, 8},       {14, 16},     {63, 64},     {64, 128},
                 {1023, 1024}, {1024, 1024}, {1535, 1024}, {1536, 1024}, {100000, 1024}};
    for (const auto& c : cases)
        EXPECT_EQ(NextPowerOfTwo(c.n), c.want) << c.n;
}

TEST_F(TextBatch, EntriesAgeOverFramesAndDieAfterTheThirdFlush) {
    Draw("alpha");
    Draw("alpha", 0xFFFF0000);  // another colour: the same entry
    EXPECT_EQ(font.UsedEntries(), 1);
    const int slot = SlotOf("alpha");
    ASSERT_GE(slot, 0);
    EXPECT_EQ(font.DrawsThisFrame(), 2);

    for (int frame = 0; frame < 5; ++frame) {  // drawn every frame: keeps its slot
        font.FlushCache();
        Draw("alpha");
        EXPECT_EQ(SlotOf("alpha"), slot);
        EXPECT_EQ(font.Entry(slot)->age, 0);
    }
    font.FlushCache();
    EXPECT_EQ(font.Entry(slot)->age, 1);
    font.FlushCache();
    EXPECT_EQ(font.Entry(slot)->age, 2);
    font.FlushCache();
    EXPECT_EQ(font.Entry(slot), nullptr);
}

TEST_F(TextBatch, TextureSizesAndReuseOfAnOldTextureOfTheSameSize) {
    Draw("a");
    const TextCacheEntry* a = font.Entry(SlotOf("a"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->width, 6);
    EXPECT_EQ(a->texWidth, 8);
    EXPECT_EQ(a->texHeight, 16);
    Draw("two\nlines");
    const TextCacheEntry* two = font.Entry(SlotOf("two\nlines"));
    EXPECT_EQ(two->height, 28);
    EXPECT_EQ(two->texHeight, 32);

    Draw("aaa");
    const int old = SlotOf("aaa");
    gfx::IDirect3DTexture9* texture = font.Entry(old)->texture;
    ASSERT_NE(texture, nullptr);
    font.FlushCache();
    font.FlushCache();  // "aaa" is now two flushes old; "a" and the two lines too
    Draw("bbb");        // same texture size: the old slot and texture are reused
    EXPECT_EQ(SlotOf("bbb"), old);
    EXPECT_EQ(font.Entry(old)->texture, texture);
    EXPECT_EQ(SlotOf("aaa"), -1);
}

TEST_F(TextBatch, ATrailingLineBreakIsDroppedWithoutWritingTheCallersText) {
    static const char kName[] = "name\n";  // read-only storage
    gfx::RECT r{0, 0, 100, 14};
    font.DrawText(kName, 5, &r, 0, 0xFFFFFFFF);
    EXPECT_STREQ(kName, "name\n");
    EXPECT_GE(SlotOf("name"), 0);
    EXPECT_EQ(font.Entry(SlotOf("name"))->height, 14);

    char mutableText[] = "x\r";
    font.DrawText(mutableText, 2, &r, 0, 0xFFFFFFFF);
    EXPECT_EQ(mutableText[1], '\r');
}

TEST_F(TextBatch, CalculateOnlyGivesTheFixedRectangleAndLeavesTheCacheAlone) {
    gfx::RECT r{5, 7, 0, 0};
    font.DrawText("hello", 5, &r, kTextCalcOnly, 0);
    EXPECT_EQ(r.right, 5 + 30);
    EXPECT_EQ(r.bottom, 7 + 14);
    EXPECT_EQ(font.UsedEntries(), 0);
}

// A text measured first (calculate only) gets its entry without a picture; its first draw
// renders it once and marks it rendered.
TEST_F(TextBatch, AMeasuredTextIsRenderedOnItsFirstDraw) {
    EXPECT_GT(font.CacheText("measure me", kTextCalcOnly, 10, nullptr), 0);
    ASSERT_NE(font.Entry(0), nullptr);
    EXPECT_EQ(font.Entry(0)->needsRender, 1);
    EXPECT_EQ(font.Entry(0)->texture, nullptr);
    gfx::RECT r{0, 0, 200, 20};
    font.DrawText("measure me", 10, &r, 0, 0xFFFFFFFF);
    EXPECT_EQ(font.Entry(0)->needsRender, 0);
    EXPECT_NE(font.Entry(0)->texture, nullptr);
    EXPECT_EQ(font.UsedEntries(), 1);
}

TEST_F(TextBatch, AlignmentOfTheSprite) {
    const struct {
        uint32_t flags;
        float x, y;
    } cases[] = {{0, 10, 20},
                 {kTextCenter, 10 + (100 - 30) / 2, 20},
                 {kTextRight, 110 - 30, 20},
                 {kTextVCenter, 10, 20 + (40 - 14) / 2}};
    for (const auto& c : cases) {
        gfx::RECT r{10, 20, 110, 60};
        font.DrawText("hello", 5, &r, c.flags, 0xFF00FF00);
        EXPECT_EQ(font.LastSpriteDraw().x, c.x) << c.flags;
        EXPECT_EQ(font.LastSpriteDraw().y, c.y) << c.flags;
        EXPECT_EQ(font.LastSpriteDraw().source.right, 30);
        EXPECT_EQ(font.LastSpriteDraw().colour, 0xFF00FF00u);
    }
}

TEST_F(TextBatch, TextsLargerThanTheScratchSurfaceStayInsideTheirTexture) {
    const std::string wide(400, 'w');  // 2,400 pixels on one line
    gfx::RECT r{0, 0, 2000, 14};
    font.DrawText(wide.c_str(), int(wide.size()), &r, 0, 0xFFFFFFFF);
    const TextCacheEntry* e = font.Entry(SlotOf(wide));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->texWidth, 1024);

    std::string tall;
    for (int i = 0; i < 12; ++i)
        tall += "line\n";
    tall += "end";
    font.DrawText(tall.c_str(), int(tall.size()), &r, 0, 0xFFFFFFFF);
    const TextCacheEntry* t = font.Entry(SlotOf(tall));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->height, 13 * 14);
    EXPECT_LE(t->texHeight, 128);
}

// The font makes its first page when it is made, so that the page reaches the device while it
// starts; the first string takes that page.
TEST_F(TextBatch, TheFirstPageIsMadeWithTheFont) {
    ASSERT_NE(font.Atlas(), nullptr);
    EXPECT_EQ(font.Atlas()->Pages(), 1);
    Draw("W");
    const TextCacheEntry* e = font.Entry(SlotOf("W"));
    ASSERT_TRUE(e && e->atlas);
    EXPECT_EQ(e->region.page, 0);
    EXPECT_EQ(font.Atlas()->Pages(), 1);
}

TEST_F(TextBatch, TheRenderedTextIsOpaqueWhiteOnTransparent) {
    Draw("W");
    const TextCacheEntry* e = font.Entry(SlotOf("W"));
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->texture, nullptr);
    gfx::D3DLOCKED_RECT locked{};
    const gfx::RECT area{e->region.x, e->region.y, e->region.x + e->texWidth,
                         e->region.y + e->texHeight};
    ASSERT_TRUE(gfx::Succeeded(e->texture->LockRect(0, &locked, &area, 0)));
    int set = 0, other = 0;
    for (int y = 0; y < e->texHeight; ++y)
        for (int x = 0; x < e->texWidth; ++x) {
            const uint16_t v = reinterpret_cast<const uint16_t*>(
                static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch)[x];
            if (v == 0xFFFF) {
                ++set;
            } else if (v != 0) {
                ++other;
            }
            if (x >= e->width || y >= e->height) {
                EXPECT_EQ(v, 0);
            }
        }
    e->texture->UnlockRect(0);
    EXPECT_GT(set, 0);
    EXPECT_EQ(other, 0);
}

// The texels of an entry's region as set/unset, row by row.
std::vector<std::string> Coverage(const TextCacheEntry& e) {
    std::vector<std::string> rows;
    gfx::D3DLOCKED_RECT locked{};
    const gfx::RECT area{e.region.x, e.region.y, e.region.x + e.width, e.region.y + e.height};
    if (gfx::Failed(e.texture->LockRect(0, &locked, e.atlas ? &area : nullptr, 0)))
        return rows;
    for (int y = 0; y < e.height; ++y) {
        std::string row;
        for (int x = 0; x < e.width; ++x)
            row.push_back(reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(
                              locked.pBits) + y * locked.Pitch)[x]
                              ? '#'
                              : '.');
        rows.push_back(row);
    }
    e.texture->UnlockRect(0);
    return rows;
}

TEST_F(TextBatch, StringsShareAtlasPagesAndStayRightAcrossEviction) {
    // A fresh font with one string alone gives the reference texels of each text.
    const auto reference = [&](const std::string& text) {
        TRfont alone;
        EXPECT_TRUE(alone.Create(gdi.get(), device.device));
        gfx::RECT r{0, 0, 400, 20};
        alone.DrawText(text.c_str(), int(text.size()), &r, 0, 0xFFFFFFFF);
        for (int i = 0; i < kTextCacheSize; ++i)
            if (const TextCacheEntry* e = alone.Entry(i))
                return Coverage(*e);
        return std::vector<std::string>{};
    };
    std::vector<std::string> texts;
    for (int i = 0; i < 900; ++i)  // 129 x 17 texels each: more than one page holds
        texts.push_back("string number " + std::to_string(i) + " WW");
    for (const std::string& t : texts)
        Draw(t.c_str());
    const TextCacheEntry* first = font.Entry(SlotOf(texts[0]));
    const TextCacheEntry* second = font.Entry(SlotOf(texts[1]));
    ASSERT_TRUE(first && second && first->atlas);
    EXPECT_EQ(first->texture, second->texture) << "neighbouring strings share a page";
    EXPECT_GT(font.Atlas()->Pages(), 1);
    EXPECT_EQ(font.Atlas()->LiveRegions(), font.UsedEntries());

    // Three flushes evict everything; new strings take the freed regions and render right.
    for (int i = 0; i < 3; ++i)
        font.FlushCache();
    EXPECT_EQ(font.Atlas()->LiveRegions(), 0);
    for (int i = 0; i < 900; i += 97) {
        const std::string t = "again " + std::to_string(i) + " %W";
        Draw(t.c_str());
        const TextCacheEntry* e = font.Entry(SlotOf(t));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(Coverage(*e), reference(t)) << t;
    }
    EXPECT_EQ(Coverage(*font.Entry(SlotOf("again 0 %W"))), reference("again 0 %W"));
}

TEST_F(TextBatch, LayoutOfEveryCharacter) {
    font.MeasureLayout("abcd", 4);
    EXPECT_EQ(font.GetLayoutCount(), 4);
    EXPECT_EQ(font.GetCharX(2), 12);
    EXPECT_EQ(font.GetCharWidth(3), 6);
    EXPECT_EQ(font.GetLayoutWidth(), 24);
    font.MeasureLayout("ab", 10);  // stops at the NUL
    EXPECT_EQ(font.GetLayoutCount(), 2);
}

}  // namespace

namespace {

// A crowded frame's 2,000 distinct strings, drawn frame after frame: each is made once and then
// found where it was, never made anew because the cache ran out of entries that may be taken.
TEST_F(TextBatch, AFrameOfTwoThousandStringsIsMadeOnce) {
    constexpr int kFrameStrings = 2000;
    std::vector<std::string> texts;
    for (int i = 0; i < kFrameStrings; ++i)
        texts.push_back("Player " + std::to_string(i));
    std::vector<int> slots(kFrameStrings, -1);
    for (int frame = 0; frame < 4; ++frame) {
        for (int i = 0; i < kFrameStrings; ++i) {
            gfx::RECT r{0, 0, 400, 20};
            const int slot = font.CacheText(texts[size_t(i)].c_str(), 0,
                                            int(texts[size_t(i)].size()), &r);
            ASSERT_NE(slot, int(kNoTextEntry)) << "frame " << frame << " string " << i;
            if (frame == 0)
                slots[size_t(i)] = slot;
            else
                ASSERT_EQ(slot, slots[size_t(i)]) << "frame " << frame << " string " << i;
        }
        font.FlushCache();
    }
    EXPECT_EQ(font.UsedEntries(), kFrameStrings);
}

// Strings drawn one after another are one draw, made before whatever the caller does next on
// the device (a state, a draw of its own), in the order they were drawn; each leaves the device
// in the text states, as a string drawn by itself did.
TEST_F(TextBatch, StringsInARowAreOneDrawBeforeTheCallersNextCall) {
    const char* texts[] = {"first", "second", "third"};
    auto drawText = [&](const char* t, int x) {
        gfx::RECT r{x, 20, x + 200, 40};
        font.DrawText(t, int(std::strlen(t)), &r, 0, 0xFFFFFFFF);
    };
    for (const char* t : texts)  // rendered once, so that the frame below only draws
        drawText(t, 0);
    font.FlushCache();
    gfx::IDirect3DDevice9* d = device.device;
    d->SetRenderState(gfx::D3DRS_FOGENABLE, 1);
    d->SetRenderState(gfx::D3DRS_ZENABLE, 1);
    d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 1);
    d->BeginScene();
    gfx::SetDeviceLogging(d, true);
    gfx::ClearDeviceLog(d);

    drawText(texts[0], 10);
    drawText(texts[1], 60);
    gfx::DWORD fog = 1, z = 1, blend = 1;
    d->GetRenderState(gfx::D3DRS_FOGENABLE, &fog);
    d->GetRenderState(gfx::D3DRS_ZENABLE, &z);
    d->GetRenderState(gfx::D3DRS_ALPHABLENDENABLE, &blend);
    EXPECT_EQ(fog, 0u);
    EXPECT_EQ(z, 0u);
    EXPECT_EQ(blend, 0u);
    d->SetRenderState(gfx::D3DRS_SCISSORTESTENABLE, 1);
    drawText(texts[2], 110);
    d->SetRenderState(gfx::D3DRS_SCISSORTESTENABLE, 0);
    font.FlushCache();
    gfx::SetDeviceLogging(d, false);
    d->EndScene();

    std::vector<std::string> order;  // the draws and the caller's scissor, as they reached it
    for (const std::string& line : gfx::DeviceLog(d))
        if (line.rfind("DrawPrimitiveUP", 0) == 0 || line.rfind("SetRenderState SCISSOR", 0) == 0)
            order.push_back(line.substr(0, line.find(" fvf")));
    const std::vector<std::string> want = {
        "DrawPrimitiveUP TRIANGLELIST count=4",  // the two strings before the caller's state
        "SetRenderState SCISSORTESTENABLE 1",
        "DrawPrimitiveUP TRIANGLELIST count=2",  // the third, drawn under the scissor
        "SetRenderState SCISSORTESTENABLE 0"};
    EXPECT_EQ(order, want);
}

}  // namespace

TEST(EstimateWideText, SixPixelsAByteTwelveForAWideCodeFourteenALine) {
    const uint16_t text[] = {'a', 'b', 0x1EA0, '\n', 'c', 0};
    int h = 0;
    EXPECT_EQ(TRfont::EstimateWideText(text, 5, &h), 24);
    EXPECT_EQ(h, 28);
    EXPECT_EQ(TRfont::EstimateWideText(text, 2, &h), 12);
    EXPECT_EQ(h, 14);
    EXPECT_EQ(TRfont::EstimateWideText(nullptr, 3, &h), 0);
}
