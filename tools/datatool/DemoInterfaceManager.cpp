/*
 * Produces two groups of demo files: small interface pictures under the install folder, and one
 * user's settings files in a folder the caller names. The pictures come from a table built once
 * and written entry by entry. The settings are first built in memory as byte vectors, through the
 * windows manager's own writers or by hand for the server choice, and then go to disk through one
 * shared helper. Writers return false at the first failure and leave files already written in
 * place.
 */
#include "DemoInterfaceManager.h"

#include <filesystem>
#include <fstream>

#include "windows/manager/IFManager.h"
#include "windows/manager/UserFiles.h"
#include "windows/manager/WindowPositions.h"

namespace datatool {

namespace {

// Replaces an existing file but creates no folders. A failed open leaves the stream in its failed
// state and the write then does nothing, so the one check below also catches a missing folder. The
// error pointer must not be null.
bool WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes,
                std::string* error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        *error = "cannot write " + path.string();
        return false;
    }
    return true;
}

}  // namespace

// Built on the first call and kept until the program ends, so callers may hold the reference.
const std::vector<DemoImage>& InterfaceManagerPictures() {
    static const std::vector<DemoImage> pictures = [] {
        std::vector<DemoImage> list;
        for (const char* file : kDebuffIconFiles) {
            const std::string path = std::string("datas/interface/DATA/") + file;
            bool seen = false;
            for (const DemoImage& d : list)
                seen = seen || d.path == path;
            if (!seen)  // several debuff kinds share a picture
                list.push_back({path, 16, 16, DemoFormat::Bmp});
        }
        // The NPC plate's four state marks, numbered by their bit (1 for bit 0).
        for (int i = 0; i < kPlateMarkCount; ++i)
            list.push_back({std::string("datas/interface/DATA/") + kPlateMarkFiles[i], 16, 16,
                            DemoFormat::Bmp, std::to_string(i + 1)});
        list.push_back({"datas/interface/DATA/btn_pk.bmp", 32, 32, DemoFormat::Bmp});
        for (int i = 1; i <= 5; ++i)
            list.push_back({"datas/interface/DATA/mugong_combo_acquisition" + std::to_string(i) +
                                ".bmp",
                            128, 32, DemoFormat::Bmp});
        return list;
    }();
    return pictures;
}

bool WriteInterfaceManagerPictures(const std::string& installDir, std::string* error) {
    for (const DemoImage& d : InterfaceManagerPictures())
        if (!WriteDemoImage(installDir, d, error))
            return false;
    return true;
}

std::vector<uint8_t> DemoPositionFile() {
    WindowPositions positions;
    positions.SetDefaults();
    return WriteWindowPositions(positions, 0);
}

// The name goes into the writer as well as into the file name, so callers pass the same one to
// ShortcutFileName.
std::vector<uint8_t> DemoShortcutFile(const char* name) {
    ShortcutFile file;
    file.records[0] = {0, 0, 5, 2001};     // the potion in bag slot 0, five of them
    file.records[1] = {2, 0, 0, 101101};   // the martial art's technique 101101
    file.records[2] = {5, 8, 0, 8100003};  // an action of the action window's command list
    file.techniques = {{1, 101101}};
    for (int i = 0; i < kShortcutColourCount; ++i) {
        // For i = 1 this gives 0x3E00, and the guild colour below 0x03E1.
        file.dyeColours[i] = static_cast<uint16_t>(0x7C00 >> i);
        file.guildColours[i] = static_cast<uint16_t>(0x03E0 + i);
    }
    return WriteShortcutFile(name, file);
}

std::vector<uint8_t> ServerChoiceFile(uint32_t group, uint32_t server) {
    std::vector<uint8_t> b(8);
    // Lowest byte first, whatever the host's byte order: group 0x01020304 becomes 04 03 02 01, and
    // the server follows from byte 4.
    for (int i = 0; i < 4; ++i) {
        b[i] = static_cast<uint8_t>(group >> (8 * i));
        b[4 + i] = static_cast<uint8_t>(server >> (8 * i));
    }
    return b;
}

bool WriteUserFiles(const std::string& folder, const char* name, int slot, std::string* error) {
    const std::string shortcuts = ShortcutFileName(name, slot);
    // Checked before the first write, so a rejected name leaves the folder untouched.
    if (shortcuts.empty()) {
        *error = "the name names no file";
        return false;
    }
    const std::filesystem::path dir(folder);
    return WriteBytes(dir / kPositionsFileName, DemoPositionFile(), error) &&
           WriteBytes(dir / shortcuts, DemoShortcutFile(name), error) &&
           WriteBytes(dir / kServerChoiceFileName, ServerChoiceFile(0, 0), error);
}

// Replaces the shortcut file alone; saved window positions and the server choice stay as they are.
bool WriteDemoShortcuts(const std::string& folder, const char* name, int slot,
                        std::string* error) {
    const std::string shortcuts = ShortcutFileName(name, slot);
    if (shortcuts.empty()) {
        *error = "the name names no file";
        return false;
    }
    return WriteBytes(std::filesystem::path(folder) / shortcuts, DemoShortcutFile(name), error);
}

}  // namespace datatool
