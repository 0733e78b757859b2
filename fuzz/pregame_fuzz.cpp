// The pre-game windows' outside input, chosen by the first byte: a game packet of the login road
// (message 1006: replies 2, 5689, 9472 and anything else) placed in a buffer like the
// dispatcher's, a run of login-server events and button presses (kind, param, extra) as the
// session broadcasts them, or a game packet to character select (replies 17, 31, 4, 6356 and
// anything else) followed by its clicks and buttons; first bytes 0xF0 and 0xF1 send a game
// packet to character creation (57, 21) or to the server merge screen (5685, 5687, 5691, 4)
// followed by one of their buttons; a first byte of 0xFE gives the rest to the 3D scene's
// readers (a whole old-format scene file, an object section or a water section, by the second
// byte). Nothing here may crash or read outside its input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "devserver/ByteIo.h"
#include "devserver/Protocol.h"
#include "devserver/Server.h"
#include "framework/ObjectMessage.h"
#include "net/CLSock.h"
#include "windows/pregame/InterCreate.h"
#include "windows/pregame/InterLOGIN.h"
#include "windows/pregame/InterSelect.h"
#include "windows/pregame/InterServerUnity.h"
#include "windows/pregame/PregameSystem.h"
#include "core/DeviceResourceSet.h"
#include "core/EngineContext.h"
#include "core/ResourcePoolRegistry.h"
#include "platform/base/MessageBox.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/TestControl.h"
#include "windows/pregame/InterScene.h"
#include "windows/pregame/InterWater.h"
#include "world/map/MapFile.h"
#ifdef PREGAME_FUZZ_WITH_WRITER
#include "DemoScene.h"
#endif

