/*
 * Asks the player to confirm before a world region acts, and hands an OK to the terrain.
 * InstallPkPropensityNotice registers the window's builder and puts NoticeTerrainLinks in front of
 * the terrain links already installed, so the world's calls reach the window through OpenPkNotice
 * and ClosePkNotice. Show keeps the region's numbers and reveals the frame; OnMessage sends those
 * kept numbers to the terrain when OK is clicked. The same links object routes the blood battle's
 * zone calls to that window. Apart from the question, the class also puts a quest skill into the
 * HUD's buff list and takes it out.
 */
#include "windows/status/quests/InterPkPropensityQuestNotice.h"

#include <utility>

#include "framework/Log.h"
#include "ui/ButtonClass.h"
#include "windows/manager/HudLinks.h"
#include "windows/slots/BuffIcons.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/MugongClass.h"
#include "windows/slots/QuickClass.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/status/StatusCommon.h"
#include "world/terrain/CTerrain.h"
#include "windows/npcservice/CBloodBattle.h"
#include "world/terrain/TerrainLinks.h"

using namespace status_common;

namespace {

constexpr const char* kBox = "..\\datas\\interface\\data\\msg_box_brown.bmp";
constexpr const char* kOkImage = "..\\datas\\interface\\DATA\\npc_collate_btn.bmp";
constexpr const char* kCancelImage = "..\\datas\\interface\\DATA\\npc_enchant_btn_cancel.bmp";
constexpr int kKeyClass = 120;

// Looked up again on each call, so no pointer is kept to a window the manager may drop. Null when
// there is no manager or the slot holds no window of this type.
InterPkPropensityQuestNotice* Notice() {
    return g_pIFManager ? dynamic_cast<InterPkPropensityQuestNotice*>(g_pIFManager->Window(
                              InterfaceWindowSlot::kInterPkPropensityQuestNotice))
                        : nullptr;
}

// The world's movement triggers, with the notice's two and the blood battle's zones filled;
// every other operation is the links installed before.
class NoticeTerrainLinks : public TerrainLinks {
public:
    // The earlier links may be null; each forwarding method tests them and has its own fallback
    // answer.
    explicit NoticeTerrainLinks(TerrainLinks* rest) : rest_(rest) {}
    bool HudBlocksMovement() override { return rest_ && rest_->HudBlocksMovement(); }
    bool StripLocksMovement() override { return rest_ && rest_->StripLocksMovement(); }
    void ReportZoneState(uint32_t high) override {
        if (rest_)
            rest_->ReportZoneState(high);
    }
    void OpenPkNotice(uint16_t word, int kind, int sideValue) override {
        if (InterPkPropensityQuestNotice* n = Notice())
            n->Show(word, kind, sideValue);
    }
    void ClosePkNotice() override {
        if (InterPkPropensityQuestNotice* n = Notice())
            n->Close();
    }
    // The blood-battle window keeps the zones and the ring flag and sends the zone requests.
    bool BloodZoneActive(int zone) override {
        // Without a blood battle window every zone counts as inactive.
        CBloodBattle* b = TheBloodBattle();
        return b && b->ZoneActive(zone);
    }
    void RequestBloodZone(int zone, int flag) override {
        if (CBloodBattle* b = TheBloodBattle())
            b->SendZoneRequest(zone, flag);
    }
    bool PovCheckOn() override { return rest_ && rest_->PovCheckOn(); }
    bool LocalCharacterExists() override { return rest_ && rest_->LocalCharacterExists(); }
    bool CheckPovSide(const platform::gfx::D3DXVECTOR3& p) override {
        // With no earlier links this check passes, while the other forwarded tests answer false.
        return !rest_ || rest_->CheckPovSide(p);
    }
    int OwnPropensity() override { return rest_ ? rest_->OwnPropensity() : 1; }
    int OwnSideValue() override { return rest_ ? rest_->OwnSideValue() : 0; }
    bool ZoneEntered() override {
        CBloodBattle* b = TheBloodBattle();
        return b && b->ringFlag;
    }
    void SetZoneEntered(bool entered) override {
        if (CBloodBattle* b = TheBloodBattle())
            b->ringFlag = entered;
    }

private:
    // Borrowed from whoever installed it; this class does not delete it.
    TerrainLinks* rest_;
};

}  // namespace

InterPkPropensityQuestNotice::InterPkPropensityQuestNotice(OBJECT* manager) {
    classId = 14;
    SetLayer(14);
    owner = manager;
    int w = 0, h = 0;
    UiShell().ImageFileSize(kBox, &w, &h);
    // Centred by the picture's own size: a 300 wide picture on a 1024 wide screen starts at x 362.
    const int x = (UiShell().ScreenWidth() - w) / 2, y = (UiShell().ScreenHeight() - h) / 2;
    frame = CreateFrameWindow(this, static_cast<float>(x), static_cast<float>(y), kBox, 0, 0, 0, 0);
    if (frame) {
        frame->visible = 0;
        AddFrameKeyHandler(kKeyClass, frame);
    }
    ok = CreateImageButton(this, frame, 94, 167, kOkImage, kPkNoticeOk, 0, 0);
    cancel = CreateImageButton(this, frame, 157, 167, kCancelImage, kPkNoticeCancel, 0, 0);
    for (ButtonClass* b : {ok, cancel})
        if (b)
            UiShell().AddKeyHandler(kKeyClass, b);
    text = CreateStatic(this, frame, 5, 50, 287, 114, "", 5, 0xFFFFFFFFu, 0xC8000000u, 0);
}

