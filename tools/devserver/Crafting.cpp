// Crafting. The manufacture window opens and closes through the talk request (144 sub-command 110
// or 111): the open is granted (145 110/110) and followed by the recipe list (5939: three
// recipes of the demo's items) and its more list (5940: one catalyst); the close answers
// 145 111/111. A make's ready request (5943) is logged; its create request (5941) answers 5942
// result 1 and puts the made item into the first free bag slot (the bag message, 113); without a
// ready request first it answers -30. A make-state request (5952) goes to every player on the
// map as 5953; a material create (5936) answers 5937 result 1; a catalyst request (5958) 5959
// result 1. The medicine request (5914) answers 5915 with every unit made; the mixture request
// (6402) answers 6403 likewise, and the money falls by 100 a unit (108). A scenario refuses a
// make with "on 5941" and "send 5942 i32:-11".
#include <string>

#include "devserver/ByteIo.h"
#include "devserver/Protocol.h"
#include "devserver/Server.h"

namespace devserver {

namespace {

constexpr uint16_t kMaterialCreate = 5936, kMaterialResult = 5937, kMaterialReady = 5938;
constexpr uint16_t kRecipeList = 5939, kRecipeListMore = 5940;
constexpr uint16_t kCreate = 5941, kCreateResult = 5942, kCreateReady = 5943;
constexpr uint16_t kMakeState = 5952, kMakeStateNotify = 5953;
constexpr uint16_t kCatalyst = 5958, kCatalystResult = 5959;
constexpr uint16_t kMedicine = 5914, kMedicineResult = 5915;
constexpr uint16_t kMixture = 6402, kMixtureResult = 6403;
constexpr uint16_t kMoney = 108;
constexpr int kBagSlots = 66;
constexpr int64_t kMixtureCost = 100;

// The demo's recipes: two swords made of small potions, a knife of ore; the catalyst stone.
struct DemoRecipe {
    uint64_t id;
    int16_t rate1, rate2, rate3, group, requirement;
};
constexpr DemoRecipe kRecipes[] = {{3002001, 8000, 1000, 500, 1, 10},
                                   {3002002, 6000, 1000, 500, 1, 10},
                                   {3002003, 5000, 2000, 500, 0, 20}};
constexpr uint64_t kCatalystStone = 3003001;

Bytes Result(int32_t value) {
    Bytes out;
    ByteWriter w(out);
    w.I32(value);
    return out;
}

Bytes CountedResult(int16_t type, uint64_t item, uint32_t count) {
    Bytes out;
    ByteWriter w(out);
    w.U16(0);
    w.U16(static_cast<uint16_t>(type));
    w.U64(item);
    w.U32(count);
    return out;
}

}  // namespace

void Server::CraftTalk(Connection& c, uint32_t type) {
    Bytes reply;
    ByteWriter w(reply);
    w.U32(type);
    w.U32(type);
    w.Zeros(20);
    EmitGame(c, c.id, game::kNpcTalkReply, reply);
    Log(c, "manufacture talk 144 " + std::to_string(type) + " -> 145 " + std::to_string(type));
    if (type != 110)
        return;
    Bytes list;
    ByteWriter l(list);
    l.U16(static_cast<uint16_t>(sizeof kRecipes / sizeof kRecipes[0]));
    for (const DemoRecipe& r : kRecipes) {
        l.U64(r.id);
        for (int16_t v : {r.rate1, r.rate2, r.rate3, r.group, r.requirement})
            l.U16(static_cast<uint16_t>(v));
        l.U16(0);
    }
    l.U16(0);
    EmitGame(c, c.id, kRecipeList, list);
    Bytes more;
    ByteWriter m(more);
    m.U16(0);
    m.U16(1);
    m.U64(kCatalystStone);
    m.U16(1);
    m.U16(1000);
    m.U16(500);
    m.U16(0);
    EmitGame(c, c.id, kRecipeListMore, more);
    Log(c, "manufacture recipes -> 5939 3 recipes, 5940 1 catalyst");
}

bool Server::CraftRequest(Connection& c, const Bytes& packet) {
    if (packet.size() < game::kHeaderSize)
        return false;
    ByteReader r(packet);
    r.Seek(2);
    const uint16_t opcode = r.U16();
    r.Seek(6);
    switch (opcode) {
        case kCreateReady: {
            const uint64_t recipe = r.U64();
            if (!r.ok()) {
                Log(c, "ignored: short make ready");
                return true;
            }
            c.craft_ready = recipe;
            Log(c, "make ready 5943 recipe " + std::to_string(recipe));
            return true;
        }
        case kCreate: {
            const uint64_t recipe = r.U64();
            if (!r.ok()) {
                Log(c, "ignored: short make create");
                return true;
            }
            if (recipe == 0 || recipe != c.craft_ready) {
                EmitGame(c, c.id, kCreateResult, Result(-30));
                Log(c, "make create 5941 recipe " + std::to_string(recipe) + " -> 5942 result -30");
                return true;
            }
            c.craft_ready = 0;
            EmitGame(c, c.id, kCreateResult, Result(1));
            int slot = -1;
            for (int s = 0; s < kBagSlots && slot < 0; ++s)
                if (!DemoBagItem(s) && c.bag_bought[s] == 0)
                    slot = s;
            if (slot >= 0) {
                c.bag_bought[slot] = recipe;
                SendBag(c);
            }
            Log(c, "make create 5941 recipe " + std::to_string(recipe) + " -> 5942 result 1, bag slot " +
                       std::to_string(slot));
            return true;
        }
        case kMakeState: {
            const uint8_t state = r.U8();
            const uint8_t kind = r.U8();
            if (!r.ok()) {
                Log(c, "ignored: short make state");
                return true;
            }
            Bytes notify;
            ByteWriter w(notify);
            w.U16(static_cast<uint16_t>(c.id));
            w.U8(state);
            w.U8(kind);
            EmitGame(c, c.id, kMakeStateNotify, notify);
            if (const Character* ch = CharacterOf(c))
                for (Connection* o : InWorldOnMap(ch->map, &c))
                    EmitGame(*o, c.id, kMakeStateNotify, notify);
            Log(c, "make state 5952 " + std::to_string(state) + " " + std::to_string(kind) +
                       " -> 5953");
            return true;
        }
        case kMaterialReady:
            Log(c, "material ready 5938");
            return true;
        case kMaterialCreate:
            EmitGame(c, c.id, kMaterialResult, Result(1));
            Log(c, "material create 5936 -> 5937 result 1");
            return true;
        case kCatalyst:
            EmitGame(c, c.id, kCatalystResult, Result(1));
            Log(c, "catalyst 5958 -> 5959 result 1");
            return true;
        case kMedicine:
        case kMixture: {
            r.U32();
            const uint64_t item = r.U64();
            const uint32_t quantity = r.U32();
            if (!r.ok()) {
                Log(c, "ignored: short " + std::to_string(opcode));
                return true;
            }
            const uint16_t answer = opcode == kMedicine ? kMedicineResult : kMixtureResult;
            EmitGame(c, c.id, answer, CountedResult(1, item, quantity));
            if (opcode == kMixture) {
                c.craft_spent += kMixtureCost * quantity;
                Bytes money;
                ByteWriter m(money);
                m.U64(static_cast<uint64_t>(1000 - c.craft_spent));
                m.U16(0);
                m.U16(500);
                m.Zeros(84 - money.size());
                EmitGame(c, c.id, kMoney, money);
            }
            Log(c, std::to_string(opcode) + " item " + std::to_string(item) + " quantity " +
                       std::to_string(quantity) + " -> " + std::to_string(answer) + " made " +
                       std::to_string(quantity));
            return true;
        }
        default:
            return false;
    }
}

}  // namespace devserver
