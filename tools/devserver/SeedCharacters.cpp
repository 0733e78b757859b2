// The two characters the TEST account starts with under --seed-characters: dressed from the demo
// item table so that character select shows armour, a weapon and a costume.
#include "devserver/Server.h"

namespace devserver {

// Item ids of the demo item table (tools/datatool/sources/tables.txt). Their decimal digits
// carry the look: the fifth of ten is the category (3 coat, 5 trousers, 8 shoes), the last three
// the part number less one.
constexpr int64_t kDemoCoat = 10300001;
constexpr int64_t kDemoTrousers = 10500001;
constexpr int64_t kDemoShoes = 10800001;
constexpr int64_t kDemoWeapon = 1001;
constexpr int64_t kDemoCostume = 16900312;  // angel wings
constexpr uint32_t kDemoGuildId = 7;
constexpr const char* kDemoGuildName = "Lotus";
constexpr const char* kDemoShopSign = "Swords for sale";

void Server::SeedCharacters(AccountData& data, int32_t map, float x, float y, float z) {
    auto make = [&](const char* name, uint8_t kind, uint8_t cls, int32_t pose) {
        Character ch;
        ch.name = name;
        ch.kind = kind;
        ch.class_id = cls;
        ch.pose = pose;
        ch.map = map;
        ch.x = x;
        ch.y = y;
        ch.z = z;
        ch.equipment[0] = kDemoCoat;
        ch.equipment[1] = kDemoTrousers;
        ch.equipment[2] = kDemoWeapon;
        ch.equipment[4] = kDemoShoes;
        // The demo guild and the demo title (tools/datatool/DemoTitles.h: type 0, number 1),
        // worn in the icon slot left of the name.
        ch.guild_id = kDemoGuildId;
        ch.guild_name = kDemoGuildName;
        ch.title_slot = 1;
        ch.title_type = 0;
        ch.title_number = 1;
        ch.title_colour_a = 0xFFD040;
        ch.title_colour_b = 0x40C0FF;
        return ch;
    };
    Character first = make("Hero", 1, 1, 0);
    first.shop_sign = kDemoShopSign;
    data.slots[0] = first;
    Character second = make("Mira", 2, 3, 2);
    second.equipment[11] = kDemoCostume;
    data.slots[1] = second;
}

}  // namespace devserver
