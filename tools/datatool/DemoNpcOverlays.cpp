#include "DemoNpcOverlays.h"

#include <filesystem>
#include <fstream>

#include "effect/FxFileWriter.h"
#include "effect/SetItemEffects.h"
#include "model/AseFileWriter.h"

namespace datatool {

const std::vector<DemoImage>& NpcOverlayPictures() {
    static const std::vector<DemoImage> pictures = [] {
        const std::string data = "datas/interface/DATA/";
        // Each picture is as large as the rectangle the overlay draws it in.
        std::vector<DemoImage> v = {
            {data + "target_box_1.bmp", 116, 11, DemoFormat::Bmp},
            {data + "target_box_2.bmp", 120, 5, DemoFormat::Bmp},
            {data + "target_box_3.bmp", 126, 8, DemoFormat::Bmp},
            {data + "target_box_J.bmp", 162, 40, DemoFormat::Bmp},
            {data + "target_gage_hp2.bmp", 110, 4, DemoFormat::Bmp},
            {data + "Between01.bmp", 150, 6, DemoFormat::Bmp},
            {data + "Between02.bmp", 136, 6, DemoFormat::Bmp},
            {data + "Between03.bmp", 150, 6, DemoFormat::Bmp},
            {data + "npc_attr_fire.bmp", 85, 26, DemoFormat::Bmp},
            {data + "npc_attr_water.bmp", 85, 26, DemoFormat::Bmp},
            {data + "npc_attr_wind.bmp", 85, 26, DemoFormat::Bmp},
            {data + "npc_attr_poison.bmp", 85, 26, DemoFormat::Bmp},
            {data + "Casting_Gage_Outer.bmp", 120, 8, DemoFormat::Bmp},
            {data + "Casting_Gage_Inner.bmp", 110, 4, DemoFormat::Bmp},
        };
        for (const char* weapon : {"blade", "sword", "spear", "bow", "doctor", "dagger", "harp"})
            for (const char* state : {"off", "on"})
                v.push_back({data + "cancel_" + weapon + "_" + state + ".bmp", 38, 38,
                             DemoFormat::Bmp});
        return v;
    }();
    return pictures;
}

bool WriteNpcOverlayPictures(const std::string& installDir, std::string* error) {
    for (const DemoImage& d : NpcOverlayPictures())
        if (!WriteDemoImage(installDir, d, error))
            return false;
    return true;
}

std::string DemoSetItemXml() {
    SetItemSet s;
    s.key = kSetItemKey;
    s.stepCount = 1;
    // Columns pair with the records 3, 5, 0, 1, 2, 4: the coat (record 0) is column 2, the
    // trousers (record 4, where the server's look puts them) column 5.
    s.rows.push_back({0, 0, kDemoSetCoat, 0, 0, kDemoSetTrousers});
    s.steps[0] = {kDemoSetStepFile};
    s.steps[1] = {kDemoSetStepFile};
    return WriteSetItemXml({s});
}

asefile::Scene DemoMarkModel(float half, float hole) {
    // A flat square ring in the file's x-z plane (the reader turns it upright), the hole where
    // the body stands; half 0 of the hole makes a plain square.
    asefile::Node n;
    n.name = "Mark01";
    if (hole <= 0) {
        n.vertices = {{-half, 0, -half}, {half, 0, -half}, {half, 0, half}, {-half, 0, half}};
        n.faces = {{0, 1, 2, 0, false}, {0, 2, 3, 0, false}};
    } else {
        n.vertices = {{-half, 0, -half}, {half, 0, -half}, {half, 0, half}, {-half, 0, half},
                      {-hole, 0, -hole}, {hole, 0, -hole}, {hole, 0, hole}, {-hole, 0, hole}};
        for (int s = 0; s < 4; ++s) {
            const int o0 = s, o1 = (s + 1) % 4, i0 = 4 + s, i1 = 4 + (s + 1) % 4;
            n.faces.push_back({o0, o1, i1, 0, false});
            n.faces.push_back({o0, i1, i0, 0, false});
        }
    }
    // Untextured: drawn in the grey of its visibility, never the plain white of a full one.
    n.visibilityKeys = {{0, 0.6f}};
    asefile::Scene scene;
    scene.nodes = {n};
    return scene;
}

const std::vector<DemoMarkFile>& DemoMarkFiles() {
    static const std::vector<DemoMarkFile> files = {
        {"datas/EFFECT/amd/bagua_1.AMD", 3, 2},      {"datas/EFFECT/amd/bagua_2.AMD", 3.5f, 2.5f},
        {"datas/EFFECT/amd/BossTag_blue.AMD", 2, 0}, {"datas/EFFECT/amd/BossTag_red.AMD", 2, 0},
        {"datas/EFFECT/amd/Arrow_red.AMD", 1.5f, 0}, {"datas/EFFECT/amd/Arrow_blue.AMD", 1.5f, 0},
        {"datas/EFFECT/amd/deathblow.AMD", 40, 30},
    };
    return files;
}

bool WriteCharacterMarkDemo(const std::string& installDir, std::string* error) {
    namespace fs = std::filesystem;
    auto write = [&](const fs::path& path, const std::string& text) {
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        if (!out) {
            *error = "cannot write " + path.string();
            return false;
        }
        return true;
    };
    for (const DemoMarkFile& f : DemoMarkFiles())
        if (!write(fs::path(installDir) / f.path, asefile::WriteAseModel(DemoMarkModel(f.half, f.hole))))
            return false;
    // The worn set's step: the coat's glow picture again, at the wearer's feet (a textured
    // billboard: an untextured model would draw plain white over the world).
    FxmFields step;
    step.followBone = "Bip01 Footsteps";
    FxmObjectFields glow;
    glow.file = "..\\datas\\FX\\coat_glow.txt";
    glow.blend = "ALPHABLEND";
    step.objects = {glow};
    return write(fs::path(installDir) / "datas/FX" / kDemoSetStepFile, WriteFxmFile(step));
}

bool WriteSetItemDemo(const std::string& installDir, std::string* error) {
    namespace fs = std::filesystem;
    const fs::path path = fs::path(installDir) / "datas/FX/SetItemByStep.xml";
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary);
    const std::string text = DemoSetItemXml();
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out) {
        *error = "cannot write " + path.string();
        return false;
    }
    return true;
}

}  // namespace datatool
