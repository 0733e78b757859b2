/*
 * Drives the engine's vertex and index buffers against a test device, checking flag normalisation,
 * lock permissions, contents across device resets, strip index generation, failure logging and
 * element reuse. Fixture tests take buffers from the pools of one DeviceResourceSet, fill them
 * through Create or Lock, and release them before teardown destroys the pools. Reset tests then
 * read the device buffer directly, so what they compare is what the device holds, not an
 * engine-side copy. A device must exist before the pools are registered and must outlive them.
 */
#include "core/VertexBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/DeviceResourceSet.h"
#include "core/EngineContext.h"
#include "core/IndexBuffer.h"
#include "core/ResourcePoolRegistry.h"
#include "fakes/CoreDevice.h"
#include "fakes/LogCapture.h"
#include "platform/gfx/TestControl.h"

using namespace rozu;
using namespace platform::gfx;

namespace {

// Gives each test a fresh device and registered pools. The device is declared first and torn down
// last, because pooled buffers hold objects made from it.
struct BufferFixture : ::testing::Test {
    std::unique_ptr<fakes::CoreDevice> dev;
    ResourcePoolRegistry registry;
    std::unique_ptr<DeviceResourceSet> set;

    void Start(bool cpuVertexProcessing) {
        dev = std::make_unique<fakes::CoreDevice>(cpuVertexProcessing);
        ASSERT_NE(dev->device, nullptr);
        set = std::make_unique<DeviceResourceSet>();
        set->RegisterPools();
    }
    void SetUp() override { Start(false); }
    void TearDown() override {
        // Pooled resources go first, then the pool registration, then the set that owns the pools,
        // and the device last.
        set->DestroyPooledResources();
        set->UnregisterPools();
        set.reset();
        dev.reset();
    }
    // A reset as the main loop runs it: disable, reset the device, restore.
    void Reset() {
        set->DisableDeviceResources();
        // A failed assertion only leaves this helper, skipping the restore; the calling test
        // carries on.
        ASSERT_EQ(dev->SimulateReset(), D3D_OK);  // refused while a default-pool buffer is held
        set->RestoreDeviceResources();
    }
};

// The bytes of a device buffer, read past the engine's own lock rules.
template <class B>
std::vector<uint8_t> DeviceBytes(B* buffer, uint32_t size) {
    // Offset 0 with size 0 locks the whole buffer. A null buffer or a failed lock gives an empty
    // vector, which never equals a non-empty pattern, so the reset tests count it as contents not
    // kept. The caller's size must not exceed the buffer's, since it is not checked here.
    void* p = nullptr;
    if (buffer == nullptr || Failed(buffer->Lock(0, 0, &p, 0)))
        return {};
    std::vector<uint8_t> bytes(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + size);
    buffer->Unlock();
    return bytes;
}

// Bytes step by 7 and wrap at 256, so neighbours differ: seed 1 gives 1, 8, 15 and so on. Seeds 1
// and 9 differ at every position, so old contents cannot pass for new ones.
std::vector<uint8_t> Pattern(uint32_t size, uint8_t seed) {
    std::vector<uint8_t> v(size);
    for (uint32_t i = 0; i < size; ++i)
        v[i] = static_cast<uint8_t>(seed + i * 7);
    return v;
}

}  // namespace

