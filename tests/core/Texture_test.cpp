/*
 * Runs textures through loading, idle eviction, device loss, saving and procedural fills against a
 * fake device and a fake file loader. The fixture registers the pools before each test and
 * destroys what they hold afterwards; the loader's lists and counters show which creations were
 * tried, in which D3D pool and how often. Two accessors must be kept apart: GetD3DTexture hands
 * the texture out, which marks it used and reloads it after an eviction, while Texture2D only
 * reports what is held at the moment. Most tests start from the 8 by 8 file a.dds and release each
 * texture they made.
 */
#include "core/Texture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/DeviceResourceSet.h"
#include "core/EngineContext.h"
#include "core/Image.h"
#include "core/ResourcePoolRegistry.h"
#include "fakes/CoreDevice.h"

using namespace rozu;
using namespace platform::gfx;

namespace {

// Members are destroyed in reverse order, so the resource set goes first, while the registry, the
// loader and the device are still there.
struct TextureFixture : ::testing::Test {
    fakes::CoreDevice dev;
    fakes::CoreTextureLoader loader;
    ResourcePoolRegistry registry;
    DeviceResourceSet set;

    void SetUp() override {
        ASSERT_NE(dev.device, nullptr);
        set.RegisterPools();
        loader.AddFile("a.dds", 8, 8);
    }
    void TearDown() override {
        // Resources go while their pools are still registered.
        set.DestroyPooledResources();
        set.UnregisterPools();
    }
    // Returns a texture holding one reference, which the caller must release. Each call makes a
    // new resource even for a name already in use, and the name then leads to the newest one.
    cTexture* Loaded(const char* name, D3DPOOL pool = D3DPOOL_MANAGED) {
        cTexture* t = set.texturePool1.CreateResource(name);
        t->SetLoadParams(0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, D3DFMT_UNKNOWN, 0, 1, 0x70004,
                         pool);
        EXPECT_TRUE(t->Load(name));
        return t;
    }
};

uint8_t FirstByte(IDirect3DTexture9* t) {
    D3DLOCKED_RECT lr{};
    t->LockRect(0, &lr, nullptr, 0);
    // The byte is copied before UnlockRect, after which lr.pBits may no longer be read.
    uint8_t b = *static_cast<uint8_t*>(lr.pBits);
    t->UnlockRect(0);
    return b;
}

}  // namespace

// The limit is strict: last used at 5, a texture stays at 15 (10 seconds) and goes at 15.01. A
// texture that was never handed out has no last use to count from and stays even after 1000
// seconds.
TEST_F(TextureFixture, IdleEvictionNeedsMoreThanTenSeconds) {
    struct Case {
        bool handOut;
        float lastUse, now;
        bool evicted;
    } cases[] = {
        {true, 0.0f, 10.0f, false},    {true, 0.0f, 10.01f, true}, {true, 5.0f, 15.0f, false},
        {true, 5.0f, 15.01f, true},    {true, 20.0f, 9.9f, true},  // clock went back
        {false, 0.0f, 1000.0f, false},                             // never handed out
    };
    for (const auto& c : cases) {
        cTexture* t = Loaded("a.dds");
        // The clock is set before the hand-out, because GetD3DTexture records the time of use.
        SetEngineTime(c.lastUse);
        if (c.handOut) {
            ASSERT_NE(t->GetD3DTexture(), nullptr);
        }
        SetEngineTime(c.now);
        // The result is true whether or not the texture was evicted, so only Texture2D tells the
        // two apart.
        EXPECT_TRUE(t->EvictIfIdle());
        EXPECT_EQ(t->Texture2D() == nullptr, c.evicted) << c.lastUse << " -> " << c.now;
        EXPECT_EQ(t->UsedMark(), c.handOut && !c.evicted);
        t->Release();
    }
}

