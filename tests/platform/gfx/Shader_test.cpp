/*
 * Checks that a vertex shader assembled from a text file remembers that file's name through to the
 * created program, and that bad input fails in a defined way. The fixture writes shader texts into
 * a directory of its own, D3DXAssembleShaderFromFileA turns them into token buffers, and a null
 * device makes programs from those. The device's log is where the name becomes visible: a test
 * clears it, binds the program and reads the first entry.
 */
#include "platform/gfx/d3dx/Shader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/gfx/TestControl.h"

namespace platform::gfx {
namespace {

namespace fs = std::filesystem;

struct ShaderAssembly : ::testing::Test {
    void SetUp() override {
        // The process id and the test's name keep the directories apart when tests run in
        // parallel.
        dir = fs::temp_directory_path() /
              ("gfx_shader_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        d3d = CreateNullDirect3D(DefaultNullConfig());
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = 64;
        pp.BackBufferHeight = 64;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.Windowed = 1;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x44, &pp, &dev), D3D_OK);
    }
    void TearDown() override {
        // Release returns the count that is left, so a reference a test forgot to give back fails
        // here.
        EXPECT_EQ(dev->Release(), 0u);
        d3d->Release();
        fs::remove_all(dir);
    }
    std::string Write(const std::string& name, const std::string& text) {
        // The temporary stream closes at the end of this statement, so the text is written out
        // before the path is returned.
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    }
    // The name the device logs for a program made from an assembled buffer.
    std::string CreatedName(ID3DXBuffer* code) {
        IDirect3DVertexShader9* vs = nullptr;
        EXPECT_EQ(dev->CreateVertexShader(static_cast<const DWORD*>(code->GetBufferPointer()), &vs),
                  D3D_OK);
        // Emptying the log puts the bind that follows at entry 0; from "SetVertexShader
        // SKY_VS.txt" the part after the first space is returned.
        ClearDeviceLog(dev);
        dev->SetVertexShader(vs);
        dev->SetVertexShader(nullptr);
        vs->Release();
        std::string line = DeviceLog(dev).at(0);
        return line.substr(line.find(' ') + 1);
    }
    fs::path dir;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* dev = nullptr;
};

TEST_F(ShaderAssembly, AssembledFilesKeepTheirNamesThroughCreation) {
    // Two files assembled before either program is made: each keeps its own name.
    std::string sky = Write("SKY_VS.txt", "; sky\n// comment\nvs.1.1\ndcl_position v0\n");
    std::string water = Write("Water_VS.txt", "/* water */ vs_1_1\nm4x4 oPos, v0, c0\n");
    ID3DXBuffer* a = nullptr;
    ID3DXBuffer* b = nullptr;
    ID3DXBuffer* errors = nullptr;
    ASSERT_EQ(D3DXAssembleShaderFromFileA(sky.c_str(), nullptr, nullptr, 0, &a, &errors), D3D_OK);
    EXPECT_EQ(errors, nullptr);
    ASSERT_EQ(D3DXAssembleShaderFromFileA(water.c_str(), nullptr, nullptr, 0, &b, nullptr), D3D_OK);
    EXPECT_EQ(static_cast<const DWORD*>(a->GetBufferPointer())[0], D3DVS_VERSION(1, 1));
    EXPECT_EQ(CreatedName(a), "SKY_VS.txt");
    EXPECT_EQ(CreatedName(b), "Water_VS.txt");
    // A compiled file read whole carries no name: the thread's name is used, once.
    SetShaderName("skinmesh1.vso");
    const DWORD compiled[] = {D3DVS_VERSION(1, 1), 0x0000FFFF};
    IDirect3DVertexShader9* vs = nullptr;
    ASSERT_EQ(dev->CreateVertexShader(compiled, &vs), D3D_OK);
    ClearDeviceLog(dev);
    dev->SetVertexShader(vs);
    EXPECT_EQ(DeviceLog(dev).at(0), "SetVertexShader skinmesh1.vso");
    dev->SetVertexShader(nullptr);
    vs->Release();
    a->Release();
    b->Release();
}

TEST_F(ShaderAssembly, MissingFilesAndTextsWithoutAVersionFail) {
    struct Case {
        // With no file name, the path points at a file that was never created; that case expects
        // no error text, unlike the faulty texts.
        const char* file;  // null: not written
        const char* text;
        bool errorText;
    };
    const Case cases[] = {
        {nullptr, nullptr, false},
        {"empty.vsh", "", true},
        {"noversion.vsh", "m4x4 oPos, v0, c0\n", true},
        {"short.vsh", "vs.1", true},
    };
    for (const Case& c : cases) {
        std::string path = c.file ? Write(c.file, c.text) : (dir / "absent.vsh").string();
        // A non-null start value shows that the failing call itself clears the output.
        ID3DXBuffer* code = reinterpret_cast<ID3DXBuffer*>(1);
        ID3DXBuffer* errors = nullptr;
        EXPECT_EQ(D3DXAssembleShaderFromFileA(path.c_str(), nullptr, nullptr, 0, &code, &errors),
                  D3DXERR_INVALIDDATA)
            << path;
        EXPECT_EQ(code, nullptr);
        EXPECT_EQ(errors != nullptr, c.errorText) << path;
        if (errors)
            errors->Release();
    }
}

}  // namespace
}  // namespace platform::gfx
