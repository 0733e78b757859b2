/*
 * Drives the headless Direct3D 9 implementation through its public interfaces and checks return
 * codes, reference counts, the text log of device calls, pixel memory and locking. The NullDevice
 * fixture builds a system object and one device per test and, at teardown, requires both reference
 * counts to reach zero. Tests shape the device through control calls such as FailNext, LoseDevice
 * and SetVideoMemory, then compare what the interfaces report. Log comparisons are exact, so tests
 * clear the log after their setup calls and before the calls they measure. The DeviceLock tests
 * need no device and work on the lock alone with two threads, and the last test compares global
 * memory totals before, during and after an object's life.
 */
#include "platform/gfx/Device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/gfx/Core.h"
#include "platform/gfx/DeviceImpl.h"
#include "platform/gfx/MemoryTotals.h"
#include "platform/gfx/TestControl.h"

namespace platform::gfx {
namespace {

// The common starting point for device creation. The X8R8G8B8 format goes with windowed mode here:
// FormatChecks shows that a windowed R5G6B5 device is refused, so a caller that changes the format
// also has to clear Windowed.
D3DPRESENT_PARAMETERS Windowed(UINT w = 320, UINT h = 240) {
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = w;
    pp.BackBufferHeight = h;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_COPY;
    pp.Windowed = 1;
    pp.EnableAutoDepthStencil = 1;
    pp.AutoDepthStencilFormat = D3DFMT_D16;
    // Without the lockable flag, SmallSceneLogsStatesAndDraws could not lock the back buffer to
    // read its pixel.
    pp.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER | D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return pp;
}

// Owns one reference each to the system object and the device. A test that releases the device
// itself must set dev to null, or TearDown would release it a second time.
struct NullDevice : ::testing::Test {
    void SetUp() override { Make(DefaultNullConfig()); }
    // Starts with TearDown so that it can replace an earlier pair; on the first call both pointers
    // are null and nothing happens. A failed ASSERT only leaves this function, but a fatal failure
    // raised during SetUp makes GoogleTest skip the test body, so a body reached that way has a
    // valid device.
    void Make(const NullConfig& config) {
        TearDown();
        d3d = CreateNullDirect3D(config);
        ASSERT_NE(d3d, nullptr);
        D3DPRESENT_PARAMETERS pp = Windowed();
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr,
                                    D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED,
                                    &pp, &dev),
                  D3D_OK);
        // Expected logs list a test's own calls from the first entry, so nothing recorded during
        // creation may remain.
        ClearDeviceLog(dev);
    }
    // The device goes first because it holds a reference to the system object: released the other
    // way round, d3d->Release() would return 1. Nulling both pointers makes a second call
    // harmless.
    void TearDown() override {
        if (dev) {
            EXPECT_EQ(dev->Release(), 0u);
        }
        if (d3d) {
            EXPECT_EQ(d3d->Release(), 0u);
        }
        dev = nullptr;
        d3d = nullptr;
    }
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* dev = nullptr;
};

TEST(NullSystem, AdaptersModesAndIdentifier) {
    NullConfig config = DefaultNullConfig();
    AdapterConfig second = DefaultAdapter();
    // Four 16-bit fields, highest first: 0x0006, 0x000E, 0x000A and 0x1234, which reads as version
    // 6.14.10.4660.
    second.identifier.DriverVersion = 0x0006000E000A1234ll;
    // Deliberately unsorted and of mixed formats, so the mode queries below pass only if the
    // implementation both filters by format and sorts. Three of the four entries are R5G6B5.
    second.modes = {{1024, 768, 75, D3DFMT_R5G6B5},
                    {800, 600, 60, D3DFMT_R5G6B5},
                    {1024, 768, 60, D3DFMT_R5G6B5},
                    {800, 600, 60, D3DFMT_X8R8G8B8}};
    second.hal = false;
    config.adapters.push_back(second);
    IDirect3D9* d3d = CreateNullDirect3D(config);
    ASSERT_EQ(d3d->GetAdapterCount(), 2u);

    D3DADAPTER_IDENTIFIER9 id{};
    ASSERT_EQ(d3d->GetAdapterIdentifier(1, 0, &id), D3D_OK);
    EXPECT_EQ(id.DriverVersion, 0x0006000E000A1234ll);
    // The shift by 32 leaves 0x0006000E, and the shift by 16 then leaves 6.
    EXPECT_EQ(uint32_t(id.DriverVersion >> 32) >> 16, 6u);  // product in the top 16 bits
    // Adapter ordinals start at 0, so with two adapters 2 is the first invalid one.
    EXPECT_EQ(d3d->GetAdapterIdentifier(2, 0, &id), D3DERR_INVALIDCALL);

    // Modes come in ascending width, height, refresh order, one format at a time.
    ASSERT_EQ(d3d->GetAdapterModeCount(1, D3DFMT_R5G6B5), 3u);
    // Width decides first, then height, then refresh rate: the two 1024x768 entries, given as 75
    // and then 60, come back as 60 and then 75.
    const UINT expected[][3] = {{800, 600, 60}, {1024, 768, 60}, {1024, 768, 75}};
    for (UINT i = 0; i < 3; ++i) {
        D3DDISPLAYMODE m{};
        ASSERT_EQ(d3d->EnumAdapterModes(1, D3DFMT_R5G6B5, i, &m), D3D_OK);
        EXPECT_EQ(m.Width, expected[i][0]);
        EXPECT_EQ(m.Height, expected[i][1]);
        EXPECT_EQ(m.RefreshRate, expected[i][2]);
        EXPECT_EQ(m.Format, D3DFMT_R5G6B5);
    }
    D3DDISPLAYMODE m{};
    // The index counts within one format. The adapter has four modes, but index 3 is already past
    // the three R5G6B5 ones.
    EXPECT_EQ(d3d->EnumAdapterModes(1, D3DFMT_R5G6B5, 3, &m), D3DERR_INVALIDCALL);
    // A format without modes gives a count of zero, not an error code.
    EXPECT_EQ(d3d->GetAdapterModeCount(1, D3DFMT_A8R8G8B8), 0u);

    // The second adapter has only a reference device.
    D3DCAPS9 caps{};
    EXPECT_EQ(d3d->GetDeviceCaps(1, D3DDEVTYPE_HAL, &caps), D3DERR_NOTAVAILABLE);
    ASSERT_EQ(d3d->GetDeviceCaps(1, D3DDEVTYPE_REF, &caps), D3D_OK);
    EXPECT_EQ(caps.DeviceType, D3DDEVTYPE_REF);
    EXPECT_EQ(caps.AdapterOrdinal, 1u);
    EXPECT_GE(caps.VertexShaderVersion, D3DVS_VERSION(1, 1));
    EXPECT_TRUE(caps.TextureCaps & D3DPTEXTURECAPS_PROJECTED);
    EXPECT_EQ(d3d->Release(), 0u);
}

// Each row stores the expected result beside the one actually returned, and the calls run while
// the table is being built. The loop afterwards uses EXPECT with the row's label, so one wrong
// answer does not hide the others.
TEST(NullSystem, FormatChecks) {
    IDirect3D9* d3d = CreateNullDirect3D(DefaultNullConfig());
    struct Case {
        const char* what;
        HRESULT expected;
        HRESULT got;
    };
    // The last argument of CheckDeviceType is the windowed flag. R5G6B5 is refused with 1 and
    // accepted with 0, since only a window has to live with the desktop's format. An alpha back
    // buffer passes on X8R8G8B8 because the colour bits agree, while a 32-bit back buffer on a
    // 16-bit display fails even in full screen.
    const Case cases[] = {
        {"windowed on the desktop format", D3D_OK,
         d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, 1)},
        {"alpha back buffer on X8R8G8B8", D3D_OK,
         d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, 1)},
        {"windowed off the desktop format", D3DERR_NOTAVAILABLE,
         d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, 1)},
        {"full screen 16-bit", D3D_OK,
         d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, 0)},
        {"mismatched depth", D3DERR_NOTAVAILABLE,
         d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_X8R8G8B8, 0)},
        {"DXT5 texture", D3D_OK,
         d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE,
                                D3DFMT_DXT5)},
        {"R5G6B5 render target", D3D_OK,
         d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET,
                                D3DRTYPE_SURFACE, D3DFMT_R5G6B5)},
        {"DXT1 render target", D3DERR_NOTAVAILABLE,
         d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET,
                                D3DRTYPE_TEXTURE, D3DFMT_DXT1)},
        {"D24S8 depth", D3D_OK,
         d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL,
                                D3DRTYPE_SURFACE, D3DFMT_D24S8)},
        {"D15S1 depth", D3DERR_NOTAVAILABLE,
         d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL,
                                D3DRTYPE_SURFACE, D3DFMT_D15S1)},
        {"depth match", D3D_OK,
         d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8,
                                     D3DFMT_D16)},
        {"software device type", D3DERR_NOTAVAILABLE,
         d3d->CheckDeviceType(0, D3DDEVTYPE_SW, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, 1)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what;
    EXPECT_EQ(d3d->Release(), 0u);
}