TEST(BufferFlags, Normalisation) {
    // Each row gives the requested flags, whether the device processes vertices on the CPU,
    // whether it is an index buffer, then the expected results. Any one of 0x2, 0x4 or 0x8 widens
    // to 0xE, and an index buffer also gains 0x1, giving 0xF. With 0x10 the result is 0x17 and the
    // write-only usage is gone.
    struct Case {
        uint16_t in;
        bool cpu, index;
        uint16_t flags;
        uint32_t usage;
    } cases[] = {
        {0x0, false, false, 0x0, D3DUSAGE_WRITEONLY},
        {0x1, false, false, 0x1, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC},
        {0x2, false, false, 0xE, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC},
        {0x4, false, false, 0xE, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC},
        {0x8, false, false, 0xE, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC},
        {0x10, false, false, 0x17, D3DUSAGE_DYNAMIC},
        {0x18, false, false, 0x17, D3DUSAGE_DYNAMIC},  // CPU processing drops the shadow flag
        {0x0, true, false, 0x17, D3DUSAGE_DYNAMIC},    // forced on by the device
        {0x4, false, true, 0xF, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC},
        {0x0, false, true, 0x0, D3DUSAGE_WRITEONLY},
        {0x10, false, true, 0x17, D3DUSAGE_DYNAMIC},
    };
    for (const auto& c : cases) {
        uint16_t flags = c.in;
        // A junk starting value shows that the usage is assigned outright, not merged into what
        // the caller passed.
        uint32_t usage = 0xDEAD;
        NormaliseBufferFlags(flags, usage, c.cpu, c.index);
        EXPECT_EQ(flags, c.flags) << "in 0x" << std::hex << c.in << " cpu " << c.cpu;
        EXPECT_EQ(usage, c.usage) << "in 0x" << std::hex << c.in << " cpu " << c.cpu;
    }
}

TEST_F(BufferFixture, ReadLockNeedsTheReadableFlag) {
    struct Case {
        uint16_t flags;
        bool readable;
    } cases[] = {{0x0, false}, {0x1, false}, {0x4, true}, {0x8, true}, {0x10, true}};
    for (const auto& c : cases) {
        cVertexBuffer* vb = set->vertexBufferPool.CreateResource("vb");
        ASSERT_TRUE(vb->Create(100, 16, c.flags, D3DFVF_XYZ, nullptr));
        EXPECT_EQ(vb->Lock(kLockModeRead, 0, 0) != nullptr, c.readable) << c.flags;
        if (c.readable)
            vb->Unlock();
        EXPECT_EQ(vb->Lock(kLockModeReadWrite, 0, 0) != nullptr, c.readable);
        if (c.readable)
            vb->Unlock();
        uint8_t* all = static_cast<uint8_t*>(vb->Lock(kLockModeWrite, 0, 0));
        ASSERT_NE(all, nullptr);
        EXPECT_EQ(vb->LockState() & (kLockRead | kLockWrite), kLockWrite);
        vb->Unlock();
        // The lock takes a first vertex and a count, not bytes: vertex 10 at stride 16 lies 160
        // bytes in. The comparison also relies on both locks returning the same base address.
        uint8_t* tenth = static_cast<uint8_t*>(vb->Lock(kLockModeWrite, 10, 5));
        EXPECT_EQ(tenth, all + 10 * 16);
        vb->Unlock();
        // Vertices 99 and 100 are asked for, but the last is 99. A refused lock must leave no read
        // or write state behind, so no Unlock follows it.
        EXPECT_EQ(vb->Lock(kLockModeWrite, 99, 2), nullptr);  // past the end
        EXPECT_EQ(vb->LockState() & (kLockRead | kLockWrite), 0);
        vb->Release();
    }
}

TEST_F(BufferFixture, VertexContentsAfterResets) {
    struct Case {
        uint16_t flags;
        bool kept;
    } cases[] = {
        {0x0, true},   // managed: never released
        {0x8, true},   // shadowed
        {0x10, true},  // CPU processing: shadowed too now
        {0x1, false},  // dynamic without a shadow: re-made empty
    };
    for (const auto& c : cases) {
        cVertexBuffer* vb = set->vertexBufferPool.CreateResource("vb");
        std::vector<uint8_t> first = Pattern(64, 1);
        ASSERT_TRUE(vb->Create(4, 16, c.flags, D3DFVF_XYZ, first.data()));
        Reset();
        ASSERT_NE(vb->Buffer(), nullptr);
        EXPECT_EQ(DeviceBytes(vb->Buffer(), 64) == first, c.kept) << c.flags;

        // Writes after the first reset survive the second one as well.
        std::vector<uint8_t> second = Pattern(64, 9);
        void* p = vb->Lock(kLockModeWrite, 0, 0);
        ASSERT_NE(p, nullptr);
        std::memcpy(p, second.data(), 64);
        vb->Unlock();
        Reset();
        EXPECT_EQ(DeviceBytes(vb->Buffer(), 64) == second, c.kept) << c.flags;
        vb->Release();
    }
}

