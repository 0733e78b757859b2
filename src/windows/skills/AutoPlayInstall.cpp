// The auto-play window in its interface-manager slot, the links it owns and the host through
// which its engine plays the character: the HUD's keys, the bag list, the own character.
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "character/Pinokio.h"
#include "framework/GameGlobals.h"
#include "framework/Log.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "net/CharParser.h"
#include "platform/base/Clock.h"
#include "ui/InterWindow.h"
#include "windows/manager/HudLinks.h"
#include "windows/social/couple/InterCouple.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/manager/UserFiles.h"
#include "windows/items/BagList.h"
#include "windows/items/InterSendPackage.h"
#include "windows/items/ItemResultLinks.h"
#include "windows/skills/InterAutoPlay.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"

namespace {

using S = InterfaceWindowSlot;
using Q = InterfaceQuery;

InterAutoPlay* AutoPlay() {
    return g_pIFManager ? dynamic_cast<InterAutoPlay*>(g_pIFManager->Window(S::kInterAutoPlay))
                        : nullptr;
}

Pinokio* Own() {
    LocalPlayerLink* p = LocalPlayer();
    return p ? dynamic_cast<Pinokio*>(p->PlayerObject()) : nullptr;
}

ListCtrl* Grid(INTERBASE* list) {
    return dynamic_cast<ListCtrl*>(list);
}

// The engine's inputs in the client: what a player would press, click and use.
class ClientHost final : public autoplay::Host {
public:
    uint32_t NowMs() override { return platform::base::timeGetTime(); }
    uint32_t TickMs() override { return platform::base::GetTickCount(); }
    uint32_t NowSeconds() override { return platform::base::timeGetTime() / 1000; }

    bool OwnExists() override { return Own() != nullptr; }
    int OwnId() override {
        const auto& f = InterfaceWorld().ownId;
        return f ? f() : 0;
    }
    autoplay::Point OwnPosition() override {
        const Pinokio* p = Own();
        return p ? autoplay::Point{p->m_position.x, p->m_position.y, p->m_position.z}
                 : autoplay::Point{};
    }
    int ActionState() override {
        const Pinokio* p = Own();
        return p ? static_cast<int>(p->m_action.state) : 0;
    }
    int TypeWord() override { return OwnCharacterInfo().job; }
    int Job() override { return OwnCharacterInfo().job; }
    bool ToggleTechniqueActive() override { return false; }
    int Target() override {
        const Pinokio* p = Own();
        return p ? static_cast<int>(p->m_selectedTarget) : autoplay::kNone;
    }
    void SetTarget(int slot) override {
        if (Pinokio* p = Own()) {
            // A new pick is logged by the object's id: what the road follows of the hunt.
            if (slot != autoplay::kNone && static_cast<int>(p->m_selectedTarget) != slot)
                if (const OBJECT* o = ObjectAt(slot))
                    LogLine("AutoPlay: target %d", static_cast<int>(o->objectId));
            p->m_selectedTarget = slot;
            p->m_action.target = static_cast<uint32_t>(slot);
        }
    }
    void Attack() override {
        if (Pinokio* p = Own())
            p->StartAttackOnTarget();
    }
    void Cast(uint64_t technique) override {
        if (Pinokio* p = Own())
            p->RequestSkillOnTarget(static_cast<int32_t>(technique), p->m_position.x,
                                    p->m_position.y, p->m_position.z);
    }
    void MoveTo(float x, float z) override {
        if (Pinokio* p = Own()) {
            MoveOrder order;
            order.x = x;
            order.z = z;
            p->OnMessage(PinokioMessage::kWalkTo, reinterpret_cast<intptr_t>(&order), 0);
        }
    }
    void WalkHome() override {
        // A left click, which the character takes as one on the home point while the window's
        // home-walk flag is up (PinokioWindows().autoPlayHomeWalk).
        if (Pinokio* p = Own())
            p->OnMessage(ObjectMessageKind::kKeyPress, kLocalWalkKey, 0);
    }
    void PickUpNearest(float reach) override {
        if (Pinokio* p = Own())
            p->PickUpNearest(reach);
    }
    void Highlight(int slot, bool on) override {
        if (OBJECT* o = ObjectAt(slot))
            o->OnMessage(PinokioMessage::kHighlight, on ? 1 : 0, 0);
    }
    void Select(int id) override {
        if (Pinokio* p = Own())
            p->OnMessage(PinokioMessage::kSelectById, id, 0);
    }
    int Hp() override { return static_cast<int>(OwnCharacterInfo().gauges[0]); }
    int HpMax() override { return static_cast<int>(OwnCharacterInfo().gauges[3]); }
    int Mp() override { return static_cast<int>(OwnCharacterInfo().gauges[1]); }
    int MpMax() override { return static_cast<int>(OwnCharacterInfo().gauges[4]); }

