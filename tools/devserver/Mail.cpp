// The mailbox of the run. Every character's box holds two mails: one from the walker and a
// report mail (kind 9) of seven words. Answered: the list (177 mode 0 -> 178 kind 0 with the
// headers), deletions (177 mode 1, logged by id, -> 178 kind 1 with the ids), reading (181 ->
// 182 with the text, result 2 for an id the box does not hold) and sending (179 -> 180 result
// 1; a recipient in the world gets 178 kind 2, the new-mail notice).
#include <cstdio>
#include <string>

#include "devserver/ByteIo.h"
#include "devserver/Server.h"
#include "devserver/Walker.h"

namespace devserver {

namespace {

struct DemoMail {
    uint32_t id;
    uint8_t kind;
    const char* sender;
    uint8_t date[5];
    const char* text;
};

constexpr DemoMail kMails[] = {
    {101, 0, kWalkerName, {26, 12, 19, 16, 30}, "Meet me at the well.\nBring the map."},
    {102, 9, "Report", {26, 12, 18, 9, 5}, "1 Bandit 12 3 Hill 40 7"},
};

}  // namespace

bool Server::MailRequest(Connection& c, const Bytes& packet) {
    const uint16_t opcode = static_cast<uint16_t>(packet[2] | (packet[3] << 8));
    if (opcode != 177 && opcode != 179 && opcode != 181)
        return false;
    ByteReader r(packet);
    r.Seek(6);
    Bytes payload;
    ByteWriter w(payload);
    char line[200];
    if (opcode == 177) {
        const uint8_t mode = r.U8();
        if (!r.ok()) {
            Log(c, "ignored: short mail list request");
            return true;
        }
        if (mode == 0) {
            w.U8(0);
            w.U16(static_cast<uint32_t>(std::size(kMails)));
            for (const DemoMail& m : kMails) {
                w.U32(m.id);
                w.U8(m.kind);
                w.FixedText(m.sender, 20);
                for (uint8_t b : m.date)
                    w.U8(b);
                w.U8(0);
                w.U8(0);
            }
            Log(c, "mail list: 2 mails");
            EmitGame(c, c.id, 178, payload);
            return true;
        }
        const uint16_t count = r.U16();
        std::string ids;
        w.U8(1);
        w.U16(0);
        uint16_t taken = 0;
        for (uint16_t i = 0; i < count && i < 200; ++i) {
            const uint32_t id = r.U32();
            if (!r.ok())
                break;
            ids += (ids.empty() ? "" : " ") + std::to_string(id);
            w.U32(id);
            ++taken;
        }
        payload[1] = static_cast<uint8_t>(taken);
        payload[2] = static_cast<uint8_t>(taken >> 8);
        Log(c, "mail deleted: " + (ids.empty() ? std::string("none") : ids));
        if (taken)
            EmitGame(c, c.id, 178, payload);
        return true;
    }
    if (opcode == 181) {
        const uint32_t id = r.U32();
        if (!r.ok()) {
            Log(c, "ignored: short mail read");
            return true;
        }
        for (const DemoMail& m : kMails)
            if (m.id == id) {
                const std::string text = m.text;
                w.U8(0);
                w.U32(id);
                w.U16(static_cast<uint32_t>(text.size()));
                payload.insert(payload.end(), text.begin(), text.end());
                std::snprintf(line, sizeof line, "mail read: %u", static_cast<unsigned>(id));
                Log(c, line);
                EmitGame(c, c.id, 182, payload);
                return true;
            }
        w.U8(2);
        EmitGame(c, c.id, 182, payload);
        return true;
    }
    // 179: byte 0, recipient[20], byte 0, u16 length, text[200].
    r.U8();
    const std::string to = r.FixedText(20);
    r.U8();
    const uint16_t length = r.U16();
    const std::string body = r.FixedText(200).substr(0, length);
    if (!r.ok()) {
        Log(c, "ignored: short mail");
        return true;
    }
    Log(c, "mail to " + to + ": " + body);
    w.U8(1);
    EmitGame(c, c.id, 180, payload);
    for (auto& o : connections_)
        if (!o->closed && o->in_world && CharacterOf(*o) && CharacterOf(*o)->name == to) {
            Bytes notice;
            ByteWriter n(notice);
            n.U8(2);
            EmitGame(*o, o->id, 178, notice);
        }
    return true;
}

}  // namespace devserver
