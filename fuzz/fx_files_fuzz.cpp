// The composite-effect readers over arbitrary bytes: the input is read as a billboard definition
// file (then the emitter runs a few frames), as a composite file (whose billboard lines may name
// the same input) and as the effect index (then every table is asked for a few numbers). No
// device: nothing is drawn and no model loads, but every text path runs.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "effect/CFXManager.h"
#include "effect/CFXResource.h"
#include "effect/FXObject.h"
#include "effect/FxFileWriter.h"
#include "effect/FxIndex.h"
#include "platform/base/DebugOutput.h"
#include "platform/base/MessageBox.h"
#include "platform/fs/FileSystem.h"

namespace {

// Copies by iterator range, so zero bytes inside the string are kept.
std::vector<uint8_t> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

std::vector<std::vector<uint8_t>> Seeds() {
    BillboardDefinition d = BillboardDefinition::FileDefaults();
    d.effectName = "spark";
    d.maxChildren = 20;
    d.childrenPerEmission = 2;
    d.childLifeMin = 0.5f, d.childLifeMax = 0.8f;
    d.intervalMin = 0.05f, d.intervalMax = 0.1f;
    d.emitRange = {10, 0, 10};
    d.blendType = 2;
    d.billboardType = 1;
    d.boneName = "Bip01 L Hand";
    d.colorKeys = {{0, 0xFFFFFFFFu}, {1, 0x00FFFFFFu}};
    d.directionKeys = {{0, 0, 1, 0, 30}};
    d.rotateKeys = {{0, 0}, {1, 6.28f}};
    d.scaleKeys = {{0, 5, 5}, {0.5f, 0, 0}};
    d.textureName = d.textureToLoad = "..\\datas\\effect\\spark.dxt";
    // Two by two divisions give four cells, matching the frame count of 4 below.
    d.divideX = d.divideY = 2;
    d.frameCount = 4;
    d.frameDelay = 0.1f;
    d.syncLifetime = 1;
    const std::string billboard = WriteBillboardFile(d);
    FxmFields f;
    f.followBone = "Bip01 Spine";
    FxmObjectFields b;
    // This must be the name LLVMFuzzerTestOneInput writes the input under. When the composite seed
    // runs, its billboard lines therefore lead back to the composite text itself.
    b.file = "input.fx";
    b.blend = "ADDBLEND";
    b.revisionPosition = platform::gfx::D3DXVECTOR3(0, 10, 0);
    FxmObjectFields m;
    m.mesh = true;
    m.file = "..\\datas\\effect\\amd\\ring.amd";
    m.followBone = "NONE";
    m.useZBuffer = "false";
    m.uvTransform = platform::gfx::D3DXVECTOR3(0.5f, 0.01f, 0);
    f.objects = {b, b, m};
    // These lines are added by hand after the writer's output: one more billboard line, and a
    // transform whose first value is not a number.
    const std::string fxm = WriteFxmFile(f) + "BILLBOARD_OBJECT: input.fx\nMESH_UVTRANSFORM: w 1 2 3\n";
    // The numbers match those looked up below: 12 and 13 for models, 1 for the trail, 2 for the
    // particle. 99999999999 does not fit in 32 bits, and one section name is in capitals.
    const std::string index = WriteFxIndex(
        {{"<mugong_ase_pc>", {{12, "", "sword_fx.fxm"}, {13, "", "blade.amd"}}},
         {"<item_parts_effect>", {{12390, "SHOES", "glow.fxm"}, {99999999999, "CLOTHES", "x"}}},
         {"<npc_effect>", {{1234, "HIT", "input.fx"}}},
         {"<mugong_trail_sword>", {{1, "", "input.fx"}}},
         {"<MUGONG_PARTICLE_SWORD>", {{2, "", "input.fx"}}}});
    // Besides the whole files there is a definition cut in half, and two with awkward values: a
    // zero byte inside a number's line, which the explicit length keeps in the string, and the
    // largest 32-bit signed count with a zero divisor and a negative delay.
    return {Bytes(billboard), Bytes(billboard.substr(0, billboard.size() / 2)), Bytes(fxm),
            Bytes("manager:\n" + fxm), Bytes(index),
            Bytes(std::string("BILLBOARD:\nMAX_CHILD: 2\0 9\nTEX_FRAMECOUNT: -5\n", 40)),
            Bytes("BILLBOARD:\nMAX_CHILD: 2147483647\nTEX_DIVIDE_X: 0\nFRAME_DELAY: -1\n")};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::WriteSeedsFromEnvironment(&Seeds);
    fuzzsupport::QuietWorkingFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::WriteWholeFile("input.fx", data, size);
    // Path resolution keeps folder listings, so they are dropped once the file is written and
    // before a reader looks for it.
    platform::fs::InvalidateCache();
    // The billboard definition file.
    {
        CFXBillboard b;
        if (b.Load("input.fx")) {
            b.SetLoop(size % 2);
            for (int frame = 0; frame < 4; ++frame) {
                // Three steps of 0.05 and one of 1.0. With the billboard seed the short ones reach
                // its 0.05 to 0.1 emission interval, and the long one exceeds the 0.8 maximum
                // child life.
                b.Update(frame == 3 ? 1.0f : 0.05f);
                b.Render();
            }
            // The copy belongs to the caller and is destroyed while the original still exists, so
            // a resource wrongly freed by both would show up.
            delete b.Clone();
        }
    }
    // The composite file.
    {
        CFXManager fx;
        // The result is not checked, so updating, drawing and cloning also run on a manager whose
        // load failed.
        fx.LoadFile("input.fx");
        fx.Update(0.05f);
        fx.Render();
        if (CFXManager* c = fx.Clone()) {
            c->Update(0.05f);
            // A clone is released and then deleted, before the original is released. The original
            // is a local object and gets only Release.
            c->Release();
            delete c;
        }
        fx.Release();
    }
    // The effect index.
    FX::CFXResource& registry = FX::CFXResource::GetInstance();
    registry.ReadIndex("input.fx");
    // In the index seed 12 names a composite file and 13 a model, while 0 is in none of its tables
    // and takes the path for a missing number.
    for (int32_t n : {0, 1, 2, 12, 13}) {
        registry.FindModel(FX::FxTable::kMugongAsePc, n);
        if (CFXManager* c = registry.CreateEffect(FX::FxTable::kMugongAsePc, n)) {
            c->Release();
            delete c;
        }
        registry.FindParticle(FX::FxParticleTable::kSword, n);
        registry.FindTrail(n);
    }
    // Both effects are created before either is freed, and either pointer may be null.
    for (CFXManager* c : {registry.CreateItemPartsEffect(12395, 3),
                          registry.CreateNpcEffect(1234, 16)}) {
        if (c) {
            c->Release();
            delete c;
        }
    }
    // The registry is a single instance that outlives the input, so it is emptied here, after the
    // effects made from it are gone; otherwise the next input would meet this one's entries.
    registry.ShutdownResources();
    registry.ResetForTests();
    platform::base::ClearRecordedMessageBoxes();
    platform::base::ClearDebugOutput();
    return 0;
}
