/*
 * Connects the party code to the interface manager, the HUD, the name plates, the minimap and the
 * fight code through tables of functions. Two windows are registered with hooks that build and
 * query them; then the links the party windows call are filled, and last the hooks through which
 * other layers read the party. Those hooks read the party state at the moment they are called, so
 * no copy of the membership is kept here. Hooks that look up a window check for null before using
 * it.
 */
#include "windows/social/PartyInstall.h"

#include <cstring>
#include <utility>

#include "app/Cursor.h"
#include "character/PinoShowName.h"
#include "character/PinokioAround.h"
#include "character/Pinokio.h"
#include "character/PinokioFight.h"
#include "framework/ObjectList.h"
#include "npc/TcPet.h"
#include "framework/ObjectMessage.h"
#include "net/GameEntryLinks.h"
#include "ui/GageBar.h"
#include "ui/InterWindow.h"
#include "windows/manager/HudActionLinks.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/ExitWindowLinks.h"
#include "windows/manager/MiniMapWorldLinks.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/PartyHudLinks.h"
#include "windows/slots/SlotLinks.h"
#include "windows/social/InterItemRooting.h"
#include "windows/social/InterMyParty.h"
#include "windows/social/InterParty.h"

namespace {

using S = InterfaceWindowSlot;
using Q = InterfaceQuery;

InterMyParty* MyPartyPanel() {
    return TheMyPartyPanel();
}

// The name plates show the party's colours while the own character is in a party.
class PartyPlateWorld final : public NamePlateWorld {
public:
    bool PartyPresent() override { return PartyState().inParty != 0; }
    bool IsPartyMember(uint32_t objectId) override {
        return PartyHasMember(static_cast<int32_t>(objectId));
    }
};

// Takes damage off a member's row and updates its gauge. Absent rows are skipped, and an id found
// in no row changes nothing.
void GaugeDamage(int32_t id, int32_t damage) {
    for (PartyMember* r : PartyState().rows) {
        if (!r || !r->present || r->memberId != id)
            continue;
        const int32_t hp = int32_t{r->hp} - damage;
        // hp is 16 bits wide, so the result is clamped first: 300 - 500 gives 0 instead of
        // wrapping to 65336, and negative damage stops at 65535.
        r->hp = static_cast<uint16_t>(hp < 0 ? 0 : hp > 0xFFFF ? 0xFFFF : hp);
        if (r->gauge)
            r->gauge->SetPercentInt(r->Percent());
    }
}

void RegisterPartyWindow() {
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions&) -> OBJECT* {
        return new InterParty(&manager);
    };
    // Outside a party the member mask is 0, while the leader id is passed on as it stands.
    ops.query = [](OBJECT* window, Q query, intptr_t) -> intptr_t {
        auto* party = dynamic_cast<InterParty*>(window);
        if (!party)
            return 0;
        switch (query) {
            case Q::kShown: return party->DialogShown() ? 1 : 0;
            case Q::kPartyMembers: return PartyState().inParty ? PartyPresentMask() : 0;
            case Q::kPartyLeaderId: return PartyState().leaderId;
            default: return 0;
        }
    };
    // Before the personal shop opens: step 7 leaves the party, step 8 cancels or refuses the
    // invitation the dialog shows.
    ops.closeAll = [](OBJECT* window, int step) {
        auto* party = dynamic_cast<InterParty*>(window);
        if (!party)
            return;
        if (step == 7 && PartyState().inParty)
            party->SendLeave();
        if (step == 8 && party->DialogShown()) {
            // Both clicks go out whichever side of an invitation the dialog shows; the ids tell
            // the window which button is meant.
            party->OnMessage(UiMessageKind::kClick, kPartyCancelId, 0);
            party->OnMessage(UiMessageKind::kClick, kPartyRefuseId, 0);
        }
    };
    RegisterInterfaceWindow(S::kInterParty, std::move(ops));

    InterfaceWindowOps loot;
    loot.build = [](IFManager& manager, WindowPositions&) -> OBJECT* {
        return new InterItemRooting(&manager);
    };
    // Either of its two boxes counts as shown here, whereas itemRootingShown below asks about the
    // accept box alone.
    loot.query = [](OBJECT* window, Q query, intptr_t) -> intptr_t {
        auto* w = dynamic_cast<InterItemRooting*>(window);
        return w && query == Q::kShown && (w->AcceptShown() || w->ChoiceShown()) ? 1 : 0;
    };
    RegisterInterfaceWindow(S::kInterItemRooting, std::move(loot));
}

