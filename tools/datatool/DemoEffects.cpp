#include "DemoEffects.h"

#include <filesystem>
#include <fstream>

#include "Demo.h"

namespace datatool {

namespace fs = std::filesystem;

std::vector<DemoEffectScript> DemoEffectScripts() {
    std::vector<DemoEffectScript> out;
    FxScriptFields dust;
    dust.header = "SPRITE:";
    dust.AddWords("NAME", {"dustcloud"})
        .Add("ENDTIME", {2})
        .Add("LIFETIME", {1200})
        .Add("WIDTH", {0.6f})
        .Add("HEIGHT", {0.6f})
        .AddWords("TEXTURE", {"..\\datas\\effect\\dustcloud.dxt"})
        .Add("EMITRATE", {8, 12})
        .Add("SPAWNDIR", {-0.2f, 0.1f, -0.2f, 0.2f, 0.4f, 0.2f})
        .Add("ADDCOLOR", {0, 0.8f, 0.75f, 0.7f, 0.6f})
        .Add("ADDCOLOR", {1200, 0.8f, 0.75f, 0.7f, 0})
        .Add("ADDSCALE", {0, 0, 0, 0})
        .Add("ADDSCALE", {1200, 1.5f, 1.5f, 1.5f})
        .Add("TICKSPERFRAME", {160})
        .Add("FRAMESPEED", {30})
        .AddWords("LOOP", {"FALSE"})
        .AddWords("SRCBLEND", {"D3DBLEND_SRCALPHA"})
        .AddWords("DESTBLEND", {"D3DBLEND_INVSRCALPHA"});
    out.push_back({"datas/EFFECT/dustcloud_sprite.fx", dust});
    FxScriptFields trail;
    trail.header = "PARTICLE_VERTEX:";
    trail.AddWords("NAME", {"sword trail"})
        .Add("LIFE", {300})
        .Add("ADDCOLOR", {0, 0.6f, 0.8f, 1, 0.8f})
        .Add("ADDCOLOR", {300, 0.6f, 0.8f, 1, 0});  // a strip has no TEXTURE keyword
    out.push_back({"datas/EFFECT/StripSwordTrail_common.fx", trail});
    FxScriptFields sparks;
    sparks.header = "PARTICLE:";
    sparks.AddWords("NAME", {"sparks"})
        .Add("TICKSPERFRAME", {160})
        .Add("FRAMESPEED", {30})
        .Add("LASTFRAME", {30})
        .Add("LIFE", {2400})
        .Add("ENDTIME", {4800})
        .Add("SIZE", {0.8f})
        .Add("GRAVITY", {-2})
        .Add("EMITRATE", {40, 60})
        .Add("EMITPOS", {-0.1f, 0, -0.1f, 0.1f, 0.2f, 0.1f})
        .Add("SPAWNDIR", {-0.5f, 1, -0.5f, 0.5f, 2, 0.5f})
        .AddWords("TAIL", {"FALSE"})
        .AddWords("LOOP", {"TRUE"})
        .Add("ADDCOLOR", {0, 1, 0.8f, 0.4f, 1})
        .Add("ADDCOLOR", {2400, 1, 0.3f, 0.1f, 0})
        .AddWords("SRCBLEND", {"D3DBLEND_ONE"})
        .AddWords("DESTBLEND", {"D3DBLEND_ONE"})
        .AddWords("TEXTURE", {"..\\datas\\effect\\spark.dxt"});
    out.push_back({"datas/EFFECT/spark_particle.fx", sparks});
    return out;
}

std::vector<std::string> DemoEffectTextures() {
    return {"datas/EFFECT/dustcloud.dxt", "datas/EFFECT/glow_blue.dxt", "datas/EFFECT/spark.dxt",
            "datas/EFFECT/sword_trail.dxt", "datas/EFFECT/amd/sword_light.dxt",
            "datas/EFFECT/amd/ring.bmp"};
}

bool WriteDemoEffects(const std::string& installDir, std::string* error) {
    for (const DemoEffectScript& s : DemoEffectScripts()) {
        const fs::path path = fs::path(installDir) / s.path;
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        // The scripts are text files of the original platform: CRLF line ends.
        f << WriteFxScript(s.fields, "\r\n");
        f.close();
        if (!f) {
            *error = "cannot write " + path.string();
            return false;
        }
    }
    for (const std::string& t : DemoEffectTextures()) {
        const bool bmp = t.size() > 4 && t.compare(t.size() - 4, 4, ".bmp") == 0;
        if (!WriteDemoImage(installDir, {t, 32, 32, bmp ? DemoFormat::Bmp : DemoFormat::Dds},
                            error))
            return false;
    }
    return true;
}

}  // namespace datatool
