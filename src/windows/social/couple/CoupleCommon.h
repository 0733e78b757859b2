#pragma once
// What the couple windows' files share.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "framework/LinkTables.h"
#include "framework/LogMgr.h"
#include "framework/MsgTable.h"
#include "ui/WindowManager.h"
#include "windows/social/couple/CouplePacket.h"

class InterWindow;

namespace couple_detail {

constexpr int kMsgTextSize = 512;

void SysLine(int text, int colour = 9);
// A chat line (a message unit) on the channel.
void ChatUnit(const std::string& line, int channel);
// A text-table format with its arguments; a format whose conversions do not fit is kept as is.
std::string Format(const char* format, std::initializer_list<TraceArg> args);
const char* OwnName();
int OwnGender();
int CurrentMap();
bool IsClosedMap(int map);
void Send(const std::vector<uint8_t>& bytes);
// A window's picture is missing: the player is told in a box (and the log keeps it).
void MissingPicture(const char* path);
void HideFrame(InterWindow* frame);
const CouplePacket* ReadPacket(intptr_t param, uint16_t opcode, CouplePacket* out);
uint16_t Opcode(intptr_t param);
// The couple-technique shortcuts zeroed, the HUD told and the file written once for each.
void ClearCoupleTechniqueShortcuts();

using linktables::Run;

}  // namespace couple_detail
