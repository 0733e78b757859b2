/*
 * Sets up game tables, images, links and windows so that the NPC dialogue box and its services can
 * be driven by packets alone. The constructor writes the rows and texts and builds the manager
 * last; the destructor takes the manager down first and then resets the global links and state. A
 * test usually calls OpenTalk, passes a Reply or GoodsReply to Answer, and reads the requests from
 * sent through Word, Half and Opcodes. A derived fixture that changes window operations or images
 * has to build the manager again.
 */
#pragma once
// The NPC dialogue box and its service windows in a built interface manager over recording
// windows (the real exit dialog among them): NPC and item rows written into the game tables,
// texts "<n>", the requests the box sends, and builders of the talk answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/GameDataTables.h"
#include "ui/InterWindow.h"
#include "windows/hud/ExitInstall.h"
#include "windows/hud/InterExit.h"
#include "windows/manager/ManagerFixture.h"
#include "windows/manager/NpcTalkState.h"
#include "windows/items/InterInventory.h"
#include "windows/items/ItemResultLinks.h"
#include "windows/npcservice/InterNPCStore.h"
#include "windows/npcservice/InterNPCTrans.h"
#include "windows/npcservice/InterNpc.h"
#include "windows/npcservice/NpcServiceInstall.h"
#include "windows/npcservice/NpcServiceRegistry.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/SlotLinks.h"

namespace npctest {

using fakes::PacketWriter;
using S = InterfaceWindowSlot;
using W = NpcServiceWindow;

constexpr int kShopkeeper = 1, kSmith = 2, kSided = 3;
constexpr uint64_t kPotion = 2001, kSword = 1001, kHelm = 5001;

class NpcTest : public fakes::ManagerFixture {
public:
    // Copied when the member is initialised, before the constructor body runs, so the destructor
    // can put back the links as they were.
    SlotHudLinkSet savedSlots = SlotHudLinks();
    std::vector<int> loadingMaps;
    // The next free row in the NPC and item tables; derived fixtures add their rows through the
    // same counters.
    int records_ = 0, items_ = 0;

    NpcTest() {
        ResetGameData();
        shell.screenW = 1024;
        shell.screenH = 768;
        shell.AddImage(kNpcBoxImage, 256, 450);
        shell.AddImage(kNpcBoxButtonImage, 180, 22);
        shell.AddImage(kNpcCentreImage, 400, 300);
        shell.AddImage(kNpcShopImage, 256, 450);
        shell.AddImage(kStorePage0Image, 256, 460);
        shell.AddImage(kStorePage1Image, 256, 460);
        shell.AddImage(kExitBoxImage, 300, 200);
        // Both build and query are replaced, so the exit dialog is made as a real InterExit and
        // also answers as one.
        windows.Ops(S::kInterExit).build = [](IFManager& m, WindowPositions&) -> OBJECT* {
            return new InterExit(&m);
        };
        windows.Ops(S::kInterExit).query = ExitWindowOps().query;
        windows.Apply();
        // Comes after Apply, so that the box's slot holds the real box and not the recording
        // window.
        InstallNpcServices();
        NpcBoxLinks().startLoadingScreen = [this](int map) { loadingMaps.push_back(map); };
        // Each text is its own number in brackets, so a label or line shows which text was used.
        for (int n : {26, 28, 29, 30, 31, 186, 229, 233, 240, 378, 379, 457, 519, 669, 703, 717,
                      795, 949, 1622, 1912, 1940, 1941, 2158, 2159, 3383, 4242})
            SetText(n, ("<" + std::to_string(n) + ">").c_str());
        Npc(kShopkeeper, "Shopkeeper", 0, "Welcome", {1, 3, 0, 0}, 100);
        Npc(kSmith, "Smith", 0, "Hammer", {4, 6, 80, 78}, 0);
        Npc(kSided, "Guard", 2, "Halt", {91, 200, 176, 165}, 0);
        Item(kPotion, "Potion", 3);
        Item(kSword, "Sword", 0);
        Item(kHelm, "Helm", 0);
        Build();
    }
    ~NpcTest() override {
        // The windows go first, while the links and tables they may use are still there.
        manager.reset();
        ClearNpcServiceRegistry();
        NpcBoxLinks() = NpcBoxLinkSet{};
        NpcEscapeLinks() = NpcEscapeLinkSet{};
        // The item-care windows' links go with the windows.
        InventoryWindowLinks().durabilityWarning = nullptr;
        ItemResultLinks().npcUnlockShown = nullptr;
        ItemResultLinks().showNpcUnlock = nullptr;
        SlotHudLinks() = savedSlots;
        // These are globals; left as they are, a lock, a shop rate or an open talk would carry
        // over into the next test.
        InteractionLock = 0;
        NpcShopRate = 0;
        CurrentNpcNumber = -1;
        OwnCharacterInfo() = CharacterInfo{};
        ResetGameData();
    }

