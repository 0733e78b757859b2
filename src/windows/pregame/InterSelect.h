#pragma once
// Character select (scene states 2 and 4): asks for the account's characters, stands each as an
// animated preview, shows the chosen one's panel, deletes a character after a six-digit code and
// hands the chosen slot to the character parser, which enters the world.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/gfx/d3dx/D3DXMath.h"
#include "ui/INTERBASE.h"
#include "windows/pregame/CharacterList.h"

class ButtonClass;
class CToolTipRender;
class InterAge;
class InterSTATIC;
class InterWindow;
class TextBox;
namespace rozu {
class cTexture;
}

namespace SelectOpcode {
constexpr uint16_t kLeave = 3;
constexpr uint16_t kLeaveReply = 4;
constexpr uint16_t kList = 16;
constexpr uint16_t kEntry = 17;
constexpr uint16_t kDelete = 30;
constexpr uint16_t kDeleteReply = 31;
constexpr uint16_t kKeepAlive = 176;
constexpr uint16_t kQueueNotice = 6356;
}  // namespace SelectOpcode

namespace SelectId {
constexpr int kEnter = 2001, kBack = 2002, kCreate = 2003, kDelete = 2004;
constexpr int kConfirm = 2005, kCancel = 2006, kCodeOk = 2007, kCodeCancel = 2008;
constexpr int kBlockedOk = 2009, kMessageOk = 2010, kNoticeOk = 500;
}  // namespace SelectId

// Reply 17: +6 slot, +7 summary, +135 panel record, +191 equipment, +2831 pose, +2835 block
// word, +2839 the 64-bit value.
constexpr size_t kEntryReplySize = 2847;
constexpr size_t kDeleteRequestSize = 54;
constexpr uint32_t kKeepAliveMs = 10000;
constexpr uint8_t kNoSlotState = 0xFF;
constexpr int kSelectAnimationTable[3] = {13, 9, 25};
constexpr float kSlotPickHalfSize = 5.0f;
constexpr int kSelectMapNumber = 1000002;

// Animation numbers of slot i.
inline int IdleAnimation(int slot) { return slot + 1; }
inline int SelectedIdleAnimation(int slot) { return slot + 17; }
inline int PutDownAnimation(int slot) { return slot + 21; }
inline int SelectAnimation(int slot, int pose) { return kSelectAnimationTable[pose] + slot; }

// The model colour of a summary's colour code: bit 15 set is a 1:5:5:5 colour, 0..5 the table.
uint32_t ModelColourFromCode(uint16_t code);
// 1:5:5:5 to ARGB with an opaque alpha.
uint32_t Argb1555(uint16_t colour);
// The camera distance by back-buffer size; sceneBuild is the variant the scene build uses.
float SelectCameraDistance(int width, int height, bool sceneBuild = false);
// The item-id rule of the equipment the list reply carries.
int64_t NormaliseListItemId(int64_t id);

// What the select screen asks of the preview models (the model manager, the look rules and the
// effects); tests install a recording form.
class SelectPreviewModels {
public:
    virtual ~SelectPreviewModels() = default;
    // The bare body of slot i from its summary, its looks from the equipment block. False when the
    // skeleton cannot be had (nothing is left for the slot).
    virtual bool Build(int slot, const CharacterSummary& summary, const uint8_t* equipment,
                       bool headOption) = 0;
    virtual bool Exists(int slot) = 0;
    // Plays animation "M%c%c%04d.ani" of the slot's kind and class.
    virtual void Play(int slot, int number) = 0;
    // One frame of the slot's clock: the model manager's end code (0xFFFC: played once).
    virtual int Advance(int slot) = 0;
    // Draws the model and its effects; keeps the matrix it drew with.
    virtual void Draw(int slot) = 0;
    // Marks the stencil with the slot model's shadow volume (the shadow option on).
    virtual void DrawShadow(int /*slot*/) {}
    // The translation of the matrix the slot was last drawn with.
    virtual platform::gfx::D3DXVECTOR3 PickPosition(int slot) = 0;
    virtual void Release(int slot) = 0;
};
SelectPreviewModels& SelectPreviews();
void SetSelectPreviewModels(SelectPreviewModels* models);  // null: the real one
// The real previews on the model manager (SelectPreviewModels.cpp).
SelectPreviewModels& DefaultSelectPreviews();

