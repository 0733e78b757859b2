#pragma once
// The music player's surroundings: the interface test environment inside a scratch working
// folder (the install root points at it), a manual clock, and a sound manager double that plays
// what it is given, closes its stream at volume 0 and refuses while the volume is 0, as the real
// one does.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../ui/UiTestEnv.h"
#include "app/Startup.h"
#include "fakes/LogCapture.h"
#include "framework/OptionsRecord.h"
#include "platform/audio/Oal.h"
#include "platform/base/Clock.h"
#include "platform/base/Random.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/CodePage.h"
#include "windows/music/TRjukebox.h"

struct FakeJukeboxSound : JukeboxSound {
    bool StreamOpen() override { return open; }
    bool PlayMusic(const char* path) override {
        if (refuse || volume == 0)
            return false;
        const std::string p(path);
        played.push_back(p.substr(p.find_last_of("\\/") + 1));
        open = true;
        // On the silent driver a track ends as soon as it starts.
        status = device ? platform::audio::AL_PLAYING : platform::audio::AL_STOPPED;
        return true;
    }
    void StopMusic() override { open = false; }
    void SetMusicVolume(int percent) override {
        volume = percent;
        if (percent == 0)
            open = false;
    }
    int32_t MusicStatus() override {
        return open ? status : platform::audio::AL_INITIAL;
    }
    void ToggleMusicPause() override { ++pauseToggles; }
    bool DevicePresent() override { return device; }
    // The stream reached its end.
    void End() { status = platform::audio::AL_STOPPED; }

    bool open = false;
    bool refuse = false;
    bool device = true;
    int volume = 100;
    int pauseToggles = 0;
    int32_t status = platform::audio::AL_INITIAL;
    std::vector<std::string> played;
};

struct JukeboxTest : UiTest {
    JukeboxTest() {
        std::snprintf(InstallRoot(), kInstallRootSize, "%s\\",
                      platform::fs::ToGamePath(log.Dir().string()).c_str());
        ResetOptions();
        SetJukeboxSound(&sound);
        platform::base::crt_srand(1);
        shell.screenW = 1024;
        shell.screenH = 768;
    }
    ~JukeboxTest() override {
        delete jukebox;
        SetJukeboxSound(nullptr);
        InstallRoot()[0] = 0;
        ResetOptions();
    }
    // A file below the scratch folder.
    std::string WriteFile(const std::string& rel, const std::vector<uint8_t>& bytes = {1, 2, 3}) {
        const std::filesystem::path p = log.Dir() / rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        platform::fs::InvalidateCache();
        return p.string();
    }
    void WriteMusic(const char* name) { WriteFile(std::string("datas/music/") + name); }
    TRjukebox& Make() {
        jukebox = new TRjukebox();
        return *jukebox;
    }
    void Update(int times = 1) {
        for (int i = 0; i < times; ++i)
            jukebox->OnMessage(UiMessageKind::kUpdate, 0, 0);
    }
    void Click(int id, intptr_t row = 0) { jukebox->OnMessage(UiMessageKind::kClick, id, row); }

    fakes::LogCapture log;
    platform::base::ManualClock clock{100000};
    platform::base::ScopedClock scopedClock{clock};
    FakeJukeboxSound sound;
    TRjukebox* jukebox = nullptr;
};
