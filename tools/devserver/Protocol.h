// Wire formats of the two servers: the framed game connection and the login session.
//
// Game connection: every packet travels as AA 55, u16 length N, N packet bytes, 55 AA; a packet
// is a 6-byte header (u16 id, u16 opcode, u16 payload size) and its payload. Opcode 192 carries an
// LZF-compressed run of packets. Login session: u16 opcode, u16 body length, body; no markers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "devserver/ByteIo.h"

namespace devserver {

namespace game {
// Requests the client sends.
constexpr uint16_t kGameLogin = 1;
constexpr uint16_t kLeaveSelect = 3;
constexpr uint16_t kEnterWorld = 5;
constexpr uint16_t kMove = 7;
// The terrain's position request: command, x, y, z, gate target, last (the gate request when
// a move enters a region with a gate word).
constexpr uint16_t kTerrainRequest = 72;
// The slot grids' requests: an item use, a service registration (upgrade) and a repair.
constexpr uint16_t kItemUse = 58;
// Its answer: an item's cool-time group (category, item id, least time); and the discard, the
// targeted use and the name change's check, logged.
constexpr uint16_t kItemCoolTime = 8497;
constexpr uint16_t kItemUseResult = 59;
constexpr uint16_t kDiscardItem = 14;
constexpr uint16_t kTargetItemUse = 5645;
constexpr uint16_t kNameChangeCheck = 12403;
// The HUD's buffs: the benefit state (249) and a skill buff (4234) on entry; the extended item
// use (225) of the special items and the queued skills, logged.
constexpr uint16_t kBenefitState = 249;
constexpr uint16_t kSkillBuff = 4234;
constexpr uint16_t kExtendedItemUse = 225;
constexpr uint16_t kUpgradeRequest = 80;
constexpr uint16_t kCraftProfessionRequest = 5944;
constexpr uint16_t kCraftProfessionResult = 5945;
constexpr uint16_t kRepairRequest = 12580;
// The put-downs of the slot grids: a move between grids, the NPC shop's and the storage's deals
// (action 1 buy, 2 sell, 3..6 storage, 7 and 8 pet storage) and the own trade offer.
constexpr uint16_t kMoveItem = 26;
constexpr uint16_t kNpcDeal = 146;
constexpr uint16_t kStorageDeal = 148;
constexpr uint16_t kTradeOffer = 153;
// The quick bar: a shortcut registration (4119) and its answer (4120); on entry the own bag
// (113) and the server clock (8496) (Items.cpp).
constexpr uint16_t kShortcutRequest = 4119;
constexpr uint16_t kShortcutResult = 4120;
constexpr uint16_t kBagContents = 113;
constexpr uint16_t kServerClock = 8496;
constexpr uint16_t kChat = 8;
constexpr uint16_t kCharacterList = 16;
constexpr uint16_t kCreateCharacter = 20;
constexpr uint16_t kStop = 29;
constexpr uint16_t kDeleteCharacter = 30;
constexpr uint16_t kLoadingFinished = 32;  // both ways
// The server's question after the loading (no payload) and the client's answer: u32 length,
// then that many bytes of its fixed text of hexadecimal digits.
constexpr uint16_t kAnswerRequest = 8209;
constexpr uint16_t kAnswer = 8210;
constexpr uint16_t kShopSigns = 202;        // count, then id, sign id, u16 length, text
constexpr uint16_t kNameCheck = 56;
constexpr uint16_t kKeepAlive = 176;
constexpr uint16_t kZoneLoginConfirm = 211;
constexpr uint16_t kMapReady = 215;
// The client's map load is done (also sent once after each device reset in the world).
constexpr uint16_t kMapLoaded = 143;
// The web mall's request: byte 6 is the sub-command (1 open the mall, 2 the mall was closed).
constexpr uint16_t kWebMallRequest = 212;
// The answer (213): group, sub-command (1 the mall opens, 2 it closes), the mall value.
constexpr uint16_t kWebMallPage = 213;
constexpr uint16_t kWebMallValue = 1;
constexpr uint16_t kClientReady = 224;  // the client's first scan of a map is done
constexpr uint16_t kZoneLogin = 218;
constexpr uint16_t kReadyNotice = 5638;
constexpr uint16_t kNextSceneRequest = 5688;
constexpr uint16_t kMergeListRequest = 5684;
constexpr uint16_t kMergeDetailsRequest = 5686;
constexpr uint16_t kMergeChoice = 5690;
// Attacks: the request (71, or 9 after a walk reached the target) and the result (10).
constexpr uint16_t kAttackRequest = 71;
constexpr uint16_t kAttackOnArrival = 9;
constexpr uint16_t kAttackResult = 10;
constexpr uint16_t kNpcTalk = 144;       // both ways: the open (type 1) or close (2) of a talk
constexpr uint16_t kNpcTalkReply = 145;
constexpr uint16_t kNpcDies = 136;
constexpr uint16_t kNpcsRegen = 123;
constexpr uint16_t kNpcAttacks = 8709;
// Messages the server sends.
constexpr uint16_t kGameLoginReply = 2;
constexpr uint16_t kLeaveSelectReply = 4;
constexpr uint16_t kGameStartResult = 6;
constexpr uint16_t kCharacterEntry = 17;
constexpr uint16_t kCreateReply = 21;
constexpr uint16_t kDeleteReply = 31;
constexpr uint16_t kNameCheckReply = 57;
constexpr uint16_t kCharactersLeave = 99;
constexpr uint16_t kCharacterRecords = 100;
// The own records after the entry (OwnRecords.cpp).
constexpr uint16_t kOwnGauges = 105;
constexpr uint16_t kOwnExperience = 106;
constexpr uint16_t kOwnCharacterRecord = 107;
constexpr uint16_t kOwnMoney = 108;
constexpr uint16_t kOwnFullRecord = 160;
constexpr uint16_t kOwnGrade = 126;
constexpr uint16_t kCharacterMoves = 101;
constexpr uint16_t kChatLine = 102;
constexpr uint16_t kNpcsAppear = 103;
constexpr uint16_t kNpcsDisappear = 104;
constexpr uint16_t kItemsDropped = 114;
constexpr uint16_t kItemPickedUp = 115;
constexpr uint16_t kPickUpRequest = 11;
constexpr uint16_t kNpcMoves = 116;
constexpr uint16_t kTimeChange = 128;
constexpr uint16_t kBundle = 192;
constexpr uint16_t kZoneLoginOrder = 210;
constexpr uint16_t kMapEntryReply = 214;
constexpr uint16_t kZoneLoginResult = 219;
constexpr uint16_t kNextScene = 5689;
constexpr uint16_t kMergeList = 5685;
constexpr uint16_t kMergeDetails = 5687;
constexpr uint16_t kMergeReply = 5691;
constexpr uint16_t kGameError = 9472;

constexpr size_t kHeaderSize = 6;
constexpr size_t kFrameOverhead = 6;
// The client frames its requests in an 8,192-byte buffer; nothing longer is a real request.
constexpr size_t kMaxRequestPacket = 8192 - kFrameOverhead;
// Frames the client accepts are shorter than 32,768 bytes.
constexpr size_t kMaxServerPacket = 32767;
}  // namespace game

namespace session {
constexpr uint16_t kLogin = 0x8050;
constexpr uint16_t kAutoLogin = 0x8000;
constexpr uint16_t kServerList = 0x8016;
constexpr uint16_t kSelectServer = 0x800C;
constexpr uint16_t kNewSecondPassword = 0x8046;
constexpr uint16_t kCheckSecondPassword = 0x8048;
constexpr uint16_t kCheckIdentity = 0x804A;
constexpr uint16_t kSecondPasswordStatus = 0x804C;
constexpr uint16_t kLoginReply = 0x8001;
constexpr uint16_t kServerListReply = 0x8017;
constexpr uint16_t kNotice = 0x803C;
constexpr uint16_t kNewSecondPasswordReply = 0x8047;
constexpr uint16_t kCheckSecondPasswordReply = 0x8049;
constexpr uint16_t kCheckIdentityReply = 0x804B;
constexpr uint16_t kSecondPasswordStatusReply = 0x804D;
constexpr uint16_t kConnectInfo = 0x8064;
constexpr uint16_t kError = 0x2500;
constexpr uint16_t kClose = 0x81F7;

constexpr size_t kHeaderSize = 4;
// The client builds its requests in a 2,042-byte archive.
constexpr size_t kMaxRequestBody = 2042;
}  // namespace session

// Sizes of the records the game messages carry.
constexpr size_t kCharacterRecordSize = 276;
constexpr size_t kCharacterSummarySize = 128;
constexpr size_t kChatPayloadSize = 164;

const char* GameOpcodeName(uint16_t opcode);
const char* SessionOpcodeName(uint16_t opcode);

// A game packet: header and payload; the size field is the payload length unless given.
Bytes MakeGamePacket(uint16_t id, uint16_t opcode, const Bytes& payload, int size_field = -1);
// The frame around a packet.
Bytes FrameGamePacket(const Bytes& packet);
// A compressed bundle (opcode 192) holding the packets; empty when they do not fit one frame.
Bytes MakeBundle(const std::vector<Bytes>& packets);
// A login-session message; the length field is the body length unless given.
Bytes MakeSessionPacket(uint16_t opcode, const Bytes& body, int length_field = -1);
// The 46-byte body of a force-war message (8723): sub-command, war type (1 the group war of map
// 801, 2 the second stage of map 4001), the war key 31, six values and the name slot.
Bytes ForceWarBody(uint16_t sub, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e = 0,
                   uint32_t f = 0, uint16_t warType = 1);

enum class CutResult { kPacket, kNeedMore, kBad };

// Cuts the first frame off the front of a stream of requests. On kPacket the packet bytes are
// stored and *consumed is the frame length. Anything that is not a frame at the very front
// (missing start marker, length 0 or above max_packet, wrong end marker) is kBad.
CutResult CutGameFrame(const uint8_t* data, size_t n, size_t max_packet, Bytes* packet,
                       size_t* consumed, std::string* why);
// Cuts one login-session message (header and body) by its length field.
CutResult CutSessionPacket(const uint8_t* data, size_t n, size_t max_body, Bytes* packet,
                           size_t* consumed, std::string* why);

// One readable line for a received message: its name and fields. Passwords, digests, keys and
// codes are shown as "<hidden>".
std::string DescribeGamePacket(const Bytes& packet);
std::string DescribeSessionPacket(const Bytes& packet);

}  // namespace devserver
