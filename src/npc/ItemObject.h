#pragma once
// An item lying on the ground: its add-on mesh spins at the drop point (and pulses for the
// character it belongs to), its name shows while the mouse is over it, and the pick-up request
// goes to the game server once when the player reaches it. The packet parser's drop list makes
// and deletes these objects as drops come into and go out of view.
#include <cstdint>

#include "framework/OBJECT.h"
#include "platform/gfx/d3dx/D3DXMath.h"

struct AddOnMesh;

namespace grounditem {
constexpr uint64_t kMoney = 2000000000ull;
constexpr uint64_t kFireWatermelon = 1000000178ull;
// An item only a character of guild rank 6 may take from the ground.
constexpr uint64_t kRankItem = 1000000091ull;
constexpr int kRankItemRank = 6;
constexpr int kRankItemRefusedText = 3545;
constexpr int kMoneyText = 186;
constexpr int kUnknownItemText = 1005;
constexpr uint16_t kPickupRequest = 11;
constexpr float kRange = 250.0f;
}  // namespace grounditem

// The drop record as the parser hands it over.
struct GroundItemRecord {
    uint64_t id = 0;
    uint16_t owner = 0;
    uint64_t itemNumber = 0;
    int32_t count = 0;
    int32_t extra[3] = {};
};

class ItemObject final : public OBJECT {
public:
    ItemObject();
    ~ItemObject() override;

    // False when the item has no mesh: it has then deleted itself and must not be touched.
    bool Setup(const platform::gfx::D3DXMATRIX& placement, float turnStep,
               const GroundItemRecord& record);
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    // The label: the count with thousands separators and text 186 for money, "name(count)" for
    // a stack, the name alone for one item.
    static void MakeLabel(uint64_t itemNumber, int32_t count, char (&out)[64]);

    void Update();
    // The hover test the update makes, also asked when a press rebuilds the hover at the mouse:
    // a click on a drop is the drop's without the pointer having rested on it for a frame.
    void OfferToCursor();
    void Draw(int pass);
    void PickUp();
    // The scale of the drop's mesh this frame: 1, or pulsing 1..2 for its owner.
    float DrawScale() const;

    platform::gfx::D3DXMATRIX drawMatrix;
    float spin = 0;
    float pulse = 0;
    int32_t inRange = 0;
    float distance = 0;
    uint64_t groundItemId = 0;
    uint16_t owner = 0;
    uint64_t itemNumber = 0;
    int32_t count = 0;
    char name[64] = {};
    int32_t requestSent = 0;
    int32_t hovered = 0;
    platform::gfx::D3DXMATRIX placement;
    AddOnMesh* mesh = nullptr;
    int32_t extra[3] = {};
    int32_t heightWord = -1;  // answered for message 1121
};

// The parser's drop record as the item keeps it: the two keys are the 64-bit id, A and B the
// item number, C the count; the dropper is the character the drop belongs to.
struct GroundItemData;
GroundItemRecord GroundItemRecordFrom(const GroundItemData& data);
// The two keys of the item's id (key 1 the low half).
void GroundItemKeysOf(const ItemObject& item, int32_t& key1, int32_t& key2);

// The pick-up request of a ground item: opcode 11 and its 64-bit id (14 bytes).
void BuildPickupRequest(uint16_t sender, uint64_t groundItemId, uint8_t (&out)[14]);

// What the ground items ask of the layers above: the own character's guild rank (the rank
// item's test, the interface's) and the firework drops over a fire watermelon (the effects').
// Without a sender the request goes to the game connection.
struct GroundItemLinks {
    int (*ownGuildRank)() = nullptr;
    void (*fireWatermelon)(int32_t itemSlot) = nullptr;
    bool (*send)(const uint8_t* bytes, int size) = nullptr;
};
GroundItemLinks& GroundItems();
