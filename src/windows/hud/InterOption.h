#pragma once
// The in-game options window: four pages of check boxes, sliders and a resolution list over the
// options record, OK and Cancel, a restart that takes the player back to character select after
// a five-second countdown, a quit that opens the exit dialog, and the tip window beside the mini
// map that cycles through the game tips.
#include <cstdint>
#include <functional>
#include <map>

#include "framework/OptionsRecord.h"
#include "ui/INTERBASE.h"

class InterWindow;
class InterSTATIC;
class TextBox;
class ButtonClass;
class CheckBoxClass;
class SliderCtrl;
class ComboBox;
class TipMsg;
struct WindowPosEntry;

constexpr int kOptionDrawLevel = 14;
constexpr int kOptionPages = 4;
constexpr int kResolutionEntries = 5;
constexpr uint16_t kRestartRequestOpcode = 86;
constexpr uint32_t kRestartCountdownMs = 6000;
constexpr uint32_t kTipShowMs = 5000;
constexpr uint32_t kTipGapMs = 500;
constexpr uint16_t kGameOptionsOpcode = 22;
extern const char* const kOptionPageImages[kOptionPages];
extern const char* const kRestartBoxImage;
extern const char* const kOptionTipImage;
extern const char* const kOptionOnImage;
extern const char* const kOptionOffImage;

// The last countdown second posted to the chat (6 before any).
extern int32_t RestartCountdownShown;

// What the window asks of the shell, the world, the own character and the other windows.
struct OptionWindowLinks {
    // The name of the channel chosen at login.
    std::function<const char*()> serverName;
    // The map number that came with the own character's last entry or warp.
    std::function<int()> entryMap;
    // The shell: the screen mode (-1 when it fails), the five mode-available flags, the glow.
    std::function<int(int resolution, int windowed)> changeScreenMode;
    std::function<void(bool* available)> availableResolutions;
    std::function<void(int value)> applyGlow;
    // The sound manager: its volume of a kind (0 music, 2 effects, 3 voices) and its per-frame
    // re-application; the music stops.
    std::function<void(int volume, int kind)> setVolume;
    std::function<void()> soundUpdate;
    std::function<void()> stopMusic;
    // The music player: its own play list, or the map's music.
    std::function<void(int volume)> jukeboxVolume;
    std::function<void()> jukeboxOpen;
    std::function<void(bool saveFirst, int volume)> jukeboxMapMusic;
    // The world: the map mode goes back to 0, the far plane follows the options.
    std::function<void()> clearMapMode;
    std::function<void(int keepFrustum)> applyViewDistance;
    // The own character's special appearance: its flag, and the appearance not yet worn.
    std::function<void(int value)> setSpecialAppearance;
    std::function<void()> wearSpecialAppearance;
    // The restart leaves the messenger and closes the web window (page kind 5).
    std::function<void()> messengerQuit;
    std::function<void(int kind)> openWebPage;
    // The web window shows one of its web views (a screen-mode change is refused then).
    std::function<bool()> webViewShown;
    // The ability-reset window shows one of its two frames (the window does not open then).
    std::function<bool()> abilityResetShown;
    // The status window's chosen list entry: byte 7 of request 22.
    std::function<int()> statusListIndex;
    // The windows the options window closes when it opens.
    std::function<void()> closeHairdressing;
    std::function<void()> closePetLook;
    // Where "TRopt.cfg" is written.
    std::function<std::string()> optionsPath;
};
OptionWindowLinks& OptionWindow();

// Writes the options record to its file; false when it cannot be written.
bool SaveOptionsFile();
// Request 22 with the record's game options.
void SendGameOptionsRequest();

class InterOption : public INTERBASE {
public:
    // At the saved place (x, y) with its shown flag; the place is written back every frame.
    InterOption(int x, int y, uint8_t shown, OBJECT* owner, WindowPosEntry* savedPlace = nullptr);
    ~InterOption() override;

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    void Toggle();
    void RevertOptions();
    void SelectPage(int page);
    void UpdateResolutionList();
    void SetSpecialLook(int value);
    void UpdateTips();
    bool TipShown() const;
    bool Shown() const;

    InterWindow* m_pFrame = nullptr;
    OptionsRecord m_WorkCopy;
    uint8_t m_bPendingWindowed = 0;
    TextBox* m_pServerName = nullptr;
    SliderCtrl* m_pGlowSlider = nullptr;
    ComboBox* m_pResolutionList = nullptr;
    SliderCtrl* m_pMusicSlider = nullptr;
    SliderCtrl* m_pEffectSlider = nullptr;
    SliderCtrl* m_pVoiceSlider = nullptr;
    SliderCtrl* m_pServerSlider = nullptr;
    TextBox* m_pServerSliderText = nullptr;
    std::map<int, CheckBoxClass*> m_boxes;  // by command id
    InterWindow* m_pRestartBox = nullptr;
    InterSTATIC* m_pRestartText = nullptr;
    uint32_t m_dwRestartStart = 0;
    uint8_t m_bRestartSent = 0;
    InterWindow* m_pTipFrame = nullptr;
    TextBox* m_pTipText = nullptr;
    TipMsg* m_pTipSource = nullptr;
    int32_t m_nTipCount = 0;
    uint16_t m_wTipIndex = 0;
    uint32_t m_dwTipTime = 0;
    uint8_t m_bTipBlank = 1;

    CheckBoxClass* Box(int id) const;
    bool Checked(int id) const;

private:
    void MakeControls();
    void OnCommand(int id);
    void OnConfirm();
    void OnRestart();
    void OnRestartOk();
    void OnRestartCancel();
    void MatchRow(int id);
    void ShowRows();
    void ShowCostumeRows();
    void CheckRow(int on, int off, bool first);
    void FrameStep();
    void Countdown();
    void ShowSliders(bool on);

    WindowPosEntry* savedPlace_ = nullptr;
};
