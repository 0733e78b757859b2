/*
 * Describes the inventory's placeholder pictures and its marks in memory, then writes both below
 * an install folder. The picture list and the marks are each built once, on first use, and handed
 * out by reference. The mark pictures in the list are named from the same marks that go into the
 * table, so the two stay in step when a mark is added. Writing goes pictures first, table last;
 * the first failure ends the run and leaves the files already written in place.
 */
#include "DemoInventory.h"

#include <filesystem>
#include <fstream>

#include "framework/MemArchive.h"

namespace datatool {

namespace {

constexpr DemoFormat B = DemoFormat::Bmp;
const std::string kData = "datas/interface/DATA/";

// The page pictures carry the four tab captions where the window's plain buttons lie.
DemoImage Page(const std::string& name, const char* caption) {
    DemoImage page{kData + name, 300, 512, B, caption, CaptionPlace::Top,
                   {{"Items", 71, 261, 125, 277},
                    {"Quest", 168, 261, 220, 277},
                    {"Set 1", 80, 50, 130, 70},
                    {"Set 2", 160, 50, 220, 70}}};
    // The page itself is 300 wide, which is no power of two, so it sits on a 512 canvas; its
    // height of 512 needs no such padding.
    page.canvasWidth = 512;
    return page;
}

}  // namespace

std::vector<uint8_t> MarkConfigBytes(const std::vector<MarkConfigEntry>& entries, uint32_t tag) {
    MemArchive ar(MemArchive::kModeWrite, 64);
    ar.WriteInt(tag);
    ar.WriteInt(0);
    // The demo's two marks give 3 here, followed by the title count, six titles and 2 x 6 strings.
    ar.WriteInt(static_cast<uint32_t>(entries.size() + 1));
    static const char* const kTitles[] = {"ItemID", "Key", "Number", "Name", "Memo", "Bitmap"};
    // Taken from the array, but the loop over the entries writes its six strings by hand: a new
    // title needs a matching string there.
    ar.WriteInt(static_cast<uint32_t>(std::size(kTitles)));
    for (const char* t : kTitles)
        ar.WriteStringZ(t);
    for (const MarkConfigEntry& e : entries) {
        // Numbers are stored as decimal text, so 1001 goes out as the string "1001" and not as a
        // binary word.
        ar.WriteStringZ(std::to_string(e.itemId));
        ar.WriteStringZ(std::to_string(e.key));
        ar.WriteStringZ(std::to_string(e.second));
        // The picture's name fills both the Name and the Bitmap column, with a dash as the Memo
        // between them.
        ar.WriteStringZ(e.bitmap);
        ar.WriteStringZ("-");
        ar.WriteStringZ(e.bitmap);
    }
    // Covers all bytes written so far, header words included, so it has to follow the last write.
    ar.Descramble(ar.position());
    return std::vector<uint8_t>(ar.buffer(), ar.buffer() + ar.position());
}

const std::vector<MarkConfigEntry>& DemoMarks() {
    // The development server sends the sword with the first option code 10000003.
    static const std::vector<MarkConfigEntry> marks = {{1001, 10000003, 1, "mark_sword"},
                                                       {2001, 0, 2, "mark_potion"}};
    return marks;
}

const std::vector<DemoImage>& InventoryDemoPictures() {
    // The first call reads kData, so it must not come from another file's static initialiser,
    // which may run before kData is constructed.
    static const std::vector<DemoImage> pictures = [] {
        std::vector<DemoImage> l;
        l.push_back(Page("inventory_box_item_a.bmp", "Inventory"));
        l.push_back(Page("inventory_box_quest_a.bmp", "Inventory: quest"));
        l.push_back(Page("inventory_box_item_b.bmp", "Inventory: set 2"));
        l.push_back(Page("inventory_box_quest_b.bmp", "Inventory: quest, set 2"));
        // 128 wide, a power of two already: the frame takes the file's width, and a wider
        // canvas would count its transparent margin, so the follow clamp would push the pouch
        // off the inventory's side on a 1,024-wide screen.
        DemoImage pouch{kData + "inventory_bag.bmp", 128, 440, B, "Pouch", CaptionPlace::Top};
        pouch.canvasHeight = 512;
        l.push_back(pouch);
        l.push_back({kData + "inventory_bag_btn.bmp", 40, 20, B, "Open"});
        l.push_back({kData + "pet_recall_ready.bmp", 20, 20, B, "P"});
        l.push_back({kData + "pet_recall_already.bmp", 20, 20, B, "p"});
        // For example "mark_sword" becomes datas/interface/DATA/Mark/mark_sword.bmp.
        for (const MarkConfigEntry& m : DemoMarks())
            l.push_back({kData + "Mark/" + m.bitmap + ".bmp", 12, 12, B});
        return l;
    }();
    return pictures;
}

bool WriteInventoryDemo(const std::string& installDir, std::string* error) {
    for (const DemoImage& d : InventoryDemoPictures())
        if (!WriteDemoImage(installDir, d, error))
            return false;
    const std::vector<uint8_t> bytes = MarkConfigBytes(DemoMarks());
    const std::filesystem::path path = std::filesystem::path(installDir) / "client" / "Mark.cfg";
    // The client folder is not created here; if it is missing the open fails, and the check after
    // the close reports it.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Closing before the check flushes the buffered bytes, so an error in that last step is
    // reported too.
    out.close();
    if (!out) {
        *error = "cannot write " + path.string();
        return false;
    }
    return true;
}

}  // namespace datatool
