// The upgrade answers (81) and the charm replies (145) through the windows that read them: the
// attribute window, the attribute-stone and option charm windows, the aging window and the
// smith's enchant window (every sub-command of its band, and its cash mode), the smith's three
// costume windows (sub-commands 210 to 219, with their negative results), the NPC aging
// window, the combination window, the pet enchant and pet item-use windows, the accessory
// upgrade and disassembly windows, the mixture window's ghost and disassembly frames, the
// soul-stone window, the manufacture union (its answers as the dispatcher delivers them) and
// the craft profession window's answer (5945), over
// arbitrary packets of exactly the input's length. The first input byte picks the window; the
// rest is the packet. Every window is opened again through its charm whenever an answer closed
// it, so the open windows' tables run; the bag holds an item and a charm to place and mask.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "net/PacketDispatcher.h"
#include "platform/base/MessageBox.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/social/guild/InterMunpaWearSynthesis.h"
#include "windows/items/BagList.h"
#include "windows/items/CharmWindows.h"
#include "windows/items/InterAttribute.h"
#include "windows/items/InterInventory.h"
#include "windows/items/InterMyAging.h"
#include "windows/npcservice/InterGibo.h"
#include "windows/npcservice/InterNPCAging.h"
#include "windows/npcservice/InterNPCEnchant.h"
#include "windows/npcservice/InterNPCPetEnchant.h"
#include "windows/npcservice/InterNPCPetYongmuldan.h"
#include "windows/npcservice/InterNPC_ACCDisassemble.h"
#include "windows/npcservice/InterNPC_ACCUpgrade.h"
#include "windows/npcservice/InterNPC_COSTUME.h"
#include "windows/npcservice/InterNPCcollate.h"
#include "windows/npcservice/InterNPCManufactureUnion.h"
#include "windows/npcservice/InterNpcManufacture.h"
#include "windows/npcservice/InterSoulStone.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/SlotsInstall.h"