TEST_F(BufferFixture, IndexContentsAfterResets) {
    struct Case {
        uint16_t flags;
        bool kept;
    } cases[] = {{0x0, true}, {0x8, true}, {0x10, true}, {0x1, false}};
    for (const auto& c : cases) {
        cIndexBuffer* ib = set->indexBufferPool.CreateResource("ib");
        const uint16_t first[6] = {0, 1, 2, 2, 1, 3};
        ASSERT_TRUE(ib->Create(D3DPT_TRIANGLELIST, 6, c.flags, first));
        Reset();
        // Six 16-bit indices take 12 bytes.
        std::vector<uint8_t> expect(reinterpret_cast<const uint8_t*>(first),
                                    reinterpret_cast<const uint8_t*>(first) + 12);
        EXPECT_EQ(DeviceBytes(ib->Buffer(), 12) == expect, c.kept) << c.flags;

        uint16_t* p = ib->Lock(kLockModeWrite, 2, 2);
        ASSERT_NE(p, nullptr);
        p[0] = 40;
        p[1] = 41;
        ib->Unlock();
        // The lock began at index 2, so p[0] is byte 4 and p[1] is byte 6. Only the low bytes
        // change, as the old values 2 and 2 already had zero high bytes.
        expect[4] = 40;
        expect[6] = 41;
        // An unshadowed dynamic buffer lost its other indices in the reset, so the full comparison
        // holds only for kept ones.
        if (c.kept) {
            EXPECT_EQ(DeviceBytes(ib->Buffer(), 12), expect);  // written through
        }
        Reset();
        EXPECT_EQ(DeviceBytes(ib->Buffer(), 12) == expect, c.kept) << c.flags;
        ib->Release();
    }
}

TEST(BufferCpuDevice, ForcedCpuBuffersKeepTheirContents) {
    fakes::CoreDevice dev(/*cpuVertexProcessing=*/true);
    ASSERT_NE(dev.device, nullptr);
    ResourcePoolRegistry registry;
    DeviceResourceSet set;
    set.RegisterPools();
    cVertexBuffer* vb = set.vertexBufferPool.CreateResource("big square");
    std::vector<uint8_t> data = Pattern(96, 3);
    // No flags are requested; the CPU processing flag checked next comes from the device alone.
    ASSERT_TRUE(vb->Create(4, 24, 0, D3DFVF_XYZ | D3DFVF_DIFFUSE, data.data()));
    EXPECT_EQ(vb->Flags() & kBufferCpuProcessing, kBufferCpuProcessing);
    set.DisableDeviceResources();
    ASSERT_EQ(dev.SimulateReset(), D3D_OK);
    set.RestoreDeviceResources();
    EXPECT_EQ(DeviceBytes(vb->Buffer(), 96), data);
    vb->Release();
    set.DestroyPooledResources();
    set.UnregisterPools();
}

TEST_F(BufferFixture, StripGridIndices) {
    cIndexBuffer* ib = set->indexBufferPool.CreateResource("grid");
    ASSERT_TRUE(ib->CreateStripGrid(3, 3, 1, 3, 1, kBufferReadable));
    EXPECT_EQ(ib->IndexCount(), 14);
    EXPECT_EQ(ib->PrimitiveType(), D3DPT_TRIANGLESTRIP);
    const uint16_t* p = ib->Lock(kLockModeRead, 0, 0);
    ASSERT_NE(p, nullptr);
    std::vector<uint16_t> got(p, p + 14);
    ib->Unlock();
    // Two rows of six indices are joined by the repeated 5 and 3, making 14. The triangles across
    // the join, such as 2, 5, 5 and 5, 3, 3, have no area, so one strip can draw both rows.
    EXPECT_EQ(got, (std::vector<uint16_t>{0, 3, 1, 4, 2, 5, 5, 3, 3, 6, 4, 7, 5, 8}));
    ib->Release();
}

