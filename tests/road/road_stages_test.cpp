// The whole road with the real client program: the entering script (scripts/enter-road.input)
// from the login screen through the server list and character select into the demo map, a click
// on the development server's walker that attacks it (its hit rises as a number), then a click on
// the terrain that walks the character. The script's "#shot" lines name the stages
// saved as pictures (as scripts/run saves them); the client's log gives the scene states in
// order, the server's log the game login, the world entry and the move requests, and each
// picture is drawn where its stage draws. Then the bad roads: each ends with its message and an
// orderly exit, and the log says why.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "DemoFight.h"
#include "DemoModels.h"
#include "RoadRun.h"
#include "WindowManagerClose.h"

namespace {

using roadrun::Count;
using roadrun::DifferentPercent;
using roadrun::DrawnPercent;
using roadrun::Find;
namespace fs = std::filesystem;
namespace img = platform::gfx::image;

constexpr uint32_t kClear = 0x202020;  // the pre-game screens' backdrop

// The best share (percent) of a number's glyph dots (of the demo's digit pictures) that a
// placement of it in the rectangle finds as the hit numbers' yellow: every placement of the
// number's top-left corner, dot size and digit pitch is tried.
int BestNumberMatch(const img::Image& frame, const std::vector<int>& digits, int x0, int y0,
                    int w, int h) {
    std::vector<uint8_t> ink(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t c = frame.Pixel32(uint32_t(x0 + x), uint32_t(y0 + y));
            ink[size_t(y) * w + x] =
                ((c >> 16) & 0xFF) > 150 && ((c >> 8) & 0xFF) > 150 && (c & 0xFF) < 120;
        }
    const int cells = 35 * static_cast<int>(digits.size());
    int best = 0;
    for (int dotTenths = 15; dotTenths <= 45; dotTenths += 1) {
        const float dot = dotTenths / 10.0f;
        for (float pitch = 5 * dot; pitch <= 8 * dot; pitch += 0.5f) {
            const int spanX = static_cast<int>(pitch * (digits.size() - 1) + 5 * dot) + 1;
            const int spanY = static_cast<int>(7 * dot) + 1;
            for (int oy = 0; oy + spanY < h; ++oy)
                for (int ox = 0; ox + spanX < w; ++ox) {
                    int same = 0;
                    for (size_t d = 0; d < digits.size(); ++d) {
                        const uint8_t* glyph = datatool::DigitGlyph(digits[d]);
                        for (int gy = 0; gy < 7; ++gy)
                            for (int gx = 0; gx < 5; ++gx) {
                                const int px = ox + int(d * pitch + (gx + 0.5f) * dot);
                                const int py = oy + int((gy + 0.5f) * dot);
                                const bool on = (glyph[gy] >> (4 - gx)) & 1;
                                same += ink[size_t(py) * w + px] == on;
                            }
                    }
                    best = std::max(best, same * 100 / cells);
                }
        }
    }
    return best;
}

using Road = roadrun::Run;

TEST_F(Road, FromTheLoginScreenIntoTheWorldAndAFewStepsOnIt) {
    const roadrun::ScriptPlan plan = roadrun::ReadScriptPlan(ENTER_INPUT);
    ASSERT_GT(plan.frames, 0) << "the script names the run's length";
    std::vector<std::string> stages;
    std::string shots = roadrun::ShotFrames(plan, install, &stages);
    ASSERT_EQ(stages, (std::vector<std::string>{"login", "servers", "select", "world", "attack",
                                                "notice", "walk", "looks", "zone", "chat",
                                                "flare", "party", "npc", "npc-shop", "inventory",
                                                "equip", "quest", "quests"}));
    // Ten frames in a row of the world before its picture, while nothing moves: the pond's
    // colour in them (below).
    for (int i = 0; i < 10; ++i)
        shots += std::to_string(940 + i) + "=" +
                 (install / ("pond-" + std::to_string(i) + ".png")).string() + ",";
    // The walker stands still where the script clicks it, as scripts/run starts it.
    const int port =
        StartServer({"--walker", "--walker-step-ms", "600000", "--npc-attack-ms", "4000", "--pet", "1"});
    ASSERT_GT(port, 0);
    ASSERT_EQ(RunClient(port, "test",
                        {"CLIENT_EXIT_AFTER_FRAMES=" + std::to_string(plan.frames),
                         std::string("CLIENT_INPUT=") + ENTER_INPUT,
                         "CLIENT_SCREENSHOT_FRAMES=" + shots}),
              0)
        << "the client did not end cleanly";
    StopServer();

    // The scene states in order: login, character select, loading, the world; each stage's
    // picture was saved once its scene was up.
    const std::string log = ClientLog();
    size_t at = 0;
    for (const char* step :
         {"Login Interface 성공", "shot-login.png : 1", "shot-servers.png : 1",
          "Select Interface 성공", "Char_Count = 1, Name = Hero", "shot-select.png : 1",
          "Start game", "Load Start", "Map Loading Success : 101",
          "time limit notice : 3426 1500001", "shot-world.png : 1", "first hit number : 105", "shot-attack.png : 1", "shot-notice.png : 1",
          // At the walk: the walker's look and state; at its end the own emote and mark, then
          // the move within the map. (The "walk" picture waits for the look and state only.)
          "look of 2999: weapon 0", "state list of 2999: job 1 level 12 grade 3",
          "item buff 2 of 2999 shown", "emote 5 of",
          "mark 1 of", "model scale 1.30 of 2999", "shot-looks.png : 1", "warp marker of",
          "shot-zone.png : 1",
          // The own line's greeting is a word of the guide links: it is underlined where its
          // row stands in the chat list.
          "Chat: own line back on channel 0", "Guide link 4 shown in a chat row at",
          "Shout banner: a line shown in full",
          "shot-chat.png : 1", "sun in view at", "shot-flare.png : 1",
          // The party stage: the walker joins, its row is pictured, a party line goes out.
          "Party join result : 1", "Party members : 1", "shot-party.png : 1",
          "Chat: own line back on channel 2",
          // The shopkeeper under the pointer, the click, the run to it and its talk asked for.
          "npc under the mouse : 10001", "npc talk asked : 1", "npc box 1 shown",
          "shot-npc.png : 1",
          // Its shop: the goods grid, a potion bought into the bag, the talk closed.
          "npc choice 1 granted", "npc shop 1 open", "shot-npc-shop.png : 1",
          "slot picked up : list 7 slot 0", "npc shop stock slot 0 : 4",
          "npc close request 1", "npc talk closed : 2, lock 0",
          // Tab opens the inventory; the sword carried onto the weapon slot is moved by the
          // server's answer.
          "inventory opened", "shot-inventory.png : 1", "slot picked up : list 1 slot 1",
          "item moved : list 1 slot 1 to list 0 slot 3", "shot-equip.png : 1",
          // The shopkeeper's second talk from beside her, her quest box, quest 3 offered and
          // accepted, the talk's end closing the pages, the board of the quests in progress.
          "npc talk asked : 1", "npc box 1 shown (talk 2)", "quest page shown : 4",
          "quest answer : 3 111 0", "quest detail state : quest offered",
          "quest answer : 3 21 1", "quest detail state : quest accepted", "shot-quest.png : 1",
          "quest pages closed by the talk's end", "quest page shown : 1", "shot-quests.png : 1",
          // The wheel over the open board is the board's.
          "quest page 1 took the wheel : -120", "Main loop ended : 0"}) {
        const size_t next = Find(log, step, at);
        ASSERT_NE(next, std::string::npos) << "missing after the step before: " << step;
        at = next;
    }
    const size_t walkShot = Find(log, "shot-walk.png : 1", Find(log, "state list of 2999"));
    EXPECT_NE(walkShot, std::string::npos) << "the walk picture after the walker's state";
    EXPECT_LT(walkShot, Find(log, "shot-looks.png : 1"));
    EXPECT_EQ(Find(log, "Disconnect dialog"), std::string::npos);
    // The effect registry: select fills it as it opens, before its stage is shown, and holds it
    // while it is shown; it is emptied after its last holder let go (select, as it closes for the
    // game) and before the game loads. The world's effect manager fills it again as the world
    // is entered, once, and gives it back only after the manager itself has gone.
    const char* kFill = "FX::CFXResource::GetInstance().InitializeResource();";
    const char* kRelease = "FX::CFXResource::GetInstance().ReleaseResources();";
    EXPECT_EQ(Count(log, kFill), 2);
    EXPECT_EQ(Count(log, kRelease), 2);
    const size_t fill = Find(log, kFill), release = Find(log, kRelease);
    EXPECT_LT(fill, Find(log, "shot-select.png : 1")) << "filled before the select stage";
    EXPECT_GT(release, Find(log, "select motion played : slot 0"))
        << "no release while select is shown";
    EXPECT_LT(release, Find(log, "Load Start")) << "select closed before the game loads";
    EXPECT_EQ(Count(log, "create EffectManager"), 1);
    const size_t worldFill = Find(log, kFill, release);
    EXPECT_LT(worldFill, Find(log, "create EffectManager"));
    EXPECT_LT(Find(log, "create EffectManager"),
              Find(log, "EffectManager holds the FX registry : 1 holder(s)"));
    const size_t managerGone = Find(log, "EffectManager released");
    ASSERT_NE(managerGone, std::string::npos);
    EXPECT_GT(Find(log, kRelease, release + 1), managerGone) << "the registry after the manager";
    EXPECT_GT(Find(log, "FX registry returned by the effect manager", managerGone),
              managerGone);

    // The server's side: the game login, the world entry (214, 100, 6), the client's ready
    // notice 224, then the move requests of the walk.
    const std::string slog = ServerLog();
    at = 0;
    for (const char* step :
         {"recv GAME_LOGIN (1)", "recv ENTER_WORLD (5)", "send MAP_ENTRY_REPLY (214)",
          "send CHARACTER_RECORDS (100)", "send GAMESTART_RESULT (6)", "entered the world as Hero",
          "walker: shown at corner 0", "(224)", "client ready on the map", "target=2999",
          "walker: attacked for 105", "recv MOVE (7)",
          "after the walk: walker look, state and item buff sent",
          "on arrival: emote and mark sent, the walker's size 130", "map move to", "recv CHAT (8)",
           "text=\"hello\"", "walker shouts",
          // The party stage: the invitation (48), the walker's join (53) and the lists (120).
          "party invitation 1: party 1 target 2999 (38 bytes)",
          "party join: Walker accepts (53 result 1)", "party members 2 (120)",
          "party line to Walker: hi walker",
          // The npc stage: the shopkeeper's talk.
          "npc talk 144 type 1 npc 1 -> 145 result 1",
          "npc choice 144 type 3 kind 1 npc 1 -> 145 granted with 3 goods at rate 110",
          "npc shop 146 action 1 item 1000000252 list 0 -> 147 bag slot 5",
          "npc shop stock 4 -> 16464", "npc talk 144 type 2 npc 1 -> 145 result 2",
          // The quest stage: the offer and its acceptance.
          "npc talk 144 type 1 npc 1 -> 145 result 1",
          "quest 131 quest 3 action 1 step 0 -> 132 result 111",
          "quest 131 quest 3 action 2 step 0 -> 132 result 21"}) {
        const size_t next = Find(slog, step, at);
        ASSERT_NE(next, std::string::npos) << "missing after the step before: " << step;
        at = next;
    }
    EXPECT_GE(Count(slog, "recv MOVE (7)"), 1);
    // The script's clicks on the HUD's bar, the gauge box and the mini map came first: they
    // moved nothing, so the first move is the run to the walker that the first click on him
    // picked (with no rest of the pointer on him before).
    const size_t firstMove = Find(slog, "recv MOVE (7)", Find(slog, "client ready on the map"));
    ASSERT_NE(firstMove, std::string::npos);
    EXPECT_NE(slog.substr(firstMove, slog.find('\n', firstMove) - firstMove).find("target=2999"),
              std::string::npos)
        << slog.substr(firstMove, slog.find('\n', firstMove) - firstMove);

    // Each picture differs from a blank frame where its stage draws.
    img::Image login, servers, select, world, attack, walk;
    ASSERT_TRUE(Shot(install / "shot-login.png", &login));
    ASSERT_TRUE(Shot(install / "shot-servers.png", &servers));
    ASSERT_TRUE(Shot(install / "shot-select.png", &select));
    ASSERT_TRUE(Shot(install / "shot-world.png", &world));
    ASSERT_TRUE(Shot(install / "shot-attack.png", &attack));
    ASSERT_TRUE(Shot(install / "shot-walk.png", &walk));
    // The PC-room benefit the server grants on entry: its button stands 25 pixels above the chat
    // box (64 x 32 at 0, 506), its caption drawn, before the world's picture.
    EXPECT_LT(Find(log, "pc room benefit button shown"), Find(log, "shot-world.png : 1"));
    EXPECT_NE(Find(log, "pc room benefit button at 0, 506"), std::string::npos);
    EXPECT_GT(roadrun::TextEdges(world, 0, 506, 64, 32), 20) << "the PC-room button's caption";
    // The monsters around the spawn show their demo textures in shot-world: the map's light
    // scales a solid texture's colour by one factor, so a lit pixel of it keeps the texture's
    // proportions (within the rounding), which neither the ground, the water, the sky nor the
    // flags have. The picture of the select scene, with no NPCs, has next to none of them.
    auto litTexturePixels = [](const img::Image& frame, uint32_t colour) {
        const int tr = (colour >> 16) & 0xFF, tg = (colour >> 8) & 0xFF, tb = colour & 0xFF;
        int n = 0;
        for (uint32_t y = 0; y < frame.height; ++y)
            for (uint32_t x = 0; x < frame.width; ++x) {
                const uint32_t c = frame.Pixel32(x, y);
                const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
                n += r >= 40 && std::abs(g * tr - r * tg) <= 2 * tr &&
                     std::abs(b * tr - r * tb) <= 2 * tr;
            }
        return n;
    };
    for (const auto& npc : datatool::DemoNpcModels()) {
        if (npc.number != 15002 && npc.number != 15003)
            continue;  // the archer's yellow and the caster's red (both stand in view)
        // The caster is on its long walk away from the spawn: how far it has gone by the picture
        // follows the server's clock, not the script's frames, so it shows smaller the longer the
        // entry took (about 300 pixels on a quiet machine, 250 on a loaded one).
        const int least = npc.number == 15003 ? 150 : 300;
        EXPECT_GT(litTexturePixels(world, npc.colour), least) << "npc " << npc.number;
        EXPECT_LT(litTexturePixels(select, npc.colour), 30) << "npc " << npc.number;
    }
    // The caster (10005) set out on its long walk at the entry and is still on it in
    // shot-world: its walk starts before the picture and ends after it.
    {
        const size_t walks = Find(log, "npc 10005 walks");
        const size_t shot = Find(log, "shot-world.png : 1");
        const size_t stands = Find(log, "npc 10005 stands after its walk");
        ASSERT_NE(walks, std::string::npos);
        ASSERT_NE(shot, std::string::npos);
        EXPECT_LT(walks, shot) << "the walk begins before shot-world";
        EXPECT_TRUE(stands == std::string::npos || stands > shot) << "still walking in shot-world";
    }
    EXPECT_GT(DrawnPercent(login, kClear, 256, 41, 512, 127), 95) << "the login title";
    EXPECT_GT(DrawnPercent(login, kClear, 453, 505, 126, 255), 95) << "the second password's keypad";
    EXPECT_GT(DrawnPercent(servers, kClear, 256, 371, 512, 397), 95) << "the server list";
    EXPECT_GT(DrawnPercent(select, kClear, 170, 260, 40, 40), 50) << "Hero in slot 0";
    // The bottom bar (512 x 64, centred, 30 above the screen's foot) shows its four buttons'
    // captions where the buttons lie, and no text left of them.
    auto whitish = [&](uint32_t x0, uint32_t y0, uint32_t w, uint32_t h) {
        int n = 0;
        for (uint32_t y = y0; y < y0 + h; ++y)
            for (uint32_t x = x0; x < x0 + w; ++x) {
                const uint32_t c = select.Pixel32(x, y);
                n += ((c >> 16) & 0xFF) > 220 && ((c >> 8) & 0xFF) > 220 && (c & 0xFF) > 220;
            }
        return n;
    };
    for (uint32_t bx : {76u, 172u, 278u, 374u})
        EXPECT_GT(whitish(256 + bx + 4, 674 + 16, 82, 24), 40) << "the caption at " << bx;
    EXPECT_EQ(whitish(256 + 6, 674 + 16, 64, 24), 0) << "nothing left of the buttons";
    // Slot 2 is empty: only the scene's backdrop shows there, where slot 0 shows Hero over it.
    int differ = 0, all = 0;
    for (uint32_t y = 260; y < 300; y += 4)
        for (uint32_t x = 0; x < 40; x += 4, ++all)
            differ += (select.Pixel32(170 + x, y) & 0x00FFFFFFu) !=
                      (select.Pixel32(620 + x, y) & 0x00FFFFFFu);
    EXPECT_GT(differ * 100, all * 50) << "slot 2 shows what slot 0 shows";
    // Mira (slot 1) wears the costume, which takes the place of her trousers and shoes: she
    // stands whole, her legs down to the floor where the empty slot 2 shows the backdrop.
    differ = all = 0;
    for (uint32_t y = 400; y < 500; y += 4)
        for (uint32_t x = 0; x < 40; x += 4, ++all)
            differ += (select.Pixel32(385 + x, y) & 0x00FFFFFFu) !=
                      (select.Pixel32(605 + x, y) & 0x00FFFFFFu);
    EXPECT_GT(differ * 100, all * 80) << "Mira's legs";
    // Hero's coat glows: the glow's flat green (a hue nothing else in the demo has) shows around
    // slot 0's character, and neither in slot 2 nor on the login screen.
    auto glowPixels = [](const img::Image& frame, uint32_t x0, uint32_t y0, uint32_t w,
                         uint32_t h) {
        int n = 0;
        for (uint32_t y = y0; y < y0 + h && y < frame.height; ++y)
            for (uint32_t x = x0; x < x0 + w && x < frame.width; ++x) {
                const uint32_t c = frame.Pixel32(x, y);
                n += ((c >> 16) & 0xFF) <= 16 && ((c >> 8) & 0xFF) >= 200 && (c & 0xFF) <= 16;
            }
        return n;
    };
    EXPECT_GT(glowPixels(select, 90, 120, 200, 380), 40) << "the glow on Hero";
    EXPECT_EQ(glowPixels(select, 540, 120, 200, 380), 0) << "no glow in the empty slot";
    EXPECT_EQ(glowPixels(login, 0, 0, login.width, login.height), 0) << "no glow at login";
    EXPECT_EQ(Count(log, "select item effect 10300001 part 0 of Hero"), 1);
    // The walk's click on the ground leaves the destination marker where it sent the character:
    // the decal's flat magenta (a hue nothing else in the demo has) added to the ground round
    // the character's feet, and none of it before the first click.
    auto markerPixels = [](const img::Image& frame) {
        int n = 0;
        for (uint32_t y = 250; y < 500; ++y)
            for (uint32_t x = 200; x < 700; ++x) {
                const uint32_t c = frame.Pixel32(x, y);
                n += ((c >> 16) & 0xFF) >= 240 && (c & 0xFF) >= 240 && ((c >> 8) & 0xFF) <= 200;
            }
        return n;
    };
    EXPECT_GT(markerPixels(walk), 500) << "the marker at the clicked point";
    EXPECT_EQ(markerPixels(world), 0) << "no marker before the first click";
    // In the world the coat glows on the own character too: the same green in the middle of
    // the picture, where the character stands, once the world's effect manager gave the glow.
    EXPECT_GE(Count(log, "item glow 10300001 part 0 of Hero"), 1);
    EXPECT_GT(glowPixels(world, 400, 250, 224, 230), 400) << "the glow on the own character";
    EXPECT_GE(Count(log, "select item effect drawn : slot 0"), 1);
    // The seeded coat and trousers are two pieces of the demo's set 100: the own character
    // wears its first step.
    EXPECT_GE(Count(log, "set item effect of Hero : side 1"), 1);
    // The smith's plate over the water: a level-30 NPC for the level-12 own character is named
    // in red (0xE63232 at alpha 200); no red of that kind elsewhere on the water.
    auto plateRed = [](const img::Image& frame, uint32_t x0, uint32_t y0, uint32_t w,
                       uint32_t h) {
        int n = 0;
        for (uint32_t y = y0; y < y0 + h; ++y)
            for (uint32_t x = x0; x < x0 + w; ++x) {
                const uint32_t c = frame.Pixel32(x, y);
                const uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
                n += r > 150 && g < 80 && b < 80;
            }
        return n;
    };
    EXPECT_GT(plateRed(world, 600, 440, 260, 40), 40) << "the smith's plate in its level colour";
    EXPECT_EQ(plateRed(world, 600, 560, 260, 40), 0) << "the water below it";
    // The own pet (--pet 1: body kind 4, the demo's pink) stands beside the character in the
    // world: the pink of its texture under the world's light (a hue nothing else in the demo
    // has, the walk's magenta marker included) about the character. It asked to move (7) as it
    // set off after the character, and the server granted it. (The walk's picture waits for the
    // walker's look and state, not for the character's arrival, so where the following pet is
    // in it depends on the machine's speed: it is not looked for there.)
    auto petPixels = [](const img::Image& frame) {
        int n = 0;
        for (uint32_t y = 250; y < 620; ++y)
            for (uint32_t x = 280; x < 740; ++x) {
                const uint32_t c = frame.Pixel32(x, y);
                const float r = float((c >> 16) & 0xFF), g = float((c >> 8) & 0xFF),
                            b = float(c & 0xFF);
                n += r >= 60 && g >= 0.62f * r && g <= 0.69f * r && b >= 0.76f * r &&
                     b <= 0.84f * r;
            }
        return n;
    };
    EXPECT_GT(petPixels(world), 1000) << "the pet beside the character";
    EXPECT_LT(Find(log, "NEW PET 40002"), Find(log, "shot-world.png : 1"));
    EXPECT_NE(Find(log, "pet request 7 (46 bytes)", Find(log, "shot-world.png : 1")),
              std::string::npos);
    EXPECT_NE(Find(slog, "pet move 7 kind 100", Find(slog, "client ready on the map")),
              std::string::npos);
    for (const img::Image* frame : {&world, &walk}) {
        const uint32_t sky = frame->Pixel32(512, 2);  // above the hills: the clear colour
        EXPECT_GT(DrawnPercent(*frame, sky, 100, 200, 300, 200), 95) << "terrain, left";
        EXPECT_GT(DrawnPercent(*frame, sky, 600, 200, 200, 200), 95) << "terrain, right";
        EXPECT_GT(DrawnPercent(*frame, sky, 0, 728, 1024, 36), 95) << "the HUD's bar";
        // The character stands in the middle, lit by the world: its coat is not black.
        const uint32_t coat = frame->Pixel32(512, 350);
        EXPECT_GT(((coat >> 16) & 0xFF) + ((coat >> 8) & 0xFF) + (coat & 0xFF), 0x60u)
            << std::hex << coat;
    }
    // The status box (moved to 1, 1 by the HUD's layout) shows the server's gauges: life 750 of
    // 1,000 at the entry and 600 after the first step, energy 300 of 600, stamina 200 of 800,
    // and the level 12; the experience bar along the bar's top edge goes from 4,000 to 4,500 of
    // 10,000. Each fill is lighter than the box behind it: its edge is where the row darkens.
    auto bright = [](uint32_t c) { return ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF); };
    auto fillEdge = [&](const img::Image& frame, uint32_t y, uint32_t x0, uint32_t x1) {
        uint32_t x = x0;
        while (x < x1 && bright(frame.Pixel32(x, y)) > 500)
            ++x;
        return static_cast<int>(x);
    };
    struct Fill {
        const char* what;
        uint32_t y, x0, x1;
        int world, walk;  // the edge's x in each picture
    };
    const Fill fills[] = {
        {"life", 5, 20, 150, 1 + 13 + 97, 1 + 13 + 78},
        {"energy", 19, 20, 150, 1 + 13 + 65, 1 + 13 + 65},
        {"stamina", 34, 20, 150, 1 + 13 + 32, 1 + 13 + 32},
        {"experience", 720, 10, 1024, 409, 460},
    };
    for (const Fill& f : fills) {
        EXPECT_NEAR(fillEdge(world, f.y, f.x0, f.x1), f.world, 3) << f.what << " in the world";
        EXPECT_NEAR(fillEdge(walk, f.y, f.x0, f.x1), f.walk, 3) << f.what << " after the step";
    }
    for (const img::Image* frame : {&world, &walk}) {
        int text = 0;  // the level's digits, lighter than the box
        for (uint32_t y = 8; y < 21; ++y)
            for (uint32_t x = 155; x < 177; ++x)
                text += bright(frame->Pixel32(x, y)) > 450;
        EXPECT_GT(text, 15) << "the level text";
    }

