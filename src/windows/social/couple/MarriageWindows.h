#pragma once
// The marriage windows, sub-windows of the couple container: the hall application
// (InterMarriageAdmission), the wedding ceremony with its camera, fades, overlays and music
// (InterMarriageWeding, which owns the two agreement frames) and the ring text
// (InterMarriageRing). The ceremony is driven by couple answers 64..83 on the hall maps 9001,
// 9101 and 9201; every client in the hall plays it, the partners' own clients answer.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "character/Pinokio.h"  // MovementLock
#include "ui/INTERBASE.h"
#include "windows/social/couple/CouplePacket.h"

class ButtonClass;
class EditBox;
class InterSTATIC;
class InterTextInput;
class InterWindow;
class OBJECT;
class SliderCtrl;
struct GuildInfoBlock;

// The request with the own name and the couple record's partner name.
CouplePacket MarriageRequest(int command, int value);

// The world, the camera, the sound and the characters as the ceremony uses them. Each default
// does nothing (or finds nothing).
struct MarriageLinks {
    // The notice panel: cleared, and one entry added (text, ms).
    std::function<void()> clearNotices;
    std::function<void(const std::string& text, int ms)> addNotice;
    // The chat window's letterbox layout (1) or its normal one (0), with the notice panel.
    std::function<void(int layout)> setCeremonyLayout;
    // The chat box's top edge (for the ring picture), the screen size.
    std::function<int()> chatBoxTop;
    std::function<void(int* w, int* h)> screenSize;
    // The options record's bytes a partner's client changes, and request 22.
    std::function<uint8_t()> optionByte60;
    std::function<uint16_t()> optionWord58;
    std::function<void(uint8_t byte60, uint16_t word58)> setOptions;
    std::function<void()> sendGameOptions;
    std::function<int()> musicVolume;  // the options record's int at 20
    // Music: stop, play a file (loop count), volume (0..1 as percent / 100).
    std::function<void()> stopMusic;
    std::function<void(const std::string& path, int loops)> playMusic;
    std::function<void(float volume)> setMusicVolume;
    std::function<std::string()> installRoot;
    // A character by name: the other players first, then the local player. Its position.
    std::function<OBJECT*(const std::string& name)> findCharacter;
    std::function<bool(OBJECT* who, float* x, float* y, float* z)> position;
    // Motions: the ceremony stand pose, the couple motion, idle (West flag for map 9201).
    std::function<void(OBJECT* who, bool west)> pose;
    std::function<void(OBJECT* who, bool west)> coupleMotion;
    std::function<void(OBJECT* who)> idle;
    std::function<void(OBJECT* who, float ax, float az, float bx, float bz)> turn;
    std::function<bool(OBJECT* who)> moving;
    // A move order of the local player to a map point.
    std::function<void(float x, float z)> moveOwnTo;
    // Motion N on every officiant (NPC number kWeddingOfficiantNpc).
    std::function<void(int motion)> officiantMotion;
    // The costume request on a partner's own client (item by map and partner).
    std::function<void(uint32_t item)> equipCostume;
    // The second partner's hand prop: its costume-look flag, whether the local character wears
    // an item, the prop attached (nothing when one is held) and cleared.
    std::function<bool(OBJECT* who)> costumeLook;
    std::function<bool(uint32_t item)> ownWears;
    std::function<void(OBJECT* who)> attachProp;
    std::function<void(OBJECT* who)> clearProp;
    // Camera: given back to the player (true) or put at eye/target and detached.
    std::function<void()> cameraToPlayer;
    std::function<void(const float eye[3], const float target[3])> cameraLook;
    // Map event 0 of the terrain opened (true) or closed.
    std::function<void(bool open)> hallEvent;
    // The inventory closed when it is shown.
    std::function<void()> closeInventory;
    // Overlays: a full-screen-stretched picture at alpha.
    std::function<void(int which, int x0, int y0, int x1, int y1, int alpha)> drawOverlay;
    // The IME's current text (the ring's fall-back).
    std::function<std::string()> imeText;
};
MarriageLinks& MarriageWorld();
// The costume request of a partner's own client (the equipCostume link's service): 5724 when
// slot 11 of the second equipment set holds the item, then the first bag slot holding it is
// asked into equipment slot 11 (opcode 26).
void SendCeremonyCostume(uint32_t item);
// Whether the local character wears the item: any slot of its two equipment lists.
bool OwnWearsItem(uint32_t item);

constexpr int32_t kWeddingOfficiantNpc = 164;

constexpr bool IsHallMap(int map) {
    return map == 9001 || map == 9101 || map == 9201;
}

class InterMarriageAdmission : public INTERBASE {
public:
    explicit InterMarriageAdmission(OBJECT* owner);
    ~InterMarriageAdmission() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    bool Open(bool open);
    bool IsShown() const;
    void SelectHall(int index);
    void Step(bool next);
    void Apply();
    void OnCoupleAnswer(const CouplePacket& p);

