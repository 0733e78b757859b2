// The demo install's effect folder read back by the client's readers: every script through the
// script grammar (each written line reaches the kind once, in order), every texture decodes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "DemoEffects.h"
#include "effect/FxScript.h"
#include "fakes/LogCapture.h"
#include "platform/base/DebugOutput.h"
#include "platform/gfx/image/ImageCodec.h"

namespace {

namespace img = platform::gfx::image;

struct EveryKeyword : FxScriptKind {
    explicit EveryKeyword(std::string h) : header(std::move(h)) {}
    const char* Header() const override { return header.c_str(); }
    bool Keyword(const FxScriptLine& line) override {
        keywords.emplace_back(line.Keyword());
        return true;
    }
    std::string header;
    std::vector<std::string> keywords;
};

}  // namespace

TEST(DemoEffects, ScriptsAndTexturesReadBack) {
    fakes::LogCapture scratch;
    const std::filesystem::path dir = scratch.Dir() / "demo";
    std::string error;
    ASSERT_TRUE(datatool::WriteDemoEffects(dir.string(), &error)) << error;
    const auto scripts = datatool::DemoEffectScripts();
    ASSERT_GE(scripts.size(), 2u);
    for (const auto& s : scripts) {
        SCOPED_TRACE(s.path);
        EveryKeyword kind(s.fields.header);
        platform::base::ClearDebugOutput();
        EXPECT_EQ(ReadFxScript((dir / s.path).string().c_str(), kind), FxScriptResult::kLoaded);
        EXPECT_TRUE(platform::base::DebugOutputLines().empty());
        ASSERT_EQ(kind.keywords.size(), s.fields.lines.size());
        for (size_t i = 0; i < kind.keywords.size(); ++i)
            EXPECT_EQ(kind.keywords[i], s.fields.lines[i].keyword);
    }
    int dxt = 0, bmp = 0;
    for (const std::string& t : datatool::DemoEffectTextures()) {
        SCOPED_TRACE(t);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(img::ReadImageFile((dir / t).string(), &bytes));
        img::Image picture;
        img::ImageInfo info;
        EXPECT_EQ(img::LoadFromMemory(bytes.data(), bytes.size(), img::LoadParams{}, &picture, &info),
                  img::Status::Ok);
        const bool inModels = t.find("/amd/") != std::string::npos;
        dxt += t.ends_with(".dxt") && !inModels;
        bmp += t.ends_with(".bmp") && inModels;
    }
    EXPECT_GE(dxt, 2) << "a few .dxt in the effect folder";
    EXPECT_EQ(bmp, 1);
}