void FillPartyWindowLinks() {
    PartyWindowLinkSet& l = PartyWindowLinks();
    l.myParty = [] { return MyPartyPanel(); };
    l.setLootName = [](int index, const char* name) {
        if (InterItemRooting* loot = TheLootWindow())
            loot->SetMemberName(index, name);
    };
    // Without a manager the answer is false, as if no shop were open.
    l.shopBusy = [] {
        return g_pIFManager &&
               g_pIFManager->Query(S::kInterPCStore, Q::kShopBusy) != 0;
    };
    l.premiumCharmOpen = [] {
        return g_pIFManager &&
               g_pIFManager->Query(S::kInterPremiumCharm, Q::kShown) != 0;
    };
    // owner: inventory (party charm): the first bag slot's item with its alternate icon on.
    l.partyCharmOn = nullptr;
    l.voice = [](int number) {
        // Silent without the entry link; -1 stands in when the link for the own id is unset.
        if (EntryInterfaceLink* w = GameEntryLinks().windows) {
            const auto& own = InterfaceWorld().ownId;
            w->PlayInterfaceSound(2, number, own ? own() : -1);
        }
    };
    l.pickedTarget = PickedPartyTarget;
    // A character missing from the object list, or an unset side function, gives false just as a
    // shared side does. side(nullptr) supplies the value to compare with.
    l.otherSide = [](int32_t characterId) {
        const auto& side = HudActions().side;
        if (!side)
            return false;
        OBJECT* target = FindObjectById(characterId);
        return target && side(target) != side(nullptr);
    };
    l.exitPending = [](int delta) {
        AdjustExitHold(delta);
    };
    l.broadcastLeft = [] { BroadcastObjectMessage(kWoundDownMessage, 1, 0); };
    // 1 when the character named so is in view with a pet object out.
    l.memberHasPet = [](const char* name) -> int {
        if (!name)
            return 0;
        // The first character with that name settles the answer. Its m_petSlot must lie inside the
        // object list and hold a TcPet; a slot that is out of range or holds something else gives
        // 0.
        for (int slot = 0; slot < kObjectListSize; ++slot) {
            auto* p = dynamic_cast<Pinokio*>(ObjectAt(slot));
            if (p && std::strncmp(p->m_name, name, sizeof p->m_name) == 0)
                return p->m_petSlot >= 0 && p->m_petSlot < kObjectListSize &&
                               dynamic_cast<TcPet*>(ObjectAt(p->m_petSlot))
                           ? 1
                           : 0;
        }
        return 0;
    };
    l.ownJob = [] {
        const auto& job = InterfaceWorld().ownJob;
        return job ? job() : 0;
    };
}

void FillPartyReaders() {
    // Static because SetPlateWorld gets its address, which must stay good after this function
    // returns.
    static PartyPlateWorld plates;
    SetPlateWorld(&plates);
    PinokioAround().partyGaugeDamage = GaugeDamage;
    PinokioFight().isPartyMember = [](int32_t id) { return PartyHasMember(id); };
    // Outside a party it returns 0 and leaves ids unwritten.
    MiniMapWorld().partyMemberIds = [](int32_t ids[8]) {
        return PartyState().inParty ? PartyMemberIds(ids) : 0;
    };
    SlotHudLinks().ownIsPartyLeader = [] { return OwnLeadsParty(); };

    HudActionLinks& h = HudActions();
    // The party kind the invitations carry.
    h.partyId = [] { return static_cast<int>(PartyState().kind); };
    h.partyFrameShown = [] {
        InterParty* p = ThePartyWindow();
        return p && p->DialogShown();
    };
    // A call outside a party leaves the panel as it is.
    h.showMyParty = [] {
        if (InterMyParty* panel = MyPartyPanel(); panel && PartyState().inParty)
            panel->Show(true);
    };
    h.itemRootingShown = [] {
        InterItemRooting* loot = TheLootWindow();
        return loot && loot->AcceptShown();
    };

    PartyHudLinkSet& hud = PartyHudLinks();
    hud.buildMyParty = [](int x, int y, OBJECT* owner, InterWindow* statusBox) -> INTERBASE* {
        return new InterMyParty(x, y, owner, statusBox);
    };
    hud.sharingRule = [] { return static_cast<int>(PartyState().sharingRule); };
    // Changes only the stored rule; the panel is updated separately through selectRuleBox.
    hud.setSharingRule = [](int rule) { PartyState().sharingRule = rule; };
    hud.selectRuleBox = [](int rule) {
        if (InterMyParty* panel = MyPartyPanel())
            panel->SetSharingRule(rule);
    };
}

}  // namespace

// Either output pointer may be null, which gives false. On false neither output is written.
bool PickedPartyTarget(int* classId, int32_t* characterId) {
    int overWindow = 0;
    OBJECT* o = GetHoveredCharacter(&overWindow);
    if (!o || overWindow || !classId || !characterId)
        return false;
    *classId = o->classId;
    *characterId = o->objectId;
    return true;
}

// The build hooks create the windows, so none has to exist when this is called.
void InstallPartyWindows() {
    RegisterPartyWindow();
    FillPartyWindowLinks();
    FillPartyReaders();
}
