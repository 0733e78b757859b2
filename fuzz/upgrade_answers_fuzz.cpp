// The upgrade answers (81) and the charm replies (145) through the windows that read them: the
// attribute window, the attribute-stone and option charm windows, the aging window and the
// smith's enchant window (every sub-command of its band, and its cash mode), the mixture
// window's ghost and disassembly frames and the soul-stone window, over arbitrary packets of
// exactly the input's length. The first input byte picks the window; the
// rest is the packet. Every window is opened again through its charm whenever an answer closed
// it, so the open windows' tables run; the bag holds an item and a charm to place and mask.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "net/PacketDispatcher.h"
#include "platform/base/MessageBox.h"
#include "windows/interface/IFManager.h"
#include "windows/interface/InterfaceWindows.h"
#include "windows/guild/InterMunpaWearSynthesis.h"
#include "windows/items/BagList.h"
#include "windows/items/CharmWindows.h"
#include "windows/items/InterAttribute.h"
#include "windows/items/InterInventory.h"
#include "windows/items/InterMyAging.h"
#include "windows/npcservice/InterGibo.h"
#include "windows/npcservice/InterNPCEnchant.h"
#include "windows/npcservice/InterSoulStone.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/SlotsInstall.h"

namespace {

constexpr uint16_t kOwnId = 7;
constexpr uint8_t kAttributePick = 0, kStonePick = 1, kOptionPick = 2, kAgingPick = 3,
                  kWearPick = 4, kEnchantPick = 5, kGhostPick = 6, kSoulPick = 7, kPicks = 8;
volatile int64_t gSink;

std::vector<uint8_t> Packet(uint8_t pick, uint16_t opcode, int total) {
    std::vector<uint8_t> p(static_cast<size_t>(total) + 1);
    p[0] = pick;
    p[1] = static_cast<uint8_t>(kOwnId);
    p[3] = static_cast<uint8_t>(opcode);
    p[4] = static_cast<uint8_t>(opcode >> 8);
    p[5] = static_cast<uint8_t>(total - 6);
    p[6] = static_cast<uint8_t>((total - 6) >> 8);
    return p;
}

std::vector<std::vector<uint8_t>> Seeds() {
    std::vector<std::vector<uint8_t>> seeds;
    const struct {
        uint8_t pick;
        std::vector<uint16_t> subs;
    } windows[] = {{kAttributePick, {60, 61, 62, 63, 69, 160, 161, 162, 163, 169}},
                   {kStonePick, {70, 71, 79}},
                   {kOptionPick, {50, 51, 59}},
                   {kAgingPick, {40, 41, 42, 43, 49}},
                   {kWearPick, {120}},
                   {kEnchantPick, {20, 21, 22, 23, 29, 140, 141, 142, 143, 148, 149}},
                   {kGhostPick, {170, 171, 172, 173, 174, 179, 190, 191, 192, 193, 199}},
                   {kSoulPick, {150, 151, 152, 153, 159}}};
    for (const auto& w : windows)
        for (uint16_t sub : w.subs)
            for (uint16_t result : {0, 1, 3, 4, 5, 8, 9, 12, 14, 15, 20, 21, 30, 10001}) {
                auto p = Packet(w.pick, 81, 106);
                p[1 + 6] = static_cast<uint8_t>(sub);
                p[1 + 8] = static_cast<uint8_t>(result);
                p[1 + 9] = static_cast<uint8_t>(result >> 8);
                p[1 + 22] = 6;
                p[1 + 26] = 0xE9;  // item 1001
                p[1 + 27] = 0x03;
                p[1 + 90] = 100;
                p[1 + 98] = 3;
                seeds.push_back(p);
            }
    for (uint8_t pick = 0; pick < kPicks; ++pick)
        for (uint8_t sub : {101, 102, 103, 105, 138, 2, 122, 146}) {
            auto p = Packet(pick, 145, 34);
            p[1 + 6] = sub;
            seeds.push_back(p);
        }
    return seeds;
}

struct Windows {
    Windows() {
        fuzzsupport::QuietWorkingFolder();
        InterfaceWorld().ownId = [] { return static_cast<int>(kOwnId); };
        InstallSlotControls();
        manager = new IFManager;
        inventory = new InterInventory(0, 0, 0, manager);
        attribute = new InterAttribute(manager);
        stone = new InterAttributeJesukbu(manager);
        option = new InterJesukbu(manager);
        aging = new InterMyAging(manager);
        wear = new InterMunpaWearSynthesis(manager);
        enchant = new InterNPCEnchant(manager);
        gibo = new InterGibo(manager);
        soul = new InterSoulStone(manager);
        platform::base::ClearRecordedMessageBoxes();
    }
    IFManager* manager;
    InterInventory* inventory;
    InterAttribute* attribute;
    InterCharmWindow* stone;
    InterCharmWindow* option;
    InterMyAging* aging;
    InterMunpaWearSynthesis* wear;
    InterNPCEnchant* enchant;
    InterGibo* gibo;
    InterSoulStone* soul;
};

Windows& TheWindows() {
    static Windows w;
    return w;
}

// The bag's charm in slot 0 and an item in slot 6, as the answers name them.
void FillBag() {
    if (!BagList)
        return;
    if (!BagList->At(0))
        BagList->InsertSlot(ItemClass::ItemClassFromId(1008000026, 1, 1, 0), 0);
    if (!BagList->At(6))
        BagList->InsertSlot(ItemClass::ItemClassFromId(1001, 2, 1, 6), 6);
    if (!BagList->At(3))
        BagList->InsertSlot(ItemClass::ItemClassFromId(1000000330, 3, 1, 3), 3);
    if (!BagList->At(4))
        BagList->InsertSlot(ItemClass::ItemClassFromId(1000000367, 4, 1, 4), 4);
}

void Reopen(Windows& w) {
    FillBag();
    if (!w.attribute->Shown()) {
        w.attribute->charmMode = 1;
        w.attribute->charmSlot = 0;
        w.attribute->charmList = GridList::kBag;
        w.attribute->ShowAtNpc(0, 0, 0);
    }
    for (InterCharmWindow* c : {w.stone, w.option})
        if (!c->Shown()) {
            c->charmSlot = 0;
            c->charmList = GridList::kBag;
            c->OpenWithCharm();
        }
    if (!w.aging->Shown()) {
        w.aging->charmSlot = 0;
        w.aging->charmList = GridList::kBag;
        w.aging->OpenWithCharm();
    }
    // The enchant window at an NPC, or in cash mode with the bag's charm as its cash item.
    // The ghost and disassembly frames and the soul-stone window, each with its tool.
    if (!w.gibo->GhostShown()) {
        w.gibo->toolSlot = 3;
        w.gibo->OnOpenGranted();
    }
    if (!w.gibo->DisassemblyShown())
        w.gibo->ShowDisassembly(true);
    if (!w.soul->Shown()) {
        w.soul->toolSlot = 4;
        w.soul->OnOpenGranted();
    }
    if (!w.enchant->Shown()) {
        w.enchant->cashSlot = 0;
        w.enchant->cashList = kCashFromBag;
        w.enchant->ShowAtNpc(2, 0, 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::WriteSeedsFromEnvironment(Seeds);
    TheWindows();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 65536)
        return 0;
    Windows& w = TheWindows();
    Reopen(w);
    // The packet in a block of its own size, so a read past its end is caught.
    std::vector<uint8_t> packet(data + 1, data + size);
    const ReceivedPacketScope scope(static_cast<int>(packet.size()));
    const auto param = reinterpret_cast<intptr_t>(packet.data());
    switch (data[0] % kPicks) {
        case kAttributePick: w.attribute->OnMessage(1006, param, 1); break;
        case kStonePick: w.stone->OnMessage(1006, param, 1); break;
        case kOptionPick: w.option->OnMessage(1006, param, 1); break;
        case kWearPick:
            // The guild wear synthesis (sub-command 120) ends the talk on every result.
            if (!w.wear->Shown())
                w.wear->ShowAtNpc(0, true);
            w.wear->OnMessage(1006, param, 1);
            break;
        case kEnchantPick: w.enchant->OnMessage(1006, param, 1); break;
        case kGhostPick: w.gibo->OnMessage(1006, param, 0); break;
        case kSoulPick: w.soul->OnMessage(1006, param, 1); break;
        default: w.aging->OnMessage(1006, param, 1); break;
    }
    int64_t held = w.attribute->itemGrid->CountItems() + w.stone->Grid()->CountItems() +
                   w.option->Grid()->CountItems() + w.aging->materialGrid->CountItems() +
                   w.enchant->itemGrid->CountItems() + w.enchant->stoneGrid->CountItems() +
                   w.gibo->ghostLists[0]->CountItems() + w.gibo->disassemblyLists[0]->CountItems() +
                   w.soul->mainList->CountItems();
    gSink = held;
    return 0;
}