TEST_F(TextureFixture, EvictedTextureComesBackAfterEveryEviction) {
    cTexture* t = Loaded("a.dds");
    float now = 0.0f;
    for (int round = 0; round < 3; ++round) {
        SetEngineTime(now);
        ASSERT_NE(t->GetD3DTexture(), nullptr) << "round " << round;
        // Eleven seconds is past the limit of ten, so each CleanAll evicts: at 11, 22 and 33.
        now += 11.0f;
        SetEngineTime(now);
        set.texturePool1.CleanAll();
        EXPECT_EQ(t->Texture2D(), nullptr);
        EXPECT_TRUE(t->ReloadMark());
    }
    // Round 0 uses the texture that Loaded made; rounds 1 and 2 each reload it once.
    EXPECT_EQ(loader.createPools.size(), 3u);  // the first load and two reloads

    // A file that has gone is tried once, not on every later use.
    loader.files.clear();
    int before = loader.infoCalls;
    EXPECT_EQ(t->GetD3DTexture(), nullptr);
    EXPECT_EQ(t->GetD3DTexture(), nullptr);
    EXPECT_EQ(loader.infoCalls, before + 1);
    t->Release();
}

// A load that fails or yields nothing must leave the current texture and its info as they were.
TEST_F(TextureFixture, MissingFileKeepsTheOldTexture) {
    cTexture* t = Loaded("a.dds");
    IDirect3DTexture9* old = t->Texture2D();
    EXPECT_FALSE(t->Load("missing.dds"));
    EXPECT_EQ(t->Texture2D(), old);
    EXPECT_EQ(t->Info().width, 8u);

    loader.AddFile("vol.dds", 4, 4, D3DRTYPE_VOLUMETEXTURE);
    // Success here does not mean that a texture was loaded: the call returns true and the old 2D
    // texture stays.
    EXPECT_TRUE(t->Load("vol.dds"));  // volume textures load nothing
    EXPECT_EQ(t->Texture2D(), old);

    loader.AddFile("cube.dds", 4, 4, D3DRTYPE_CUBETEXTURE);
    cTexture* cube = set.texturePool1.CreateResource("cube.dds");
    EXPECT_TRUE(cube->Load(nullptr));  // the registered name
    EXPECT_NE(cube->CubeTexture(), nullptr);
    // Unlike a 2D load that succeeds, a cube load leaves the reload mark unset.
    EXPECT_FALSE(cube->ReloadMark());
    cube->Release();

    loader.AddFile("surface.dds", 4, 4, D3DRTYPE_SURFACE);
    EXPECT_FALSE(t->Load("surface.dds"));
    t->Release();
}

// The fallback to the managed pool is for the default and system memory pools; scratch gets no
// second try. With two failures the managed attempt fails as well, and no third is made.
TEST_F(TextureFixture, FailedCreationRetriesOnceInTheManagedPool) {
    struct Case {
        D3DPOOL pool;
        int failures;
        bool loaded;
        std::vector<D3DPOOL> tried;
    } cases[] = {
        {D3DPOOL_DEFAULT, 1, true, {D3DPOOL_DEFAULT, D3DPOOL_MANAGED}},
        {D3DPOOL_SYSTEMMEM, 1, true, {D3DPOOL_SYSTEMMEM, D3DPOOL_MANAGED}},
        {D3DPOOL_SCRATCH, 1, false, {D3DPOOL_SCRATCH}},
        {D3DPOOL_DEFAULT, 2, false, {D3DPOOL_DEFAULT, D3DPOOL_MANAGED}},
    };
    for (const auto& c : cases) {
        cTexture* t = set.texturePool1.CreateResource("a.dds");
        t->SetLoadParams(0xFFFFFFFFu, 0xFFFFFFFFu, 1, 0, D3DFMT_UNKNOWN, 0, 1, 0, c.pool);
        // The loader is shared by all cases, so its record is emptied before each one.
        loader.createPools.clear();
        loader.failCreates = c.failures;
        EXPECT_EQ(t->Load(nullptr), c.loaded);
        EXPECT_EQ(loader.createPools, c.tried);
        EXPECT_EQ(t->ReloadMark(), c.loaded);
        t->Release();
    }
}