    autoplay::QuickSlot QuickSlotAt(int index) override {
        autoplay::QuickSlot q;
        const int i = QuickSlotPage * 10 + index;
        ListCtrl* grid = Grid(QuickSlotList);
        const SlotObject* o = grid ? grid->At(i) : nullptr;
        if (!o || i < 0 || i >= kShortcutCount)
            return q;
        q.id = o->itemId;
        q.bagPosition = ShortcutTable()[i].sourceSlot;
        // The stack behind the shortcut is the bag's item at its position.
        if (const ItemClass* item = BagList ? AsItem(BagList->At(q.bagPosition)) : nullptr;
            item && item->itemId == q.id)
            q.stack = q.charge = item->GetCount();
        return q;
    }
    void PressKey(int code) override {
        LogLine("AutoPlay: key %d", code);
        if (g_pIFManager)
            if (OBJECT* hud = g_pIFManager->Window(S::kInterMAIN))
                hud->OnMessage(3, code, 1);
    }
    uint64_t BuffBarIcon(int index) override {
        ListCtrl* grid = Grid(BuffList);
        const SlotObject* o = grid ? grid->At(index) : nullptr;
        return o ? o->itemId : 0;
    }
    int PouchState() override { return 0; }
    autoplay::BagItem BagAt(int slot) override {
        const ItemClass* item = BagList ? AsItem(BagList->At(slot)) : nullptr;
        return item ? autoplay::BagItem{item->itemId, item->GetCount()} : autoplay::BagItem{};
    }
    void UseBagItem(int slot) override {
        if (BagList)
            BagList->UseItem(0, 1, slot);
    }
    int AmmunitionCount() override { return 1; }
    int FreePetBagSlots() override { return 0; }
    bool HasPartyWindow() override { return false; }
    bool InParty() override { return false; }
    autoplay::PartyMember PartyMemberAt(int) override { return {}; }
    bool PositionOfId(int id, autoplay::Point* out) override {
        OBJECT* o = FindObjectById(id);
        float p[3] = {0, 0, 0};
        if (!o || !o->OnMessage(ObjectMessageKind::kPositionQuery, reinterpret_cast<intptr_t>(p), 0))
            return false;
        *out = {p[0], p[1], p[2]};
        return true;
    }
    int TechniqueSeconds(uint64_t) override { return 0; }
    void Stop() override {
        if (InterAutoPlay* w = AutoPlay())
            w->OnCommand(AutoPlayId::kStop);
    }
};

// The supply run's inputs in the client.
class ClientSupplyHost final : public autoplay::SupplyHost {
public:
    uint32_t NowMs() override { return platform::base::timeGetTime(); }
    void Send(const std::vector<uint8_t>& packet) override {
        if (ManagerMessages().send)
            ManagerMessages().send(packet.data(), static_cast<int>(packet.size()));
    }
    std::vector<autoplay::SupplyBagItem> Bag() override {
        std::vector<autoplay::SupplyBagItem> out;
        for (int s = 0; BagList && s < BagList->slotCount && s < kBagSlotTotal; ++s)
            if (const ItemClass* item = AsItem(BagList->At(s))) {
                autoplay::SupplyBagItem b;
                b.id = item->itemId;
                b.count = item->GetCount();
                b.serial = item->serial;
                b.slot = s;
                out.push_back(b);
            }
        return out;
    }
    bool StoreListFull(int) override { return false; }
    int64_t Money() override { return OwnCharacterInfo().money; }
    // The weights and the ammunition as the inventory keeps them from the server's messages: the
    // run's purchase buys what the carry allowance and the worn ammunition leave room for.
    int CarryWeight() override { return InventoryWeight; }
    int MaxCarryWeight() override { return InventoryWeightLimit; }
    uint64_t AmmunitionId() override {
        const ItemClass* ammo = Ammunition();
        return ammo ? ammo->itemId : 0;
    }
    int64_t AmmunitionCount() override {
        const ItemClass* ammo = Ammunition();
        return ammo ? ammo->GetCount() : 0;
    }
    void HudCommand(int id) override {
        if (g_pIFManager)
            if (OBJECT* hud = g_pIFManager->Window(S::kInterMAIN))
                hud->OnMessage(1012, id, 0);
    }
    bool HudRevivalBoxShown() override { return false; }
    bool RebirthWindowCommand(int id) override {
        OBJECT* w = g_pIFManager ? g_pIFManager->Window(S::kInterPremiumCashItem) : nullptr;
        if (!w)
            return false;
        w->OnMessage(1012, id, 0);
        return true;
    }
    int RevivalBuff() override { return 0; }
    void StopAutoPlay() override {
        if (InterAutoPlay* w = AutoPlay())
            w->OnCommand(AutoPlayId::kStop);
    }

private:
    static constexpr int kAmmunitionSlot = 12;
    static const ItemClass* Ammunition() {
        return EquipList && kAmmunitionSlot < EquipList->slotCount
                   ? AsItem(EquipList->At(kAmmunitionSlot))
                   : nullptr;
    }
};

}  // namespace

