#pragma once
// The master-and-disciple bond: a master has up to three disciples, a disciple one master.
// CSajeSystem asks for, answers, cancels and ends bonds, keeps one page per bond partner (name,
// online state, level, contribution grade and gauge, the three techniques the master gave) and
// its confirmation box; InterSaJeMugongWnd beside it lists a class's martial arts with their
// technique values scaled by the bond's contribution grade.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/INTERBASE.h"

class ButtonClass;
class GageBar;
class InterSTATIC;
class InterWindow;
class ListCtrl;
class ChosicClass;

namespace SajeOpcode {
constexpr uint16_t kOwnValue = 106;
constexpr uint16_t kRelationRequest = 4160;
constexpr uint16_t kRelationRequestAnswer = 4161;
constexpr uint16_t kRelationAnswer = 4162;
constexpr uint16_t kRequestAnswer = 4163;
constexpr uint16_t kRelationCancel = 4164;
constexpr uint16_t kRequestCancelled = 4165;
constexpr uint16_t kRelationEnd = 4166;
constexpr uint16_t kRelationEnded = 4167;
constexpr uint16_t kRegisterTechnique = 4168;
constexpr uint16_t kTechniquesChanged = 4169;
constexpr uint16_t kMasterInfo = 4170;
constexpr uint16_t kDiscipleInfo = 4171;
constexpr uint16_t kContributionChange = 4172;
constexpr uint16_t kPartnerOnline = 4174;
constexpr uint16_t kPartnerTechniques = 4192;
constexpr uint16_t kPartnerClass = 4193;
constexpr uint16_t kItemRequest = 5692;
constexpr uint16_t kMasterRename = 6346;
constexpr uint16_t kPartnerRename = 6347;
}  // namespace SajeOpcode

constexpr int kSajePages = 3;
constexpr int kSajeNameSize = 15;
constexpr int kSajeItemBlockSize = 24;
constexpr int kSajeTechniqueListId = 73;
constexpr int kSajeMugongListId = 156;
constexpr int kSajeMugongSlots = 28;

// The smallest packet each bond message is read from (header included); shorter ones are
// skipped.
int SajeMinimumLength(uint16_t opcode);

// The contribution grade's factors (grades 1..5; another grade has none: factors 1, bonus 0).
struct SajeGradeFactors {
    float a = 1.0f, b = 1.0f;
    int bonus = 0;
};
SajeGradeFactors SajeFactors(int grade);
// A technique value times a single-precision factor, truncated toward zero.
int32_t SajeScale(int32_t value, float factor);

// What the bond windows ask of the character and the windows around them.
struct SajeWindowLinks {
    // The own character's learned flag (0..75) of its character values.
    std::function<bool(int flag)> learned;
};
SajeWindowLinks& SajeWindow();

class InterSaJeMugongWnd : public INTERBASE {
public:
    explicit InterSaJeMugongWnd(OBJECT* owner, int x, int y);
    ~InterSaJeMugongWnd() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void FillForClass(int cls);
    void Refill();
    void FillPlain();
    void ToggleShown();
    void SetShown(bool show);
    bool IsShown() const;
    void SetGrade(int grade) { contributionGrade = grade; }
    void SendPartnerTechniquesRequest(const char* partner);
    void OnPartnerClass(const uint8_t* packet);
    // The class's background and the enabled state of slots 0..15.
    void ApplyClassLook();

    InterWindow* frame = nullptr;
    ListCtrl* list = nullptr;
    int32_t learnedMarks = 0;
    int32_t shownClass = 0;
    int32_t contributionGrade = 5;
    std::string background;
    // Slots 0..15 take no technique (the class of the later stages).
    bool firstSlotsDisabled = false;

private:
    void Fill(int cls, bool marks);
};

struct SajePage {
    ButtonClass* tab = nullptr;
    InterSTATIC* name = nullptr;
    InterSTATIC* grade = nullptr;
    InterSTATIC* level = nullptr;
    GageBar* gauge = nullptr;
    InterSTATIC* percent = nullptr;
    ListCtrl* techniques = nullptr;
    std::vector<INTERBASE*> controls;  // shown with the page only
    std::string partner;
    uint32_t nameColour = 0;
    std::string gaugeImage;
    int gaugeValue = 0;
};

class CSajeSystem : public INTERBASE {
public:
    explicit CSajeSystem(OBJECT* owner);
    ~CSajeSystem() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void Toggle();
    bool IsShown() const;
    void SendRelationRequest(const char* target, int kind);
    void AskEndRelation(const char* name);
    // The item use of a bond item on another player: the use block (24 bytes) and the target.
    void SendSajeRequest(const char* target, const uint8_t* block);
    void SendRegisterTechnique(uint32_t techniqueId, int slot);
    void SetTechnique(uint32_t techniqueId, int page, int slot);
    bool CheckResult(int code);
    static int GetGradeText(int grade);
    void OnPacket(const uint8_t* packet, int length);
    void SelectPage(int page);

    void ShowConfirm(const std::string& text, int page, bool show);
    bool ConfirmShown() const { return confirmShown; }
    void SendAnswer(int answer);
    void SendCancelRequest();
    void SendEndRelation();

    int32_t noRelation = 1;
    int32_t relationMode = 0;
    int32_t selectedPage = -1;
    int32_t contributionGrade = 5;
    int32_t online[kSajePages] = {};
    std::string targetName;
    int32_t requestPending = 0;
    int32_t itemRequestFlag = 0;
    int32_t masterClass = 0;
    int32_t usedBagSlot = -1;
    int32_t secondMark = -1;
    int32_t pageCount = kSajePages;
    int32_t ownValue = 0;
    InterWindow* mainWindow = nullptr;
    INTERBASE* mainHolder = nullptr;
    SajePage pages[kSajePages];
    InterSaJeMugongWnd* mugong = nullptr;
    InterWindow* confirm[4] = {};
    InterSTATIC* confirmText[4] = {};
    int32_t confirmPage = 0;
    bool confirmShown = false;

private:
    void BuildMainWindow(int mode);
    void DestroyMainWindow();
    void ShowTabs();
    void ShowPage(int page);
    void SetGauge(int page, int32_t count, int32_t needed);
    void SetOnline(int page, bool on);
    void ReleaseItemMarks();
    void ScratchLine(const std::string& line);
    void OnRelationRequest(const uint8_t* p);
    void OnRequestAnswer(const uint8_t* p);
    void OnRequestCancelled();
    void OnRelationEnded(const uint8_t* p);
    void OnTechniquesChanged(const uint8_t* p);
    void OnMasterInfo(const uint8_t* p);
    void OnDiscipleInfo(const uint8_t* p);
    void OnContributionChange(const uint8_t* p);
    void OnPartnerOnline(const uint8_t* p);
    void OnRename(const uint8_t* p, bool master);
    void PartnerMartialArts(int page);
};

// The bond window of the manager (null before it exists).
CSajeSystem* TheSajeSystem();