TEST_F(TextureFixture, DeviceResetReloadsDefaultPoolTextures) {
    cTexture* managed = Loaded("a.dds");
    // The second a.dds takes over the name, which it needs to reload from its file. The managed
    // one keeps its texture throughout and needs no name.
    cTexture* fromFile = Loaded("a.dds", D3DPOOL_DEFAULT);
    cTexture* target = set.texturePool3.CreateResource("glow target");
    ASSERT_TRUE(
        target->CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT));
    IDirect3DTexture9* kept = managed->Texture2D();

    // As the application does on a loss: the device group, then the game group (pool 1).
    set.DisableDeviceResources();
    registry.InvalidateGroup(k_nGameResource);
    EXPECT_EQ(fromFile->Texture2D(), nullptr);
    EXPECT_EQ(target->Texture2D(), nullptr);
    // Direct3D 9 refuses a reset while default-pool resources exist, so both groups must have let
    // go of theirs first.
    ASSERT_EQ(dev.SimulateReset(), D3D_OK);  // refused while a default-pool texture is held
    set.RestoreDeviceResources();
    registry.RestoreGroup(k_nGameResource);

    // The same pointer as before the loss: managed textures are not reloaded.
    EXPECT_EQ(managed->Texture2D(), kept);
    EXPECT_NE(fromFile->Texture2D(), nullptr);
    EXPECT_EQ(target->Texture2D(), nullptr);  // no file behind its name: its owner re-makes it
    EXPECT_FALSE(fromFile->stateFlags & kResourceDisabled);
    for (cTexture* t : {managed, fromFile, target})
        t->Release();
}

TEST_F(TextureFixture, SaveUsesTheRegisteredName) {
    cTexture* t = Loaded("a.dds");
    // Null stands for the registered name, so the first entry saved is a.dds.
    EXPECT_TRUE(t->Save(nullptr));
    EXPECT_TRUE(t->Save("copy.dds"));
    EXPECT_EQ(loader.saved, (std::vector<std::string>{"a.dds", "copy.dds"}));
    t->Release();
}

TEST_F(TextureFixture, ProceduralFills) {
    cTexture* t = set.texturePool1.CreateResource("noise");
    ASSERT_TRUE(t->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED));
    ASSERT_TRUE(t->FillWithGradientNoise(0.25f, 0, 0.5f));
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(t->Texture2D()->LockRect(0, &lr, nullptr, 0), D3D_OK);
    // 8 texels of 4 bytes make 32 bytes, the first row. With these arguments the fill is flat, and
    // every channel, alpha included, comes out as 128.
    for (int i = 0; i < 8 * 4; ++i)
        EXPECT_EQ(static_cast<uint8_t*>(lr.pBits)[i], 128);
    t->Texture2D()->UnlockRect(0);

    ASSERT_TRUE(t->FillWithPlasma(0.5f));
    ASSERT_TRUE(t->FillWithGradientNoise(0.5f, 3, 0.5f));

    // Modulating keeps the smaller of the texel's first byte and the image sample.
    cImage* img = set.imagePool.CreateResource("mask");
    ASSERT_TRUE(img->Create(4, 4, D3DFMT_A8R8G8B8));
    img->SetChannel(0, 100);
    ASSERT_EQ(t->Texture2D()->LockRect(0, &lr, nullptr, 0), D3D_OK);
    // The size comes from the pitch, since a row may be longer than its 32 bytes of texels. The
    // smaller of 200 here and the mask's 100 is what the modulation must leave.
    std::memset(lr.pBits, 200, static_cast<size_t>(lr.Pitch) * 8);
    t->Texture2D()->UnlockRect(0);
    ASSERT_TRUE(t->ModulateWithImage(*img));
    EXPECT_EQ(FirstByte(t->Texture2D()), 100);

    img->SetChannel(0, 7);
    ASSERT_TRUE(t->CopyFromImage(*img, true));
    EXPECT_EQ(FirstByte(t->Texture2D()), 7);
    EXPECT_EQ(loader.copyFilters, std::vector<uint32_t>{3});

    cTexture* cube = set.texturePool1.CreateResource("normalise");
    ASSERT_TRUE(cube->CreateCubeTexture(4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED));
    ASSERT_TRUE(cube->FillNormalizationCubeMap());
    D3DLOCKED_RECT cl{};
    ASSERT_EQ(cube->CubeTexture()->LockRect(D3DCUBEMAP_FACE_POSITIVE_X, 0, &cl, nullptr, 0),
              D3D_OK);
    uint32_t texel;
    std::memcpy(&texel, cl.pBits, 4);
    cube->CubeTexture()->UnlockRect(D3DCUBEMAP_FACE_POSITIVE_X, 0);
    // In A8R8G8B8 read as a 32-bit value, alpha is the top byte and red, which carries x, the next
    // one.
    EXPECT_EQ(texel >> 24, 0xFFu);                // alpha 1
    EXPECT_GT((texel >> 16) & 0xFF, 0xC0u);       // +x face points along +x
    EXPECT_FALSE(t->FillNormalizationCubeMap());  // no cube texture
    // The list type is spelled out because pointers to two different classes cannot be deduced to
    // a common base.
    for (cResourcePoolItem* r : std::initializer_list<cResourcePoolItem*>{t, img, cube})
        r->Release();
}

