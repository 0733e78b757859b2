#pragma once
// A complete manager for map objects of the old record form: reads a list of objects, keeps
// every instance in one flat list, and sets the render states objects are drawn with (fog,
// alpha test, filters and, on the shader path, the object vertex shader and its constants).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/OBJECT.h"
#include "world/object/CMapObject.h"

namespace platform::gfx {
class IDirect3DVertexShader9;
}

namespace mapobject {
constexpr const char* kObjectLoadFailed = "MAP LOADING FAILED.(OBJECT ERROR) %s";
constexpr const char* kShaderAssemblyFailed = "MAP LOADING FAILED.(OBJECT ERROR) SHADER ASSEM";
constexpr const char* kShaderCreationFailed = "MAP LOADING FAILED.(OBJECT ERROR) SHADER CREATE";
constexpr const char* kObjectShaderFile = "%s\\datas\\ZURData\\OBJ_VS.txt";
constexpr size_t kMaxInstances = 2048;
}  // namespace mapobject

class CMapObjectMng : public OBJECT, public MapObjectInstanceCollector {
public:
    CMapObjectMng();
    ~CMapObjectMng() override;

    // int32 object count, then the objects; 0 (after its message box) when an object cannot be
    // read or, with the shader flag, the object shader cannot be assembled or created. The
    // shader file defaults to the data folder's object shader under the install root.
    int Load(MapFileReader& file, platform::gfx::IDirect3DDevice9* device, int vertexShaderFlag,
             const char* shaderFile = nullptr);
    // Kind 2 (draw) sets the object render states; every kind answers 1.
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    // The lit variant: light constants on the shader path, then the surface states with
    // anisotropic filtering.
    void SetLitRenderStates();

    void CollectInstance(CSubObject* instance) override;

    int32_t ObjectCount() const { return int32_t(objects_.size()); }
    CMapObject* GetObject(int32_t n) const;
    const std::vector<CSubObject*>& Instances() const { return instances_; }

    // The application's depth mode (a Z-buffer type) and its mip-bias switch.
    uint32_t depthMode = 1;
    int mipBiasSwitch = 0;
    uint32_t minFilter = 2, magFilter = 2;

private:
    void SetSurfaceStates(uint32_t min, uint32_t mag);
    bool CreateShader(const char* path);
    void Release();

    std::vector<std::unique_ptr<CMapObject>> objects_;  // ordered by name
    std::vector<CSubObject*> instances_;                // the objects' own
    platform::gfx::IDirect3DVertexShader9* shader_ = nullptr;
    platform::gfx::IDirect3DDevice9* device_ = nullptr;
    int vertexShaderFlag_ = 0;
};
