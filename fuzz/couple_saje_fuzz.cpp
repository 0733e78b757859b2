// The couple and the master-and-disciple messages, fed arbitrary payloads of every length: the
// couple notifications and answers (6009, 6010: the marriage answers 38 .. 87 among them) and
// the couple record (6012) to every couple and marriage window (the wedding invitations among
// them), the bond messages (4161 .. 4174, 4193, 6346, 6347) to the bond window. The first
// input byte chooses the message; the packet is exactly its bytes on the heap, so any read
// past them is seen. Every few inputs the windows run their frame and their buttons and boxes
// are pressed.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "framework/MsgTable.h"
#include "net/PacketDispatcher.h"
#include "windows/social/couple/InterCouple.h"
#include "windows/social/couple/MarriageWindows.h"
#include "windows/social/saje/CSajeSystem.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The first input byte, modulo the sixteen entries, picks a position here, and Seeds names its
// messages by that position, not by opcode. Reordering entries gives the seeds and any saved
// inputs another message. Appending keeps the seeds right, but it changes the modulus: byte 18
// picks position 2 now and would pick position 1 with seventeen entries.
constexpr uint16_t kOpcodes[] = {6009, 6010, 6012, 4161, 4163, 4165, 4167, 4169, 4170,
                                 4171, 4172, 4174, 4193, 6346, 6347, 106};
constexpr size_t kOpcodeCount = sizeof kOpcodes / sizeof kOpcodes[0];

