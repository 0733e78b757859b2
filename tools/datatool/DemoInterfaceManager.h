#pragma once
// The interface manager's part of the demo install and the writers of the per-user files:
// the debuff and marriage icons, the PK button and the combo pictures, and TRpos.cfg, a
// shortcut file and TRc.cfg for a demo character.
#include <cstdint>
#include <string>
#include <vector>

#include "Demo.h"

namespace datatool {

const std::vector<DemoImage>& InterfaceManagerPictures();
bool WriteInterfaceManagerPictures(const std::string& installDir, std::string* error);

// The files' bytes: default positions, a shortcut file with a few shortcuts, a technique slot
// and both colour sets, the server choice (group, server).
std::vector<uint8_t> DemoPositionFile();
std::vector<uint8_t> DemoShortcutFile(const char* name);
std::vector<uint8_t> ServerChoiceFile(uint32_t group, uint32_t server);
// Writes the three into folder (the client's working folder) for the character of the slot.
bool WriteUserFiles(const std::string& folder, const char* name, int slot, std::string* error);
// The shortcut file alone, for the demo install's first seeded character (the quick bar's road).
bool WriteDemoShortcuts(const std::string& folder, const char* name, int slot,
                        std::string* error);

}  // namespace datatool
