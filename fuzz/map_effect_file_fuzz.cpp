// The map's decoration list (".M2T") over arbitrary bytes: read as a file, then loaded as the
// list of map 1 (the effects made, looked up by key, advanced, drawn and cleared). The models
// the names point at are not there, so every effect gets an empty model. Nothing here may crash
// or read outside its input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "app/Startup.h"
#include "effect/MapEffectFile.h"
#include "effect/MapEffects.h"
#include "framework/FrameClock.h"
#include "framework/Log.h"
#include "platform/fs/FileSystem.h"

namespace {

std::vector<std::vector<uint8_t>> Seeds() {
    mapeffects::MapEffectRecord a;
    a.name = "fall.amd";
    a.key = 3;
    a.x = 10;
    mapeffects::MapEffectRecord b = a;
    b.name = std::string(150, 'n');
    b.loop = 0;
    b.forward = 0;
    const std::vector<uint8_t> whole = mapeffects::WriteMapEffectFile(9, {a, b, a});
    std::vector<uint8_t> cut(whole.begin(), whole.end() - 100);
    return {whole, cut, std::vector<uint8_t>(whole.begin(), whole.begin() + 4)};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::WriteSeedsFromEnvironment(&Seeds);
    fuzzsupport::QuietWorkingFolder();
    safe_strcpy(InstallRoot(), ".\\", kInstallRootSize);
    platform::fs::CreateDirectories("datas/ZURData/1");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const mapeffects::MapEffectFileContent file = mapeffects::ReadMapEffectFile(data, size);
    // Every record read must write back to the same values.
    if (file.end == mapeffects::MapEffectFileEnd::kWhole && !file.records.empty()) {
        const std::vector<uint8_t> again = mapeffects::WriteMapEffectFile(file.header, file.records);
        const mapeffects::MapEffectFileContent back =
            mapeffects::ReadMapEffectFile(again.data(), again.size());
        if (back.records.size() != file.records.size())
            __builtin_trap();
        for (size_t i = 0; i < back.records.size(); ++i)
            if (back.records[i].name != file.records[i].name ||
                back.records[i].key != file.records[i].key)
                __builtin_trap();
    }
    fuzzsupport::WriteWholeFile("datas/ZURData/1/1.M2T", data, size);
    platform::fs::InvalidateCache();
    LoadMapEffects(1);
    GetFrameClock().deltaSeconds = 0.05f;
    for (uint32_t key : {0u, 3u, 0xFFFFFFFFu})
        if (CMapEffect* e = FindMapEffectByKey(key)) {
            e->Update();
            e->Render();
        }
    ClearMapEffects();
    return 0;
}
