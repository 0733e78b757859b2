// The server list the login server offers (0x8017 body).
#pragma once

#include "devserver/ByteIo.h"

namespace devserver {

// "Development" with "Channel 1" (load 0, type 1), then "Second" with five channels whose loads
// show every gauge and refusal of the login window: 0, 60, 95, 150 and 250 (types 1 and 3).
// firstChannelType: the development channel's type (3, the war server's, for --war-demo).
void WriteServerList(ByteWriter& w, uint16_t firstChannelType = 1);

}  // namespace devserver
