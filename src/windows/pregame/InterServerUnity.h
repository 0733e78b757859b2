#pragma once
// The server merge screen (scene state 7): after a merge of game servers the account's
// characters of up to five old servers are listed (four per server); the player keeps up to
// four of them and one old server's warehouse, sees each kept character as an animated preview
// and sends the choice. Success fills a loading bar and leads to character select; a refusal
// closes the client.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/gfx/d3dx/D3DXMath.h"
#include "ui/INTERBASE.h"
#include "windows/pregame/CharacterList.h"

class ButtonClass;
class CheckBoxClass;
class InterWindow;
class InterSTATIC;
class TextBox;
namespace rozu {
class cTexture;
}

namespace MergeOpcode {
constexpr uint16_t kListRequest = 5684;
constexpr uint16_t kList = 5685;
constexpr uint16_t kDetailsRequest = 5686;
constexpr uint16_t kDetails = 5687;
constexpr uint16_t kMergeRequest = 5690;
constexpr uint16_t kMergeReply = 5691;
constexpr uint16_t kLeave = 3;
constexpr uint16_t kLeaveReply = 4;
}  // namespace MergeOpcode

namespace MergeId {
constexpr int kComplete = 0, kCancel = 1, kOk = 2, kNo = 3;
constexpr int kFirstCharacter = 10, kFirstWarehouse = 61, kPreview = 71, kWarehouseChosen = 81;
}  // namespace MergeId

constexpr int kMergeServers = 5;
constexpr int kMergeCharacters = 4;
constexpr int kMergeChosen = 4;
constexpr int kMergeListRecords = 8;
constexpr size_t kMergeListRecordSize = 44;
constexpr size_t kMergeServerNameSize = 20;
constexpr size_t kMergeNameSize = 15;
constexpr size_t kMergeDetailsRequestSize = 26;
constexpr size_t kMergeRequestSize = 106;
constexpr size_t kMergeDetailsSize = 190 + kEquipmentBlockSize;
constexpr float kMergeGaugeFull = 743.0f;
constexpr float kMergeGaugeStep = 0.03f;
constexpr uint32_t kMergeSuccessWaitMs = 1500;
constexpr uint32_t kMergePreviewDelayMs = 500;

struct MergeCharacter {
    bool present = false, detailsRequested = false, detailsReceived = false;
    char name[kMergeNameSize] = {};  // at most 14 characters and a terminator
    uint16_t level = 0;
    uint16_t second = 0;
    CharacterSummary summary;
    uint8_t record[kPanelRecordSize] = {};
    uint8_t equipment[kEquipmentBlockSize] = {};
    bool model = false;
    uint32_t chosenTime = 0;
};

struct MergeServer {
    char name[kMergeServerNameSize + 1] = {};
    int32_t id = -1;
    MergeCharacter characters[kMergeCharacters];
};

// What the merge screen asks of the model manager and the display; tests install a recording
// form. Previews are keyed by 4 × server row + place.
class MergeScreenServices {
public:
    virtual ~MergeScreenServices() = default;
    virtual bool BuildPreview(int key, const CharacterSummary& summary,
                              const uint8_t* equipment) = 0;
    virtual void AdvancePreview(int key) = 0;
    virtual void DrawPreview(int key) = 0;
    virtual void ReleasePreview(int key) = 0;
    // The options record's resolution index and the display mode that goes with it.
    virtual int ResolutionIndex() = 0;
    virtual void SetResolution(int index) = 0;
    // The class title the interface manager gives (side, class, grade).
    virtual std::string ClassTitle(int side, int cls, int grade) = 0;
};
MergeScreenServices& MergeServices();
void SetMergeScreenServices(MergeScreenServices* services);  // null: the real one
MergeScreenServices& DefaultMergeServices();                 // MergePreviewModels.cpp

// The preview camera's distance by back-buffer size.
float MergeCameraDistance(int width, int height);

class InterServerUnity : public INTERBASE {
public:
    InterServerUnity();
    ~InterServerUnity() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void OnPacket(const uint8_t* packet, size_t available);
    void OnButton(int id);
    void Update();
    void Draw();
    // −1 nothing to keep, −3 no warehouse, 0 ready.
    int CheckChoice() const;
    void SendSuccessReq();

    // The index the character got in m_SelectChar, −1 refused, −2 already chosen.
    int SelectCharacter(int server, int place);
    void RefreshRows();
    void RefreshPanel();
    void ChoosePreview();
    void ShowMessage(const std::string& text, bool ok, bool no);

    struct Chosen {
        MergeServer* pServer = nullptr;
        MergeCharacter* pChar = nullptr;
    };
    MergeServer servers[kMergeServers];
    int serverCount = 0;
    bool cancelSent = false;
    Chosen m_SelectChar[kMergeChosen];
    int selectCount = 0;
    MergeServer* warehouseServer = nullptr;
    MergeCharacter* previewCharacter = nullptr;
    bool failed = false, sending = false, errorShown = false, succeeded = false;
    float gaugeWidth = 0;
    uint32_t successTime = 0;
    int screenModeIndex = 0;
    platform::gfx::D3DXMATRIX view{}, projection{};

    InterWindow* mainWindow = nullptr;
    ButtonClass* completeButton = nullptr;
    ButtonClass* cancelButton = nullptr;
    TextBox* titleText = nullptr;
    CheckBoxClass* characterBoxes[kMergeServers][kMergeCharacters] = {};
    TextBox* characterTexts[kMergeServers][kMergeCharacters] = {};
    TextBox* serverTexts[kMergeServers] = {};
    CheckBoxClass* warehouseBoxes[kMergeServers] = {};
    TextBox* warehouseTexts[kMergeServers] = {};
    CheckBoxClass* warehouseChosenBox = nullptr;
    InterSTATIC* warehouseChosenText = nullptr;
    CheckBoxClass* previewBoxes[kMergeChosen] = {};
    TextBox* previewTexts[kMergeChosen][4] = {};
    InterWindow* messageWindow = nullptr;
    InterSTATIC* messageText = nullptr;
    ButtonClass* okButton = nullptr;
    ButtonClass* noButton = nullptr;
    rozu::cTexture* characterPicture = nullptr;
    rozu::cTexture* loadingBack = nullptr;
    rozu::cTexture* loadingGauge = nullptr;

private:
    int KeyOf(const MergeCharacter* c) const;
    void OnWarehouse(int row);
    void SetScene(int state);
};

// The opcode 5686 request for a character of a server.
void BuildMergeDetailsRequest(int32_t serverId, const char* name,
                              uint8_t out[kMergeDetailsRequestSize]);
