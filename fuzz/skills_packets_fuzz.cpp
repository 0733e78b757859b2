// The skill windows' answers, fed arbitrary payloads of every length: the learn result (70),
// the restore result (4100), the raise result (6151), the combo result (195), the combo records
// (198), the side change (134), the song result (322), the returned items (217), and the
// initiation answers (5663, 154; their readers), and the crafting answers: the manufacture
// window's open answer (145), material, create and catalyst results (5937, 5942, 5959), recipe
// lists (5939, 5940) and make states (5953), the medicine result (5915) and the mixture result
// (6403, on the mixture frame), and the auto-play window's item notice (59) and supply answer
// (311, while its supply run waits for one). The first input byte chooses the message; the
// packet is exactly its bytes on the heap, so any read past them is seen. The martial-arts window
// holds a demo art with learned techniques and a restore selection, so the restore and combo
// paths reach their objects; every few inputs it runs its frame and its combo and song buttons.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "framework/GameDataTables.h"
#include "net/PacketDispatcher.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/IFManager.h"
#include "windows/items/BagList.h"
#include "windows/npcservice/InterGibo.h"
#include "windows/skills/InterAutoPlay.h"
#include "windows/skills/InterManufacture.h"
#include "windows/skills/InterMedicineMaking.h"
#include "windows/skills/InterMugong.h"
#include "windows/skills/MugongTable.h"
#include "windows/skills/SkillPackets.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace T = mugong_table;
namespace P = skill_packets;

constexpr uint16_t kOpcodes[] = {70,   4100, 6151, 195,  198,  134,  322,  217,  5663, 154,
                                 5937, 5939, 5940, 5942, 5953, 5959, 145,  5915, 6403, 59,
                                 311};
constexpr uint64_t kRecipeItem = 1100, kMaterialItem = 1200;
constexpr size_t kOpcodeCount = sizeof kOpcodes / sizeof kOpcodes[0];
constexpr uint16_t kOwnId = 7;

Bytes Seed(uint8_t which, Bytes payload) {
    payload.insert(payload.begin(), which);
    return payload;
}