TEST_F(TextureFixture, MemoryLoadsAndNormalMaps) {
    cTexture* t = set.texturePool1.CreateResource("from memory");
    const uint8_t file[16] = {1};
    // A size of 0 is refused even with a valid pointer.
    EXPECT_FALSE(t->LoadFromMemory(file, 0));
    ASSERT_TRUE(t->LoadFromMemory(file, sizeof file));
    IDirect3DTexture9* before = t->Texture2D();
    ASSERT_NE(before, nullptr);
    ASSERT_TRUE(t->ConvertToNormalMap(0, 0, 1.0f));
    EXPECT_NE(t->Texture2D(), nullptr);
    // The old pointer is only compared, never used again, as the conversion gives up the texture
    // behind it.
    EXPECT_NE(t->Texture2D(), before);  // a new texture replaces the height map
    EXPECT_TRUE(t->LoadCubeFromMemory(file, sizeof file));
    EXPECT_NE(t->CubeTexture(), nullptr);

    cTexture* empty = set.texturePool1.CreateResource("empty");
    // Nothing has been loaded, so there is no height map to convert.
    EXPECT_FALSE(empty->ConvertToNormalMap(0, 0, 1.0f));
    EXPECT_FALSE(empty->ComputeNormalMap(t->Texture2D(), 0, 0, 1.0f));
    t->Release();
    empty->Release();
}

TEST_F(TextureFixture, DestroyDisableAndSurfaceLevelsGiveUpWhatTheyShould) {
    // Destroy lets the loaded texture go and clears the created mark.
    cTexture* t = Loaded("a.dds");
    ASSERT_NE(t->Texture2D(), nullptr);
    IDirect3DSurface9* level = nullptr;
    ASSERT_TRUE(t->GetSurfaceLevel(0, &level));
    // GetSurfaceLevel hands over a reference of its own, which must be returned apart from the
    // texture's.
    level->Release();
    EXPECT_TRUE(t->Destroy());
    EXPECT_EQ(t->Texture2D(), nullptr);
    EXPECT_FALSE(t->stateFlags & kResourceCreated);
    EXPECT_FALSE(t->GetSurfaceLevel(0, &level));  // no texture, no surface
    EXPECT_FALSE(t->Destroy());                   // not created any more
    // Destroy drops the texture but not the caller's reference, so the release is still due.
    t->Release();

    // A default-pool cube texture is given back on a device loss too.
    loader.AddFile("cube.dds", 4, 4, D3DRTYPE_CUBETEXTURE);
    cTexture* cube = set.texturePool1.CreateResource("cube.dds");
    // Set before Load, because the D3D pool is chosen when the texture is created.
    cube->SetLoadParams(0xFFFFFFFFu, 0xFFFFFFFFu, 1, 0, D3DFMT_UNKNOWN, 0, 1, 0, D3DPOOL_DEFAULT);
    ASSERT_TRUE(cube->Load(nullptr));
    ASSERT_NE(cube->CubeTexture(), nullptr);
    EXPECT_TRUE(cube->Disable());
    EXPECT_EQ(cube->CubeTexture(), nullptr);
    EXPECT_TRUE(cube->stateFlags & kResourceDisabled);
    cube->Release();
}
