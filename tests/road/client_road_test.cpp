// The road a player walks, with the real client program: the demo install is written as
// scripts/run writes it, the development server runs as its own program on ports the system
// chooses, and the client runs from the install's client folder with the launcher's four words
// (login host, login port, account, MD5 text of the upper-cased password). What happened is read
// from the client's log, the server's log and the screenshot the client saves before it closes.
//
// Here: start-up completes and the login scene is drawn; the road script reaches character
// select with the seeded characters; the entering script takes the first one into the demo map,
// whose terrain, character and HUD the last frame shows; the client shuts down in order. An
// account without characters creates one; with --merge the merge screen keeps one. The HUD's
// road lights the quick slot under the pointer.
#include <algorithm>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "RoadRun.h"
#include "platform/gfx/image/Image.h"
#include "platform/gfx/image/ImageCodec.h"
#include "support/Programs.h"

namespace {

namespace fs = std::filesystem;
namespace img = platform::gfx::image;

constexpr int kFrames = 30;
constexpr int kServerStartMs = 20000;

using programs::PasswordText;
using programs::PortOf;
using programs::ReadFile;
using programs::Spawn;
using programs::WaitFor;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class ClientRoad : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
            GTEST_SKIP() << "needs a display (scripts/test runs it under Xvfb)";
        install = roadrun::MakeTempFolder("client-road");
        ASSERT_FALSE(install.empty());
    }
    void TearDown() override {
        if (serverPid > 0) {
            ::kill(serverPid, SIGTERM);
            WaitFor(serverPid);
        }
        if (!install.empty() && !std::getenv("ROAD_KEEP")) {
            std::error_code ec;
            fs::remove_all(install, ec);
        }
    }

    // The demo install, as scripts/run writes it.
    void WriteDemo() {
        ASSERT_TRUE(roadrun::WriteDemoInstall(install)) << "datatool demo failed";
    }
    // The development server on ports the system chooses; its login port (0 when it did not
    // start). Extra words go before the log option.
    int StartServer(std::vector<std::string> extra = {}) {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0)
            return 0;
        std::vector<std::string> argv = {DEVSERVER_PROGRAM, "--login-port", "0", "--game-port",
                                         "0"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        argv.insert(argv.end(), {"--log", ServerLog().string()});
        serverPid = Spawn(argv, install, {}, pipeFds[1]);
        ::close(pipeFds[1]);
        serverOut = programs::ReadUntilReady(pipeFds[0], kServerStartMs);
        ::close(pipeFds[0]);
        return PortOf(serverOut, "login-port");
    }
    // The client from the install's client folder (it finds its install root above it) with the
    // launcher's four words and the settings given; its exit code.
    int RunClient(int loginPort, const std::vector<std::string>& env) {
        const fs::path client = install / "client" / "client";
        fs::copy_file(CLIENT_PROGRAM, client, fs::copy_options::overwrite_existing);
        std::vector<std::string> all = roadrun::ClientSettings();
        all.insert(all.end(), env.begin(), env.end());
        const pid_t pid = Spawn({client.string(), "127.0.0.1", std::to_string(loginPort), "TEST",
                                 PasswordText("test")},
                                install / "client", all, -1);
        return WaitFor(pid);
    }
    fs::path ServerLog() const { return install / "devserver.log"; }

    fs::path install;
    pid_t serverPid = -1;
    std::string serverOut;
};

TEST_F(ClientRoad, StartsUpAndDrawsTheLoginScene) {
    WriteDemo();
    ASSERT_TRUE(fs::exists(install / "client"));
    const int loginPort = StartServer();
    ASSERT_TRUE(Contains(serverOut, "ready")) << serverOut;
    ASSERT_GT(loginPort, 0) << serverOut;
    const fs::path serverLog = ServerLog();
    const fs::path shot = install / "screenshot.png";
    ASSERT_EQ(RunClient(loginPort, {"CLIENT_EXIT_AFTER_FRAMES=" + std::to_string(kFrames),
                                    "CLIENT_SCREENSHOT=" + shot.string()}),
              0)
        << "the client did not end cleanly";

    // The client's log: every start-up step, the login scene, the frames, an orderly shutdown.
    const std::string log = ReadFile(install / "client" / "log2.txt");
    SCOPED_TRACE(log);
    for (const char* line :
         {"loginID:TEST", "Create device", "Startup : 0", "Model 생성", "다이렉트인풋생성 성공",
          "폰트생성 성공(메인)", "IME 생성성공", "윈도메니져생성 성공", "Login Interface 성공",
          "Frames shown : 30", "Clear !", "MapObjects Clear !", "DestroyWindow",
          "Main loop ended : 0"})
        EXPECT_TRUE(Contains(log, line)) << "missing: " << line;
    EXPECT_TRUE(Contains(log, "Screenshot " + shot.string() + " : 1"));
    // The password never reaches the log in the clear or as its digest.
    EXPECT_FALSE(Contains(log, PasswordText("test")));

    // The server's log: it was up for the client on the ports it printed.
    const std::string slog = ReadFile(serverLog);
    EXPECT_TRUE(Contains(slog, "listening: login " + std::to_string(loginPort))) << slog;

    // The saved frame: the back buffer at the mode's size, with the login scene's blue sky at
    // the top where the frame's clear colour would show without it.
    img::Image frame;
    img::ImageInfo info;
    ASSERT_EQ(img::DecodeFromFile(shot.string(), &frame, &info), img::Status::Ok);
    EXPECT_EQ(info.width, 1024u);
    EXPECT_EQ(info.height, 768u);
    const uint32_t sky = frame.Pixel32(info.width / 2, 4) & 0x00FFFFFFu;
    EXPECT_NE(sky, 0x00202020u);
    EXPECT_GT(sky & 0xFF, ((sky >> 16) & 0xFF) + 40) << std::hex << sky << " sky";
}

TEST_F(ClientRoad, TheRoadScriptReachesCharacterSelectWithTheSeededCharacters) {
    WriteDemo();
    // The coats the two previews wear in one colour each: Hero's demo coat (kind 1, class 1,
    // part 2) red, Mira's costume (part 323 over class 1's texture) blue.
    for (const auto& [name, argb] : {std::pair<const char*, uint32_t>{"CMK00020.d2s", 0xFFE00000u},
                                     {"CFK00323.d2s", 0xFF0000E0u}}) {
        img::Image t = img::Image::Create(img::Format::A8R8G8B8, 64, 64);
        for (uint32_t y = 0; y < 64; ++y)
            for (uint32_t x = 0; x < 64; ++x)
                t.SetPixel32(x, y, argb);
        ASSERT_EQ(img::SaveToFile((install / "datas" / "Texture" / name).string(), t,
                                  img::FileFormat::Dds),
                  img::Status::Ok);
    }
    // Without the select scene's backdrop the empty slots show the clear colour.
    fs::remove(install / "datas" / "ZURData" / "select" / "select.TOM");
    fs::remove(install / "datas" / "ZURData" / "sky" / "skyday_top.bmp");
    const int loginPort = StartServer({"--seed-characters"});
    ASSERT_GT(loginPort, 0) << serverOut;
    const fs::path serverLog = ServerLog();
    const fs::path shot = install / "screenshot.png";
    ASSERT_EQ(RunClient(loginPort, {"CLIENT_EXIT_AFTER_FRAMES=300",
                                    std::string("CLIENT_INPUT=") + ROAD_INPUT,
                                    "CLIENT_SCREENSHOT=" + shot.string()}),
              0)
        << "the client did not end cleanly";

    const std::string log = ReadFile(install / "client" / "log2.txt");
    SCOPED_TRACE(log);
    for (const char* line : {"interselect create", "Char_Count = 1, Name = Hero, weaponClass = 1",
                             "Char_Count = 2, Name = Mira, weaponClass = 3"})
        EXPECT_TRUE(Contains(log, line)) << "missing: " << line;
    EXPECT_FALSE(Contains(log, "Character Load Fail"));
    // Select still holds the effect registry when the client closes: the shutdown empties it
    // once, while the device still exists (the device goes before "DestroyMenu").
    const char* kRelease = "FX::CFXResource::GetInstance().ReleaseResources();";
    const size_t release = log.find(kRelease);
    ASSERT_NE(release, std::string::npos);
    EXPECT_EQ(log.find(kRelease, release + 1), std::string::npos) << "emptied once";
    EXPECT_LT(log.find("FX::CFXResource::GetInstance().InitializeResource();"), release);
    EXPECT_GT(release, log.find("MapObjects Clear !"));
    EXPECT_LT(release, log.find("DestroyMenu"));
    const std::string slog = ReadFile(serverLog);
    EXPECT_TRUE(Contains(slog, "recv CHARACTER_LIST (16)")) << slog;

    // The two previews stand where the select animations put slots 0 and 1; slots 2 and 3 are
    // empty, so the backdrop's clear colour shows there.
    img::Image frame;
    img::ImageInfo info;
    ASSERT_EQ(img::DecodeFromFile(shot.string(), &frame, &info), img::Status::Ok);
    auto lit = [&](uint32_t x0, uint32_t y0) {
        int n = 0;
        for (uint32_t y = y0; y < y0 + 40; y += 4)
            for (uint32_t x = x0; x < x0 + 40; x += 4)
                n += (frame.Pixel32(x, y) & 0x00FFFFFFu) != 0x00202020u;
        return n;
    };
    EXPECT_GT(lit(170, 260), 50) << "slot 0's coat";
    EXPECT_GT(lit(380, 260), 50) << "slot 1's coat";
    EXPECT_EQ(lit(620, 260), 0) << "slot 2 is empty";
    const uint32_t hero = frame.Pixel32(190, 320), mira = frame.Pixel32(400, 320);
    EXPECT_GT((hero >> 16) & 0xFF, (hero & 0xFF) + 40) << std::hex << hero << " red coat";
    EXPECT_GT(mira & 0xFF, ((mira >> 16) & 0xFF) + 40) << std::hex << mira << " blue costume";
}

TEST_F(ClientRoad, TheEnteringScriptTakesTheFirstCharacterIntoTheWorld) {
    WriteDemo();
    const int loginPort = StartServer({"--seed-characters"});
    ASSERT_GT(loginPort, 0) << serverOut;
    const fs::path serverLog = ServerLog();
    const fs::path shot = install / "screenshot.png";
    ASSERT_EQ(RunClient(loginPort, {"CLIENT_EXIT_AFTER_FRAMES=900",
                                    std::string("CLIENT_INPUT=") + ENTER_INPUT,
                                    "CLIENT_SCREENSHOT=" + shot.string()}),
              0)
        << "the client did not end cleanly";
    const std::string log = ReadFile(install / "client" / "log2.txt");
    SCOPED_TRACE(log);
    for (const char* line : {"Char_Count = 1, Name = Hero", "Start game", "Load Start",
                             "Map Loading Success : 101", "CHARID\t\t: Hero",
                             "own record: Hero level 12 guild Devs map 101"})
        EXPECT_TRUE(Contains(log, line)) << "missing: " << line;
    const std::string slog = ReadFile(serverLog);
    for (const char* line :
         {"recv MAP_LOADED (143)", "recv ENTER_WORLD (5)", "send MAP_ENTRY_REPLY (214)",
          "send CHARACTER_RECORDS (100)", "send GAMESTART_RESULT (6)", "entered the world as Hero",
          "send OWN_FULL_RECORD (160)", "client ready on the map", "send ANSWER_REQUEST (8209)",
          "recv ANSWER (8210)", "answer: 32 hexadecimal digits"})
        EXPECT_TRUE(Contains(slog, line)) << "missing: " << line << "\n" << slog;

    // The world's frame: the terrain fills the middle of the screen around the character, who
    // stands at the centre, and the HUD's bar runs along the bottom; none of it is the clear
    // colour of an empty frame.
    img::Image frame;
    img::ImageInfo info;
    ASSERT_EQ(img::DecodeFromFile(shot.string(), &frame, &info), img::Status::Ok);
    const uint32_t clear = frame.Pixel32(info.width / 2, 2) & 0x00FFFFFFu;  // above the hills
    auto drawn = [&](uint32_t x0, uint32_t y0, uint32_t w, uint32_t h) {
        int n = 0, all = 0;
        for (uint32_t y = y0; y < y0 + h; y += 4)
            for (uint32_t x = x0; x < x0 + w; x += 4, ++all)
                n += (frame.Pixel32(x, y) & 0x00FFFFFFu) != clear;
        return all ? n * 100 / all : 0;
    };
    EXPECT_GT(drawn(100, 200, 300, 200), 95) << "terrain left of the character";
    EXPECT_GT(drawn(600, 200, 200, 200), 95) << "terrain right of the character";
    EXPECT_GT(drawn(0, info.height - 40, info.width, 36), 95) << "the HUD's bar";
    const uint32_t ground = frame.Pixel32(250, 300);
    EXPECT_GT((ground >> 8) & 0xFF, (ground >> 16) & 0xFF) << std::hex << ground << " grass";
}

// The entering road under snow: the server's time message carries the weather byte 1 and the
// spawn map 101 is one of the snow maps, so flakes fall between the camera and the character:
// the time message starts the snow (and the own character's placement starts it again once the
// message has come). The snow picture is white, so the flakes' point sprites show white over the
// grass. Under scripts/run the same road snows with DEVSERVER_ARGS="--weather 1".
TEST_F(ClientRoad, TheEnteringScriptUnderSnowShowsFlakesInFrontOfTheCamera) {
    WriteDemo();
    img::Image flake = img::Image::Create(img::Format::A8R8G8B8, 8, 8);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            flake.SetPixel32(x, y, 0xFFFFFFFFu);
    ASSERT_EQ(img::SaveToFile((install / "datas" / "Texture" / "snow.d2s").string(), flake,
                              img::FileFormat::Dds),
              img::Status::Ok);
    const int loginPort = StartServer({"--seed-characters", "--weather", "1"});
    ASSERT_GT(loginPort, 0) << serverOut;
    const fs::path shot = install / "screenshot.png";
    ASSERT_EQ(RunClient(loginPort,
                        {"CLIENT_EXIT_AFTER_FRAMES=900", std::string("CLIENT_INPUT=") + ENTER_INPUT,
                         "CLIENT_SCREENSHOT=" + shot.string()}),
              0)
        << "the client did not end cleanly";
    const std::string log = ReadFile(install / "client" / "log2.txt");
    SCOPED_TRACE(log);
    for (const char* line : {"Map Loading Success : 101", "snow starts on map 101"})
        EXPECT_TRUE(Contains(log, line)) << "missing: " << line;

    img::Image frame;
    img::ImageInfo info;
    ASSERT_EQ(img::DecodeFromFile(shot.string(), &frame, &info), img::Status::Ok);
    // White pixels over the grass either side of the character, the merchant's stall and the
    // fire left out: a few dozen without snow (a run with the clear weather byte counts about
    // 60), thousands under the falling flakes.
    int white = 0;
    for (const auto& [x0, x1] : {std::pair{0u, 380u}, std::pair{600u, 840u}})
        for (uint32_t y = 240; y < 400; ++y)
            for (uint32_t x = x0; x < x1; ++x)
                white += (frame.Pixel32(x, y) & 0x00F0F0F0u) == 0x00F0F0F0u;
    EXPECT_GT(white, 1000) << "flakes over the grass";
}

