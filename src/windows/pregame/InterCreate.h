#pragma once
// Character creation (scene state 3): the camera slides beside the select backdrop to where a
// preview of the new character stands; the left panel describes the current choice and shows
// the class's eight base values, the right panel holds the name field, five choice rows and the
// check, create and cancel buttons. A name must pass the server's check before the create
// request carries it; either way the window leads back to select (scene state 4).
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/gfx/d3dx/D3DXMath.h"
#include "ui/INTERBASE.h"

class ButtonClass;
class CToolTipRender;
class EditBox;
class InterAge;
class InterSTATIC;
class InterWindow;
class TextBox;

namespace CreateOpcode {
constexpr uint16_t kCreate = 20;
constexpr uint16_t kCreateReply = 21;
constexpr uint16_t kNameCheck = 56;
constexpr uint16_t kNameCheckReply = 57;
}  // namespace CreateOpcode

namespace CreateId {
// Choice row k has buttons 2k (right arrow, +1) and 2k + 1 (left arrow, -1).
constexpr int kCreate = 12, kCancel = 13, kCheck = 14;
constexpr int kMessageOk = 15, kReservedTake = 16, kReservedNext = 17;
}  // namespace CreateId

constexpr size_t kNameCheckRequestSize = 21;
constexpr size_t kCreateRequestSize = 34;
constexpr size_t kCreateNameSize = 15;
constexpr int kMinNameLength = 4;
constexpr int kMaxNameLength = 14;
constexpr int kReservedNameCount = 5;
constexpr int kForbiddenWordCount = 2048;
constexpr size_t kForbiddenWordSize = 64;
constexpr uint32_t kCreateCoolDownMs = 3000;
constexpr float kCreateSlideSpeed = 70.0f;
constexpr float kCreateSlideEnd = 58.0f;
constexpr int kCreateMotion = 51;

// What the creation screen asks of the model manager and the sound player; tests install a
// recording form.
class CreateScreenServices {
public:
    virtual ~CreateScreenServices() = default;
    // The preview for class `cls` and body kind `kind` in model colour `argb`, standing at
    // (58, 3.25, -11.7) and playing motion 51. False when no model can be had.
    virtual bool BuildPreview(int cls, int kind, uint32_t argb) = 0;
    virtual void AdvancePreview(float seconds) = 0;
    virtual void DrawPreview() = 0;
    virtual void ReleasePreview() = 0;
    // A voice sample of the interface's sound kind.
    virtual void PlayVoice(const char* path) = 0;
};
CreateScreenServices& CreateServices();
void SetCreateScreenServices(CreateScreenServices* services);  // null: the real one
CreateScreenServices& DefaultCreateServices();                 // CreatePreviewModel.cpp

// The left panel's x for a screen width and the right panel's.
int CreateLeftPanelX(int screenWidth);
int CreateRightPanelX(int screenWidth);

class InterCreate : public INTERBASE {
public:
    InterCreate();
    ~InterCreate() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void BuildPanels();
    void LoadCreationTexts();
    void Update();
    void DrawScene();
    void OnButton(int id);
    void OnEnter();
    // A game packet of at most `available` bytes (message 1006).
    void OnPacket(const uint8_t* packet, size_t available);
    void RequestNameCheck();
    // The name's length when it may be offered to the server, else 0 (with its message shown).
    int ValidateCharacterName(const char* name);
    void BuildPreviewModel();
    void RebuildScene();

    // The message window: the text on a page (0 OK, 1 take/next, 2 no button) or hidden.
    void ShowMessage(const std::string& text, int page);
    void HideMessage();
    bool MessageShown() const;
    int MessagePage() const;
    std::string MessageText() const;
    std::string Description() const;
    std::string ValueText(int row) const;
    std::string ClassValueText(int index) const;
    bool CoolDownRunning() const { return coolDownStart != 0; }

    float cameraX = 0;
    bool sliding = true;
    bool focusGiven = false;
    bool preview = false;
    int choices[6] = {0, 1, 1, 1, 1, 1};
    char acceptedName[kCreateNameSize + 1] = {};
    int16_t classValues[7][8] = {};
    bool requestPending = false;
    uint32_t requestTime = 0;
    uint32_t coolDownStart = 0;  // 0: no cool-down
    bool reservedNotice = false;
    int reservedCount = 0;
    int ReservedNameIndex = 0;
    char reservedNames[kReservedNameCount][kCreateNameSize + 1] = {};
    platform::gfx::D3DXMATRIX view{}, projection{};

    InterWindow* leftPanel = nullptr;
    InterWindow* rightPanel = nullptr;
    InterWindow* messageWindow = nullptr;
    InterSTATIC* description = nullptr;
    TextBox* valueTexts[8] = {};
    TextBox* choiceTexts[5] = {};
    EditBox* nameEdit = nullptr;
    ButtonClass* buttons[18] = {};
    InterSTATIC* messageTexts[3] = {};
    InterAge* ageMark = nullptr;
    CToolTipRender* ownTooltip = nullptr;

    // The texts LoadCreationTexts builds.
    std::string classNames[8];
    std::string valueNames[7];
    std::string rowTitles[6];
    std::string openingDescription;
    std::string classDescriptions[8];
    std::string rowDescriptions[5];

private:
    void SetScene(int state);
    void ShowClassValues();
    void ShowReservedName();
    void ClearName();
    void SendNameCheck(const char* name);
    void SendCreate();
    void Step(int row, int delta);
};

// The opcode 56 request for a name (at most 14 bytes kept, zero-terminated).
void BuildNameCheckRequest(const char* name, uint8_t out[kNameCheckRequestSize]);
// The opcode 20 request from the choices and the accepted name.
void BuildCreateRequest(const char* name, const int choices[6], uint32_t loginValue10,
                        uint8_t out[kCreateRequestSize]);