// The selector is an index into kOpcodes, so Seed(2, record) becomes a 6012 packet. The six header
// bytes are not part of a seed; they are built when the input runs.
Bytes Seed(uint8_t which, const Bytes& payload) {
    Bytes b{which};
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

Bytes Couple(int command, const char* first, const char* second) {
    CouplePacket p;
    p.command = command;
    p.SetNames(first, second);
    p.args[0] = 4;
    p.args[1] = 1000000891;
    return p.Payload();
}

std::vector<Bytes> Seeds() {
    std::vector<Bytes> seeds;
    for (int command : {1, 2, 3, 4, 6})
        seeds.push_back(Seed(0, Couple(command, "Suri", "Hero")));
    for (int code : {0, 1, 3, 4, 5, 7, 8, 10, 11, 18, 25, 30, 37})
        seeds.push_back(Seed(1, Couple(code, "Hero", "Suri")));
    // The hall records, the ceremony's steps and endings and the ring answers.
    for (int code : {38, 39, 43, 53, 64, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 87})
        seeds.push_back(Seed(1, Couple(code, "Hero", "Suri")));
    Bytes invitation = Couple(16, "Suri", "Hero");
    invitation.resize(169, 'a');
    seeds.push_back(Seed(0, invitation));
    // An invitation whose text has two-byte pairs and runs to the packet's end, one cut short.
    Bytes pairs = Couple(16, "Suri", "Hero");
    pairs[52] = 1;
    pairs.resize(68 + 100, 0xC3);
    seeds.push_back(Seed(0, pairs));
    // Counted from offset 68, seven bytes is an odd number, so the last two-byte pair loses its
    // second half.
    pairs.resize(68 + 7);
    seeds.push_back(Seed(0, pairs));
    for (int code : {54, 55, 57, 58, 59, 61, 62})
        seeds.push_back(Seed(1, Couple(code, "Hero", "Ann")));
    Bytes record(kCoupleRecordSize, 0);
    record[0] = 2;
    std::memcpy(record.data() + 20, "Suri", 4);
    record[48] = 1;
    record[56] = 4;
    // Bytes 60 and 61 hold 0x2EE0 with the low byte first, which is 12000; the zero bytes after
    // them keep that value if four bytes are read.
    record[60] = 0xE0;
    record[61] = 0x2E;
    record[64] = 1;
    record[80] = 1;
    seeds.push_back(Seed(2, record));
    Bytes answer(18, 0);
    answer[0] = 1;
    answer[1] = 1;
    // The 4 is the length of the name copied right after it. The disciple and master payloads
    // below also put the length directly before the name, at offsets 1 and 0.
    answer[2] = 4;
    std::memcpy(answer.data() + 3, "Suri", 4);
    seeds.push_back(Seed(3, answer));
    seeds.push_back(Seed(4, answer));
    seeds.push_back(Seed(6, answer));
    Bytes disciple(40, 0);
    disciple[1] = 4;
    std::memcpy(disciple.data() + 2, "Suri", 4);
    disciple[17] = 1;
    disciple[18] = 40;
    disciple[19] = 1;
    disciple[20] = 40;
    disciple[24] = 100;
    seeds.push_back(Seed(9, disciple));
    Bytes master(40, 0);
    master[0] = 4;
    std::memcpy(master.data() + 1, "Suri", 4);
    master[16] = 1;
    master[18] = 2;
    seeds.push_back(Seed(8, master));
    // One byte, then three 32-bit values with the low byte first: 5001 (0x1389), 0 and 5003
    // (0x138B).
    seeds.push_back(Seed(7, Bytes{1, 0x89, 0x13, 0, 0, 0, 0, 0, 0, 0x8B, 0x13, 0, 0}));
    // The parentheses matter: this is nineteen bytes of value 1, while the braces on the next line
    // make a single byte of value 200.
    seeds.push_back(Seed(11, Bytes(19, 1)));
    seeds.push_back(Seed(12, Bytes{200}));
    return seeds;
}

struct Windows {
    InterCouple* couple;
    CSajeSystem* saje;
};

// Builds the windows on the first call and returns the same ones afterwards, so their state
// carries over from input to input and a failure may need the inputs before it. The texts are
// filled in before the constructors run, and hold conversions so that formatting with them has
// arguments to read.
Windows& TheWindows() {
    static Windows w = [] {
        for (int n : {2242, 2840, 2841, 2871, 2872, 2874, 2875, 2876, 2936, 3231, 3236, 2836, 4035,
                      3012, 3032, 3140, 3155, 3156, 3009, 3176})
            std::strcpy(MainTextTable().GetText(static_cast<uint32_t>(n)), "%s %d %s");
        return Windows{new InterCouple(nullptr), new CSajeSystem(nullptr)};
    }();
    return w;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::WriteSeedsFromEnvironment(&Seeds);
    fuzzsupport::QuietWorkingFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    Windows& w = TheWindows();
    // The cap keeps the payload length within the header's 16-bit field; the largest packet is
    // 4096 + 6 = 4102 bytes.
    const size_t n = size - 1 > 4096 ? 4096 : size - 1;
    const size_t which = data[0] % kOpcodeCount;
    std::unique_ptr<uint8_t[]> packet(new uint8_t[n + 6]);
    // Three 16-bit words: the selector in the high byte of the first, then the opcode and the
    // payload length. Selector 0x12 gives 0x1200 and opcode 6012; selector 0x02 gives the same
    // opcode with 0x0200, so the first word varies too.
    const uint16_t header[3] = {static_cast<uint16_t>(data[0] << 8), kOpcodes[which],
                                static_cast<uint16_t>(n)};
    std::memcpy(packet.get(), header, 6);
    if (n > 0)
        std::memcpy(packet.get() + 6, data + 1, n);
    const int length = static_cast<int>(n + 6);
    {
        // The message passes only the packet's address, so its length, header included, is given
        // through this scope. Every delivery of the packet has to stay inside the block.
        const ReceivedPacketScope scope(length);
        const auto a = reinterpret_cast<intptr_t>(packet.get());
        // Each window gets the packet whatever its opcode, so each also meets messages meant for
        // the others. The list is filled before the first OnMessage call, and the casts give its
        // entries one common type.
        for (OBJECT* o : {static_cast<OBJECT*>(w.couple), static_cast<OBJECT*>(w.couple->status),
                          static_cast<OBJECT*>(w.couple->proposal),
                          static_cast<OBJECT*>(w.couple->gift),
                          static_cast<OBJECT*>(w.couple->breakUp),
                          static_cast<OBJECT*>(w.couple->admission),
                          static_cast<OBJECT*>(w.couple->invitation),
                          static_cast<OBJECT*>(w.couple->wedding),
                          static_cast<OBJECT*>(w.couple->ring)})
            if (o)
                o->OnMessage(1006, a, 0);
        w.saje->OnMessage(1006, a, 1);
    }
    static unsigned calls = 0;
    if (++calls % 8 == 0) {
        // Rises by one per round: call 8 gives step 1, call 16 gives step 2. The remainders below
        // turn it into button numbers and flags, so successive rounds press different ones.
        const auto step = static_cast<intptr_t>(calls / 8);
        if (w.couple->proposal)
            w.couple->proposal->OnMessage(8, 0, 0);
        if (w.couple->gift) {
            w.couple->gift->OnMessage(8, 0, 0);
            w.couple->gift->OnMessage(1012, 5 + step % 5, 0);
        }
        if (w.couple->breakUp)
            w.couple->breakUp->Open(static_cast<int>(step % 4), true);
        if (w.couple->admission)
            w.couple->admission->OnMessage(1012, step % 4, 0);
        if (InterMarriageInvitation* inv = w.couple->invitation) {
            // The arrived invitations opened, asked for and closed, the steps walked.
            inv->OnMessage(1012, 20, 0);
            // Presses 18 on even steps and 19 on odd ones, then one of 0 to 17; step 7 presses 20,
            // 19 and 7.
            inv->OnMessage(1012, 18 + step % 2, 0);
            inv->OnMessage(1012, step % 18, 0);
            // The periods 3, 5 and 120 mix the arguments: step 15 passes false, 15 and true, step
            // 16 passes true, 16 and false.
            inv->UseInvitationItem(step % 3 != 0, true, static_cast<int>(step % 120), 1000000417,
                                   step % 5 == 0);
            inv->OnMessage(8, 0, 0);
        }
        if (w.couple->wedding) {
            w.couple->wedding->OnMessage(8, 0, 0);
            w.couple->wedding->OnMessage(2, 0, 0);
            w.couple->wedding->OnMessage(1012, step % 4, 0);
        }
        // Covers 100 to 114 in fifteen rounds. Toggle comes after the press, so it sets the state
        // in which the next packets and the next round's button find the window.
        w.saje->OnMessage(1012, 100 + step % 15, 0);
        w.saje->Toggle();
    }
    return 0;
}