    struct WeddingHallRecord {
        uint8_t received = 0;
        uint8_t kind1 = 0;
        int32_t minutes = 0;
        char holderA[kCoupleNameSize] = {};
        char holderB[kCoupleNameSize] = {};
    };
    WeddingHallRecord halls[3];
    int32_t selected = 0;
    uint8_t kindChoice = 1;
    std::string hallPicture;
    InterWindow* frame = nullptr;
    // hall name, holder A, holder B, occupied, free, time, kind
    InterSTATIC* labels[7] = {};

private:
    void SetNameLabel();
    void SetPicture();
};

// One row of the camera cue table.
struct CeremonyCameraCue {
    float eyeStart[3];
    float targetStart[3];
    float eyeEnd[3];
    float targetEnd[3];
    int32_t follow;  // 0 none, 1 first partner, 2 second partner
    int32_t ms;
};
// The row of a cue (cues without a row of their own: the default row).
const CeremonyCameraCue& CameraCueRow(int cue);
// The cue that follows an ended cue, 0 for none; *fade says whether through a fade to black.
int NextCameraCue(int cue, bool* fade);

// The hall shots of the cues whose timing the built-in table gives without their points (3 to
// 13 and 16 to 47) come from the install's cue file: one row a line, the cue number and twelve
// numbers (eye start, target start, eye end, target end; x y z each) separated by blanks; '#'
// starts a comment. A cue without a row in the file takes the default row's points.
constexpr const char* kCeremonyCueFile = "..\\datas\\Scriptor\\WeddingCue.txt";
struct CeremonyCuePoints {
    int32_t cue = 0;
    float points[12] = {};  // eye start, target start, eye end, target end
};
// True for the cues that take their points from the file.
constexpr bool CueTakesFilePoints(int cue) {
    return (cue >= 3 && cue <= 13) || (cue >= 16 && cue <= 47);
}
// The rows of the file's bytes: a line whose cue takes file points and whose twelve numbers
// are finite and within +-100000 is kept (a later row of a cue replaces an earlier one); any
// other line is skipped and counted in *skipped. Only the first 64 KiB are read, lines longer
// than 255 bytes are skipped whole.
std::vector<CeremonyCuePoints> ParseCeremonyCueFile(const uint8_t* data, size_t size,
                                                    int* skipped);
// The cue table's points from those rows (the built-in rows first, then the rows given).
void SetCeremonyCues(const std::vector<CeremonyCuePoints>& rows);
// Reads the cue file into the cue table; without the file every such cue takes the default
// row's points. Logs the skipped lines.
void LoadCeremonyCues();

class InterMarriageWeding : public INTERBASE {
public:
    explicit InterMarriageWeding(OBJECT* owner);
    ~InterMarriageWeding() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void SendRequest(int command, int value, int a4, int a5, int a6, int a7);
    bool IsCeremonyActor(const std::string& name) const;
    bool IsCeremonyPartner(const std::string& name) const;
    bool CeremonyViewOn() const { return viewOn; }
    void SetCeremonyView(bool on);
    bool LeaveCeremonyView();
    void SetCameraCue(int cue);
    void StartFade(int cue);
    void PlayCeremonyMusic(int index);
    void EndCeremony();
    void AbortCeremony();
    void OnCoupleAnswer(const CouplePacket& p);
    void OnUpdate();
    void OnButton(int id);
    void Draw();
    bool IsAgreementFrame(const InterWindow* w) const { return w && (w == agree[0] || w == agree[1]); }

    int32_t state = 0;
    int32_t step = 0;
    uint32_t stepTime = 0;
    std::string first, second;
    uint8_t afterNotices = 0;
    uint32_t afterStart = 0;
    int32_t afterCount = 0;
    uint8_t savedByte60 = 0;
    uint16_t savedWord58 = 0;
    uint8_t optionsSaved = 0;
    bool viewOn = false;
    // camera
    int32_t cue = 0;
    // The hall's door as last set (1 open, 0 closed, -1 not yet on this hall map).
    int32_t hallDoor = -1;
    CeremonyCameraCue move{};
    uint32_t moveStart = 0;
    // fade
    int32_t fadeState = 0;
    uint32_t fadeStart = 0;
    uint8_t alpha = 0;
    int32_t pendingAction = 0;
    int32_t pendingCue = 0;
    float eye[3] = {}, target[3] = {};
    InterWindow* agree[2] = {};

private:
    int Map() const;
    bool FindPartners(OBJECT** a, OBJECT** b) const;
    void UpdateProp(bool ceremony);
    bool LocalIsPartner() const;
    int PartnerNumber() const;
    void ShowNotice(const std::string& text, int ms);
    void AddNotice(const std::string& text, int ms);
    void Begin(int newState);
    void MissingPartner(OBJECT* a);
    void SaveOptions();
    void RestoreOptions(bool byteToo);
    void StartAfterNotices();
    void AfterNoticeLine(int number);
    void CameraStep(uint32_t now);
    void StartFadeAction(int action);
    void RunState(uint32_t now);
    bool After(uint32_t now, uint32_t ms) const { return now - stepTime > ms; }
    void Next(uint32_t now) {
        ++step;
        stepTime = now;
    }
    void Pose(bool a, bool b);
    void Turn(OBJECT* who, int which, bool towardAltar);
    void FaceZ(OBJECT* who, float dz);
    void HideAgreement();
    int PickCue(int c9001, int c9101, int c9201) const;
};

