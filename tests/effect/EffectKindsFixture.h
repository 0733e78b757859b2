/*
 * Builds a throwaway install on disk, makes its client folder the working directory and brings the
 * effect registry up on the test device, so a test can run effect code and read back its device
 * calls and vertices. SetUp installs the callback that hands over device and pools before it
 * initializes the registry, and TearDown shuts the registry down while that callback still
 * answers. The camera is one shared matrix, written through TestView and copied by TestFrame into
 * the frame values. SetUp empties the call log last, so counts start at zero in the test body.
 */
#pragma once
// What the tests of the scripted effect kinds share: an install with two effect textures, the
// registry filled on the headless device with the engine's real pools, a camera of the tests'
// own, the C-runtime generator seeded, scripts written by the scripts' writer, and the device's
// call log to read what was drawn.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/Startup.h"
#include "core/D3DXTextureFileLoader.h"
#include "core/DeviceResourceSet.h"
#include "core/ResourcePoolRegistry.h"
#include "core/VertexBuffer.h"
#include "effect/CFXResource.h"
#include "effect/FxScriptWriter.h"
#include "fakes/CoreDevice.h"
#include "fakes/LogCapture.h"
#include "platform/base/DebugOutput.h"
#include "platform/base/Random.h"
#include "platform/fs/FileSystem.h"
#include "platform/gfx/TestControl.h"
#include "platform/gfx/image/ImageCodec.h"
#include "ui/InterfaceTexture.h"
#include "world/map/WorldState.h"

namespace effecttest {

namespace fs = std::filesystem;

inline platform::gfx::D3DXMATRIX& TestView() {
    static platform::gfx::D3DXMATRIX view;
    return view;
}
inline WorldFrameValues TestFrame() {
    WorldFrameValues v;
    v.view = TestView();
    platform::gfx::D3DXMatrixIdentity(&v.viewProjection);
    return v;
}

class EffectKinds : public ::testing::Test {
protected:
    void SetUp() override {
        install = scratch.Dir() / "Install";
        fs::create_directories(install / "client");
        WriteTexture("datas/effect/spark.dxt");
        WriteTexture("datas/effect/smoke.dxt");
        fs::current_path(install / "client");
        platform::fs::InvalidateCache();
        const std::string root = platform::fs::ToGamePath(install.string());
        std::snprintf(InstallRoot(), kInstallRootSize, "%s", root.c_str());
        rozu::SetTextureFileLoader(&loader);
        set.RegisterPools();
        // The callback captures this fixture, so it must be replaced before the fixture is
        // destroyed; TearDown does so once the registry has shut down.
        FX::SetFXResourceSource([this] {
            return FX::FXResourceSource{dev.device, &set.texturePool1, &set.vertexBufferPool};
        });
        // The registry is a singleton that outlives one test, so it is reset before it is filled;
        // otherwise state from an earlier test could carry over.
        FX::CFXResource::GetInstance().ResetForTests();
        FX::CFXResource::GetInstance().InitializeResource();
        platform::gfx::D3DXMatrixIdentity(&TestView());
        SetWorldFrameSource(&TestFrame);
        platform::base::crt_srand(1);
        platform::base::ClearDebugOutput();
        dev.device->BeginScene();  // draws count inside a scene only
        platform::gfx::ClearDeviceLog(dev.device);
    }
    void TearDown() override {
        dev.device->EndScene();
        // Texture and stream are unbound before the pools are destroyed, so the device keeps no
        // binding to a resource that goes away.
        dev.device->SetTexture(0, nullptr);
        dev.device->SetStreamSource(0, nullptr, 0, 0);
        SetWorldFrameSource(nullptr);
        FX::CFXResource::GetInstance().ShutdownResources();
        FX::CFXResource::GetInstance().ResetForTests();
        FX::SetFXResourceSource({});
        set.DestroyPooledResources();
        set.UnregisterPools();
        rozu::SetTextureFileLoader(nullptr);
        InterfaceTextureQuality() = 1;
        std::memset(InstallRoot(), 0, kInstallRootSize);
        fs::current_path(scratch.Dir());
        platform::base::crt_srand(1);
    }

    void WriteTexture(const std::string& below) {
        namespace img = platform::gfx::image;
        img::Image picture = img::Image::Create(img::Format::A8R8G8B8, 8, 8);
        std::vector<uint8_t> bytes;
        ASSERT_EQ(img::SaveToMemory(picture, img::FileFormat::Dds, &bytes), img::Status::Ok);
        const fs::path path = install / below;
        fs::create_directories(path.parent_path());
        ASSERT_TRUE(platform::fs::WriteWholeFile(path.string(), bytes.data(), bytes.size()));
    }
    // Writes the script into the client folder and gives its relative path.
    std::string Script(const std::string& name, const FxScriptFields& fields) {
        // The name is relative to the client folder, the working directory since SetUp. Binary
        // mode keeps the CR LF pairs as written, and the temporary stream closes the file at the
        // end of this statement, before the cache is dropped.
        std::ofstream(name, std::ios::binary) << WriteFxScript(fields, "\r\n");
        platform::fs::InvalidateCache();
        return name;
    }

    std::vector<std::string> Log() const { return platform::gfx::DeviceLog(dev.device); }
    // Lines of the call log that start with the text.
    int Count(const std::string& prefix) const {
        int n = 0;
        // Matches at position 0 only, so the prefix DrawPrimitive also counts lines that begin
        // with DrawPrimitiveUP.
        for (const std::string& l : Log())
            n += l.rfind(prefix, 0) == 0;
        return n;
    }
    std::vector<std::string> Starting(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& l : Log())
            if (l.rfind(prefix, 0) == 0)
                out.push_back(l);
        return out;
    }
    // The vertices a buffer holds now.
    std::vector<FX::EffectVertex> Vertices(rozu::cVertexBuffer* vb) const {
        // Size 0 locks the whole buffer, and the copy takes its full vertex count, not just the
        // vertices last drawn. A null or empty holder or a failed lock gives an empty vector.
        void* p = nullptr;
        if (!vb || !vb->Buffer() || platform::gfx::Failed(vb->Buffer()->Lock(0, 0, &p, 0)))
            return {};
        const auto* v = static_cast<const FX::EffectVertex*>(p);
        std::vector<FX::EffectVertex> out(v, v + vb->VertexCount());
        vb->Buffer()->Unlock();
        return out;
    }

    FX::CFXResource& Registry() { return FX::CFXResource::GetInstance(); }

    // Members are destroyed in reverse order: the pools go before the device, and the scratch
    // folder goes last.
    fakes::LogCapture scratch;
    fs::path install;
    fakes::CoreDevice dev;
    rozu::ResourcePoolRegistry registry;
    rozu::DeviceResourceSet set;
    rozu::D3DXTextureFileLoader loader;
};

}  // namespace effecttest
