// The device: state, validation, lifetime and loss rules common to every backend.
#pragma once

#include <memory>

#include "platform/gfx/Core.h"

namespace platform::gfx {

// Sits between the caller's Direct3D calls and one Backend: calls are recorded in state_, and the
// backend reads that state by const reference when it draws, clears or presents. The destructor is
// private, so the device cannot live on the stack or in a plain unique_ptr; its life ends through
// its own reference count. Start must succeed before the device is used.
class DeviceImpl final : public IDirect3DDevice9 {
public:
    // The two faulty states follow Direct3D's own split: a Lost device cannot be reset yet, while
    // a NotReset one is waiting for a Reset call.
    enum class Health { Ok, Lost, NotReset };

    // The backend is owned from here on, but it learns of the device only in its own Start. The GL
    // backend keeps that address, so the device has to stay where it was constructed for as long
    // as the backend exists.
    DeviceImpl(IDirect3D9* system, const AdapterDesc& adapter, UINT adapterIndex, D3DDEVTYPE type,
               std::unique_ptr<Backend> backend, bool logging,
               std::vector<ScriptedFailure> failures);
    // Sets up the back buffer, depth surface and the backend; false leaves the device unusable.
    HRESULT Start(D3DPRESENT_PARAMETERS* params);

    Backend* backend() { return backend_.get(); }
    // A pass in the state outranks the bound vertex shader: the GL backend's DrawProgrammed then
    // takes both its vertex and its pixel function name from the pass.
    void SetEffectPass(const EffectPass* pass);
    void CaptureStates(StateBlock& block);
    void ApplyStates(const StateBlock& block);
    void DropStates(StateBlock& block);
    uint64_t PushStates(const StateBlock& own, StateBlock& saved);
    void PopStates(StateBlock& saved, uint64_t differ);
    // The GL backend also reaches the list of new textures through this. When it is adopted with a
    // replay still running it turns collectTextures on, may upload the listed textures ahead, then
    // turns it off and clears the list once the replay is joined.
    DeviceCore& core() { return *core_; }
    // Const does not cover the dirty bits: the GL backend raises and clears them through this very
    // reference, so they may change during any draw or clear.
    const DeviceState& state() const { return state_; }
    // Lends the pointer without adding a reference. It may be null, which the GL backend's Present
    // tests before it copies anything to the window.
    SurfaceImpl* BackBufferSurface() { return backBuffer_; }
    // A clear or draw aimed at the back buffer while window frames are not drawn.
    bool DropsWindowDraw() const;
    SurfaceImpl* AutoDepthSurface() { return autoDepth_; }
    const D3DPRESENT_PARAMETERS& params() const { return params_; }
    Health health() const { return health_; }
    void SetHealth(Health h) { health_ = h; }
    // Whether a texture stage binds the texture.
    bool TextureBound(const BaseTextureImpl* t) const {
        // Compares addresses only, so a null argument yields true as soon as one slot is empty.
        for (const BaseTextureImpl* bound : state_.textures) {
            if (bound == t)
                return true;
        }
        return false;
    }

    uint32_t AddRef() override;
    uint32_t Release() override;
    HRESULT TestCooperativeLevel() override;
    UINT GetAvailableTextureMem() override;
    HRESULT GetDirect3D(IDirect3D9** d3d) override;
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
    HRESULT GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) override;
    // The GL backend draws its pending batch before it resets, resizes the window only if it made
    // that window itself, and answers D3DERR_DEVICELOST when the window cannot be bound.
    HRESULT Reset(D3DPRESENT_PARAMETERS* params) override;
    // The backend's Present takes just the two rectangles. Given a source but no dest, the GL
    // backend copies to the same rectangle of the window; given neither, it uses the whole back
    // buffer and the whole window.
    HRESULT Present(const RECT* source, const RECT* dest, WindowHandle override,
                    const void* dirtyRegion) override;
    HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type,
                          IDirect3DSurface9** surface) override;
    HRESULT EvictManagedResources() override;
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                          D3DPOOL pool, IDirect3DTexture9** texture, void* shared) override;
    HRESULT CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DCubeTexture9** texture, void* shared) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer9** buffer, void* shared) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer9** buffer, void* shared) override;
    HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format,
                               D3DMULTISAMPLE_TYPE multiSample, DWORD quality, BOOL lockable,
                               IDirect3DSurface9** surface, void* shared) override;
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                      D3DMULTISAMPLE_TYPE multiSample, DWORD quality, BOOL discard,
                                      IDirect3DSurface9** surface, void* shared) override;
    HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** surface, void* shared) override;
    HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                        const RECT* destRect, D3DTEXTUREFILTERTYPE filter) override;
    HRESULT GetRenderTargetData(IDirect3DSurface9* target, IDirect3DSurface9* dest) override;
    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override;
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override;
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR color, float z,
                  DWORD stencil) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
    HRESULT SetMaterial(const D3DMATERIAL9* material) override;
    HRESULT GetMaterial(D3DMATERIAL9* material) override;
    HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override;
    HRESULT GetLight(DWORD index, D3DLIGHT9* light) override;
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    HRESULT GetLightEnable(DWORD index, BOOL* enable) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT count) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int32_t baseVertex, UINT minIndex,
                                 UINT numVertices, UINT startIndex, UINT count) override;
    // The path the GL backend can batch: consecutive screen-space triangles with unchanged states
    // are copied into one list. A four-vertex strip becomes six vertices, 0 1 2 and 2 1 3, the
    // second triangle swapped to keep its facing.
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* vertices,
                            UINT stride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices,
                                   UINT count, const void* indices, D3DFORMAT indexFormat,
                                   const void* vertices, UINT stride) override;
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                    IDirect3DVertexDeclaration9** decl) override;
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* decl) override;
    HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** decl) override;
    // A vertex declaration in the state wins over this: the GL backend reads the FVF layout only
    // while the declaration is null.
    HRESULT SetFVF(DWORD fvf) override;
    HRESULT GetFVF(DWORD* fvf) override;
    HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) override;
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override;
    HRESULT GetVertexShader(IDirect3DVertexShader9** shader) override;
    // Start and count are in registers of four floats, as in Direct3D: a count of 2 reads 8 floats
    // from data.
    HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count) override;
    HRESULT GetVertexShaderConstantF(UINT start, float* data, UINT count) override;
    // The GL backend's AcceptsShader answers no for every pixel shader, whatever its name.
    HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) override;
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override;
    HRESULT GetPixelShader(IDirect3DPixelShader9** shader) override;
    HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count) override;
    HRESULT GetPixelShaderConstantF(UINT start, float* data, UINT count) override;
    // The GL backend derives the readable vertices from these values: 1000 bytes at offset 40 with
    // stride 32 give (1000 - 40) / 32 = 30. A draw reaching past them is dropped, and a stride of
    // 0 makes the stream unreadable.
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset,
                            UINT stride) override;
    HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset,
                            UINT* stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) override;
    HRESULT GetIndices(IDirect3DIndexBuffer9** buffer) override;

