// The demo install as the slot objects read it: every item, martial art, technique and skill of
// its tables builds its object with its record and its icon, and the overlays load, with no
// line about a missing record or picture.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <set>

#include "Demo.h"
#include "SlotFixture.h"
#include "framework/Log.h"
#include "platform/fs/FileSystem.h"
#include "platform/gfx/image/ImageCodec.h"
#include "windows/slots/MugongClass.h"
#include "windows/slots/QuickClass.h"

namespace slottest {
namespace {

namespace img = platform::gfx::image;

// Serves the pictures of the install folder at their sizes (game paths start at the client
// folder, one below the install).
class InstallShell : public fakes::FakeUiShell {
public:
    explicit InstallShell(std::filesystem::path root) : root_(std::move(root)) {}
    rozu::cTexture* LoadInterfaceTexture(const char* path, bool cache) override {
        std::string game = path ? path : "";
        if (game.rfind("..\\", 0) == 0)
            game = (root_ / game.substr(3)).string();
        if (path && !served_.count(path)) {
            img::Image picture;
            img::ImageInfo info;
            if (img::DecodeFromFile(platform::fs::ResolvePath(game), &picture, &info) ==
                img::Status::Ok) {
                AddImage(path, info.width, info.height);
                served_.insert(path);
            }
        }
        return FakeUiShell::LoadInterfaceTexture(path, cache);
    }

private:
    std::filesystem::path root_;
    std::set<std::string> served_;
};

class DemoSlots : public SlotTest {};

TEST_F(DemoSlots, EveryDemoIdBuildsItsObjectWithItsRecordAndIcon) {
    const std::filesystem::path root = log.Dir() / "install";
    std::string error;
    ASSERT_TRUE(datatool::BuildDemo(DATATOOL_SOURCES_DIR, root.string(), &error)) << error;
    // The tables are read from the working directory: the client folder's files are taken
    // there, and the pictures from the install's datas folder.
    for (const auto& e : std::filesystem::directory_iterator(root / "client"))
        if (e.is_regular_file())
            std::filesystem::copy_file(e.path(), e.path().filename(),
                                       std::filesystem::copy_options::overwrite_existing);
    ResetGameData();
    LoadGameDataTables();
    InstallShell install(root);

    int items = 0, arts = 0, techniques = 0, skills = 0;
    for (const ItemRecord& r : GameData().items) {
        if (r.Id() == 0)
            continue;
        SCOPED_TRACE(r.Id());
        ++items;
        std::unique_ptr<ItemClass> o(ItemClass::ItemClassFromId(r.Id(), 1, 1, 0));
        EXPECT_GE(o->recordIndex, 0);
        EXPECT_NE(o->icon, nullptr);
        o->ResetItem(r.Id(), 1);
        EXPECT_NE(o->miniIcon, nullptr);
        const std::string premium =
            "..\\datas\\interface\\ITEM\\" + std::to_string(r.Id()) + "_PC.d2s";
        EXPECT_NE(install.LoadInterfaceTexture(premium.c_str(), true), nullptr);
        EXPECT_NE(o->timeOverlay, nullptr);
        EXPECT_NE(o->ungsinguOverlay, nullptr);
    }
    for (const MugongRecord& r : GameData().mugongs) {
        if (r.Id() == 0)
            continue;
        SCOPED_TRACE(r.Id());
        ++arts;
        std::unique_ptr<MugongClass> art(MugongClass::MugongClassFromId(static_cast<int32_t>(r.Id())));
        EXPECT_EQ(art->itemId, r.Id());
        EXPECT_NE(art->icon, nullptr);
        for (int i = 0; i < art->techniqueCount; ++i) {
            ++techniques;
            ASSERT_NE(art->techniques[i], nullptr) << i;
            EXPECT_NE(art->techniques[i]->icon, nullptr) << i;
            std::unique_ptr<ChosicClass> alone(ChosicClass::ChosicClassFromId(
                static_cast<int32_t>(art->techniques[i]->itemId)));
            EXPECT_STREQ(alone->parentName, art->name);
        }
    }
    for (const SkillRecord& r : GameData().skills) {
        if (r.Id() == 0)
            continue;
        SCOPED_TRACE(r.Id());
        ++skills;
        std::unique_ptr<SkillClass> s(SkillClass::SkillClassFromId(static_cast<int32_t>(r.Id()), 0, 1));
        EXPECT_NE(s->icon, nullptr);
        EXPECT_NE(s->miniIcon, nullptr);
        EXPECT_STRNE(s->name, "");
    }
    // A potion, the seeded characters' looks, two martial arts with techniques, two skills.
    EXPECT_GE(items, 8);
    EXPECT_GE(arts, 2);
    EXPECT_GE(techniques, 4);
    EXPECT_GE(skills, 2);

    std::unique_ptr<ItemClass> any(ItemClass::ItemClassFromId(2001, 1, 1, 0));
    EXPECT_NE(any->repairOverlay, nullptr);
    for (const char* overlay : {"..\\datas\\interface\\data\\BombPosionAuto_1.bmp",
                                "..\\datas\\interface\\data\\BombPosionAuto_2.bmp",
                                "..\\datas\\interface\\DATA\\ActivateFrm_01.bmp",
                                "..\\datas\\interface\\DATA\\ActivateFrm_08.bmp"})
        EXPECT_NE(install.LoadInterfaceTexture(overlay, true), nullptr) << overlay;

    for (const char* bad : {"Index:", "Item Img Load Fail", "Can't Find", "Slot icon missing"})
        EXPECT_EQ(LogLinesWith(bad), 0) << bad;
}

}  // namespace
}  // namespace slottest
