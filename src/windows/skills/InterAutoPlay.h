#pragma once
// The auto-play window: a small bar (play, stop, options, close) and a five-page option frame
// whose controls edit the live options, the pick-up filter window, the account's presets (one
// record per character slot, read when the window is built, written by save), and while play
// runs the engine that plays the character (AutoPlayEngine.h). Only the record of the character
// that entered the game is used and edited.
#include <cstdint>
#include <memory>

#include "ui/INTERBASE.h"
#include "windows/skills/AutoPlayEngine.h"
#include "windows/skills/AutoPlayPreset.h"
#include "windows/skills/AutoPlaySupply.h"

class IFManager;
class InterWindow;
class ButtonClass;
class SliderCtrl;

namespace autoplay {
// The auto-play state request (opcode 6424): size word 1, one byte, 7 bytes sent.
constexpr uint16_t kStateOpcode = 6424;
constexpr int kStateSize = 7;
// The warp to town when the auto-play item is gone (opcode 72, kind 81, map 101), 30 bytes.
constexpr uint16_t kWarpOpcode = 72;
constexpr int kWarpSize = 30;
constexpr uint32_t kWarpKind = 81;
// The item notice (opcode 59): item id at 10, the show-the-bar byte at 18, the value at 26.
constexpr uint16_t kItemNoticeOpcode = 59;
constexpr int kItemNoticeSize = 30;

// The page-0 range sliders: position 0..100 gives a radius of 150 - 1.3 x position; a stored
// radius puts its slider back at (150 - radius) / 1.3, truncated.
float RangeOfSliderPosition(int position);
int SliderPositionOfRange(float radius);
// The range ring's effect on the own character, scaled to (radius / 4, 1, radius / 4).
constexpr int32_t kRangeRingEffect = 0;

// The number rules of the edit boxes.
// The elixir interval: at least 20 s, the box and the stored value alike.
int CorrectElixirInterval(int typed);
// The elixir's minimum combo count: 1..5, anything else 1.
int CorrectCombo(int typed);
// The three purchase shares: the box that was typed is read into its entry; when the three add
// up to 100 or more that entry becomes 0.
void ApplyBuyPercent(int32_t (&percent)[3], int typedBox, int typed);
}  // namespace autoplay

// Control ids of the window.
namespace AutoPlayId {
constexpr int kPlay = 49, kStop = 50, kOptions = 51, kClose = 52, kSave = 53, kCloseOptions = 54;
constexpr int kAttack = 11, kHeal = 12, kHuntOn = 13, kHuntOff = 14;
constexpr int kHpOn = 18, kHpOff = 19, kMpOn = 20, kMpOff = 21;
constexpr int kBuffPartyFirst = 28;  // 28..39
constexpr int kElixirFeature = 89, kCoupleFeature = 88, kFilterFeature = 90;
constexpr int kFilterWindow = 91, kElixirWindow = 113, kPremiumButton = 118;
constexpr int kFilterFirst = 101, kFilterAll = 110, kFilterSave = 111, kFilterClose = 112;
}  // namespace AutoPlayId

class InterAutoPlay : public INTERBASE {
public:
    explicit InterAutoPlay(IFManager* manager);
    ~InterAutoPlay() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void OnCommand(int id);
    void LoadPresets();
    void SavePresets();
    void CheckAutoPlayItem();
    void OnItemNotice(const uint8_t* p, int length);
    void ShowPanels(int which, int flag);
    bool BarShown() const;
    bool OptionsShown() const;
    bool Running() const { return running; }
    bool IsAutoRebirthOn() const;
    void OnRevived();
    // The premium rebirth window's answer packet (result word at the body's start).
    void OnRebirthAnswer(const uint8_t* p, int length);
    void SetSupplyHost(std::unique_ptr<autoplay::SupplyHost> host);
    autoplay::SupplyHost* SupplyHostInUse() { return supplyHost_.get(); }
    autoplay::SupplyRun* Supply() { return supply_.get(); }
    bool PassesPickFilter(uint64_t id) const;
    bool IsHomeInRadius(float x, float z) const;
    bool HomeWalk() const { return engine_ && engine_->homeWalk; }
    autoplay::Point Home() const { return engine_ ? engine_->home : autoplay::Point{}; }
    void SetCombat();
    void SetNoHit();
    // The engine, its host replaced (tests drive it with a recording host).
    void SetHost(std::unique_ptr<autoplay::Host> host);
    autoplay::Engine* Engine() { return engine_.get(); }

    InterWindow* bar = nullptr;
    InterWindow* options = nullptr;
    InterWindow* filterWindow = nullptr;
    AutoPlayPreset live;  // the options the controls edit and the engine reads
    AutoPlayPresetFile presets;
    AutoPlayPresetStore store;
    int current = 0;  // the character slot of the character that entered the game
    bool running = false;
    bool premiumActive = false;
    bool premiumButton = false;  // the premium button's picture was there when built
    bool buttonState[160] = {};  // per check control: its picture shows "on"
    ButtonClass* ButtonOf(int id) const;
    // The hunting range's and the second radius's sliders on page 0, and which one the left
    // button went down on (its release stores the radius and shows the range ring).
    SliderCtrl* rangeSliders[2] = {};
    bool rangeDragged[2] = {};
    void OnKey(int code);
    void OnSliderChanged();
    void ShowRangeRing(float radius) const;

private:
    void Play();
    void Stop();
    void Send(const uint8_t* bytes, int length) const;
    void SendState(uint8_t on) const;
    void SendTownWarp() const;
    void Line(int text) const;
    void ApplyCurrentRecord();
    void Toggle(int id);
    void SetPair(int onId, int offId, uint8_t& field, uint8_t value);
    void EnableFeature(int id, bool on);
    uint8_t* FieldOf(int id);

    IFManager* manager_ = nullptr;
    std::unique_ptr<autoplay::Host> host_;
    std::unique_ptr<autoplay::Engine> engine_;
    std::unique_ptr<autoplay::SupplyHost> supplyHost_;
    std::unique_ptr<autoplay::SupplyRun> supply_;
    static bool PotionsShort(void* window, bool hp);
    void OnUpdate();
    ButtonClass* buttons_[160] = {};  // the first button built with each control id
    ButtonClass* Keep(ButtonClass* b, int id);
};

// The window in its interface-manager slot (15) and the links it owns.
void InstallAutoPlayWindow();
