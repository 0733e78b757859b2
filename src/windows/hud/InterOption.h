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
#include "windows/manager/OptionWindowLinks.h"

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
extern const char* const kOptionPageImages[kOptionPages];
extern const char* const kRestartBoxImage;
extern const char* const kOptionTipImage;
extern const char* const kOptionOnImage;
extern const char* const kOptionOffImage;

// The last countdown second posted to the chat (6 before any).
extern int32_t RestartCountdownShown;

// Writes the options record to its file; false when it cannot be written.
bool SaveOptionsFile();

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
