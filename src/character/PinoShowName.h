#pragma once
// The plate over a player character's head: title decorations, the auto-play mark, the name,
// the couple line, the guild mark and name, the rank title, the speech balloon, the buff and
// debuff rows, the player-killer blink, a blank line and the personal-shop sign. Each frame the
// plate picks the elements the map and the owner's state show, gives each its line height, puts
// them in their fixed order, drops those a shown element hides and draws the rest from the
// anchor upwards in screen space. The plate owns no textures.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/Types.h"

class Byulho;
namespace rozu {
class cTexture;
}

constexpr int kNamePlateElements = 15;

// Element ids (index into the plate's elements).
namespace PlateId {
constexpr int kTitleColour = 0, kTitlePattern = 1, kTitleIcon = 2, kAutoPlay = 3, kName = 4,
              kCouple = 5, kRankTitle = 6, kGuildMark = 7, kGuildName = 8, kItemBuffs = 9,
              kDebuffs = 10, kPkBlink = 11, kBlankLine = 12, kShopSign = 13, kBalloon = 14;
}

constexpr uint32_t kPlateRed = 0xFFFF0000;
constexpr uint32_t kPlateWhite = 0xFFFFFFFF;
constexpr uint32_t kPlatePartyColour = 0xFFFF954A;
constexpr uint32_t kPlateCountdownColour = 0xFFC769F8;
constexpr uint32_t kPlateCoupleColour = 0xFFFF99FF;
constexpr uint32_t kPlateNoOverride = 0xFFFFFFFF;  // -1: the name keeps its computed colour

constexpr const char* kTitlePatternFormat =
    "..\\datas\\interface\\BYULHO\\BYULHO_PATTERN_TYPE%d_%d.D2S";
constexpr const char* kTitleIconFormat = "..\\datas\\interface\\BYULHO\\BYULHO_ICON_TYPE%d_%d.D2S";
constexpr const char* kPlateBlinkFile = "..\\datas\\interface\\data\\btn_pk.bmp";
constexpr const char* kPlateShopSignFile = "..\\datas\\interface\\DATA\\pcstore_pinokio.bmp";
constexpr const char* kPlateCoupleIconFile = "..\\datas\\interface\\DATA\\MarriageNameIcon.bmp";
constexpr const char* kAutoUserMarkFile = "..\\datas\\interface\\ITEM\\auto_user_mark.D2S";
constexpr const char* kAutoPreMarkFile = "..\\datas\\interface\\ITEM\\auto_pre_mark.D2S";

// Message-table texts the plate shows.
namespace PlateText {
constexpr uint32_t kHiddenName = 2975;
constexpr uint32_t kCoupleKind1 = 3038, kCoupleKind2 = 3037, kCoupleKind3 = 3036,
                   kCoupleKind4 = 3035;
constexpr uint32_t kPrefixBase = 4007, kPrefixC = 4016, kPrefixB = 4017;
}  // namespace PlateText

// What the plate reads of its owner; the owner keeps it current. Texts are the owner's buffers.
struct NamePlateFields {
    const char* name = "";
    uint32_t objectId = 0;
    uint8_t side = 0;
    int32_t level = 0;
    int32_t score = 0;
    uint8_t prefixCode = 0;
    uint32_t nameOverride = kPlateNoOverride;
    bool targetMarker = false;
    const char* guildName = "";
    int32_t guildId = 0, guildMarkId = 0;
    rozu::cTexture* guildMark = nullptr;
    int32_t captionId = -1;
    const char* caption = "";
    int32_t reservedLine = 0;
    uint8_t autoPlayKind = 0;  // 0 none, 1 user mark, 2 preset mark
    bool rankTitle = false;
    const char* rankTitleText = "";
    bool couple = false;
    const char* partnerName = "";
    int32_t coupleKind = 0;  // 1..4
    bool balloon = false;
    int32_t balloonChatKind = 0;
    const char* balloonText = "";
    int32_t countdownSeconds = 0;
    bool hasRemainSeconds = false;
    bool hasDebuffs = false;
    int32_t itemBuffCount = 0;
    bool stranger = true;
    float x = 0, z = 0;        // the planar position (position record)
    Byulho* titles = nullptr;  // three slots
};

// The owner as the plate uses it: its fields, its screen anchor and the rows it draws itself.
class NamePlateOwner {
public:
    virtual ~NamePlateOwner() = default;
    virtual const NamePlateFields& PlateFields() = 0;
    // Screen x, y and depth of the plate's anchor; false when there is none this frame.
    virtual bool PlateAnchor(float out[3]) = 0;
    virtual void DrawDebuffRow(float /*x*/, float /*y*/, float /*depth*/) {}
    virtual void DrawItemBuffRow(float /*x*/, float /*y*/, float /*depth*/) {}
    virtual void RequestPlateGuildMark(int32_t /*guildId*/, int32_t /*markId*/) {}
    // The shop sign's screen rectangle, which the owner tests the mouse against.
    virtual void SetCaptionRect(const platform::gfx::RECT& /*r*/) {}
    // The player-killer blink, stepped once per drawn frame.
    int32_t blinkAlpha = 255;
    int32_t blinkStep = 4;
};

