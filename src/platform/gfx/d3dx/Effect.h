// A small effect object: the techniques, passes and named parameters of an effect source.
// A pass names its vertex and pixel functions; the backend runs its own programs of those
// names (the GL backend's stand-ins; the null backend none) with the parameters' current
// values at every draw inside the pass, CommitChanges or not. BeginPass applies the pass's
// sampler states, textures and texture-stage states to the device. Parameters keep the values
// set on them (textures hold a reference until replaced or the effect is released).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/Device.h"

namespace platform::gfx {

using D3DXHANDLE = const char*;
struct EffectPass;

class ID3DXEffect : public IUnknown {
public:
    ID3DXEffect(IDirect3DDevice9* device, std::string source);
    uint32_t AddRef() override;
    uint32_t Release() override;
    HRESULT GetDevice(IDirect3DDevice9** device);
    // The handle of a technique or parameter is its name; null when there is none.
    D3DXHANDLE GetTechniqueByName(const char* name);
    D3DXHANDLE GetParameterByName(D3DXHANDLE parent, const char* name);
    HRESULT SetTechnique(D3DXHANDLE technique);
    D3DXHANDLE GetCurrentTechnique() { return current_.empty() ? nullptr : current_.c_str(); }
    HRESULT Begin(UINT* passes, DWORD flags);
    HRESULT BeginPass(UINT pass);
    HRESULT EndPass();
    HRESULT End();
    HRESULT CommitChanges() { return inPass_ ? D3D_OK : D3DERR_INVALIDCALL; }
    HRESULT SetTexture(D3DXHANDLE name, IDirect3DBaseTexture9* texture);
    HRESULT GetTexture(D3DXHANDLE name, IDirect3DBaseTexture9** texture);
    HRESULT SetFloat(D3DXHANDLE name, float value);
    HRESULT GetFloat(D3DXHANDLE name, float* value);
    HRESULT SetMatrix(D3DXHANDLE name, const D3DMATRIX* value);
    HRESULT OnLostDevice() { return D3D_OK; }
    HRESULT OnResetDevice() { return D3D_OK; }
    // The pass being drawn, or -1 outside a pass (for tests and tools).
    int CurrentPass() const { return inPass_ ? int(pass_) : -1; }

private:
    ~ID3DXEffect() override;
    struct Parameter {
        std::string type;
        float values[16] = {};
        IDirect3DBaseTexture9* texture = nullptr;
    };
    struct SamplerInfo {
        std::string texture;  // the texture parameter it reads
        std::vector<std::pair<D3DSAMPLERSTATETYPE, DWORD>> states;
    };
    struct StageState {
        DWORD stage;
        D3DTEXTURESTAGESTATETYPE type;
        DWORD value;
    };
    struct PassInfo {
        std::string vertexFunction, pixelFunction;
        std::vector<std::pair<DWORD, std::string>> samplers;  // explicit unit -> sampler
        std::vector<std::pair<DWORD, std::string>> textures;  // explicit unit -> texture
        std::vector<StageState> stages;
    };
    Parameter* Find(D3DXHANDLE name);
    void Parse(const std::string& source);
    void ParsePass(const std::vector<std::string>& t, size_t begin, size_t end, PassInfo* pass);
    void PushTexture(DWORD unit, const std::string& parameter);
    void LeavePass();

    IDirect3DDevice9* device_;
    uint32_t refs_ = 1;
    std::map<std::string, UINT> techniques_;  // name -> pass count
    std::map<std::string, Parameter> parameters_;
    std::map<std::string, SamplerInfo> samplers_;
    std::map<std::string, std::vector<std::string>> functions_;  // name -> body tokens
    std::map<std::string, std::vector<PassInfo>> passes_;
    std::unique_ptr<EffectPass> active_;                         // what the device reads
    std::vector<std::pair<DWORD, std::string>> activeTextures_;  // unit -> texture parameter
    std::string current_;
    bool begun_ = false, inPass_ = false;
    UINT pass_ = 0;
};

// Reads the techniques and parameters of an effect source. A source without a technique fails
// with D3DERR_INVALIDCALL, as a compile error would.
HRESULT D3DXCreateEffect(IDirect3DDevice9* device, const void* source, UINT length,
                         const void* defines, void* include, DWORD flags, void* pool,
                         ID3DXEffect** effect, void** errors);

}  // namespace platform::gfx
