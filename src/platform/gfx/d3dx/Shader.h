// D3DX shader assembly. The game's shader texts cannot run here: assembling reads the file,
// checks its version line and returns a token stream that carries the file's name, by which
// the backend picks its own program (see SetShaderName).
#pragma once

#include <cstddef>
#include <vector>

#include "platform/gfx/Device.h"
#include "platform/gfx/d3dx/TextureFiles.h"

namespace platform::gfx {

class ID3DXBuffer : public IUnknown {
public:
    explicit ID3DXBuffer(std::size_t size) : bytes_(size) {}
    uint32_t AddRef() override { return ++refs_; }
    uint32_t Release() override;
    void* GetBufferPointer() { return bytes_.data(); }
    DWORD GetBufferSize() { return DWORD(bytes_.size()); }

private:
    ~ID3DXBuffer() override = default;
    std::vector<uint8_t> bytes_;
    uint32_t refs_ = 1;
};

// Assembles shader text: "vs.1.1" / "vs_1_1" (or a ps version) must come first, comments
// aside. A missing file gives D3DXERR_INVALIDDATA, text without a version line
// D3DXERR_INVALIDDATA with the message in errors. The name also goes to SetShaderName, so the
// next program created on this thread takes it.
HRESULT D3DXAssembleShaderFromFileA(const char* file, const void* defines, void* include,
                                    DWORD flags, ID3DXBuffer** shader, ID3DXBuffer** errors);

}  // namespace platform::gfx