TEST(NullSystem, ScriptedCreationFailureAndFullScreenModes) {
    NullConfig config = DefaultNullConfig();
    // The final 1 is the number of calls to fail: the first CreateDevice fails and later ones are
    // judged on their arguments.
    config.failures.push_back({FailPoint::CreateDevice, D3DERR_OUTOFVIDEOMEMORY, 1});
    IDirect3D9* d3d = CreateNullDirect3D(config);
    IDirect3DDevice9* dev = nullptr;
    D3DPRESENT_PARAMETERS pp = Windowed();
    // 0x44 combines the same two creation flags the fixture uses, hardware vertex processing
    // (0x40) and multithreaded (0x04).
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x44, &pp, &dev),
              D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(dev, nullptr);
    // Full screen needs a mode the adapter has.
    D3DPRESENT_PARAMETERS fs = Windowed(1000, 700);
    fs.Windowed = 0;
    fs.BackBufferFormat = D3DFMT_R5G6B5;
    // INVALIDCALL instead of OUTOFVIDEOMEMORY also shows that the scripted failure was used up by
    // the first call.
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x44, &fs, &dev), D3DERR_INVALIDCALL);
    fs.BackBufferWidth = 800;
    fs.BackBufferHeight = 600;
    // Same format, flags and parameters as the refused call. Only the size changed, from 1000x700
    // to 800x600, so the mode check alone decided.
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x44, &fs, &dev), D3D_OK);
    IDirect3DSurface9* bb = nullptr;
    ASSERT_EQ(dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
    D3DSURFACE_DESC desc{};
    bb->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 800u);
    EXPECT_EQ(desc.Format, D3DFMT_R5G6B5);
    bb->Release();
    EXPECT_EQ(dev->Release(), 0u);
    EXPECT_EQ(d3d->Release(), 0u);
}

TEST_F(NullDevice, SmallSceneLogsStatesAndDraws) {
    // The member order has to follow the FVF set below: position with rhw (16 bytes), diffuse
    // colour (4), one texture coordinate pair (8). The stride passed to the draw is therefore 28.
    struct Vertex {
        float x, y, z, rhw;
        D3DCOLOR color;
        float u, v;
    };
    // Direct3D 9 puts pixel centres on whole coordinates, so the half-pixel shift makes the quad
    // cover exactly columns 0 to 99 and rows 0 to 49.
    const Vertex quad[4] = {{-0.5f, -0.5f, 0, 1, 0xFFFF0000, 0, 0},
                            {99.5f, -0.5f, 0, 1, 0xFFFF0000, 1, 0},
                            {-0.5f, 49.5f, 0, 1, 0xFFFF0000, 0, 1},
                            {99.5f, 49.5f, 0, 1, 0xFFFF0000, 1, 1}};
    IDirect3DTexture9* tex = nullptr;
    ASSERT_EQ(dev->CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr),
              D3D_OK);
    ClearDeviceLog(dev);

    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF202020, 1.0f, 0),
              D3D_OK);
    ASSERT_EQ(dev->BeginScene(), D3D_OK);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    // Float-valued render states travel as the bits of the float. The log is expected to turn them
    // back into a number, so this one appears as "FOGSTART 1".
    dev->SetRenderState(D3DRS_FOGSTART, 0x3F800000);  // 1.0f
    dev->SetRenderState(D3DRS_TEXTUREFACTOR, 0x28282828);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    dev->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    dev->SetTexture(0, tex);
    dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), D3D_OK);
    ASSERT_EQ(dev->EndScene(), D3D_OK);
    ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

    // Each kind of value has its own text form: enum values in decimal (SRCALPHA is 5, MODULATE 4,
    // LINEAR 2), colours and flags in hex, and textures by size and format so that no pointer
    // makes the text differ between runs. The clear flags 0x3 are TARGET (1) plus ZBUFFER (2), and
    // FVF 0x144 is 0x004 + 0x040 + 0x100.
    const std::vector<std::string> expected = {
        "Clear rects=0 flags=0x3 color=0xFF202020 z=1 stencil=0",
        "BeginScene",
        "SetRenderState ALPHABLENDENABLE 1",
        "SetRenderState SRCBLEND 5",
        "SetRenderState FOGSTART 1",
        "SetRenderState TEXTUREFACTOR 0x28282828",
        "SetTextureStageState 0 COLOROP 4",
        "SetSamplerState 0 MINFILTER 2",
        "SetTexture 0 64x64 A8R8G8B8",
        "SetFVF 0x144",
        "DrawPrimitiveUP TRIANGLESTRIP count=2 fvf=0x144",
        "EndScene",
        "Present",
    };
    // Compares the whole list, so a missing, additional or reordered entry fails as well as a
    // wrongly worded one.
    EXPECT_EQ(DeviceLog(dev), expected);

    // The null clear fills the back buffer's memory, which the lockable back buffer shows.
    IDirect3DSurface9* bb = nullptr;
    // Reading after Present works because the COPY swap effect leaves the back buffer's contents
    // in place.
    ASSERT_EQ(dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(bb->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    uint32_t px;
    // Picks pixel (7, 5): five rows of Pitch bytes, then seven pixels of four bytes. That pixel
    // lies inside the quad drawn above, yet the clear colour is expected, so the draw must not
    // have written any pixels.
    std::memcpy(&px, static_cast<uint8_t*>(lr.pBits) + 5 * lr.Pitch + 7 * 4, 4);
    EXPECT_EQ(px, 0xFF202020u);
    bb->UnlockRect();
    bb->Release();
    // A binding is not part of the reference count, so Release would return 0 either way.
    // Unbinding first means the texture is really freed by it.
    dev->SetTexture(0, nullptr);
    EXPECT_EQ(tex->Release(), 0u);
}

// The call log costs nothing while it is off: no text is formatted for setters and draws.
TEST_F(NullDevice, NoLogTextIsFormattedWhileTheLogIsOff) {
    // Four floats per vertex match D3DFVF_XYZRHW, which makes the stride 16 bytes.
    const float tri[3][4] = {{0, 0, 0, 1}, {10, 0, 0, 1}, {0, 10, 0, 1}};
    IDirect3DTexture9* tex = nullptr;
    ASSERT_EQ(dev->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr),
              D3D_OK);
    // One call from each group of setters plus a draw, so that a single formatter running with the
    // log off is enough to move the counter. The texture is unbound at the end, so the second run
    // binds it afresh.
    const auto frame = [&] {
        dev->BeginScene();
        dev->SetTexture(0, tex);
        dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        dev->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        dev->SetRenderState(D3DRS_ZENABLE, 0);
        D3DMATRIX m{};
        dev->SetTransform(D3DTS_WORLD, &m);
        dev->SetFVF(D3DFVF_XYZRHW);
        dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof tri[0]);
        dev->SetTexture(0, nullptr);
        dev->EndScene();
    };
    SetDeviceLogging(dev, false);
    // The counter takes no device and may already have moved, so the test compares it with this
    // earlier reading and not with zero.
    const size_t before = DeviceLogTextsFormatted();
    frame();
    EXPECT_EQ(DeviceLogTextsFormatted(), before);
    SetDeviceLogging(dev, true);
    // The same frame with logging on is the control: without it, a counter that never moved would
    // pass the first check.
    frame();
    EXPECT_GT(DeviceLogTextsFormatted(), before) << "the counter sees formatting when logging";
    EXPECT_EQ(tex->Release(), 0u);
}