InterPkPropensityQuestNotice::~InterPkPropensityQuestNotice() {
    HideFrames({frame});
    DeleteOwnedObjects();
}

bool InterPkPropensityQuestNotice::Shown() const {
    return frame && frame->visible;
}

// Flips the frame's flag and the window manager's record together. Show and Close test Shown
// first, because a second call here would undo the first.
void InterPkPropensityQuestNotice::Toggle() {
    if (!frame)
        return;
    WindowManager* wm = TheWindowManager();
    if (frame->visible) {
        frame->visible = 0;
        if (wm)
            wm->HideWindow(frame);
    } else {
        frame->visible = 1;
        if (wm)
            wm->ShowWindow(frame, true);
    }
}

void InterPkPropensityQuestNotice::Show(uint16_t code, int32_t kind, int32_t sideValue) {
    if (Shown())
        return;
    // Kept before the box appears, since OK reads the region back from these fields.
    regionCode = code;
    regionKind = kind;
    side = sideValue;
    if (sideValue == 1 || sideValue == 2)
        SetStaticText(text, false, MainText(sideValue == 1 ? 2268 : 2269));
    Toggle();
    LogLine("region question shown : %u %d", code, kind);
}

void InterPkPropensityQuestNotice::Close() {
    if (!Shown())
        return;
    regionCode = 0;
    regionKind = 0;
    side = 0;
    Toggle();
}

intptr_t InterPkPropensityQuestNotice::OnMessage(int kind, intptr_t param, intptr_t) {
    // A click counts only while the box is up, so one that arrives after Close cannot send the
    // cleared region.
    if (kind != 1012 || !Shown())
        return 1;
    if (param == kPkNoticeOk) {
        // Toggle leaves the region's numbers in place after an answer; the next Show overwrites
        // them.
        if (CTerrain* terrain = CurrentTerrain())
            terrain->EnterWarpRegion(regionCode, regionKind);
        LogLine("region question answered : %u %d", regionCode, regionKind);
        Toggle();
    } else if (param == kPkNoticeCancel) {
        Toggle();
    }
    return 1;
}

void InterPkPropensityQuestNotice::AddQuestSkillToQuickSlots(int32_t skillId,
                                                             uint64_t durationMs) {
    if (questSkillAdded)
        return;
    ListCtrl* list = hudbuffs::Grid();
    if (!list)
        return;
    int slot = -1;
    // Bounded by the list's own count as well as the constant, so a shorter list is not read past
    // its end.
    for (int i = 0; i < list->slotCount && i < kBuffSlotCount; ++i)
        if (!list->objects[i]) {
            slot = i;
            break;
        }
    if (slot < 0) {
        LogLine("quest skill %d : the buff list is full", skillId);
        return;
    }
    SkillClass* skill = SkillClass::SkillClassFromId(skillId, 0, 1);
    // The skill serves only as the pattern for the icon, so it is deleted as soon as the icon is
    // built.
    QuickClass* entry = hudbuffs::IconFrom(*skill);
    delete skill;
    entry->SetCoolTime(durationMs, QuickCoolKind::kBuff);
    // A list that takes the entry keeps it. On refusal the entry is still this method's to delete,
    // and the flag stays clear so a later call can try again.
    if (!list->InsertSlot(entry, slot)) {
        delete entry;
        return;
    }
    questSkillAdded = 1;
    LogLine("quest skill %d on buff slot %d for %llu ms", skillId, slot,
            static_cast<unsigned long long>(durationMs));
}

// Leaves questSkillAdded as it is: AddQuestSkillToQuickSlots keeps returning early until
// SetQuestSkillAdded(0) is called.
void InterPkPropensityQuestNotice::RemoveQuestSkillFromQuickSlots(int32_t skillId) {
    if (ListCtrl* list = hudbuffs::Grid())
        list->RemoveAllById(skillId);
}

void InstallPkPropensityNotice() {
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions&) -> OBJECT* {
        return new InterPkPropensityQuestNotice(&manager);
    };
    ops.query = [](OBJECT* window, InterfaceQuery query, intptr_t) -> intptr_t {
        auto* n = dynamic_cast<InterPkPropensityQuestNotice*>(window);
        return n && query == InterfaceQuery::kShown ? (n->Shown() ? 1 : 0) : 0;
    };
    RegisterInterfaceWindow(InterfaceWindowSlot::kInterPkPropensityQuestNotice, std::move(ops));
    // Wraps the links the world already has (the buff strip's), once.
    static NoticeTerrainLinks* links = nullptr;
    // Does nothing when this wrapper is already the installed one; wrapping it in itself would
    // make each forwarded call recurse without end. If other links were installed since, a new
    // wrapper is built over those.
    if (!links || InstalledTerrainLinks() != links) {
        TerrainLinks* rest = InstalledTerrainLinks();
        delete links;
        links = new NoticeTerrainLinks(rest == links ? nullptr : rest);
        SetTerrainLinks(links);
    }
}