// The HUD's road: in the world the pointer rests on quick slot 3 of the bar, and the quick-slot
// grid lays its hover colour (0x960000FF, blended over the bar) on that slot and no other. The
// road's world picture, taken before the pointer moved there, shows what lies under it. Then
// the quick bar: rebuilt from the demo shortcut file and the server's bag it shows the potion's
// and the martial art's icons with the potion's count "5" in red; F2 on the selected walker
// starts the technique, the server (the road's scenario) reports its cool-down after the attack
// on the walker, and the slot is shaded.
TEST_F(ClientRoad, TheHudScriptLightsTheQuickSlotUnderThePointer) {
    WriteDemo();
    // No NPCs: the two entries' memory budgets compare the select's and the map's own models,
    // and the NPCs' models come with the scan at its own time after each entry.
    const int loginPort = StartServer({"--seed-characters", "--walker", "--walker-step-ms",
                                       "600000", "--npcs", "0", "--scenario", HUD_SCENARIO});
    ASSERT_GT(loginPort, 0) << serverOut;
    const roadrun::ScriptPlan plan = roadrun::ReadScriptPlan(HUD_INPUT);
    ASSERT_GT(plan.frames, 0);
    std::vector<std::string> stages;
    std::string shots = roadrun::ShotFrames(plan, install, &stages);
    // The HUD's stages in order; "restart" leaves the world, so only "again", which enters it
    // a second time, and "npc-marks" in that second stay come after it.
    ASSERT_GE(stages.size(), 10u);
    EXPECT_EQ(std::vector<std::string>(stages.begin(), stages.begin() + 7),
              (std::vector<std::string>{"world", "slots", "quickbar", "cooldown", "tooltip",
                                        "drag", "potion"}));
    EXPECT_EQ(std::vector<std::string>(stages.end() - 3, stages.end()),
              (std::vector<std::string>{"restart", "again", "npc-marks"}));
    EXPECT_NE(std::find(stages.begin(), stages.end(), "options"), stages.end());
    ASSERT_EQ(RunClient(loginPort, {"CLIENT_EXIT_AFTER_FRAMES=" + std::to_string(plan.frames),
                                    std::string("CLIENT_INPUT=") + HUD_INPUT,
                                    "CLIENT_SCREENSHOT_FRAMES=" + shots}),
              0)
        << "the client did not end cleanly";
    const std::string log = ReadFile(install / "client" / "log2.txt");
    SCOPED_TRACE(log);
    size_t at = 0;
    for (const char* line : {"Map Loading Success : 101", "shot-world.png : 1", "shot-slots.png : 1",
                             "shot-quickbar.png : 1", "quick slot skill start : 101101",
                             "item cool time started : 101101", "shot-cooldown.png : 1",
                             "shot-tooltip.png : 1", "slot picked up : list 13 slot 0",
                             "slot put down : list 13 slot 3", "shot-drag.png : 1",
                             "item cool time started : 2001", "shot-potion.png : 1"}) {
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line;
        at = found;
    }
    // The bar's picture is taken once the bag has rebuilt it.
    const size_t rebuilt = log.find("bag contents : 14 items, quick slots rebuilt");
    ASSERT_NE(rebuilt, std::string::npos);
    EXPECT_LT(rebuilt, log.find("shot-quickbar.png : 1"));
    EXPECT_FALSE(Contains(log, "gave up waiting"));
    img::Image world, slots;
    img::ImageInfo info;
    ASSERT_EQ(img::DecodeFromFile((install / "shot-world.png").string(), &world, &info),
              img::Status::Ok);
    ASSERT_EQ(img::DecodeFromFile((install / "shot-slots.png").string(), &slots, &info),
              img::Status::Ok);
    ASSERT_EQ(info.width, 1024u);
    ASSERT_EQ(info.height, 768u);
    // Quick slot k of the 1024 bar (53 high): x = 1024 - 379 + 37 k, y = 768 - 53 + 14; the
    // highlight fills it one row down. The pointer rests in slot 3's middle: its upper left
    // quarter is clear of the arrow.
    constexpr int kBarTop = 768 - 53, kSlotY = kBarTop + 14 + 1;
    const auto slotX = [](int k) { return 1024 - 379 + 37 * k; };
    const auto channel = [](uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xFF); };
    // The share (percent) of sampled pixels of the quarter that match the expectation.
    const auto matching = [&](int k, bool lit) {
        int n = 0, all = 0;
        for (int y = kSlotY + 1; y < kSlotY + 14; y += 2)
            for (int x = slotX(k) + 1; x < slotX(k) + 14; x += 2, ++all) {
                const uint32_t under = world.Pixel32(uint32_t(x), uint32_t(y));
                const uint32_t shown = slots.Pixel32(uint32_t(x), uint32_t(y));
                bool ok = true;
                for (int shift : {0, 8, 16}) {
                    const int below = channel(under, shift);
                    // Source alpha 150 of 255: blue at full strength, the rest of the bar 105/255.
                    const int want = lit ? (shift == 0 ? 255 : 0) * 150 / 255 + below * 105 / 255
                                         : below;
                    ok = ok && std::abs(channel(shown, shift) - want) <= 4;
                }
                n += ok;
            }
        return all ? n * 100 / all : 0;
    };
    EXPECT_GT(matching(3, true), 90) << "slot 3 in the hover colour";
    for (int k : {2, 4})
        EXPECT_GT(matching(k, false), 95) << "slot " << k << " unlit";
    const uint32_t lit = slots.Pixel32(uint32_t(slotX(3) + 5), uint32_t(kSlotY + 5));
    EXPECT_GT(channel(lit, 0), channel(lit, 16) + 60) << std::hex << lit << " blue";

    img::Image bar, cooling, potion, art;
    ASSERT_EQ(img::DecodeFromFile((install / "shot-quickbar.png").string(), &bar, &info),
              img::Status::Ok);
    ASSERT_EQ(img::DecodeFromFile((install / "shot-cooldown.png").string(), &cooling, &info),
              img::Status::Ok);
    const fs::path icons = install / "datas" / "interface";
    ASSERT_EQ(img::DecodeFromFile((icons / "ITEM" / "2001.d2s").string(), &potion),
              img::Status::Ok);
    ASSERT_EQ(img::DecodeFromFile((icons / "MUGONG" / "101101.d2s").string(), &art),
              img::Status::Ok);
    // The icons stand 1:1 on their slots (the slot's top left one row below the bar's 14):
    // the share of sampled pixels of the upper part (the count label covers the lower right)
    // that show the icon's colour.
    const auto showsIcon = [&](const img::Image& shot, int k, const img::Image& icon) {
        int n = 0, all = 0;
        for (int y = 2; y < 18; y += 2)
            for (int x = 2; x < 30; x += 2, ++all) {
                const uint32_t want = icon.Pixel32(uint32_t(x), uint32_t(y));
                const uint32_t shown = shot.Pixel32(uint32_t(slotX(k) + x), uint32_t(kSlotY + y));
                bool ok = true;
                for (int shift : {0, 8, 16})
                    ok = ok && std::abs(channel(shown, shift) - channel(want, shift)) <= 8;
                n += ok;
            }
        return n * 100 / all;
    };
    EXPECT_GT(showsIcon(bar, 0, potion), 90) << "the potion on slot 0";
    EXPECT_GT(showsIcon(bar, 1, art), 90) << "the martial art on slot 1";
    EXPECT_LT(showsIcon(bar, 2, potion), 20) << "slot 2 holds no potion";
    // The count label: right-aligned under the icon's top 20 rows, "5" in 0xFFFF3232.
    const auto redPixels = [&](const img::Image& shot, int k) {
        int n = 0;
        for (int y = kSlotY + 18; y < kSlotY + 33; ++y)
            for (int x = slotX(k); x < slotX(k) + 32; ++x) {
                const uint32_t p = shot.Pixel32(uint32_t(x), uint32_t(y));
                n += channel(p, 16) > 200 && channel(p, 8) < 110 && channel(p, 0) < 110;
            }
        return n;
    };
    EXPECT_GT(redPixels(bar, 0), 4) << "the potion's count in red";
    EXPECT_EQ(redPixels(bar, 1), 0) << "the martial art has no count";
    // The cool-down shade (0xB4000000) covers the slot from its left edge: under it the icon
    // shows at 75/255 of its brightness; the potion's slot is not shaded.
    const auto shaded = [&](int k) {
        int n = 0, all = 0;
        for (int y = kSlotY + 2; y < kSlotY + 18; y += 2)
            for (int x = slotX(k) + 2; x < slotX(k) + 12; x += 2, ++all) {
                const uint32_t before = bar.Pixel32(uint32_t(x), uint32_t(y));
                const uint32_t after = cooling.Pixel32(uint32_t(x), uint32_t(y));
                bool ok = true;
                for (int shift : {0, 8, 16})
                    ok = ok && std::abs(channel(after, shift) - channel(before, shift) * 75 / 255) <= 6;
                n += ok;
            }
        return n * 100 / all;
    };
    EXPECT_GT(shaded(1), 90) << "slot 1 shaded while its technique cools down";
    EXPECT_LT(shaded(0), 20) << "slot 0 not shaded";
    EXPECT_GT(showsIcon(cooling, 0, potion), 90);

    // The tooltip stage: the pointer rests on quick slot 0, the demo potion's, and its tooltip
    // stands right of the slot, raised to end 4 pixels above the screen's bottom: three lines
    // (the name and the two description lines) of at most 20 characters, 140 x 45, its text
    // from (677, 719), its back 0xB4000000 from 4 pixels left and 6 above.
    img::Image tip;
    ASSERT_EQ(img::DecodeFromFile((install / "shot-tooltip.png").string(), &tip, &info),
              img::Status::Ok);
    constexpr int kTipX = 1024 - 379 + 32, kTipY = 768 - 45 - 4;
    int backOk = 0, backAll = 0;
    for (int y : {kTipY - 3, kTipY - 2})
        for (int x = kTipX + 4; x < kTipX + 64; x += 4, ++backAll) {
            const uint32_t under = cooling.Pixel32(uint32_t(x), uint32_t(y));
            const uint32_t shown = tip.Pixel32(uint32_t(x), uint32_t(y));
            bool ok = true;
            for (int shift : {0, 8, 16})
                ok = ok && std::abs(channel(shown, shift) - channel(under, shift) * 75 / 255) <= 4;
            backOk += ok;
        }
    EXPECT_GT(backOk * 100 / backAll, 90) << "the tooltip's back over the bar";
    // The title row in its colour 0xFFEBEBFF, where the bar showed none of it (its upper rows,
    // above the slots' icons).
    const auto titleColour = [&](uint32_t p) {
        return channel(p, 16) >= 200 && channel(p, 8) >= 200 && channel(p, 0) >= 235 &&
               std::abs(channel(p, 16) - channel(p, 8)) < 24;
    };
    int title = 0, before = 0;
    for (int y = kTipY; y < kTipY + 10; ++y)
        for (int x = kTipX; x < kTipX + 140; ++x) {
            title += titleColour(tip.Pixel32(uint32_t(x), uint32_t(y)));
            before += titleColour(cooling.Pixel32(uint32_t(x), uint32_t(y)));
        }
    EXPECT_GT(title, 15) << "the title row's glyphs";
    EXPECT_EQ(before, 0);

    // "drag": two clicks moved the potion's entry from slot 0 to slot 3 (the bar's records swap;
    // a plain item's move along the bar asks the server nothing). "potion": F4 used it, the
    // server got the use request and answered with the bag (the count one lower) and the
    // potion's cool-time group; the slot is shaded and its count label changed.
    img::Image dragged, used;
    ASSERT_EQ(img::DecodeFromFile((install / "shot-drag.png").string(), &dragged, &info),
              img::Status::Ok);
    ASSERT_EQ(img::DecodeFromFile((install / "shot-potion.png").string(), &used, &info),
              img::Status::Ok);
    EXPECT_GT(showsIcon(dragged, 3, potion), 90) << "the potion on slot 3";
    EXPECT_LT(showsIcon(dragged, 0, potion), 20) << "slot 0 empty";
    EXPECT_GT(redPixels(dragged, 3), 4) << "the count moved along";
    EXPECT_EQ(redPixels(dragged, 0), 0);
    const auto shadedBetween = [&](const img::Image& before, const img::Image& after, int k) {
        int n = 0, all = 0;
        for (int y = kSlotY + 2; y < kSlotY + 18; y += 2)
            for (int x = slotX(k) + 2; x < slotX(k) + 12; x += 2, ++all) {
                const uint32_t b = before.Pixel32(uint32_t(x), uint32_t(y));
                const uint32_t a = after.Pixel32(uint32_t(x), uint32_t(y));
                bool ok = true;
                for (int shift : {0, 8, 16})
                    ok = ok && std::abs(channel(a, shift) - channel(b, shift) * 75 / 255) <= 6;
                n += ok;
            }
        return n * 100 / all;
    };
    EXPECT_GT(shadedBetween(dragged, used, 3), 90) << "the potion's slot shaded";
    EXPECT_LT(shadedBetween(dragged, used, 4), 20) << "slot 4 not shaded";
    int labelChanged = 0;
    for (int y = kSlotY + 18; y < kSlotY + 33; ++y)
        for (int x = slotX(3); x < slotX(3) + 32; ++x)
            labelChanged += dragged.Pixel32(uint32_t(x), uint32_t(y)) !=
                            used.Pixel32(uint32_t(x), uint32_t(y));
    EXPECT_GT(labelChanged, 4) << "the count label shows the new count";
    const std::string server = ReadFile(ServerLog());
    at = 0;
    for (const char* line : {"item use: list 1 slot 0 item 2001 count 5 target 0",
                             "item cool time: item 2001 group 1", "item use result: slot 0 count 4"}) {
        const size_t found = server.find(line, at);
        ASSERT_NE(found, std::string::npos) << "server log, missing or out of order: " << line;
        at = found;
    }
    // "options": page 0 at the saved place (100, 100) with the record's boxes checked: the
    // checked "on" box of the first row (98, 124) shows its picture, the unchecked "off" box
    // beside it (162, 124) only the page.
    img::Image options, restart;
    ASSERT_EQ(img::DecodeFromFile((install / "shot-options.png").string(), &options, &info),
              img::Status::Ok);
    int differ = 0;
    for (int y = 2; y < 14; y += 2)
        for (int x = 2; x < 58; x += 2) {
            const uint32_t on = options.Pixel32(uint32_t(198 + x), uint32_t(224 + y));
            const uint32_t off = options.Pixel32(uint32_t(262 + x), uint32_t(224 + y));
            differ += (on & 0xFFFFFFu) != (off & 0xFFFFFFu);
        }
    EXPECT_GT(differ, 20) << "the checked box shows its mark, the unchecked one does not";
    // The near view distance was confirmed: the options file (version 15, 70 bytes), request 22
    // at the server.
    const std::string file = ReadFile(install / "client" / "TRopt.cfg");
    ASSERT_EQ(file.size(), 70u);
    EXPECT_EQ(file[0], '\x0F');
    EXPECT_EQ(file[1], '\x00');
    EXPECT_EQ(file[2 + 4], '\x01') << "nViewDistance 1";
    // "restart": the countdown once per second, one 86, the server's 87, character select.
    at = 0;
    for (const char* line : {"Options confirmed : view distance 1", "Restart box shown",
                             "Restart countdown : 5", "Restart countdown : 4",
                             "Restart countdown : 3", "Restart countdown : 2",
                             "Restart countdown : 1", "Restart request sent",
                             "World left for character select", "Name = Hero, weaponClass = 1, entry 3"}) {
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line;
        at = found;
    }
    EXPECT_EQ(log.find("Restart countdown : 3", log.find("Restart countdown : 3") + 1),
              std::string::npos)
        << "each second once";
    const std::string slog = ReadFile(ServerLog());
    SCOPED_TRACE(slog);
    at = 0;
    for (const char* line : {"game options", "restart: back to character select"}) {
        const size_t found = slog.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line;
        at = found;
    }
    // Character select has no HUD: the bar's row of the last picture is not the world's bar.
    ASSERT_EQ(img::DecodeFromFile((install / "shot-restart.png").string(), &restart, &info),
              img::Status::Ok);
    int changed = 0;
    for (uint32_t y = 720; y < 768; y += 4)
        for (uint32_t x = 8; x < 400; x += 8)
            changed += (restart.Pixel32(x, y) & 0xFFFFFFu) != (slots.Pixel32(x, y) & 0xFFFFFFu);
    EXPECT_GT(changed, 200) << "the restart's picture is character select, not the world";
    // "again": the caches cleared on the way out, select's motion a second time, the world
    // entered again with its memory budget. The model caches hold what the same select and the
    // same map read the first time, no more; the interface's pictures stay cached by name, so the
    // surfaces are not compared.
    at = log.find("World left for character select");
    for (const char* line : {"model caches cleared:", "select motion played : slot 0, play 2",
                             "World entered : 2", "shot-again.png : 1"}) {
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line;
        at = found;
    }
    auto budgetAt = [&](const char* entry) {
        std::map<std::string, std::pair<uint64_t, uint64_t>> pools;  // KB, held
        size_t line = log.find('\n', log.find(entry));
        line = log.find('\n', line + 1);  // past the "Memory budget:" line
        while (line != std::string::npos && log.compare(line + 1, 2, "  ") == 0) {
            const size_t end = log.find('\n', line + 1);
            const std::string text = log.substr(line + 3, end - line - 3);
            const size_t colon = text.rfind(':');
            unsigned long long kb = 0, held = 0;
            if (colon != std::string::npos &&
                std::sscanf(text.c_str() + colon + 1, " %llu KB, %llu held", &kb, &held) == 2)
                pools[text.substr(0, colon)] = {kb, held};
            line = end;
        }
        return pools;
    };
    const auto first = budgetAt("World entered : 1"), second = budgetAt("World entered : 2");
    for (const char* pool : {"model animations", "model bone trees", "model part meshes"}) {
        ASSERT_TRUE(first.count(pool) && second.count(pool)) << pool;
        EXPECT_GT(first.at(pool).second, 0u) << pool;
        EXPECT_EQ(second.at(pool).second, first.at(pool).second) << pool << " grew or shrank";
    }
    for (const char* pool : {"vertex buffers", "index buffers"}) {
        ASSERT_TRUE(first.count(pool) && second.count(pool)) << pool;
        EXPECT_LE(second.at(pool).second, first.at(pool).second) << pool << " grew";
    }
    // The data tables are read once and kept: the same records in the same storage.
    ASSERT_TRUE(first.count("data tables") && second.count("data tables"));
    EXPECT_GT(first.at("data tables").first, 0u);
    EXPECT_EQ(second.at("data tables"), first.at("data tables")) << "the data tables changed";
    for (const char* pool : {"sounds", "fonts"})
        EXPECT_TRUE(first.count(pool) && second.count(pool)) << pool;
    img::Image again;
    ASSERT_EQ(img::DecodeFromFile((install / "shot-again.png").string(), &again, &info),
              img::Status::Ok);
    changed = 0;
    for (uint32_t y = 720; y < 768; y += 4)
        for (uint32_t x = 8; x < 400; x += 8)
            changed += (again.Pixel32(x, y) & 0xFFFFFFu) != (restart.Pixel32(x, y) & 0xFFFFFFu);
    EXPECT_GT(changed, 200) << "the last picture is the world again, not character select";
    // "npc-marks": in the world again, the answer to a step (the road scenario's second move
    // block) brought the shopkeeper with the state mask 5 in its record; its name plate
    // shows the marks of bits 0 and 2, the demo's pictures "npc_state_mark_1.bmp" and
    // "npc_state_mark_3.bmp", side by side 16 x 16 by the name, where the picture "again" (no
    // NPC yet) shows neither. The plate stands on whole pixels, so the marks are shown exactly.
    {
        at = log.find("shot-again.png : 1");
        for (const char* line : {"npc 10001 state mask : 5", "shot-npc-marks.png : 1"}) {
            const size_t found = log.find(line, at);
            ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line;
            at = found;
        }
        img::Image marks, mark1, mark3;
        ASSERT_EQ(img::DecodeFromFile((install / "shot-npc-marks.png").string(), &marks, &info),
                  img::Status::Ok);
        const fs::path data = install / "datas" / "interface" / "DATA";
        ASSERT_EQ(img::DecodeFromFile((data / "npc_state_mark_1.bmp").string(), &mark1),
                  img::Status::Ok);
        ASSERT_EQ(img::DecodeFromFile((data / "npc_state_mark_3.bmp").string(), &mark3),
                  img::Status::Ok);
        // The share (percent) of the picture's pixels shown at (x0, y0) of the frame.
        const auto shows = [&](const img::Image& frame, const img::Image& mark, int x0, int y0) {
            int same = 0;
            for (uint32_t y = 0; y < 16; ++y)
                for (uint32_t x = 0; x < 16; ++x) {
                    const uint32_t a = frame.Pixel32(uint32_t(x0) + x, uint32_t(y0) + y);
                    const uint32_t b = mark.Pixel32(x, y);
                    bool ok = true;
                    for (int shift : {0, 8, 16})
                        ok = ok && channel(a, shift) == channel(b, shift);
                    same += ok;
                }
            return same * 100 / 256;
        };
        // Where the first mark stands: the best match in the middle of the screen.
        int bestX = 0, bestY = 0, best = 0;
        for (int y = 100; y < 600 && best < 100; ++y)
            for (int x = 200; x < 800 && best < 100; ++x)
                if (const int m = shows(marks, mark1, x, y); m > best) {
                    best = m;
                    bestX = x;
                    bestY = y;
                }
        EXPECT_EQ(best, 100) << "the mark of bit 0 by the shopkeeper's name";
        EXPECT_EQ(shows(marks, mark3, bestX + 16, bestY), 100)
            << "the mark of bit 2 beside it, at " << bestX + 16 << ", " << bestY;
        EXPECT_LT(shows(again, mark1, bestX, bestY), 50) << "no mark there before the NPC came";
        EXPECT_LT(shows(again, mark3, bestX + 16, bestY), 50);
        // At the server: the restart, then the NPC's record (103), once.
        const std::string serverLog = ReadFile(ServerLog());
        const size_t restarted = serverLog.find("restart: back to character select");
        ASSERT_NE(restarted, std::string::npos) << serverLog;
        const size_t record = serverLog.find(" (103) id=0 bytes=80", restarted);
        EXPECT_NE(record, std::string::npos) << serverLog;
        EXPECT_EQ(serverLog.find(" (103) "), record) << "one NPC record, after the second entry";
    }
}

