#pragma once
// What an NPC draws over its head in the second draw pass: the name plate coloured by level, the
// selected monster's target box with its life gauge, buff and element icons, the speech and
// image balloons, the quest mark, the casting gauge and the cast-cancel icons.
//
// The drawing goes through a painter so that tests and the benchmark can watch or replace it;
// the default one draws through the label font and the depth-sorted sprite and keeps the
// interface pictures it loads (a missing picture is remembered and draws nothing).
#include <cstdint>
#include <functional>

namespace rozu {
class cTexture;
}

class NpcOverlayPainter {
public:
    virtual ~NpcOverlayPainter() = default;
    virtual void Label(float x, float y, float depth, uint32_t colour, const char* text,
                       uint32_t flags);
    // The texture at its own size; a null texture draws nothing.
    virtual void Sprite(int x, int y, float depth, rozu::cTexture* texture, uint32_t colour);
    // The texture stretched onto the rectangle; a null texture draws nothing.
    virtual void Quad(float x1, float y1, float x2, float y2, float depth, rozu::cTexture* texture);
    // An interface picture by path, loaded once and kept (null when the file is missing).
    virtual rozu::cTexture* Texture(const char* path);
    // Render states around the overlays: fog, lighting and blending off, the texture's own
    // colour; End puts back what Begin changed so later draws of the frame are not affected.
    virtual void Begin();
    virtual void End();
};
NpcOverlayPainter& OverlayPainter();
void SetOverlayPainter(NpcOverlayPainter* painter);  // null: back to the default

// What the overlays read of the interface (filled by the interface's install; empty hooks give
// no picture, no captain names and white speech).
struct NpcOverlayLinks {
    // The interface's preloaded debuff icon 0..25.
    std::function<rozu::cTexture*(int index)> debuffIcon;
    // The four mark textures of the name plate's mark flags.
    std::function<rozu::cTexture*(int bit)> markTexture;
    // The speech colour of a colour index.
    std::function<uint32_t(int index)> speechColour;
    // The tick count the blink, balloons and gauge read (the system tick when empty).
    std::function<uint32_t()> now;
};
NpcOverlayLinks& NpcOverlays();
// Whether the NPCs draw their overlays in the world's draw pass (off until the world's hover
// test agrees with them; the overlay calls themselves work either way).
bool& NpcOverlaysDrawn();
uint32_t NpcOverlayNow();

// The interface pictures, under the interface's DATA folder.
namespace NpcOverlayPicture {
constexpr const char* kTargetBox = "..\\datas\\interface\\DATA\\target_box.bmp";
constexpr const char* kTargetBox1 = "..\\datas\\interface\\DATA\\target_box_1.bmp";
constexpr const char* kTargetBox2 = "..\\datas\\interface\\DATA\\target_box_2.bmp";
constexpr const char* kTargetBox3 = "..\\datas\\interface\\DATA\\target_box_3.bmp";
constexpr const char* kTargetBoxBlink = "..\\datas\\interface\\DATA\\target_box_J.bmp";
constexpr const char* kGauge = "..\\datas\\interface\\DATA\\target_gage_hp.bmp";
constexpr const char* kGaugeBlink = "..\\datas\\interface\\DATA\\target_gage_hp2.bmp";
constexpr const char* kBetween[3] = {"..\\datas\\interface\\DATA\\Between01.bmp",
                                     "..\\datas\\interface\\DATA\\Between02.bmp",
                                     "..\\datas\\interface\\DATA\\Between03.bmp"};
constexpr const char* kElement[4] = {"..\\datas\\interface\\DATA\\npc_attr_fire.bmp",
                                     "..\\datas\\interface\\DATA\\npc_attr_water.bmp",
                                     "..\\datas\\interface\\DATA\\npc_attr_wind.bmp",
                                     "..\\datas\\interface\\DATA\\npc_attr_poison.bmp"};
constexpr const char* kCastOuter = "..\\datas\\interface\\DATA\\Casting_Gage_Outer.bmp";
constexpr const char* kCastInner = "..\\datas\\interface\\DATA\\Casting_Gage_Inner.bmp";
// The cancel icons by weapon bit, "off" while casting and "on" after a cancel.
constexpr const char* kCancelWeapon[7] = {"blade", "sword", "spear", "bow",
                                          "doctor", "dagger", "harp"};
constexpr const char* kCancelFormat = "..\\datas\\interface\\DATA\\cancel_%s_%s.bmp";
}  // namespace NpcOverlayPicture

// The speech balloon's text: columns of one byte each (the code page is single-byte), a line
// break after every 16 columns, at most 65 columns; always terminated within outSize.
int WrapBalloonText(const char* text, char* out, int outSize);
constexpr int kBalloonColumns = 16;
constexpr int kBalloonMaxColumns = 65;
constexpr uint32_t kBalloonTextMs = 21000;
constexpr int kGaugeWidth = 110;
// The gauge's width for the life: 0 for negative life or a maximum of 0 or less, at most 110.
int TargetGaugeWidth(int32_t hp, int32_t maxHp);