void Put(Bytes& b, size_t at, uint64_t v, int n) {
    for (int i = 0; i < n; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

std::vector<Bytes> Seeds() {
    std::vector<Bytes> seeds;
    Bytes learn(316, 0);
    learn[4] = 1;
    Put(learn, 312, 2, 4);
    seeds.push_back(Seed(0, learn));
    Bytes restore(32, 0);
    Put(restore, 0, 1, 2);
    Put(restore, 2, 3, 2);
    Put(restore, 12, kRestoreItemId, 8);
    Put(restore, 22, 1, 2);
    Put(restore, 24, 101101, 4);
    seeds.push_back(Seed(1, restore));
    Bytes raise(89, 0);
    raise[88] = 100;
    Put(raise, 76, 5000, 4);
    seeds.push_back(Seed(2, raise));
    for (uint8_t which : {3, 4}) {
        Bytes combos(6 + 48, 0);
        const size_t count = which == 3 ? 2 : 0;
        Put(combos, 0, 1, 2);
        Put(combos, count, 3, 4);
        Put(combos, count + 4, 112101, 4);
        Put(combos, count + 8, 101101, 4);
        Put(combos, count + 12, 101102, 4);
        seeds.push_back(Seed(which, combos));
    }
    seeds.push_back(Seed(5, Bytes{1, 0, 0, 0}));
    seeds.push_back(Seed(6, Bytes{1, 0, 0, 0}));
    Bytes item(20, 0);
    item[0] = item[1] = 15;
    Put(item, 2, 2001, 4);
    Put(item, 6, 2, 4);
    Put(item, 18, 5, 2);
    seeds.push_back(Seed(7, item));
    Bytes answer(44, 0);
    Put(answer, 0, 1, 4);
    Put(answer, 4, 0xFFFFFFE8u, 4);
    std::memcpy(answer.data() + 12, "Walker", 6);
    seeds.push_back(Seed(8, answer));
    Bytes offer(100, 0);
    Put(offer, 0, 1, 4);
    Put(offer, 4, 1, 4);
    Put(offer, 24, 2000000000, 8);
    Put(offer, 32, 20000000000ULL, 8);
    seeds.push_back(Seed(9, offer));
    for (uint8_t which : {10, 13, 15})
        seeds.push_back(Seed(which, Bytes{0xF5, 0xFF, 0xFF, 0xFF}));
    for (uint8_t which : {11, 12}) {
        Bytes list(2 + 20 + 2 + 16, 0);
        Put(list, 0, 1, 2);
        Put(list, 2, kRecipeItem, 8);
        Put(list, 10, 5000, 2);
        Put(list, 22, 1, 2);
        Put(list, 24, kMaterialItem, 8);
        seeds.push_back(Seed(which, list));
    }
    seeds.push_back(Seed(14, Bytes{7, 0, 1, 10}));
    Bytes open(8, 0);
    Put(open, 0, 110, 4);
    Put(open, 4, 110, 4);
    seeds.push_back(Seed(16, open));
    for (uint8_t which : {17, 18}) {
        Bytes result(16, 0);
        Put(result, 2, 1, 2);
        Put(result, 4, kRecipeItem, 8);
        Put(result, 12, 3, 4);
        seeds.push_back(Seed(which, result));
    }
    return seeds;
}

void Technique(MugongRecord& r, int t, uint32_t id, int slot, int page) {
    const size_t at = T::EntryAt(t);
    r.SetU32(at, id);
    r.SetU16(at + T::kLevel, 1);
    r.SetU32(at + T::kEntryPoints, 1);
    r.SetU16(at + T::kEntryCombo, 10);
    r.SetU8(at + T::kEntryPage, static_cast<uint8_t>(page));
    r.SetU8(at + T::kEntrySlot, static_cast<uint8_t>(slot));
}

InterMugong& Window() {
    static InterMugong* w = [] {
        GameData().SizeTables();
        MugongRecord& art = GameData().mugongs[0];
        art.SetU32(0, 101100);
        art.SetU8(T::kEntryCount, 3);
        for (int t = 0; t < 3; ++t)
            Technique(art, t, 101101 + static_cast<uint32_t>(t), t + 1, 0);
        MugongRecord& combo = GameData().mugongs[1];
        combo.SetU32(0, 112100);
        combo.SetU8(T::kPage, 2);
        combo.SetU8(T::kSide, 1);
        combo.SetU8(T::kJob, 1);
        combo.SetU8(T::kEntryCount, 3);
        for (int t = 0; t < 3; ++t)
            Technique(combo, t, 112101 + static_cast<uint32_t>(t), 4 * t, 2);
        InterfaceWorld().ownId = [] { return static_cast<int>(kOwnId); };
        BagList = new ListCtrl(0, kBagSlotTotal, nullptr);
        auto* window = new InterMugong(0, 0, 0, nullptr);
        return window;
    }();
    return *w;
}

// The own record the window fills from: side 1, job 1 at level 200, two learned techniques.
void OwnRecord(InterMugong& w) {
    CharacterInfo& own = OwnCharacterInfo();
    own.side = 1;
    own.job = 1;
    own.level = 200;
    own.skillPoints = 3;
    for (int b = 1; b <= 2; ++b) {
        const uint32_t id = 101100 + static_cast<uint32_t>(b);
        std::memcpy(own.statBlock + 4 * b, &id, 4);
    }
    OwnMugongValues().dataValid = 1;
    w.FillPages(nullptr);
    if (!BagList->At(3))
        BagList->InsertSlot(ItemClass::ItemClassFromId(kRestoreItemId, 0, 2, 3), 3);
    if (w.restoreSlot < 0)
        w.CheckUseItem(kRestoreItemId, 3, kRestoreFromBag);
}

// The crafting windows over the same tables: a recipe item with a material, a queued recipe.
struct CraftWindows {
    InterManufacture* manufacture;
    InterMedicineMaking* medicine;
    InterGibo* mixture;
};
CraftWindows& Craft() {
    static CraftWindows w = [] {
        ItemRecord& recipe = GameData().items[0];
        recipe.SetU64(0, kRecipeItem);
        recipe.SetU8(kItemClassAt, 1);
        recipe.SetU8(kItemPartAt, 3);
        recipe.SetU64(kMaterialListAt, kMaterialItem);
        recipe.SetU64(kMaterialListAt + 8, 2);
        recipe.SetU32(kItemKindAt, 7);
        recipe.SetU32(kMedicineTabAt, 1);
        GameData().items[1].SetU64(0, kMaterialItem);
        OwnCraftValues().kind = 1;
        return CraftWindows{new InterManufacture(nullptr), new InterMedicineMaking(nullptr),
                            new InterGibo(nullptr)};
    }();
    return w;
}

// The manufacture window open with the recipe queued and running, the mixture frame with its
// recipe chosen, the medicine chosen.
void CraftState(CraftWindows& c) {
    uint8_t open[14] = {0, 0, 145, 0, 8, 0, 110, 0, 0, 0, 110, 0, 0, 0};
    open[0] = static_cast<uint8_t>(kOwnId);
    {
        const ReceivedPacketScope scope(14);
        c.manufacture->OnMessage(1006, reinterpret_cast<intptr_t>(open), 0);
    }
    c.manufacture->AddRecipe(kRecipeItem, 5000, 100, 100, 0, 0);
    c.manufacture->FillRecipeList();
    c.manufacture->QueueRecipe(kRecipeItem);
    c.manufacture->StartMaking();
    c.medicine->Show(true);
    c.medicine->SelectCell(0);
    c.mixture->ShowMixture(true);
    c.mixture->SelectRecipe(0);
    c.mixture->ChangeQuantity(true);
}

// The supply run's inputs: a bag of two items, nothing else.
class FuzzSupplyHost final : public autoplay::SupplyHost {
public:
    uint32_t NowMs() override { return ms += 1001; }
    void Send(const std::vector<uint8_t>& packet) override { sent += packet.size(); }
    std::vector<autoplay::SupplyBagItem> Bag() override {
        return {{kRecipeItem, 2, 1, 0}, {kMaterialItem, 5, 2, 1}};
    }
    bool StoreListFull(int) override { return false; }
    int64_t Money() override { return 10; }
    int CarryWeight() override { return 10; }
    int MaxCarryWeight() override { return 100; }
    uint64_t AmmunitionId() override { return 0; }
    int64_t AmmunitionCount() override { return 0; }
    void HudCommand(int) override {}
    bool HudRevivalBoxShown() override { return false; }
    bool RebirthWindowCommand(int) override { return true; }
    int RevivalBuff() override { return 0; }
    void StopAutoPlay() override {}
    uint32_t ms = 0;
    size_t sent = 0;
};

InterAutoPlay& AutoPlay() {
    static InterAutoPlay* w = [] {
        auto* a = new InterAutoPlay(nullptr);
        a->SetSupplyHost(std::make_unique<FuzzSupplyHost>());
        return a;
    }();
    return *w;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::WriteSeedsFromEnvironment(&Seeds);
    fuzzsupport::QuietWorkingFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    InterMugong& w = Window();
    static unsigned calls = 0;
    if (calls++ % 64 == 0)
        OwnRecord(w);
    const size_t n = size - 1 > 4096 ? 4096 : size - 1;
    const size_t which = data[0] % kOpcodeCount;
    std::unique_ptr<uint8_t[]> packet(new uint8_t[n + 6]);
    const uint16_t header[3] = {data[0] & 0x80 ? kOwnId : static_cast<uint16_t>(data[0] << 8),
                                kOpcodes[which], static_cast<uint16_t>(n)};
    std::memcpy(packet.get(), header, 6);
    if (n > 0)
        std::memcpy(packet.get() + 6, data + 1, n);
    const int length = static_cast<int>(n + 6);
    if (kOpcodes[which] == 59 || kOpcodes[which] == 311) {
        InterAutoPlay& a = AutoPlay();
        // The supply answer counts only while the run waits for one (step 2 or 16).
        if (autoplay::SupplyRun* run = a.Supply(); run && (run->state != 2 && run->state != 16))
            run->state = data[0] & 0x40 ? 16 : 2;
        const ReceivedPacketScope scope(length);
        a.OnMessage(1006, reinterpret_cast<intptr_t>(packet.get()), 1);
        return 0;
    }
    if (which >= 10) {
        CraftWindows& c = Craft();
        if (calls % 16 == 1)
            CraftState(c);
        const ReceivedPacketScope scope(length);
        const auto at = reinterpret_cast<intptr_t>(packet.get());
        c.manufacture->OnMessage(1006, at, 0);
        c.medicine->OnMessage(1006, at, 1);
        c.mixture->OnMessage(1006, at, 0);
        if (calls % 4 == 0) {
            c.manufacture->ContinueQueue();
            c.manufacture->OnMessage(8, 0, 0);
        }
        return 0;
    }
    switch (kOpcodes[which]) {
        case 5663:
            (void)P::ReadInitiationAnswer(packet.get(), length);
            return 0;
        case 154:
            (void)P::ReadOffer(packet.get(), length);
            return 0;
        default:
            break;
    }
    {
        const ReceivedPacketScope scope(length);
        w.OnMessage(1006, reinterpret_cast<intptr_t>(packet.get()), 1);
    }
    if (calls % 8 == 0) {
        w.OnMessage(8, 0, 0);
        w.RefreshComboGrid();
        w.FillSongGrid();
        w.NextSongNote(static_cast<int>(calls / 8 % 8));
    }
    return 0;
}