TEST_F(NullDevice, DefaultStatesAreDirect3DOnes) {
    struct Case {
        D3DRENDERSTATETYPE state;
        DWORD value;
    };
    // The depth test defaults to on only because the fixture asks for an automatic depth buffer.
    // FOGEND is a float state, and 0x3F800000 is the bit pattern of 1.0f.
    const Case cases[] = {
        {D3DRS_ZENABLE, D3DZB_TRUE},       {D3DRS_CULLMODE, D3DCULL_CCW},
        {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},   {D3DRS_LIGHTING, 1},
        {D3DRS_SRCBLEND, D3DBLEND_ONE},    {D3DRS_DESTBLEND, D3DBLEND_ZERO},
        {D3DRS_TEXTUREFACTOR, 0xFFFFFFFF}, {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
        {D3DRS_FOGEND, 0x3F800000},        {D3DRS_COLORWRITEENABLE, 0xF},
    };
    for (const auto& c : cases) {
        DWORD v = 0;
        dev->GetRenderState(c.state, &v);
        EXPECT_EQ(v, c.value) << RenderStateName(c.state);
    }
    DWORD op = 0;
    // Stage 0 starts as MODULATE and stage 1 as DISABLE, so texturing ends after the first stage
    // until a caller enables more. Each stage's coordinate index starts as its own number, hence 3
    // for stage 3.
    dev->GetTextureStageState(0, D3DTSS_COLOROP, &op);
    EXPECT_EQ(op, DWORD(D3DTOP_MODULATE));
    dev->GetTextureStageState(1, D3DTSS_COLOROP, &op);
    EXPECT_EQ(op, DWORD(D3DTOP_DISABLE));
    dev->GetTextureStageState(3, D3DTSS_TEXCOORDINDEX, &op);
    EXPECT_EQ(op, 3u);
    D3DVIEWPORT9 vp{};
    // The initial viewport takes its width from the 320-pixel back buffer.
    dev->GetViewport(&vp);
    EXPECT_EQ(vp.Width, 320u);
    EXPECT_EQ(vp.MaxZ, 1.0f);
}

// Walks the device through its states: working, lost, lost but ready for a reset, and working
// again. Only the third state can be left by Reset, and a refused or failed Reset has to leave the
// device in it so that the caller can try again.
TEST_F(NullDevice, LossAndResetSequence) {
    IDirect3DTexture9* managed = nullptr;
    IDirect3DTexture9* target = nullptr;
    // One texture from each pool, because they differ on reset: the managed one may stay, the
    // default-pool one has to be released first.
    ASSERT_EQ(dev->CreateTexture(32, 32, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed, nullptr),
              D3D_OK);
    ASSERT_EQ(dev->CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_R5G6B5, D3DPOOL_DEFAULT,
                                 &target, nullptr),
              D3D_OK);
    EXPECT_EQ(dev->TestCooperativeLevel(), D3D_OK);

    LoseDevice(dev);
    EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    // Drawing while lost is accepted and does nothing.
    EXPECT_EQ(dev->BeginScene(), D3D_OK);
    EXPECT_EQ(dev->EndScene(), D3D_OK);
    D3DPRESENT_PARAMETERS pp = Windowed(400, 300);
    // Too early: while TestCooperativeLevel still says DEVICELOST, Reset gives the same answer
    // whatever the parameters are.
    EXPECT_EQ(dev->Reset(&pp), D3DERR_DEVICELOST);

    // Moves the device from DEVICELOST to DEVICENOTRESET, the point at which Reset starts to look
    // at its arguments and at the resources still held.
    AllowDeviceReset(dev);
    EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // A default-pool texture still held refuses the reset.
    EXPECT_EQ(dev->Reset(&pp), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(target->Release(), 0u);
    // A scripted failure, then success.
    FailNext(dev, FailPoint::Reset, D3DERR_DRIVERINTERNALERROR);
    // This code can only come from the script, as the last obstacle, the render target texture,
    // has just been released.
    EXPECT_EQ(dev->Reset(&pp), D3DERR_DRIVERINTERNALERROR);
    EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // Lighting defaults to 1. Turning it off here gives the successful reset something to undo,
    // which the check for 1 below relies on.
    dev->SetRenderState(D3DRS_LIGHTING, 0);
    ASSERT_EQ(dev->Reset(&pp), D3D_OK);
    EXPECT_EQ(dev->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

    // The reset restored default states and the new back-buffer size; managed textures live on.
    DWORD lighting = 0;
    dev->GetRenderState(D3DRS_LIGHTING, &lighting);
    EXPECT_EQ(lighting, 1u);
    IDirect3DSurface9* bb = nullptr;
    dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);
    D3DSURFACE_DESC desc{};
    bb->GetDesc(&desc);
    // The 400x300 passed to Reset, not the 320x240 the device was created with.
    EXPECT_EQ(desc.Width, 400u);
    EXPECT_EQ(desc.Height, 300u);
    // Holding the back buffer also blocks a reset.
    EXPECT_EQ(dev->Reset(&pp), D3DERR_INVALIDCALL);
    bb->Release();
    // Succeeds with the same parameters that were just refused, so the held back buffer was the
    // only obstacle. The managed texture is still held and does not count as one.
    EXPECT_EQ(dev->Reset(&pp), D3D_OK);
    D3DLOCKED_RECT lr{};
    EXPECT_EQ(managed->LockRect(0, &lr, nullptr, 0), D3D_OK);
    managed->UnlockRect(0);
    EXPECT_EQ(managed->Release(), 0u);
}

// A scripted DEVICELOST is more than a return value: the device itself has to become lost, as if
// LoseDevice had been called, so the next cooperative level query reports it too.
TEST_F(NullDevice, PresentFailureScriptedAsLoss) {
    FailNext(dev, FailPoint::Present, D3DERR_DEVICELOST);
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICELOST);
}