void InstallAutoPlayWindow() {
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions&) -> OBJECT* {
        auto* w = new InterAutoPlay(&manager);
        w->SetHost(std::make_unique<ClientHost>());
        w->SetSupplyHost(std::make_unique<ClientSupplyHost>());
        return w;
    };
    // Escape and the close-all step close the option frame first, then the bar.
    ops.escape = [](OBJECT* window, int) {
        auto* w = dynamic_cast<InterAutoPlay*>(window);
        if (!w || (!w->OptionsShown() && !w->BarShown()))
            return false;
        w->ShowPanels(w->OptionsShown() ? 1 : 0, 0);
        return true;
    };
    ops.closeAll = [](OBJECT* window, int) {
        if (auto* w = dynamic_cast<InterAutoPlay*>(window))
            w->ShowPanels(0, 0);
    };
    ops.toggle = [](OBJECT* window, int on) {
        if (auto* w = dynamic_cast<InterAutoPlay*>(window))
            w->ShowPanels(0, on);
    };
    ops.query = [](OBJECT* window, Q query, intptr_t) -> intptr_t {
        auto* w = dynamic_cast<InterAutoPlay*>(window);
        if (!w)
            return 0;
        switch (query) {
            case Q::kShown: return w->BarShown() ? 1 : 0;
            case Q::kSettingsPageShown: return w->OptionsShown() ? 1 : 0;
            case Q::kAutoPlayNoHit: w->SetNoHit(); return 1;
            case Q::kAutoPlayCombat: w->SetCombat(); return 1;
            case Q::kAutoPlayRevived: w->OnRevived(); return 1;
            default: return 0;
        }
    };
    RegisterInterfaceWindow(S::kInterAutoPlay, std::move(ops));
    // The parcel's send box takes the inventory's input boxes: the settings frame is only marked
    // hidden, so the window manager's order is left as it was.
    ParcelWindowLinks().hideAutoPlaySettings = [] {
        if (InterAutoPlay* w = AutoPlay(); w && w->OptionsShown())
            w->options->visible = 0;
    };
    PinokioWindows().autoPlayButton = [](int button) {
        if (InterAutoPlay* w = AutoPlay())
            w->OnCommand(button);
    };
    // The character's pick-up asks the filter and the home radius; its click handling asks for
    // the home point while the engine's walk home is being clicked.
    PinokioWindows().autoPlayPassesPickFilter = [](uint64_t item) {
        const InterAutoPlay* w = AutoPlay();
        return !w || w->PassesPickFilter(item);
    };
    PinokioWindows().autoPlayIsHomeInRadius = [](float x, float z) {
        const InterAutoPlay* w = AutoPlay();
        return !w || w->IsHomeInRadius(x, z);
    };
    PinokioWindows().autoPlayHomeWalk = [](float (&home)[3]) {
        const InterAutoPlay* w = AutoPlay();
        if (!w || !w->HomeWalk())
            return false;
        const autoplay::Point p = w->Home();
        home[0] = p.x, home[1] = p.y, home[2] = p.z;
        return true;
    };
    PinokioWindows().autoRebirthRunning = [] {
        const InterAutoPlay* w = AutoPlay();
        return w && w->IsAutoRebirthOn();
    };
    ItemResultLinks().autoPlayRunning = [] {
        const InterAutoPlay* w = AutoPlay();
        return w && w->Running();
    };
    // The bar is the charm's page: it shows only while a charm that has not expired is held, so
    // a charm expiring under it hands over to the next one in the bag.
    ItemResultLinks().autoPlayCharmPageShown = [] {
        const InterAutoPlay* w = AutoPlay();
        return w && w->BarShown();
    };
    ItemResultLinks().stopAutoPlay = [] {
        if (InterAutoPlay* w = AutoPlay())
            w->OnCommand(AutoPlayId::kStop);
    };
    // While it plays with its couple-gift option on, a partner's gift is taken at once.
    CoupleWindow().autoAcceptGifts = [] {
        const InterAutoPlay* w = AutoPlay();
        return w && w->Running() && w->live.coupleGift != 0;
    };
}
