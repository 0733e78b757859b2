// The demo install as the slot objects read it: every item, martial art, technique and skill of
// its tables builds its object with its record and its icon, and the overlays load, with no
// line about a missing record or picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>

#include "Demo.h"
#include "SlotFixture.h"
#include "framework/Log.h"
#include "platform/fs/FileSystem.h"
#include "platform/gfx/image/ImageCodec.h"
#include "framework/ExpansionOption.h"
#include "framework/MsgTable.h"
#include "windows/slots/ItemTooltip.h"
#include "windows/slots/MugongClass.h"
#include "windows/slots/QuickClass.h"
#include "windows/slots/SlotTooltips.h"

namespace slottest {
namespace {

namespace img = platform::gfx::image;

// Serves the pictures of the install folder at their sizes (game paths start at the client
// folder, one below the install).
class InstallShell : public fakes::FakeUiShell {
public:
    explicit InstallShell(std::filesystem::path root) : root_(std::move(root)) {}
    // The first request for a path decodes the real file and registers its size with the fake
    // shell; the base class then answers as for any registered picture. A file that cannot be
    // decoded is never registered here, so the base class alone decides the answer.
    rozu::cTexture* LoadInterfaceTexture(const char* path, bool cache) override {
        std::string game = path ? path : "";
        // Replaces the leading step up with the install root: "..\datas\x.bmp" becomes
        // "datas\x.bmp" under root_. The other backslashes are left for ResolvePath, and paths
        // without the prefix pass unchanged.
        if (game.rfind("..\\", 0) == 0)
            game = (root_ / game.substr(3)).string();
        if (path && !served_.count(path)) {
            img::Image picture;
            img::ImageInfo info;
            if (img::DecodeFromFile(platform::fs::ResolvePath(game), &picture, &info) ==
                img::Status::Ok) {
                // Registered under the path as requested, not the resolved one, because the base
                // class is called with the former.
                AddImage(path, info.width, info.height);
                // Only successes are remembered, so a failed path is decoded again at the next
                // request.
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
    // Nothing below can run without the generated files, so a failure ends the test here with the
    // builder's message.
    ASSERT_TRUE(datatool::BuildDemo(DATATOOL_SOURCES_DIR, root.string(), &error)) << error;
    // The tables are read from the working directory: the client folder's files are taken
    // there, and the pictures from the install's datas folder.
    for (const auto& e : std::filesystem::directory_iterator(root / "client"))
        if (e.is_regular_file())
            std::filesystem::copy_file(e.path(), e.path().filename(),
                                       std::filesystem::copy_options::overwrite_existing);
    // The reset leaves only demo records for the loops below, and the load has to follow the
    // copying because it reads the copied files.
    ResetGameData();
    LoadGameDataTables();
    // Needed before the first slot object is built, since building one loads its pictures.
    InstallShell install(root);

    int items = 0, arts = 0, techniques = 0, skills = 0;
    for (const ItemRecord& r : GameData().items) {
        // An id of 0 marks an empty table row, here and in the two loops below.
        if (r.Id() == 0)
            continue;
        SCOPED_TRACE(r.Id());
        ++items;
        std::unique_ptr<ItemClass> o(ItemClass::ItemClassFromId(r.Id(), 1, 1, 0));
        EXPECT_GE(o->recordIndex, 0);
        EXPECT_NE(o->icon, nullptr);
        // The small icon is checked only after ResetItem, whereas the large one must already be
        // there from the factory call.
        o->ResetItem(r.Id(), 1);
        EXPECT_NE(o->miniIcon, nullptr);
        // This picture is requested by name instead of through a field of the object; id 2001
        // gives "..\datas\interface\ITEM\2001_PC.d2s".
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
            // A fatal check, because the next lines dereference the technique.
            ASSERT_NE(art->techniques[i], nullptr) << i;
            EXPECT_NE(art->techniques[i]->icon, nullptr) << i;
            // Builds the technique a second time from its id alone and expects it to find its way
            // back to the same art, compared by name.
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
    // These overlays are loaded directly by path, as no object field is checked for them.
    for (const char* overlay : {"..\\datas\\interface\\data\\BombPosionAuto_1.bmp",
                                "..\\datas\\interface\\data\\BombPosionAuto_2.bmp",
                                "..\\datas\\interface\\DATA\\ActivateFrm_01.bmp",
                                "..\\datas\\interface\\DATA\\ActivateFrm_08.bmp"})
        EXPECT_NE(install.LoadInterfaceTexture(overlay, true), nullptr) << overlay;

    // Runs last so that it covers the lines logged by every object and picture above.
    for (const char* bad : {"Index:", "Item Img Load Fail", "Can't Find", "Slot icon missing"})
        EXPECT_EQ(LogLinesWith(bad), 0) << bad;
}

// The demo sword as the development server sends it (+3, an option of kind 3, the expansion
// key 0) shows stat, option, expansion and set rows in the demo's texts; the potion's quick slot
// shows its name and its two description lines.
TEST_F(DemoSlots, TheDemoItemsTooltipsHaveTheirRows) {
    // The install is built again for this test, but without an InstallShell: only texts are
    // compared, so the pictures do not matter.
    const std::filesystem::path root = log.Dir() / "install";
    std::string error;
    ASSERT_TRUE(datatool::BuildDemo(DATATOOL_SOURCES_DIR, root.string(), &error)) << error;
    for (const auto& e : std::filesystem::directory_iterator(root / "client"))
        if (e.is_regular_file())
            std::filesystem::copy_file(e.path(), e.path().filename(),
                                       std::filesystem::copy_options::overwrite_existing);
    ResetGameData();
    LoadGameDataTables();
    LoadExpansionOptions();
    // Texts held from elsewhere are dropped before the table is pointed at the demo's file, which
    // the loop above copied to the working directory.
    MainTextTable().Clear();
    MainTextTable().SetFileName("trmsg.cfg");
    std::unique_ptr<ItemClass> sword(ItemClass::ItemClassFromId(1001, 5001, 1, 1));
    sword->SetListId(1);
    // A code is the kind times 10,000,000 plus the amount: 30000020 is kind 3 with amount 20,
    // expected below as "Noi luc 20 tang". The first code is kind 1 with amount 3, and zeros are
    // empty slots.
    const int32_t codes[kItemOptionSlots] = {10000003, 30000020, 0, 0, 0};
    uint8_t extra[kItemExtraInfoSize] = {0, 0, 1};
    const ItemExtraInfo info = ItemExtraInfo::FromBytes(extra, sizeof extra);
    sword->SetOption(codes, &info);
    TooltipBuild rows;
    BuildItemTooltip(*sword, false, rows);
    std::vector<std::string> texts;
    // Last is the index of the final row, not a count, so the loop includes it.
    for (int i = 0; i <= rows.Last(); ++i)
        texts.emplace_back(rows.Row(i));
    // Any failure below prints the complete tooltip.
    SCOPED_TRACE(::testing::PrintToString(texts));
    // Matches a whole row exactly; a row that merely contains the text does not count.
    const auto has = [&](const std::string& row) {
        return std::find(texts.begin(), texts.end(), row) != texts.end();
    };
    // Searching backwards from position 0 can only match at the start, so this tests for a prefix.
    EXPECT_EQ(texts[0].rfind("Cuong hoa ", 0), 0u) << "the expansion name before the title";
    EXPECT_TRUE(has("Cong kich: 30 ~ 36"));
    EXPECT_TRUE(has("Cap do yeu cau: 10"));
    EXPECT_TRUE(has("Noi luc 20 tang"));
    EXPECT_TRUE(has("Cuong hoa cong 18"));
    EXPECT_TRUE(has("Mo rong: Noi luc 3"));
    EXPECT_TRUE(has("Mo rong: Ne 6%"));
    EXPECT_TRUE(has("Kiem go luyen tap"));
    // Counts by substring, which leaves the rest of the row open but requires the marker to appear
    // in exactly one row.
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                            [](const std::string& t) { return t.find("[0/3]") != std::string::npos; }),
              1);

    std::unique_ptr<ItemClass> potion(ItemClass::ItemClassFromId(2001, 5000, 5, 0));
    QuickClass quick(0);
    // The quick slot gets its texts by hand from the potion; snprintf cuts them to the size of the
    // field and always terminates them.
    std::snprintf(quick.name, sizeof quick.name, "%s", potion->name);
    std::snprintf(quick.longText, sizeof quick.longText, "%s", potion->longText);
    const std::vector<SlotTipLine> lines = QuickTooltipLines(quick);
    // Fatal, because the checks below index the second and third line.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].text, "Hoi 50 mau");
    EXPECT_EQ(lines[2].text, "Dung ngay trong tran");
    // Both tables are global and would otherwise carry the demo's texts and options into later
    // tests.
    MainTextTable().Clear();
    ResetExpansionOptions();
}

}  // namespace
}  // namespace slottest