    // The buff panel (its frame at (1024 - 195, 768 - 53 - 384)): the premium benefit's icon
    // in slot 0 at (146, 335) of the frame, the skill buff's in slot 1 at (146, 298), each
    // drawn as its picture in the demo install; the skill's countdown shade covers the icon
    // from its left edge and ends further left after the walk; the walk's picture also shows
    // the server's debuff (5440, kind 2) in slot 0 of the debuff list at (674 + 146, 30 + 2).
    const fs::path pictures = install / "datas" / "interface";
    auto matchPercent = [&](const img::Image& frame, const fs::path& file, uint32_t x0,
                            uint32_t y0, uint32_t fromColumn, uint32_t toColumn = 28) {
        img::Image picture;
        img::ImageInfo info;
        if (img::DecodeFromFile(file.string(), &picture, &info) != img::Status::Ok)
            return -1;
        int same = 0, all = 0;
        for (uint32_t y = 4; y < 28 && y < picture.height; ++y)
            for (uint32_t x = fromColumn; x < toColumn && x < picture.width; ++x, ++all) {
                const uint32_t a = frame.Pixel32(x0 + x, y0 + y), b = picture.Pixel32(x, y);
                bool close = true;
                for (int shift : {0, 8, 16})
                    close = close && std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) < 32;
                same += close;
            }
        return all ? same * 100 / all : 0;
    };
    const uint32_t buffX = 1024 - 195 + 146, benefitY = 768 - 53 - 384 + 335,
                   skillY = 768 - 53 - 384 + 298;
    EXPECT_GT(matchPercent(world, pictures / "ITEM" / "1008000029.d2s", buffX, benefitY, 4), 80)
        << "the benefit icon in the buff panel";
    // The skill's countdown shade darkens the icon and shrinks from the right: after the walk
    // some of the icon's columns are lit that were shaded at the entry, none is shaded that was
    // lit, and where the shade left, the skill's picture (under its round frame) shows as it is.
    auto columnBright = [&](const img::Image& frame, uint32_t x) {
        int sum = 0;
        for (uint32_t y = 4; y < 28; ++y)
            sum += static_cast<int>(bright(frame.Pixel32(buffX + x, skillY + y)));
        return sum;
    };
    int lit = 0, darkened = 0;
    uint32_t firstLit = 31;
    for (uint32_t x = 1; x < 31; ++x) {
        const int before = columnBright(world, x), after = columnBright(walk, x);
        if (after * 10 > before * 13) {
            ++lit;
            firstLit = std::min(firstLit, x);
        }
        darkened += before * 10 > after * 13;
    }
    EXPECT_GT(lit, 0) << "the shade moved on";
    EXPECT_EQ(darkened, 0) << "the shade never grows back";
    EXPECT_GT(std::max(matchPercent(walk, pictures / "SKILL" / "5001.d2s", buffX, skillY,
                                    firstLit, 32),
                       matchPercent(walk, pictures / "SKILL" / "Buff_Round.D2S", buffX, skillY,
                                    firstLit, 32)),
              80)
        << "the skill buff's icon where the shade left it";
    EXPECT_GT(DifferentPercent(world, walk, 674 + 146 + 4, 32 + 4, 24, 24), 50)
        << "the debuff icon appeared in the debuff list";
    EXPECT_GT(matchPercent(walk, pictures / "DATA" / "deburp_yellow.bmp", 674 + 146, 32, 4), 80)
        << "the server's debuff in the debuff list";

    // The attack: the server's 105 rises over the walker as yellow digits, in the middle of the
    // screen where the world's picture (the same shop sign over the character, no walker there)
    // has none of that yellow. (The pet's caption beside the character is yellow too, but drawn
    // at alpha 200 over the grass it stays below the digits' full yellow.)
    auto yellow = [](const img::Image& frame) {
        int n = 0;
        for (uint32_t y = 150; y < 350; ++y)
            for (uint32_t x = 400; x < 700; ++x) {
                const uint32_t c = frame.Pixel32(x, y);
                n += ((c >> 16) & 0xFF) > 220 && ((c >> 8) & 0xFF) > 220 && (c & 0xFF) < 80;
            }
        return n;
    };
    EXPECT_GT(yellow(attack), yellow(world) + 100) << "the hit number over the walker";
    // And it reads "105": somewhere over the walker the three digits' 5 x 7 glyphs, as the
    // demo's digit pictures draw them, lie side by side, each dot yellow or not as its glyph
    // says (a number hidden behind the models or blurred by overlapping digits does not match).
    EXPECT_GE(BestNumberMatch(attack, {1, 0, 5}, 420, 150, 260, 220), 95)
        << "percent of the glyphs' dots of 105 found";
    EXPECT_LT(BestNumberMatch(world, {1, 0, 5}, 420, 150, 260, 220), 80)
        << "the picture before the hit has no 105";
    // The hit mark: the demo's white star plays at the struck walker's chest, just below the
    // number (its model is added to the frame, so its blades are near white over the walker and
    // the grass); the world's picture has nothing white there.
    auto white = [](const img::Image& frame) {
        int n = 0;
        for (uint32_t y = 285; y < 350; ++y)
            for (uint32_t x = 480; x < 610; ++x) {
                const uint32_t c = frame.Pixel32(x, y);
                n += ((c >> 16) & 0xFF) > 220 && ((c >> 8) & 0xFF) > 220 && (c & 0xFF) > 220;
            }
        return n;
    };
    EXPECT_GT(white(attack), white(world) + 80) << "the hit mark beside the number";
    // The pond (the blue below and right of the character) keeps its colour from frame to
    // frame: each of the ten frames' mean colour there lies within a small band of the first's
    // (its ripples move, so a small part of it lightens and darkens as they pass; a white frame
    // lifts the red by more than a hundred).
    auto meanColour = [](const img::Image& frame, int channel) {
        long sum = 0, n = 0;
        for (uint32_t y = 440; y < 700; y += 2)
            for (uint32_t x = 600; x < 1000; x += 2, ++n)
                sum += (frame.Pixel32(x, y) >> (8 * channel)) & 0xFF;
        return static_cast<int>(sum / n);
    };
    int first[3] = {};
    for (int i = 0; i < 10; ++i) {
        img::Image pond;
        ASSERT_TRUE(Shot(install / ("pond-" + std::to_string(i) + ".png"), &pond));
        for (int ch = 0; ch < 3; ++ch) {
            if (i == 0)
                first[ch] = meanColour(pond, ch);
            EXPECT_NEAR(meanColour(pond, ch), first[ch], 16) << "frame " << i << " channel " << ch;
        }
    }
    EXPECT_GT(first[0], first[2] + 40) << "blue water (blue over red)";
    // The camera follows the character, so the walk moves the ground under it.
    EXPECT_GT(DifferentPercent(world, walk, 0, 100, 1024, 560), 20) << "the ground moved";
    // The move within the map puts the character somewhere else: the ground under it changes
    // again.
    img::Image zone;
    ASSERT_TRUE(Shot(install / "shot-zone.png", &zone));
    EXPECT_GT(DifferentPercent(walk, zone, 0, 100, 1024, 560), 20) << "the new place";

    // Turned east at the map's edge, the sun's disc shows above the land: a wide spot of near
    // white, which the chat picture (looking north) has nowhere. (The turn may run a frame past
    // the point the log names, so the whole upper part of the picture is searched.)
    img::Image chat, flare;
    ASSERT_TRUE(Shot(install / "shot-chat.png", &chat));
    ASSERT_TRUE(Shot(install / "shot-flare.png", &flare));
    auto sunlit = [](const img::Image& frame, int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const uint32_t c = frame.Pixel32(uint32_t(x), uint32_t(y));
                n += ((c >> 16) & 0xFF) > 240 && ((c >> 8) & 0xFF) > 240 && (c & 0xFF) > 200;
            }
        return n;
    };
    EXPECT_GT(sunlit(flare, 0, 0, 1024, 500), 15000) << "the sun's disc";
    EXPECT_LT(sunlit(chat, 0, 0, 1024, 500), 2000) << "no sun looking away from it";

    // The inventory stands at its saved place (500, 50) over the world; the sword leaves bag
    // slot 1 (582, 341) for the weapon slot (536, 138).
    img::Image inventory, equip;
    ASSERT_TRUE(Shot(install / "shot-inventory.png", &inventory));
    ASSERT_TRUE(Shot(install / "shot-equip.png", &equip));
    EXPECT_GT(DifferentPercent(flare, inventory, 500, 50, 280, 445), 50) << "the window";
    EXPECT_GT(DifferentPercent(inventory, equip, 536, 138, 32, 32), 20) << "the weapon slot";
    EXPECT_GT(DifferentPercent(inventory, equip, 582, 341, 32, 32), 20) << "the bag slot";

    // The detail page (at (128, 124)) holds the offer's words in its text area (661, 213), and
    // the board of the quests in progress stands over the world.
    img::Image quest, quests;
    ASSERT_TRUE(Shot(install / "shot-quest.png", &quest));
    ASSERT_TRUE(Shot(install / "shot-quests.png", &quests));
    EXPECT_GT(DifferentPercent(equip, quest, 128, 124, 700, 500), 50) << "the detail page";
    EXPECT_GT(roadrun::TextEdges(quest, 661, 213, 214, 40), 60) << "the offer's words";
    // Quest 3's two reward items in the first two of the page's five reward slots (535 + 44 k,
    // 368); the third stays empty.
    EXPECT_GT(roadrun::TextEdges(quest, 663, 492, 32, 32), 20) << "the first reward";
    EXPECT_GT(roadrun::TextEdges(quest, 707, 492, 32, 32), 20) << "the second reward";
    EXPECT_LT(roadrun::TextEdges(quest, 751, 492, 32, 32), 5) << "no third reward";
    EXPECT_GT(DifferentPercent(equip, quests, 390, 135, 240, 500), 50) << "the board";
}