// An account without characters: select's notice, the creation screen, the name the server
// accepted, the new character made and listed by select.
TEST_F(ClientRoad, TheCreationScriptMakesACharacterThatSelectLists) {
    WriteDemo();
    // Without the select scene's backdrop the empty slots show the clear colour.
    fs::remove(install / "datas" / "ZURData" / "select" / "select.TOM");
    fs::remove(install / "datas" / "ZURData" / "sky" / "skyday_top.bmp");
    const int loginPort = StartServer();
    ASSERT_GT(loginPort, 0) << serverOut;
    const fs::path shot = install / "screenshot.png";
    const fs::path creation = install / "shot-create.png";  // the script's creation stage
    ASSERT_EQ(RunClient(loginPort, {"CLIENT_EXIT_AFTER_FRAMES=1600",
                                    std::string("CLIENT_INPUT=") + CREATE_INPUT,
                                    "CLIENT_SCREENSHOT=" + shot.string(),
                                    "CLIENT_SCREENSHOT_FRAMES=320=" + creation.string()}),
              0)
        << "the client did not end cleanly";
    const std::string log = ReadFile(install / "client" / "log2.txt");
    SCOPED_TRACE(log);
    for (const char* line : {"interselect create", "Create Character",
                             "Char_Count = 1, Name = Kestrel, weaponClass = 1"})
        EXPECT_TRUE(Contains(log, line)) << "missing: " << line;
    EXPECT_FALSE(Contains(log, "Character Create Fail"));
    const std::string slog = ReadFile(ServerLog());
    SCOPED_TRACE(slog);
    const size_t check = slog.find("recv NAME_CHECK (56)");
    const size_t create = slog.find("recv CREATE_CHARACTER (20)");
    const size_t list = slog.rfind("recv CHARACTER_LIST (16)");
    ASSERT_NE(check, std::string::npos);
    ASSERT_NE(create, std::string::npos);
    ASSERT_NE(list, std::string::npos);
    EXPECT_LT(check, create);
    EXPECT_LT(create, list) << "select asks for the list again after the creation";
    EXPECT_TRUE(Contains(slog, "send NAME_CHECK_REPLY (57)"));
    EXPECT_TRUE(Contains(slog, "send CREATE_REPLY (21)"));

    // The creation screen's preview stands whole between the panels: its boxes fill the middle
    // of the screen's column, which differs there from the backdrop beside it (90 pixels to the
    // left, between the left panel and the preview), and leave the backdrop above its head.
    {
        img::Image preview;
        ASSERT_EQ(img::DecodeFromFile(creation.string(), &preview), img::Status::Ok);
        auto body = [&](uint32_t y0, uint32_t y1) {
            int n = 0;
            for (uint32_t y = y0; y < y1; y += 2)
                for (uint32_t x = 470; x < 556; x += 2) {
                    const uint32_t a = preview.Pixel32(x, y), b = preview.Pixel32(x - 90, y);
                    int d = 0;
                    for (int shift : {0, 8, 16})
                        d += std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF));
                    n += d > 30;
                }
            return n;
        };
        EXPECT_GT(body(40, 420), 3000) << "the preview";
        EXPECT_EQ(body(0, 16), 0) << "the preview's head lies below the screen's top";
    }

    // Back in select: the new character stands in slot 0; the other slots stay empty.
    img::Image frame;
    img::ImageInfo info;
    ASSERT_EQ(img::DecodeFromFile(shot.string(), &frame, &info), img::Status::Ok);
    auto lit = [&](uint32_t x0, uint32_t y0) {
        int n = 0;
        for (uint32_t y = y0; y < y0 + 40; y += 4)
            for (uint32_t x = x0; x < x0 + 40; x += 4)
                n += (frame.Pixel32(x, y) & 0x00FFFFFFu) != 0x00202020u;
        return n;
    };
    EXPECT_GT(lit(170, 260), 50) << "slot 0's new character";
    EXPECT_EQ(lit(620, 260), 0) << "slot 2 is empty";
}

// --merge: the game login leads to the merge screen; one kept character and a warehouse, the
// success reply, then select lists the kept character.
TEST_F(ClientRoad, TheMergeScriptKeepsACharacterThatSelectLists) {
    WriteDemo();
    const int loginPort = StartServer({"--merge"});
    ASSERT_GT(loginPort, 0) << serverOut;
    const fs::path shot = install / "screenshot.png";
    ASSERT_EQ(RunClient(loginPort, {"CLIENT_EXIT_AFTER_FRAMES=2400",
                                    std::string("CLIENT_INPUT=") + MERGE_INPUT,
                                    "CLIENT_SCREENSHOT=" + shot.string()}),
              0)
        << "the client did not end cleanly";
    const std::string log = ReadFile(install / "client" / "log2.txt");
    SCOPED_TRACE(log);
    EXPECT_TRUE(Contains(log, "interselect create"));
    EXPECT_TRUE(Contains(log, "Char_Count = 1, Name = Aster, weaponClass = 1"));
    const std::string slog = ReadFile(ServerLog());
    SCOPED_TRACE(slog);
    size_t at = 0;
    for (const char* line : {"send NEXT_SCENE (5689)", "recv MERGE_LIST_REQUEST (5684)",
                             "recv MERGE_DETAILS_REQUEST (5686)", "recv MERGE_CHOICE (5690)",
                             "merged 1 characters, warehouse of server 11",
                             "send MERGE_REPLY (5691)", "recv CHARACTER_LIST (16)"}) {
        const size_t found = slog.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line;
        at = found;
    }
    img::Image frame;
    img::ImageInfo info;
    ASSERT_EQ(img::DecodeFromFile(shot.string(), &frame, &info), img::Status::Ok);
    int lit = 0;
    for (uint32_t y = 260; y < 300; y += 4)
        for (uint32_t x = 170; x < 210; x += 4)
            lit += (frame.Pixel32(x, y) & 0x00FFFFFFu) != 0x00202020u;
    EXPECT_GT(lit, 50) << "the kept character stands in select's slot 0";
}

// The HUD's scenario of docs/devserver.md in one block at the first move: grade 7 with the asc
// flag switches the status box to its wider asc picture, a hit number rises over the walker,
// the draw box announces its result and closes, and an item notice of "Walker" shows in the
// notice box under the mini map.
TEST_F(ClientRoad, TheHudScenarioShowsTheServersValues) {
    WriteDemo();
    const fs::path scenario = install / "hud.scenario";
    std::ofstream(scenario) << "on 7 once\n"
                               "  reply\n"
                               "  send 126 id=own u8:7 u8:1\n"
                               "  send 4238 id=own u32:2999 u8:1 u8:1 u16:0 i32:250\n"
                               "  send 5709 id=own\n"
                               "  send 5708 id=own str16:Hero u64:1000000071 u64:100000001 u8:0 "
                               "u8:0 u16:0 u32:1\n"
                               "  send 20480 id=own i16:1 u16:0 i32:1 zeros:4 i16:3 zeros:6 "
                               "u64:100000001 str14:Walker zeros:36 i16:1 i16:0\n"
                               "  wait 2000\n"
                               "  send 5712 id=own\n";
    const int loginPort = StartServer({"--seed-characters", "--walker", "--walker-step-ms",
                                       "600000", "--scenario", scenario.string()});
    ASSERT_GT(loginPort, 0) << serverOut;
    const fs::path shot = install / "screenshot.png";
    ASSERT_EQ(RunClient(loginPort, {"CLIENT_EXIT_AFTER_FRAMES=1250",
                                    std::string("CLIENT_INPUT=") + ENTER_INPUT,
                                    "CLIENT_SCREENSHOT=" + shot.string()}),
              0)
        << "the client did not end cleanly";
    const std::string log = ReadFile(install / "client" / "log2.txt");
    SCOPED_TRACE(log);
    for (const char* line : {"draw result announced : Hero", "item notice shown : Walker"})
        EXPECT_TRUE(Contains(log, line)) << "missing: " << line;
    const std::string slog = ReadFile(ServerLog());
    EXPECT_TRUE(Contains(slog, "recv MOVE (7)")) << slog;
    // The asc status box is 215 wide where the plain one is 180: at x 200, where the plain box
    // leaves the bright grass, the box's darker picture shows.
    img::Image frame;
    img::ImageInfo info;
    ASSERT_EQ(img::DecodeFromFile(shot.string(), &frame, &info), img::Status::Ok);
    int same = 0;
    for (uint32_t y = 30; y < 40; ++y)
        same += ((frame.Pixel32(200, y) >> 8) & 0xFF) < 0xC0;
    EXPECT_GT(same, 5) << "the asc status box reaches past x 180";
}