class InterMarriageRing : public INTERBASE {
public:
    explicit InterMarriageRing(OBJECT* owner);
    ~InterMarriageRing() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void Open(bool open);
    bool IsShown() const;
    void SendRingText();
    void OnCoupleAnswer(const CouplePacket& p);

    InterWindow* frame = nullptr;
    EditBox* text = nullptr;
};

// Request 21 in its long form: the ring text (at most 32 bytes) and its zero behind the payload.
std::vector<uint8_t> BuildRingRequest(uint16_t ownId, const CouplePacket& p, const std::string& text);

// What the invitation windows read of the messenger, the guild, the master-and-disciple window,
// the HUD and the chat line. Each default finds nothing.
struct InvitationLinks {
    // The messenger's friends: the groups' members first, then the entries outside groups.
    std::function<std::vector<std::string>()> friends;
    std::function<const GuildInfoBlock*()> guild;
    // The names of the master-and-disciple relations.
    std::function<std::vector<std::string>()> disciples;
    // The HUD's web-button window's vertical position (the blinking button stands there).
    std::function<int()> webButtonY;
    // The chat window's input line takes the focus back.
    std::function<void()> chatInputFocus;
};
InvitationLinks& InvitationWorld();

constexpr int kInvitationTextBytes = 100;
constexpr int kInvitationPayload = 169;  // the record, the text and its zeros up to offset 168
constexpr int kInvitationLineBytes = 20;
constexpr int kInvitationQueue = 5;
constexpr int kInvitationRows = 9;

// The invitation text prepared for a text label: a '^' after the byte that brings a line past
// 20 bytes; a byte of 0x80 or more starts a pair that is never split.
std::string BreakInvitationText(const std::string& text);
// Request 16 in its long form: the text (at most 100 bytes) behind the record, zeros to payload
// offset 168; 175 bytes while the size word stays 68.
std::vector<uint8_t> BuildInvitationRequest(uint16_t ownId, const CouplePacket& p,
                                            const std::string& text);

class InterMarriageInvitation : public INTERBASE {
public:
    explicit InterMarriageInvitation(OBJECT* owner);
    ~InterMarriageInvitation() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    // The member window switched pages.
    void OnNotify(int page) override;
    // After a frame was drawn: the ticks over the member rows.
    void Refresh() override;

    // The step engine: the item use (true, true, slot, id, false), Escape (false, true, ..),
    // the window's own buttons. False when nothing was done (Escape goes on).
    bool UseInvitationItem(bool forward, bool fromItem, int slot, uint64_t itemId, bool finish);
    void SelectCard(int index);
    void OnPageChanged(int page);
    void Toggle(int row);
    void SendInvitations();
    void OnInvitation(const CouplePacket& p, const uint8_t* text, int textLength);
    void OpenNextInvitation();
    void AskForHall();
    void OnCoupleAnswer(const CouplePacket& p);
    void OnUpdate();
    void OnButton(int id);
    // The text window takes the typing (the IME's invitation limit).
    bool Writing() const { return step == 2; }
    bool StepShown() const;
    int FirstRow() const;

    struct Invitee {
        std::string name;
        uint8_t invited = 0;
    };
    struct Received {
        int32_t card = 0;
        int32_t hall = 0;
        std::string text;
    };
    std::vector<std::string> cards;
    int32_t step = 0;
    int32_t card = 0;
    std::string keptText;
    int32_t itemSlot = -1;
    uint64_t itemId = 0;
    std::vector<Invitee> lists[3];
    int32_t invitedCount = 0;
    std::deque<Received> queue;
    Received current;
    InterWindow* cardFrame = nullptr;
    InterWindow* textFrame = nullptr;
    InterWindow* memberFrame = nullptr;
    InterWindow* receiveFrame = nullptr;
    InterWindow* notifyFrame = nullptr;
    ButtonClass* notifyButtons[2] = {};  // the blinking button's two pages
    InterSTATIC* cardLabel = nullptr;
    InterSTATIC* counter = nullptr;
    InterSTATIC* names[2] = {};
    InterSTATIC* rowNames[kInvitationRows] = {};
    InterSTATIC* receiveText = nullptr;
    ButtonClass* checks[kInvitationRows] = {};
    InterTextInput* input = nullptr;
    SliderCtrl* slider = nullptr;

private:
    void BuildLists();
    void RefreshRows();
    void ReleaseItem();
    void EmptyInput();
    void Raise(InterWindow* f);
    void FocusText(const std::string& text);
    int Page() const;
    bool blinking_ = false;
};