// A road that goes wrong ends with its message on the screen and an orderly exit, and the
// client's log says why.
// The same road with every held key tapped within one frame (as a quick hand does at the frame
// rates of a software renderer): each tap still reaches its window, so the road reaches every
// stage the held keys reach, in the same order.
TEST_F(Road, TheRoadReachesItsStagesWithEveryKeyTappedWithinAFrame) {
    const roadrun::ScriptPlan plan = roadrun::ReadScriptPlan(ENTER_INPUT);
    ASSERT_GT(plan.frames, 0);
    const std::string held = programs::ReadFile(ENTER_INPUT);
    const std::string tapped = roadrun::TapsWithinAFrame(held);
    ASSERT_NE(held, tapped) << "the road holds keys over frames";
    const fs::path script = install / "taps.input";
    std::ofstream(script) << tapped;
    std::vector<std::string> stages;
    const std::string shots = roadrun::ShotFrames(plan, install, &stages);
    const int port =
        StartServer({"--walker", "--walker-step-ms", "600000", "--npc-attack-ms", "4000", "--pet", "1"});
    ASSERT_GT(port, 0);
    ASSERT_EQ(RunClient(port, "test",
                        {"CLIENT_EXIT_AFTER_FRAMES=" + std::to_string(plan.frames),
                         "CLIENT_INPUT=" + script.string(), "CLIENT_SCREENSHOT_FRAMES=" + shots}),
              0)
        << "the client did not end cleanly";
    StopServer();
    const std::string log = ClientLog();
    std::vector<std::string> steps;
    for (const std::string& stage : stages) {
        // The keys' own stages: Tab opens the inventory after the shop's talk closed it,
        // Ctrl+Q the board of the quests after the talk's end closed the quest pages.
        if (stage == "inventory")
            steps.insert(steps.end(), {"npc talk closed : 2, lock 0", "inventory opened"});
        if (stage == "equip")
            steps.push_back("slot picked up : list 1 slot 1");
        if (stage == "quests")
            steps.insert(steps.end(),
                         {"quest pages closed by the talk's end", "quest page shown : 1"});
        steps.push_back("shot-" + stage + ".png : 1");
    }
    steps.push_back("Main loop ended : 0");
    size_t at = 0;
    for (const std::string& step : steps) {
        const size_t next = Find(log, step, at);
        ASSERT_NE(next, std::string::npos) << "missing after the step before: " << step;
        at = next;
    }
    EXPECT_EQ(Count(log, "gave up waiting"), 0) << "every wait of the road was met";
}