    // The kinds are 4 bytes each from 1100 and the rate follows at 1132, so there is room for 8; a
    // ninth would be overwritten by the rate. at() throws when the table is full.
    void Npc(uint32_t number, const char* title, uint8_t side, const char* greeting,
             std::vector<int32_t> kinds, int32_t rate) {
        Table7860Record& r = GameData().table7860.at(static_cast<size_t>(records_++));
        r.SetU32(0, number);
        r.SetText(4, 64, title);
        r.SetU8(68, side);
        r.SetText(76, 1024, greeting);
        for (size_t i = 0; i < kinds.size(); ++i)
            r.SetU32(1100 + 4 * i, static_cast<uint32_t>(kinds[i]));
        r.SetU32(1132, static_cast<uint32_t>(rate));
    }
    void Item(uint64_t id, const char* name, uint32_t kind) {
        ItemRecord& r = GameData().items.at(static_cast<size_t>(items_++));
        r.SetU64(0, id);
        r.SetText(8, 64, name);
        r.SetU32(424, kind);
    }

    bool Logged(const std::string& text) const {
        for (const std::string& l : log.Lines())
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }
    InterNpc& Box() { return *manager->WindowAs<InterNpc>(S::kInterNpc); }
    InterNPCTrans& Shop() { return *static_cast<InterNPCTrans*>(Box().Service(W::kShop)); }
    InterNPCStore& Store() { return *static_cast<InterNPCStore*>(Box().Service(W::kStore)); }
    InterExit& Exit() { return *static_cast<InterExit*>(manager->Window(S::kInterExit)); }

    // A talk answer (145) of the own character.
    static PacketWriter Reply(uint32_t type, int32_t result, uint32_t npc, int32_t value = 0,
                              int total = 6 + 28, uint16_t id = 7) {
        // The defaults make a whole 34 byte answer for the own character. A smaller total or
        // another id gives a cut answer or one meant for someone else.
        PacketWriter w(id, 145, total);
        w.U32(6, type).U32(10, static_cast<uint32_t>(result)).U32(14, npc);
        w.U32(18, static_cast<uint32_t>(value));
        return w;
    }
    void Answer(PacketWriter w) { Dispatch(w); }
    // The box open for the NPC, the requests and lines so far forgotten.
    void OpenTalk(uint32_t npc) {
        manager->m_bNpcTalkPending = 1;
        Answer(Reply(1, 1, npc));
        // Opening the talk has its own requests and lines, which would otherwise mix with those of
        // the step under test.
        sent.clear();
        lines.clear();
    }
    // The last request's sub-command word (opcode 144), or -1.
    static uint32_t Word(const std::vector<uint8_t>& p, int off) {
        // Low byte first. Each byte is widened to uint32_t before its shift, so a high top byte
        // does not run into the sign of an int. The index is not checked, so a test asserts the
        // packet's size first.
        return uint32_t{p[off]} | uint32_t{p[off + 1]} << 8 | uint32_t{p[off + 2]} << 16 |
               uint32_t{p[off + 3]} << 24;
    }
    static uint16_t Half(const std::vector<uint8_t>& p, int off) {
        return static_cast<uint16_t>(p[off] | p[off + 1] << 8);
    }
    // The opcodes of the requests sent.
    std::vector<int> Opcodes() const {
        std::vector<int> out;
        // The opcode is the half word at offset 2 of each request.
        for (const auto& p : sent)
            out.push_back(Half(p, 2));
        return out;
    }
    // A goods answer to the shop choice: entries of (id, option values, stock).
    struct Goods {
        uint64_t id;
        std::vector<int64_t> options;
        int64_t stock;
    };
    static PacketWriter GoodsReply(uint32_t npc, const std::vector<Goods>& goods, uint16_t rate,
                                   int announced = -1) {
        // An entry has 24 fixed bytes, the id, the option count and the stock, plus 8 for each
        // option. One entry with two options makes 34 + 24 + 16 = 74.
        int total = 6 + 28;
        for (const Goods& g : goods)
            total += 24 + 8 * static_cast<int>(g.options.size());
        PacketWriter w(7, 145, total);
        w.U32(6, 3).U32(10, 3).U32(14, npc);
        // announced lets the packet claim another number of entries than it holds; at -1 the true
        // number is written.
        w.U32(18, static_cast<uint32_t>(announced < 0 ? static_cast<int>(goods.size()) : announced));
        w.U16(32, rate);
        int at = 34;
        for (const Goods& g : goods) {
            w.S64(at, static_cast<int64_t>(g.id)).S64(at + 8, static_cast<int64_t>(g.options.size()));
            at += 16;
            for (int64_t v : g.options) {
                w.S64(at, v);
                at += 8;
            }
            w.S64(at, g.stock);
            at += 8;
        }
        return w;
    }
    // Null for an empty slot and also for an entry that is not an ItemClass.
    ItemClass* GoodsAt(int slot) { return dynamic_cast<ItemClass*>(Shop().goods->At(slot)); }
};

}  // namespace npctest
