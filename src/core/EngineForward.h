#pragma once
// The device interfaces and the pooled engine resources that headers hold pointers to, declared
// once, so a header need not include the device's or the pools' definitions.

namespace platform::gfx {
class IDirect3DDevice9;
class IDirect3DTexture9;
class IDirect3DVertexShader9;
}  // namespace platform::gfx

namespace rozu {
class cTexture;
class cVertexBuffer;
class cIndexBuffer;
}  // namespace rozu