TEST_F(Road, BadRoadsEndWithTheirMessage) {
    // The login box's OK (the message box centred, its OK at 94, 167) pressed where the
    // password entry's own OK does not lie under it.
    const std::string wrongThreeTimes =
        "120 text 111111\n125 key Return\n160 click 512 428\n"
        "200 text 222222\n205 key Return\n240 click 512 428\n"
        "280 text 333333\n285 key Return\n";
    struct Case {
        const char* name;
        const char* password;
        std::string input;  // a file path, or the script itself when it holds a newline
        int frames;
        std::vector<std::string> server;
        std::vector<std::string> logged;  // in order
        const char* serverLogged;
        uint32_t box[4];   // where the message shows: x, y, width, height
        uint32_t text[4];  // where its text lies inside the box
    };
    const Case cases[] = {
        {"a wrong password", "wrong", "", 200, {}, {"login message: kind 2, code 9, text 47"},
         "login refused", {380, 280, 460, 210}, {367, 309, 287, 114}},
        {"a wrong second password three times", "test", wrongThreeTimes, 330, {},
         {"second password refused: text 2013, failure 1",
          "second password refused: text 2013, failure 2",
          "second password refused: text 2013, failure 3"},
         "second password wrong, failure 3", {380, 280, 460, 210}, {367, 309, 287, 114}},
        {"the game connection closes during the entry", "test", ENTER_INPUT, 900,
         {"--bad-road", "close-on-entry"},
         {"Start game", "Game connection closed by the server (error 0)",
          "Disconnect dialog : reason 2", "Disconnect dialog : text 209, 210"},
         "recv ENTER_WORLD (5)", {380, 110, 460, 220}, {261, 145, 287, 114}},
        {"the world entry's character records are cut short", "test", ENTER_INPUT, 900,
         {"--bad-road", "truncated-entry"},
         {"Start game", "UserGameinUser: 0 of 1 records in 10 bytes",
          "GAMESTART_Failed!!: no own character from the world entry",
          "Disconnect dialog : reason 2", "Disconnect dialog : text 209, 210"},
         "send CHARACTER_RECORDS (100)", {380, 110, 460, 220}, {261, 145, 287, 114}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string input = c.input;
        if (input.find('\n') != std::string::npos) {
            const fs::path file = install / "road.input";
            std::ofstream(file) << input;
            input = file.string();
        }
        std::error_code ec;
        fs::remove(install / "client" / "log2.txt", ec);
        fs::remove(install / "devserver.log", ec);
        const fs::path shot = install / "shot-end.png";
        fs::remove(shot, ec);
        const int port = StartServer(c.server);
        ASSERT_GT(port, 0);
        std::vector<std::string> env = {"CLIENT_EXIT_AFTER_FRAMES=" + std::to_string(c.frames),
                                        "CLIENT_SCREENSHOT=" + shot.string()};
        if (!input.empty())
            env.push_back("CLIENT_INPUT=" + input);
        EXPECT_EQ(RunClient(port, c.password, env), 0) << "the client did not end cleanly";
        StopServer();
        const std::string log = ClientLog();
        size_t at = 0;
        for (const std::string& step : c.logged) {
            const size_t next = Find(log, step, at);
            EXPECT_NE(next, std::string::npos) << "missing after the step before: " << step;
            if (next != std::string::npos)
                at = next;
        }
        EXPECT_NE(Find(log, "Main loop ended : 0", at), std::string::npos);
        EXPECT_NE(Find(ServerLog(), c.serverLogged), std::string::npos) << c.serverLogged;
        img::Image frame;
        if (Shot(shot, &frame)) {
            const uint32_t clear = frame.Pixel32(2, 2 + 200);  // beside every window
            EXPECT_GT(DrawnPercent(frame, clear, c.box[0], c.box[1], c.box[2], c.box[3]), 95)
                << "the message";
            // The box shows its text, not only its picture.
            EXPECT_GT(roadrun::TextEdges(frame, c.text[0], c.text[1], c.text[2], c.text[3]), 60)
                << "the message's text";
        }
        if (HasFailure())
            return;
    }
}

}  // namespace

