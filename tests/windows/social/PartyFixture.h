/*
 * Gives party tests a running interface without the client around it. The constructor registers
 * the window builders, points the party links at the fixture's own fields, builds the manager and
 * sets the panel beside its box. The static writers lay out packets byte by byte, and To hands
 * them to a window as a 1006 message, so a test drives the windows through their packet path. What
 * the windows then do is read from the recorded voices, from the sent packets and lines of the
 * base fixture, or from the global party state, which outlives each test and is reset at both
 * ends.
 */
#pragma once
// A built interface manager with the party window and the loot window in their slots, the own
// party panel beside a stand-in status box, recorded voices, and writers of the party packets.
#include <string>
#include <vector>

#include "framework/OptionsRecord.h"
#include "ui/InterWindow.h"
#include "windows/hud/HudActions.h"
#include "windows/manager/ManagerFixture.h"
#include "windows/social/InterItemRooting.h"
#include "windows/social/InterMyParty.h"
#include "windows/social/InterParty.h"

namespace fakes {

struct Member {
    int id;
    // MemberList reads the pointer later, so the text must live until then; the tests pass
    // literals.
    const char* name;
    // A member given only an id and a name stands at 50 of 100, which is half a gauge.
    int hp = 50, hpMax = 100;
    int leader = 0;
    int rule = 0;
};

class PartyFixture : public ManagerFixture {
public:
    std::vector<int> voices;
    bool charmOpen = false;
    InterWindow* statusBox = nullptr;
    InterMyParty* panel = nullptr;

    PartyFixture() {
        for (const char* image : {kPartyBoxImage, kPartyGaugeImage, kPartyRowButtonImage,
                                  kPartyPetMarkImage, kPartyWaitPageImage, kPartyInvitePageImage,
                                  kMyPartyPanelImage, kMemberMenuImage, kMsgBoxImage,
                                  kLootChoiceImage})
            shell.AddImage(image, 210, 30);
        // The same 216 by 60 is given to the bare status box made after the build.
        shell.AddImage(kPartyStatusBoxImage, 216, 60);
        windows.Ops(InterfaceWindowSlot::kInterParty).build = [](IFManager& m,
                                                                 WindowPositions&) -> OBJECT* {
            return new InterParty(&m);
        };
        windows.Ops(InterfaceWindowSlot::kInterItemRooting).build =
            [](IFManager& m, WindowPositions&) -> OBJECT* { return new InterItemRooting(&m); };
        // The builders have to be in place and applied before Build, which makes the windows from
        // them.
        windows.Apply();
        InterfaceWorld().ownName = [] { return "Own"; };
        PartyWindowLinkSet& l = PartyWindowLinks();
        // The links capture this and read the fields at the time of the call, so the panel is null
        // while Build runs, and a test may change charmOpen later.
        l.myParty = [this] { return panel; };
        l.setLootName = [](int i, const char* name) {
            if (InterItemRooting* loot = TheLootWindow())
                loot->SetMemberName(i, name);
        };
        l.voice = [this](int n) { voices.push_back(n); };
        l.premiumCharmOpen = [this] { return charmOpen; };
        ResetOptions();
        Build();
        statusBox = InterWindow::InterWindowBare(0, 0, 216, 60, nullptr);
        panel = new InterMyParty(194, 0, nullptr, statusBox);
        ResetPartyState();
    }
    ~PartyFixture() override {
        // The panel was given the status box, so it goes first. The manager's windows go before
        // the links are emptied, and the links must be emptied because they hold a pointer to this
        // fixture.
        delete panel;
        delete statusBox;
        manager.reset();
        PartyWindowLinks() = PartyWindowLinkSet{};
        ResetOptions();
        ResetPartyState();
    }

    InterParty& Party() { return *manager->WindowAs<InterParty>(InterfaceWindowSlot::kInterParty); }
    InterItemRooting& Loot() {
        return *manager->WindowAs<InterItemRooting>(InterfaceWindowSlot::kInterItemRooting);
    }
    PartyMember& Row(int i) { return *PartyState().rows[i]; }

