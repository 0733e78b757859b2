#pragma once
// The two warp confirm windows: a warp item takes the player to the party member chosen in the
// party window (InterWarpToParty) or to a guild member named in a chat command
// (InterWarpToGuild). Each asks once, sends the item's bag place with the member's name, and on
// the server's result updates the used item or shows why the warp failed.
#include <cstdint>
#include <functional>

#include "ui/INTERBASE.h"

class InterWindow;
class InterSTATIC;

constexpr int kWarpBagSlots = 115;
constexpr uint64_t kPartyWarpItems[2] = {1008000120, 1008000123};
constexpr uint64_t kGuildWarpItem = 1008000122;
extern const char* const kWarpBoxImage;

// What the warp windows ask of the party, the bag and the quick slots.
struct WarpWindowLinks {
    // The own character's target: 0 none, 1 the own character, 2 another character.
    std::function<int()> targetKind;
    // The target is a party member: its name into name (64 bytes). The party window's own
    // member rows answer this; without them no target is a member.
    std::function<bool(char* name)> selectedPartyMember;
    // The bag slot holds the used item (id): its options take the amount of the option code and
    // its extra value; the count left (-1 when the slot no longer holds that item).
    std::function<int64_t(int slot, uint64_t id, int32_t optionCode, int32_t extra)> updateItem;
    // The bag slot's item is destroyed and the slot emptied.
    std::function<void(int slot)> removeItem;
    // The quick slots holding the party warp items from that bag slot show the count (0 clears).
    std::function<void(int slot, int64_t count)> refreshQuickSlots;
};
WarpWindowLinks& WarpWindow();

// The fields both windows share, and their dialog.
class InterWarpBase : public INTERBASE {
public:
    InterWarpBase(OBJECT* owner, bool closeButton);
    ~InterWarpBase() override;
    void Show(bool show);
    bool Shown() const;
    void Cancel();
    void Store(int bagKind, int slot, uint32_t idLow, uint32_t idHigh, const char* name);
    void SendWarpRequest(uint16_t opcode);
    uint64_t ItemId() const { return (static_cast<uint64_t>(idHigh) << 32) | idLow; }

    int32_t bagKind = 0;
    int32_t slot = 0;
    uint32_t idLow = 0, idHigh = 0;
    char memberName[15] = {};
    InterWindow* dialog = nullptr;
    InterSTATIC* text = nullptr;
};

class InterWarpToParty : public InterWarpBase {
public:
    explicit InterWarpToParty(OBJECT* owner);
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    void CheckUseItem(int bagKind, int slot, uint32_t idLow, uint32_t idHigh);
    void SendWarpRequest();
    void OnWarpResult(const uint8_t* body);
};

class InterWarpToGuild : public InterWarpBase {
public:
    explicit InterWarpToGuild(OBJECT* owner);
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    void Open(int bagKind, int slot, uint32_t idLow, uint32_t idHigh, const char* name);
    void SendWarpRequest();
    void OnWarpResult(const uint8_t* body);
};