// The skills road (scripts/skills-road.input): into the world, the martial-arts window from the
// bar, the first technique learned with a skill point, put on quick slot 2 and used against the
// walker. "learned" shows the learn button gone where "skills" shows it.
TEST_F(ClientRoad, TheSkillsScriptLearnsATechniqueAndUsesItFromTheBar) {
    WriteDemo();
    const int loginPort = StartServer({"--seed-characters", "--walker", "--walker-step-ms",
                                       "600000", "--npcs", "0", "--autoplay-fight"});
    ASSERT_GT(loginPort, 0) << serverOut;
    const roadrun::ScriptPlan plan = roadrun::ReadScriptPlan(SKILLS_INPUT);
    ASSERT_GT(plan.frames, 0);
    std::string shots;
    for (const auto& [frame, stage] : plan.shots)
        shots += std::to_string(frame) + "=" + (install / ("shot-" + stage + ".png")).string() + ",";
    ASSERT_EQ(RunClient(loginPort, {"CLIENT_EXIT_AFTER_FRAMES=" + std::to_string(plan.frames),
                                    std::string("CLIENT_INPUT=") + SKILLS_INPUT,
                                    "CLIENT_SCREENSHOT_FRAMES=" + shots}),
              0)
        << "the client did not end cleanly";
    const std::string log = ReadFile(install / "client" / "log2.txt");
    SCOPED_TRACE(log);
    size_t at = 0;
    for (const char* line :
         {"Map Loading Success : 101", "Martial arts: shown at 450 100, page 1",
          "shot-skills.png : 1", "Martial arts: learn 101101 asked",
          "Martial arts: learn result 1, 2 skill points", "Martial arts: pages filled, 1 learned",
          "shot-learned.png : 1", "slot picked up : list 4 slot 1",
          "slot put down : list 13 slot 2", "quick slot skill start : 101101",
          "shot-autoplay.png : 1", "AutoPlay: play",
          "AutoPlay: stop", "AutoPlay: saved TEST.aut", "Manufacture: open asked",
          "Manufacture: shown, kind 1", "Manufacture: recipe list 3 recipes, 0 catalysts",
          "shot-craft.png : 1", "slot picked up : list 90 slot 2", "slot put down : list 91 slot 0",
          "Manufacture: queued 3002001 in slot 0", "Manufacture: step started : 3002001",
          "Manufacture: motion state 1 kind 1 of 1", "shot-making.png : 1",
          "Manufacture: create result 1", "bag contents : 15 items",
          "Manufacture: motion state 1 kind 8 of 1", "Manufacture: queue done",
          "Manufacture: closed", "AutoPlay: play", "bag contents : 16 items",
          "AutoPlay: stop", "slot picked up : list 1 slot 6", "slot put down : list 13 slot 1",
          "AutoPlay: play", "AutoPlay: target 10900", "AutoPlay: key 60",
          "item use result : item 1000000460 slot 6 result 1 remaining 0",
          "shot-autoplay-fight.png : 1", "AutoPlay: stop"}) {
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line;
        at = found;
    }
    EXPECT_FALSE(Contains(log, "gave up waiting"));
    // The auto-play item's notice comes with the entry; the inventory reads it as the item's
    // use answer and keeps its count.
    EXPECT_TRUE(Contains(log, "AutoPlay: item notice 1111"));
    EXPECT_TRUE(Contains(log, "item use result : item 1700101 slot 29 result 1 remaining 1"));
    const std::string slog = ReadFile(ServerLog());
    EXPECT_TRUE(Contains(slog, "learn technique 101101: learned, 2 skill points")) << slog;
    EXPECT_TRUE(Contains(slog, "auto-play state 1")) << slog;
    EXPECT_TRUE(Contains(slog, "auto-play state 0")) << slog;
    // The make at the server: the grant with its lists, the ready request, the working motion,
    // the create request with its result and the made item's bag slot, in that order.
    {
        size_t sat = 0;
        for (const char* line : {"manufacture talk 144 110 -> 145 110",
                                 "manufacture recipes -> 5939 3 recipes, 5940 1 catalyst",
                                 "make ready 5943 recipe 3002001", "make state 5952 1 1 -> 5953",
                                 "make create 5941 recipe 3002001 -> 5942 result 1, bag slot 5",
                                 "make state 5952 1 8 -> 5953", "make state 5952 2 0 -> 5953"}) {
            const size_t found = slog.find(line, sat);
            ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line << slog;
            sat = found;
        }
    }
    // The fight: the second start grants the potion, a start with it in the bag brings the
    // monster, auto-play's hits land on it, its blow answers the first and the potion is drunk.
    {
        size_t sat = slog.find("make state 5952 1 8 -> 5953");
        ASSERT_NE(sat, std::string::npos) << slog;
        for (const char* line :
             {"auto-play state 1", "auto-play potion 1000000460 granted in slot 6",
              "auto-play state 0", "auto-play state 1",
              "auto-play fight: the potion in the bag, monster 10900 beside the character",
              "auto-play monster 10900: hit for 40, 60 left",
              "auto-play monster 10900: strikes back (8709), life 400",
              "item use: list 1 slot 6 item 1000000460", "auto-play potion drunk: slot 6, life 900",
              "auto-play state 0"}) {
            const size_t found = slog.find(line, sat);
            ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line << slog;
            sat = found;
        }
        // The first auto-play stage has no monster: nothing of the fight before the craft.
        EXPECT_LT(slog.find("make state 5952 1 8 -> 5953"), slog.find("auto-play potion"));
    }
    // The presets file: the version word and four records of 1,392 bytes.
    EXPECT_EQ(std::filesystem::file_size(install / "client" / "TEST.aut"), 4u + 4u * 1392u);
    // The learn button of slot 1 (16 x 16 at (519, 185)) is drawn in "skills" and gone in
    // "learned": the two pictures differ there.
    img::Image before, after;
    img::ImageInfo info;
    ASSERT_EQ(img::DecodeFromFile((install / "shot-skills.png").string(), &before, &info),
              img::Status::Ok);
    ASSERT_EQ(img::DecodeFromFile((install / "shot-learned.png").string(), &after, &info),
              img::Status::Ok);
    int changed = 0;
    for (uint32_t y = 186; y < 200; ++y)
        for (uint32_t x = 520; x < 534; ++x)
            changed += (before.Pixel32(x, y) & 0xFFFFFFu) != (after.Pixel32(x, y) & 0xFFFFFFu);
    EXPECT_GT(changed, 20) << "the learn button is gone after the learn";
    // The manufacture window at (153, 128): "craft" shows the recipe names beside their icons
    // (the name boxes at (295, 230), three rows 33 apart); "making" has the queued recipe on
    // the queue's first slot (32 x 32 at (193, 380)) under its progress shade, empty before.
    img::Image craft, making;
    ASSERT_EQ(img::DecodeFromFile((install / "shot-craft.png").string(), &craft, &info),
              img::Status::Ok);
    ASSERT_EQ(img::DecodeFromFile((install / "shot-making.png").string(), &making, &info),
              img::Status::Ok);
    EXPECT_GT(roadrun::TextEdges(craft, 295, 228, 70, 86), 30) << "the recipe names are drawn";
    EXPECT_GT(roadrun::DifferentPercent(craft, making, 194, 381, 30, 30), 50)
        << "the queued slot shows the recipe";
    // "autoplay-fight": the monster stands left of Hero (its body about (310..390, 330..440),
    // grass in "autoplay-run") with its name plate over it; the life reads 900 where it read 600
    // (the status box's value at (45, 4)).
    img::Image run, fight;
    ASSERT_EQ(img::DecodeFromFile((install / "shot-autoplay-run.png").string(), &run, &info),
              img::Status::Ok);
    ASSERT_EQ(img::DecodeFromFile((install / "shot-autoplay-fight.png").string(), &fight, &info),
              img::Status::Ok);
    EXPECT_GT(roadrun::DifferentPercent(run, fight, 310, 340, 80, 90), 30) << "the monster";
    EXPECT_GT(roadrun::TextEdges(fight, 290, 306, 160, 16), 30) << "the monster's name plate";
    // The status box is a still picture: only its text can differ there.
    EXPECT_GT(roadrun::DifferentPercent(run, fight, 44, 3, 24, 14), 0) << "the life's first digit";
}

