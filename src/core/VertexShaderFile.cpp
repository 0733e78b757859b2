/*
 * Turns a shader text file into a vertex shader in two steps. The first hands its caller a code
 * buffer to own; the second uses that buffer up whether or not it succeeds, so the caller must not
 * release it again.
 */
#include "core/VertexShaderFile.h"

#include "platform/gfx/Device.h"
#include "platform/gfx/d3dx/Shader.h"

namespace gfx = platform::gfx;

namespace rozu {

gfx::ID3DXBuffer* AssembleShaderFile(const char* path) {
    gfx::ID3DXBuffer* code = nullptr;
    gfx::ID3DXBuffer* errors = nullptr;
    const gfx::HRESULT hr =
        gfx::D3DXAssembleShaderFromFileA(path, nullptr, nullptr, 0, &code, &errors);
    if (errors)
        errors->Release();
    if (gfx::Failed(hr) || !code) {
        if (code)
            code->Release();
        return nullptr;
    }
    return code;
}

bool CreateVertexShaderFromCode(gfx::IDirect3DDevice9* device, gfx::ID3DXBuffer* code,
                                gfx::IDirect3DVertexShader9** shader) {
    // The code is released below even without a device, so it must not be null in either case.
    const gfx::HRESULT created =
        device ? device->CreateVertexShader(
                     static_cast<const gfx::DWORD*>(code->GetBufferPointer()), shader)
               : gfx::D3DERR_INVALIDCALL;
    code->Release();
    if (gfx::Failed(created) || !*shader) {
        *shader = nullptr;
        return false;
    }
    return true;
}

}  // namespace rozu