namespace {

// Ctrl-C or SIGTERM in the world ends the client as closing its window does: it saves the
// per-user files, closes the game connection (the server logs it) and returns the code of an
// orderly end, within a bounded time.
TEST_F(Road, ASignalInTheWorldEndsTheClientInOrder) {
    const int port = StartServer({"--walker", "--walker-step-ms", "600000"});
    ASSERT_GT(port, 0);
    std::error_code ec;
    fs::remove(install / "client" / "TRpos.cfg", ec);
    // A run that would not end by itself before the signal.
    const pid_t pid = StartClient(port, "test",
                                  {"CLIENT_EXIT_AFTER_FRAMES=100000",
                                   std::string("CLIENT_INPUT=") + ENTER_INPUT});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitForServerLog("client ready on the map", roadrun::kClientBoundMs))
        << "the client did not reach the world";
    // The window's close button is disabled: the window manager's request is refused, the client
    // plays on, and only the signal ends it.
    ASSERT_TRUE(roadrun::AskWindowToClose(pid)) << "no window of the client on the display";
    // While it runs, the client logs to log_<pid>.txt (log2.txt is its copy at the end).
    const fs::path runningLog = install / "client" / ("log_" + std::to_string(pid) + ".txt");
    bool refused = false;
    for (int waited = 0; !refused && waited < 30000; waited += 100) {
        refused = programs::ReadFile(runningLog).find("close refused, the close button is "
                                                      "disabled") != std::string::npos;
        if (!refused)
            ::usleep(100 * 1000);
    }
    EXPECT_TRUE(refused) << "the close request did not reach the window";
    ASSERT_EQ(::waitpid(pid, nullptr, WNOHANG), 0) << "the close button ended the client";
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    EXPECT_EQ(roadrun::WaitForExit(pid, 60000), 0) << "no orderly end after SIGTERM";
    StopServer();
    const std::string log = ClientLog();
    EXPECT_NE(Find(log, "WM_CLOSE : signal 15"), std::string::npos);
    EXPECT_NE(Find(log, "Main loop ended : 0"), std::string::npos);
    EXPECT_EQ(Find(log, "Frames shown"), std::string::npos) << "it ended by the frame count";
    const std::string slog = ServerLog();
    EXPECT_NE(Find(slog, "closed:", Find(slog, "client ready on the map")), std::string::npos)
        << "the game connection closed";
    EXPECT_TRUE(fs::exists(install / "client" / "TRpos.cfg")) << "the window positions";
    bool shortcuts = false;
    for (const auto& e : fs::directory_iterator(install / "client"))
        shortcuts = shortcuts || (e.path().extension() == ".scs" &&
                                  e.path().filename().string().rfind("Hero", 0) == 0);
    EXPECT_TRUE(shortcuts) << "Hero's shortcut file";
}

}  // namespace