    // A packet to one window, as the manager forwards it (extra 1).
    void To(OBJECT* window, PacketWriter& w, intptr_t extra = 1) {
        // The scope announces the packet's length while the window handles it; the bytes stay the
        // writer's, which must outlive the call.
        const ReceivedPacketScope scope(static_cast<int>(w.Bytes().size()));
        window->OnMessage(1006, reinterpret_cast<intptr_t>(w.Bytes().data()), extra);
    }
    void ToParty(PacketWriter& w, intptr_t extra = 1) { To(&Party(), w, extra); }

    // The count is one byte at 9 and the records of 30 bytes start at 10. The second member's id,
    // for example, lies at 10 + 30 + 2 = 42. The name has the 16 bytes from 12 up to the rule at
    // 28.
    static PacketWriter MemberList(int value, const std::vector<Member>& members) {
        PacketWriter w(0, 120, 6 + 4 + 30 * static_cast<int>(members.size()));
        w.U16(7, static_cast<uint16_t>(value)).U8(9, static_cast<uint8_t>(members.size()));
        for (size_t i = 0; i < members.size(); ++i) {
            const Member& m = members[i];
            const int at = 10 + 30 * static_cast<int>(i);
            w.U16(at, static_cast<uint16_t>(m.leader)).U16(at + 2, static_cast<uint16_t>(m.id));
            w.U16(at + 4, static_cast<uint16_t>(m.hp)).U16(at + 8, static_cast<uint16_t>(m.hpMax));
            w.Text(at + 12, m.name).U16(at + 28, static_cast<uint16_t>(m.rule));
        }
        return w;
    }
    // Opcode 41 or 55: kind, sub, then one or two (id, name) pairs.
    static PacketWriter Notice(int opcode, int kind, int sub, int id1 = 0, const char* n1 = "",
                               int id2 = 0, const char* n2 = "") {
        // Each pair takes 16 bytes, an id and 14 for the name, so the second starts at 26 and the
        // packet ends at 42.
        PacketWriter w(0, static_cast<uint16_t>(opcode), 6 + 36);
        w.U16(6, static_cast<uint16_t>(kind)).U16(8, static_cast<uint16_t>(sub));
        w.U16(10, static_cast<uint16_t>(id1)).Text(12, n1);
        w.U16(26, static_cast<uint16_t>(id2)).Text(28, n2);
        return w;
    }
    static PacketWriter Request(int type, int kind, int id, int direction, const char* name = "") {
        PacketWriter w(0, 49, 6 + 24);
        w.U16(8, static_cast<uint16_t>(type)).U16(10, static_cast<uint16_t>(kind));
        w.U16(12, static_cast<uint16_t>(id)).U16(14, static_cast<uint16_t>(direction));
        w.Text(16, name);
        return w;
    }
    static PacketWriter Join(int result, int id, const char* name = "") {
        PacketWriter w(0, 53, 6 + 20);
        w.U16(8, static_cast<uint16_t>(result)).U16(10, static_cast<uint16_t>(id)).Text(12, name);
        return w;
    }
    static PacketWriter KindResult(int first, int kind) {
        PacketWriter w(0, 43, 6 + 4);
        w.U16(6, static_cast<uint16_t>(first)).U16(8, static_cast<uint16_t>(kind));
        return w;
    }
    // Joined with the members given (the own character leads unless a member does).
    void JoinParty(const std::vector<Member>& members, bool ownLeads = true) {
        // The join answer comes first, then the list that fills the rows. The own character is in
        // the list but takes no row: with Ann and Bob given, Ann is in row 0 and Bob in row 1.
        auto j = Join(1, members.empty() ? 0 : members[0].id, "x");
        ToParty(j);
        std::vector<Member> list = members;
        if (ownLeads)
            list.insert(list.begin(), Member{ownId, "Own", 100, 100, 1});
        auto w = MemberList(3, list);
        ToParty(w);
        // Whatever joining itself sent, showed or voiced is dropped, so a test sees only what its
        // own steps cause.
        sent.clear();
        lines.clear();
        voices.clear();
    }
    static void ResetPartyPending() {
        PartyInvitePending = 0;
        PartyRequestPending = 0;
    }
    std::vector<std::string> RowNames() {
        std::vector<std::string> out;
        // An empty row gives a dash, so the positions in the result stay the row numbers.
        for (PartyMember* r : PartyState().rows)
            out.push_back(r->present ? r->memberName : "-");
        return out;
    }
};

}  // namespace fakes
