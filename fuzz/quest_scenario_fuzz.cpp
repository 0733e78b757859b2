// The quest-movie scenario reader over arbitrary bytes, read from memory, then a few seconds of
// the movie it describes: actors, camera keys, lines and music on neighbours that only keep
// what they are given (models are bare instances; every animation name has one record).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DemoQuestMovie.h"
#include "FuzzSupport.h"
#include "framework/ObjectList.h"
#include "model/AniContainer.h"
#include "model/D3DModel.h"
#include "windows/status/quests/movie/CQuestPlay.h"
#include "windows/status/quests/movie/MovieServices.h"

namespace {

namespace gfx = platform::gfx;

// Owns every model a movie asks for and the single animation record they share; the clock stands
// still until the fuzz loop moves it.
struct QuietServices final : MovieServices {
    double now = 0;
    std::vector<std::unique_ptr<ModelInstance>> models;
    AniRecord animation;

    double NowSeconds() override { return now; }
    float FrameSeconds() override { return 0.25f; }
    int ScreenWidth() override { return 640; }
    int ScreenHeight() override { return 480; }
    bool ClearKeyDown() override { return false; }
    void PlayMusic(const char*) override {}
    void PlayVoice(const char*) override {}
    OBJECT* LocalPlayerObject() override { return nullptr; }
    void OwnLook(int* kind, int* cls) override {
        *kind = 1;
        *cls = 12;
    }
    // The list keeps ownership and the movie gets a bare pointer. Each instance has its own heap
    // allocation, so earlier pointers stay good when the vector grows.
    ModelInstance* CreateModel(ModelPartDesc&) override {
        models.push_back(std::make_unique<ModelInstance>());
        return models.back().get();
    }
    // Frees nothing: the instance stays in the list until the next input clears it.
    void DeleteModel(ModelInstance*) override {}
    // Only names starting with 'M' get the shared record; others, the empty name included, get
    // null, so both outcomes of a lookup can occur.
    AniRecord* LoadAnimation(const char* name, ModelInstance*) override {
        return name[0] == 'M' ? &animation : nullptr;
    }
    void SetAnimation(ModelInstance* inst, AniRecord* rec) override { inst->endTime = rec->endTime; }
    // Uses the same quarter second as FrameSeconds: at 4800 ticks per second, one call adds 1200.
    // Time is not wrapped at endTime here.
    void AdvanceAnimation(ModelInstance* inst) override {
        inst->time += inst->ticksPerSecond * 0.25f;
    }
    gfx::D3DXVECTOR3 AnimateWithRootMotion(ModelInstance*, AniRecord*) override {
        return gfx::D3DXVECTOR3(0, 0, -1.5f);
    }
    void DrawModel(ModelInstance*) override {}
    void SetCamera(const gfx::D3DXVECTOR3&, const gfx::D3DXVECTOR3&) override {}
    void SetView(const gfx::D3DXMATRIX&) override {}
    void CullMap() override {}
    gfx::IDirect3DDevice9* Device() override { return nullptr; }
};

std::vector<std::vector<uint8_t>> Seeds() {
    const std::string demo = datatool::DemoMovieScenarioText();
    const std::string cut = demo.substr(0, demo.size() / 2);
    // Very large and negative counts with nothing after the start word, so the header promises
    // entries that the text does not hold.
    const std::string counts = "event 9999999 totalcam 70000 totalchr -3 scenarionumber 5000 start";
    std::vector<std::vector<uint8_t>> seeds;
    for (const std::string& s : {demo, cut, counts})
        seeds.emplace_back(s.begin(), s.end());
    return seeds;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::WriteSeedsFromEnvironment(&Seeds);
    fuzzsupport::QuietWorkingFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QuietServices services;
    // Frees the previous input's models, which is possible here because the movie that held
    // pointers to them was destroyed at the end of its block.
    services.models.clear();
    services.animation.endTime = 2000;
    SetMovieServices(&services);
    ResetObjectListForTests();
    {
        // Scoped so that its destructor runs while the services and their models still exist.
        CQuestPlay play;
        play.LoadScenarioText(reinterpret_cast<const char*>(data), size);
        // At most 24 steps of 1.5 seconds, 36 in all, so a scenario that never ends cannot hold up
        // the run.
        for (int i = 0; i < 24 && play.playing; ++i) {
            services.now += 1.5;
            play.Update();
            play.DrawLines();
        }
    }
    ResetObjectListForTests();
    SetMovieServices(nullptr);
    return 0;
}
