#pragma once
// Receive: the one entry point of every game-server packet after framing and bundle splitting.
// It throttles a few frequent opcodes on crowded maps, hands every packet to the character
// packet parser and to every interface object, and runs the handlers of the opcodes that belong
// to no window.
#include <cstdint>

namespace DispatchOpcode {
constexpr uint16_t kGameStartResult = 6;
constexpr uint16_t kAttack = 10;
constexpr uint16_t kAttack2 = 12;
constexpr uint16_t kLoadingFinished = 32;
constexpr uint16_t kEmote = 36;
constexpr uint16_t kReturnToSelect = 87;
constexpr uint16_t kObjectMessage = 96;
constexpr uint16_t kChat = 102;
constexpr uint16_t kUserStatus = 105;
constexpr uint16_t kUserStatus2 = 106;
constexpr uint16_t kUserStatus3 = 107;
constexpr uint16_t kInventoryInfo = 113;
constexpr uint16_t kNpcMove = 116;
constexpr uint16_t kEffect119 = 119;
constexpr uint16_t kEffect126 = 126;
constexpr uint16_t kEffect127 = 127;
constexpr uint16_t kThrottled120 = 120;
constexpr uint16_t kTimeChange = 128;
constexpr uint16_t kThrottled137 = 137;
constexpr uint16_t kEnhanceEffect = 141;
constexpr uint16_t kNameList = 191;
constexpr uint16_t kAreaAttack = 5636;
constexpr uint16_t kGameStartAck = 5638;
constexpr uint16_t kEncryptedMessage = 6360;
constexpr uint16_t kAnswerRequest = 8209;
constexpr uint16_t kAnswer = 8210;
}  // namespace DispatchOpcode

// The maps on which the throttle runs and the count of packets per 100-ms window it lets pass.
constexpr int kThrottleMaps[] = {25301, 25501, 25701};
constexpr int kThrottleLimit = 30;

constexpr int kServerNameCount = 5;
constexpr int kServerNameSize = 15;

// The packet (length bytes, header included). Offsets past the packet are never read.
void Receive(const uint8_t* packet, int length);
// The length of the packet Receive is dispatching (0 outside a dispatch): the receivers of
// message 1006 get only the packet's address, and read no further than this.
int ReceivedPacketLength();
// Sets the length ReceivedPacketLength answers while it lives, for a caller that hands a packet
// to a 1006 receiver itself; the outer length comes back after it.
class ReceivedPacketScope {
public:
    explicit ReceivedPacketScope(int length);
    ~ReceivedPacketScope();
    ReceivedPacketScope(const ReceivedPacketScope&) = delete;
    ReceivedPacketScope& operator=(const ReceivedPacketScope&) = delete;

private:
    int saved_;
};

// Packets that passed the throttle since the main loop's last reset.
int& PacketCounter();
// The main loop updates and draws the world only while this is 1.
int& FrameRunning();
// Five NUL-padded names of 15 bytes filled by opcode 191.
char* ServerNameList();
int32_t GameTimeValue();
int WeatherFlag();
// The weather controller is gone: the next time-change message decides again.
void ClearWeatherFlag();

// Whether opcode 96 may deliver this message kind: only kinds whose parameter and extra are
// plain integers, so that server data never becomes an address.
bool IsServerDeliverableKind(int kind);

// Back to the start values. Tests only.
void ResetDispatcherForTests();
