#pragma once
// The PC-room benefit button: it sits just above the chat box while the café benefits are
// active; a click unfolds a tooltip that lists them (the tooltip text of skill 100, its lines
// parted by '^'), a second click folds it again.
#include <string>
#include <vector>

#include "ui/INTERBASE.h"

class ButtonClass;
class CToolTipRender;
class InterWindow;

extern const char* const kPcRoomButtonOnImage;
extern const char* const kPcRoomButtonOffImage;
constexpr int kPcRoomTipSkill = 100;
constexpr int kPcRoomEndedMessage = 2662;  // shown when the benefit ends while the button shows
constexpr int kPcRoomButtonGap = 25;       // pixels between the button and the chat box
constexpr int kPcRoomTipRows = 20;         // the row buffer, row 0 kept empty
constexpr int kPcRoomTipRowPitch = 15;

// The tip's lines: cut at every '^' and at the end, a final empty part dropped, at most
// kPcRoomTipRows - 1 lines, each within a row of the tooltip.
std::vector<std::string> SplitPcRoomTip(const char* text);

class InterPcRoomBenefit : public INTERBASE {
public:
    explicit InterPcRoomBenefit(OBJECT* manager);
    ~InterPcRoomBenefit() override;

    // Folded, with the off picture, then placed above the chat box; nothing while shown.
    void Show();
    void Hide();
    bool IsShown() const;
    bool IsUnfolded() const;
    InterWindow* GetFrame() const { return frame; }
    void Reposition();
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    // The tooltip's box as handed to the painter (false when nothing is drawn).
    bool TipBox(int* x, int* y, int* width, int* height, int* rows) const;

    InterWindow* frame = nullptr;
    InterWindow* tipArea = nullptr;
    ButtonClass* buttons[2] = {};
    char tipText[512] = {};
    CToolTipRender* painter = nullptr;

private:
    void DrawTip();
};