// The items road (scripts/items-road.input): into the world, where the time-limited ring's
// ten-minute warning stands in the chat; then the demo potion used from the bag by a right click:
// the use goes to the server, whose use result lowers the count and shows the used line; then
// the option charm opens its window, the sword placed on it and OK give the gained option; the
// lucky box from the bag, opened with the golden key, and the prize's banner line; the return
// charm opens the teleport window and a place is saved under a typed name, then a second click
// on a saved place travels there: the window closes and the server moves the character. Then the status hot
// key (Ctrl+S) opens the status window, and a right click on the status-reset item opens the
// reset window over the invested points. Last, the hairdressing item opens the close-up with the
// hairdressing window; the next style and OK change the hair at the server. Then the premium
// choice box the server hands over opens the choice window; a pick in each group and OK send its
// use, and the answer shows the result box. Then the pet look item the server hands over with a
// pet opens the close-up of the pet; the second look and OK change it at the server. Last, the
// name change item handed over with the pet look's answer opens the name window; a typed name
// checked and confirmed renames the character at the server.
TEST_F(ClientRoad, TheItemsScriptUsesThePotionFromTheBag) {
    WriteDemo();
    const int loginPort = StartServer({"--seed-characters", "--walker", "--walker-step-ms",
                                       "600000", "--npcs", "0"});
    ASSERT_GT(loginPort, 0) << serverOut;
    const roadrun::ScriptPlan plan = roadrun::ReadScriptPlan(ITEMS_INPUT);
    ASSERT_GT(plan.frames, 0);
    std::vector<std::string> stages;
    std::string shots = roadrun::ShotFrames(plan, install, &stages);
    EXPECT_EQ(stages, (std::vector<std::string>{"world", "item-use", "jesukbu", "enhanced",
                                                "luckybox", "prize", "charm", "saved", "travel",
                                                "status", "reset", "hair", "haired", "premiumselect",
                                                "premiumused", "petclose", "petlook",
                                                "petlooked", "rename", "renamed",
                                                "costume"}));
    ASSERT_EQ(RunClient(loginPort, {"CLIENT_EXIT_AFTER_FRAMES=" + std::to_string(plan.frames),
                                    std::string("CLIENT_INPUT=") + ITEMS_INPUT,
                                    "CLIENT_SCREENSHOT_FRAMES=" + shots}),
              0)
        << "the client did not end cleanly";
    const std::string log = ReadFile(install / "client" / "log2.txt");
    SCOPED_TRACE(log);
    size_t at = 0;
    for (const char* line : {"Map Loading Success : 101", "time limit notice : 3426 1500001",
                             "shot-world.png : 1", "inventory opened",
                             "item use result : item 2001 slot 0 result 1 remaining 4",
                             "shot-item-use.png : 1", "charm window 52 shown",
                             "shot-jesukbu.png : 1", "charm window 52 answer : sub 51 result 1",
                             "charm gained option", "shot-enhanced.png : 1",
                             "lucky box shown : golden key 1 hammer 0", "shot-luckybox.png : 1",
                             "lucky box prize : Hero", "shot-prize.png : 1",
                             "charm places shown : tab 1", "shot-charm.png : 1",
                             "place save sent : 12", "place saved : 12 Home", "shot-saved.png : 1",
                             "charm travel sent : slot 14 destination 11",
                             "own warp placed : map 101 at 120 90", "shot-travel.png : 1",
                             "status window opened: Hero level", "shot-status.png : 1",
                             "status reset window opened: 1 points to take back",
                             "shot-reset.png : 1", "hairdressing shown : 2 styles",
                             "shot-hair.png : 1", "hair style shown : ", "hair change sent : slot 21",
                             "hair changed : ", "shot-haired.png : 1",
                             "inventory opened", "premium choice shown : 2 groups",
                             "premium choice list opened : group 0", "shot-premiumselect.png : 1",
                             "premium choice chosen : group 0 item 1008000111",
                             "premium choice chosen : group 1 item 1008000114",
                             "premium choice sent : slot 23 item 1008000124 picks 1008000111 "
                             "1008000114",
                             "premium use result : item 1008000124 result 1",
                             "premium result shown : ", "shot-premiumused.png : 1",
                             "pet look shown : kind group 1 look 0", "shot-petclose.png : 1",
                             "pet look step : index 1 look 0", "pet look step : index 2 look 1",
                             "pet rebuilt : ", "shot-petlook.png : 1",
                             "pet look change sent : slot 24 look 1", "pet look changed : look 1",
                             "shot-petlooked.png : 1", "name change shown : slot 25",
                             "name change confirm : Wanderer", "shot-rename.png : 1",
                             "name change sent : slot 25 name Wanderer",
                             "name change result : 1", "own name changed : Hero -> Wanderer",
                             "name change closed", "shot-renamed.png : 1",
                             "costume change shown : list 1 slot 27",
                             "slot picked up : list 1 slot 30",
                             "costume placed : slot 30 item 1000030000005",
                             "costume change sent : slot 27 costume slot 30 item 1000030000005",
                             "dressed again : body 1000030000005 version 1",
                             "costume change result : 0", "shot-costume.png : 1"}) {
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line;
        at = found;
    }
    // The warning comes once on entry, and once more on arrival after the travel: the ready
    // notice after the move brings the entry's messages again, the ring's time limit with them.
    const size_t first = log.find("time limit notice : 3426");
    const size_t second = log.find("time limit notice : 3426", first + 1);
    ASSERT_NE(second, std::string::npos) << "the warning again on arrival";
    EXPECT_LT(log.find("charm travel sent"), second) << "the warning comes once before the travel";
    EXPECT_EQ(log.find("time limit notice : 3426", second + 1), std::string::npos)
        << "and once after it";
    EXPECT_FALSE(Contains(log, "gave up waiting"));
    const std::string slog = ReadFile(ServerLog());
    SCOPED_TRACE(slog);
    at = 0;
    for (const char* line : {"time limits: ring in slot 6 expires in 600 s", "saved places: 2",
                             "item use: list 1 slot 0 item 2001", "item use result: slot 0 count 4",
                             "charm talk 144 type 102 -> 145 result 1",
                             "enhance 80 sub 51 item 1005 slot 11 -> 81 result 1",
                             "enhance charm 1008000026 used up -> 34 option 30000025",
                             "item use: list 1 slot 13 item 1008000259",
                             "lucky box opened with 1008000259 -> 5708 prize 2001",
                             "place saved: place 12 name Home",
                             "charm teleport: slot 14 destination 11 premium 0",
                             "charm used: slot 14 count 4",
                             "charm travel: place 11 Pond, map 101 at 120 90 (121)",
                             "hair change: slot 21",
                             "premium choice box granted: slot 23", "hair changed: hair",
                             "premium use: slot 23 item 1008000124 picks 1008000111 1008000114",
                             "pet look item granted: slot 24", "of kind 2 out for the pet look",
                             "premium used: item 1008000124 result 1",
                             "name change item granted: slot 25",
                             "pet look change: slot 24 look 1 -> 4187 result 1",
                             "name change check -> 12404 usable",
                             "name change talk 144 type 47 -> 145 result 47",
                             "costume change item granted: slot 27 item 1008000020",
                             "costume change item granted: slot 30 item 1000030000005",
                             "name change: slot 25 Hero -> Wanderer -> 5656 result 1",
                             "name change talk 144 type 48 -> 145 result 48",
                             "item 1008000020 slot 27",
                             "costume worn: 1000030000005 equipment version 1",
                             "costume change: costume 1000030000005 -> 225 result 0"}) {
        const size_t found = slog.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line;
        at = found;
    }
    // "travel": the place list (256 x 448 at 114, 160) is gone, the world between it and the
    // inventory is seen from the pond, and the mini map's coordinates ([0.0] before, [120.90]
    // after, under its title at 862, 20) are longer.
    img::Image saved, travel;
    img::ImageInfo info;
    ASSERT_EQ(img::DecodeFromFile((install / "shot-saved.png").string(), &saved, &info),
              img::Status::Ok);
    ASSERT_EQ(img::DecodeFromFile((install / "shot-travel.png").string(), &travel, &info),
              img::Status::Ok);
    EXPECT_GT(roadrun::DifferentPercent(saved, travel, 114, 160, 256, 448), 50)
        << "the place list closed";
    EXPECT_GT(roadrun::DifferentPercent(saved, travel, 372, 240, 126, 260), 30)
        << "the world seen from the pond";
    EXPECT_GT(roadrun::TextEdges(travel, 862, 20, 70, 16), roadrun::TextEdges(saved, 862, 20, 70, 16))
        << "the mini map's coordinates";
    // "petclose" and "petlook": the pet look window (250 x 120 at 387, 162) shows the look's
    // name over the close-up of the pet, made again in its lighter shade: the world between the
    // status window and the reset window (x 305..400) is another picture; "petlooked": the
    // window is gone and the camera is back on the character.
    img::Image close, look, looked;
    for (auto [name, image] : {std::pair{"shot-petclose.png", &close},
                               std::pair{"shot-petlook.png", &look},
                               std::pair{"shot-petlooked.png", &looked}})
        ASSERT_EQ(img::DecodeFromFile((install / name).string(), image, &info), img::Status::Ok);
    EXPECT_GT(roadrun::TextEdges(look, 443, 216, 144, 25), 20) << "the look's name";
    EXPECT_GT(roadrun::DifferentPercent(close, look, 305, 0, 95, 540), 30)
        << "the pet in another look";
    EXPECT_GT(roadrun::DifferentPercent(look, looked, 387, 162, 250, 120), 50)
        << "the window closed";
    // "rename": the confirm box (300 x 200 at 257, 258) over the status and reset windows holds
    // the accepted name; "renamed": the box is gone and the chat's newest lines tell the old
    // and the new name (over the pet look's line of "rename").
    img::Image rename, renamed;
    ASSERT_EQ(img::DecodeFromFile((install / "shot-rename.png").string(), &rename, &info),
              img::Status::Ok);
    ASSERT_EQ(img::DecodeFromFile((install / "shot-renamed.png").string(), &renamed, &info),
              img::Status::Ok);
    EXPECT_GT(roadrun::DifferentPercent(looked, rename, 257, 258, 300, 200), 50)
        << "the confirm box";
    EXPECT_GT(roadrun::TextEdges(rename, 262, 308, 287, 30), 20) << "the new name in the box";
    EXPECT_GT(roadrun::DifferentPercent(rename, renamed, 257, 258, 300, 200), 50)
        << "the confirm box closed";
    EXPECT_GT(roadrun::DifferentPercent(rename, renamed, 15, 660, 200, 16), 5)
        << "the chat's line of the new name";
    // With the windows closed the camera is back at the character's own distance: its name
    // plate is centred at x 512 (y 261..270) and the pet's, the owner's name with "'s pet",
    // ends at x 510 (y 267..279). "Wanderer" reaches from 483 to 542, where the old "Hero"
    // would take only 498..526, so the plate's flanks hold strokes only with the new name;
    // so does the start of the pet's longer plate (from 418, "Hero's pet" from about 431).
    EXPECT_GT(roadrun::TextEdges(renamed, 483, 258, 12, 9), 15) << "the new name's left end";
    EXPECT_GT(roadrun::TextEdges(renamed, 531, 258, 18, 16), 15) << "the new name's right end";
    EXPECT_GT(roadrun::TextEdges(renamed, 416, 265, 12, 13), 15) << "the pet's owner renamed";
    // "costume": with the window and the inventory closed again the character stands where it
    // stood in "renamed" (x 497..528 under the name plates), its robe now the costume's: the
    // middle of the chest (504..512, 376..394, inside the ring that "renamed" shows around it)
    // turns from the first robe's dark green to the costume robe's dark blue.
    img::Image costume;
    ASSERT_EQ(img::DecodeFromFile((install / "shot-costume.png").string(), &costume, &info),
              img::Status::Ok);
    const auto blueOverGreen = [](const img::Image& im) {
        int blue = 0, green = 0;
        for (uint32_t y = 376; y < 394; ++y)
            for (uint32_t x = 504; x < 512; ++x) {
                const uint32_t c = im.Pixel32(x, y);
                blue += static_cast<int>(c & 0xFF);
                green += static_cast<int>((c >> 8) & 0xFF);
            }
        return (blue - green) / (18 * 8);
    };
    EXPECT_LT(blueOverGreen(renamed), 0) << "the first robe is green";
    EXPECT_GT(blueOverGreen(costume), 8) << "the character in the costume's robe";
    EXPECT_GT(roadrun::DifferentPercent(renamed, costume, 15, 675, 200, 16), 5)
        << "the chat's line of the changed costume";
}

// The trade road's bought stage: one of the walker's five potions bought through the quantity
// box and the confirm page (206 action 2); the answer (207) takes it from the row, the item
// arrives in bag slot 8 (35) and the money and weight follow (124), the money 200 lower.
void CheckBoughtStage(const std::string& log, const std::string& slog,
                      const std::filesystem::path& install) {
    size_t at = log.find("shot-shop.png : 1");
    ASSERT_NE(at, std::string::npos);
    for (const char* line : {"shop action answer : action 2 result 2 shop 2999",
                             "shop bought : item 2001 count 1",
                             "item added : list 1 slot 8 item 2001 count 1",
                             "money and weight : 800 35 /",
                             "shot-bought.png : 1", "pc room benefit tip unfolded : 3 lines"}) {
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line;
        at = found;
    }
    at = slog.find("shop visit: the walker's shop, 2 items");
    ASSERT_NE(at, std::string::npos);
    for (const char* line : {"shop buy: item 2001 count 1", "shop leave"}) {
        const size_t found = slog.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line;
        at = found;
    }
    img::Image shop, bought;
    img::ImageInfo info;
    ASSERT_EQ(img::DecodeFromFile((install / "shot-shop.png").string(), &shop, &info),
              img::Status::Ok);
    ASSERT_EQ(img::DecodeFromFile((install / "shot-bought.png").string(), &bought, &info),
              img::Status::Ok);
    // Every pixel of a rectangle that differs between the two pictures.
    const auto changed = [&](uint32_t x0, uint32_t y0, uint32_t w, uint32_t h) {
        int n = 0;
        for (uint32_t y = y0; y < y0 + h; ++y)
            for (uint32_t x = x0; x < x0 + w; ++x)
                n += (shop.Pixel32(x, y) & 0xFFFFFFu) != (bought.Pixel32(x, y) & 0xFFFFFFu);
        return n;
    };
    // Bag slot 8 (the inventory beside the trade frame at 640, 159; the slot at 82, 324 in it)
    // was empty and holds the potion; the visit window (200, 200) shows 4 for 5 in the second
    // row's count (220, 88 in it), and the first row's count is as it was.
    EXPECT_GT(roadrun::DifferentPercent(shop, bought, 722, 483, 32, 32), 30) << "the bag's potion";
    EXPECT_GT(changed(420, 288, 40, 17), 5) << "the potions' count";
    EXPECT_EQ(changed(420, 248, 40, 17), 0) << "the coat's count";
}

// The trade road's market stages: the smith's fifth entry opens the market, whose
// opening search (325 action 3) is answered with the walker's two entries; a buy (325 action
// 2) is answered (326) and searched again, and the item comes into the bag shown beside the
// sell popup. Both pictures show the market over the world.
void CheckMarketStages(const std::string& log, const std::string& slog,
                       const std::filesystem::path& install) {
    size_t at = 0;
    for (const char* line :
         {"shot-shop.png : 1", "npc box 2 shown", "market shown",
          "market answer : action 3 result 1", "market results : page 1 of 1, 2 rows",
          "shot-market.png : 1", "market answer : action 2 result 1",
          "market results : page 1 of 1, 2 rows", "market sell popup shown",
          "shot-market-bought.png : 1"}) {
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line;
        at = found;
    }
    at = 0;
    for (const char* line : {"npc choice 144 type 178 kind 176 npc 2 -> 145 granted",
                             "market search: category 0 0 0 text '' -> 2", "market: action 2",
                             "market buy: sale 41", "market search: category 0 0 0 text '' -> 2"}) {
        const size_t found = slog.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line;
        at = found;
    }
    // The share (percent) of sampled pixels of a rectangle that differ between two pictures.
    img::Image shop, market, bought;
    img::ImageInfo info;
    ASSERT_EQ(img::DecodeFromFile((install / "shot-shop.png").string(), &shop, &info),
              img::Status::Ok);
    ASSERT_EQ(img::DecodeFromFile((install / "shot-market.png").string(), &market, &info),
              img::Status::Ok);
    ASSERT_EQ(img::DecodeFromFile((install / "shot-market-bought.png").string(), &bought, &info),
              img::Status::Ok);
    const auto differing = [](const img::Image& a, const img::Image& b, int x0, int y0, int x1,
                              int y1) {
        int n = 0, all = 0;
        for (int y = y0; y < y1; y += 7)
            for (int x = x0; x < x1; x += 7, ++all)
                n += a.Pixel32(uint32_t(x), uint32_t(y)) != b.Pixel32(uint32_t(x), uint32_t(y));
        return all ? n * 100 / all : 0;
    };
    // The main window (800 x 570 centred) covers the world; the sell popup (290 x 400) and the
    // inventory beside it come over the main window's left part.
    EXPECT_GT(differing(shop, market, 112, 99, 912, 669), 50) << "the market over the world";
    EXPECT_GT(differing(market, bought, 112, 99, 402, 499), 30) << "the sell popup";
    EXPECT_GT(differing(market, bought, 402, 99, 682, 544), 30) << "the inventory beside it";
}

// The trade road's parcel stage: after the fight and the two walks the server moves the
// character beside the shopkeeper (121); her box's fourth entry, the parcel post (kind 149), is
// granted and opens the parcel window, whose list request (8480) is answered with two parcels
// (8481): the walker's parcel to receive makes the first tab's one row, drawn in the yellow of
// a parcel to receive, over the world where the market's pictures showed the world.
void CheckParcelStage(const std::string& log, const std::string& slog,
                      const std::filesystem::path& install) {
    size_t at = log.find("shot-market-bought.png : 1");
    ASSERT_NE(at, std::string::npos);
    for (const char* line : {"first hit number :", "warp marker of", "npc talk asked : 1",
                             "npc box 1 shown", "parcel window shown",
                             "parcel list : 2 records, 1 rows", "shot-parcel.png : 1"}) {
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line;
        at = found;
    }
    at = slog.find("market buy: sale 41");
    ASSERT_NE(at, std::string::npos);
    for (const char* line : {"map move to ", "npc talk 144 type 1 npc 1 -> 145 result 1",
                             "npc choice 144 type 151 kind 149 npc 1 -> 145 granted",
                             "parcel list: 2 parcels"}) {
        const size_t found = slog.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line;
        at = found;
    }
    img::Image bought, parcel;
    img::ImageInfo info;
    ASSERT_EQ(img::DecodeFromFile((install / "shot-market-bought.png").string(), &bought, &info),
              img::Status::Ok);
    ASSERT_EQ(img::DecodeFromFile((install / "shot-parcel.png").string(), &parcel, &info),
              img::Status::Ok);
    // The window (256 x 510, centred at 384, 160) and its board (at 19, 175 in it, rows 22
    // high): the first row holds the parcel's number, sender and date in yellow, the second is
    // empty.
    EXPECT_GT(roadrun::DifferentPercent(bought, parcel, 384, 160, 256, 510), 50)
        << "the parcel window";
    const auto yellow = [&parcel](uint32_t x0, uint32_t y0, uint32_t w, uint32_t h) {
        int n = 0;
        for (uint32_t y = y0; y < y0 + h; ++y)
            for (uint32_t x = x0; x < x0 + w; ++x) {
                const uint32_t c = parcel.Pixel32(x, y);
                n += ((c >> 16) & 0xFF) > 200 && ((c >> 8) & 0xFF) > 200 && (c & 0xFF) < 80;
            }
        return n;
    };
    EXPECT_GT(yellow(403, 335, 205, 22), 40) << "the parcel's row";
    EXPECT_LT(yellow(403, 357, 205, 22), 5) << "no second row";
    EXPECT_GT(roadrun::TextEdges(parcel, 403, 335, 205, 22), 60) << "the row's texts";
}

