// The interface manager's own reader of server messages and the exit dialog's reading of the
// exit answer, over arbitrary packets of exactly the input's length: the record lists with any
// counts, every opcode cut short, ids of the own character, its pets and others. The first
// input byte picks the reader; the rest is the packet. Picks 2, 4 and 6 are the HUD's readers
// (its gauges, notices and item notices), the notice container's coded notice commands (the
// rest is the command text) and the draw box's draw messages; pick 8 is the notice container's
// own server notices (player count, event times and state). Pick 10 is the bag list's reader of
// the own bag (113), whose rebuild of the quick bar runs over the HUD's slot grids; the quick
// bar's own messages (4120, 8497, the pet states, the older result 25) go through pick 2 and
// the manager's action messages (8496, 15, 61, 121, 25, 213, 5897) through pick 0. Pick 11 is
// the escape dialog's answer; the HUD's pick also reads the PK-mode, look-around and play-time
// answers. Pick 12 is the HUD's buff messages (135, 138, 142, 323, 4233..4237, the 225 answers)
// over its real slot grids, with the rest also read as an extended item-use block; the benefit
// state (249) is the manager's own.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "devserver/ByteIo.h"
#include "devserver/Protocol.h"
#include "net/PacketDispatcher.h"
#include "ui/NoticeChat.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/IFManager.h"
#include "windows/hud/EventBoxes.h"
#include "windows/hud/HudActions.h"
#include "windows/hud/InterEscape.h"
#include "windows/hud/InterExit.h"
#include "windows/hud/InterMAIN.h"
#include "windows/hud/InterNotice.h"
#include "windows/items/BagList.h"
#include "windows/items/InterInventory.h"
#include "windows/items/ItemUseArgs.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/SlotsInstall.h"