namespace {

// Typing keeps its order: a Tab moves the typing to the password field before the letters typed
// right behind it (in the same frame) arrive, and a click in a field moves the typing there (the
// account's first letters stay in it while the password is typed), so the server gets the
// account as typed.
TEST_F(Road, TheLettersGoToTheFieldATabOrAClickChose) {
    struct Case {
        const char* what;
        const char* script;
    };
    // The login box (300 x 256) lies at (362, 421): the account field at (420, 494), the
    // password field at (420, 555), each 106 x 12.
    const Case cases[] = {
        {"a Tab", "60 wait Login Interface\n"
                  "70 text TEST\n"
                  "70 key Tab\n"
                  "70 text test\n"
                  "80 key Return\n"
                  "90 wait second password entry shown\n"},
        {"clicks", "60 wait Login Interface\n"
                   "70 text TE\n"
                   "72 down 470 560\n"
                   "74 up 470 560\n"
                   "76 text test\n"
                   "78 down 470 499\n"
                   "80 up 470 499\n"
                   "82 text ST\n"
                   "84 key Return\n"
                   "94 wait second password entry shown\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path script = install / "typing.input";
        std::ofstream(script) << c.script;
        fs::remove(install / "devserver.log");  // each case reads its own server's log
        const int port = StartServer();
        ASSERT_GT(port, 0);
        const pid_t pid = StartClient(port, nullptr,
                                      {"CLIENT_EXIT_AFTER_FRAMES=150",
                                       "CLIENT_INPUT=" + script.string()});
        ASSERT_GT(pid, 0);
        EXPECT_EQ(roadrun::WaitForExit(pid, roadrun::kClientBoundMs), 0);
        StopServer();
        const std::string slog = ServerLog();
        EXPECT_NE(Find(slog, "account=\"TEST\""), std::string::npos) << "the account as typed";
        EXPECT_NE(Find(slog, "login accepted: TEST"), std::string::npos) << "and the password";
    }
}

}  // namespace
