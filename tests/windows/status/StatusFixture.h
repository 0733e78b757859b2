/*
 * Builds the interface manager with a status window and a reset window on top of global link
 * tables, and puts those globals back afterwards. The constructor sets up character, bag, images,
 * links and texts and then calls Build, so the windows start from finished surroundings. Tests
 * fill the own record through PutEntry and PutInvested, hand packets in through ToStatus or
 * ToReply, and read the windows, the recorded lines or the sent bytes, which Le decodes.
 */
#pragma once
// The interface manager with the real status window and status-reset window in their slots,
// a character object for the own id, an own record to fill and a bag list to use items from.
#include <memory>
#include <string>
#include <vector>

#include "character/Pinokio.h"
#include "ui/TextBox.h"
#include "ui/controls/InterMsgBox.h"
#include "windows/hud/HudBuffs.h"
#include "windows/hud/InterOption.h"
#include "windows/manager/ManagerFixture.h"
#include "windows/items/BagList.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ItemUse.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/SlotLinks.h"
#include "windows/status/InterStatus.h"
#include "windows/status/InterStatusReply.h"
#include "windows/status/StatusInstall.h"

namespace status_test {

using fakes::PacketWriter;

class StatusFixture : public fakes::ManagerFixture {
public:
    // Member initialisers run before the constructor body, so these copies hold the links as they
    // were before InstallStatusWindowPair and the lambdas change them.
    OptionWindowLinks savedOptions = OptionWindow();
    SlotHudLinkSet savedSlotHud = SlotHudLinks();
    ItemUseLinkSet savedItemUse = ItemUseLinks();
    HudBuffLinkSet savedBuffs = HudBuffLinks();
    StatusWindowLinkSet savedStatus = StatusWindowLinks();
    ListCtrl* savedBag = BagList;
    std::unique_ptr<Pinokio> own;
    std::unique_ptr<ListCtrl> bag;
    bool shopBusy = false;
    int pets = 1;

    StatusFixture() {
        // The manager's recording player keeps another id: the own id names the real character.
        playerObject.objectId = 99;
        own = std::make_unique<Pinokio>();
        own->objectId = ownId;
        own->m_warSide = 1;
        bag = std::make_unique<ListCtrl>(0, kBagSlotTotal, nullptr);
        bag->listId = 1;
        BagList = bag.get();
        InstallStatusWindowPair();
        shell.AddImage(MsgBoxBitmap(2), 300, 150);
        shell.AddImage("..\\datas\\interface\\DATA\\status_box1.bmp", 300, 450);
        // The lambda reads the member at each call, so a test can change shopBusy halfway and the
        // next query sees it.
        StatusWindowLinks().personalShopBusy = [this] { return shopBusy; };
        StatusWindowLinks().petCount = [this] { return pets; };
        // Every text number reads as itself in angle brackets, so a line names its entry.
        for (int n : {30, 229, 260, 301, 329, 531, 532, 533, 732, 952, 953, 954, 955, 929, 1396,
                      2101, 2102, 2103, 2104, 2105, 2106, 2107, 2108, 2109, 2110, 2185, 2186, 2187,
                      2188, 2530, 2567, 3285, 3286, 3287, 3299, 3300, 3515, 3587, 3588, 3589, 3590,
                      3944})
            SetText(n, ("<" + std::to_string(n) + ">").c_str());
        // Has to follow the loop, which also writes these five numbers. The placeholders make the
        // inserted value visible: 329 with 5 reads as "learned 5".
        SetText(329, "learned %d");
        SetText(3587, "reset %s");
        SetText(3588, "back %d");
        SetText(3590, "empty %s?");
        SetText(2567, "Captain<war captain>");
        Build();
        PendingSkillSlotReset = -1;
    }
    ~StatusFixture() override {
        // The windows go first, while the bag and links they were built with still exist. BagList
        // is pointed back before bag is freed, and the link tables are restored because their
        // lambdas hold this fixture's address.
        manager.reset();
        own.reset();
        BagList = savedBag;
        bag.reset();
        OptionWindow() = savedOptions;
        SlotHudLinks() = savedSlotHud;
        ItemUseLinks() = savedItemUse;
        HudBuffLinks() = savedBuffs;
        StatusWindowLinks() = savedStatus;
        PremiumServiceFlag = 0;
        PendingSkillSlotReset = -1;
    }

    InterStatus& Status() { return *manager->WindowAs<InterStatus>(InterfaceWindowSlot::kInterStatus); }
    InterStatusReply& Reply() {
        return *manager->WindowAs<InterStatusReply>(InterfaceWindowSlot::kInterStatusReply);
    }
    std::string Field(int n) { return Status().fields[n]->GetText(); }

    // A packet to the status window the way the manager forwards it.
    void ToStatus(PacketWriter& w) {
        // Announces the packet's length while the call runs; the tests with short packets depend
        // on this size.
        const ReceivedPacketScope scope(static_cast<int>(w.Bytes().size()));
        Status().OnMessage(1006, reinterpret_cast<intptr_t>(w.Bytes().data()), 1);
    }
    void ToReply(PacketWriter& w) {
        const ReceivedPacketScope scope(static_cast<int>(w.Bytes().size()));
        Reply().OnMessage(1006, reinterpret_cast<intptr_t>(w.Bytes().data()), 1);
    }

    // The own record's learn entry and invested points (index 0..14 first page, 15..29 second).
    static void PutEntry(CharacterInfo& r, int page, int i, uint16_t skill, uint8_t level,
                         uint8_t flag = 0) {
        // An entry is four bytes: skill id with the low byte first, level, flag. Skill 1101 is
        // 0x044D and is stored as 4D 04.
        uint8_t* b = (page == 0 ? r.pointsBlock : r.skillBlock2) + 4 * i;
        b[0] = static_cast<uint8_t>(skill);
        b[1] = static_cast<uint8_t>(skill >> 8);
        b[2] = level;
        b[3] = flag;
    }
    static void PutInvested(CharacterInfo& r, int index, uint8_t v) {
        // Spreads 15 one-byte values over three words (0..11), a half word (12, 13) and a last
        // byte (14), replacing just the addressed byte. Index 4 lands in the low byte of w[1];
        // index 15 becomes 0 of the second page, the low byte of tailE[0].
        auto set = [v](uint32_t (&w)[3], uint16_t& half, uint8_t& last, int i) {
            if (i < 12)
                w[i / 4] = (w[i / 4] & ~(0xFFu << (8 * (i % 4)))) | (uint32_t{v} << (8 * (i % 4)));
            else if (i < 14)
                half = static_cast<uint16_t>((half & ~(0xFF << (8 * (i - 12)))) | (v << (8 * (i - 12))));
            else
                last = v;
        };
        if (index < 15)
            set(r.tailB, r.tailC, r.tailD, index);
        else
            set(r.tailE, r.tailF, r.tailG, index - 15);
    }

    std::vector<uint8_t>& LastSent() { return sent.back(); }
    static uint32_t Le(const std::vector<uint8_t>& p, int off, int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v |= uint32_t{p[static_cast<size_t>(off + i)]} << (8 * i);
        return v;
    }
};

}  // namespace status_test
