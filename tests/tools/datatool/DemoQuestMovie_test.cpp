// The demo install's quest movie reads back through the client's scenario reader, and its
// curtain picture and voices are there.
#include "DemoQuestMovie.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fakes/LogCapture.h"
#include "framework/ObjectList.h"
#include "platform/gfx/image/ImageCodec.h"
#include "windows/status/quests/movie/CQuestPlay.h"

namespace {

namespace fs = std::filesystem;
namespace img = platform::gfx::image;

// Writes the movie, checks the files the scenario needs, then loads the scenario with the client's
// CQuestPlay and compares the parsed counts and texts.
TEST(DemoQuestMovie, TheScenarioPlaysAndItsFilesAreThere) {
    fakes::LogCapture scratch;
    const fs::path dir = scratch.Dir() / "demo";
    std::string error;
    ASSERT_TRUE(datatool::WriteQuestMovieDemo(dir.string(), &error)) << error;

    img::Image picture;
    EXPECT_EQ(img::LoadFromFile((dir / "datas/Scriptor/curtain.bmp").string(), img::LoadParams{},
                                &picture),
              img::Status::Ok);
    // A plain PCM WAV header takes 44 bytes, so a larger file has something beyond it. For a
    // missing file file_size throws, which also fails the test.
    for (const char* voice : {"demo_voice1.wav", "demo_voice2.wav"})
        EXPECT_GT(fs::file_size(dir / "datas/Scriptor/Sound" / voice), 44u) << voice;

    ResetObjectListForTests();
    {
        // The inner block ends the movie's life before the object list is reset for the second
        // time.
        CQuestPlay play;
        ASSERT_EQ(play.LoadScenario((dir / datatool::kDemoMovieScenario).string().c_str()), 1);
        EXPECT_EQ(play.totalTime, 12);
        ASSERT_EQ(play.actors.size(), 2u);
        EXPECT_EQ(play.actors[0]->waypoints.size(), 2u);
        EXPECT_EQ(play.actors[1]->waypoints.size(), 2u);
        EXPECT_EQ(play.cameraKeys.size(), 3u);
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(play.eventSeconds, (std::vector<int32_t>{0, 4, 8}));
        ASSERT_EQ(play.lines.size(), 2u);
        EXPECT_STREQ(play.lines[0].voice, "demo_voice1.wav");
        // The line break at the end is part of the parsed text.
        EXPECT_STREQ(play.lines[1].text, "Walk it well.\n");
        ASSERT_EQ(play.musicCues.size(), 1u);
        EXPECT_STREQ(play.musicCues[0].name, "bg1.mp3");
    }
    ResetObjectListForTests();
}

}  // namespace