TEST_F(NullDevice, SurfaceLockRules) {
    IDirect3DTexture9* tex = nullptr;
    // A level count of 0 asks for the full mip chain. Each side is halved down to a minimum of 1,
    // so the shorter side stays at 1 while the longer one continues.
    ASSERT_EQ(dev->CreateTexture(16, 8, 0, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &tex, nullptr),
              D3D_OK);
    EXPECT_EQ(tex->GetLevelCount(), 5u);  // 16x8, 8x4, 4x2, 2x1, 1x1
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
    // 16 pixels of 2 bytes each.
    EXPECT_EQ(lr.Pitch, 32);
    // Kept apart from lr, which the following locks write to again. The sub-rectangle check
    // further down measures from this address.
    uint8_t* base = static_cast<uint8_t*>(lr.pBits);
    EXPECT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL) << "nested lock";
    EXPECT_EQ(tex->UnlockRect(0), D3D_OK);
    EXPECT_EQ(tex->UnlockRect(0), D3DERR_INVALIDCALL) << "unlock without lock";

    RECT r{2, 3, 6, 5};
    // The rectangle's left is 2 and its top 3, so the pointer moves three rows of 32 bytes and two
    // pixels of 2 bytes, 100 bytes in all.
    ASSERT_EQ(tex->LockRect(0, &lr, &r, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(static_cast<uint8_t*>(lr.pBits), base + 3 * 32 + 2 * 2);
    tex->UnlockRect(0);
    // One fault each on the 16x8 level: right edge past 16, negative left edge, zero width (left
    // and right are both 4), and bottom edge past 8. Right and bottom are exclusive, so 16 and 8
    // themselves would be allowed.
    const RECT bad[] = {{0, 0, 17, 8}, {-1, 0, 4, 4}, {4, 4, 4, 6}, {0, 0, 4, 9}};
    for (const RECT& b : bad)
        EXPECT_EQ(tex->LockRect(0, &lr, &b, 0), D3DERR_INVALIDCALL);
    // Five levels are numbered 0 to 4, which makes 5 the first invalid one.
    EXPECT_EQ(tex->LockRect(5, &lr, nullptr, 0), D3DERR_INVALIDCALL);

    // DXT pitch counts 4x4 blocks.
    IDirect3DTexture9* dxt = nullptr;
    ASSERT_EQ(dev->CreateTexture(64, 64, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &dxt, nullptr),
              D3D_OK);
    ASSERT_EQ(dxt->LockRect(0, &lr, nullptr, 0), D3D_OK);
    // 64 pixels are 16 blocks across, and a DXT1 block takes 8 bytes, so one pitch step of 128
    // bytes covers four pixel rows.
    EXPECT_EQ(lr.Pitch, 16 * 8);
    dxt->UnlockRect(0);

    // Default-pool textures and render targets without the lockable flag cannot be locked;
    // dynamic ones can.
    IDirect3DTexture9* plain = nullptr;
    IDirect3DTexture9* dyn = nullptr;
    ASSERT_EQ(dev->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &plain, nullptr),
              D3D_OK);
    ASSERT_EQ(dev->CreateTexture(8, 8, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &dyn,
                                 nullptr),
              D3D_OK);
    EXPECT_EQ(plain->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL);
    ASSERT_EQ(dyn->LockRect(0, &lr, nullptr, D3DLOCK_DISCARD), D3D_OK);
    dyn->UnlockRect(0);
    IDirect3DSurface9* rt = nullptr;
    // The second 0 is the lockable flag. ClearsReadBackInTheOrderTheyWereMade passes true there
    // and can lock its target.
    ASSERT_EQ(
        dev->CreateRenderTarget(8, 8, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, 0, &rt, nullptr),
        D3D_OK);
    EXPECT_EQ(rt->LockRect(&lr, nullptr, 0), D3DERR_INVALIDCALL);
    // Invalid pool and usage mixes.
    IDirect3DTexture9* none = nullptr;
    // Render targets and dynamic textures belong in the default pool, so asking for either in the
    // managed pool fails. The same pointer serves all three refused creations and has to be null
    // still at the end.
    EXPECT_EQ(dev->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                 &none, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->CreateTexture(8, 8, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &none,
                                 nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->CreateTexture(0, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &none, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(none, nullptr);
    for (IUnknown* o :
         {static_cast<IUnknown*>(tex), static_cast<IUnknown*>(dxt), static_cast<IUnknown*>(plain),
          static_cast<IUnknown*>(dyn), static_cast<IUnknown*>(rt)}) {
        // Zero for each object also shows that neither the successful nor the refused locks left a
        // reference behind.
        EXPECT_EQ(o->Release(), 0u);
    }
}

// Checks the range arithmetic of buffer locks, that only one lock can be open at a time, and that
// only locks that succeed reach the log.
TEST_F(NullDevice, BufferLocksAndTheirFlags) {
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(dev->CreateVertexBuffer(256, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                      D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_DEFAULT, &vb, nullptr),
              D3D_OK);
    ClearDeviceLog(dev);
    void* p = nullptr;
    // Offset 0 with size 0 means the whole buffer. The log below shows the resolved size, 256, and
    // not the 0 passed in.
    ASSERT_EQ(vb->Lock(0, 0, &p, D3DLOCK_DISCARD), D3D_OK);
    std::memset(p, 0xAB, 256);
    EXPECT_EQ(vb->Lock(0, 0, &p, 0), D3DERR_INVALIDCALL);
    vb->Unlock();
    // 240 + 16 = 256 ends exactly at the buffer's end and is allowed. Byte 15 of this range is
    // byte 255 of the buffer and must still hold the earlier fill, since NOOVERWRITE keeps the
    // contents.
    ASSERT_EQ(vb->Lock(240, 16, &p, D3DLOCK_NOOVERWRITE), D3D_OK);
    EXPECT_EQ(static_cast<uint8_t*>(p)[15], 0xAB);
    vb->Unlock();
    // 240 + 17 = 257 is one byte too many. The refused call also has to null the pointer, so a
    // caller that ignores the result does not go on writing through the address of an earlier
    // lock.
    EXPECT_EQ(vb->Lock(240, 17, &p, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(vb->Lock(257, 0, &p, 0), D3DERR_INVALIDCALL);
    // The two refused locks above opened nothing, so there is nothing to unlock.
    EXPECT_EQ(vb->Unlock(), D3DERR_INVALIDCALL);
    // Five locks were tried and two succeeded. The flags are DISCARD (0x2000) and NOOVERWRITE
    // (0x1000).
    const std::vector<std::string> expected = {
        "Lock VB offset=0 size=256 flags=0x2000",
        "Lock VB offset=240 size=16 flags=0x1000",
    };
    EXPECT_EQ(DeviceLog(dev), expected);
    D3DVERTEXBUFFER_DESC desc{};
    vb->GetDesc(&desc);
    EXPECT_EQ(desc.Size, 256u);
    EXPECT_EQ(desc.FVF, DWORD(D3DFVF_XYZ | D3DFVF_DIFFUSE));
    EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);

    IDirect3DIndexBuffer9* ib = nullptr;
    // A colour format cannot serve as an index format. ib stays usable for the valid creation that
    // follows.
    EXPECT_EQ(dev->CreateIndexBuffer(64, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &ib, nullptr),
              D3DERR_INVALIDCALL);
    ASSERT_EQ(dev->CreateIndexBuffer(12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib,
                                     nullptr),
              D3D_OK);
    EXPECT_EQ(vb->Release(), 0u);
    EXPECT_EQ(ib->Release(), 0u);
}

TEST_F(NullDevice, DrawCallsAreCheckedAgainstTheirBuffers) {
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    // Room for four vertices of 16 bytes (three floats and a colour) and, below, six 16-bit
    // indices. The limits are this tight so that each draw one element too far is caught.
    ASSERT_EQ(dev->CreateVertexBuffer(4 * 16, 0, D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_MANAGED, &vb,
                                      nullptr),
              D3D_OK);
    ASSERT_EQ(dev->CreateIndexBuffer(6 * 2, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr),
              D3D_OK);
    dev->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    // The order of these checks matters: this draw fails for want of a scene, and the same draw
    // inside the scene then fails because stream 0 has no buffer yet.
    EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL) << "outside scene";
    dev->BeginScene();
    EXPECT_EQ(dev->BeginScene(), D3DERR_INVALIDCALL) << "nested scene";
    EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL) << "no stream";
    dev->SetStreamSource(0, vb, 0, 16);
    dev->SetIndices(ib);
    ClearDeviceLog(dev);
    // A strip of n triangles reads n + 2 vertices, so this one uses 0 to 3, all there are.
    // Starting at 1 would need vertex 4, and a list of two triangles needs six.
    EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 1, 2), D3DERR_INVALIDCALL) << "past the end";
    EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3DERR_INVALIDCALL) << "6 of 4";
    // Two triangles take indices 0 to 5, which fills the index buffer exactly. With a start index
    // of 1, the next call would read index 6.
    EXPECT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
    EXPECT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 1, 2), D3DERR_INVALIDCALL);
    // Five draws were made since the log was cleared, and only the two accepted ones appear. FVF
    // 0x42 is XYZ (0x02) plus DIFFUSE (0x40).
    const std::vector<std::string> expected = {
        "DrawPrimitive TRIANGLESTRIP count=2 fvf=0x42",
        "DrawIndexedPrimitive TRIANGLELIST count=2 fvf=0x42",
    };
    EXPECT_EQ(DeviceLog(dev), expected);
    dev->EndScene();
    EXPECT_EQ(dev->EndScene(), D3DERR_INVALIDCALL);
    dev->SetStreamSource(0, nullptr, 0, 0);
    dev->SetIndices(nullptr);
    EXPECT_EQ(vb->Release(), 0u);
    EXPECT_EQ(ib->Release(), 0u);
}

// Pins down who counts on whom: a level surface shares its texture's count, a stage binding keeps
// a texture alive without being counted, and a resource holds no counted reference to its device.
TEST_F(NullDevice, ReferenceCounts) {
    IDirect3DTexture9* tex = nullptr;
    ASSERT_EQ(dev->CreateTexture(8, 8, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr),
              D3D_OK);
    // A level surface counts on its texture.
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(tex->GetSurfaceLevel(1, &level), D3D_OK);
    // One reference from creation, one through the level surface, and this one make 3.
    EXPECT_EQ(tex->AddRef(), 3u);
    EXPECT_EQ(tex->Release(), 2u);
    // The surface's Release returns the texture's count, now down to the test's own reference.
    EXPECT_EQ(level->Release(), 1u);
    // A binding keeps the texture alive after the game's last release.
    dev->SetTexture(0, tex);
    // Returns 0 although the object lives on. GetTexture then raises the count from 0 to 1 again,
    // and releasing that reference returns it to 0, with the binding still holding the texture.
    EXPECT_EQ(tex->Release(), 0u);
    IDirect3DBaseTexture9* bound = nullptr;
    ASSERT_EQ(dev->GetTexture(0, &bound), D3D_OK);
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(bound->GetLevelCount(), 2u);
    EXPECT_EQ(bound->Release(), 0u);
    dev->SetTexture(0, nullptr);  // frees it

    // GetDevice adds a device reference; so does GetDirect3D on the system object.
    IDirect3DVertexBuffer9* vb = nullptr;
    dev->CreateVertexBuffer(64, 0, 0, D3DPOOL_SYSTEMMEM, &vb, nullptr);
    IDirect3DDevice9* owner = nullptr;
    ASSERT_EQ(vb->GetDevice(&owner), D3D_OK);
    EXPECT_EQ(owner, dev);
    // GetDevice made the count 2, and giving that back leaves 1, the fixture's own. The vertex
    // buffer therefore adds nothing to it, which is why the device can go first below.
    EXPECT_EQ(owner->Release(), 1u);
    IDirect3D9* sys = nullptr;
    dev->GetDirect3D(&sys);
    EXPECT_EQ(sys, d3d);
    EXPECT_EQ(sys->Release(), 2u);  // the test's reference and the device's
    // A resource outliving its device stays safe to use and release.
    dev->SetStreamSource(0, vb, 0, 16);
    // The buffer is still bound to stream 0 at this point, so the device has to let go of its
    // binding on the way out without freeing a buffer the test still holds.
    EXPECT_EQ(dev->Release(), 0u);
    // Keeps TearDown from releasing the device again.
    dev = nullptr;
    void* p = nullptr;
    EXPECT_EQ(vb->Lock(0, 0, &p, 0), D3D_OK);
    vb->Unlock();
    // The buffer's memory still works without the device, but there is no device left to hand out.
    EXPECT_EQ(vb->GetDevice(&owner), D3DERR_INVALIDCALL);
    EXPECT_EQ(vb->Release(), 0u);
}