// The try-on stage: the forced try-on message opens the window where the mall's frame would
// stand (its right part) with the wings (kind 1) and the own model built and drawn in its view
// (194 x 313 at the window's 18, 152), where the grey demo model stands over the frame's
// coloured picture.
void CheckPreviewStage(const std::string& log, const fs::path& install) {
    size_t at = log.find("shot-parcel.png : 1");
    ASSERT_NE(at, std::string::npos);
    for (const char* line : {"web preview model built :", "web preview item 1008000331 wing 1 costume 0",
                             "web preview drawn at ", "shot-preview.png : 1"}) {
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line;
        at = found;
    }
    int vx = 0, vy = 0, vw = 0, vh = 0;
    ASSERT_EQ(std::sscanf(log.c_str() + log.find("web preview drawn at "),
                          "web preview drawn at %d, %d (%d x %d)", &vx, &vy, &vw, &vh),
              4);
    ASSERT_EQ(vw, 194);
    ASSERT_EQ(vh, 313);
    ASSERT_TRUE(vx >= 18 && vy >= 152 && vx + vw <= 1024 && vy + vh <= 768) << vx << ", " << vy;
    img::Image parcel, preview;
    img::ImageInfo info;
    ASSERT_EQ(img::DecodeFromFile((install / "shot-parcel.png").string(), &parcel, &info),
              img::Status::Ok);
    ASSERT_EQ(img::DecodeFromFile((install / "shot-preview.png").string(), &preview, &info),
              img::Status::Ok);
    const uint32_t x0 = uint32_t(vx), y0 = uint32_t(vy);
    EXPECT_GT(roadrun::DifferentPercent(parcel, preview, x0, y0, 194, 313), 30) << "the window";
    // The demo model is grey, lit; the frame's picture under it is a coloured blend.
    int model = 0;
    for (uint32_t y = y0; y < y0 + 313; ++y)
        for (uint32_t x = x0; x < x0 + 194; ++x) {
            const uint32_t c = preview.Pixel32(x, y);
            const int r = int((c >> 16) & 0xFF), g = int((c >> 8) & 0xFF), b = int(c & 0xFF);
            model += r > 60 && std::abs(r - g) < 16 && std::abs(g - b) < 16;
        }
    EXPECT_GT(model, 800) << "the own model in the view";
    // The wings: the demo's wing file is found and loaded.
    const size_t addOn = log.find("web preview add-on M_WCK001.mdl");
    ASSERT_NE(addOn, std::string::npos);
    EXPECT_EQ(log.substr(addOn, log.find('\n', addOn) - addOn).find(": none"), std::string::npos)
        << "the wing file is missing";
    // The buttons' captions stand on the frame under the view where the buttons are: put on,
    // take off, the animation and close (the window at the view's place - (18, 152)).
    const uint32_t fx = x0 - 18, fy = y0 - 152;
    EXPECT_GT(roadrun::TextEdges(preview, fx + 85, fy + 516, 56, 16), 10) << "put on";
    EXPECT_GT(roadrun::TextEdges(preview, fx + 149, fy + 516, 56, 16), 10) << "take off";
    EXPECT_GT(roadrun::TextEdges(preview, fx + 21, fy + 516, 56, 16), 10) << "animation";
    EXPECT_GT(roadrun::TextEdges(preview, fx + 84, fy + 665, 60, 16), 10) << "close";
}

// The trade road (scripts/trade-road.input): into the world, the walker selected and invited
// with the HUD's trade button; the walker accepts and the trade frame opens; one potion goes in,
// the walker places its item, both confirm, and the goods change hands. Then a click on the
// walker's shop sign asks for its shop (206) and the visit window opens on the answer (207);
// one of its potions is bought (206 action 2) and arrives in the bag (35). Then the PC-room benefit button above the chat box unfolds its tip on a click; the market
// stages follow, and last the shopkeeper's parcel post opens the parcel window.
TEST_F(ClientRoad, TheTradeScriptTradesAPotionWithTheWalker) {
    WriteDemo();
    // The mall stage: the first chat line brings the web mall's open answer (command 1, sub 1,
    // value 77). The try-on stage: the second brings the web shop's try-on message (forced).
    const fs::path scenario = install / "trade.scenario";
    std::ofstream(scenario) << "on 8 once\n"
                               "  reply\n"
                               "  send 213 id=own u8:1 u8:1 u16:77 u32:0\n"
                               "on 8 once\n"
                               "  reply\n"
                               "  send 59393 id=own u64:1008000331 u8:1\n";
    const int loginPort = StartServer({"--seed-characters", "--walker", "--walker-step-ms",
                                       "600000", "--npcs", "2", "--walker-shop", "--level",
                                       "20", "--scenario", scenario.string()});
    ASSERT_GT(loginPort, 0) << serverOut;
    const roadrun::ScriptPlan plan = roadrun::ReadScriptPlan(TRADE_INPUT);
    ASSERT_GT(plan.frames, 0);
    std::vector<std::string> stages;
    std::string shots = roadrun::ShotFrames(plan, install, &stages);
    EXPECT_EQ(stages, (std::vector<std::string>{"trade", "traded", "shop", "bought", "pcroom",
                                                "market", "market-bought", "parcel", "mall",
                                                "preview"}));
    ASSERT_EQ(RunClient(loginPort, {"CLIENT_EXIT_AFTER_FRAMES=" + std::to_string(plan.frames),
                                    std::string("CLIENT_INPUT=") + TRADE_INPUT,
                                    "CLIENT_SCREENSHOT_FRAMES=" + shots}),
              0)
        << "the client did not end cleanly";
    const std::string log = ReadFile(install / "client" / "log2.txt");
    SCOPED_TRACE(log);
    size_t at = 0;
    for (const char* line :
         {"Map Loading Success : 101", "trade answer : command 2 result 2 from 2999",
          "trade frame shown", "shot-trade.png : 1", "trade placed : own item 2001 count 1",
          "trade placed : partner item 2001 count 3", "trade answer : command 5 result 5 from 2999",
          "shot-traded.png : 1", "shop action answer : action 1 result 1 shop 2999",
          "shot-shop.png : 1", "pc room benefit tip unfolded : 3 lines", "shot-pcroom.png : 1"}) {
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line;
        at = found;
    }
    EXPECT_FALSE(Contains(log, "gave up waiting"));
    const std::string slog = ReadFile(ServerLog());
    SCOPED_TRACE(slog);
    at = 0;
    for (const char* line : {"trade request 1: target 2999", "trade: the walker accepts",
                             "trade offer: action 1 item 2001 count 1 from slot 0",
                             "trade done: item 2001 for item 2001",
                             "shop visit: the walker's shop, 2 items"}) {
        const size_t found = slog.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line;
        at = found;
    }
    // The PC-room tip: three lines over the chat box's left edge (x 7, 119 wide, 75 high, its
    // bottom 35 above the button at 0, 506), absent before the click.
    img::Image shop, pcroom;
    img::ImageInfo info;
    ASSERT_EQ(img::DecodeFromFile((install / "shot-shop.png").string(), &shop, &info),
              img::Status::Ok);
    ASSERT_EQ(img::DecodeFromFile((install / "shot-pcroom.png").string(), &pcroom, &info),
              img::Status::Ok);
    EXPECT_GT(roadrun::DifferentPercent(shop, pcroom, 7, 430, 119, 70), 30) << "the tip box";
    EXPECT_GT(roadrun::TextEdges(pcroom, 7, 430, 119, 70), 60) << "the tip's lines";
    EXPECT_LT(roadrun::TextEdges(shop, 7, 430, 119, 70), roadrun::TextEdges(pcroom, 7, 430, 119, 70) / 2);
    CheckBoughtStage(log, slog, install);
    CheckMarketStages(log, slog, install);
    CheckParcelStage(log, slog, install);
    // The mall opens from the server's answer with its frame only (no Flash player here) and
    // closes through its close button's request and the server's answer.
    at = log.find("parcel window shown");
    for (const char* line : {"web mall page: open 0 value 77", "web mall shown at 4,11, movie not loaded",
                             "shot-mall.png : 1", "web mall close requested", "web mall hidden"}) {
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line;
        at = found;
    }
    EXPECT_NE(slog.find("web mall request: closed (sub-command 2)"), std::string::npos);
    {
        img::Image parcel, mall;
        img::ImageInfo shotInfo;
        ASSERT_EQ(img::DecodeFromFile((install / "shot-parcel.png").string(), &parcel, &shotInfo),
                  img::Status::Ok);
        ASSERT_EQ(img::DecodeFromFile((install / "shot-mall.png").string(), &mall, &shotInfo),
                  img::Status::Ok);
        EXPECT_GT(roadrun::DifferentPercent(parcel, mall, 4, 11, 1016, 746), 50) << "the frame";
    }
    CheckPreviewStage(log, install);
}