namespace {

// Nothing leaves the process: no close, no box, no wait, no adapter, a fixed seed.
class QuietSystem : public PregameSystem {
public:
    void PostClose(bool) override {}
    void SystemMessageBox(const char*) override {}
    void SleepMs(uint32_t) override {}
    std::string MacText() override { return "001122334455"; }
    uint32_t RandomSeed() override { return 1; }
};

// Previews that always build, so the select window keeps every slot it is sent.
class QuietPreviews : public SelectPreviewModels {
public:
    bool Build(int slot, const CharacterSummary&, const uint8_t*, bool) override {
        return slot >= 0 && slot < kCharacterSlots;
    }
    bool Exists(int) override { return true; }
    void Play(int, int) override {}
    int Advance(int) override { return 0xFFFC; }
    void Draw(int) override {}
    platform::gfx::D3DXVECTOR3 PickPosition(int) override { return {0, 7.5f, 0}; }
    void Release(int) override {}
};

class QuietCreate : public CreateScreenServices {
public:
    bool BuildPreview(int, int, uint32_t) override { return true; }
    void AdvancePreview(float) override {}
    void DrawPreview() override {}
    void ReleasePreview() override {}
    void PlayVoice(const char*) override {}
};

class QuietMerge : public MergeScreenServices {
public:
    bool BuildPreview(int key, const CharacterSummary&, const uint8_t*) override {
        return key >= 0 && key < kMergeServers * kMergeCharacters;
    }
    void AdvancePreview(int) override {}
    void DrawPreview(int) override {}
    void ReleasePreview(int) override {}
    int ResolutionIndex() override { return 1; }
    void SetResolution(int) override {}
    std::string ClassTitle(int, int, int) override { return "title"; }
};

// A creation or merge window's packet from the input, then one of its buttons and an update.
template <class Window>
void FeedWindow(Window* window, const uint8_t* data, size_t size, int buttons) {
    static std::vector<uint8_t> buffer(kMaxFrameLength + kScanBufferSize);
    const size_t n = std::min(size, static_cast<size_t>(kMaxFrameLength));
    std::memset(buffer.data(), 0, buffer.size());
    std::memcpy(buffer.data(), data, n);
    window->OnMessage(1006, reinterpret_cast<intptr_t>(buffer.data()), 0);
    if (size > 0)
        window->OnMessage(1012, data[size - 1] % buttons, 0);
    window->OnMessage(8, 0, 0);
}

// The select window's packet from the input, then a few of its buttons and a click.
void FeedSelect(InterSelect* window, const uint8_t* data, size_t size) {
    static std::vector<uint8_t> buffer(kMaxFrameLength + kScanBufferSize);
    const size_t n = std::min(size, static_cast<size_t>(kMaxFrameLength));
    std::memset(buffer.data(), 0, buffer.size());
    std::memcpy(buffer.data(), data, n);
    window->OnPacket(buffer.data(), n);
    if (size > 0) {
        const int id = SelectId::kEnter + data[size - 1] % 10;
        if (id != SelectId::kCreate && id != SelectId::kBack)  // those leave the screen
            window->OnMessage(1012, id, 0);
        window->OnMessage(3, 0, 0);
    }
    if (!window->starting)  // an update while starting ends (and deletes) the window
        window->OnMessage(8, 0, 0);
}

constexpr uint8_t kSceneByte = 0xFE;

// A headless device with the engine's pools, made once, for the scene's buffers.
void FeedScene(const uint8_t* data, size_t size) {
    namespace gfx = platform::gfx;
    static gfx::IDirect3DDevice9* device = [] {
        platform::base::SetMessageBoxHandler(
            [](const platform::base::MessageBoxRequest&) { return platform::base::IDOK; });
        gfx::IDirect3D9* d3d = gfx::CreateNullDirect3D(gfx::DefaultNullConfig());
        gfx::D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = pp.BackBufferHeight = 32;
        pp.BackBufferFormat = gfx::D3DFMT_X8R8G8B8;
        pp.SwapEffect = gfx::D3DSWAPEFFECT_DISCARD;
        pp.Windowed = 1;
        gfx::IDirect3DDevice9* d = nullptr;
        d3d->CreateDevice(0, gfx::D3DDEVTYPE_HAL, nullptr,
                          gfx::D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &d);
        gfx::SetDeviceLogging(d, false);
        rozu::Engine().d3d = d3d;
        rozu::Engine().device = d;
        static rozu::ResourcePoolRegistry registry;
        static rozu::DeviceResourceSet pools;
        pools.RegisterPools();
        return d;
    }();
    if (size == 0)
        return;
    MapFileReader file(data + 1, size - 1);
    switch (data[0] % 3) {
        case 0: {
            CInterTextureMng textures;
            textures.SetSceneName("login");
            if (!textures.LoadTextures(file, device))
                break;
            CInterObjectMng objects;
            objects.Load(file, device, 0, "");
            CInterWaterClassMng water;
            if (objects.SectionRead())
                water.Load(file, device);
            objects.Render();
            water.Render();
            break;
        }
        case 1: {
            CInterObjectMng objects;
            objects.Load(file, device, 0, "");
            objects.Render();
            break;
        }
        default: {
            CInterWaterClassMng water;
            water.Load(file, device);
            water.Render();
            break;
        }
    }
}

int16_t I16(const uint8_t* p) {
    return static_cast<int16_t>(p[0] | p[1] << 8);
}

// The kinds a fuzzed event may carry; never 10 (it deletes the window) and never 1081 (it opens
// a real game connection).
constexpr int kKinds[] = {1005, 1012, 1076, 1082, 1083, 1084, 1085, 1086, 1087, 1089,
                          1090, 1092, 1093, 1094, 1095, 1096, 1098, 1127, 2,    8};

constexpr uint8_t kCreateByte = 0xF0;
constexpr uint8_t kMergeByte = 0xF1;

// Seeds of the select kind: a full character entry (with an armour id and a costume), the
// account without characters, delete replies, a leave refusal and a queue notice; the creation
// and merge screens' replies as the development server writes them.
std::vector<std::vector<uint8_t>> Seeds() {
    auto packet = [](uint16_t opcode, std::vector<uint8_t> payload) {
        std::vector<uint8_t> p = {2, 0, 0, uint8_t(opcode), uint8_t(opcode >> 8),
                                  uint8_t(payload.size()), uint8_t(payload.size() >> 8)};
        p.insert(p.end(), payload.begin(), payload.end());
        return p;
    };
    std::vector<uint8_t> entry(2841, 0);
    entry[0] = 1;  // slot
    std::memcpy(&entry[1], "Hero", 4);
    entry[1 + 44] = 3;
    entry[1 + 51] = 2;
    const int64_t coat = 10300001, costume = 16900312;
    std::memcpy(&entry[185 + 8], &coat, 8);
    entry[185 + 16] = 1;
    std::memcpy(&entry[185 + 11 * 88 + 8], &costume, 8);
    entry[2825] = 2;  // pose
    std::vector<std::vector<uint8_t>> seeds = {
        packet(17, entry), packet(17, {0xFF}), packet(31, {1, 0, 0, 0, 1, 0, 0, 0}),
        packet(31, {99, 0, 0, 0, 0, 0, 0, 0}), packet(4, {0, 0, 0, 0}),
        packet(6356, {3, 0, 0, 0, 2, 0, 0, 0})};
    auto screen = [](uint8_t pick, uint16_t opcode, const devserver::Bytes& payload,
                     uint8_t button) {
        std::vector<uint8_t> seed = {pick};
        // Addressed to the own id, which the login never set here.
        const devserver::Bytes p = devserver::MakeGamePacket(0, opcode, payload);
        seed.insert(seed.end(), p.begin(), p.end());
        seed.push_back(button);  // the last byte also picks the button pressed after it
        return seed;
    };
    auto word = [](int32_t v) {
        devserver::Bytes b;
        devserver::ByteWriter(b).I32(v);
        return b;
    };
    for (uint8_t button : {0, 5, 11, 17}) {
        seeds.push_back(screen(kCreateByte, devserver::game::kNameCheckReply,
                               devserver::NameCheckReplyPayload(true, "Hero"), button));
        seeds.push_back(screen(kCreateByte, devserver::game::kNameCheckReply,
                               devserver::NameCheckReplyPayload(false, "Taken"), button));
    }
    for (int32_t result : {1, 0, 3})
        seeds.push_back(screen(kCreateByte, devserver::game::kCreateReply, word(result), 1));
    for (uint8_t button : {0, 9, 40, 81}) {
        seeds.push_back(
            screen(kMergeByte, devserver::game::kMergeList, devserver::MergeListPayload(), button));
        seeds.push_back(screen(kMergeByte, devserver::game::kMergeDetails,
                               devserver::MergeDetailsPayload(11, "Aster", 101), button));
    }
    for (bool ok : {true, false})
        seeds.push_back(screen(kMergeByte, devserver::game::kMergeReply,
                               devserver::MergeReplyPayload(ok), 3));
    seeds.push_back(screen(kMergeByte, devserver::game::kLeaveSelectReply, word(1), 2));
#ifdef PREGAME_FUZZ_WITH_WRITER
    // Scene files without textures (no picture files here), so the readers go on past them.
    datatool::SceneFileDesc scene;
    datatool::MapObjectDesc box =
        datatool::BoxObject("box", "", {0, 0, 0}, {1, 2, 3}, {{0, 0, 0}, {4, 0, 0}});
    box.floorFlag = 1;
    box.secondFlag = 1;
    box.instances[0].floor = {{0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0}};
    scene.objects = {box, datatool::BoxObject("Box", "", {0, 0, 0}, {1, 1, 1}, {{0, 0, 0}})};
    datatool::WaterSectionDesc water;
    water.surfaces = {{"lake", 0.1f, 0, datatool::WaterQuad(0, 0, 4, 4, 1, 0xC0FFFFFF), {}, {}}};
    scene.water = water;
    const datatool::SectionBytes file = datatool::SceneFile(scene);
    const datatool::SectionBytes waterOnly = datatool::WaterSection(water);
    auto sceneSeed = [&](uint8_t mode, const datatool::SectionBytes& body, size_t skip) {
        std::vector<uint8_t> seed = {kSceneByte, mode};
        seed.insert(seed.end(), body.begin() + long(skip), body.end());
        return seed;
    };
    seeds.push_back(sceneSeed(0, file, 0));
    seeds.push_back(sceneSeed(1, file, 4));  // from the object count on
    seeds.push_back(sceneSeed(2, waterOnly, 0));
#endif
    return seeds;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::WriteSeedsFromEnvironment(&Seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::QuietWorkingFolder();
    static QuietSystem quiet;
    SetPregameSystem(&quiet);
    static InterLOGIN* window = new InterLOGIN();
    static QuietPreviews previews;
    SetSelectPreviewModels(&previews);
    static QuietCreate create;
    SetCreateScreenServices(&create);
    static QuietMerge merge;
    SetMergeScreenServices(&merge);
    if (size == 0)
        return 0;
    if (data[0] == kCreateByte) {
        auto* w = new InterCreate();
        FeedWindow(w, data + 1, size - 1, 18);
        delete w;
        fuzzsupport::DropPostedMessages();
        return 0;
    }
    if (data[0] == kMergeByte) {
        auto* w = new InterServerUnity();
        FeedWindow(w, data + 1, size - 1, 82);
        delete w;
        fuzzsupport::DropPostedMessages();
        return 0;
    }
    if (data[0] == kSceneByte) {
        FeedScene(data + 1, size - 1);
        return 0;
    }
    if (data[0] % 3 == 2) {
        // A fresh window each time: a start or a leave may have ended the last one.
        InterSelect* select = new InterSelect();
        FeedSelect(select, data + 1, size - 1);
        if (select->starting)
            select->OnMessage(8, 0, 0);  // the fade ends it, which deletes it
        else
            delete select;
        fuzzsupport::DropPostedMessages();
        return 0;
    }
    if ((data[0] & 1) == 0) {
        // A packet in a buffer of the dispatcher's size, zero past the packet.
        static std::vector<uint8_t> buffer(kMaxFrameLength + kScanBufferSize);
        const size_t n = std::min(size - 1, static_cast<size_t>(kMaxFrameLength));
        std::memset(buffer.data(), 0, buffer.size());
        std::memcpy(buffer.data(), data + 1, n);
        window->OnGamePacket(buffer.data(), n);
    } else {
        for (size_t at = 1; at + 5 <= size; at += 5) {
            const int kind = kKinds[data[at] % (sizeof kKinds / sizeof kKinds[0])];
            window->OnMessage(kind, I16(data + at + 1), I16(data + at + 3));
        }
    }
    fuzzsupport::DropPostedMessages();
    return 0;
}
