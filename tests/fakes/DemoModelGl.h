#pragma once
// What the model read-back tests share: a GL device with a depth buffer whose back buffer can be
// read, the engine's device, texture loader and resource pools on it, and the demo model files
// (with the skin shaders) written to a fresh install folder. A test's own fixture derives from
// it, opens it first in its SetUp and closes it last in its TearDown, after taking down what it
// put on top.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "DemoModelDraw.h"
#include "DemoModels.h"
#include "app/Startup.h"
#include "core/D3DXTextureFileLoader.h"
#include "core/DeviceResourceSet.h"
#include "core/EngineContext.h"
#include "core/ResourcePoolRegistry.h"
#include "fakes/GlReadBack.h"
#include "fakes/LogCapture.h"
#include "framework/DrawLayers.h"
#include "framework/Log.h"
#include "model/AniContainer.h"
#include "model/D3DModel.h"
#include "model/ModelDraw.h"
#include "platform/gfx/TestControl.h"
#include "world/WorldLight.h"

namespace fakes {

struct DemoModelGlTest : ::testing::Test {
    fakes::LogCapture log;
    platform::gfx::IDirect3D9* d3d = nullptr;
    platform::gfx::IDirect3DDevice9* dev = nullptr;
    rozu::D3DXTextureFileLoader textures;
    std::unique_ptr<rozu::ResourcePoolRegistry> registry;
    std::unique_ptr<rozu::DeviceResourceSet> pools;
    std::string root;

    // A w x h device and the demo install; the caller has checked that a GL device can be made
    // and stops its SetUp on a fatal failure here.
    void OpenDemoDevice(uint32_t w, uint32_t h) {
        namespace gfx = platform::gfx;
        d3d = gfx::CreateGlDirect3D();
        ASSERT_NE(d3d, nullptr);
        // The model is drawn depth-tested.
        gfx::D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = w;
        pp.BackBufferHeight = h;
        pp.BackBufferFormat = gfx::D3DFMT_X8R8G8B8;
        pp.SwapEffect = gfx::D3DSWAPEFFECT_COPY;
        pp.Windowed = 1;
        pp.EnableAutoDepthStencil = 1;
        pp.AutoDepthStencilFormat = gfx::D3DFMT_D24S8;
        pp.Flags = gfx::D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
        pp.PresentationInterval = gfx::D3DPRESENT_INTERVAL_IMMEDIATE;
        ASSERT_EQ(d3d->CreateDevice(0, gfx::D3DDEVTYPE_HAL, nullptr,
                                    gfx::D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev),
                  gfx::D3D_OK);
        rozu::ResetEngineContext();
        rozu::Engine().d3d = d3d;
        rozu::Engine().device = dev;
        rozu::SetTextureFileLoader(&textures);
        registry = std::make_unique<rozu::ResourcePoolRegistry>();
        pools = std::make_unique<rozu::DeviceResourceSet>();
        pools->RegisterPools();
        root = log.Dir().string() + "/";
        std::string error;
        ASSERT_TRUE(datatool::WriteDemoModels(root, &error)) << error;
        ASSERT_TRUE(datatool::WriteDemoModelDraw(root, &error)) << error;  // the skin shaders
    }

    // The install root set for the readers, and the world light at its start.
    void UseDemoInstall() {
        safe_strcpy(InstallRoot(), root.c_str(), kInstallRootSize);
        ResetWorldLightForTests();
    }

    // The model manager on the device with the demo skin shaders; whether they loaded.
    bool InstallModelManager(const ModelDeviceCaps& caps) {
        auto* model = new D3DModel(dev, caps);
        SetModelManager(model);
        model->SetTexturePool(&pools->texturePool1);
        model->shaderFolder = root + "client";
        return model->LoadSkinShaders();
    }

    // The camera 40 units before the origin at height 10, looking at height 6 (a body standing
    // at the origin fills the square screen), set for the frame and on the device.
    void LookFromFront(platform::gfx::D3DXMATRIX& view, platform::gfx::D3DXMATRIX& proj,
                       platform::gfx::D3DXMATRIX& viewProj) {
        namespace gfx = platform::gfx;
        const gfx::D3DXVECTOR3 eye(0, 10, -40), at(0, 6, 0), up(0, 1, 0);
        gfx::D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        gfx::D3DXMatrixPerspectiveFovLH(&proj, 0.9f, 1.0f, 1.0f, 500.0f);
        gfx::D3DXMatrixMultiply(&viewProj, &view, &proj);
        SetFrameMatrixSources(&view, &proj, nullptr);
        DrawLayerLists();  // computes the frame matrices from the sources
        dev->SetTransform(gfx::D3DTS_VIEW, reinterpret_cast<const gfx::D3DMATRIX*>(&view));
        dev->SetTransform(gfx::D3DTS_PROJECTION, reinterpret_cast<const gfx::D3DMATRIX*>(&proj));
    }

    // The model manager, the draw lists, the pools, the device and the engine state taken down.
    void CloseDemoDevice() {
        SetModelManager(nullptr);
        ClearOpaqueList();
        ClearBlendedList();
        Animations().Clear();
        if (pools) {
            pools->DestroyPooledResources();
            pools->UnregisterPools();
        }
        pools.reset();
        registry.reset();
        ResetDrawLayersForTests();
        ResetWorldLightForTests();
        rozu::SetTextureFileLoader(nullptr);
        rozu::ResetEngineContext();
        ResetStartupValuesForTests();
        if (dev)
            dev->Release();
        if (d3d)
            d3d->Release();
        dev = nullptr;
        d3d = nullptr;
    }
};

}  // namespace fakes
