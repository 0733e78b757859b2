/*
 * Loads, keeps and frees the models, particle definitions, billboards and textures that effects
 * share, held as raw pointers in the one set EffectTables returns. Each load step builds its file
 * names from the constants here and fills its own part of the set, mostly through the model and
 * particle helpers. The ranged, hit, flash and deathblow steps delete and replace what is there,
 * while the firework and body steps keep a filled slot. FX::CFXResource supplies vertex buffers
 * and, for some steps, the device, so it has to be set up first. After a release the steps can run
 * again.
 */
#include "effect/EffectResourceTables.h"

#include <cstdio>

#include "core/Texture.h"
#include "effect/CAniSequence.h"
#include "effect/CFXResource.h"
#include "effect/CParticleEffect.h"
#include "model/ASEModel.h"

namespace gfx = platform::gfx;

namespace {

// Holds the trace callback in a function-local static, so it is constructed at first use whatever
// the start-up order of the program's statics.
EffectLoadTrace& Trace() {
    static EffectLoadTrace trace;
    return trace;
}

// One row makes one sequence and its billboard. The pattern takes exactly one int and is printed
// for each number from first to last inclusive, so "pyosol%02d.dxt" with 1 and 2 names
// pyosol01.dxt and pyosol02.dxt. Seconds is the time given to each frame. The row's place in the
// table is also its index in billboards and sequences, so moving a row changes which effect a
// reader gets.
struct BillboardRow {
    const char* pattern;  // printf form of the frame names
    int first, last;
    float seconds;
    float size;
};

// The rows of the ranged attacks' billboards; the frame numbers run without gaps.
const BillboardRow kRows[kRangedBillboardRows] = {
    {"Teho%02d.dxt", 1, 1, 0.05f, 5},
    {"Teho_%04d.dxt", 1, 14, 0.02f, 14.5f},
    {"SamHap%02d.dxt", 1, 1, 0.05f, 5},
    {"SamHap_%04d.dxt", 1, 14, 0.02f, 14.5f},
    {"pyosol%02d.dxt", 1, 2, 0.05f, 5},
    {"pyosul_%04d.dxt", 1, 13, 0.04f, 14.5f},
    {"pahwang%02d.dxt", 1, 2, 0.05f, 5},
    {"pahwang_%04d.dxt", 1, 11, 0.04f, 14.5f},
    {"mehwao%d.dxt", 1, 2, 0.05f, 5},
    {"mehwa_%04d.dxt", 1, 12, 0.04f, 14.5f},
    {"simyul%d.dxt", 1, 2, 0.05f, 5},
    {"simyul_%05d.dxt", 0, 10, 0.04f, 14.5f},
    {"manhan%02d.dxt", 1, 2, 0.05f, 5},
    {"tochung%02d.dxt", 1, 2, 0.05f, 5},
    {"wunhe_%04d.dxt", 1, 2, 0.02f, 5},
    {"wunhe_exp_%04d.dxt", 1, 12, 0.04f, 14.5f},
    {"woldo_%04d.dxt", 1, 2, 0.02f, 5},
    {"woldo_exp_%04d.dxt", 1, 19, 0.04f, 14.5f},
    {"Ilsu_%05d.dxt", 0, 1, 0.04f, 5},
    {"ilsu_exp_%04d.dxt", 1, 12, 0.05f, 14.3f},
    {"%d.dxt", 1, 7, 0.03f, 5.7f},
    {"NormExplo%d.dxt", 1, 12, 0.04f, 14.5f},
    {"MCM0126_%03d.DXT", 1, 10, 0.03f, 5.7f},
    {"NormExplo%d.dxt", 1, 12, 0.04f, 14.5f},
    {"ARRA%d.dxt", 1, 12, 0.04f, 14.5f},
    {"ARRB%d.dxt", 1, 11, 0.04f, 14.5f},
    {"ARRC%d.dxt", 1, 11, 0.04f, 14.5f},
    {"ARRGD%d.dxt", 1, 12, 0.04f, 16},
    {"ARRGE%d.dxt", 1, 12, 0.04f, 18},
    {"ARRGF%d.dxt", 1, 12, 0.04f, 20},
    {"ARRGG%d.dxt", 1, 10, 0.04f, 22},
    {"ARRGH%d.dxt", 1, 10, 0.04f, 24},
    {"ARRBD%d.dxt", 1, 8, 0.04f, 16},
    {"ARRBE%d.dxt", 1, 11, 0.04f, 18},
    {"ARRBF%d.dxt", 1, 12, 0.04f, 20},
    {"ARRBG%d.dxt", 1, 10, 0.04f, 22},
    {"ARRBH%d.dxt", 1, 11, 0.04f, 24},
};

// The position of a letter is the index into yohwa, yohwaF, yohwaS and weaponCraft, so the order
// must stay as the readers of those arrays expect it.
const char kWeaponLetters[kHitWeaponLetters] = {'K', 'S', 'B', 'A', 'E', 'D'};

// Table 6's files; the kind of each entry follows from its extension.
const char* const kBodyFiles[kBodyEffectEntries] = {
    "..\\datas\\effect\\amd\\wungi.AMD",
    "..\\datas\\effect\\ungi_part.fx",
    "..\\datas\\effect\\amd\\00-leopard.Amd",
    "..\\datas\\effect\\amd\\00-tiger.Amd",
    "..\\datas\\effect\\npc_part.fx",
    "..\\datas\\effect\\amd\\00-falcon.AMD",
    "..\\datas\\effect\\amd\\00-penguin.AMD",
    "..\\datas\\effect\\wungi.dxt",
    "..\\datas\\effect\\amd\\706.Amd",
    "..\\datas\\effect\\amd\\707.Amd",
    "..\\datas\\effect\\amd\\708.Amd",
    "..\\datas\\effect\\amd\\709.Amd",
    "..\\datas\\effect\\amd\\710.Amd",
    "..\\datas\\effect\\amd\\711.Amd",
    "..\\datas\\effect\\amd\\Effect_Make_Ready_Weapon.Amd",
    "..\\datas\\effect\\amd\\Effect_Make_Ready_Armor.Amd",
    "..\\datas\\effect\\amd\\Effect_Make_Ready_Bomb.Amd",
    "..\\datas\\effect\\amd\\Effect_Make_Working_Weapon.Amd",
    "..\\datas\\effect\\amd\\Effect_Make_Working_Armor.Amd",
    "..\\datas\\effect\\amd\\Effect_Make_Working_Bomb.Amd",
    "..\\datas\\effect\\amd\\Effect_Make_Success_Normal.Amd",
    "..\\datas\\effect\\amd\\Effect_Make_Success_Luxury1.Amd",
    "..\\datas\\effect\\amd\\Effect_Make_Success_Luxury2.Amd",
    "..\\datas\\effect\\amd\\Effect_Make_Fail.Amd",
    "..\\datas\\effect\\amd\\Effect_Make_Cancel.Amd",
    "..\\datas\\effect\\amd\\16900337.amd",
    "..\\datas\\effect\\amd\\26900322.amd",
    "..\\datas\\effect\\amd\\MZ.AMD",
    "..\\datas\\effect\\amd\\1000_T.AMD",
    "..\\datas\\effect\\amd\\1000_T_re.AMD",
    "..\\datas\\effect\\amd\\specialzone_orange.amd",
    "..\\datas\\effect\\amd\\specialzone_blue.amd",
    "..\\datas\\effect\\amd\\specialzone_red.amd",
    "..\\datas\\effect\\amd\\specialzone_green.amd",
    "..\\datas\\effect\\amd\\specialzone_center.amd",
};

// The comparison is case-sensitive, and a string shorter than the tail gives false before compare
// could be asked for a negative offset.
bool EndsWith(const std::string& s, const char* tail) {
    const std::string t(tail);
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

// Takes the slot by reference and nulls it, so a slot that was never filled, or was already freed,
// can be passed again. The texture is let go while the object still exists.
void DeleteParticle(CParticleEffect*& p) {
    if (p) {
        p->ReleaseTexture();
        delete p;
        p = nullptr;
    }
}

gfx::IDirect3DDevice9* RegistryDevice() {
    return FX::CFXResource::GetInstance().GetDevice();
}

}  // namespace

// The set holds plain pointers and has no destructor of its own, so nothing in it is freed at
// process exit. ReleaseEffectResourceTables has to run while the device is still alive.
EffectResourceTableSet& EffectTables() {
    static EffectResourceTableSet tables;
    return tables;
}

void SetEffectLoadTrace(EffectLoadTrace trace) {
    Trace() = std::move(trace);
}

// The helpers call this before they open the file, so a file that then fails to load is reported
// too.
void TraceEffectLoad(const std::string& path) {
    if (Trace())
        Trace()(path);
}

// Returns a new model that the caller owns and frees with DeleteEffectModel. The result is not
// null even when the file fails to load, so a slot filled from it counts as loaded and a "load if
// empty" step does not retry it. Device, buffer and pool are set before Load runs.
CASEModel* LoadEffectModel(gfx::IDirect3DDevice9* device, EffectTexturePool* pool,
                           const std::string& path) {
    TraceEffectLoad(path);
    auto* m = new CASEModel;
    // A manager made without the application's device draws on the registry's.
    m->SetDevice(device ? device : RegistryDevice(), FX::CFXResource::GetInstance().GetModelVB());
    m->SetTexturePool(pool);
    if (!m->Load(path.c_str()))
        m->Destroy();  // an empty model: it draws nothing
    return m;
}

void DeleteEffectModel(CASEModel*& model) {
    if (model) {
        model->Destroy();
        delete model;
        model = nullptr;
    }
}

// As with models, the caller owns the result and gets an object whether or not the script could be
// read.
CParticleEffect* LoadEffectParticle(gfx::IDirect3DDevice9* device, const std::string& path) {
    TraceEffectLoad(path);
    auto* p = new CParticleEffect;
    p->SetDevice(device, FX::CFXResource::GetInstance().GetParticleVB());
    p->LoadScript(path.c_str());
    return p;
}

void LoadRangedAttackResources(gfx::IDirect3DDevice9* device, EffectTexturePool*) {
    EffectResourceTableSet& t = EffectTables();
    rozu::cVertexBuffer* sprites = FX::CFXResource::GetInstance().GetSpriteVB();
    for (int row = 0; row < kRangedBillboardRows; ++row) {
        // The billboard goes before the sequence it was given. Both are deleted here, so neither
        // may own the other.
        delete t.billboards[row];
        delete t.sequences[row];
        const BillboardRow& r = kRows[row];
        auto* billboard = new CAniBillboard(device, false);
        auto* sequence = new CAniSequence;
        sequence->Init(device, sprites);
        // Last is inclusive: the row with 0 to 10 at 0.04 seconds adds eleven frames, 0.44 seconds
        // in all.
        for (int n = r.first; n <= r.last; ++n) {
            char name[64];
            std::snprintf(name, sizeof name, r.pattern, n);
            TraceEffectLoad(name);
            sequence->AddFrame(name, r.seconds);
        }
        billboard->SetSequence(sequence);
        billboard->SetSize(r.size);
        t.billboards[row] = billboard;
        t.sequences[row] = sequence;
    }
    // The old definitions are freed before the slots are overwritten, as a repeated load would
    // otherwise leak them. A pointer copied out of the table earlier is dead from here on.
    DeleteParticle(t.chargeParticle);
    DeleteParticle(t.healParticle);
    DeleteParticle(t.hanChonParticle);
    DeleteParticle(t.docHitParticle);
    t.chargeParticle = LoadEffectParticle(device, "..\\datas\\effect\\Ilsuchunjul_part.fx");
    t.healParticle = LoadEffectParticle(device, "..\\datas\\effect\\GunGi_heal_part.FX");
    t.hanChonParticle = LoadEffectParticle(device, "..\\datas\\effect\\Doc_Han_Chon_Part.fx");
    t.docHitParticle = LoadEffectParticle(device, "..\\datas\\effect\\Doc_hit_norm.fx");
}

void LoadHitResources(gfx::IDirect3DDevice9* device, EffectTexturePool* pool) {
    EffectResourceTableSet& t = EffectTables();
    // Both lambdas take the slot by reference and empty it before filling it, which lets this step
    // run again without a leak.
    auto model = [&](CASEModel*& slot, const std::string& path) {
        DeleteEffectModel(slot);
        slot = LoadEffectModel(device, pool, path);
    };
    auto particle = [&](CParticleEffect*& slot, const char* path) {
        DeleteParticle(slot);
        slot = LoadEffectParticle(device, path);
    };
    model(t.normalHit, "..\\datas\\effect\\amd\\NormHit.AMD");
    model(t.normalMonsterHit, "..\\datas\\effect\\amd\\NormMonHit.AMD");
    particle(t.normalHitParticle, "..\\datas\\effect\\Normal_part.FX");
    model(t.criticalHit, "..\\datas\\effect\\amd\\Critical_hit.amd");
    // Each letter fills the same index in four arrays. For 'K', index 0 gets YohwaK.amd,
    // YohwaKF.amd, YohwaKS.amd and M_WCK004.amd.
    for (int i = 0; i < kHitWeaponLetters; ++i) {
        const char c = kWeaponLetters[i];
        char path[128];
        std::snprintf(path, sizeof path, "..\\\\datas\\\\effect\\\\amd\\\\Yohwa%c.amd", c);
        model(t.yohwa[i], path);
        std::snprintf(path, sizeof path, "..\\\\datas\\\\effect\\\\amd\\\\Yohwa%cF.amd", c);
        model(t.yohwaF[i], path);
        std::snprintf(path, sizeof path, "..\\\\datas\\\\effect\\\\amd\\\\Yohwa%cS.amd", c);
        model(t.yohwaS[i], path);
        std::snprintf(path, sizeof path, "..\\\\datas\\\\effect\\\\amd\\\\M_WC%c004.amd", c);
        model(t.weaponCraft[i], path);
    }
    particle(t.trailChang, "..\\datas\\Effect\\PartSwordTrail_chang.fx");
    particle(t.trailGum, "..\\datas\\Effect\\PartSwordTrail_gum.fx");
    particle(t.trailDo, "..\\datas\\Effect\\PartSwordTrail_do.fx");
}

void LoadWeaponFlashModels(EffectTexturePool* pool) {
    EffectResourceTableSet& t = EffectTables();
    gfx::IDirect3DDevice9* device = RegistryDevice();
    // These point at the arrays inside the set, so a write to rows[r][n] fills the table itself.
    // The rows and the letters must stay in the same order.
    CASEModel** rows[3] = {t.flashK, t.flashS, t.flashB};
    const char letters[3] = {'K', 'S', 'B'};
    for (int n = 0; n < kFlashModels; ++n)
        for (int r = 0; r < 3; ++r) {
            char path[128];
            // Model 0 has a name without a number. For 'K' the names run EFKW.amd, EFKWB1.amd and
            // on to EFKWB6.amd.
            if (n == 0)
                std::snprintf(path, sizeof path, "..\\datas\\effect\\amd\\EF%cW.amd", letters[r]);
            else
                std::snprintf(path, sizeof path, "..\\datas\\effect\\amd\\EF%cWB%d.amd",
                              letters[r], n);
            DeleteEffectModel(rows[r][n]);
            rows[r][n] = LoadEffectModel(device, pool, path);
        }
}

void LoadFireworkDropModel(gfx::IDirect3DDevice9* device, EffectTexturePool* pool) {
    EffectResourceTableSet& t = EffectTables();
    // A model already present is kept, so calling this again costs nothing. To read the file
    // afresh the tables have to be released first.
    if (!t.fireworkDrop)
        t.fireworkDrop =
            LoadEffectModel(device, pool, "..\\datas\\effect\\amd\\FireworksYdrops128.amd");
}

void LoadBodyEffectResources(gfx::IDirect3DDevice9* device, EffectTexturePool* pool) {
    for (int i = 0; i < kBodyEffectEntries; ++i) {
        BodyEffectEntry& e = EffectTables().body[i];
        // Filled entries are skipped, so a second call loads just the entries that are still
        // empty.
        if (e.Loaded())
            continue;
        const std::string path = kBodyFiles[i];
        // The test sees lower-case extensions only. A name ending in ".FX" or ".DXT" would drop
        // through to the model loader, which is the branch for both spellings of the .amd names.
        if (EndsWith(path, ".fx")) {
            e.particle = LoadEffectParticle(device, path);
        } else if (EndsWith(path, ".dxt")) {
            // The other two branches report the file inside their helpers, while this one has to
            // do it itself. If the texture stays null, the entry is not Loaded and is tried again
            // on the next call.
            TraceEffectLoad(path);
            LoadEffectTexture(device, path, &e.texture, false);
        } else {
            e.model = LoadEffectModel(device, pool, path);
        }
    }
}

void LoadDeathblowModel(EffectTexturePool* pool) {
    EffectResourceTableSet& t = EffectTables();
    DeleteEffectModel(t.deathblow);
    t.deathblow = LoadEffectModel(RegistryDevice(), pool, "..\\datas\\effect\\amd\\deathblow.AMD");
}

// Running this twice is harmless, since the first run leaves nulls behind. The pointers are listed
// by hand, so a new field in the set needs an entry here as well.
void ReleaseEffectResourceTables() {
    EffectResourceTableSet& t = EffectTables();
    for (int row = 0; row < kRangedBillboardRows; ++row) {
        delete t.billboards[row];
        delete t.sequences[row];
        t.billboards[row] = nullptr;
        t.sequences[row] = nullptr;
    }
    for (CParticleEffect** p :
         {&t.chargeParticle, &t.healParticle, &t.hanChonParticle, &t.docHitParticle,
          &t.normalHitParticle, &t.trailChang, &t.trailGum, &t.trailDo})
        DeleteParticle(*p);
    for (CASEModel** m : {&t.normalHit, &t.normalMonsterHit, &t.criticalHit, &t.fireworkDrop,
                          &t.deathblow})
        DeleteEffectModel(*m);
    for (int i = 0; i < kHitWeaponLetters; ++i)
        for (CASEModel** m : {&t.yohwa[i], &t.yohwaF[i], &t.yohwaS[i], &t.weaponCraft[i]})
            DeleteEffectModel(*m);
    for (int n = 0; n < kFlashModels; ++n)
        for (CASEModel** m : {&t.flashK[n], &t.flashS[n], &t.flashB[n]})
            DeleteEffectModel(*m);
    for (BodyEffectEntry& e : t.body) {
        DeleteEffectModel(e.model);
        DeleteParticle(e.particle);
        // The texture is a counted reference, not an object this table owns, so it is released and
        // not deleted.
        if (e.texture)
            e.texture->Release();
        e.texture = nullptr;
    }
}
