#pragma once
// Three small selection controls: the image toggle with a tooltip (CCheckBaks), the radio-style
// check box that only a click checks (CheckBoxClass) and the drop-down list of up to 20 texts
// (ComboBox), whose selection the owner polls.
#include <cstdint>

#include "ui/ControlMessages.h"
#include "ui/INTERBASE.h"

class InterWindow;
namespace rozu {
class cTexture;
}

constexpr int32_t kImageToggleClassId = 35;
constexpr int kImageToggleTipSize = 65;
constexpr uint32_t kBoardLockedText = 1196;
constexpr int kBoardLockedCode = 9;

class CCheckBaks : public INTERBASE {
public:
    CCheckBaks();
    ~CCheckBaks() override = default;

    bool Create(int x1, int y1, int x2, int y2, OBJECT* owner, int32_t id,
                const char* uncheckedPath, const char* checkedPath, const char* disabledPath);
    void SetParent(int32_t* px, int32_t* py, InterWindow* frame, bool shown, bool togglesOnClick,
                   bool enabled);
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    void Draw();
    void DrawToolTip();

    void Toggle() { checked = !checked; }
    void SetCheck(bool on) { checked = on; }
    void SetAutoToggle(bool on) { togglesOnClick = on; }
    void SetShow(bool on) { shown = on; }
    void SetEnable(bool on) { enabled = on; }
    // A text longer than 65 characters is refused; otherwise its first 64 are kept.
    void SetToolTip(const char* text);
    const char* ToolTip() const { return tip; }

    rozu::cTexture* uncheckedImage = nullptr;
    rozu::cTexture* checkedImage = nullptr;
    rozu::cTexture* disabledImage = nullptr;
    InterWindow* frame = nullptr;
    bool inputOn = true;
    bool boardToggling = true;
    bool enabled = true;
    bool checked = false;
    bool togglesOnClick = true;
    bool shown = true;
    char tip[kImageToggleTipSize] = {};
    int32_t id = 0;
    bool boardMode = false;
    // Set by the board that owns the box: while it reads true the board's boxes cannot be ticked.
    const bool* boardLocked = nullptr;

private:
    bool FrameVisible() const;
};

constexpr int kCheckBoxLinks = 10;

class CheckBoxClass : public INTERBASE {
public:
    CheckBoxClass(int x, int y, int width, int height, OBJECT* owner, int32_t id, int32_t groupId,
                  const char* markPath, int32_t page);
    static CheckBoxClass* CheckBoxClassShared(int x, int y, int width, int height, OBJECT* owner,
                                              int32_t id, int32_t groupId,
                                              rozu::cTexture** sharedMark, int32_t page);
    ~CheckBoxClass() override = default;

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    int GetCheck() const { return checked; }
    void SetCheck(bool on) { checked = on ? 1 : 0; }
    void SetEnable(bool on) { enabled = on; }
    bool AddLinked(CheckBoxClass* box);

    InterWindow* frame = nullptr;
    int32_t page = 0;
    CheckBoxClass* linked[kCheckBoxLinks] = {};
    int32_t checked = 0;
    rozu::cTexture** sharedMark = nullptr;
    rozu::cTexture* ownMark = nullptr;
    int32_t id = 0, groupId = 0;
    bool enabled = true;

private:
    CheckBoxClass(int x, int y, int width, int height, OBJECT* owner, int32_t id, int32_t groupId,
                  int32_t page);
    bool OnFramePage() const;
};

// Message kinds a check box takes from its group.
namespace UiMessageKind {
constexpr int kUncheckGroup = 1019;  // param the group id, extra the id that stays
constexpr int kCheck = 1020;
}  // namespace UiMessageKind

constexpr int kComboItems = 20;
constexpr int kComboTextSize = 100;

struct ComboItem {
    char text[kComboTextSize] = {};
    bool shown = true;
    bool choosable = true;
    void Reset();
};

// Shared by every combo box: a list is open; check boxes ignore clicks meanwhile.
bool& ComboListOpen();

class ComboBox : public INTERBASE {
public:
    ComboBox(int x, int y, int width, int rowHeight, OBJECT* owner, InterWindow* inputFrame);
    ~ComboBox() override = default;

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    void Draw();

    void AddString(const char* text, bool shown, bool choosable);
    void SetItemEnable(int n, bool choosable);
    void SetItemText(int n, const char* text);
    void DeleteString(int n);
    int GetCount() const { return count; }
    void SetCurSel(int n);
    int GetCurSel() const { return selected; }
    void ResetContent();
    void EnableAllButSelected();
    void ClearChanged() { changed = 0; }
    // Selects the first item whose text equals the text; nothing when none does.
    void SelectString(const char* text);
    const ComboItem& Item(int n) const { return items[n]; }
    bool IsOpen() const { return open; }

    bool pressed = false;
    int32_t selected = 0;
    bool open = false;
    InterWindow* frame = nullptr;
    ComboItem items[kComboItems];
    int32_t hovered = -1;
    int32_t count = 0;
    uint32_t format = 1;
    int32_t rowHeight = 0;
    int32_t currentHeight = 0;
    int32_t textHeight = 0;
    uint32_t darkColor = 0xC8000000u, textColor = 0xC8FFFFFFu, offColor = 0xC8969696u,
             highlightColor = 0xC8C8C8C8u;
    uint32_t changed = 0;
    uint32_t locked = 0;
    InterWindow* inputFrame = nullptr;

private:
    int BoxX() const;
    int BoxY() const;
    // The row band (0 for the first list row) that holds the mouse, or -1.
    int RowUnderMouse() const;
    void OnPress(int code);
    void OnUpdate();
    void Close();
};