private:
    uint32_t ApplyBlockInput(const StateBlock& block, bool logging);
    ~DeviceImpl() override;
    void ResetState();
    void UnbindAll();
    HRESULT MakeImplicitSurfaces();
    void DropImplicitSurfaces();
    bool FormatAllowed(D3DFORMAT format, DWORD usage, D3DRESOURCETYPE type) const;
    HRESULT ChargeCheck(D3DPOOL pool, size_t bytes, FailPoint point);
    HRESULT Submit(const DrawCall& call, const char* what);
    // Bits gather until the backend applies and clears them. A change left unmarked is missed
    // twice: its GL state is not set again, and a pending batch takes the next draw as having the
    // same states.
    void Changed(uint32_t what = kDirtyAll) { state_.dirty |= what; }
    // Puts a texture in a stage. The stage takes no reference: a texture released while bound
    // waits (pending) for its last stage to let it go, which is looked for only while some
    // texture is pending, so that a bind does not touch the texture it replaces.
    void BindTexture(DWORD stage, BaseTextureImpl* t) {
        // The caller must have checked the stage, and must mark the textures dirty itself, as
        // nothing here does either.
        BaseTextureImpl* old = state_.textures[stage];
        // Stored before Unbound runs, so that a search of the stages no longer finds the old
        // texture in this one. With a pending texture in stages 0 and 1, replacing it in stage 0
        // still leaves stage 1 holding it.
        state_.textures[stage] = t;
        // Binding the same texture again is not a release, hence the old != t test.
        if (core_->pendingTextures != 0 && old && old != t) [[unlikely]]
            Unbound(old);
    }
    void Unbound(BaseTextureImpl* t);
    // SetTexture's every case with the lock taken here, or already held (then let go).
    [[gnu::noinline]] HRESULT SetTextureLocking(DWORD stage, IDirect3DBaseTexture9* texture);
    [[gnu::noinline]] HRESULT SetTextureHeld(DWORD stage, IDirect3DBaseTexture9* texture);
    // The log lines of the setters, shared with the state blocks.
    void LogRenderState(D3DRENDERSTATETYPE s, DWORD value);
    void LogTexture(DWORD stage, const BaseTextureImpl* t);
    void LogVertexShader(const ShaderImpl* s);

    // Declared ahead of backend_, so it is destroyed after it: the GL backend's destructor may
    // join a replay and reach core() while doing so.
    std::shared_ptr<DeviceCore> core_;
    // A raw pointer, so a reference held on the system object has to be counted by hand.
    IDirect3D9* system_;
    AdapterDesc adapter_;
    UINT adapterIndex_;
    D3DDEVTYPE type_;
    std::unique_ptr<Backend> backend_;
    // Starts at one, the creator's own reference. A plain integer, it relies on the device's lock
    // when threads share the device.
    uint32_t refs_ = 1;
    D3DPRESENT_PARAMETERS params_{};
    // The GL backend compares several of these arrays byte by byte with its batch's snapshot, so a
    // value changed and then put back does not end the batch.
    DeviceState state_;
    SurfaceImpl* backBuffer_ = nullptr;
    SurfaceImpl* autoDepth_ = nullptr;
    bool inScene_ = false;
    Health health_ = Health::Ok;
};

}  // namespace platform::gfx
