#include "DemoEffects.h"

#include <filesystem>
#include <fstream>

#include "Demo.h"
#include "EffectModelCommand.h"
#include "platform/gfx/image/ImageCodec.h"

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

BillboardDefinition DemoGlowBillboard() {
    BillboardDefinition d = BillboardDefinition::FileDefaults();
    d.effectName = "coat_glow";
    d.maxChildren = 4;
    d.childrenPerEmission = 1;
    d.childLifeMin = d.childLifeMax = 1.0f;
    d.intervalMin = d.intervalMax = 0.25f;
    d.emitPosition = {0, 0, 3};
    d.blendType = 1;  // the texture's own colour on the screen
    d.localSpace = 1;
    d.colorKeys = {{0, 0xFFFFFFFFu}};
    d.scaleKeys = {{0, 4, 4}};
    d.textureName = d.textureToLoad = "..\\datas\\EFFECT\\coat_glow.dxt";
    d.divideX = d.divideY = 1;
    d.frameCount = 1;
    d.frameDelay = 0.1f;
    d.syncLifetime = 1;
    return d;
}

FxmFields DemoGlowComposite() {
    FxmFields f;
    f.followBone = "Bip01 Spine";
    FxmObjectFields glow;
    glow.file = "..\\datas\\FX\\coat_glow.txt";
    glow.blend = "ALPHABLEND";
    FxmObjectFields ring;
    ring.mesh = true;
    ring.file = "..\\datas\\EFFECT\\amd\\glow_ring.amd";
    ring.followBone = "NONE";
    ring.blend = "ALPHABLEND";
    ring.useZBuffer = "false";
    f.objects = {glow, ring};
    return f;
}

std::vector<FxIndexSection> DemoFxIndex() {
    return {{"<item_parts_effect>", {{kDemoGlowItem, "CLOTHES", "coat_glow.fxm"}}}};
}

namespace {

bool WriteText(const fs::path& path, const std::string& text, std::string* error) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
    f.close();
    if (!f) {
        *error = "cannot write " + path.string();
        return false;
    }
    return true;
}

bool WriteGlowTexture(const fs::path& path, std::string* error) {
    namespace img = platform::gfx::image;
    img::Image picture = img::Image::Create(img::Format::A8R8G8B8, 32, 32);
    std::vector<uint8_t>& px = picture.Surface(0, 0);
    for (size_t i = 0; i + 3 < px.size(); i += 4) {
        px[i] = kDemoGlowRgb[2], px[i + 1] = kDemoGlowRgb[1], px[i + 2] = kDemoGlowRgb[0];
        px[i + 3] = 255;
    }
    std::vector<uint8_t> bytes;
    if (img::SaveToMemory(picture, img::FileFormat::Dds, &bytes) != img::Status::Ok) {
        *error = "cannot encode " + path.string();
        return false;
    }
    return WriteText(path, std::string(bytes.begin(), bytes.end()), error);
}

}  // namespace

bool WriteDemoEffects(const std::string& installDir, std::string* error) {
    const fs::path root(installDir);
    if (!WriteText(root / "datas/FX/coat_glow.txt", WriteBillboardFile(DemoGlowBillboard()), error) ||
        !WriteText(root / "datas/FX/coat_glow.fxm", WriteFxmFile(DemoGlowComposite()), error) ||
        !WriteText(root / "datas/EFFECT/fxIndex.txt", WriteFxIndex(DemoFxIndex()), error) ||
        !WriteText(root / "datas/EFFECT/amd/glow_ring.amd",
                   asefile::WriteAseModel(SampleEffectModel()), error) ||
        !WriteGlowTexture(root / "datas/EFFECT/coat_glow.dxt", error))
        return false;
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
