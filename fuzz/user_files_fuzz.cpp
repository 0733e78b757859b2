// The readers of the files the client keeps on disk, over arbitrary bytes: the first byte picks
// the file (window positions, shortcut file, auto-play presets, a pet's slot file, the display
// driver file "drvinfo.inf", the list of crash reports waiting for upload, the screenshot
// counter); the rest is the file. A reader that looked outside the bytes, or a pair count that
// decided an allocation, shows up under the sanitizers.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "app/KeyHandler.h"
#include "app/MiniDumper.h"
#include "app/Startup.h"
#include "platform/fs/FileSystem.h"
#include "platform/system/System.h"
#include "windows/manager/UserFiles.h"
#include "windows/manager/WindowPositions.h"
#include "windows/status/pets/PetQuickslotRules.h"
#include "windows/skills/AutoPlayPreset.h"

namespace {

volatile uint64_t gSink;

const CrashReportNames* Reports() {
    static const CrashReportNames reports[2] = {
        MakeCrashReportNames(2026, 12, 16, 1, 2, 3, 4096),
        MakeCrashReportNames(2026, 12, 17, 4, 5, 6, -77)};
    return reports;
}

// The client's files live under an install root in the scratch folder; the first waiting
// report's files are there, and the upload goes to a port nothing listens on.
void PrepareInstall() {
    static bool done = false;
    if (done)
        return;
    done = true;
    std::filesystem::create_directories("game/client");
    const std::string root = std::filesystem::absolute("game").string();
    std::snprintf(InstallRoot(), kInstallRootSize, "%s\\", platform::fs::ToGamePath(root).c_str());
    SetDiagnosticsSourceForTests([] { return platform::system::DiagContainer{}; });
    for (const std::string& f : {Reports()[0].localDump, Reports()[0].localLog})
        fuzzsupport::WriteWholeFile(f, reinterpret_cast<const uint8_t*>(f.data()), f.size());
    SetCaptureRoot(".");
    SetScreenshotWriter([](const std::string& path) {
        static const uint8_t picture[4] = {0xFF, 0xD8, 0xFF, 0xD9};
        return platform::fs::WriteWholeFile(path, picture, sizeof picture);
    });
}

std::vector<std::vector<uint8_t>> Seeds() {
    WindowPositions positions;
    positions.SetDefaults();
    std::vector<uint8_t> pos = WriteWindowPositions(positions, 2);
    pos.insert(pos.begin(), 0);
    ShortcutFile file;
    file.records[0] = {1, 2, 3, 8100003};
    file.techniques = {{1, 2}, {29, 5}};
    std::vector<uint8_t> scs = WriteShortcutFile("Seed", file);
    scs.insert(scs.begin(), 1);
    AutoPlayPresetFile presets;
    ClearAutoPlayPresets(&presets, 1);
    std::strcpy(presets.records[1].chatLines[0], "seed");
    std::vector<uint8_t> aut = WriteAutoPlayPresetFile(presets);
    aut.insert(aut.begin(), 2);
    PetQuickSlotFile pet;
    std::strcpy(pet.name, "Bao");
    pet.records[0] = {10, 70, 4, 8600005};
    std::vector<uint8_t> scp = pet.Write();
    scp.insert(scp.begin(), 3);
    std::vector<std::vector<uint8_t>> seeds{pos, scs, aut, scp};
    // The driver file as the client writes it, and one cut short.
    const std::string drvPath = (std::filesystem::temp_directory_path() /
                                 ("drvinfo_seed_" + std::to_string(std::random_device{}()))).string();
    if (WriteDriverFile(drvPath, 0x11223344u, 0x55667788u, 2001)) {
        std::vector<uint8_t> drv;
        if (platform::fs::ReadWholeFile(drvPath, drv)) {
            drv.insert(drv.begin(), 4);
            seeds.push_back(drv);
            drv.resize(9);
            seeds.push_back(drv);
        }
    }
    std::error_code ec;
    std::filesystem::remove(drvPath, ec);
    // Two waiting reports, the first with its files on disk, then a stray line.
    std::string list;
    for (const CrashReportNames& n : {Reports()[0], Reports()[1]})
        list += n.localDump + "\n" + n.remoteDump + "\n" + n.localLog + "\n" + n.remoteLog + "\n" +
                n.folder + "\n";
    std::vector<uint8_t> pending{5};
    pending.insert(pending.end(), list.begin(), list.end());
    seeds.push_back(pending);
    pending.insert(pending.end(), {'x', '\n'});
    seeds.push_back(pending);
    // The counter: a few pictures taken, one near the end of the numbers, and a short file.
    for (uint32_t counter : {3u, 99999u, 0xFFFFFFFFu}) {
        std::vector<uint8_t> c{6};
        for (int i = 0; i < 4; ++i)
            c.push_back(static_cast<uint8_t>(counter >> (8 * i)));
        seeds.push_back(c);
    }
    seeds.push_back({6, 1, 2});
    return seeds;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::WriteSeedsFromEnvironment(Seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::QuietWorkingFolder();
    if (size < 1)
        return 0;
    const uint8_t* file = data + 1;
    const size_t n = size - 1;
    PrepareInstall();
    const int pick = data[0] % 7;
    if (pick == 4) {
        fuzzsupport::WriteWholeFile("game/client/drvinfo.inf", file, n);
        gSink = static_cast<uint64_t>(CheckDisplayDriver()) + StoredDriverVersion()[1] +
                static_cast<uint32_t>(DriverYear());
    } else if (pick == 5) {
        fuzzsupport::WriteWholeFile(kPendingCrashUploads, file, n);
        CrashUploadSettings closed;
        closed.host = "127.0.0.1";
        gSink = static_cast<uint64_t>(UploadPendingCrashReports(closed));
    } else if (pick == 6) {
        // Each input starts from its own counter and leaves no pictures behind.
        std::filesystem::create_directories("datas/capture");
        fuzzsupport::WriteWholeFile("datas/capture/TRcapture.cfg", file, n);
        CaptureScreen();
        std::error_code ec;
        std::filesystem::remove_all("datas/capture", ec);
    } else if (pick == 3) {
        const PetQuickSlotFile pet = PetQuickSlotFile::Read(file, n);
        const std::vector<uint8_t> again = pet.Write();
        gSink = again.size() + std::strlen(pet.name) + static_cast<uint32_t>(pet.records[9].id);
    } else if (pick == 2) {
        AutoPlayPresetFile presets;
        if (ReadAutoPlayPresetFile(file, n, &presets)) {
            ApplyAutoPlayRangeFloor(&presets.records[0]);
            const std::vector<uint8_t> again = WriteAutoPlayPresetFile(presets);
            gSink = again.size() + std::strlen(presets.records[3].chatLines[12]);
        }
    } else if (pick == 0) {
        WindowPositions positions;
        uint32_t page = 0;
        ReadWindowPositions(file, n, &positions, &page);
        gSink = static_cast<uint64_t>(positions.pouchY) + page;
    } else {
        ShortcutFile shortcuts;
        if (ReadShortcutFile(file, n, &shortcuts)) {
            FixShortcutSourceSlots(shortcuts.records);
            NormaliseShortcuts(shortcuts.records);
            const std::vector<uint8_t> again = WriteShortcutFile("Fuzz", shortcuts);
            gSink = again.size() + shortcuts.techniques.size() + shortcuts.records[29].id;
        }
    }
    return 0;
}