// A texture the game lets go of while a stage binds it lives on (its video memory still
// charged, drawable, readable through GetTexture) until its last stage lets it go, with the
// log off (the frame's quick path) and on; a reference taken back meanwhile keeps it past its
// unbinding, and one still bound when the device goes is freed with it.
TEST_F(NullDevice, TextureReleasedWhileBoundLivesUntilItsLastStageLetsGo) {
    struct V {
        float x, y, z, rhw;
        D3DCOLOR c;
        float u, v;
    };
    const V quad[4] = {{0, 0, 0, 1, 0xFFFFFFFF, 0, 0},
                       {8, 0, 0, 1, 0xFFFFFFFF, 1, 0},
                       {0, 8, 0, 1, 0xFFFFFFFF, 0, 1},
                       {8, 8, 0, 1, 0xFFFFFFFF, 1, 1}};
    // One 64x64 level at four bytes a pixel, 16384 bytes. Only the default-pool texture is charged
    // to video memory, so a difference of exactly this size tells whether it is still alive.
    constexpr UINT kBytes = 64 * 64 * 4;
    for (bool logging : {false, true}) {
        SCOPED_TRACE(logging ? "log on" : "log off");
        SetDeviceLogging(dev, logging);
        const UINT before = dev->GetAvailableTextureMem();
        IDirect3DTexture9* tex = nullptr;
        IDirect3DTexture9* other = nullptr;
        ASSERT_EQ(dev->CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &tex, nullptr),
                  D3D_OK);
        ASSERT_EQ(dev->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &other, nullptr),
                  D3D_OK);
        ASSERT_EQ(dev->SetTexture(0, tex), D3D_OK);
        // Two stages hold the same texture, so losing one binding must not free it.
        ASSERT_EQ(dev->SetTexture(1, tex), D3D_OK);
        EXPECT_EQ(tex->Release(), 0u);
        EXPECT_EQ(before - dev->GetAvailableTextureMem(), kBytes) << "still alive";

        dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
        dev->BeginScene();
        // Draws with a texture whose count is already 0, which works only if the binding keeps it
        // alive.
        EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V)), D3D_OK);
        dev->EndScene();
        IDirect3DBaseTexture9* bound = nullptr;
        ASSERT_EQ(dev->GetTexture(1, &bound), D3D_OK);
        // The old pointer is compared but not used for a call. Calls go through the reference that
        // GetTexture has just added.
        ASSERT_EQ(bound, static_cast<IDirect3DBaseTexture9*>(tex));
        EXPECT_EQ(bound->GetLevelCount(), 1u);
        EXPECT_EQ(bound->Release(), 0u);

        // Another texture in stage 0: stage 1 still holds it. The same texture again changes
        // nothing.
        ASSERT_EQ(dev->SetTexture(0, other), D3D_OK);
        // Binding the same texture to the same stage must not be counted as a further binding, or
        // the unbinding below would leave it alive and the memory would not come back.
        ASSERT_EQ(dev->SetTexture(1, tex), D3D_OK);
        EXPECT_EQ(before - dev->GetAvailableTextureMem(), kBytes);
        ASSERT_EQ(dev->SetTexture(1, nullptr), D3D_OK);
        EXPECT_EQ(dev->GetAvailableTextureMem(), before) << "gone with its last stage";

        // Taken back through GetTexture while pending: unbinding leaves it to that reference.
        ASSERT_EQ(dev->CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &tex, nullptr),
                  D3D_OK);
        ASSERT_EQ(dev->SetTexture(2, tex), D3D_OK);
        EXPECT_EQ(tex->Release(), 0u);
        ASSERT_EQ(dev->GetTexture(2, &bound), D3D_OK);
        // The texture now has no stage left, but the count of 1 taken through GetTexture keeps it
        // alive and charged.
        ASSERT_EQ(dev->SetTexture(2, other), D3D_OK);
        EXPECT_EQ(before - dev->GetAvailableTextureMem(), kBytes) << "held by the reference";
        D3DSURFACE_DESC desc{};
        EXPECT_EQ(static_cast<IDirect3DTexture9*>(bound)->GetLevelDesc(0, &desc), D3D_OK);
        EXPECT_EQ(desc.Width, 64u);
        // Here the count reaches 0 with no binding left, so this Release frees the texture at
        // once, unlike the earlier ones.
        EXPECT_EQ(bound->Release(), 0u);
        EXPECT_EQ(dev->GetAvailableTextureMem(), before);

        // The other texture is still bound to stages 0 and 2. Both are emptied so that its Release
        // frees it and the next round starts with clean stages.
        ASSERT_EQ(dev->SetTexture(0, nullptr), D3D_OK);
        ASSERT_EQ(dev->SetTexture(2, nullptr), D3D_OK);
        EXPECT_EQ(other->Release(), 0u);
    }
    // Released while bound when the device goes: freed with the device (the sanitizer build
    // reports it otherwise).
    IDirect3DTexture9* left = nullptr;
    ASSERT_EQ(dev->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &left, nullptr),
              D3D_OK);
    // Left bound on purpose: the fixture's release of the device is what has to free it.
    dev->SetTexture(3, left);
    EXPECT_EQ(left->Release(), 0u);
}

// A texture of this project's that is not in the game's pool of its own, or some other
// implementation, is never bound: the call fails and the stage keeps what it had. Cube
// textures, null and a second thread's calls go their own ways and still bind.
TEST_F(NullDevice, SetTextureBindsOnlyTexturesItMaySample) {
    // Implements the interface with fixed answers and shares no code with the project's own
    // textures. It lives on the stack, so a stage that accepted it would later point at a dead
    // object.
    struct ForeignTexture final : IDirect3DTexture9 {
        uint32_t AddRef() override { return 1; }
        uint32_t Release() override { return 1; }
        HRESULT GetDevice(IDirect3DDevice9**) override { return D3DERR_INVALIDCALL; }
        D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
        DWORD GetLevelCount() override { return 1; }
        HRESULT GetLevelDesc(UINT, D3DSURFACE_DESC*) override { return D3DERR_INVALIDCALL; }
        HRESULT GetSurfaceLevel(UINT, IDirect3DSurface9**) override { return D3DERR_INVALIDCALL; }
        HRESULT LockRect(UINT, D3DLOCKED_RECT*, const RECT*, DWORD) override {
            return D3DERR_INVALIDCALL;
        }
        HRESULT UnlockRect(UINT) override { return D3DERR_INVALIDCALL; }
    } foreign;
    IDirect3DTexture9 *good = nullptr, *system = nullptr, *scratch = nullptr;
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(dev->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &good, nullptr),
              D3D_OK);
    ASSERT_EQ(dev->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &system, nullptr),
              D3D_OK);
    ASSERT_EQ(dev->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH, &scratch, nullptr),
              D3D_OK);
    ASSERT_EQ(dev->CreateCubeTexture(8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr),
              D3D_OK);
    // A texture of another device: a stage holds no reference, so binding it here would leave
    // it to be freed while bound.
    IDirect3DDevice9* other = nullptr;
    D3DPRESENT_PARAMETERS pp = Windowed();
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                &pp, &other),
              D3D_OK);
    IDirect3DTexture9* otherDevices = nullptr;
    // A managed texture like the good one, so only its owner can be the reason for the refusal.
    ASSERT_EQ(other->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &otherDevices,
                                   nullptr),
              D3D_OK);
    // Gives the reference from GetTexture back at once and returns the pointer for comparison
    // only. The test's own references keep the textures alive meanwhile.
    const auto boundAt = [&](DWORD stage) {
        IDirect3DBaseTexture9* t = nullptr;
        dev->GetTexture(stage, &t);
        if (t)
            t->Release();
        return t;
    };
    for (bool logging : {false, true}) {
        SCOPED_TRACE(logging ? "log on" : "log off");
        SetDeviceLogging(dev, logging);
        ASSERT_EQ(dev->SetTexture(0, good), D3D_OK);
        struct Refused {
            const char* what;
            DWORD stage;
            IDirect3DBaseTexture9* texture;
        };
        // Each row has a single fault. The last one uses the good texture with the first stage
        // number past the end, since stages count from 0.
        const Refused refused[] = {
            {"system memory", 0, system},
            {"scratch", 0, scratch},
            {"another implementation", 0, &foreign},
            {"another device's", 0, otherDevices},
            {"stage out of range", kMaxSamplers, good},
        };
        for (const Refused& r : refused) {
            EXPECT_EQ(dev->SetTexture(r.stage, r.texture), D3DERR_INVALIDCALL) << r.what;
            // The result code alone would not show a stage that had been emptied or overwritten
            // before the refusal.
            EXPECT_EQ(boundAt(0), good) << r.what;
        }
        EXPECT_EQ(dev->SetTexture(1, cube), D3D_OK);
        EXPECT_EQ(boundAt(1), static_cast<IDirect3DBaseTexture9*>(cube));
        EXPECT_EQ(dev->SetTexture(1, nullptr), D3D_OK);
        EXPECT_EQ(boundAt(1), nullptr);
        // This thread took the device lock first; another one binds through the ordinary lock.
        std::thread second([&] { EXPECT_EQ(dev->SetTexture(2, good), D3D_OK); });
        // The join has to come before the check, so that the other thread's binding is complete
        // and visible here.
        second.join();
        EXPECT_EQ(boundAt(2), static_cast<IDirect3DBaseTexture9*>(good));
        // The good texture is taken out of both stages, so the next round starts empty and its
        // final Release really frees it.
        dev->SetTexture(0, nullptr);
        dev->SetTexture(2, nullptr);
    }
    EXPECT_EQ(good->Release(), 0u);
    EXPECT_EQ(system->Release(), 0u);
    EXPECT_EQ(scratch->Release(), 0u);
    EXPECT_EQ(cube->Release(), 0u);
    EXPECT_EQ(otherDevices->Release(), 0u);
    EXPECT_EQ(other->Release(), 0u);
}