// The ray through screen point (sx, sy) against the box centre ± half on every axis.
bool PickSlotBox(int sx, int sy, int width, int height, const platform::gfx::D3DXMATRIX& view,
                 const platform::gfx::D3DXMATRIX& projection,
                 const platform::gfx::D3DXVECTOR3& centre, float half);

class InterSelect : public INTERBASE {
public:
    InterSelect();
    ~InterSelect() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    // A game packet of at most `available` bytes (message 1006).
    void OnPacket(const uint8_t* packet, size_t available);
    void RequestCharacterList();
    void SendDeleteRequest();
    void CreateSlotModel(int slot, const CharacterSummary& summary);
    void ReleaseSlotModels();
    void BuildSelectScene();
    void SetCamera();
    void DrawScene();
    void DrawInterface();
    void OnClick();
    void OnButton(int id);
    void Update();

    struct Slot {
        uint8_t state = kNoSlotState;
        uint8_t pickable = 1;
        int32_t pose = 0;
        int32_t blockWord = 0;
        int64_t value = 0;
        uint8_t panelRecord[kPanelRecordSize] = {};
        uint8_t entry3[kEquipmentEntrySize] = {};
        bool model = false;
    };
    Slot slots[kCharacterSlots];
    bool starting = false;
    float fade = 0;
    bool controlsEnabled = true;
    bool doubleClickArmed = false;
    bool waitingForList = true;
    int messageState = 0;
    bool deleteConfirmOpen = false;
    bool codeOpen = false;
    bool blockedOpen = false;
    bool noticeOpen = false;
    char code[8] = {};
    uint32_t lastKeepAlive = 0;
    bool keepAliveStarted = false;
    platform::gfx::D3DXMATRIX view{}, projection{};

    InterWindow* bar = nullptr;
    ButtonClass* buttons[4] = {};
    InterWindow* panel = nullptr;
    TextBox* panelBoxes[5] = {};
    InterWindow* deleteConfirm = nullptr;
    InterWindow* codeDialog = nullptr;
    TextBox* digitBoxes[6] = {};
    ButtonClass* codeButtons[3] = {};
    InterWindow* messageBox = nullptr;
    InterSTATIC* messageText = nullptr;
    InterWindow* waitingBox = nullptr;
    InterWindow* blockedBox = nullptr;
    InterWindow* noticeBox = nullptr;
    InterSTATIC* noticeText = nullptr;
    InterAge* ageMark = nullptr;
    // The tooltip renderer this window made because there was none (it owns it).
    CToolTipRender* ownTooltip = nullptr;

    bool AnyDialogOpen() const { return deleteConfirmOpen || codeOpen || blockedOpen || noticeOpen; }
    bool SelectedBlocked() const;
    std::string MessageTextOf(int state) const;

private:
    void StartAnimation(int slot, int number);
    void SetMessageState(int state);
    void SetScene(int state);
    void StartGame();
    void ClearShortcutRecord(const char* name);
    InterWindow* MakeFrame(const std::string& path);
    ButtonClass* MakeButton(InterWindow* frame, int bx, int by, int id, const std::string& path);
};

// The shortcut file the delete clears a record of ("TR.scs": 16-byte name, 360 bytes).
constexpr const char* kShortcutFile = "TR.scs";
constexpr size_t kShortcutRecordSize = 16 + 360;
// Zeroes the record whose name matches; a file without one is left as it is. True when cleared.
bool ClearShortcutRecordOf(const char* path, const char* name);
