// The item windows' readers of server packets, over arbitrary packets of exactly the input's
// length. The first input byte picks the window: 0 the inventory (the bag, equipment, options,
// item add, remove and move, blocked, quest, money, weight, redraw and durability messages, the
// item gain, shop trade, item-use, return-charm and small results, the time limits and the pet's
// summon answers),
// 1 its pouch (the pouch answer), 2 the lottery (its draw record, schedule and winner notice),
// 3 the lucky bag (its start and end), 4 the lucky box (the use answer and the prize result),
// 5 the return-charm gate (the saved-place list), 6 the premium charm window (the saved-place
// list, the save and delete answers), 7 the look windows (the hair answer and notice, the dye
// answer and notice, the costume change's extended item-use answer), 8 the pet charm box (the
// box opened with the packet's words as the pet's item use it keeps, the packet read by the
// inventory as the pet's use answer 59, then the box's OK); later item windows add their picks.
// The rest is the packet.
// The lists are emptied every few inputs so that a run does not fill them for good.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "FuzzSupport.h"
#include "net/PacketDispatcher.h"
#include "platform/base/MessageBox.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/items/CInterDye.h"
#include "windows/items/CharmWindows.h"
#include "windows/items/InterChangeLooksPet.h"
#include "windows/items/InterCoatChange.h"
#include "windows/items/InterHairdressing.h"
#include "windows/items/InterInventory.h"
#include "windows/items/InterNameChange.h"
#include "windows/items/InterLottery.h"
#include "windows/items/InterLuckyBox.h"
#include "windows/items/InterPouch.h"
#include "windows/items/ItemResultLinks.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/SlotsInstall.h"
#include "windows/trade/premium/CInterCharm.h"
#include "windows/trade/premium/InterPremiumCharm.h"