TEST_F(NullDevice, VideoMemoryAndScriptedResourceFailures) {
    // 4 MiB: the 256x256 texture takes 256 KiB and fits, while 2048x2048 at four bytes a pixel
    // needs 16 MiB and cannot.
    SetVideoMemory(dev, 4u << 20);
    UINT before = dev->GetAvailableTextureMem();
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(dev->CreateTexture(256, 256, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &t, nullptr),
              D3D_OK);
    EXPECT_EQ(before - dev->GetAvailableTextureMem(), 256u * 256 * 4);
    IDirect3DTexture9* big = nullptr;
    EXPECT_EQ(dev->CreateTexture(2048, 2048, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &big, nullptr),
              D3DERR_OUTOFVIDEOMEMORY);
    // The managed pool is not limited by video memory.
    ASSERT_EQ(dev->CreateTexture(2048, 2048, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &big, nullptr),
              D3D_OK);
    EXPECT_EQ(big->Release(), 0u);
    EXPECT_EQ(t->Release(), 0u);
    // Returning exactly to the start shows that neither the refused creation nor the managed
    // texture left a charge behind.
    EXPECT_EQ(dev->GetAvailableTextureMem(), before);

    // The count of 2 makes exactly the next two vertex buffer creations fail with this code, and
    // the third goes through.
    FailNext(dev, FailPoint::CreateVertexBuffer, E_OUTOFMEMORY, 2);
    IDirect3DVertexBuffer9* vb = nullptr;
    EXPECT_EQ(dev->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &vb, nullptr), E_OUTOFMEMORY);
    EXPECT_EQ(dev->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &vb, nullptr), E_OUTOFMEMORY);
    ASSERT_EQ(dev->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
    EXPECT_EQ(vb->Release(), 0u);
}

TEST_F(NullDevice, RenderTargetsAndViewport) {
    IDirect3DTexture9* tex = nullptr;
    ASSERT_EQ(dev->CreateTexture(64, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                 &tex, nullptr),
              D3D_OK);
    IDirect3DSurface9* surf = nullptr;
    IDirect3DSurface9* old = nullptr;
    tex->GetSurfaceLevel(0, &surf);
    // Adds a reference to the original target, which is needed to restore it and is given back at
    // the end.
    dev->GetRenderTarget(0, &old);
    ASSERT_EQ(dev->SetRenderTarget(0, surf), D3D_OK);
    D3DVIEWPORT9 vp{};
    dev->GetViewport(&vp);
    EXPECT_EQ(vp.Width, 64u);  // setting a target resets the viewport to it
    EXPECT_EQ(vp.Height, 32u);
    // One pixel wider than the 64x32 target. A viewport has to lie within the current render
    // target.
    D3DVIEWPORT9 tooBig{0, 0, 65, 32, 0, 1};
    EXPECT_EQ(dev->SetViewport(&tooBig), D3DERR_INVALIDCALL);
    // Target 0 cannot be empty.
    EXPECT_EQ(dev->SetRenderTarget(0, nullptr), D3DERR_INVALIDCALL);
    IDirect3DTexture9* plain = nullptr;
    IDirect3DSurface9* plainSurface = nullptr;
    dev->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &plain, nullptr);
    plain->GetSurfaceLevel(0, &plainSurface);
    // Refused because its texture was created without the render target usage. The refusals leave
    // surf in place until the original target is set again below.
    EXPECT_EQ(dev->SetRenderTarget(0, plainSurface), D3DERR_INVALIDCALL);
    dev->SetRenderTarget(0, old);
    dev->GetViewport(&vp);
    EXPECT_EQ(vp.Width, 320u);
    // Clear fills the target; GetRenderTargetData copies it into system memory.
    dev->SetRenderTarget(0, surf);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0x80112233, 1.0f, 0);
    dev->SetRenderTarget(0, old);
    IDirect3DSurface9* copy = nullptr;
    ASSERT_EQ(dev->CreateOffscreenPlainSurface(64, 32, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy,
                                               nullptr),
              D3D_OK);
    // The destination matches the source in size and format and lies in system memory, where it
    // can be locked. The render target itself cannot be.
    ASSERT_EQ(dev->GetRenderTargetData(surf, copy), D3D_OK);
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(copy->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    uint32_t px;
    // Reads the last pixel, column 63 of row 31, so a clear that stopped short would show. The
    // four bytes of the colour all differ, so a wrong channel order would show as well.
    std::memcpy(&px, static_cast<uint8_t*>(lr.pBits) + 31 * lr.Pitch + 63 * 4, 4);
    EXPECT_EQ(px, 0x80112233u);
    copy->UnlockRect();
    for (IUnknown* o : {static_cast<IUnknown*>(copy), static_cast<IUnknown*>(plainSurface),
                        static_cast<IUnknown*>(plain), static_cast<IUnknown*>(old),
                        static_cast<IUnknown*>(surf)}) {
        o->Release();
    }
    EXPECT_EQ(tex->Release(), 0u);
}

// The headless device keeps a whole-target clear as its colour until the pixels are used: what
// is read back is always the last clear, a partial clear lies over a whole one before it, and
// a clear of a locked target goes into the locked memory at once.
TEST_F(NullDevice, ClearsReadBackInTheOrderTheyWereMade) {
    IDirect3DSurface9* target = nullptr;
    // The true argument makes the target lockable, which the last part of the test needs.
    ASSERT_EQ(dev->CreateRenderTarget(16, 8, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, true,
                                      &target, nullptr),
              D3D_OK);
    IDirect3DSurface9* copy = nullptr;
    ASSERT_EQ(dev->CreateOffscreenPlainSurface(16, 8, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy,
                                               nullptr),
              D3D_OK);
    IDirect3DSurface9* old = nullptr;
    dev->GetRenderTarget(0, &old);
    // Copies the target afresh on each call, so pixels still pending as a clear colour have to be
    // produced by then. If the lock fails it returns 0, which matches none of the expected
    // colours.
    auto pixel = [&](int x, int y) {
        EXPECT_EQ(dev->GetRenderTargetData(target, copy), D3D_OK);
        D3DLOCKED_RECT lr{};
        uint32_t px = 0;
        if (copy->LockRect(&lr, nullptr, D3DLOCK_READONLY) == D3D_OK) {
            std::memcpy(&px, static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + x * 4, 4);
            copy->UnlockRect();
        }
        return px;
    };
    dev->SetRenderTarget(0, target);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0);
    // No read comes between the two whole clears, so the second has to replace a colour that was
    // never written out.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF405060, 1.0f, 0);
    EXPECT_EQ(pixel(15, 7), 0xFF405060u) << "the second whole clear";
    // Again nothing is read before the partial clear that follows. Its 4x4 corner must not wipe
    // out the pending colour for the rest of the target: (1, 1) lies in the corner and (10, 6)
    // outside it.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF708090, 1.0f, 0);
    const RECT corner{0, 0, 4, 4};
    dev->Clear(1, &corner, D3DCLEAR_TARGET, 0xFFA0B0C0, 1.0f, 0);
    EXPECT_EQ(pixel(1, 1), 0xFFA0B0C0u) << "the partial clear over the whole one";
    EXPECT_EQ(pixel(10, 6), 0xFF708090u) << "the whole clear under it";
    D3DLOCKED_RECT held{};
    // The lock stays open across the next clear, and the pixel is read through the same pointer. A
    // clear that was only noted for later would leave the old colour there.
    ASSERT_EQ(target->LockRect(&held, nullptr, 0), D3D_OK);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    uint32_t px = 0;
    std::memcpy(&px, static_cast<uint8_t*>(held.pBits) + 7 * held.Pitch + 15 * 4, 4);
    EXPECT_EQ(px, 0xFF0000FFu) << "a locked target's memory";
    target->UnlockRect();
    dev->SetRenderTarget(0, old);
    for (IUnknown* o : {static_cast<IUnknown*>(old), static_cast<IUnknown*>(copy),
                        static_cast<IUnknown*>(target)})
        o->Release();
}

