#pragma once
// The login scene's animated water: the last section of the old-format login scene file holds
// the frame textures (u32 count, per frame u32 name length and the name, kept to 63 bytes) and
// the surfaces (u32 count, one water-surface record each). Every frame all surfaces are drawn
// with one texture that steps through the frames at 32 a second, in name order.
#include <cstdint>

#include "core/EngineForward.h"
#include "world/NameRegistry.h"
#include "world/water/CWaterClass.h"

class CTextureMng;
class MapFileReader;

constexpr const char* kLoginWaterFolder = "%s\\datas\\ZURData\\login\\water\\";
constexpr const char* kLoginWaterShader = "%s\\datas\\ZURData\\login\\water\\Water_VS.txt";
constexpr size_t kWaterFrameNameBytes = 63;

// The frame slot at the application time: floor(seconds x 32) mod 32.
int LoginWaterFrame(double seconds);

class CInterWaterClassMng {
public:
    CInterWaterClassMng();
    virtual ~CInterWaterClassMng();
    CInterWaterClassMng(const CInterWaterClassMng&) = delete;
    CInterWaterClassMng& operator=(const CInterWaterClassMng&) = delete;

    // The shader is made when vertex shaders are in use, but the water never binds it, so one
    // that does not assemble changes nothing. Then ReadWater.
    int Load(MapFileReader& file, platform::gfx::IDirect3DDevice9* device);
    // 1 the whole section read; 0 a frame that does not load or a record that does not fit
    // (what was read before stays and is drawn).
    int ReadWater(MapFileReader& file);
    // 1 added, -1 null or a surface of the same lower-cased name is present.
    int AddWater(CWaterClass* surface);
    CWaterClass* GetWater(int32_t n) const { return surfaces_.GetAt(n); }
    int32_t GetCount() const { return surfaces_.Count(); }
    CTextureMng* Frames() const { return frames_; }
    void Render();
    // The frame slot of the last draw, and whether the set had a texture for it.
    int LastSlot() const { return lastSlot_; }
    bool LastSlotHadTexture() const { return lastHadTexture_; }

private:
    platform::gfx::IDirect3DDevice9* device_ = nullptr;
    CTextureMng* frames_ = nullptr;  // owned, outside the object table
    NameRegistry<CWaterClass> surfaces_;  // owning
    platform::gfx::IDirect3DVertexShader9* shader_ = nullptr;
    int shaderFlag_ = 0;
    int lastSlot_ = -1;
    bool lastHadTexture_ = false;
};