namespace {

constexpr uint16_t kOwnId = 7;
constexpr uint8_t kAttributePick = 0, kStonePick = 1, kOptionPick = 2, kAgingPick = 3,
                  kWearPick = 4, kEnchantPick = 5, kCostumeUpgradePick = 6,
                  kCostumeDisassemblePick = 7, kCostumeTransferPick = 8, kNpcAgingPick = 9,
                  kPetEnchantPick = 10, kAccUpgradePick = 11, kAccDisassemblePick = 12,
                  kCollatePick = 13, kGhostPick = 14, kSoulPick = 15, kUnionPick = 16,
                  kProfessionPick = 17, kPetYongmuldanPick = 18, kPicks = 19;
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
                   {kCostumeUpgradePick, {210, 211, 212, 213, 217}},
                   {kCostumeDisassemblePick, {210, 211, 218}},
                   {kCostumeTransferPick, {210, 212, 214, 215, 219}},
                   {kNpcAgingPick, {10, 11, 12, 13, 19}},
                   {kPetEnchantPick, {100, 101, 102, 103, 109}},
                   {kAccUpgradePick, {200, 201, 202, 203, 204, 205}},
                   {kAccDisassemblePick, {206, 207, 208}},
                   {kCollatePick, {30, 32, 39}},
                   {kGhostPick, {170, 171, 172, 173, 174, 179, 190, 191, 192, 193, 199}},
                   {kSoulPick, {150, 151, 152, 153, 159}},
                   {kUnionPick, {80, 81, 82, 83, 85, 89}},
                   {kPetYongmuldanPick, {110, 112, 113, 119}}};
    for (const auto& w : windows)
        for (uint16_t sub : w.subs)
            for (uint16_t result : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                                    21, 30, 100,
                                    321, 941, 10001, 65536 - 10, 65536 - 23, 65536 - 30,
                                    65536 - 45, 0xFFFF}) {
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
    for (int8_t result : {-1, 0, 1, 2, 3, 7}) {
        auto p = Packet(kProfessionPick, kCraftProfessionResultOpcode, 7);
        p[1 + 6] = static_cast<uint8_t>(result);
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
        costumeUpgrade = new InterNPC_COSTUME_Upgrade(manager);
        costumeDisassemble = new InterNPC_COSTUME_Disassemble(manager);
        costumeTransfer = new InterNPC_COSTUME_Transference(manager);
        npcAging = new InterNPCAging(manager);
        petEnchant = new InterNPCPetEnchant(manager);
        accUpgrade = new InterNPC_ACCUpgrade(manager);
        accDisassemble = new InterNPC_ACCDisassemble(manager);
        collate = new InterNPCcollate(manager);
        gibo = new InterGibo(manager);
        soul = new InterSoulStone(manager);
        craftUnion = new InterNPCManufactureUnion(manager);
        profession = new InterNpcManufacture(manager);
        petYongmuldan = new InterNPCPetYongmuldan(manager);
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
    CostumeWindow* costumeUpgrade;
    CostumeWindow* costumeDisassemble;
    CostumeWindow* costumeTransfer;
    InterNPCAging* npcAging;
    InterNPCPetEnchant* petEnchant;
    InterNPC_ACCUpgrade* accUpgrade;
    InterNPC_ACCDisassemble* accDisassemble;
    InterNPCcollate* collate;
    InterGibo* gibo;
    InterSoulStone* soul;
    InterNPCManufactureUnion* craftUnion;
    InterNpcManufacture* profession;
    InterNPCPetYongmuldan* petYongmuldan;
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
    // The costume windows act only while shown; their warning boxes hold nothing of the answers.
    for (CostumeWindow* c : {w.costumeUpgrade, w.costumeDisassemble, w.costumeTransfer})
        if (!c->Shown())
            c->ShowAtNpc(2, 0, 0);
    if (!w.npcAging->Shown())
        w.npcAging->ShowAtNpc(2, 0, 0);
    if (!w.petEnchant->Shown())
        w.petEnchant->ShowAtNpc(2, 0, 0);
    if (!w.accUpgrade->Shown())
        w.accUpgrade->ShowAtNpc(2, 0, 0);
    if (!w.accDisassemble->Shown())
        w.accDisassemble->ShowAtNpc(2, 0, 0);
    if (!w.collate->Shown())
        w.collate->ShowAtNpc(2, 0, 0);
    if (!w.craftUnion->Shown())
        w.craftUnion->ShowAtNpc(2, 0, 0, 1);
    if (!w.profession->Shown())
        w.profession->ShowAtNpc(2, 1, 0, 0);
    // The profession's answers end the talk: the next one may ask again.
    w.manager->m_bNpcTalkPending = 0;
    if (!w.petYongmuldan->Shown())
        w.petYongmuldan->ShowAtNpc(2, 0, 0);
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
        case kCostumeUpgradePick: w.costumeUpgrade->OnMessage(1006, param, 1); break;
        case kCostumeDisassemblePick: w.costumeDisassemble->OnMessage(1006, param, 1); break;
        case kCostumeTransferPick: w.costumeTransfer->OnMessage(1006, param, 1); break;
        case kNpcAgingPick: w.npcAging->OnMessage(1006, param, 1); break;
        case kPetEnchantPick: w.petEnchant->OnMessage(1006, param, 1); break;
        case kAccUpgradePick: w.accUpgrade->OnMessage(1006, param, 1); break;
        case kAccDisassemblePick: w.accDisassemble->OnMessage(1006, param, 1); break;
        case kCollatePick: w.collate->OnMessage(1006, param, 1); break;
        case kGhostPick: w.gibo->OnMessage(1006, param, 0); break;
        case kSoulPick: w.soul->OnMessage(1006, param, 1); break;
        case kUnionPick: w.craftUnion->OnMessage(1006, param, 0); break;
        case kProfessionPick: w.profession->OnMessage(1006, param, 0); break;
        case kPetYongmuldanPick: w.petYongmuldan->OnMessage(1006, param, 1); break;
        default: w.aging->OnMessage(1006, param, 1); break;
    }
    int64_t held = w.attribute->itemGrid->CountItems() + w.stone->Grid()->CountItems() +
                   w.option->Grid()->CountItems() + w.aging->materialGrid->CountItems() +
                   w.enchant->itemGrid->CountItems() + w.enchant->stoneGrid->CountItems() +
                   w.npcAging->materialGrid->CountItems() + w.petEnchant->itemGrid->CountItems() +
                   w.accUpgrade->commonGrid->CountItems() +
                   w.accDisassemble->accessoryGrid->CountItems() +
                   w.collate->materialGrid->CountItems() +
                   w.gibo->ghostLists[0]->CountItems() + w.gibo->disassemblyLists[0]->CountItems() +
                   w.soul->mainList->CountItems() + w.petYongmuldan->petItemGrid->CountItems() +
                   w.petYongmuldan->extraGrid->CountItems();
    for (ListCtrl* g : w.craftUnion->materials)
        held += g->CountItems();
    for (CostumeWindow* c : {w.costumeUpgrade, w.costumeDisassemble, w.costumeTransfer})
        for (int list = 145; list <= 151; ++list)
            if (ListCtrl* g = c->GridOf(list))
                held += g->CountItems();
    gSink = held;
    return 0;
}