TEST_F(NullDevice, DeclarationsAndPrograms) {
    // Each offset is the sum of the sizes before it: 12 bytes of position, 4 of colour and 12 of
    // normal place the texture coordinates at 28.
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_BLENDINDICES, 0},
        {0, 16, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
        {0, 28, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
        D3DDECL_END(),
    };
    IDirect3DVertexDeclaration9* decl = nullptr;
    ASSERT_EQ(dev->CreateVertexDeclaration(elements, &decl), D3D_OK);
    UINT count = 0;
    // A null array asks only for the count, which includes the end marker: four elements and
    // D3DDECL_END make 5.
    decl->GetDeclaration(nullptr, &count);
    EXPECT_EQ(count, 5u);
    const DWORD tokens[] = {D3DVS_VERSION(1, 1), 0x0000001F, 0x80000000, 0x900F0000, 0x0000FFFF};
    // The first token is not a vertex shader version, so creation has to fail although the end
    // token is in place.
    const DWORD broken[] = {0x12345678, 0x0000FFFF};
    IDirect3DVertexShader9* vs = nullptr;
    EXPECT_EQ(dev->CreateVertexShader(broken, &vs), D3DERR_INVALIDCALL);
    SetShaderName("skinmesh1.vso");
    ASSERT_EQ(dev->CreateVertexShader(tokens, &vs), D3D_OK);
    UINT size = 0;
    vs->GetFunction(nullptr, &size);
    // The size is in bytes: five tokens of four bytes, 20 in all.
    EXPECT_EQ(size, sizeof tokens);
    dev->SetVertexDeclaration(decl);
    dev->SetVertexShader(vs);
    const float c[8] = {1, 10.5f, 0, 765.01f, 0, 0, 0, 1};
    EXPECT_EQ(dev->SetVertexShaderConstantF(0, c, 2), D3D_OK);
    // A register is four floats and the count is in registers, so this asks for 255 and 256, one
    // past the last. The same eight floats fit at register 0.
    EXPECT_EQ(dev->SetVertexShaderConstantF(255, c, 2), D3DERR_INVALIDCALL);
    float back[8] = {};
    dev->GetVertexShaderConstantF(0, back, 2);
    EXPECT_EQ(back[3], 765.01f);
    // SetFVF replaces the declaration.
    dev->SetFVF(D3DFVF_XYZ);
    // Starts out non-null, so the null found afterwards must have been written by
    // GetVertexDeclaration.
    IDirect3DVertexDeclaration9* current = decl;
    dev->GetVertexDeclaration(&current);
    EXPECT_EQ(current, nullptr);
    dev->SetVertexShader(nullptr);
    EXPECT_EQ(vs->Release(), 0u);
    EXPECT_EQ(decl->Release(), 0u);
}

// A state block sets only what differs and marks for the backend just those kinds of state (a
// kind left unmarked would leave the GL state stale); a captured block keeps its objects alive
// until dropped, so the caller's texture comes back even if the caller let go of it.
TEST_F(NullDevice, StateBlocksChangeAndMarkOnlyWhatDiffers) {
    // Looks past the interface at the device's own state, because the dirty marks cannot be seen
    // through Direct3D calls. The test resets them to zero before each measured step.
    const auto& state = static_cast<DeviceImpl*>(dev)->state();
    IDirect3DTexture9* tex = nullptr;
    ASSERT_EQ(dev->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr),
              D3D_OK);
    dev->SetTexture(0, tex);
    StateBlock saved;
    // The entries name which states to save. The zeros are placeholders that CaptureStates
    // replaces with the current values, as the checks below show for culling and the stage
    // operation.
    saved.render = {{D3DRS_CULLMODE, 0}, {D3DRS_LIGHTING, 0}};
    saved.stages = {{1, D3DTSS_COLOROP, 0}};
    saved.samplers = {{0, D3DSAMP_MINFILTER, 0}};
    saved.input = saved.texture0 = true;
    CaptureStates(dev, saved);
    EXPECT_EQ(saved.render[0].value, DWORD(D3DCULL_CCW));
    EXPECT_EQ(saved.stages[0].value, DWORD(D3DTOP_DISABLE));
    EXPECT_EQ(saved.texture, static_cast<TextureImpl*>(tex));

    state.dirty = 0;
    ApplyStates(dev, saved);
    EXPECT_EQ(state.dirty, 0u) << "nothing differed";

    struct Case {
        const char* what;
        void (*edit)(StateBlock&);
        uint32_t dirty;
    };
    // Each edit changes one thing away from the captured value, and the mask is compared for
    // equality, so marking too much fails just as marking too little does. Some kinds bring others
    // along: turning lighting off marks lights and stages besides the render states.
    const Case cases[] = {
        {"render", [](StateBlock& b) { b.render[1].value = 0; },
         kDirtyRender | kDirtyLights | kDirtyStages},
        {"stage", [](StateBlock& b) { b.stages[0].value = D3DTOP_MODULATE; },
         kDirtyStages | kDirtyTransforms},
        {"sampler", [](StateBlock& b) { b.samplers[0].value = D3DTEXF_LINEAR; }, kDirtySamplers},
        {"fvf", [](StateBlock& b) { b.fvf = D3DFVF_XYZRHW; }, kDirtyShaders},
        {"texture", [](StateBlock& b) { b.texture = nullptr; },
         kDirtyTextures | kDirtySamplers | kDirtyStages},
    };
    for (const Case& c : cases) {
        StateBlock changed = saved;  // a copy shares the objects without holding them
        c.edit(changed);
        state.dirty = 0;
        ApplyStates(dev, changed);
        EXPECT_EQ(state.dirty, c.dirty) << c.what;
        state.dirty = 0;
        // Going back crosses the same difference the other way, so it must set the same marks. It
        // also returns the device to the saved state for the next case.
        ApplyStates(dev, saved);
        EXPECT_EQ(state.dirty, c.dirty) << c.what << ", put back";
    }

    // The caller lets go of its texture while the block holds it: putting the block back
    // binds it again, and it goes with its last binding.
    dev->SetTexture(0, nullptr);
    // The count is 0 and no stage binds the texture any more, so the captured block is all that
    // keeps it alive.
    EXPECT_EQ(tex->Release(), 0u);
    // The order matters: applying binds the texture to stage 0 before the block drops its hold.
    // Dropped first, the texture would have nothing left to keep it alive.
    ApplyStates(dev, saved);
    DropStates(dev, saved);
    EXPECT_EQ(saved.texture, nullptr);
    IDirect3DBaseTexture9* bound = nullptr;
    dev->GetTexture(0, &bound);
    ASSERT_EQ(bound, static_cast<IDirect3DBaseTexture9*>(tex));
    EXPECT_EQ(bound->Release(), 0u);
    // Removes the last thing holding the texture, which frees it.
    dev->SetTexture(0, nullptr);
}

// One thread runs whole frames while the other creates, fills and frees textures on the same
// device. The fixture creates the device with the multithreaded flag, which such use requires.
TEST_F(NullDevice, SecondThreadDrawsWhileMainCreates) {
    struct V {
        float x, y, z, rhw;
        D3DCOLOR c;
    };
    const V tri[3] = {
        {0, 0, 0, 1, 0xFFFFFFFF}, {10, 0, 0, 1, 0xFFFFFFFF}, {0, 10, 0, 1, 0xFFFFFFFF}};
    std::thread worker([&] {
        for (int frame = 0; frame < 200; ++frame) {
            dev->BeginScene();
            dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
            dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(V));
            dev->EndScene();
            dev->Present(nullptr, nullptr, nullptr, nullptr);
        }
    });
    for (int i = 0; i < 200; ++i) {
        IDirect3DTexture9* t = nullptr;
        ASSERT_EQ(dev->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr),
                  D3D_OK);
        D3DLOCKED_RECT lr{};
        t->LockRect(0, &lr, nullptr, 0);
        std::memset(lr.pBits, i, 16 * 16 * 4);
        t->UnlockRect(0);
        t->Release();
    }
    // The log is read only after the worker has finished, so all 200 of its frames are in it.
    worker.join();
    auto log = DeviceLog(dev);
    // One entry per frame: a lower number would mean that log entries were lost between the
    // threads.
    EXPECT_EQ(std::count(log.begin(), log.end(), "Present"), 200);
}

// The device lock under contention: every increment of a plain counter made under it by either
// of two threads (one of them taking it twice over, as a release inside a call does) counts, and
// a thread that finds it held gets it once the holder lets go, whether or not it was woken.
TEST(DeviceLockTest, ExcludesAndHandsOverBetweenThreads) {
    DeviceLock lock;
    // Deliberately not atomic: if both threads were ever inside together, increments could be lost
    // and the total would fall short of 400000.
    long counter = 0;
    constexpr int kRounds = 200000;
    auto work = [&](bool nested) {
        for (int i = 0; i < kRounds; ++i) {
            std::lock_guard<DeviceLock> g(lock);
            if (nested) {
                // Takes the lock again on the same thread, which must neither block nor let the
                // other thread in when the inner guard ends.
                std::lock_guard<DeviceLock> again(lock);
                ++counter;
            } else {
                ++counter;
            }
        }
    };
    std::thread a(work, true), b(work, false);
    a.join();
    b.join();
    EXPECT_EQ(counter, 2L * kRounds);

    std::atomic<bool> holding{false}, got{false};
    // Taken before the waiter starts, so the waiter cannot get in until the unlock below.
    lock.lock();
    std::thread waiter([&] {
        holding.wait(false);
        std::lock_guard<DeviceLock> g(lock);
        got = true;
    });
    holding = true;
    holding.notify_all();
    // Cannot fail by chance: however far the waiter has come, it sets the flag only under a lock
    // this thread still holds.
    EXPECT_FALSE(got.load());
    lock.unlock();
    // Doubles as the check for the hand-over: a waiter that never got the lock would leave the
    // test hanging here.
    waiter.join();
    EXPECT_TRUE(got.load());
}

