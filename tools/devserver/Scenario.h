// Scenario scripts: what the server sends, and when, for tests of the client's receiving side.
//
//   # comment
//   on connect                  (alias: after-connect) a game client connected
//   on zone-connect             a client connected to the second game server
//   on login-connect            a client connected to the login server
//   on <opcode> [once]          the game server got this opcode (decimal, or 0x hex)
//   on login <opcode> [once]    the login server got this opcode
//
// A block's actions replace the normal answer to its message; `reply` runs the normal answer at
// that point. Actions:
//   reply                       the normal answer to the message that started the block
//   send <opcode> [id=N|own] [size=N] <fields>   one message (framed, or a session message)
//   send-raw <hex>              bytes as they are, no framing
//   coalesce                    hold all output from here on ...
//   flush                       ... and write it in one go
//   split-at N                  write the first N held bytes now, keep the rest held
//   bundle / end-bundle         the game messages in between go out as one compressed bundle
//   wait MS                     pause this connection's script
//   drop                        close the connection
//   zone-move [host port]       order a zone login (opcode 210) to the second game server
// Fields: u8:V i8:V u16:V i16:V u32:V i32:V u64:V i64:V f32:V hex:AABB zeros:N
//         text:STR (u16 length and bytes) strN:STR (N bytes, zero padded).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devserver/ByteIo.h"

namespace devserver {

enum class TriggerKind { kConnect, kZoneConnect, kLoginConnect, kGameOpcode, kLoginOpcode };

enum class ActionKind {
    kReply,
    kSend,
    kSendRaw,
    kCoalesce,
    kFlush,
    kSplitAt,
    kBundle,
    kEndBundle,
    kWait,
    kDrop,
    kZoneMove,
};

struct ScenarioAction {
    ActionKind kind = ActionKind::kReply;
    int line = 0;
    uint16_t opcode = 0;
    bool id_is_own = false;
    uint16_t id = 0;
    int size_field = -1;  // -1: the payload length
    Bytes bytes;          // payload of send, bytes of send-raw
    uint32_t number = 0;  // split-at bytes, wait milliseconds, zone-move port
    std::string host;     // zone-move host; empty = the second game server
};

struct ScenarioBlock {
    TriggerKind trigger = TriggerKind::kConnect;
    uint16_t opcode = 0;
    bool once = false;
    int line = 0;
    std::vector<ScenarioAction> actions;
};

struct Scenario {
    std::vector<ScenarioBlock> blocks;

    bool ParseText(const std::string& text, std::string* error);
    bool ParseFile(const std::string& path, std::string* error);
    // The first block for the trigger, or -1.
    int Find(TriggerKind trigger, uint16_t opcode) const;
};

}  // namespace devserver
