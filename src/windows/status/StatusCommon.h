#pragma once
// Small helpers the status windows share: texts, lines, the own id, sending, received lengths.
#include <cstdint>
#include <functional>

#include "framework/GameGlobals.h"
#include "framework/LinkTables.h"
#include "framework/MsgTable.h"
#include "net/PacketDispatcher.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/ManagerMessages.h"

namespace status_common {

inline void SysLine(int text) {
    if (g_pIFManager)
        g_pIFManager->AddSysMessage(text, 9);
}

using linktables::Ask;

inline int OwnId() {
    return Ask<int>(InterfaceWorld().ownId, -1);
}

inline OBJECT* LocalPlayerObject() {
    LocalPlayerLink* p = LocalPlayer();
    return p ? p->PlayerObject() : nullptr;
}

inline void Send(const uint8_t* p, int n) {
    if (ManagerMessages().send)
        ManagerMessages().send(p, n);
}

// The bytes received of a packet: the receiver's count when it gives one, never more than the
// header declares.
inline int ReceivedLength(const uint8_t* packet) {
    if (!packet)
        return 0;
    const int declared = 6 + (packet[4] | packet[5] << 8);
    const int received = ReceivedPacketLength();
    return received > 0 && received < declared ? received : declared;
}

inline void PutLE(uint8_t* p, int off, uint64_t v, int n) {
    for (int i = 0; i < n; ++i)
        p[off + i] = static_cast<uint8_t>(v >> (8 * i));
}

inline uint64_t GetLE(const uint8_t* p, int off, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i)
        v |= static_cast<uint64_t>(p[off + i]) << (8 * i);
    return v;
}

}  // namespace status_common