// The thread that took the lock first enters it without a read-modify-write (by lock() or by
// the entry without calls); a second thread must still keep it out, and be kept out by it: no
// two holders at once, however the calls interleave, and a hand-over each way once the holder
// lets go (each side waits for the other to hold the lock, no timing).
TEST(DeviceLockTest, FavouredThreadAndASecondExcludeEachOther) {
    DeviceLock lock;
    lock.lock();  // this thread is the favoured one from now on
    lock.unlock();
    long counter = 0;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    // A nonzero previous value means somebody else is inside right now. The plain counter catches
    // the same fault a second way, through lost increments.
    const auto enter = [&] {
        if (inside.fetch_add(1) != 0)
            overlapped = true;
        ++counter;
        inside.fetch_sub(1);
    };
    // The second thread enters far less often than the favoured one, 2000 times against 100000, so
    // many favoured entries are uncontended and a claim now and then cuts in.
    constexpr int kFavoured = 100000, kSecond = 2000;
    std::thread second([&] {
        for (int i = 0; i < kSecond; ++i) {
            std::lock_guard<DeviceLock> g(lock);
            enter();
        }
    });
    for (int i = 0; i < kFavoured; ++i) {
        // Every other round through the entry without calls (SetTexture's), falling back to
        // the ordinary one when it is refused, as the device does.
        if (i % 2 && lock.TryEnterFast()) {
            enter();
            // A false result leaves the wake-up to the caller, so code that uses the fast entry
            // has to check it on each exit.
            if (!lock.LeaveFast())
                lock.WakeClaimer();
            // The round is finished. Falling through would count it twice and break the final
            // total of 102000.
            continue;
        }
        std::lock_guard<DeviceLock> g(lock);
        // Entered twice over, so the favoured thread's nested path is tested against the second
        // thread as well.
        std::lock_guard<DeviceLock> again(lock);
        enter();
    }
    second.join();
    EXPECT_FALSE(overlapped.load());
    EXPECT_EQ(counter, long(kFavoured + kSecond));

    std::atomic<int> step{0};
    // Returns once step has reached the value or gone past it. The comparison is "less than"
    // because one side can advance twice before the other looks, as with 1 and 2 below.
    const auto waitFor = [&](int value) {
        for (int now = step.load(); now < value; now = step.load())
            step.wait(now);
    };
    const auto advance = [&](int value) {
        step = value;
        step.notify_all();
    };
    int seenBySecond = 0, seenByFavoured = 0;
    std::thread other([&] {
        waitFor(1);
        {
            std::lock_guard<DeviceLock> g(lock);  // waits for the favoured thread to let go
            // The favoured thread writes 2 before it unlocks, so reading 1 here would mean this
            // thread got in while the lock was still held.
            seenBySecond = step.load();
            advance(3);
        }
        waitFor(4);
        {
            std::lock_guard<DeviceLock> g(lock);
            advance(5);
            // Waits while holding the lock, so the favoured thread's attempt, which directly
            // follows its 6, meets a lock that is taken.
            waitFor(6);  // the favoured thread is on its way in
            advance(7);
        }
    });
    // Steps 1 and 2 are both written under the lock. Step 1 sends the other thread towards the
    // lock and step 2 is the mark it must find once inside.
    lock.lock();
    advance(1);
    advance(2);
    lock.unlock();
    waitFor(3);
    advance(4);
    // Only after 5 is the other thread known to hold the lock. Without this wait, this thread
    // could take it first and read a smaller step.
    waitFor(5);
    advance(6);
    lock.lock();  // held by the other thread until it wrote 7
    seenByFavoured = step.load();
    lock.unlock();
    other.join();
    EXPECT_EQ(seenBySecond, 2) << "the second thread entered while the favoured one held it";
    EXPECT_EQ(seenByFavoured, 7) << "the favoured thread entered while the second held it";
    lock.lock();  // and its own way in works again
    lock.unlock();
}

TEST(BackendChoice, NullWhenAskedFor) {
    const char* old = std::getenv("CLIENT_VIDEO");
    // Copied because setenv may invalidate the text that getenv returned. Afterwards the old
    // pointer is only tested for null.
    std::string saved = old ? old : "";
    // Set before Direct3DCreate9, whose choice of backend is what the adapter description below
    // reveals.
    setenv("CLIENT_VIDEO", "null", 1);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DADAPTER_IDENTIFIER9 id{};
    d3d->GetAdapterIdentifier(0, 0, &id);
    EXPECT_STREQ(id.Description, "Null Display Adapter");
    // The program's null device keeps no call log: frame after frame of a long session would
    // pile up in it.
    D3DPRESENT_PARAMETERS pp = Windowed();
    IDirect3DDevice9* dev = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                &pp, &dev),
              D3D_OK);
    for (int frame = 0; frame < 3; ++frame) {
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        dev->BeginScene();
        dev->EndScene();
        dev->Present(nullptr, nullptr, nullptr, nullptr);
    }
    // No call here turns logging off, so this device starts without a log, while devices made
    // through CreateNullDirect3D record from the start.
    EXPECT_TRUE(DeviceLog(dev).empty());
    dev->Release();
    d3d->Release();
    // Tells a variable that was unset from one that was set but empty, so later tests find the
    // environment as it was.
    if (old) {
        setenv("CLIENT_VIDEO", saved.c_str(), 1);
    } else {
        unsetenv("CLIENT_VIDEO");
    }
}

}  // namespace
}  // namespace platform::gfx

namespace platform::gfx {
namespace {

// Returns the bytes of the first entry with this format, or 0 if there is none. In that case count
// is left untouched, so a caller that wants the number has to initialise it.
uint64_t SurfaceBytesOf(const MemoryTotals& t, D3DFORMAT format, uint64_t* count = nullptr) {
    for (const MemoryTotals::Surfaces& s : t.surfaces)
        if (s.format == format) {
            if (count)
                *count = s.count;
            return s.bytes;
        }
    return 0;
}

// The memory totals follow the objects: a texture's levels count under its format once their
// pixels are held, buffers from their creation, and every byte goes again with its object.
TEST_F(NullDevice, MemoryTotalsFollowTexturesAndBuffers) {
    // The totals cover more than this test's objects, so the byte checks work on differences from
    // this reading.
    const MemoryTotals before = CurrentMemoryTotals();
    const uint64_t l8Before = SurfaceBytesOf(before, D3DFMT_L8);
    IDirect3DTexture9* tex = nullptr;
    ASSERT_EQ(dev->CreateTexture(64, 32, 2, 0, D3DFMT_L8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
    // Locking each level makes it hold its pixels, which is when a level starts to count. The loop
    // covers both levels of the 64x32 texture, the second being 32x16.
    for (UINT level = 0; level < 2; ++level) {
        D3DLOCKED_RECT r{};
        ASSERT_EQ(tex->LockRect(level, &r, nullptr, 0), D3D_OK);
        tex->UnlockRect(level);
    }
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(dev->CreateVertexBuffer(3000, 0, 0, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
    ASSERT_EQ(dev->CreateIndexBuffer(600, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);

    const MemoryTotals held = CurrentMemoryTotals();
    uint64_t surfaces = 0;
    // L8 takes one byte a pixel, so the two levels add 2048 + 512 = 2560 bytes.
    EXPECT_EQ(SurfaceBytesOf(held, D3DFMT_L8, &surfaces) - l8Before, 64u * 32 + 32u * 16);
    // This is the total for the format and not a difference, so other L8 surfaces may raise it
    // above this texture's two levels.
    EXPECT_GE(surfaces, 2u);
    EXPECT_EQ(held.vertexBufferBytes - before.vertexBufferBytes, 3000u);
    EXPECT_EQ(held.indexBufferBytes - before.indexBufferBytes, 600u);
    EXPECT_EQ(held.vertexBuffers - before.vertexBuffers, 1u);

    tex->Release();
    vb->Release();
    ib->Release();
    const MemoryTotals after = CurrentMemoryTotals();
    // If the format has no entry left, the helper gives 0, which equals the first reading when
    // there was no L8 surface then either.
    EXPECT_EQ(SurfaceBytesOf(after, D3DFMT_L8), l8Before);
    EXPECT_EQ(after.vertexBufferBytes, before.vertexBufferBytes);
    EXPECT_EQ(after.indexBufferBytes, before.indexBufferBytes);
    EXPECT_EQ(after.vertexBuffers, before.vertexBuffers);
}

}  // namespace
}  // namespace platform::gfx