namespace {

constexpr int kOwnId = 7;
constexpr uint8_t kServerNoticePick = 8;
constexpr uint8_t kBagPick = 10;
constexpr uint8_t kEscapePick = 11;
constexpr uint8_t kBuffPick = 12;
volatile int64_t gSink;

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

std::vector<std::vector<uint8_t>> Seeds() {
    std::vector<std::vector<uint8_t>> seeds;
    for (uint16_t opcode : {100, 5669}) {
        auto p = Packet(0, 0, opcode, 10 + 280 + 84);
        p[7] = 2;                        // two records
        p[11] = kOwnId;                  // the own character
        p[1 + 290] = 0x40, p[1 + 291] = 0x9C;  // 40000: a pet
        seeds.push_back(p);
    }
    for (auto [opcode, size] : {std::pair{105, 36}, {106, 38}, {107, 672}, {108, 90},
                                {118, 2646}, {119, 8}, {126, 7}, {134, 10}, {5665, 36},
                                {5666, 38}, {5667, 672}, {5668, 290}})
        seeds.push_back(Packet(0, kOwnId, static_cast<uint16_t>(opcode), size));
    auto full = Packet(0, 0, 160, 10 + 2772);
    full[7] = 1;
    full[11] = kOwnId;
    seeds.push_back(full);
    for (uint8_t type : {1, 2, 4}) {
        auto answer = Packet(1, kOwnId, 4, 70);
        answer[7] = type;
        seeds.push_back(answer);
    }
    for (auto [opcode, size] : {std::pair{105, 36}, {106, 46}, {107, 672}, {126, 8},
                                {4238, 18}, {5909, 14}, {5960, 10}, {5984, 30}, {6354, 14},
                                {20480, 86}, {20480, 48}, {4118, 8}, {6356, 10}, {6356, 14},
                                {6419, 14 + 15 * 88}}) {
        auto p = Packet(2, kOwnId, static_cast<uint16_t>(opcode), size);
        if (opcode == 20480)
            p[7] = size == 86 ? 1 : 2;  // a queued and a coded notice
        if (opcode == 6419) {
            p[7] = 1;                    // result 1 with a record of a counted item
            p[15] = 0xE4, p[16] = 0xC8, p[17] = 0x10;  // 1100004
        }
        seeds.push_back(p);
    }
    for (const char* command : {"\x08      1      1\x05hello", "\x01      0     30      8\x02hi",
                                "\x08      3    500      0\x03hey", "\x08      4      5"}) {
        std::vector<uint8_t> c = {4};
        c.insert(c.end(), command, command + std::strlen(command));
        seeds.push_back(c);
    }
    for (uint16_t opcode : {5708, 5709, 5712, 5974, 5976})
        seeds.push_back(Packet(6, kOwnId, opcode, opcode == 5708 ? 46 : 6));
    // The notice container's server notices as the development server writes them.
    auto notice = [](uint16_t opcode, std::initializer_list<uint32_t> words) {
        devserver::Bytes payload;
        devserver::ByteWriter w(payload);
        for (uint32_t v : words)
            w.U32(v);
        std::vector<uint8_t> seed = {kServerNoticePick};
        const devserver::Bytes p = devserver::MakeGamePacket(kOwnId, opcode, payload);
        seed.insert(seed.end(), p.begin(), p.end());
        return seed;
    };
    // The own bag: the potion in slot 0, a stack in slot 1.
    auto bag = Packet(kBagPick, kOwnId, 113, kBagContentsSize);
    bag[1 + 14 + 8] = 0xD1, bag[1 + 14 + 9] = 0x07, bag[1 + 14 + 16] = 5;
    bag[1 + 14 + 88 + 8] = 0xE9, bag[1 + 14 + 88 + 9] = 0x03, bag[1 + 14 + 88 + 16] = 1;
    seeds.push_back(bag);
    // The quick bar's messages: a registration, an item cool-down, the pet states, the older
    // result on slot 1.
    for (auto [opcode, size] : {std::pair{4120, 19}, {8497, 22}, {4181, 10}, {4177, 10},
                                {4178, 10}, {25, 22}}) {
        auto p = Packet(2, kOwnId, static_cast<uint16_t>(opcode), size);
        if (opcode == 4120)
            p[1 + 6] = 0xD1, p[1 + 7] = 0x07, p[1 + 16] = 1;
        if (opcode == 8497)
            p[1 + 10] = 0xD1, p[1 + 11] = 0x07;
        if (opcode == 25)
            p[1 + 6] = 1, p[1 + 12] = 5;
        seeds.push_back(p);
    }
    for (auto [opcode, size] : {std::pair{8496, 10}, {15, 22}, {61, 18}, {121, 22}, {25, 22},
                                {213, 14}, {5897, 40}}) {
        auto p = Packet(0, kOwnId, static_cast<uint16_t>(opcode), size);
        p[1 + 6] = opcode == 5897 ? 3 : 1;  // the event's start carries a time and a text
        seeds.push_back(p);
    }
    seeds.push_back(notice(NoticeOpcode::kServerPlayers, {3}));
    seeds.push_back(notice(NoticeOpcode::kEventTimes, {5, 30}));
    seeds.push_back(notice(NoticeOpcode::kEventState, {1, 2}));
    for (auto [opcode, size] : {std::pair{135, 30}, {135, 52}, {138, 30}, {142, 30}, {323, 23},
                                {4233, 14}, {4234, 50}, {4235, 18}, {4236, 90}, {4237, 62},
                                {225, 20}}) {
        auto p = Packet(kBuffPick, kOwnId, static_cast<uint16_t>(opcode), size);
        p[7] = 1;
        p[11] = 1;
        seeds.push_back(p);
    }
    auto benefit = Packet(0, kOwnId, 249, 16);
    benefit[7] = 1;
    benefit[12] = 69;
    seeds.push_back(benefit);
    for (uint8_t result : {1, 2, 32}) {
        auto answer = Packet(kEscapePick, kOwnId, kEscapeAnswerOpcode, kEscapeAnswerSize);
        answer[7] = 1;
        answer[8] = result;
        answer[9] = 100;
        seeds.push_back(answer);
    }
    return seeds;
}

struct Manager {
    Manager() {
        fuzzsupport::QuietWorkingFolder();
        InterfaceWorld().ownId = [] { return kOwnId; };
        HudActions().playerExists = [] { return true; };
        // The HUD's quick bar and the bag list are slot grids.
        InstallSlotControls();
        manager = new IFManager;
        bag = new InterInventory(0, 0, 0, manager);
        escape = new InterEscape(manager);
        exitDialog = new InterExit(manager);
        hud = new InterMAIN(0, 0, 0, manager);
        notice = new InterNotice(manager);
        drawBox = new InterCatcher(manager);
    }
    IFManager* manager;
    InterExit* exitDialog;
    InterMAIN* hud;
    InterNotice* notice;
    InterCatcher* drawBox;
    InterInventory* bag;
    InterEscape* escape;
};

Manager& TheManager() {
    static Manager m;
    return m;
}

// The HUD's, the notice container's and the draw box's readers; false for the manager's picks.
uint16_t U16At(const uint8_t* p, int at) {
    return static_cast<uint16_t>(p[at] | p[at + 1] << 8);
}

bool RunWindowReaders(Manager& m, uint8_t pick, uint8_t* packet, int length) {
    switch (pick) {
        case 2:
            if (length < 6)
                return true;
            m.hud->OnMessage(1006, reinterpret_cast<intptr_t>(packet), 1);
            if (U16At(packet, 2) == 25)
                m.hud->OnQuickSlotResult(packet, length);
            // One notice on show at a time; the queue does not grow from run to run.
            m.hud->ShowNextNotice();
            m.hud->m_vecItemNotice.clear();
            m.hud->ShowNextNotice();
            return true;
        case 4:
            m.notice->RunCommand(ReadNoticeCommand(packet, static_cast<size_t>(length)));
            if (m.notice->chat)
                m.notice->chat->ClearNotices();
            return true;
        case 6:
            if (length < 6)
                return true;
            m.drawBox->OnMessage(1006, reinterpret_cast<intptr_t>(packet), 0);
            return true;
        case kBuffPick: {
            ItemUseArgs args;
            gSink = args.Read(packet, length) ? args.result : 0;
            if (length < 6)
                return true;
            m.hud->OnMessage(1006, reinterpret_cast<intptr_t>(packet), 1);
            // The lists do not fill up from run to run.
            for (INTERBASE* list : {BuffList, m.hud->m_pDebuffList})
                if (auto* grid = dynamic_cast<ListCtrl*>(list))
                    grid->Clear();
            return true;
        }
        case kEscapePick:
            if (length < 6)
                return true;
            // Open, so that every answer reaches its stage change.
            m.escape->SetStage(1, 0);
            m.escape->OnMessage(1006, reinterpret_cast<intptr_t>(packet), 1);
            m.escape->SetStage(0, 3);
            return true;
        case kBagPick:
            if (length < 6)
                return true;
            m.bag->OnMessage(1006, reinterpret_cast<intptr_t>(packet), 1);
            return true;
        case kServerNoticePick:
            if (length < 6)
                return true;
            m.notice->OnMessage(1006, reinterpret_cast<intptr_t>(packet), 1);
            if (m.notice->chat)
                m.notice->chat->ClearNotices();
            return true;
        default:
            return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::WriteSeedsFromEnvironment(Seeds);
    TheManager();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 65536)
        return 0;
    Manager& m = TheManager();
    // The packet in a block of its own size, so a read past its end is caught.
    std::vector<uint8_t> packet(data + 1, data + size);
    const int length = static_cast<int>(packet.size());
    const ReceivedPacketScope scope(length);
    if (RunWindowReaders(m, data[0], packet.data(), length))
        return 0;
    if (data[0] & 1)
        m.exitDialog->OnExitResult(packet.data(), length);
    else
        m.manager->DispatchServerMessage(packet.data(), length);
    if (auto* grid = dynamic_cast<ListCtrl*>(BuffList))
        grid->Clear();
    const CharacterInfo& own = OwnCharacterInfo();
    // Wrapping unsigned sums: the packets set the experience to any 64-bit value.
    gSink = static_cast<int64_t>(
        static_cast<uint64_t>(own.level) + static_cast<uint64_t>(own.experience) +
        static_cast<uint64_t>(static_cast<uint8_t>(own.name[kInfoNameSize])) +
        static_cast<uint64_t>(OwnPetInfo().level) +
        static_cast<uint64_t>(static_cast<uint8_t>(TheServerMoveTarget().host[kServerMoveHostSize - 1])));
    return 0;
}