TEST_F(BufferFixture, IndexBufferFailureIsLogged) {
    fakes::LogCapture log;
    FailNext(dev->device, FailPoint::CreateIndexBuffer, E_OUTOFMEMORY);
    cIndexBuffer* ib = set->indexBufferPool.CreateResource("ib");
    EXPECT_FALSE(ib->Create(D3DPT_TRIANGLELIST, 3, 0, nullptr));
    bool found = false;
    // E_OUTOFMEMORY is 0x8007000E, which reads as -2147024882 in signed decimal, the form the log
    // line uses.
    for (const std::string& line : log.Lines())
        if (line.find("CreateIndexBuffer FAILED. : -2147024882 ") != std::string::npos)
            found = true;
    EXPECT_TRUE(found);
    ib->Release();
}

TEST_F(BufferFixture, OldDriverLocksOutsideTheScene) {
    cVertexBuffer* vb = set->vertexBufferPool.CreateResource("vb");
    ASSERT_TRUE(vb->Create(4, 16, 0, D3DFVF_XYZ, nullptr));
    Engine().oldDriver = true;
    // The engine's flag and the device's own scene are set together, so the lock meets a scene
    // that is really open.
    Engine().inScene = true;
    ASSERT_EQ(dev->device->BeginScene(), D3D_OK);
    // Clearing the log drops the BeginScene above, so the counts below cover only the pair the
    // lock makes: the scene is closed for it and opened again.
    ClearDeviceLog(dev->device);
    ASSERT_NE(vb->Lock(kLockModeWrite, 0, 0), nullptr);
    vb->Unlock();
    EXPECT_EQ(dev->CountLog("EndScene"), 1);
    EXPECT_EQ(dev->CountLog("BeginScene"), 1);
    dev->device->EndScene();
    Engine().inScene = false;

    // The temporary vector lives until the end of the full expression, so its data stays valid
    // during the call. The count of 2 includes the end marker.
    ASSERT_TRUE(vb->SetDeclaration(
        2, std::vector<D3DVERTEXELEMENT9>{{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                          D3DDECL_END()}
               .data()));
    EXPECT_EQ(vb->Activate(0, 2, true), D3D_OK);
    EXPECT_EQ(dev->CountLog("SetStreamSource 0"), 1);
    vb->Release();
}

// The pool gives a released buffer's element to the next resource it makes. The new resource is
// not made yet (vertex count 0, so its maker's check makes it), whatever size the last one had.
TEST_F(BufferFixture, ARecycledElementComesBackWithoutTheLastUsersSize) {
    cVertexBuffer* keep = set->vertexBufferPool.CreateResource("keep");  // keeps the page
    cVertexBuffer* first = set->vertexBufferPool.CreateResource("first");
    ASSERT_TRUE(first->Create(72, 36, 0, D3DFVF_XYZ, nullptr));
    first->Release();
    cVertexBuffer* next = set->vertexBufferPool.CreateResource("next");
    // The checks below mean something only if this is the same element. The two sizes differ, 72
    // by 36 and then 60 by 24, so a leftover value would show.
    ASSERT_EQ(next, first) << "the released element is the one handed out next";
    EXPECT_EQ(next->VertexCount(), 0);
    EXPECT_EQ(next->Stride(), 0u);
    EXPECT_EQ(next->Buffer(), nullptr);
    ASSERT_TRUE(next->Create(60, 24, 0, D3DFVF_XYZ, nullptr));
    EXPECT_EQ(next->Stride(), 24u);
    next->Release();
    keep->Release();
}