// The local player as the plate compares other players with it.
struct LocalPlateView {
    bool present = false;
    std::string name;
    uint32_t objectId = 0xFFFFFFFF;
    int32_t guildId = 0;
    uint8_t side = 0;
    int32_t level = 0;
    int32_t observer = 0;
    float x = 0, z = 0;
};

// The world and the interface as the plate sees them. The defaults are this layer's own forms:
// the map numbers, the local player, the main text table and the parser's tables; the interface
// manager fills in the party and the show-names switch, the chat window the chat colours.
class NamePlateWorld {
public:
    virtual ~NamePlateWorld() = default;
    virtual int32_t MapNumber();
    virtual int32_t ZoneMapNumber();
    // 0 ordinary, 1 and 2 war and faction screens, 3 guild war, 4 on map 8001.
    virtual int32_t MapMode();
    virtual LocalPlateView LocalPlayer();
    virtual bool PartyPresent() { return false; }
    virtual bool IsPartyMember(uint32_t /*objectId*/) { return false; }
    virtual const char* Text(uint32_t number);
    // The speech text's colour by its kind (the speech kinds' table unless the chat says else).
    virtual uint32_t ChatKindColour(int32_t kind);
    // The caption keywords of the shop-sign filter (at most five).
    virtual std::vector<std::string> CaptionKeywords();
    // The planar position of the first present character with that name, false when none.
    virtual bool FindCharacter(const char* name, float* x, float* z);
    // The global show-names switch (starts on).
    virtual bool ShowNames();
};
NamePlateWorld& PlateWorld();
void SetPlateWorld(NamePlateWorld* world);  // null: back to the defaults
bool& PlateNamesShown();                    // the switch the default ShowNames reads
// Map mode as set by the war and faction screens; 0 until set.
void SetPlateMapMode(int32_t mode);

// Where the plate draws: the label font and the depth-sorted sprite, and the cached interface
// textures. The default draws through the application's label font.
class NamePlatePainter {
public:
    virtual ~NamePlatePainter() = default;
    virtual void Label(float x, float y, float depth, uint32_t colour, const char* text,
                       uint32_t flags);
    // The texture at its own size; a null texture draws nothing.
    virtual void Sprite(int x, int y, float depth, rozu::cTexture* texture, uint32_t colour);
    // An interface texture by path, loaded once and kept (null when the file is missing).
    virtual rozu::cTexture* Texture(const char* path);
    // Render states around the plate: fog and lighting off, then on again.
    virtual void Begin();
    virtual void End();
};
NamePlatePainter& PlatePainter();
void SetPlatePainter(NamePlatePainter* painter);  // null: back to the default
// The cached textures of the default painter are released (device loss, shutdown).
void ReleasePlateTextures();

bool IsMap2301Group(int32_t map);

class PinoShowName;

struct NamePlateElement {
    int32_t hideCount = 0;
    bool shown = false;
    int32_t height = 16;
    uint32_t colour = kPlateWhite;
    int32_t id = 0;
    int32_t sortKey = 0;
    std::vector<int32_t> hides;
    void (PinoShowName::*draw)(NamePlateElement&) = nullptr;
};

class PinoShowName {
public:
    explicit PinoShowName(NamePlateOwner* owner);
    virtual ~PinoShowName();
    PinoShowName(const PinoShowName&) = delete;
    PinoShowName& operator=(const PinoShowName&) = delete;

    void Prepare();
    void Draw();

    void BuildDrawList();
    void UpdateHeights();
    void SortDrawList();
    void ApplyHiding();
    static void RemoveFromDrawList(std::vector<NamePlateElement*>& list, int32_t id);
    int FindDrawIndex(int32_t id) const;

    void DrawTitle(NamePlateElement& e);
    void DrawAutoPlayMark(NamePlateElement& e);
    void DrawName(NamePlateElement& e);
    void DrawCoupleLine(NamePlateElement& e);
    void DrawRankTitle(NamePlateElement& e);
    void DrawGuildMark(NamePlateElement& e);
    void DrawGuildName(NamePlateElement& e);
    void DrawDebuffRow(NamePlateElement& e);
    void DrawPkBlink(NamePlateElement& e);
    void DrawBlankLine(NamePlateElement& e);
    void DrawShopSign(NamePlateElement& e);
    void DrawBalloon(NamePlateElement& e);

    NamePlateOwner* Owner() const { return owner_; }
    const NamePlateElement& Element(int id) const { return elements_[id]; }
    const std::vector<NamePlateElement*>& DrawList() const { return drawList_; }
    float X() const { return x_; }
    float Y() const { return y_; }

private:
    void ListShown(int id);
    void RequestMarkIfMissing(const NamePlateFields& f);

    NamePlateOwner* owner_;
    float x_ = 0, y_ = 0, depth_ = 0;
    NamePlateElement elements_[kNamePlateElements];
    std::vector<NamePlateElement*> drawList_;
    const NamePlateFields* fields_ = nullptr;  // this frame's owner fields
    int32_t map_ = 0;                          // this frame's map
};