// The war road (scripts/war-road.input): into the world on map 801 with the demo wars; the
// notice line and scores, yes on the force war's question, the captain kill's cut-in, the war's
// end held behind it, the victory banner and the point board; then the instance dungeon of map
// 21001 with its elapsed clock at the top of the screen, and the war announcement's text band.
TEST_F(ClientRoad, TheWarScriptAnswersTheQuestionAndSeesTheCutIn) {
    WriteDemo();
    const int loginPort = StartServer({"--seed-characters", "--npcs", "0", "--map", "801",
                                       "--war-demo", "--arena"});
    ASSERT_GT(loginPort, 0) << serverOut;
    const roadrun::ScriptPlan plan = roadrun::ReadScriptPlan(WAR_INPUT);
    ASSERT_GT(plan.frames, 0);
    std::vector<std::string> stages;
    std::string shots = roadrun::ShotFrames(plan, install, &stages);
    EXPECT_EQ(stages,
              (std::vector<std::string>{"war", "question", "cut-in", "war-board", "dungeon",
                                        "blood-battle", "guild-war", "war-two", "arena"}));
    ASSERT_EQ(RunClient(loginPort, {"CLIENT_EXIT_AFTER_FRAMES=" + std::to_string(plan.frames),
                                    std::string("CLIENT_INPUT=") + WAR_INPUT,
                                    "CLIENT_SCREENSHOT_FRAMES=" + shots}),
              0)
        << "the client did not end cleanly";
    const std::string log = ReadFile(install / "client" / "log2.txt");
    SCOPED_TRACE(log);
    size_t at = 0;
    for (const char* line :
         {"Map Loading Success : 801", "war leaders : Hero and Walker", "war notice : kind 2",
          "war notice : kind 3", "shot-war.png : 1", "shot-question.png : 1",
          "force war request : sub 1 value 1", "force war message : sub 3 code 0",
          "kill cut-in : kind 1 for npc 15493", "shot-cut-in.png : 1",
          "force war banner : winner 1", "point board : 2 and 2 rows", "shot-war-board.png : 1",
          "force war request : sub 11 value 1", "Map Loading Success : 21001",
          "dungeon clock : mode 1 seconds 0", "dungeon clock : mode 2 seconds 3725",
          "picture notice : ..\\datas\\interface\\DATA\\dungeon_clear.bmp at 384, 10 (256 x 22)",
          "shot-dungeon.png : 1"}) {
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line;
        at = found;
    }
    // The question and the war's end come on the server's clock: only their order against the
    // waits that hold for them is fixed. Lines are found at their starts (a wait's own line
    // quotes the text it waits for).
    const auto lineAt = [&log](const char* text) { return log.find(std::string("\n") + text); };
    const size_t question = lineAt("force war message : sub 1 code 1");
    EXPECT_LT(question, log.find("shot-question.png : 1"));
    const size_t end = lineAt("force war message : sub 4 code 1");
    EXPECT_LT(lineAt("kill cut-in : kind 1"), end);
    EXPECT_LT(end, lineAt("force war banner : winner 1"));
    EXPECT_LT(lineAt("war leave button shown"), lineAt("force war request : sub 11 value 1"));
    // The war announcement follows the dungeon's clock on the server's clock; its band scrolls
    // before the last picture.
    const size_t announced = lineAt("war announcement : kind 1 number 4620");
    EXPECT_LT(lineAt("dungeon clock : mode 2 seconds 3725"), announced);
    EXPECT_LT(announced, lineAt("war announcement band : scrolling text 4620"));
    EXPECT_LT(lineAt("war announcement band : scrolling text 4620"),
              lineAt("war announcement band : text 4620 in full view"));
    EXPECT_LT(lineAt("war announcement band : text 4620 in full view"),
              log.find("shot-blood-battle.png : 1"));
    EXPECT_NE(log.find("shot-blood-battle.png : 1"), std::string::npos);
    EXPECT_FALSE(Contains(log, "gave up waiting"));
    const std::string slog = ReadFile(ServerLog());
    SCOPED_TRACE(slog);
    EXPECT_TRUE(Contains(slog, "force war answer : sub 1 value 1 (8724)"));
    EXPECT_TRUE(Contains(slog, "force war answer : sub 11 value 1 (8724)"));
    EXPECT_TRUE(Contains(slog, "dungeon: warp to map 21001 (121)"));
    EXPECT_TRUE(Contains(slog, "dungeon: clock started and set to 3725 s, notice 1 (5702, 5661)"));
    EXPECT_TRUE(Contains(slog, "dungeon: cleared, its picture notice (5661 kind 11)"));
    EXPECT_TRUE(Contains(slog, "war announcement : text 4620 (6320)"));
    // The chat line calls the guild war of map 7001: its clock starts, the gates open and the
    // board shows at the start points, then the scores lower them, before the last picture.
    at = log.find("shot-blood-battle.png : 1");
    for (const char* line :
         {"Map Loading Success : 7001", "\nguild war clock : 1200 s", "\nguild war gates open : ",
          "\nguild war board shown : 10000 - 10000", "\nguild war scores : 8500 - 9200",
          "shot-guild-war.png : 1"}) {
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line;
        at = found;
    }
    // Nothing of the earlier wars stands under the guild war's board: the side war closed on the
    // way out of map 801, the band closed before the call, the dungeon's clock stopped on the way
    // out of 21001.
    EXPECT_LT(lineAt("war notice : kind 6"), lineAt("Map Loading Success : 21001"));
    EXPECT_LT(lineAt("war announcement band : text 4620 closed"), lineAt("guild war clock"));
    EXPECT_LT(lineAt("dungeon clock : mode 0 seconds 0"), lineAt("Map Loading Success : 7001"));
    EXPECT_TRUE(Contains(slog, "war: closed on the way out (186 kind 6)"));
    EXPECT_TRUE(Contains(slog, "dungeon: clock stopped on the way out (5702 mode 0)"));
    // "war two" takes the character to the second stage of map 4001: its capture starts.
    at = log.find("shot-guild-war.png : 1");
    for (const char* line : {"\nguild war gates close : ", "\nguild war ended : 1",
                             "Map Loading Success : 4001",
                             "\nwar two capture : 10 s",
                             "shot-war-two.png : 1"}) {
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line;
        at = found;
    }
    for (const char* line : {"war two: called", "guild war: the gates close (4151 sub 11)",
                             "guild war: ended on the way out (4151 sub 13)",
                             "war two: warp to map 4001 (121)",
                             "war two: guard state, an ally marker, a 10 s capture"})
        EXPECT_TRUE(Contains(slog, line)) << line;
    // "arena" brings the arena keeper: his talk's arena entry, the result dialog's enter, the
    // offer's yes, the arena map and champion 5's picture 15 s after the announcement.
    at = log.find("shot-war-two.png : 1");
    for (const char* line :
         {"\nnpc talk asked : 5", "\nnpc box 5 shown", "\narena request : action 10 value 25900",
          "\narena answer : kind 10 result 1", "\narena request : action 11 value 25900",
          "\narena answer : kind 20 result 0 value 7", "\narena request : action 21 value 7",
          "\nforce war message : sub 2 code 14", "\nwar two hud reset",
          "Map Loading Success : 25900", "\narena answer : kind 30 result 3 value 15522",
          "\narena champion 5 shown", "shot-arena.png : 1"}) {
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line;
        at = found;
    }
    for (const char* line : {"arena: the keeper comes in as npc 10960 (103)",
                             "arena request : action 10 value 25900 (289)",
                             "arena: entry open (290 kind 10 result 1)",
                             "arena: the force war of map 4001 is reset first (8723 sub 2 code 14)",
                             "arena: offer taken, warp to map 25900 (290 kind 22, 121)",
                             "arena: champion 5 announced (290 kind 30 result 3 kind 15522)"})
        EXPECT_TRUE(Contains(slog, line)) << line;
    for (const char* line : {"guild war: called", "guild war: warp to map 7001 (121)",
                             "guild war: started and the gates open (4151 sub 0, sub 10)",
                             "guild war: scores 1500 and 800 (4153)"})
        EXPECT_TRUE(Contains(slog, line)) << line;

    // The dungeon's clock stands at the top centre (from y 110) in the hours layout: the digit
    // pictures' captions and borders of its hours, minutes and seconds (x 340 to 670) are drawn
    // there over the world.
    img::Image board, dungeon;
    img::ImageInfo info;
    ASSERT_EQ(img::DecodeFromFile((install / "shot-war-board.png").string(), &board, &info),
              img::Status::Ok);
    ASSERT_EQ(img::DecodeFromFile((install / "shot-dungeon.png").string(), &dungeon, &info),
              img::Status::Ok);
    EXPECT_GT(roadrun::TextEdges(dungeon, 340, 108, 330, 40), 100) << "the clock's digits";
    // The cleared dungeon's picture notice above the clock (384, 10, 256 x 22), with its caption;
    // the war's last picture had nothing there.
    EXPECT_GT(roadrun::DifferentPercent(board, dungeon, 384, 10, 256, 22), 50)
        << "the picture notice";
    // The war announcement's text (yellow over its black shadow) in the band's rows at a third
    // of the height (y 256 + 6 to 19), come in from the right.
    img::Image announcement;
    ASSERT_EQ(img::DecodeFromFile((install / "shot-blood-battle.png").string(), &announcement,
                                  &info),
              img::Status::Ok);
    EXPECT_GT(roadrun::TextEdges(announcement, 0, 260, 1024, 18), 30) << "the band's text";
    // The band (half the first banner picture's 40 pixels high) darkens the world across the
    // screen: its rows are darker than the world's just below it.
    const auto light = [&announcement](uint32_t y0) {
        long sum = 0;
        for (uint32_t y = y0; y < y0 + 14; ++y)
            for (uint32_t x = 0; x < 600; ++x) {
                const uint32_t c = announcement.Pixel32(x, y);
                sum += ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF);
            }
        return sum;
    };
    EXPECT_LT(light(259) * 10, light(292) * 8) << "the band";
    // The guild war's board at the top centre: team A's 8500 in blue left of the VS picture,
    // team B's 9200 in red right of it (y 29 to 69), the clock's yellow minutes and seconds
    // below (y 120 to 160); the blood battle's picture before had none of them.
    img::Image guildWar;
    ASSERT_EQ(img::DecodeFromFile((install / "shot-guild-war.png").string(), &guildWar, &info),
              img::Status::Ok);
    const auto share = [](const img::Image& frame, int hue, uint32_t x0, uint32_t y0, uint32_t w,
                          uint32_t h) {
        int n = 0, all = 0;
        for (uint32_t y = y0; y < y0 + h; y += 2)
            for (uint32_t x = x0; x < x0 + w; x += 2, ++all) {
                const uint32_t c = frame.Pixel32(x, y);
                const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
                n += hue == 0   ? b > 100 && r < 60 && g < 60
                     : hue == 1 ? r > 100 && g < 60 && b < 60
                                : r > 100 && g > 100 && b < 60;
            }
        return all ? n * 100 / all : 0;
    };
    struct Part {
        const char* name;
        int hue;
        uint32_t x, y, w, h;
    };
    // The board stands alone: the dungeon clock's hours (left of the board's clock) are gone,
    // and the band's rows are as light as the world's below them.
    EXPECT_LT(3 * roadrun::TextEdges(guildWar, 343, 108, 60, 40),
              roadrun::TextEdges(dungeon, 343, 108, 60, 40))
        << "the dungeon clock under the board";
    const auto lightOf = [](const img::Image& frame, uint32_t y0) {
        long sum = 0;
        for (uint32_t y = y0; y < y0 + 14; ++y)
            for (uint32_t x = 0; x < 600; ++x) {
                const uint32_t c = frame.Pixel32(x, y);
                sum += ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF);
            }
        return sum;
    };
    EXPECT_GT(lightOf(guildWar, 259) * 10, lightOf(guildWar, 292) * 9) << "the band under the board";
    for (const Part& p : {Part{"team A", 0, 322, 32, 150, 34}, Part{"team B", 1, 542, 32, 150, 34},
                          Part{"clock", 2, 427, 124, 170, 32}}) {
        EXPECT_GT(share(guildWar, p.hue, p.x, p.y, p.w, p.h), 40) << p.name;
        EXPECT_LT(share(announcement, p.hue, p.x, p.y, p.w, p.h), 10) << p.name;
    }
    // The second stage: the state map's frame, battlefield and posts in the top-right corner
    // (x 768 on), and the capture gauge's box with its seconds line at 0.7 of the height (y 537),
    // neither of them in the guild war's picture.
    img::Image warTwo;
    ASSERT_EQ(img::DecodeFromFile((install / "shot-war-two.png").string(), &warTwo, &info),
              img::Status::Ok);
    EXPECT_GT(roadrun::TextEdges(warTwo, 770, 20, 250, 230),
              2 * roadrun::TextEdges(guildWar, 770, 20, 250, 230) + 50)
        << "the state map";
    EXPECT_GT(roadrun::TextEdges(warTwo, 387, 537, 250, 30),
              2 * roadrun::TextEdges(guildWar, 387, 537, 250, 30) + 20)
        << "the capture gauge";
    // The champion's picture (512 x 128, its caption) centred on the screen in the arena; the
    // second stage's picture before had nothing of it there.
    img::Image arena;
    ASSERT_EQ(img::DecodeFromFile((install / "shot-arena.png").string(), &arena, &info),
              img::Status::Ok);
    EXPECT_GT(roadrun::TextEdges(arena, 256, 320, 512, 128),
              2 * roadrun::TextEdges(warTwo, 256, 320, 512, 128) + 50)
        << "the champion's picture";
    EXPECT_GT(roadrun::DifferentPercent(warTwo, arena, 256, 320, 512, 128), 50)
        << "the champion's picture";
    for (const uint32_t x : {343u, 473u, 603u})  // hours, minutes, seconds
        EXPECT_GT(roadrun::TextEdges(dungeon, x, 108, 60, 40), 20) << x;
    // Beside the banner's caption the war's last picture had none of them.
    for (const uint32_t x : {343u, 603u})
        EXPECT_GT(roadrun::TextEdges(dungeon, x, 108, 60, 40),
                  3 * roadrun::TextEdges(board, x, 108, 60, 40))
            << x;

    // The cut-in's two captains face each other over its background: the demo's side-1 captain
    // (15450, pink) on the left half, side 2's (15452, cyan) on the right, each lit in its
    // texture's hue; the question's picture before had neither.
    img::Image cutIn, beforeCutIn;
    ASSERT_EQ(img::DecodeFromFile((install / "shot-cut-in.png").string(), &cutIn, &info),
              img::Status::Ok);
    ASSERT_EQ(img::DecodeFromFile((install / "shot-question.png").string(), &beforeCutIn, &info),
              img::Status::Ok);
    const auto hued = [](const img::Image& frame, uint32_t colour, uint32_t x0, uint32_t w) {
        const int tr = (colour >> 16) & 0xFF, tg = (colour >> 8) & 0xFF, tb = colour & 0xFF;
        int n = 0;
        for (uint32_t y = 0; y < frame.height; ++y)
            for (uint32_t x = x0; x < x0 + w && x < frame.width; ++x) {
                const uint32_t c = frame.Pixel32(x, y);
                const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
                n += r >= 40 && std::abs(g * tr - r * tg) <= 2 * tr &&
                     std::abs(b * tr - r * tb) <= 2 * tr;
            }
        return n;
    };
    const uint32_t half = cutIn.width / 2;
    EXPECT_GT(hued(cutIn, 0xF060C0u, 0, half), 5000) << "the side-1 captain";
    EXPECT_GT(hued(cutIn, 0x60E0F0u, half, half), 5000) << "the side-2 captain";
    EXPECT_LT(hued(beforeCutIn, 0xF060C0u, 0, half), 500);
    EXPECT_LT(hued(beforeCutIn, 0x60E0F0u, half, half), 500);
}

