#pragma once
// The water of a map (class 59, layer 5): its own texture set of 32 animation frames and the
// surfaces of the water section, drawn alpha-blended every frame with the frame of the moment
// and each surface's scrolling texture coordinates, through the water vertex program or the
// fixed-function path.
#include <cstdint>

#include "core/EngineForward.h"
#include "framework/OBJECT.h"
#include "world/NameRegistry.h"
#include "world/water/CWaterClass.h"

class CTextureMng;
class MapFileReader;

constexpr const char* kWaterShaderFile = "%s\\datas\\ZURData\\water\\Water_VS.txt";
constexpr const char* kWaterTextureFolder = "%s\\datas\\ZURData\\water\\";
constexpr const char* kWaterRestoreFailed = "RESTORE FAILED.(WATER ERROR) %d";
constexpr const char* kWaterLoadFailed = "MAP LOADING FAILED. (WATER ERROR)";
constexpr int32_t kWaterLayer = 5;
constexpr int kWaterFrames = 32;
constexpr uint32_t kWaterCycleMs = 1200;

// The millisecond clock the water animates by (the shell's tick count; tests set their own).
using WaterClock = uint32_t (*)();
void SetWaterClock(WaterClock clock);  // null: the shell's tick count

// The frame of the water's 32 at time T (units of 1.2 s since the first draw), modulo the
// number of textures the set holds; -1 for an empty set.
int WaterFrameAt(double t, int32_t textureCount);
// Releases and deletes every surface of an owning registry and empties it.
void DeleteWaterSurfaces(NameRegistry<CWaterClass>& surfaces);

class CWaterClassMng : public OBJECT {
public:
    CWaterClassMng();
    ~CWaterClassMng() override;

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    // 1 loaded, 0 failure (the shader text missing or not assembled, a texture that does not
    // load, a broken surface record).
    int Load(MapFileReader& file, platform::gfx::IDirect3DDevice9* device);
    int ReadWaterSection(MapFileReader& file);
    void Draw();
    void OnDeviceLost();
    void OnDeviceRestored();

    int32_t GetSurfaceCount() const { return surfaces_.Count(); }
    CWaterClass* GetSurface(int32_t index) const { return surfaces_.GetAt(index); }
    // False (the caller keeps it) when a surface of the same lower-cased name is present.
    bool AddSurface(CWaterClass* surface);
    void ClearSurfaces() { surfaces_.Clear(); }

    CTextureMng* Textures() const { return textures_; }
    int ShaderFlag() const { return shaderFlag_; }
    void SetShaderFlag(int flag) { shaderFlag_ = flag; }
    uint32_t AnimationStart() const { return start_; }
    // The texture frame bound by the last draw (-1: none).
    int LastFrame() const { return lastFrame_; }

private:
    platform::gfx::IDirect3DDevice9* device_ = nullptr;
    CTextureMng* textures_ = nullptr;  // owned
    NameRegistry<CWaterClass> surfaces_;  // owns the surfaces
    platform::gfx::IDirect3DVertexShader9* shader_ = nullptr;
    int shaderFlag_ = 0;
    uint32_t start_ = 0;
    int lastFrame_ = -1;
};

// The loaded map's water: the first object of class 59 that is one.
CWaterClassMng* FindWaterManager();
