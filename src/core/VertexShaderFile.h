#pragma once
// Making a vertex shader from a shader text file, as the map's meshes, ground, water, sky and
// objects and the scenes do.

namespace platform::gfx {
class ID3DXBuffer;
class IDirect3DDevice9;
class IDirect3DVertexShader9;
}  // namespace platform::gfx

namespace rozu {

// Assembles the shader text file, dropping the error text: the code, else null.
platform::gfx::ID3DXBuffer* AssembleShaderFile(const char* path);

// Makes a vertex shader of the assembled code on the device and releases the code. A missing
// device fails too; on failure *shader is null.
bool CreateVertexShaderFromCode(platform::gfx::IDirect3DDevice9* device,
                                platform::gfx::ID3DXBuffer* code,
                                platform::gfx::IDirect3DVertexShader9** shader);

}  // namespace rozu