namespace {

// Seeds builds sample inputs, and each run turns one input into a bare packet and hands it to one
// window, or to several, as if it had just been received. Every window hangs on one manager built
// once per process, so windows, lists, money and weight carry over from run to run, and an input
// can behave differently after others. After the handlers return, the run reads back the state
// they share, so that bad values left there are touched too. The windows must exist before the
// first packet is handled, which the initialiser sees to.
constexpr uint16_t kOwnId = 7;
// The picks run without gaps from 0 and kPicks is their count, used as the modulus for the first
// input byte. A new pick must take the next number and raise kPicks, or the modulus will never
// reach it.
constexpr uint8_t kInventoryPick = 0, kPouchPick = 1, kLotteryPick = 2, kLuckyBagPick = 3,
                  kLuckyBoxPick = 4, kCharmPick = 5, kPremiumCharmPick = 6, kLooksPick = 7,
                  kJedanbuPick = 8, kPicks = 9;
// Volatile, so the compiler must perform the store and cannot drop the reads of window state that
// feed it.
volatile int64_t gSink;

// Builds the pick byte followed by a zeroed packet of total bytes: a 16-bit id, a 16-bit opcode
// and a 16-bit length, all low byte first. The length leaves out the 6 header bytes, so total must
// be at least 6. For total 2782 it is 2776 (0x0AD8), stored as 0xD8 then 0x0A. As the pick sits in
// front, packet offset n is index 1 + n, which is why the seeds write [1 + n].
std::vector<uint8_t> Packet(uint8_t pick, uint16_t id, uint16_t opcode, int total) {
    std::vector<uint8_t> p(static_cast<size_t>(total) + 1);
    p[0] = pick;
    p[1] = static_cast<uint8_t>(id);
    p[2] = static_cast<uint8_t>(id >> 8);
    p[3] = static_cast<uint8_t>(opcode);
    p[4] = static_cast<uint8_t>(opcode >> 8);
    p[5] = static_cast<uint8_t>(total - 6);
    p[6] = static_cast<uint8_t>((total - 6) >> 8);
    return p;
}

// Stores v low byte first at packet offset at, adding the 1 for the pick byte itself, so callers
// pass plain packet offsets. There is no bounds check: the packet must have been made with a total
// of at least at + 8.
void Put64(std::vector<uint8_t>& p, int at, uint64_t v) {
    for (int i = 0; i < 8; ++i)
        p[static_cast<size_t>(1 + at + i)] = static_cast<uint8_t>(v >> (8 * i));
}

// Each seed has the size and opcode of one message and a few fields filled in, with the rest left
// zero. This gives mutation a start beyond the opcode and length tests, which random bytes would
// rarely pass.
std::vector<std::vector<uint8_t>> Seeds() {
    std::vector<std::vector<uint8_t>> seeds;
    auto bag = Packet(kInventoryPick, kOwnId, kBagContentsOpcode, kBagContentsSize);
    // Slots are written 88 bytes apart from offset 14, with the 64-bit item number at +8 and a
    // count byte at +16. The second slot's item therefore lands at 14 + 88 + 8 = 110.
    Put64(bag, 14 + 8, 2001);
    bag[1 + 14 + 16] = 5;
    Put64(bag, 14 + 88 + 8, 1001);
    bag[1 + 14 + 88 + 16] = 1;
    bag[1 + 10] = 2;
    seeds.push_back(bag);
    // The id 40014 is 40000 + 2 * 7, the pet id belonging to kOwnId; the last seed forms it by the
    // same sum. The same opcode with this id and the pet size seeds the pet's bag instead of the
    // player's.
    auto pet = Packet(kInventoryPick, 40014, kBagContentsOpcode, kPetBagContentsSize);
    Put64(pet, 14 + 8, 2001);
    pet[1 + 14 + 16] = 2;
    seeds.push_back(pet);
    // The body of 2772 bytes is 21 entries of 132. The item goes into the second entry, at 10 +
    // 132, and the first stays empty.
    auto equip = Packet(kInventoryPick, kOwnId, 160, 10 + 2772);
    equip[1 + 6] = 1;
    equip[1 + 10] = kOwnId;
    Put64(equip, 10 + 132 + 8, 10300001);
    equip[1 + 10 + 132 + 16] = 1;
    seeds.push_back(equip);
    auto add = Packet(kInventoryPick, kOwnId, 35, 102);
    add[1 + 6] = 1;
    Put64(add, 18, 2001);
    add[1 + 26] = 3;
    add[1 + 34] = 1;
    add[1 + 35] = 4;
    seeds.push_back(add);
    auto remove = Packet(kInventoryPick, kOwnId, 34, 30);
    remove[1 + 6] = 1;
    remove[1 + 18] = 2;
    seeds.push_back(remove);
    auto lay = Packet(kInventoryPick, kOwnId, 27, 130);
    lay[1 + 6] = 1;
    lay[1 + 10] = 1, lay[1 + 11] = 1, lay[1 + 12] = 0, lay[1 + 13] = 3, lay[1 + 14] = 1;
    seeds.push_back(lay);
    auto blocked = Packet(kInventoryPick, kOwnId, 38, 9 + 28);
    blocked[1 + 6] = 1;
    blocked[1 + 7] = 2;
    seeds.push_back(blocked);
    auto quest = Packet(kInventoryPick, kOwnId, 129, 10 + 40);
    quest[1 + 6] = 2;
    Put64(quest, 10 + 8, 890000001);
    quest[1 + 10 + 16] = 1;
    seeds.push_back(quest);
    auto one = Packet(kInventoryPick, kOwnId, 130, 24);
    Put64(one, 14, 890000001);
    one[1 + 22] = 2;
    seeds.push_back(one);
    auto money = Packet(kInventoryPick, kOwnId, 124, 22);
    money[1 + 6] = 100, money[1 + 14] = 120, money[1 + 18] = 100;
    seeds.push_back(money);
    // These three carry nothing past the header but zeros, and the first is a header alone, the
    // shortest packet a run accepts.
    seeds.push_back(Packet(kInventoryPick, kOwnId, 108, 6));
    seeds.push_back(Packet(kInventoryPick, kOwnId, 118, 6 + 15 * 88));
    seeds.push_back(Packet(kInventoryPick, kOwnId, kDurabilityAnswerOpcode, 36));
    auto gain = Packet(kInventoryPick, kOwnId, 13, 121);
    gain[1 + 6] = 1;
    Put64(gain, 18, 2001);
    gain[1 + 26] = 3, gain[1 + 34] = 1, gain[1 + 35] = 6;
    seeds.push_back(gain);
    auto trade = Packet(kInventoryPick, kOwnId, 147, 138);
    trade[1 + 6] = 1, trade[1 + 10] = 1;
    Put64(trade, 14, 2001);
    trade[1 + 22] = 2, trade[1 + 62] = 1, trade[1 + 63] = 7;
    seeds.push_back(trade);
    auto use = Packet(kInventoryPick, kOwnId, 59, 30);
    use[1 + 6] = 1;
    Put64(use, 10, 2001);
    use[1 + 18] = 0x81, use[1 + 22] = 2;
    seeds.push_back(use);
    auto charm = Packet(kInventoryPick, kOwnId, 4104, 34);
    charm[1 + 6] = 1;
    Put64(charm, 18, 1007000002);
    seeds.push_back(charm);
    // One loop serves three opcodes, as their seeds share a 10-byte layout. The byte 0xFF at
    // offset 6 tries a value far from the small results used elsewhere.
    for (uint16_t opcode : {327, 6423, 4178}) {
        auto small = Packet(kInventoryPick, kOwnId, opcode, 10);
        small[1 + 6] = 0xFF;
        seeds.push_back(small);
    }
    auto ticket = Packet(kInventoryPick, kOwnId, 6400, 14);
    Put64(ticket, 6, 1000000771);
    seeds.push_back(ticket);
    auto ungsingu = Packet(kInventoryPick, kOwnId, 6368, 30);
    ungsingu[1 + 6] = 3, ungsingu[1 + 26] = 9;
    seeds.push_back(ungsingu);
    // Two entries of 24 bytes follow an 18-byte start, with the item number at +4 in each, so the
    // numbers sit at 22 and 46 and the packet is 66 bytes long.
    auto limits = Packet(kInventoryPick, kOwnId, 5652, 10 + 8 + 2 * 24);
    limits[1 + 6] = 1, limits[1 + 10] = 1, limits[1 + 14] = 2;
    Put64(limits, 18 + 4, 2001);
    Put64(limits, 18 + 24 + 4, 1001);
    seeds.push_back(limits);
    auto summon = Packet(kInventoryPick, kOwnId, 4177, 14);
    summon[1 + 10] = 1;
    seeds.push_back(summon);
    for (uint8_t result : {1, 3}) {
        auto answer = Packet(kPouchPick, kOwnId, kPouchAnswerOpcode, 10);
        answer[1 + 6] = result;
        seeds.push_back(answer);
    }
    // The three kinds all fit in one byte, so the cast at offset 12 loses nothing.
    for (uint16_t kind : {160, 176, 192}) {
        auto draw = Packet(kLotteryPick, kOwnId, lottery::kInfoAnswer, 6 + lottery::kRecordSize);
        draw[1 + 8] = 40, draw[1 + 10] = 6;
        draw[1 + 12] = static_cast<uint8_t>(kind);
        Put64(draw, 30, 0x7F);
        Put64(draw, 38, 2000000000);
        seeds.push_back(draw);
    }
    auto schedule = Packet(kLotteryPick, kOwnId, lottery::kScheduleMessage, 6 + 64);
    schedule[1 + 6] = 2, schedule[1 + 10] = 7;
    seeds.push_back(schedule);
    auto exchange = Packet(kLotteryPick, kOwnId, lottery::kExchangeRequest, 26);
    seeds.push_back(exchange);
    auto winner = Packet(kLotteryPick, kOwnId, lottery::kWinnerMessage, 54);
    Put64(winner, 22, lottery::kTicketItemId);
    Put64(winner, 30, 2000000000);
    winner[1 + 46] = 100;
    seeds.push_back(winner);
    for (uint16_t opcode : {luckybox::kBagStart, luckybox::kBagEnd})
        seeds.push_back(Packet(kLuckyBagPick, kOwnId, opcode, 6));
    auto result = Packet(kLuckyBoxPick, kOwnId, luckybox::kUseResult, 40);
    Put64(result, 10, luckybox::kGoldenKey);
    result[1 + 18] = 44;
    seeds.push_back(result);
    auto prize = Packet(kLuckyBoxPick, kOwnId, luckybox::kPrizeResult, 46);
    Put64(prize, 22, luckybox::kBoxItem);
    Put64(prize, 30, 2001);
    seeds.push_back(prize);
    // Both charm windows read the same list, so one layout is seeded under each pick: a count of 2
    // at offset 6, then 33-byte records from offset 8, each with a number first and its name at
    // +2. The second record's name thus starts at 8 + 33 + 2 = 43.
    for (uint8_t pick : {kCharmPick, kPremiumCharmPick}) {
        auto places = Packet(pick, kOwnId, 4107, 8 + 2 * 33);
        places[1 + 6] = 2;
        places[1 + 8] = 10, places[1 + 10] = 'S';
        places[1 + 8 + 33] = 40, places[1 + 8 + 33 + 2] = 'P';
        seeds.push_back(places);
    }
    for (uint16_t opcode : {4109, 4111}) {
        auto result = Packet(kPremiumCharmPick, kOwnId, opcode, 25);
        result[1 + 6] = 1, result[1 + 8] = 12, result[1 + 10] = 'H';
        seeds.push_back(result);
    }
    for (uint16_t opcode : {5640, 4113}) {
        auto answer = Packet(kLooksPick, kOwnId, opcode, 30);
        answer[1 + 6] = 1, answer[1 + 8] = 21, answer[1 + 28] = 11;
        seeds.push_back(answer);
    }
    auto notice = Packet(kLooksPick, 0, 5641, 11);
    notice[1 + 6] = 30, notice[1 + 8] = 1, notice[1 + 9] = 40;
    seeds.push_back(notice);
    auto dye = Packet(kLooksPick, 0, 4114, 10);
    dye[1 + 6] = 30, dye[1 + 9] = 0xFC;
    seeds.push_back(dye);
    // The costume answer: flags 3, the item, a slot, one slot, one costume, the result.
    auto coat = Packet(kLooksPick, kOwnId, 225, 6 + 28);
    coat[1 + 6] = 3;
    Put64(coat, 8, 1008000020);
    coat[1 + 18] = 1, coat[1 + 20] = 6, coat[1 + 22] = 1;
    Put64(coat, 24, 2005000001234);
    seeds.push_back(coat);
    auto petAnswer = Packet(kLooksPick, 0, 4187, 30);
    petAnswer[1 + 6] = 1, petAnswer[1 + 8] = 5, petAnswer[1 + 28] = 2;
    seeds.push_back(petAnswer);
    // The bytes 0x60 and 0x9C make 0x9C60, or 40032, an id in the same range above 40000 as the
    // pet's 40014.
    auto petNotice = Packet(kLooksPick, 0, 4188, 12);
    petNotice[1 + 6] = 0x60, petNotice[1 + 7] = 0x9C, petNotice[1 + 10] = 3;
    seeds.push_back(petNotice);
    auto usable = Packet(kLooksPick, 0, 12404, 38);
    Put64(usable, 10, 1008000126);
    usable[1 + 34] = 1;
    seeds.push_back(usable);
    auto talk = Packet(kLooksPick, kOwnId, 145, 14);
    talk[1 + 6] = 47, talk[1 + 10] = 47;
    seeds.push_back(talk);
    auto check = Packet(kLooksPick, 0, 57, 25);
    check[1 + 6] = 1, check[1 + 10] = 'N', check[1 + 11] = 'e', check[1 + 12] = 'w';
    seeds.push_back(check);
    auto change = Packet(kLooksPick, 0, 5656, 33);
    change[1 + 6] = 1, change[1 + 18] = 'N';
    seeds.push_back(change);
    // The pet's use answer of the pet charm 1008000102 (the pet's header), the count left 0.
    auto petUse = Packet(kJedanbuPick, kOwnId * 2 + 40000, 59, 30);
    petUse[1 + 6] = 1, petUse[1 + 7] = 3;
    Put64(petUse, 10, 1008000102);
    petUse[1 + 18] = 1;
    seeds.push_back(petUse);
    return seeds;
}

// Owns one of each window for the life of the process; nothing deletes them. The own-id hook and
// the slot controls are put in place before any window is built, and the manager comes before the
// windows because each constructor takes it. The pouch has no member here: it is reached through
// the inventory.
struct Windows {
    Windows() {
        fuzzsupport::QuietWorkingFolder();
        InterfaceWorld().ownId = [] { return static_cast<int>(kOwnId); };
        InstallSlotControls();
        manager = new IFManager;
        inventory = new InterInventory(0, 0, 0, manager);
        lottery = new InterLottery(manager);
        luckyBag = new InterLuckyBag(manager);
        luckyBox = new InterLuckyBox(manager);
        charm = new CInterCharm(manager);
        premium = new InterPremiumCharm(manager, 0);
        hair = new InterHairdressing(manager);
        dye = new CInterDye(manager);
        coat = new InterCoatChange(manager);
        petLook = new InterChangeLooksPet(manager);
        nameChange = new InterNameChange(manager);
        jedanbu = new InterJedanbu(manager);
        // Comes last, so message boxes recorded while the windows were being built are not kept
        // into the runs.
        platform::base::ClearRecordedMessageBoxes();
    }
    IFManager* manager;
    InterInventory* inventory;
    InterLottery* lottery;
    InterLuckyBag* luckyBag;
    InterLuckyBox* luckyBox;
    CInterCharm* charm;
    InterPremiumCharm* premium;
    InterHairdressing* hair;
    CInterDye* dye;
    InterCoatChange* coat;
    InterChangeLooksPet* petLook;
    InterNameChange* nameChange;
    InterJedanbu* jedanbu;
};

// A function-local static, built on the first call and shared by every later one.
Windows& TheWindows() {
    static Windows w;
    return w;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::WriteSeedsFromEnvironment(Seeds);
    // Builds the windows now, so that their construction is not counted as part of the first
    // input.
    TheWindows();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Seven bytes are the pick and a full 6-byte header, so handlers may read the id, opcode and
    // length without a test of their own. Everything after the header may be absent, and the
    // length field may disagree with the real size.
    if (size < 7 || size > 65536)
        return 0;
    Windows& w = TheWindows();
    // The packet in a block of its own size, so a read past its end is caught.
    std::vector<uint8_t> packet(data + 1, data + size);
    // OnMessage receives only a pointer, so the real size travels through this scope object. It
    // has to stay alive until the last handler below has returned.
    const ReceivedPacketScope scope(static_cast<int>(packet.size()));
    const auto param = reinterpret_cast<intptr_t>(packet.data());
    // The modulus lets every byte value name a window: 9 is the inventory again, and 255 gives 255
    // % 9 = 3, the lucky bag.
    switch (data[0] % kPicks) {
        case kPouchPick:
            // The pouch pointer belongs to the inventory and can be null, in which case the input
            // does nothing here.
            if (w.inventory->pouch)
                w.inventory->pouch->OnMessage(1006, param, 1);
            break;
        case kLotteryPick:
            // Receive's copy, which the lottery reads.
            w.lottery->OnMessage(1006, param, 0);
            break;
        case kLuckyBagPick:
            w.luckyBag->OnMessage(1006, param, 1);
            break;
        case kLuckyBoxPick:
            w.luckyBox->OnMessage(1006, param, 0);
            break;
        case kCharmPick:
            w.charm->OnSavedPlaces(packet.data(), static_cast<int>(packet.size()));
            break;
        case kPremiumCharmPick:
            // The same bytes go in twice, first straight to the list reader whatever their opcode,
            // then as an ordinary message, where the window chooses by opcode.
            w.premium->LoadSavedPlaces(packet.data(), static_cast<int>(packet.size()));
            w.premium->OnMessage(1006, param, 1);
            break;
        case kLooksPick:
            // All five windows see each packet, so each must also cope with the opcodes meant for
            // the other four.
            w.hair->OnMessage(1006, param, 1);
            w.dye->OnMessage(1006, param, 1);
            w.coat->OnMessage(1006, param, 1);
            w.petLook->OnMessage(1006, param, 1);
            w.nameChange->OnMessage(1006, param, 1);
            break;
        case kJedanbuPick: {
            // The pet's state is set again on each run with this pick, so the box does not depend
            // on what an earlier input left there.
            OwnPetOutFlag = 1;
            std::snprintf(OwnPetInfo().name, sizeof OwnPetInfo().name, "%s", "Pet");
            // Zeroed first, so a packet shorter than the array leaves the remaining words 0. Bytes
            // are joined low byte first from the header on: 4E 9C 3B 00 gives words[0] =
            // 0x003B9C4E.
            uint32_t words[kJedanbuPayloadWords] = {};
            for (size_t i = 0; i < sizeof words && i < packet.size(); ++i)
                words[i / 4] |= static_cast<uint32_t>(packet[i]) << (8 * (i % 4));
            // The order matters: the box must hold its words before the inventory reads the
            // answer, and the OK comes last so that it acts on the state both have left.
            w.jedanbu->Open(words);
            w.inventory->OnMessage(1006, param, 1);
            w.jedanbu->OnMessage(1012, 108, 0);
            break;
        }
        default:
            w.inventory->OnMessage(1006, param, 1);
            break;
    }
    // Widened to 64 bits before adding, so extreme money and weight values from a packet do not
    // overflow the sum.
    int64_t held = static_cast<int64_t>(InventoryMoney) + InventoryWeight;
    for (ListCtrl* list : {EquipList, BagList, QuestItemList, SecondEquipList})
        if (list)
            held += list->CountItems();
    // Reads the first character of each saved name, which is 0 for an empty one.
    for (const char* name : w.manager->m_szSavedPlaceNames)
        held += name[0];
    gSink = held;
    static unsigned runs = 0;
    // Clears on the 64th, 128th and later multiples, so up to 63 earlier inputs can shape what the
    // lists hold. Only these four lists are emptied; money, weight and the windows' own fields
    // stay.
    if (++runs % 64 == 0)
        for (ListCtrl* list : {EquipList, BagList, QuestItemList, SecondEquipList})
            if (list)
                list->Clear();
    return 0;
}
