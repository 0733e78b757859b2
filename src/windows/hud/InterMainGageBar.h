#pragma once
// The status box's job variants: once the own character exists, the status box takes the dan
// box (five dan marks under the gauges) or the musician box (a musician mark beside them) when
// the job calls for one, and the dan marks follow the own gauge message. Not a control of its
// own: it holds links to the status-box controls the HUD owns and adds its five mark pictures
// to the status box.
#include <cstdint>

#include "ui/INTERBASE.h"

class InterWindow;
class ButtonClass;
class TextBox;
class GageBar;
class CImageClass;

constexpr int kDanMarkCount = 5;

class InterMainGageBar : public INTERBASE {
public:
    explicit InterMainGageBar(OBJECT* owner);
    ~InterMainGageBar() override;

    // 8: the job layout is tried; 1006 with a packet: the dan marks on the own gauges (105).
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    void ApplyJobLayout();
    // False (and nothing changed) while the own job has no dan or musician box.
    bool ApplyDanLayout();
    bool ApplyMusicianLayout();
    void UpdateDanMarks();
    // The gauge takes the picture and the rectangle (x, y, the picture's size).
    void SetGageImage(GageBar* gauge, const char* bitmap, int x, int y);
    // The own character changed: the next update looks at its job again.
    void ResetTarget() { m_bLayoutApplied = 0; }

    uint8_t m_bDanLayout = 0;
    uint8_t m_bMusicianLayout = 0;
    ButtonClass* m_pMusicianMark = nullptr;
    uint8_t m_bLayoutApplied = 0;
    InterWindow* m_pStatusBox = nullptr;
    TextBox* m_pHpText = nullptr;
    TextBox* m_pMpText = nullptr;
    TextBox* m_pLevelText = nullptr;
    GageBar* m_pHpGage = nullptr;
    GageBar* m_pMpGage = nullptr;
    GageBar* m_pStGage = nullptr;
    CImageClass* m_pDanMark[kDanMarkCount] = {};
    INTERBASE* m_pSelfSlot = nullptr;
    ButtonClass* m_pStatusBoxBtn = nullptr;

private:
    void OnPacket(const uint8_t* packet);
};