// The social road (scripts/social-road.input): into the world, a line that brings the walker's
// shout into the banner, a click on the banner that starts a whisper to the walker, "hi" sent
// to it; the echo and the walker's answer come back into the chat box. Before the whisper, the
// proposal to Suri (--partner) and her bond.
TEST_F(ClientRoad, TheSocialScriptWhispersTheWalkerFromItsBanner) {
    WriteDemo();
    const int loginPort = StartServer({"--seed-characters", "--walker", "--walker-step-ms", "600000",
                                       "--messenger-port", "0", "--level", "30", "--invitation",
                                       "--partner", "--scenario", SOCIAL_SCENARIO});
    ASSERT_GT(loginPort, 0) << serverOut;
    const int messengerPort = PortOf(serverOut, "messenger-port");
    ASSERT_GT(messengerPort, 0) << serverOut;
    const fs::path shot = install / "screenshot.png";
    const fs::path messengerShot = install / "shot-messenger.png";
    const fs::path warpShot = install / "shot-warp.png";
    const fs::path invitationShot = install / "shot-invitation.png";
    const fs::path coupleShot = install / "shot-couple.png";
    const fs::path sajeShot = install / "shot-saje.png";
    const fs::path mailShot = install / "shot-mail.png";
    const fs::path listShot = install / "shot-messenger-list.png";
    const fs::path chatShot = install / "shot-messenger-chat.png";
    const fs::path partyChatShot = install / "shot-party-chat.png";
    const fs::path commandWhisperShot = install / "shot-command-whisper.png";
    const fs::path partySearchShot = install / "shot-party-search.png";
    const fs::path titleShot = install / "shot-title.png";
    const fs::path guildCallShot = install / "shot-guild-call.png";
    const fs::path hallShot = install / "shot-wedding-hall.png";
    const fs::path weddingShot = install / "shot-wedding.png";
    const fs::path ringShot = install / "shot-ring.png";
    ASSERT_EQ(RunClient(loginPort, {"CLIENT_EXIT_AFTER_FRAMES=1820",
                                    std::string("CLIENT_INPUT=") + SOCIAL_INPUT,
                                    "CLIENT_SCREENSHOT=" + shot.string(),
                                    "CLIENT_SCREENSHOT_FRAMES=975=" + messengerShot.string() +
                                        ",1022=" + mailShot.string() + ",1052=" +
                                        listShot.string() + ",1070=" + chatShot.string() +
                                        ",1128=" + coupleShot.string() + ",1174=" +
                                        sajeShot.string() + ",1380=" + warpShot.string() +
                                        ",1450=" + invitationShot.string() + ",1520=" +
                                        partyChatShot.string() + ",1315=" +
                                        commandWhisperShot.string() + ",1420=" +
                                        partySearchShot.string() + ",1590=" +
                                        titleShot.string() + ",1630=" + guildCallShot.string() + ",1766=" +
                                        hallShot.string() + ",1800=" + weddingShot.string() +
                                        ",1725=" + ringShot.string(),
                                    "CLIENT_MESSENGER_HOST=127.0.0.1",
                                    "CLIENT_MESSENGER_PORTS=" + std::to_string(messengerPort),
                                    "CLIENT_MESSENGER_WELCOME=Welcome_devserver_messenger"}),
              0)
        << "the client did not end cleanly";
    const std::string log = ReadFile(install / "client" / "log2.txt");
    SCOPED_TRACE(log);
    size_t at = 0;
    for (const char* line : {"Map Loading Success : 101", "Messenger: logged in as Hero",
                             "Messenger: page 0 shown", "Messenger: hidden", "Guild: shown at",
                             "Guild: 2 members shown, 2 online", "Guild: mark 1_1 written",
                             "Guild: mark 1_1 loaded", "Guild: row 0 of list 1 chosen",
                             "Guild: grade 5 for Walker done",
                             "Guild: 2 officers and 0 members listed",
                             "Mail: 3 mails listed", "Mail: opened 101 from Walker",
                             "Mail: saved Hero_", "Messenger: friend request of Rowan shown",
                             "Messenger: friend request of Rowan answered (20)",
                             "Messenger: conversation 100 with Walker opened",
                             "Messenger: line from Walker in conversation 100",
                             "Messenger: conversation 100 with Walker closed",
                             "Couple: proposal window shown, name \"Suri\"",
                             "Couple: proposal to Suri asked", "Couple: proposal to Suri sent",
                             "Couple: accepted, partner Suri",
                             "Couple: record state 2, partner Suri, level 4, 12000 points",
                             "Couple: status shown: Hero and Suri, level 4, gauge 1710 of 4410",
                             "inventory opened", "Bond: item request to Suri",
                             "Bond: answer 1 from Suri",
                             "Bond: page 0 for Suri, online 1, grade 1, 40 of 100",
                             "Bond: window shown at 384,256, page 0 for Suri",
                             "Chat: own line back on channel 0",
                             "Shout banner: a line shown in full", "Chat: own whisper back",
                             "Chat: whisper received", "Chat: whisper command to Walker (13 bytes)",
                             "Chat: emote 1 sent", "Chat: warp to map 101 (24, 16)",
                             "Party search: board shown", "party search 30 region -1",
                             "Party search: 3 parties listed",
                             "Invitation: from Suri for hall 1 queued (1 waiting)",
                             "Invitation: button shown at 160, ",
                             "Invitation: receive window at 342, 154",
                             "Invitation: opened, hall 1", "Invitation: asked for hall 1"}) {
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line;
        at = found;
    }
    EXPECT_FALSE(Contains(log, "gave up waiting"));
    const std::string slog = ReadFile(ServerLog());
    SCOPED_TRACE(slog);
    at = 0;
    for (const char* line : {"guild grade 5 for Walker: result 0", "mail list: 2 mails",
                             "mail read: 101", "couple request 1 to Suri",
                             "partner: accepts the proposal", "bond request to Suri",
                             "partner: accepts the bond", "text=\"hello\"",
                             "walker shouts", "type=4 name=\"Walker\" text=\"hi\"",
                             "whisper to the walker", "emote 1 (size field 0, 7 bytes)",
                             "teleport to map 101 at 24 16",
                             "party search: level 30 region -1 options 3",
                             "marriage: guest asks for hall 1"}) {
        const size_t found = slog.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line;
        at = found;
    }
    // The messenger's log-in on its own connection, and the lists asked after the welcome.
    at = 0;
    for (const char* line : {"NICK Hero", "USER Hero * * Hero", "welcome Hero", "GETGROUPLIST",
                             "GETFRIENDLIST", "Rowan asks Hero to be friends", "USERAREA ",
                             "SETFRIENDTRUST Rowan 20", "Walker joins #100",
                             "Walker answers in #100"}) {
        const size_t found = slog.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line;
        at = found;
    }
    EXPECT_TRUE(fs::exists(messengerShot)) << "the messenger's picture was not taken";
    // Walker's mail saved in the client folder, its lines ended by CR LF.
    std::string saved;
    for (const auto& entry : fs::directory_iterator(install / "client"))
        if (entry.path().filename().string().rfind("Hero_", 0) == 0 &&
            entry.path().extension() == ".txt")
            saved = ReadFile(entry.path());
    EXPECT_TRUE(Contains(saved, "Meet me at the well.\r\nBring the map.\r\n")) << saved;
    // The chat box above the bar holds lines: its rows are not all its dark back.
    img::Image frame;
    img::ImageInfo info;
    ASSERT_EQ(img::DecodeFromFile(shot.string(), &frame, &info), img::Status::Ok);
    int bright = 0;
    for (uint32_t y = 563; y < 691; ++y)
        for (uint32_t x = 10; x < 390; ++x) {
            const uint32_t p = frame.Pixel32(x, y);
            bright += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) > 480;
        }
    EXPECT_GT(bright, 100) << "the box's lines are written";
    // The opened invitation in the middle of the screen: its card, and its text's letters over
    // it, where the warp's picture before had the world.
    img::Image warp, invitation;
    ASSERT_EQ(img::DecodeFromFile(warpShot.string(), &warp, &info), img::Status::Ok);
    ASSERT_EQ(img::DecodeFromFile(invitationShot.string(), &invitation, &info), img::Status::Ok);
    EXPECT_GT(roadrun::DifferentPercent(warp, invitation, 436, 229, 167, 229), 50)
        << "the card (94, 75 .. 261, 304 of the frame at 342, 154)";
    EXPECT_GT(roadrun::TextEdges(invitation, 458, 259, 190, 60),
              2 * roadrun::TextEdges(warp, 458, 259, 190, 60) + 10)
        << "the invitation's text";
    // The couple's status at 100, 200 over the world the messenger's picture had there: the two
    // names (Hero, Suri) and the level; then the bond window at 384, 256 with Suri's page (her
    // name, grade, gauge percentage and level) where the couple's picture had the world.
    img::Image messenger, couple, saje;
    ASSERT_EQ(img::DecodeFromFile(messengerShot.string(), &messenger, &info), img::Status::Ok);
    ASSERT_EQ(img::DecodeFromFile(coupleShot.string(), &couple, &info), img::Status::Ok);
    ASSERT_EQ(img::DecodeFromFile(sajeShot.string(), &saje, &info), img::Status::Ok);
    EXPECT_GT(roadrun::DifferentPercent(messenger, couple, 100, 200, 240, 220), 50)
        << "the status window";
    for (const uint32_t x : {150u, 240u})  // the two names
        EXPECT_GT(roadrun::TextEdges(couple, x, 330, 50, 20), 10) << x;
    EXPECT_GT(roadrun::DifferentPercent(couple, saje, 384, 256, 256, 256), 50)
        << "the bond window";
    // Suri's page: her name, her grade and her level, each in its place on the window.
    const struct {
        uint32_t x, y, w, h;
        const char* what;
    } pageTexts[] = {{420, 322, 40, 20, "her name"},
                     {525, 362, 60, 20, "her grade"},
                     {525, 415, 30, 20, "her level"}};
    for (const auto& t : pageTexts)
        EXPECT_GT(roadrun::TextEdges(saje, t.x, t.y, t.w, t.h), 10) << t.what;

    // The messenger's lists, a conversation and the mail list, each where the script's stage
    // put it.
    img::Image mail, list, chat;
    ASSERT_EQ(img::DecodeFromFile(mailShot.string(), &mail, &info), img::Status::Ok);
    ASSERT_EQ(img::DecodeFromFile(listShot.string(), &list, &info), img::Status::Ok);
    ASSERT_EQ(img::DecodeFromFile(chatShot.string(), &chat, &info), img::Status::Ok);
    // The mail list at 200, 150: its board (30, 83 in the box, rows of 20) holds three rows of
    // senders and dates; the rows under them are the box's empty picture.
    EXPECT_GT(roadrun::TextEdges(mail, 230, 233, 185, 60),
              roadrun::TextEdges(mail, 230, 300, 185, 60) + 40)
        << "the mail list's three rows";
    // The friend list at 74, 277 (the messenger at 50, 120): the opened group "Friends" with
    // Walker (on line) and Lan under it, where the first picture had the groups closed: Walker's
    // status icon in place of the default group's folder, Lan's row where the list was empty
    // (the right of its label: Walker's tip, under the cursor, covers its left).
    EXPECT_GT(roadrun::DifferentPercent(messenger, list, 80, 298, 16, 14), 50)
        << "Walker's status icon";
    EXPECT_GT(roadrun::TextEdges(list, 165, 318, 70, 18),
              roadrun::TextEdges(messenger, 165, 318, 70, 18) + 10)
        << "Lan's row under Walker";
    // The conversation at 192, 360: its window over what the list's picture had there, and in
    // its message box (12, 75, 190 wide, 218 high) the two senders' lines and the two lines,
    // new lines at the bottom, the box's top still empty.
    EXPECT_GT(roadrun::DifferentPercent(list, chat, 192, 360, 290, 340), 50)
        << "the conversation's window";
    EXPECT_GT(roadrun::TextEdges(chat, 206, 590, 180, 62),
              roadrun::TextEdges(chat, 206, 440, 180, 62) + 40)
        << "the conversation's four lines at the bottom of its box";

    // The party-chat stage, after the invitation: Walker asked from the board's row menu, the
    // chat opened in the user form, the own line and Walker's answer relayed into it, the
    // window left; the server accepted for Walker, relayed the line and heard the leaving.
    at = log.find("Invitation: asked for hall 1");
    for (const char* line : {"Party search: row menu at row 1",
                             "party search chat asked of Walker",
                             "party search chat with Walker (user)",
                             "Party search chat: line of Hero shown",
                             "Party search chat: line of Walker shown",
                             "Party search chat: left Walker"}) {
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line;
        at = found;
    }
    at = slog.find("marriage: guest asks for hall 1");
    for (const char* line : {"party search chat 1 with Walker",
                             "party search line to Walker (13 bytes)",
                             "party search chat 3 with Walker"}) {
        const size_t found = slog.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line;
        at = found;
    }
    img::Image partyChat;
    ASSERT_EQ(img::DecodeFromFile(partyChatShot.string(), &partyChat, &info), img::Status::Ok);
    EXPECT_GT(roadrun::DifferentPercent(invitation, partyChat, 20, 200, 290, 360), 50)
        << "the chat window at 20, 200";
    // Its message box (33, 280 on): the introduction, the own line and Walker's answer, each a
    // name line and a text line; below them the box is bare.
    EXPECT_GT(roadrun::TextEdges(partyChat, 33, 280, 230, 95),
              3 * roadrun::TextEdges(partyChat, 33, 400, 230, 60) + 300)
        << "the conversation's lines";
    EXPECT_GT(roadrun::TextEdges(partyChat, 33, 358, 230, 14), 100) << "Walker's answer";

    // The title and guild-call stages, after the party chat: Walker hands the two items over
    // when whispered, the title item opens the title window and its first title is asked for and
    // put on, the call item brings the server's list into the call window, which is put away.
    at = log.find("Party search chat: left Walker");
    for (const char* line : {"bag contents : 16 items", "inventory opened",
                             "title window shown : 1 titles", "title change sent : 2",
                             "title applied : 2", "guild call sent : guild",
                             "guild call list : 2 members", "guild call closed"}) {
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line;
        at = found;
    }
    at = slog.find("party search chat 3 with Walker");
    for (const char* line : {"whisper to the walker", "title item 1008000191 granted in slot 6",
                             "call item 1008000123 granted in slot 7",
                             "title change -> 6001 result 1", "guild call -> 5683 with 2 members"}) {
        const size_t found = slog.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line;
        at = found;
    }
    img::Image title, guildCall;
    ASSERT_EQ(img::DecodeFromFile(titleShot.string(), &title, &info), img::Status::Ok);
    ASSERT_EQ(img::DecodeFromFile(guildCallShot.string(), &guildCall, &info), img::Status::Ok);
    // The title window at 668, 128 over what the party chat's picture had there, the chosen
    // title's name in its name box (61, 85 of the frame). Its keys are buttons of one picture,
    // drawn only under the pointer: the frame carries their idle faces (OK and Cancel at y 410,
    // the previous key at 39, 92), which read where the bare frame would be plain.
    EXPECT_GT(roadrun::DifferentPercent(partyChat, title, 668, 128, 256, 450), 50)
        << "the title window";
    EXPECT_GT(roadrun::TextEdges(title, 729, 213, 136, 25), 10) << "the title's name";
    EXPECT_GT(roadrun::TextEdges(title, 733, 538, 60, 20), 10) << "the title window's OK key";
    EXPECT_GT(roadrun::TextEdges(title, 816, 538, 60, 20), 10) << "the title window's Cancel key";
    EXPECT_GT(roadrun::TextEdges(title, 707, 220, 20, 20), 4) << "the title window's previous key";
    // The call window at 100, 100: the hero and Walker in the officers' list (16, 80 of the
    // frame, rows of 20), the plain members' list below it (16, 161) bare.
    EXPECT_GT(roadrun::DifferentPercent(title, guildCall, 100, 100, 242, 430), 50)
        << "the call window";
    EXPECT_GT(roadrun::TextEdges(guildCall, 247, 501, 60, 20), 10) << "the call window's Cancel key";
    EXPECT_GT(roadrun::TextEdges(guildCall, 116, 180, 208, 40),
              2 * roadrun::TextEdges(guildCall, 116, 261, 208, 40) + 40)
        << "the two officers' rows";

    // The wedding stage, after the guild call: "wedding hall" takes the hero into the East hall,
    // where the officiant's third entry opens the ring window and its text is sent and
    // answered; a second talk's first entry (the application) asks the three halls' state,
    // which opens the hall window, and the application starts the ceremony with Suri: its
    // first notice names both, and the hero's client asks the hall's groom costume (the
    // server's grant) into its costume slot.
    at = log.find("guild call closed");
    for (const char* line : {"Map Loading Success : 9001", "bag contents : 19 items",
                             "npc talk asked : 4", "npc box 4 shown", "npc select 139",
                             "Wedding: ring text window at 384, 159",
                             "Wedding: ring text sent (92 bytes)",
                             "Wedding: ring text of Hero answered", "npc box 4 shown (talk 2)",
                             "npc select 137",
                             "Wedding: hall 0, 0 minutes taken", "Wedding: hall 1, 10 minutes taken",
                             "Wedding: hall 2, 0 minutes taken", "Wedding: hall 0 asked, kind",
                             "Wedding: ceremony of Hero and Suri announced",
                             "Wedding: ceremony of Hero and Suri opened on map 9001",
                             "Wedding: costume 16900298 from bag slot 42"}) {
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line;
        at = found;
    }
    at = slog.find("guild call -> 5683 with 2 members");
    for (const char* line : {"wedding: warp to map 9001 (121)", "client ready on the map",
                             "wedding invitation 1000000417 granted in slot 40",
                             "hall costume 16900298 granted in slot 42",
                             "wedding hall: the officiant (npc 4) and Suri",
                             "npc talk 144 type 1 npc 4 -> 145 result 1",
                             "npc choice 144 type 141 kind 139 npc 4 -> 145 granted",
                             "marriage: ring text -> 84",
                             "npc choice 144 type 139 kind 137 npc 4 -> 145 granted",
                             "marriage: halls 38 38 38", "marriage: hall 0 kind", "-> 39 74"}) {
        const size_t found = slog.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line;
        at = found;
    }
    img::Image hall, wedding;
    ASSERT_EQ(img::DecodeFromFile(hallShot.string(), &hall, &info), img::Status::Ok);
    ASSERT_EQ(img::DecodeFromFile(weddingShot.string(), &wedding, &info), img::Status::Ok);
    // The hall window in the middle (384, 159, 256 x 450) is there for the first picture and
    // gone (answer 39) in the second; its hall name and the two holders' rows are written.
    EXPECT_GT(roadrun::DifferentPercent(hall, wedding, 384, 159, 256, 450), 50)
        << "the hall window";
    EXPECT_GT(roadrun::TextEdges(hall, 404, 361, 216, 80), 20) << "the hall's name and state";
    // The ceremony view: the letterbox takes the interface bar's place at the bottom, and the
    // notice band above it names both partners.
    EXPECT_GT(roadrun::DifferentPercent(hall, wedding, 0, 720, 1024, 45), 50) << "the letterbox";
    EXPECT_GT(roadrun::TextEdges(wedding, 312, 555, 400, 30), 20) << "the first notice";
    // The ring window stands in the middle before the hall window comes, with the typed words
    // in its text box (423, 416 on the screen), where the hall window shows its hall's picture.
    img::Image ring;
    ASSERT_EQ(img::DecodeFromFile(ringShot.string(), &ring, &info), img::Status::Ok);
    EXPECT_GT(roadrun::DifferentPercent(ring, wedding, 384, 159, 256, 450), 50) << "the ring window";
    EXPECT_GT(roadrun::TextEdges(ring, 423, 414, 178, 20),
              roadrun::TextEdges(hall, 423, 414, 178, 20) + 20)
        << "the ring's typed text";

    // The commands stage's pictures. The whisper word's line to Walker and Walker's answer are
    // the box's two newest rows, in the whispers' yellow, where the bond's picture before the
    // chat stages had none.
    const auto yellowIn = [](const img::Image& image, uint32_t x0, uint32_t y0, uint32_t w,
                             uint32_t h) {
        int n = 0;
        for (uint32_t y = y0; y < y0 + h; ++y)
            for (uint32_t x = x0; x < x0 + w; ++x) {
                const uint32_t p = image.Pixel32(x, y);
                n += ((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) > 200 && (p & 0xFF) < 90;
            }
        return n;
    };
    img::Image commandWhisper, partySearch;
    ASSERT_EQ(img::DecodeFromFile(commandWhisperShot.string(), &commandWhisper, &info),
              img::Status::Ok);
    ASSERT_EQ(img::DecodeFromFile(partySearchShot.string(), &partySearch, &info),
              img::Status::Ok);
    EXPECT_GT(yellowIn(commandWhisper, 15, 661, 185, 30), 200) << "the whisper's two lines";
    EXPECT_LT(yellowIn(saje, 15, 661, 185, 30), 50);
    // The board's search: its three rows (683, 367 on, 20 px each) are written, the list below
    // them bare, and Sage's full party (8 members, the lowest level first) in red on the first.
    EXPECT_GT(roadrun::TextEdges(partySearch, 683, 367, 225, 60),
              3 * roadrun::TextEdges(partySearch, 683, 447, 225, 60) + 100)
        << "the listed parties";
    int red = 0;
    for (uint32_t y = 367; y < 387; ++y)
        for (uint32_t x = 683; x < 908; ++x) {
            const uint32_t p = partySearch.Pixel32(x, y);
            red += ((p >> 16) & 0xFF) > 180 && ((p >> 8) & 0xFF) < 90 && (p & 0xFF) < 90;
        }
    EXPECT_GT(red, 20) << "the full party's row in red";
}

}  // namespace
